// The start-up spine and the main window: WinMain's helpers, the window procedure, the
// full-screen transitions and the orderly exit.
#pragma once

#include "shell/app_state.h"

BOOL InitInstance(HINSTANCE instance, int showCommand);
ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void EnterFullScreen();
void LeaveFullScreen();
void ShutDown(bool destroyMenuBar);
