// The whole program in-process over the headless display, as tests and benchmarks run it:
// the options of such a run, and WinMain's start-up steps inside a HeadlessSession for
// callers that drive the system's functions themselves. Header-only.
#pragma once

#include <string>

#include "lens/captures.h"
#include "platform/host/host.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

namespace qv::test {

// Headless over a generated pattern of width x height (0 x 0 when the caller names a
// screenFile), the store in configDir, input from `script`, frames into framesDir. No
// instance folder: runs in parallel stay apart.
inline qv::host::Options HeadlessOptions(int width, int height, const std::string& configDir,
                                         const std::string& script = "",
                                         const std::string& framesDir = "") {
    qv::host::Options options;
    options.headless = true;
    options.screenWidth = width;
    options.screenHeight = height;
    options.configDir = configDir;
    options.scriptText = script;
    options.framesDir = framesDir;
    return options;
}

// WinMain's start-up in a running session: the screen's size and the background capture,
// then InitInstance; then the menu bar hidden, so that the window covers the whole screen.
// False when InitInstance fails.
inline bool StartInstance(HINSTANCE instance) {
    HDC screen = GetDC(nullptr);
    appState.screenWidth = GetDeviceCaps(screen, HORZRES);
    appState.screenHeight = GetDeviceCaps(screen, VERTRES);
    TakeBackgroundCapture(screen);
    ReleaseDC(nullptr, screen);
    if (!InitInstance(instance, SW_SHOW))
        return false;
    ShowWindow(appState.menuBar, SW_HIDE);
    return true;
}

}  // namespace qv::test
