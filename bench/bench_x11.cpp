// The real program on Xvfb, as a user gets it, beside a trivial client that does the least the
// same step can do, both in the same run:
//   X11PointerToPixel/<W>x<H>/<lens>/<client>   the pointer moved by XTest from this process
//       (a second client), then a pixel the new lens must change polled with 1 x 1 XGetImage:
//       the time from the motion to the pixel. The trivial client fills the lens's rectangle
//       where the pointer is. Counters per move: program_cpu_us and server_cpu_us (from
//       /proc), polls (XGetImage requests, which the server's figure includes), median_us; on
//       the quorvex row latency_ratio = its median over the trivial client's (aim: at most 1.3).
//   X11Startup/<W>x<H>/<client>   from the start of the process to its first presented frame
//       (the present log's clock). The trivial client captures the root window with MIT-SHM
//       and shows it in a full-screen window, the floor of this design; on the quorvex row
//       startup_ratio = its median over the trivial client's (aim: at most 2).
// <lens> is "default" (the start-up settings: a floating ellipse of half the screen, zoom 2)
// or "small" (a 240 x 160 ellipse: what every move costs whatever its size).
//   X11Burst/<W>x<H>/<client>   100 motions 1 ms apart along a line, the stylus held: frames
//       the client presented per second (its present log, a line a frame once the server has
//       drawn it), fps_ratio on the quorvex row (aim: at least 0.8), and last_ms, from the
//       last motion to its lens on screen, last_ratio (aim: at most 2).
// The trivial client repaints the old rectangle from its pixmap of the capture and fills
// the new one.
//   X11PointerToPixel/1920x1080/default/client-side   a magnifier that scales on the client:
//       a 960 x 540 window at the screen's top left showing the 480 x 270 rectangle around
//       the pointer at zoom 2, read from the server and doubled on the client at every
//       motion. On the quorvex row beside it, cpu_ratio_client_side = the program's CPU per
//       move over this client's (aim: under 0.1).
//
// The trivial client is this program started again with --trivial-client, the client-side
// magnifier with --client-side (see main).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The monotonic clock in microseconds, as the program's present log writes it.
uint64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

// The colour of the root window's pattern at (x, y): unique for every pixel up to 4096 x 4096,
// so a pixel shows which source pixel the lens put there.
uint32_t PatternAt(int x, int y) {
    return uint32_t(x & 0xfff) << 12 | uint32_t(y & 0xfff);
}

// The CPU time a process has run, all its threads, in nanoseconds (/proc/PID/task/*/schedstat).
uint64_t CpuNanoseconds(pid_t pid) {
    uint64_t total = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t ran = 0;
        if (in >> ran)
            total += ran;
    }
    return total;
}

// One Xvfb per screen size, started on first use, ended when the benchmark program ends. Each
// starts with the pattern as the root window's background, so every capture shows it.
class Servers {
public:
    struct Server {
        std::string name;
        pid_t pid = -1;
    };

    ~Servers() {
        for (auto& [size, server] : servers_) {
            kill(server.pid, SIGTERM);
            waitpid(server.pid, nullptr, 0);
        }
    }

    // The server of that size; its name is "" when none could start.
    Server For(int w, int h) {
        auto found = servers_.find({w, h});
        if (found != servers_.end())
            return found->second;
        Server server = Start(w, h);
        if (!server.name.empty() && !PaintRoot(server.name))
            server.name.clear();
        if (!server.name.empty())
            servers_[{w, h}] = server;
        return server;
    }

private:
    static Server Start(int w, int h) {
        // Xvfb picks a free number itself (atomically, by its lock file) and writes it to the
        // -displayfd descriptor once it accepts connections.
        const std::string ready = "/tmp/qv-bench-xvfb-" + std::to_string(getpid());
        const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "x24";
        // -noreset: otherwise the server resets when its last client leaves and refuses the
        // next client's connection while it does.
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
            return {};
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
        if (number.empty()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return {};
        }
        return {":" + number, pid};
    }

