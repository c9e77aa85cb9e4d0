// The About box: the program's name and version, and links to the maker's web page and
// support mail address.
#pragma once

#include "shell/app_state.h"

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
