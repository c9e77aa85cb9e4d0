// The About box: the program's name and version, and links to the maker's web page and
// support mail address.
#pragma once

#include "shell/app_state.h"

// The About box's templates: it is made from the portrait form.
enum : WORD {
    IDD_ABOUT_PORTRAIT = 105,
    IDD_ABOUT_LANDSCAPE = 106,
};

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
