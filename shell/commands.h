// Commands of the main window (menu bar, context menu, accelerators), the platform's help
// request, the About box and the programs it starts: the help viewer, the web browser and
// the mail program.
#pragma once

#include "shell/app_state.h"

// The maker's web page and support mail address: values of the build, shown in the About
// box's links (the same texts stand in its templates) and used when a link is tapped.
extern const WCHAR kWebPageAddress[];
extern const WCHAR kSupportMailAddress[];

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnHelp(HWND window);

void OpenWebPage(LPCWSTR address, HWND owner);
void ComposeMail(LPCWSTR mailAddress, HWND owner);
void StartHelp();
