// Commands of the main window (menu bar, context menu, accelerators) and the platform's
// help request.
#pragma once

#include "shell/app_state.h"

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnHelp(HWND window);
