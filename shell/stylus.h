// Stylus and key handling of the main window, in both ways of working (TapNHold off or on).
#pragma once

#include "shell/app_state.h"

LRESULT OnLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnLButtonUp(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam);
