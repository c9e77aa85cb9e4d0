// The options sheet: two pages, "Lens" and "Control", over the settings record.
#pragma once

#include "shell/app_state.h"

void ShowOptionsSheet();
int SheetCallback(HWND window, UINT message, LPARAM parameter);
INT_PTR LensPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ControlPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
void FillLensPage(HWND page);
void ApplyLensPage(HWND page);
void FillControlPage(HWND page);
void ApplyControlPage(HWND page);
