// What the host needs of the window manager: bringing it up over the current display and
// screen (the shell's task bar and the default window area), and back to the start state.
#pragma once

namespace qv::user {

// Called by the host after the screen and display are set and the display's picture has
// been captured into the screen (it becomes what shows where no window is), before WinMain.
// Makes the shell's task bar.
void Startup();
// Called by the host when WinMain has returned: the program's process is over, and its
// windows that still stand go as the platform takes them from an ended process, whichever
// way it ended. Its own procedures hear nothing of it; the platform's windows among them
// (the menu bar, controls) give back what they hold.
void EndProgramWindows();
// Destroys every window, class, timer and queued message; between in-process runs.
void ResetState();

}  // namespace qv::user