    static bool PaintRoot(const std::string& name) {
        ::Display* d = XOpenDisplay(name.c_str());
        if (!d)
            return false;
        const int s = DefaultScreen(d);
        const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
        const Window root = RootWindow(d, s);
        XImage* image =
            XCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, 0,
                         static_cast<char*>(std::malloc(size_t(w) * h * 4)), w, h, 32, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                XPutPixel(image, x, y, PatternAt(x, y));
        const Pixmap pixmap = XCreatePixmap(d, root, w, h, DefaultDepth(d, s));
        GC gc = XCreateGC(d, pixmap, 0, nullptr);
        XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, w, h);
        XSetWindowBackgroundPixmap(d, root, pixmap);
        XClearWindow(d, root);
        XFreeGC(d, gc);
        XFreePixmap(d, pixmap);
        XDestroyImage(image);
        XSync(d, False);
        // The background outlives this connection only if its resources are kept.
        XSetCloseDownMode(d, RetainPermanent);
        XCloseDisplay(d);
        return true;
    }

    std::map<std::pair<int, int>, Server> servers_;
};

Servers& TheServers() {
    static Servers servers;
    return servers;
}

// A client under test: the real program or the trivial one, started on a server with its
// present log in a file; ended at the end of the row.
class Client {
public:
    // With `logged`, the client writes its present log (a line a frame, which costs a move a
    // write); without it the first frame is awaited on the server (WaitMapped).
    Client(bool trivial, const Servers::Server& server, const qv::test::TempDir& dir, int lensW,
           int lensH, bool logged, bool clientSide = false)
        : log_(dir / "present.log") {
        std::vector<std::string> argv;
        const std::string self = fs::read_symlink("/proc/self/exe");
        if (clientSide) {
            argv = {self, "--client-side"};
        } else if (trivial) {
            argv = {self, "--trivial-client", std::to_string(lensW), std::to_string(lensH)};
        } else {
            const fs::path config = dir / "config";
            fs::create_directories(config);
            if (lensW > 0) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
                              "\"Horizontal\"=dword:%08x\n\"Vertical\"=dword:%08x\n",
                              lensW, lensH);
                std::ofstream(config / "user.reg") << text;
            }
            argv = {fs::path(self).parent_path() / "quorvex", "--config-dir", config};
        }
        start_ = MonotonicMicroseconds();
        pid_ = qv::test::Spawn(
            argv, {"DISPLAY=" + server.name, "QV_X11_PRESENT_LOG=" + (logged ? log_ : "")},
            "/dev/null", dir / "client.err");
    }
    ~Client() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    pid_t pid() const { return pid_; }
    uint64_t started() const { return start_; }

    // The log's clock at the first present, or 0 when none came within timeoutMs.
    uint64_t WaitFirstPresent(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            std::ifstream in(log_);
            std::string what;
            uint64_t bytes = 0, at = 0;
            int rects = 0;
            while (in >> what >> bytes >> rects >> at) {
                if (what == "present")
                    return at;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return 0;
    }

    // Ends it as a user would: quorvex ends when the stylus lifts; the trivial client is told.
    void End() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    uint64_t start_ = 0;
};

