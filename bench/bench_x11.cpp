// The X11 display on Xvfb at 1920 x 1080 and 3840 x 2160: what a lens move costs to present,
// and the time from a pointer event to the presented frame, each beside the bound measured
// in the same run: one XShmPutImage of the whole screen (with the wait for the server), which
// is what a backend that sent the whole screen per move would pay at least.
//   BM_X11FullScreenShmPut   the bound
//   BM_X11LensMovePresent    Present of one lens move by (9, 5): the old and the new lens
//                            rectangles, for the default lens (half the screen's width and
//                            height) and a quarter-side one
//   BM_X11EventToFrame       a stylus movement sent by another client, received by WaitInput,
//                            the lens drawn at the new place (a fill) and presented
// Each reports bytes_per_frame and, for the last two, bound_ratio = time / bound.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pixman.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/display/x11/x11_display.h"
#include "platform/display/x11/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#undef None  // after Xlib: InputKind::None

extern char** environ;

namespace {

// One Xvfb per screen size, started on first use, ended when the benchmark program ends.
class Servers {
public:
    ~Servers() {
        for (auto& [size, server] : servers_) {
            kill(server.second, SIGTERM);
            waitpid(server.second, nullptr, 0);
        }
    }
    // The display name, or "" when no server could start.
    std::string For(int w, int h) {
        auto found = servers_.find({w, h});
        if (found != servers_.end())
            return found->second.first;
        // Xvfb picks a free number itself (atomically, by its lock file) and writes it to
        // the -displayfd descriptor once it accepts connections.
        const std::string ready = "/tmp/qv-bench-xvfb-" + std::to_string(getpid());
        const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "x24";
        // -noreset: otherwise the server resets when its last client leaves and refuses the
        // next benchmark's connection while it does.
        const char* argv[] = {"Xvfb",     "-screen",    "0", geometry.c_str(), "-nolisten", "tcp",
                              "-noreset", "-displayfd", "1", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const bool spawned =
            posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned)
            return "";
        std::string number;
        for (int tries = 0; tries < 500 && number.empty(); ++tries) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            if (FILE* file = std::fopen(ready.c_str(), "r")) {
                char line[16] = {};
                if (std::fgets(line, sizeof line, file) && std::strchr(line, '\n'))
                    number.assign(line, std::strchr(line, '\n'));
                std::fclose(file);
            }
            if (number.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        unlink(ready.c_str());
        if (number.empty())
            return "";
        servers_[{w, h}] = {":" + number, pid};
        return ":" + number;
    }

private:
    std::map<std::pair<int, int>, std::pair<std::string, pid_t>> servers_;
};

Servers& TheServers() {
    static Servers servers;
    return servers;
}

// A raw client: a window covering the screen and a shared image of its size.
struct RawShm {
    ::Display* d = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool ok = false;

    explicit RawShm(const std::string& name) : d(XOpenDisplay(name.c_str())) {
        if (!d || !XShmQueryExtension(d))
            return;
        const int s = DefaultScreen(d);
        const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
        window = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, w, h, 0, 0, 0);
        XMapWindow(d, window);
        gc = XCreateGC(d, window, 0, nullptr);
        image = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, nullptr, &shm,
                                w, h);
        shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * h, IPC_CREAT | 0600);
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        XShmAttach(d, &shm);
        XSync(d, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);
        ok = true;
    }
    ~RawShm() {
        if (ok) {
            XShmDetach(d, &shm);
            XSync(d, False);
            shmdt(shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            XFreeGC(d, gc);
        }
        if (d)
            XCloseDisplay(d);
    }
    void PutAll() {
        XShmPutImage(d, window, gc, image, 0, 0, 0, 0, image->width, image->height, False);
        XSync(d, False);
    }
};

std::map<std::pair<int, int>, double>& Bounds() {
    static std::map<std::pair<int, int>, double> bounds;
    return bounds;
}

// The seconds of one whole-screen XShmPutImage and XSync on its own window, per size.
double FullScreenPutSeconds(int w, int h) {
    auto found = Bounds().find({w, h});
    if (found != Bounds().end())
        return found->second;
    RawShm raw(TheServers().For(w, h));
    if (!raw.ok)
        return 0;
    raw.PutAll();
    constexpr int kRounds = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        raw.PutAll();
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return Bounds()[{w, h}] = spent.count() / kRounds;
}

// The backend over the server of that size, with a device screen shown once in full.
struct Shown {
    std::unique_ptr<qv::Display> display;
    pixman_image_t* screen = nullptr;
    std::string error;

    Shown(int w, int h) {
        const std::string name = TheServers().For(w, h);
        if (name.empty()) {
            error = "Xvfb could not start";
            return;
        }
        display = qv::x11::OpenDisplay(name.c_str(), error);
        if (!display)
            return;
        // As the host makes it: the backend's shared pixels where it offers them.
        screen = display->ScreenImage();
        if (!screen)
            screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, nullptr, 0);
        display->Capture(screen);
        pixman_region32_t none;
        pixman_region32_init(&none);
        display->Present(screen, &none);
        pixman_region32_fini(&none);
    }
    ~Shown() {
        if (screen)
            pixman_image_unref(screen);
        display.reset();
    }
};

