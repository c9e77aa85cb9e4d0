// The dialog keyboard: IsDialogMessageW (Tab and Shift+Tab move the focus, Enter gives the
// default button's command, IDOK unless a push button has the focus, Escape IDCANCEL), the
// tab order (GetNextDlgTabItem, which walks into child dialogs made with DS_CONTROL, such as
// property-sheet pages) and moving the focus. Start reading at IsDialogMessageW.
#include <algorithm>
#include <vector>

#include "platform/user/dialog.h"
#include "window.h"

namespace qv::user {

namespace {

// The window's own state, not its ancestors': a dialog's items count while it is hidden.
bool Usable(const Window& w) {
    return (w.style & WS_VISIBLE) && !(w.style & WS_DISABLED);
}

bool IsControlParent(const Window& w) {
    return DialogOf(w.handle) && (w.style & DS_CONTROL) && (w.style & WS_CHILD);
}

// Differs from the platform: a tappable static (SS_NOTIFY, a link) is a tab stop without
// WS_TABSTOP, so that the keyboard reaches everything the stylus does.
bool IsTappableStatic(const Window& w) {
    return (w.style & SS_NOTIFY) && (w.style & SS_TYPEMASK) != SS_ICON &&
           (w.style & SS_TYPEMASK) != SS_BITMAP &&
           (SendMessageW(w.handle, WM_GETDLGCODE, 0, 0) & DLGC_STATIC);
}

void CollectTabStops(const Window& parent, std::vector<HWND>& out) {
    for (HWND c : parent.children) {
        Window* child = Win(c);
        if (!child || !Usable(*child))
            continue;
        if (IsControlParent(*child))
            CollectTabStops(*child, out);
        else if ((child->style & WS_TABSTOP) || IsTappableStatic(*child))
            out.push_back(c);
    }
}

UINT DialogCode(HWND control, MSG* message) {
    return control ? static_cast<UINT>(SendMessageW(control, WM_GETDLGCODE, message->wParam,
                                                    reinterpret_cast<LPARAM>(message)))
                   : 0;
}

void SendCommand(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int DefaultId(HWND dialog) {
    LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : IDOK;
}

// A key the dialog takes: true when it was used.
bool OnDialogKey(HWND dialog, MSG* message, UINT code) {
    if (code & DLGC_WANTALLKEYS)
        return false;
    HWND focus = GetFocus();
    switch (message->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB)
                return false;
            bool back = GetKeyState(VK_SHIFT) & 0x8000;
            HWND next =
                GetNextDlgTabItem(dialog, IsAncestor(dialog, focus) ? focus : nullptr, back);
            if (next)
                FocusDialogControl(dialog, next);
            return true;
        }
        case VK_RETURN:
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
                SendCommand(dialog, GetDlgCtrlID(focus));
            else
                SendCommand(dialog, DefaultId(dialog));
            return true;
        case VK_ESCAPE:
            SendCommand(dialog, IDCANCEL);
            return true;
        default:
            return false;
    }
}

// The characters of the keys above, which the dialog has already used.
bool IsDialogChar(WPARAM ch, UINT code) {
    if (code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS))
        return false;
    return ch == u'\t' || ch == u'\r' || ch == 0x1B;
}

}  // namespace

void FocusDialogControl(HWND dialog, HWND control) {
    DialogState* d = DialogOf(dialog);
    if (!Win(control))
        return;
    if (d)
        d->focus = control;
    SetFocus(control);
    if (Win(control) && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessageW(control, EM_SETSEL, 0, -1);
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Window* d = Win(dialog);
    if (!d)
        return nullptr;
    std::vector<HWND> stops;
    CollectTabStops(*d, stops);
    if (stops.empty())
        return nullptr;
    auto at = std::find(stops.begin(), stops.end(), control);
    if (at == stops.end())
        return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(at - stops.begin()), n = stops.size();
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

BOOL IsDialogMessageW(HWND dialog, MSG* message) {
    if (!Win(dialog) || !message || !message->hwnd ||
        !(message->hwnd == dialog || IsAncestor(dialog, message->hwnd)))
        return FALSE;
    switch (message->message) {
        case WM_KEYDOWN: {
            UINT code = message->hwnd == dialog ? 0 : DialogCode(message->hwnd, message);
            if (OnDialogKey(dialog, message, code))
                return TRUE;
            break;
        }
        case WM_CHAR: {
            UINT code = message->hwnd == dialog ? 0 : DialogCode(message->hwnd, message);
            if (IsDialogChar(message->wParam, code))
                return TRUE;
            break;
        }
    }
    TranslateMessage(message);
    DispatchMessageW(message);
    return TRUE;
}
