// The host: the program's options, the chosen display, platform set-up and tear-down, and
// the call of the system's entry point, which the caller passes in (main.cpp passes
// WinMain), so the platform never refers to the system. main.cpp is a thin wrapper over
// ParseOptions and Run; tests use the same calls in-process, or a HeadlessSession to drive
// the system's functions directly.
#pragma once

#include <pixman.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/api/types.h"

namespace qv::headless {
class HeadlessDisplay;
}

namespace qv::host {

struct Options {
    bool headless = false;
    std::string screenFile;  // PNG or BMP; its size is the screen's
    int screenWidth = 0;     // with no screenFile: a generated test pattern of this size
    int screenHeight = 0;
    std::string scriptFile;  // scripted input (headless)
    std::string scriptText;  // in-process tests: the script's lines instead of a file
    std::string framesDir;   // where `frame` lines and last.png go
    std::string configDir;   // folder of user.reg and machine.reg
    int dpi = 96;            // headless: the display's resolution (dialog fonts follow it)
    // Wayland: the longest wait for the portal's screenshot, long enough for a person to
    // answer the desktop's permission dialog.
    int portalTimeoutSeconds = 60;
    // Headless: the folder where instances find each other. ParseOptions sets the standard
    // one; left empty (in-process runs) the instance neither announces itself nor sees
    // another, so that tests running in parallel stay apart.
    std::string instanceDir;
    // Called once the headless display exists, before the platform starts (benchmarks hook
    // its presents).
    std::function<void(headless::HeadlessDisplay&)> onHeadlessDisplay;
    // Called when WinMain has ended, before the platform is torn down: tests look at what
    // is left (live objects, the screen) here.
    std::function<void()> beforeTeardown;
};

// The system's entry point, as WinMain is declared.
using EntryPoint = int(WINAPI*)(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine,
                                int showCommand);

enum ExitCode { kExitSystem = 0, kExitDisplayLost = 1, kExitUsage = 2, kExitScriptEnded = 3 };

// Parses the command line. Returns false with one line in `error` for unusable options;
// sets `exitNow` (and fills `output`) for --help and --version.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& exitNow,
                  std::string& output);

// Runs the whole program and returns its exit code; on bad input prints one line naming
// the problem to stderr and returns kExitUsage.
int Run(const Options& options, EntryPoint entry);

// The platform set up over a headless display without running the entry point, for tests
// that call the system's functions themselves or start it through RunEntry. Everything is torn
// down, and every platform object destroyed, when it ends. Construction fails (ok() false, error()
// says why) on bad input.
class HeadlessSession {
public:
    explicit HeadlessSession(const Options& options);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    bool ok() const;
    const std::string& error() const;
    // The device screen (what the display shows once presented).
    pixman_image_t* Screen() const;
    headless::HeadlessDisplay* Display() const;
    // The program's module (its resources), as WinMain gets it.
    HINSTANCE Instance() const;
    // Runs the entry point to its end and returns its result (or kExitScriptEnded). When
    // the script ran out the platform stays as the entry point left it, for the caller to
    // look at or drive further.
    int RunEntry(EntryPoint entry);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qv::host
