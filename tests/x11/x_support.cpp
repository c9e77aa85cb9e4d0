// The X11 tests' shared tools: see x_support.h. Xlib is used only in this file, so the test
// files are free of its macros.
#include "tests/x11/x_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/built_programs.h"
#include "tests/support/spawn.h"

namespace qv::xtest {

namespace {

::Display* X(void* d) {
    return static_cast<::Display*>(d);
}

// A 32-bit property of a window as it stands (empty when it has none of that type).
std::vector<unsigned long> Property32(::Display* d, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length is counted in 32-bit units, so up to 1 << 20 values (4 MiB) are read. A property
    // of another type gives zero items, which leaves the list empty.
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1 << 20, False, type, &actual,
                           &format, &items, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of C longs, which are 8 bytes each on 64-bit
        // Linux, so it must not be read as uint32_t.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

}  // namespace

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Each pixel depends only on its position and the picture's size, so two calls with the same size
// give equal pictures.
Picture Pattern(int width, int height) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The gradient runs from 0 at the left edge to 255 at the right: with width 641, x =
            // 320 gives 320 * 255 / 640 = 127. The max keeps a one-pixel side from dividing by
            // zero.
            uint32_t r = uint32_t(x * 255 / std::max(1, width - 1));
            uint32_t g = uint32_t(y * 255 / std::max(1, height - 1));
            // Blue wraps at 256, so neighbouring pixels differ: x = 30, y = 10 gives 210 + 130 =
            // 340, which becomes 84.
            uint32_t b = uint32_t((x * 7 + y * 13) & 0xff);
            if (x % 16 == 0 || y % 16 == 0)
                r = g = b = 0;
            // Blocks of 40 by 40 pixels whose column and row add up to a multiple of 5 get full
            // blue. This comes after the grid, so a grid line inside a block is blue, not black:
            // pixel (0, 0) is 0x0000ff.
            if ((x / 40 + y / 40) % 5 == 0)
                b = 0xff;
            // Packed as 0xRRGGBB with the top byte zero, the form Screenshot() also returns, so
            // the two can be compared directly.
            p.pixels[size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return p;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& outFile, const std::string& errFile)
    : pid_(qv::test::Spawn(argv, env, outFile, errFile)) {}

Child::~Child() {
    // Running() also collects the status of a child that has already ended, so no zombie stays
    // behind. The wait after SIGKILL does the same for one that was still running.
    if (Running()) {
        Kill(SIGKILL);
        Wait(5000);
    }
}

std::optional<int> Child::Wait(int timeoutMs) {
    // A child can be reaped only once, so its status is kept and later calls answer from it. A
    // child that never started has no status and returns at once.
    if (status_ || pid_ <= 0)
        return status_;
    WaitFor(
        [&] {
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child runs and -1 on an error; both count
            // as not ended yet.
            if (waitpid(pid_, &status, WNOHANG) != pid_)
                return false;
            // An exit with code 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137, as a shell
            // reports it.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeoutMs);
    return status_;
}

bool Child::Running() {
    // WaitFor probes before it looks at the time, so Wait(0) asks exactly once and does not sleep.
    return pid_ > 0 && !Wait(0);
}

void Child::Kill(int signal) {
    // The check keeps the signal from going to a pid that was already reaped, which the system may
    // have given to another process.
    if (Running())
        kill(pid_, signal);
}

int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int timeoutMs) {
    Child child(argv, env);
    // When the time runs out this gives -1, and the child's destructor then kills the command on
    // the way out.
    return child.Wait(timeoutMs).value_or(-1);
}

std::optional<int> RunHeadless(const qv::test::TempDir& dir, const std::string& script,
                               const std::vector<std::string>& options) {
    qv::test::WriteWholeFile(dir / "script.txt", script);
    std::vector<std::string> args = {qv::test::BuiltProgram("quorvex"),
                                     "--headless",
                                     "--screen",
                                     dir / "screen.png",
                                     "--script",
                                     dir / "script.txt",
                                     "--frames",
                                     dir / "frames",
                                     "--config-dir",
                                     dir / "headless-config"};
    // The caller's options come last, after the fixed ones.
    args.insert(args.end(), options.begin(), options.end());
    Child headless(args, {"XDG_RUNTIME_DIR=" + dir.path()}, "/dev/null", dir / "headless.err");
    // After a timeout the result is empty and the destructor ends the program, so it does not
    // outlive this call.
    return headless.Wait(30000);
}

std::optional<Picture> HeadlessFrame(const qv::test::TempDir& dir, const std::string& name) {
    return ReadPng(dir / ("frames/" + name + ".png"));
}

std::vector<uint64_t> PresentedBytes(const std::string& logFile) {
    std::istringstream log(qv::test::ReadWholeFile(logFile));
    std::vector<uint64_t> presents;
    std::string what;
    uint64_t bytes = 0;
    int rects = 0;
    unsigned long long when = 0;
    // Each entry is a word and three numbers: "present 4096 2 123" adds 4096, while an entry with
    // another word is skipped. Reading stops at the end or at the first entry that does not fit
    // this form.
    while (log >> what >> bytes >> rects >> when) {
        if (what == "present")
            presents.push_back(bytes);
    }
    return presents;
}

// The process named in display number n's lock file, or 0.
pid_t LockPid(int n) {
    FILE* file = std::fopen(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), "r");
    if (!file)
        return 0;
    long pid = 0;
    const bool read = std::fscanf(file, "%ld", &pid) == 1;
    std::fclose(file);
    // Zero and negative numbers are turned into 0 because kill() in Taken() would take them for
    // process groups, not for one process.
    return read && pid > 0 ? pid_t(pid) : 0;
}

// A lock whose process is gone is stale: the server that takes the number next replaces it
// (and the socket).
bool Taken(int n) {
    const pid_t pid = LockPid(n);
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // exists but belongs to another user, so the number is in use all the same.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Xvfb writes its display number to the -displayfd descriptor (its stdout, a file here) once
// it accepts connections; it ends at once when the number is taken, and the next is tried.
XServer::XServer(int width, int height, int depth, const std::vector<std::string>& extra) {
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Numbers 90 to 189 are tried in turn until one server is up. If none comes up, process_ stays
    // null and ok() is false.
    for (int n = 90; n < 190 && !process_; ++n) {
        if (Taken(n))
            continue;
        // The name holds this process's pid and the display number, so test programs running side
        // by side do not read each other's file.
        const std::string ready =
            "/tmp/qv-xvfb-" + std::to_string(getpid()) + "-" + std::to_string(n);
        // -noreset: a server that resets when its last client leaves refuses connections
        // while it does, between one client of a test and the next.
        std::vector<std::string> argv = {"Xvfb",       ":" + std::to_string(n),
                                         "-screen",    "0",
                                         geometry,     "-nolisten",
                                         "tcp",        "-noreset",
                                         "-displayfd", "1"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto* child = new Child(argv, {}, ready, "/dev/null");
        std::string number;
        WaitFor(
            [&] {
                // The file is read afresh in each round, so a half-written number from an earlier
                // round must not remain.
                number.clear();
                if (FILE* file = std::fopen(ready.c_str(), "r")) {
                    char buffer[32] = {};
                    if (std::fgets(buffer, sizeof buffer, file))
                        number = buffer;
                    std::fclose(file);
                }
                // Only the newline shows that the number was written in full. A server that has
                // ended stops the wait too, so a taken number does not cost the whole 10 seconds.
                return number.find('\n') != std::string::npos || !child->Running();
            },
            10000);
        // Only the name is removed; the server may keep the file open as its stdout.
        unlink(ready.c_str());
        if (number.find('\n') != std::string::npos && child->Running()) {
            process_ = child;
            name_ = ":" + std::to_string(n);
        } else {
            // The destructor kills a server that is still running but did not report in time,
            // before the next number is tried.
            delete child;
        }
    }
}

XServer::~XServer() {
    Kill();
}

void XServer::Kill(int signal) {
    // Makes a second call harmless, such as the destructor's after a test has ended the server
    // itself.
    if (!process_)
        return;
    process_->Kill(signal);
    // A server that does not end within 5 seconds of the given signal is killed outright, so that
    // the child is reaped before its files are looked at.
    if (!process_->Wait(5000)) {
        process_->Kill(SIGKILL);
        process_->Wait(5000);
    }
    // A server killed outright leaves its lock and socket behind.
    const std::string n = name_.substr(1);
    // The files are removed only while the lock still names this server. After a clean end the
    // lock is gone and LockPid gives 0; if another server has taken the number meanwhile, its pid
    // differs and its files stay.
    if (LockPid(std::stoi(n)) == process_->pid()) {
        unlink(("/tmp/.X11-unix/X" + n).c_str());
        unlink(("/tmp/.X" + n + "-lock").c_str());
    }
    delete process_;
    process_ = nullptr;
}

// A window the test looks at may go away between two requests; that is an answer, not a
// reason to end the test program (Xlib's default).
int IgnoreProtocolError(::Display*, XErrorEvent*) {
    // Xlib ignores the value returned here. The failed request shows up in its caller instead, as
    // a zero status or a null result, which the methods below check for.
    return 0;
}

XClient::XClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    // The handler belongs to the whole process, not to this connection, so it also covers other
    // displays opened by the test program.
    XSetErrorHandler(IgnoreProtocolError);
}

XClient::~XClient() {
    if (display_)
        XCloseDisplay(X(display_));
}

Picture XClient::Screenshot() {
    ::Display* d = X(display_);
    const int s = DefaultScreen(d);
    // The root's size as it is now: it changes when the screen turns.
    Window root = 0;
    int x0 = 0, y0 = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(d, RootWindow(d, s), &root, &x0, &y0, &width, &height, &border, &depth);
    Picture p{int(width), int(height), {}};
    // An image of the root includes the windows shown on it, so this is the screen as a user would
    // see it.
    XImage* image = XGetImage(d, RootWindow(d, s), 0, 0, p.width, p.height, AllPlanes, ZPixmap);
    // The request fails when the screen has shrunk since its size was read. The empty picture then
    // matches no real one, so WaitForPicture simply tries again.
    if (!image)
        return Picture{};
    p.pixels.resize(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        // XGetPixel deals with the image's byte order and pixel size. The mask drops the bits
        // above the 24 of colour, which would otherwise upset comparisons.
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * p.width + x] = uint32_t(XGetPixel(image, x, y)) & 0xffffff;
    }
    XDestroyImage(image);
    return p;
}

void XClient::SetRootPicture(const Picture& picture) {
    ::Display* d = X(display_);
    const int s = DefaultScreen(d);
    const Window root = RootWindow(d, s);
    Pixmap pixmap = XCreatePixmap(d, root, picture.width, picture.height, DefaultDepth(d, s));
    // XDestroyImage releases the pixel buffer with free(), so it must come from malloc and not
    // from new. Rows are padded to 32 bits, and the final 0 lets Xlib work out the row length.
    XImage* image = XCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, 0,
                                 static_cast<char*>(std::malloc(picture.pixels.size() * 4)),
                                 picture.width, picture.height, 32, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            XPutPixel(image, x, y, picture.pixels[size_t(y) * picture.width + x]);
    }
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, picture.width, picture.height);
    XFreeGC(d, gc);
    XDestroyImage(image);
    // Setting the background does not repaint what is already on the screen; the clear that
    // follows does.
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    // The server keeps the pixmap for as long as the root uses it as its background, so the
    // client's own handle can go now.
    XFreePixmap(d, pixmap);
    XSync(d, False);
}

