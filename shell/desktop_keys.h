// Our own desktop habits beside the handheld's ways of working: the wheel and the + and -
// keys change the zoom while the lens is shown, I inverts the lens's pixels, Ctrl+C copies
// what is shown to the clipboard.
#pragma once

#include "shell/app_state.h"

LRESULT OnMouseWheel(HWND window, WPARAM wParam, LPARAM lParam);
// CMD_COPY, CMD_INVERT, CMD_ZOOM_IN and CMD_ZOOM_OUT from the desktop keys' table.
LRESULT OnDesktopKey(WORD commandId);
LRESULT OnTimer(HWND window, WPARAM wParam, LPARAM lParam);

// The zoom `steps` whole steps up (negative: down) within 1..5, the lens redrawn at once.
void ChangeZoom(int32_t steps);
void ToggleInvert();
void CopyShownScreen();

// Stores a changed zoom or inversion that still waits for its timer; called when the
// message loop has ended, so that nothing changed is lost.
void StorePendingChanges();
