// The About box's dialog procedure. The box is made from the portrait template; every size
// change lays it out again from the template of the screen's form. Start reading at
// AboutDlgProc.
#include "shell/about_box.h"

#include "settings/dialog_layout.h"
#include "shell/commands.h"

namespace {

// The About box's two links.
enum : int {
    IDC_WEB_LINK = 1011,
    IDC_MAIL_LINK = 1012,
};

// An OK button in the caption, sized to fill the screen, the input panel lowered, an empty
// menu bar below.
constexpr DWORD kAboutDialogFlags =
    SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;

INT_PTR OnInitDialog(HWND dialog) {
    WPARAM font = reinterpret_cast<WPARAM>(appState.linkFont);
    SendDlgItemMessageW(dialog, IDC_WEB_LINK, WM_SETFONT, font, 0);
    SendDlgItemMessageW(dialog, IDC_MAIL_LINK, WM_SETFONT, font, 0);
    SHINITDLGINFO info;
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    info.dwFlags = kAboutDialogFlags;
    SHInitDialog(&info);
    return FALSE;  // the platform puts the focus on no control
}

// A square screen takes the portrait form.
INT_PTR OnSize(HWND dialog) {
    bool landscape = GetSystemMetrics(SM_CYSCREEN) < GetSystemMetrics(SM_CXSCREEN);
    RelayoutDialog(appState.instance, dialog, landscape ? IDD_ABOUT_LANDSCAPE : IDD_ABOUT_PORTRAIT);
    return FALSE;
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
    WORD id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (id == IDC_WEB_LINK && code == STN_CLICKED)
        OpenWebPage(kWebPageAddress, dialog);
    else if (id == IDC_MAIL_LINK && code == STN_CLICKED)
        ComposeMail(kSupportMailAddress, dialog);
    return FALSE;
}

INT_PTR OnClose(HWND dialog) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog);
        case WM_SIZE:
            return OnSize(dialog);
        case WM_COMMAND:
            return OnCommand(dialog, wParam);
        case WM_CLOSE:
            return OnClose(dialog);
    }
    return FALSE;
}