uint64_t XClient::MapWindow(int x, int y, int w, int h, uint32_t colour) {
    ::Display* d = X(display_);
    const int s = DefaultScreen(d);
    XSetWindowAttributes a{};
    // The colour is used as a raw pixel value, which is 0xRRGGBB on a usual 24-bit screen. The
    // server fills the window with it when it is mapped.
    a.background_pixel = colour;
    const Window window = XCreateWindow(d, RootWindow(d, s), x, y, w, h, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel, &a);
    XMapRaised(d, window);
    // After the sync the server has handled the requests, but with a window manager running the
    // map is only passed on to it, and the window may show later.
    XSync(d, False);
    return window;
}

void XClient::DestroyWindow(uint64_t window) {
    XDestroyWindow(X(display_), Window(window));
    // Waits until the server has handled the request, so that a look through another connection
    // sees the window gone.
    XSync(X(display_), False);
}

void XClient::UnmapWindow(uint64_t window) {
    XUnmapWindow(X(display_), Window(window));
    XSync(X(display_), False);
}

std::vector<uint64_t> XClient::Stacking() {
    ::Display* d = X(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<uint64_t> order;
    // The server lists children from bottom to top, and that order is kept. Under a reparenting
    // window manager these are the frames, not the windows inside them.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Unmapped windows are left out, and so is one that went away after the list was made,
            // since its attributes can no longer be read.
            if (XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                order.push_back(children[i]);
        }
        XFree(children);
    }
    return order;
}

