// What the X11 tests share: a private Xvfb server, child processes (the real program,
// xdotool), screenshots and root-window images through an own X connection, and PNG files.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace qv::xtest {

using qv::test::FirstDifference;
using qv::test::Picture;
using qv::test::ReadPng;
using qv::test::WritePng;

// A test picture with structure everywhere: gradients, a grid and a few solid blocks.
Picture Pattern(int width, int height);

// A child process with extra environment variables; stdout and stderr go to files.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& outFile = "/dev/null", const std::string& errFile = "/dev/null");
    ~Child();  // kills it if still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status (or 128 + signal) once it ended within timeoutMs, else nothing.
    std::optional<int> Wait(int timeoutMs);
    bool Running();
    void Kill(int signal);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end (at most timeoutMs); its exit status, or -1.
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int timeoutMs = 10000);

// The built program headless over dir/screen.png with `script` (written to dir/script.txt):
// its frames go to dir/frames, its store to dir/headless-config, its stderr to
// dir/headless.err, and dir is its instance folder (headless runs of other tests are other
// users); `options` are added to its command line. Its exit status once it ended (within
// 30 s), else nothing.
std::optional<int> RunHeadless(const qv::test::TempDir& dir, const std::string& script,
                               const std::vector<std::string>& options = {});

// The frame that a `frame NAME` line of that run wrote, if it did.
std::optional<Picture> HeadlessFrame(const qv::test::TempDir& dir, const std::string& name);

// The bytes of each present in the program's present log ($QV_X11_PRESENT_LOG), in order.
std::vector<uint64_t> PresentedBytes(const std::string& logFile);

// Xvfb on a display number of its own (from 90 up), local connections only.
class XServer {
public:
    XServer(int width, int height, int depth = 24, const std::vector<std::string>& extra = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return process_ != nullptr; }
    const std::string& name() const { return name_; }  // ":93"
    std::string DisplayEnv() const { return "DISPLAY=" + name_; }
    // Ends the server (SIGTERM: it cleans up; SIGKILL: as if it crashed).
    void Kill(int signal = SIGTERM);
    // Lets the server's address space grow by at most `bytes` more from now on, as on a
    // machine short of memory: a larger allocation fails (BadAlloc for a pixmap).
    bool LimitMemoryGrowth(long bytes);

private:
    std::string name_;
    Child* process_ = nullptr;
};

// An own connection to the server, for what a test does on the display itself.
class XClient {
public:
    explicit XClient(const std::string& name);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return display_ != nullptr; }
    Picture Screenshot();
    // Makes `picture` the root window's background, so it stays whatever maps and unmaps.
    void SetRootPicture(const Picture& picture);
    // A plain window at the given place, mapped and drawn in one colour.
    uint64_t MapWindow(int x, int y, int w, int h, uint32_t colour);
    void UnmapWindow(uint64_t window);
    void DestroyWindow(uint64_t window);
    // Top-level windows from bottom to top.
    std::vector<uint64_t> Stacking();
    // The owner of the instance selection (_QUORVEX_S0): the running instance's main window.
    uint64_t InstanceOwner();
    // The same as a list: empty while no instance runs.
    std::vector<uint64_t> Instances() {
        const uint64_t owner = InstanceOwner();
        return owner ? std::vector<uint64_t>{owner} : std::vector<uint64_t>{};
    }
    // Makes a window of this client carrying an instance's class and title take the
    // selection, as another program could; its id.
    uint64_t ClaimInstanceSelection(const std::string& className, const std::string& title);
    // Sets the root's _QUORVEX_INSTANCES, the list earlier versions kept there.
    void SetInstances(const std::vector<uint64_t>& windows);
    // Gives each key symbol (by name) a keycode that had none, so that xdotool can press it
    // without remapping keys while it types.
    bool MapSpareKeys(const std::vector<std::string>& symbols);
    // The atoms in a window's _NET_WM_STATE, by name.
    std::vector<std::string> WmState(uint64_t window);
    // The window that has the keyboard focus (0 for none, 1 for the pointer's root).
    uint64_t Focus();
    // A window's _NET_WM_ICON as it stands: width, height, then 0xAARRGGBB pixels.
    std::vector<uint32_t> WmIcon(uint64_t window);
    // The viewable window anywhere in the tree whose _NET_WM_PID is `pid`, or 0.
    uint64_t WindowOfProcess(pid_t pid);
    // A window's place on the root (its inside, without a frame), and whether a window
    // manager has announced itself on the root.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };
    Geometry GeometryOf(uint64_t window);
    bool WindowManagerRunning();
    // Whether a window manager has taken `window` in (put it into a frame of its own).
    bool Framed(uint64_t window);
    // A window's 32-bit CARDINAL property, by name (empty when missing).
    std::vector<long> Cardinals(uint64_t window, const char* property);
    // Sends a core event as a client would (XSendEvent) to `window`.
    void SendMotion(uint64_t window, int x, int y, bool buttonHeld);
    // Asks `window` to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void SendDeleteWindow(uint64_t window);
    void Sync();

private:
    void* display_ = nullptr;  // ::Display*, kept out of this header
};

// Runs xdotool with `args` on the server's display; its exit status (-1 when it did not end).
int Xdotool(const XServer& server, const std::vector<std::string>& args);

// Polls `probe` (about every 20 ms) until it returns true or timeoutMs passed.
template <typename F>
bool WaitFor(F probe, int timeoutMs);

// Screenshots until one equals `expected` (true) or timeoutMs passed (false; `last` holds
// the last screenshot).
bool WaitForPicture(XClient& client, const Picture& expected, int timeoutMs, Picture& last);

void SleepMs(int ms);

// openbox on the server (its settings under `home`), once it takes windows in; ended with
// the returned child. nullptr when it did not come up.
std::unique_ptr<Child> StartWindowManager(const XServer& server, XClient& client,
                                          const std::string& home);

// A window manager of the tests' own, in a thread of the test: it takes a window in as
// sway's XWayland manager does when it learns of the window late. At the map request it
// resets the window's _NET_WM_STATE to its own (empty) record, so a state set before the map
// is lost; only a _NET_WM_STATE message makes a window full screen (the state set, the
// window given the whole screen). Configure requests are granted as asked.
class ForgetfulWindowManager {
public:
    explicit ForgetfulWindowManager(const std::string& displayName);
    ~ForgetfulWindowManager();
    ForgetfulWindowManager(const ForgetfulWindowManager&) = delete;
    ForgetfulWindowManager& operator=(const ForgetfulWindowManager&) = delete;

    // Whether it holds the root's redirection and has named itself there.
    bool ok() const { return ok_; }

private:
    void Run();

    void* display_ = nullptr;  // ::Display*, used by the thread alone once it runs
    int stop_[2] = {-1, -1};
    bool ok_ = false;
    std::thread thread_;
};

template <typename F>
bool WaitFor(F probe, int timeoutMs) {
    for (int waited = 0;; waited += 20) {
        if (probe())
            return true;
        if (waited >= timeoutMs)
            return false;
        SleepMs(20);
    }
}

}  // namespace qv::xtest
