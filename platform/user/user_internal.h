// What the host needs of the window manager: bringing it up over the current display and
// screen (the shell's task bar and the default window area), and back to the start state.
#pragma once

namespace qv::user {

// Called by the host after the screen and display are set and the display's picture has
// been captured into the screen (it becomes what shows where no window is), before WinMain.
// Makes the shell's task bar.
void Startup();
// Destroys every window, class, timer and queued message; between in-process runs.
void ResetState();

}  // namespace qv::user