uint64_t XClient::InstanceOwner() {
    ::Display* d = X(display_);
    return XGetSelectionOwner(d, XInternAtom(d, "_QUORVEX_S0", False));
}

uint64_t XClient::ClaimInstanceSelection(const std::string& className, const std::string& title) {
    ::Display* d = X(display_);
    // A selection must be owned by a window; this one is never mapped, so it does not show in
    // screenshots or in Stacking().
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto text = [](const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.data());
    };
    XChangeProperty(d, w, XInternAtom(d, "_QUORVEX_CLASS", False), utf8, 8, PropModeReplace,
                    text(className), int(className.size()));
    XChangeProperty(d, w, XInternAtom(d, "_QUORVEX_TITLE", False), utf8, 8, PropModeReplace,
                    text(title), int(title.size()));
    // Class and title are set before the selection is taken, so whoever sees the new owner finds
    // both already there.
    XSetSelectionOwner(d, XInternAtom(d, "_QUORVEX_S0", False), w, CurrentTime);
    XSync(d, False);
    return w;
}

void XClient::SetInstances(const std::vector<uint64_t>& windows) {
    ::Display* d = X(display_);
    // Xlib expects format 32 data as C longs, hence the copy. An empty list leaves the property in
    // place with no items; it does not delete it.
    std::vector<unsigned long> ids(windows.begin(), windows.end());
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_QUORVEX_INSTANCES", False), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()),
                    int(ids.size()));
    XSync(d, False);
}

