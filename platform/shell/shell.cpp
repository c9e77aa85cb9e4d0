// The shell's small services: full-screen mode (the task bar hidden or shown), the standard
// handling of activation and setting changes, the extra control classes, and dialog
// set-up. The menu bar is menu_bar.cpp, tap-and-hold gesture.cpp.
#include "platform/api/shell.h"
#include "platform/display/display.h"
#include "platform/user/dialog.h"
#include "platform/user/window_manager.h"

namespace {

constexpr WCHAR kSipPrefClass[] = u"SIPPREF";

// The input-panel preference control has nothing to show on this platform: it hides
// itself as it is made.
LRESULT CALLBACK SipPrefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetWindowLongW(window, GWL_STYLE,
                       GetWindowLongW(window, GWL_STYLE) & ~static_cast<LONG>(WS_VISIBLE));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

BOOL SHFullScreen(HWND window, DWORD state) {
    if (!IsWindow(window))
        return FALSE;
    HWND taskBar = qv::user::TaskBar();
    bool shown = IsWindowVisible(taskBar);
    bool hide = state & SHFS_HIDETASKBAR, show = state & SHFS_SHOWTASKBAR;
    // Asking for the state the task bar is in already changes nothing and paints nothing.
    if ((hide && !shown) || (show && shown) || (!hide && !show) || !taskBar)
        return TRUE;
    // While a dialog of another window is active the bar carries that dialog's caption (and
    // its OK), so a window painted behind it cannot take the bar away.
    HWND active = GetActiveWindow();
    if (hide && active && active != window && qv::user::DialogOf(active))
        return TRUE;
    ShowWindow(taskBar, hide ? SW_HIDE : SW_SHOWNA);
    if (qv::Display* display = qv::CurrentDisplay())
        display->SetFullScreen(hide);
    return TRUE;
}

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info,
                        DWORD flags) {
    if (!info)
        return FALSE;
    // There is no input panel to raise or lower; only the record is kept.
    info->fActive = LOWORD(wParam) != WA_INACTIVE;
    if (info->fActive)
        info->hwndLastFocus = GetFocus();
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info) {
    return info ? TRUE : FALSE;
}

BOOL SHInitExtraControls() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SipPrefProc;
    windowClass.lpszClassName = kSipPrefClass;
    RegisterClassW(&windowClass);  // already registered by an earlier call is as good
    return TRUE;
}

// The caption's OK button, an empty menu bar owned by the dialog (which goes with it), and
// the sizing to the screen, which follows later changes of the screen's size. There is no
// input panel to lower.
BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (!info || !(info->dwMask & SHIDIM_FLAGS) || !qv::user::DialogOf(info->hDlg))
        return FALSE;
    HWND dialog = info->hDlg;
    DWORD flags = info->dwFlags;
    if (flags & SHIDIF_DONEBUTTON) {
        SetWindowLongW(dialog, GWL_EXSTYLE,
                       GetWindowLongW(dialog, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_CAPTIONOKBTN));
        qv::user::RefreshTaskBar();
    }
    bool menuBar = false;
    if (flags & SHIDIF_EMPTYMENU) {
        SHMENUBARINFO bar{};
        bar.cbSize = sizeof bar;
        bar.hwndParent = dialog;
        bar.dwFlags = SHCMBF_EMPTYBAR;
        menuBar = SHCreateMenuBar(&bar);
    }
    if (flags & SHIDIF_FULLSCREENNOMENUBAR)
        qv::user::FitDialogToScreen(dialog, qv::user::ScreenFit::BelowTaskBar);
    else if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN))
        qv::user::FitDialogToScreen(dialog, menuBar ? qv::user::ScreenFit::BetweenTaskBarAndMenuBar
                                                    : qv::user::ScreenFit::BelowTaskBar);
    return TRUE;
}
