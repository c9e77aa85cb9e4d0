// What the host needs of the window manager: bringing it up over the current display and
// screen (the shell's task bar and the default window area), and back to the start state.
#pragma once

namespace qv::user {

// Called by the host after the screen and display are set, before WinMain.
void Startup();
// Destroys every window, class, timer and queued message; between in-process runs.
void ResetState();

}  // namespace qv::user