bool XClient::MapSpareKeys(const std::vector<std::string>& symbols) {
    ::Display* d = X(display_);
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(d, &low, &high);
    // The table is flat, with perCode entries for each keycode starting at low: with low = 8 and
    // perCode = 7, code 10 has entries 14 to 20.
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perCode);
    size_t next = 0;
    for (int code = high; code >= low && next < symbols.size(); --code) {
        // A keycode counts as spare only when none of its entries holds a symbol, so no key in use
        // is changed.
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty &= map[size_t(code - low) * perCode + i] == NoSymbol;
        if (!empty)
            continue;
        KeySym symbol = XStringToKeysym(symbols[next++].c_str());
        XChangeKeyboardMapping(d, code, 1, &symbol, 1);
    }
    XFree(map);
    XSync(d, False);
    // False means that the spare keycodes ran out; the symbols placed until then stay mapped.
    return next == symbols.size();
}

std::vector<std::string> XClient::WmState(uint64_t window) {
    ::Display* d = X(display_);
    std::vector<std::string> names;
    for (unsigned long atom : Property32(d, Window(window), "_NET_WM_STATE", XA_ATOM)) {
        char* name = XGetAtomName(d, atom);
        names.push_back(name ? name : "");
        XFree(name);
    }
    return names;
}

uint64_t XClient::Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(X(display_), &focus, &revert);
    return focus;
}

std::vector<uint32_t> XClient::WmIcon(uint64_t window) {
    // Each value arrives in a C long and is narrowed to the 32 bits that the property really
    // holds.
    const auto values = Property32(X(display_), Window(window), "_NET_WM_ICON", XA_CARDINAL);
    return std::vector<uint32_t>(values.begin(), values.end());
}

namespace {

// Searches depth first, the window itself before its children, and returns the first match. The
// search goes below the top level because a window manager may have put the window inside a frame.
uint64_t FindByPid(::Display* d, Window window, Atom pidAtom, long pid) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool match = false;
    if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1)
        match = *reinterpret_cast<const long*>(data) == pid;
    if (data)
        XFree(data);
    XWindowAttributes attributes;
    // A program can own several windows with the same pid, some of them hidden, so a match that is
    // not viewable does not end the search.
    if (match && XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
        return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    uint64_t found = 0;
    if (XQueryTree(d, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = FindByPid(d, children[i], pidAtom, pid);
        XFree(children);
    }
    return found;
}

}  // namespace

uint64_t XClient::WindowOfProcess(pid_t pid) {
    ::Display* d = X(display_);
    return FindByPid(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WM_PID", False), pid);
}

XClient::Geometry XClient::GeometryOf(uint64_t window) {
    ::Display* d = X(display_);
    Geometry g;
    XWindowAttributes attributes;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // own corner is translated to the root instead. If the window is gone, width and height stay
    // 0.
    if (XGetWindowAttributes(d, Window(window), &attributes) &&
        XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child)) {
        g.width = attributes.width;
        g.height = attributes.height;
    }
    return g;
}

