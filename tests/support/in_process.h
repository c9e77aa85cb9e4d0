// The whole program in-process over the headless display, as tests and benchmarks run it:
// the options of such a run, and the real WinMain started inside a HeadlessSession for
// callers that drive the system's functions themselves. Header-only.
#pragma once

#include <string>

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

// Starts the real WinMain in a running session and lets it run until the session's script
// runs out: the program then stands as a person would find it at that moment (after the
// first paint, in full screen), for the caller to drive on. False when WinMain ended.
inline bool StartWinMain(qv::host::HeadlessSession& session) {
    return session.RunEntry(WinMain) == qv::host::kExitScriptEnded && IsWindow(appState.mainWindow);
}

}  // namespace qv::test