// This process as a second client: the pointer through XTest, one pixel through XGetImage.
class Prober {
public:
    explicit Prober(const std::string& name) : d_(XOpenDisplay(name.c_str())) {
        int event = 0, error = 0, major = 0, minor = 0;
        ok_ = d_ && XTestQueryExtension(d_, &event, &error, &major, &minor);
    }
    ~Prober() {
        if (d_)
            XCloseDisplay(d_);
    }
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    bool ok() const { return ok_; }
    void Move(int x, int y) {
        XTestFakeMotionEvent(d_, DefaultScreen(d_), x, y, CurrentTime);
        XFlush(d_);
    }
    void Button(bool down) {
        XTestFakeButtonEvent(d_, 1, down ? True : False, CurrentTime);
        XFlush(d_);
    }
    uint32_t Pixel(int x, int y) {
        ++polls_;
        XImage* image = XGetImage(d_, DefaultRootWindow(d_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xffffffff;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }
    // Polls until the pixel has that value; false after timeoutMs.
    bool WaitPixel(int x, int y, uint32_t value, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Pixel(x, y) != value) {
            if (Clock::now() > deadline)
                return false;
        }
        return true;
    }
    uint64_t polls() const { return polls_; }

    // Waits until a window of w x h (0: covering the screen) is mapped (the client's, shown);
    // false after timeoutMs.
    bool WaitMapped(int timeoutMs, int w = 0, int h = 0) {
        w = w ? w : DisplayWidth(d_, 0);
        h = h ? h : DisplayHeight(d_, 0);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            bool shown = false;
            if (XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !shown; ++i) {
                    XWindowAttributes a;
                    shown = XGetWindowAttributes(d_, children[i], &a) &&
                            a.map_state == IsViewable && a.width == w && a.height == h;
                }
                if (children)
                    XFree(children);
            }
            if (shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    ::Display* d_;
    bool ok_ = false;
    uint64_t polls_ = 0;
};

// The middle value: the machine's other work makes a few iterations far slower, which would
// move a mean.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Median latency of each client, by the row's name without the client, for the ratio.
std::map<std::string, double>& TrivialResults() {
    static std::map<std::string, double> results;
    return results;
}

constexpr int kSettleMs = 10000;
constexpr int kZoom = 2;  // the start-up zoom
// The probe's offset from the pointer: inside the smallest lens, and where the zoom moves the
// pixel (the pointer's own pixel shows itself at every zoom).
constexpr int kProbe = 6;
// The client-side magnifier's window.
constexpr int kClientSideW = 960, kClientSideH = 540;

// Program CPU per move of the client-side magnifier, by screen size.
std::map<std::string, double>& ClientSideCpu() {
    static std::map<std::string, double> results;
    return results;
}

// The start of every row: the server of that size, or the row skipped.
bool ServerFor(benchmark::State& state, int w, int h, Servers::Server& server) {
    server = TheServers().For(w, h);
    if (server.name.empty())
        state.SkipWithError("Xvfb could not start");
    return !server.name.empty();
}

// The end of every row: its median as a counter (`unit` per second), kept when the row is the
// trivial client's, else set beside the trivial client's of the same pair as `ratio`.
void ReportMedian(benchmark::State& state, const std::string& pair, bool trivial, double median,
                  const char* name, double unit, const char* ratio) {
    state.counters[name] = median * unit;
    if (trivial)
        TrivialResults()[pair] = median;
    else if (auto found = TrivialResults().find(pair); found != TrivialResults().end())
        state.counters[ratio] = median / found->second;
}

void PointerToPixel(benchmark::State& state, int w, int h, int lensW, int lensH, bool trivial,
                    std::string pair, bool clientSide = false) {
    Servers::Server server;
    if (!ServerFor(state, w, h, server))
        return;
    const qv::test::TempDir dir("qv-bench-x11");
    Client client(trivial, server, dir, lensW, lensH, false, clientSide);
    Prober prober(server.name);
    if (!prober.ok() || !prober.WaitMapped(kSettleMs, clientSide ? kClientSideW : 0,
                                           clientSide ? kClientSideH : 0)) {
        state.SkipWithError(prober.ok() ? "the client showed nothing" : "no XTest");
        return;
    }
    // The lens goes back and forth between two points a few lens sizes apart.
    const int points[2][2] = {{w / 2, h / 2}, {w / 2 + 40, h / 2 + 24}};
    // What the probe shows once the lens is at (x, y): the trivial client's fill, or the source
    // pixel kProbe / zoom away from the pointer. The client-side magnifier shows the pointer's
    // pixel at its window's middle, so the probe looks there.
    auto expected = [trivial](int x, int y) {
        return trivial ? PatternAt(x, y) : PatternAt(x + kProbe / kZoom, y + kProbe / kZoom);
    };
    auto probeAt = [clientSide](int x, int y) {
        return clientSide ? std::pair(kClientSideW / 2 + kProbe, kClientSideH / 2 + kProbe)
                          : std::pair(x + kProbe, y + kProbe);
    };
    prober.Move(points[0][0], points[0][1]);
    prober.Button(true);
    if (!prober.WaitPixel(probeAt(points[0][0], points[0][1]).first,
                          probeAt(points[0][0], points[0][1]).second,
                          expected(points[0][0], points[0][1]), kSettleMs)) {
        state.SkipWithError("no lens after the stylus went down");
        return;
    }
    const uint64_t programBefore = CpuNanoseconds(client.pid());
    const uint64_t serverBefore = CpuNanoseconds(server.pid);
    const uint64_t pollsBefore = prober.polls();
    int i = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        const int* p = points[++i % 2];
        const auto start = Clock::now();
        prober.Move(p[0], p[1]);
        const auto [probeX, probeY] = probeAt(p[0], p[1]);
        if (!prober.WaitPixel(probeX, probeY, expected(p[0], p[1]), kSettleMs)) {
            state.SkipWithError("the lens did not follow the pointer");
            break;
        }
        const double spent = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(spent);
        latencies.push_back(spent);
        // A drag brings a move every few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const double moves = double(std::max<int64_t>(1, state.iterations()));
    const double programCpu = double(CpuNanoseconds(client.pid()) - programBefore) / 1e3 / moves;
    state.counters["program_cpu_us"] = programCpu;
    state.counters["server_cpu_us"] =
        double(CpuNanoseconds(server.pid) - serverBefore) / 1e3 / moves;
    state.counters["polls"] = double(prober.polls() - pollsBefore) / moves;
    prober.Button(false);
    client.End();
    const std::string screen = std::to_string(w) + "x" + std::to_string(h);
    if (clientSide) {
        ClientSideCpu()[screen] = programCpu;
        state.counters["median_us"] = Median(latencies) * 1e6;
        return;
    }
    if (auto found = ClientSideCpu().find(screen);
        !trivial && lensW == 0 && found != ClientSideCpu().end())
        state.counters["cpu_ratio_client_side"] = programCpu / found->second;
    ReportMedian(state, pair, trivial, Median(latencies), "median_us", 1e6, "latency_ratio");
}

// The present log's times after `since` (monotonic microseconds).
std::vector<uint64_t> PresentsAfter(const std::string& log, uint64_t since) {
    std::ifstream in(log);
    std::string what;
    uint64_t bytes = 0, at = 0;
    int rects = 0;
    std::vector<uint64_t> times;
    while (in >> what >> bytes >> rects >> at)
        if (what == "present" && at > since)
            times.push_back(at);
    return times;
}

void Burst(benchmark::State& state, int w, int h, bool trivial, std::string pair) {
    Servers::Server server;
    if (!ServerFor(state, w, h, server))
        return;
    const qv::test::TempDir dir("qv-bench-x11");
    const int lensW = w / 2, lensH = h / 2;
    Client client(trivial, server, dir, trivial ? lensW : 0, trivial ? lensH : 0, true);
    Prober prober(server.name);
    if (!prober.ok() || !prober.WaitMapped(kSettleMs)) {
        state.SkipWithError(prober.ok() ? "the client showed nothing" : "no XTest");
        return;
    }
    auto expected = [trivial](int x, int y) {
        return trivial ? PatternAt(x, y) : PatternAt(x + kProbe / kZoom, y + kProbe / kZoom);
    };
    const int x0 = w / 2 - 50, y0 = h / 2 - 25;
    prober.Move(x0, y0);
    prober.Button(true);
    if (!prober.WaitPixel(x0 + kProbe, y0 + kProbe, expected(x0, y0), kSettleMs)) {
        state.SkipWithError("no lens after the stylus went down");
        return;
    }
    constexpr int kMotions = 100;
    std::vector<double> rates, lasts;
    int direction = 1;
    for (auto _ : state) {
        const uint64_t start = MonotonicMicroseconds();
        int x = 0, y = 0;
        for (int k = 1; k <= kMotions; ++k) {
            const int step = direction > 0 ? k : kMotions - k;
            x = x0 + step;
            y = y0 + step / 2;
            prober.Move(x, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const uint64_t lastSent = MonotonicMicroseconds();
        if (!prober.WaitPixel(x + kProbe, y + kProbe, expected(x, y), kSettleMs)) {
            state.SkipWithError("the lens did not follow the pointer");
            break;
        }
        const uint64_t shown = MonotonicMicroseconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<uint64_t> frames = PresentsAfter(dir / "present.log", start);
        const double spent = double(shown - start) / 1e6;
        state.SetIterationTime(spent);
        rates.push_back(double(frames.size()) / spent);
        lasts.push_back(double(shown - lastSent) / 1e6);
        direction = -direction;
    }
    prober.Button(false);
    client.End();
    ReportMedian(state, pair + "/fps", trivial, Median(rates), "fps", 1, "fps_ratio");
    ReportMedian(state, pair + "/last", trivial, Median(lasts), "last_ms", 1e3, "last_ratio");
}

void Startup(benchmark::State& state, int w, int h, bool trivial, std::string pair) {
    Servers::Server server;
    if (!ServerFor(state, w, h, server))
        return;
    std::vector<double> times;
    for (auto _ : state) {
        const qv::test::TempDir dir("qv-bench-x11");
        Client client(trivial, server, dir, 0, 0, true);
        const uint64_t shown = client.WaitFirstPresent(kSettleMs);
        if (!shown) {
            state.SkipWithError("no first frame");
            break;
        }
        const double spent = double(shown - client.started()) / 1e6;
        state.SetIterationTime(spent);
        times.push_back(spent);
        client.End();
    }
    ReportMedian(state, pair, trivial, Median(times), "median_ms", 1e3, "startup_ratio");
}

const bool registered = [] {
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
    for (const auto& size : sizes) {
        const std::string screen = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        const struct {
            const char* name;
            int w, h;  // 0: the start-up settings
        } lenses[] = {{"default", 0, 0}, {"small", 240, 160}};
        for (const auto& lens : lenses) {
            const std::string pair = "X11PointerToPixel/" + screen + "/" + lens.name;
            // The trivial client fills the rectangle the program's lens takes.
            const int lensW = lens.w ? lens.w : size[0] / 2, lensH = lens.h ? lens.h : size[1] / 2;
            if (size[0] == 1920 && !lens.w)
                benchmark::RegisterBenchmark((pair + "/client-side").c_str(),
                                             [=](benchmark::State& state) {
                                                 PointerToPixel(state, size[0], size[1], 0, 0,
                                                                false, pair, true);
                                             })
                    ->UseManualTime()
                    ->Iterations(200)
                    ->Unit(benchmark::kMicrosecond);
            for (bool trivial : {true, false}) {
                benchmark::RegisterBenchmark(
                    (pair + (trivial ? "/trivial" : "/quorvex")).c_str(),
                    [=](benchmark::State& state) {
                        PointerToPixel(state, size[0], size[1], trivial ? lensW : lens.w,
                                       trivial ? lensH : lens.h, trivial, pair);
                    })
                    ->UseManualTime()
                    ->Iterations(200)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    for (const auto& size : sizes) {
        const std::string pair =
            "X11Burst/" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
        for (bool trivial : {true, false})
            benchmark::RegisterBenchmark(
                (pair + (trivial ? "/trivial" : "/quorvex")).c_str(),
                [=](benchmark::State& state) { Burst(state, size[0], size[1], trivial, pair); })
                ->UseManualTime()
                ->Iterations(10)
                ->Unit(benchmark::kMillisecond);
    }
    const int startSizes[][2] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    for (const auto& size : startSizes) {
        const std::string pair =
            "X11Startup/" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
        for (bool trivial : {true, false})
            benchmark::RegisterBenchmark(
                (pair + (trivial ? "/trivial" : "/quorvex")).c_str(),
                [=](benchmark::State& state) { Startup(state, size[0], size[1], trivial, pair); })
                ->UseManualTime()
                ->Iterations(10)
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// An image of w x h in the screen's format in a shared segment the server is attached to;
// the segment goes when both let go of it.
XImage* SharedImage(::Display* d, XShmSegmentInfo& shm, int w, int h) {
    const int s = DefaultScreen(d);
    XImage* image = XShmCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap,
                                    nullptr, &shm, unsigned(w), unsigned(h));
    shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * h, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    XShmAttach(d, &shm);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    return image;
}

// The trivial client: the root window captured into a shared image and shown in a window
// covering the screen (the same way the program shows its first frame), the capture kept in
// a pixmap, then, for every pointer motion with the first button held, the old rectangle
// repainted from the pixmap and the lens's rectangle at the pointer filled with the
// pattern's colour of that point. Writes the program's present log: a line a frame, once
// the server has drawn it. Ends when its connection or the benchmark does.
int TrivialClient(int lensW, int lensH) {
    ::Display* d = XOpenDisplay(nullptr);
    if (!d || !XShmQueryExtension(d))
        return 1;
    const int s = DefaultScreen(d);
    const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
    const Window root = RootWindow(d, s);
    XShmSegmentInfo shm{};
    XImage* image = SharedImage(d, shm, w, h);
    XShmGetImage(d, root, image, 0, 0, AllPlanes);

    // The capture kept on the server, as a magnifier must keep it to erase its lens.
    const Pixmap capture =
        XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(d, s)));
    GC pixmapGc = XCreateGC(d, capture, 0, nullptr);
    XShmPutImage(d, capture, pixmapGc, image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask | ButtonPressMask | Button1MotionMask;
    const Window window =
        XCreateWindow(d, root, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWEventMask, &attributes);
    GC gc = XCreateGC(d, window, 0, nullptr);
    XMapRaised(d, window);
    XEvent event;
    do
        XNextEvent(d, &event);
    while (event.type != Expose);
    XShmPutImage(d, window, gc, image, 0, 0, 0, 0, w, h, False);
    XSync(d, False);
    FILE* log = nullptr;
    if (const char* path = std::getenv("QV_X11_PRESENT_LOG"); path && *path)
        log = std::fopen(path, "a");
    auto logFrame = [&](uint64_t bytes) {
        if (!log)
            return;
        std::fprintf(log, "present %llu 1 %llu\n", static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(MonotonicMicroseconds()));
        std::fflush(log);
    };
    logFrame(4ull * w * h);
    bool shown = false;
    int oldX = 0, oldY = 0;
    for (;;) {
        XNextEvent(d, &event);
        if (event.type != MotionNotify && event.type != ButtonPress)
            continue;
        // Only the latest of the motions already received counts.
        while (XCheckTypedWindowEvent(d, window, MotionNotify, &event)) {
        }
        const int x = event.xbutton.x, y = event.xbutton.y;
        if (shown)
            XCopyArea(d, capture, window, gc, oldX - lensW / 2, oldY - lensH / 2, unsigned(lensW),
                      unsigned(lensH), oldX - lensW / 2, oldY - lensH / 2);
        XSetForeground(d, gc, PatternAt(x, y));
        XFillRectangle(d, window, gc, x - lensW / 2, y - lensH / 2, unsigned(lensW),
                       unsigned(lensH));
        shown = true;
        oldX = x;
        oldY = y;
        if (log) {
            XSync(d, False);
            logFrame(8ull * lensW * lensH);
        } else {
            XFlush(d);
        }
    }
}

// The client-side magnifier: the root window captured into a pixmap at start; for every
// pointer motion with the first button held, the 480 x 270 rectangle around the pointer read
// back from it through a shared image, each pixel doubled on the client into a second shared
// image, and that put into a 960 x 540 window at the screen's top left. The capture, not the
// root, is read, so the window never magnifies itself.
int ClientSideMagnifier() {
    ::Display* d = XOpenDisplay(nullptr);
    if (!d || !XShmQueryExtension(d))
        return 1;
    const int s = DefaultScreen(d);
    const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
    const int depth = DefaultDepth(d, s);
    const int sourceW = kClientSideW / kZoom, sourceH = kClientSideH / kZoom;
    const Window root = RootWindow(d, s);
    const Pixmap capture = XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(depth));
    GC pixmapGc = XCreateGC(d, capture, 0, nullptr);
    XSetSubwindowMode(d, pixmapGc, IncludeInferiors);
    XCopyArea(d, root, capture, pixmapGc, 0, 0, unsigned(w), unsigned(h), 0, 0);
    XShmSegmentInfo sourceShm{}, shownShm{};
    XImage* source = SharedImage(d, sourceShm, sourceW, sourceH);
    XImage* shown = SharedImage(d, shownShm, kClientSideW, kClientSideH);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    const Window window =
        XCreateWindow(d, root, 0, 0, kClientSideW, kClientSideH, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    GC gc = XCreateGC(d, window, 0, nullptr);
    // The pointer's motions anywhere: the window is too small to hold the stylus's path.
    // Grabbed before the window shows, so the first press, which may come at once, is seen.
    XGrabPointer(d, root, False, ButtonPressMask | Button1MotionMask, GrabModeAsync, GrabModeAsync,
                 None, None, CurrentTime);
    XMapRaised(d, window);
    XEvent event;
    do
        XNextEvent(d, &event);
    while (event.type != Expose);
    for (;;) {
        XNextEvent(d, &event);
        if (event.type != MotionNotify && event.type != ButtonPress)
            continue;
        while (XCheckTypedEvent(d, MotionNotify, &event)) {
        }
        const int x = std::clamp(event.xbutton.x_root - sourceW / 2, 0, w - sourceW);
        const int y = std::clamp(event.xbutton.y_root - sourceH / 2, 0, h - sourceH);
        XShmGetImage(d, capture, source, x, y, AllPlanes);
        for (int row = 0; row < sourceH; ++row) {
            const auto* from =
                reinterpret_cast<const uint32_t*>(source->data + row * source->bytes_per_line);
            auto* to = reinterpret_cast<uint32_t*>(shown->data + 2 * row * shown->bytes_per_line);
            for (int column = 0; column < sourceW; ++column)
                to[2 * column] = to[2 * column + 1] = from[column];
            std::memcpy(shown->data + (2 * row + 1) * shown->bytes_per_line, to,
                        size_t(kClientSideW) * 4);
        }
        XShmPutImage(d, window, gc, shown, 0, 0, 0, 0, kClientSideW, kClientSideH, False);
        XFlush(d);
    }
}

}  // namespace

// The benchmarks, or the trivial client when started as `quorvex-bench --trivial-client W H`,
// or the client-side magnifier as `quorvex-bench --client-side`.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--trivial-client") == 0)
        return TrivialClient(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--client-side") == 0)
        return ClientSideMagnifier();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