std::vector<long> XClient::Cardinals(uint64_t window, const char* property) {
    ::Display* d = X(display_);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Reads at most the first 64 values; a property of a type other than CARDINAL gives none.
    if (XGetWindowProperty(d, Window(window), XInternAtom(d, property, False), 0, 64, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

bool XClient::Framed(uint64_t window) {
    ::Display* d = X(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, Window(window), &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    // A window manager that frames a window moves it from the root into a window of its own, so
    // the parent is then no longer the root.
    return parent != 0 && parent != root;
}

bool XClient::WindowManagerRunning() {
    ::Display* d = X(display_);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    auto checkOf = [&](Window w) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1)
            found = *reinterpret_cast<const Window*>(data);
        if (data)
            XFree(data);
        return found;
    };
    const Window supporting = checkOf(DefaultRootWindow(d));
    // The root names a window that must name itself in the same property. This tells a live
    // manager from a leftover: if the manager ended and its window is gone, the second lookup
    // gives 0.
    return supporting != 0 && checkOf(supporting) == supporting;
}

void XClient::SendMotion(uint64_t window, int x, int y, bool buttonHeld) {
    ::Display* d = X(display_);
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.window = Window(window);
    event.xmotion.root = DefaultRootWindow(d);
    event.xmotion.x = x;
    event.xmotion.y = y;
    // Root and window coordinates are set alike, which agrees with a window whose corner is at the
    // root's origin.
    event.xmotion.x_root = x;
    event.xmotion.y_root = y;
    event.xmotion.state = buttonHeld ? Button1Mask : 0;
    event.xmotion.same_screen = True;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected. It is not flushed here, so it leaves with the next flush or round trip,
    // such as Sync().
    XSendEvent(d, Window(window), False, 0, &event);
}

void XClient::SendDeleteWindow(uint64_t window) {
    ::Display* d = X(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the client that created the window, and the flush sends it off without
    // waiting for an answer.
    XSendEvent(d, Window(window), False, NoEventMask, &event);
    XFlush(d);
}

void XClient::Sync() {
    XSync(X(display_), False);
}

int Xdotool(const XServer& server, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {server.DisplayEnv()});
}

bool WaitForPicture(XClient& client, const Picture& expected, int timeoutMs, Picture& last) {
    return WaitFor(
        [&] {
            // Taken at least once even with a timeout of 0, so the caller has a picture to report
            // when the wait fails.
            last = client.Screenshot();
            return last == expected;
        },
        timeoutMs);
}

std::unique_ptr<Child> StartWindowManager(const XServer& server, XClient& client,
                                          const std::string& home) {
    constexpr int kStartMs = 10000;
    // openbox names itself on the root before it takes new windows in: a window mapped in
    // between may stay unmapped, and one destroyed while openbox takes it in can leave its
    // frame on the screen. It runs its --startup command once it handles requests.
    const std::string started = home + "/openbox-started";
    // A file left by an earlier start in the same folder would end the wait below before openbox
    // is ready.
    unlink(started.c_str());
    auto wm = std::make_unique<Child>(
        std::vector<std::string>{"openbox", "--sm-disable", "--startup", "touch " + started},
        std::vector<std::string>{server.DisplayEnv(), "HOME=" + home});
    WaitFor([&] { return access(started.c_str(), F_OK) == 0 || !wm->Running(); }, kStartMs);
    // The wait also ends when openbox dies or the time is up, so each condition is checked again.
    // Returning nullptr here destroys the Child, which kills an openbox that is still running.
    if (access(started.c_str(), F_OK) != 0 || !wm->Running() || !client.WindowManagerRunning())
        return nullptr;
    // It frames a probe window, and takes the frame away with the window. The frame is waited
    // for until it shows: openbox reparents the window before it maps the frame, and a frame
    // mapped after the check below would stay on the screen a moment, long enough to be in
    // the capture of a program started next.
    const std::vector<uint64_t> before = client.Stacking();
    const uint64_t probe = client.MapWindow(0, 0, 10, 10, 0);
    const bool framed =
        WaitFor([&] { return client.Framed(probe) && client.Stacking() != before; }, kStartMs);
    // The probe is destroyed whether or not it was framed, so that a failed start does not leave
    // it on the screen.
    client.DestroyWindow(probe);
    if (!framed || !WaitFor([&] { return client.Stacking() == before; }, kStartMs))
        return nullptr;
    return wm;
}

bool XServer::LimitMemoryGrowth(long bytes) {
    if (!process_)
        return false;
    std::ifstream status("/proc/" + std::to_string(process_->pid()) + "/status");
    long sizeKb = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            sizeKb = std::strtol(line.c_str() + 7, nullptr, 10);
    if (sizeKb <= 0)
        return false;
    // A size of 200000 kB with 1000000 bytes of growth gives a limit of 204800000 + 1000000 =
    // 205800000 bytes. The hard limit is set as well, so an unprivileged server cannot raise it
    // again.
    const rlimit limit{rlim_t(sizeKb * 1024 + bytes), rlim_t(sizeKb * 1024 + bytes)};
    return prlimit(process_->pid(), RLIMIT_AS, &limit, nullptr) == 0;
}

ForgetfulWindowManager::ForgetfulWindowManager(const std::string& displayName) {
    ::Display* d = XOpenDisplay(displayName.c_str());
    // The pipe is made only once the display is open. If either fails, stop_ still holds -1 and
    // the destructor has nothing to close.
    if (!d || pipe(stop_) != 0) {
        if (d)
            XCloseDisplay(d);
        return;
    }
    display_ = d;
    const Window root = DefaultRootWindow(d);
    // Another manager holding the root makes the selection fail with BadAccess.
    static bool refused;
    // The handler is a plain function pointer and can capture nothing, so the flag is static; it
    // is cleared here for each new manager.
    refused = false;
    // Lets errors from earlier requests reach the previous handler, so that they are not taken for
    // a refusal.
    XSync(d, False);
    const auto previous = XSetErrorHandler([](::Display*, XErrorEvent*) {
        refused = true;
        return 0;
    });
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // Errors arrive asynchronously. Without this round trip the answer could come after the
    // previous handler is back, and the refusal would be missed.
    XSync(d, False);
    XSetErrorHandler(previous);
    if (refused)
        return;
    const Window check = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // Both the root and the check window name the check window, the pair that
    // XClient::WindowManagerRunning() looks for.
    for (Window w : {root, check})
        XChangeProperty(d, w, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XSync(d, False);
    ok_ = true;
    // Started last, since from here on the thread alone uses the connection. Where the constructor
    // returned earlier there is no thread to join.
    thread_ = std::thread([this] { Run(); });
}

ForgetfulWindowManager::~ForgetfulWindowManager() {
    if (thread_.joinable()) {
        // One byte in the pipe wakes the thread from its poll. It must have ended before the pipe
        // and the connection it uses are closed.
        const char byte = 0;
        (void)!write(stop_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : stop_)
        if (fd >= 0)
            close(fd);
    if (display_)
        XCloseDisplay(X(display_));
}

void ForgetfulWindowManager::Run() {
    ::Display* d = X(display_);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    // Read once at the start, so full-screen windows get the size the screen had when the
    // connection was opened.
    const int width = DisplayWidth(d, DefaultScreen(d));
    const int height = DisplayHeight(d, DefaultScreen(d));
    for (;;) {
        // Xlib may already have read events into its own queue, where poll() cannot see them, so
        // the queue is emptied before each wait.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapRequest) {
                // The state is deleted before the window is mapped, so a client that sees its
                // window appear already finds the state gone.
                XDeleteProperty(d, e.xmaprequest.window, state);
                XMapWindow(d, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = e.xconfigurerequest;
                XWindowChanges changes{r.x,     r.y,     r.width, r.height, r.border_width,
                                       r.above, r.detail};
                // The value mask says which of the fields the client really asked for; the others
                // are ignored.
                XConfigureWindow(d, r.window, unsigned(r.value_mask), &changes);
            } else if (e.type == ClientMessage && e.xclient.message_type == state &&
                       Atom(e.xclient.data.l[1]) == fullScreen) {
                constexpr long kRemove = 0;
                const Window w = e.xclient.window;
                // The action is 0 for remove, 1 for add and 2 for toggle. Everything except remove
                // makes the window full screen here, so a toggle never leaves it.
                if (e.xclient.data.l[0] == kRemove) {
                    // Only the state goes; the window keeps its full-screen size until a client
                    // asks for another.
                    XDeleteProperty(d, w, state);
                } else {
                    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
                    XMoveResizeWindow(d, w, 0, 0, unsigned(width), unsigned(height));
                }
            }
        }
        // Requests made above may still be in Xlib's buffer, and the poll can sleep without end,
        // so they are sent first.
        XFlush(d);
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {stop_[0], POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents)
            return;
    }
}

}  // namespace qv::xtest
