// The X11 tests' shared tools: see x_support.h. Xlib is used only in this file, so the test
// files are free of its macros.
#include "tests/x11/x_support.h"

#include <signal.h>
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
#include <thread>

#include "tests/support/spawn.h"

namespace qv::xtest {

namespace {

::Display* X(void* d) {
    return static_cast<::Display*>(d);
}

}  // namespace

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Picture Pattern(int width, int height) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t r = uint32_t(x * 255 / std::max(1, width - 1));
            uint32_t g = uint32_t(y * 255 / std::max(1, height - 1));
            uint32_t b = uint32_t((x * 7 + y * 13) & 0xff);
            if (x % 16 == 0 || y % 16 == 0)
                r = g = b = 0;
            if ((x / 40 + y / 40) % 5 == 0)
                b = 0xff;
            p.pixels[size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return p;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& outFile, const std::string& errFile)
    : pid_(qv::test::Spawn(argv, env, outFile, errFile)) {}

Child::~Child() {
    if (Running()) {
        Kill(SIGKILL);
        Wait(5000);
    }
}

std::optional<int> Child::Wait(int timeoutMs) {
    if (status_ || pid_ <= 0)
        return status_;
    WaitFor(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_)
                return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeoutMs);
    return status_;
}

bool Child::Running() {
    return pid_ > 0 && !Wait(0);
}

void Child::Kill(int signal) {
    if (Running())
        kill(pid_, signal);
}

int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int timeoutMs) {
    Child child(argv, env);
    return child.Wait(timeoutMs).value_or(-1);
}

// The process named in display number n's lock file, or 0.
pid_t LockPid(int n) {
    FILE* file = std::fopen(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), "r");
    if (!file)
        return 0;
    long pid = 0;
    const bool read = std::fscanf(file, "%ld", &pid) == 1;
    std::fclose(file);
    return read && pid > 0 ? pid_t(pid) : 0;
}

// A lock whose process is gone is stale: the server that takes the number next replaces it
// (and the socket).
bool Taken(int n) {
    const pid_t pid = LockPid(n);
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Xvfb writes its display number to the -displayfd descriptor (its stdout, a file here) once
// it accepts connections; it ends at once when the number is taken, and the next is tried.
XServer::XServer(int width, int height, int depth, const std::vector<std::string>& extra) {
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    for (int n = 90; n < 190 && !process_; ++n) {
        if (Taken(n))
            continue;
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
                number.clear();
                if (FILE* file = std::fopen(ready.c_str(), "r")) {
                    char buffer[32] = {};
                    if (std::fgets(buffer, sizeof buffer, file))
                        number = buffer;
                    std::fclose(file);
                }
                return number.find('\n') != std::string::npos || !child->Running();
            },
            10000);
        unlink(ready.c_str());
        if (number.find('\n') != std::string::npos && child->Running()) {
            process_ = child;
            name_ = ":" + std::to_string(n);
        } else {
            delete child;
        }
    }
}

XServer::~XServer() {
    Kill();
}

void XServer::Kill(int signal) {
    if (!process_)
        return;
    process_->Kill(signal);
    if (!process_->Wait(5000)) {
        process_->Kill(SIGKILL);
        process_->Wait(5000);
    }
    // A server killed outright leaves its lock and socket behind.
    const std::string n = name_.substr(1);
    if (LockPid(std::stoi(n)) == process_->pid()) {
        unlink(("/tmp/.X11-unix/X" + n).c_str());
        unlink(("/tmp/.X" + n + "-lock").c_str());
    }
    delete process_;
    process_ = nullptr;
}

XClient::XClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}

XClient::~XClient() {
    if (display_)
        XCloseDisplay(X(display_));
}

Picture XClient::Screenshot() {
    ::Display* d = X(display_);
    const int s = DefaultScreen(d);
    Picture p{DisplayWidth(d, s), DisplayHeight(d, s), {}};
    XImage* image = XGetImage(d, RootWindow(d, s), 0, 0, p.width, p.height, AllPlanes, ZPixmap);
    p.pixels.resize(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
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
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XFreePixmap(d, pixmap);
    XSync(d, False);
}

uint64_t XClient::MapWindow(int x, int y, int w, int h, uint32_t colour) {
    ::Display* d = X(display_);
    const int s = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.background_pixel = colour;
    const Window window = XCreateWindow(d, RootWindow(d, s), x, y, w, h, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel, &a);
    XMapRaised(d, window);
    XSync(d, False);
    return window;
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
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                order.push_back(children[i]);
        }
        XFree(children);
    }
    return order;
}

std::vector<uint64_t> XClient::Instances() {
    ::Display* d = X(display_);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<uint64_t> windows;
    const Atom list = XInternAtom(d, "_QUORVEX_INSTANCES", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows.assign(ids, ids + items);
    }
    if (data)
        XFree(data);
    return windows;
}

void XClient::SetInstances(const std::vector<uint64_t>& windows) {
    ::Display* d = X(display_);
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
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perCode);
    size_t next = 0;
    for (int code = high; code >= low && next < symbols.size(); --code) {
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
    return next == symbols.size();
}

std::vector<std::string> XClient::WmState(uint64_t window) {
    ::Display* d = X(display_);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    if (XGetWindowProperty(d, Window(window), state, 0, 64, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            names.push_back(name ? name : "");
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

void XClient::SendMotion(uint64_t window, int x, int y, bool buttonHeld) {
    ::Display* d = X(display_);
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.window = Window(window);
    event.xmotion.root = DefaultRootWindow(d);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.x_root = x;
    event.xmotion.y_root = y;
    event.xmotion.state = buttonHeld ? Button1Mask : 0;
    event.xmotion.same_screen = True;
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
    XSendEvent(d, Window(window), False, NoEventMask, &event);
    XFlush(d);
}

void XClient::Sync() {
    XSync(X(display_), False);
}

bool WaitForPicture(XClient& client, const Picture& expected, int timeoutMs, Picture& last) {
    return WaitFor(
        [&] {
            last = client.Screenshot();
            return last == expected;
        },
        timeoutMs);
}

}  // namespace qv::xtest