// The lens box of w / part by h / part centred at (x, y).
pixman_box32_t LensBox(int w, int h, int part, int x, int y) {
    const int lw = w / part, lh = h / part;
    return pixman_box32_t{x - lw / 2, y - lh / 2, x - lw / 2 + lw, y - lh / 2 + lh};
}

// The lens drawn as a fill.
pixman_box32_t DrawLens(pixman_image_t* screen, int w, int h, int part, int x, int y,
                        uint16_t shade) {
    const pixman_box32_t box = LensBox(w, h, part, x, y);
    const int lw = box.x2 - box.x1, lh = box.y2 - box.y1;
    const pixman_color_t colour{shade, uint16_t(0xffff - shade), 0x8000, 0xffff};
    const pixman_rectangle16_t rect{int16_t(box.x1), int16_t(box.y1), uint16_t(lw), uint16_t(lh)};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, screen, &colour, 1, &rect);
    return box;
}

// Presents one lens move: the old and the new lens rectangles as damage. The bytes sent.
uint64_t PresentMove(Shown& shown, const pixman_box32_t& previous, const pixman_box32_t& lens) {
    pixman_region32_t damage;
    pixman_region32_init_rects(&damage, &previous, 1);
    pixman_region32_union_rect(&damage, &damage, lens.x1, lens.y1, lens.x2 - lens.x1,
                               lens.y2 - lens.y1);
    shown.display->Present(shown.screen, &damage);
    pixman_region32_fini(&damage);
    return qv::x11::CountersOf(*shown.display).lastBytes;
}

// The counters of a timed present beside the whole-screen bound of the same run.
void ReportAgainstBound(benchmark::State& state, uint64_t bytes, double bound) {
    state.counters["bytes_per_frame"] =
        double(bytes) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["bound_s"] = bound;
    state.counters["bound_ratio"] =
        benchmark::Counter(double(state.iterations()) * bound,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_X11FullScreenShmPut(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    RawShm raw(TheServers().For(w, h));
    if (!raw.ok) {
        state.SkipWithError("no Xvfb with MIT-SHM");
        return;
    }
    raw.PutAll();
    for (auto _ : state)
        raw.PutAll();
    state.counters["bytes_per_frame"] = double(w) * h * 4;
}

void BM_X11LensMovePresent(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), part = int(state.range(2));
    const double bound = FullScreenPutSeconds(w, h);
    Shown shown(w, h);
    if (!shown.display) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    int step = 0;
    uint64_t bytes = 0;
    pixman_box32_t previous = LensBox(w, h, part, w / 2, h / 2);
    for (auto _ : state) {
        const int d = (step++ % 2) ? 0 : 1;  // back and forth by (9, 5)
        const pixman_box32_t lens = LensBox(w, h, part, w / 2 + 9 * d, h / 2 + 5 * d);
        bytes += PresentMove(shown, previous, lens);
        previous = lens;
    }
    ReportAgainstBound(state, bytes, bound);
}

void BM_X11EventToFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), part = int(state.range(2));
    const double bound = FullScreenPutSeconds(w, h);
    Shown shown(w, h);
    if (!shown.display) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    ::Display* sender = XOpenDisplay(TheServers().For(w, h).c_str());
    const Window window = Window(qv::x11::MainWindowOf(*shown.display));
    int step = 0;
    uint64_t bytes = 0;
    pixman_box32_t previous = LensBox(w, h, part, w / 2, h / 2);
    for (auto _ : state) {
        const int x = w / 2 + ((step % 2) ? 0 : 9), y = h / 2 + ((step % 2) ? 0 : 5);
        ++step;
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = Button1Mask;
        event.xmotion.same_screen = True;
        XSendEvent(sender, window, False, 0, &event);
        XFlush(sender);
        const qv::InputEvent input = shown.display->WaitInput(5000);
        if (input.kind != qv::InputKind::StylusMove) {
            state.SkipWithError("the movement did not arrive");
            break;
        }
        const pixman_box32_t lens =
            DrawLens(shown.screen, w, h, part, input.x, input.y, uint16_t(step * 997));
        bytes += PresentMove(shown, previous, lens);
        previous = lens;
    }
    XCloseDisplay(sender);
    ReportAgainstBound(state, bytes, bound);
}

// Screen sizes; for the lens, also the part of each side it takes: 2 is the default lens
// (half the width and half the height), 4 a smaller one.
BENCHMARK(BM_X11FullScreenShmPut)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_X11LensMovePresent)
    ->ArgsProduct({{1920}, {1080}, {2, 4}})
    ->ArgsProduct({{3840}, {2160}, {2, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_X11EventToFrame)
    ->ArgsProduct({{1920}, {1080}, {2, 4}})
    ->ArgsProduct({{3840}, {2160}, {2, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
