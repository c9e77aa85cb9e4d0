// Dialogs: made from a template (the dialog window, its font, its items, WM_INITDIALOG),
// the modal loop of DialogBoxIndirectParamW, EndDialog, the default dialog procedure, the
// item calls (GetDlgItem, SetDlgItemTextW, ...) and the sizing that SHInitDialog asks for.
// Start reading at CreateDialogFromBytes.
#include <algorithm>
#include <string>

#include "platform/core/screen.h"
#include "platform/res/dialog_template.h"
#include "platform/res/res_internal.h"
#include "platform/user/dialog.h"
#include "window.h"

namespace qv::user {

namespace {

// Window bytes of a dialog: DWL_MSGRESULT, DWL_DLGPROC, DWL_USER.
constexpr int kDialogExtra = 12;
// A template in the caller's memory is read at most this far (a resource, to its end).
constexpr size_t kMaxMemoryTemplate = 1 << 20;

// CreateDialogFromBytes calls this for every dialog it makes, not once at start-up, so the class
// exists before the first dialog window is created.
void RegisterDialogClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefDlgProcW;
    windowClass.cbWndExtra = kDialogExtra;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kDialogClass;
    RegisterPlatformClass(windowClass);
}

// Scales the edges, not the width and height, so items that touch in dialog units still touch in
// pixels. The divisions drop the remainder: with baseX 6, x = 1 and cx = 1 give left 6 / 4 = 1 and
// right 12 / 4 = 3, a width of 2, where cx scaled alone would give 1.
RECT ToPixels(const DialogState& d, int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    r.left = r.left * d.baseX / 4;
    r.right = r.right * d.baseX / 4;
    r.top = r.top * d.baseY / 8;
    r.bottom = r.bottom * d.baseY / 8;
    return r;
}

// Where a dialog of this pixel size goes: a child within its parent; a pop-up centred on
// the screen (DS_CENTER), at the screen's origin plus its place (DS_ABSALIGN or no owner),
// or else at its owner's origin plus its place.
RECT Place(const res::DialogTemplate& t, const RECT& size, HWND parent) {
    int width = size.right - size.left, height = size.bottom - size.top;
    // `size` carries the template's place in its left and top. A child keeps it as it is, relative
    // to its parent.
    POINT at{size.left, size.top};
    bool child = t.style & WS_CHILD;
    if (!child && (t.style & DS_CENTER)) {
        Screen* screen = CurrentScreen();
        int sw = screen ? screen->Width() : 0, sh = screen ? screen->Height() : 0;
        // On a 240 by 320 screen a dialog of 200 by 100 goes to (20, 110). The template's own x
        // and y are ignored here.
        at = POINT{(sw - width) / 2, (sh - height) / 2};
    } else if (!child && !(t.style & DS_ABSALIGN)) {
        RECT owner{};
        // With no owner the call fails and the place stays relative to the screen's origin.
        if (GetWindowRect(parent, &owner)) {
            at.x += owner.left;
            at.y += owner.top;
        }
    }
    return RECT{at.x, at.y, at.x + width, at.y + height};
}

// The title an item is made with: its text, or for an ordinal "#129", the resource name
// from which a static control takes its icon or bitmap.
std::u16string ItemTitle(const res::DialogName& title) {
    if (!title.isOrdinal)
        return title.text;
    std::string number = std::to_string(title.ordinal);
    return u"#" + std::u16string(number.begin(), number.end());
}

// False means the dialog is incomplete or already gone; the caller then destroys it, and the items
// made so far go with it as its children.
bool MakeItems(HWND dialog, HINSTANCE instance, const res::DialogTemplate& t) {
    for (const res::DialogItem& item : t.items) {
        // Looked up again for each item, because creating a control and sending it messages runs
        // code that may destroy the dialog.
        DialogState* d = DialogOf(dialog);
        if (!d)
            return false;
        std::u16string className;
        if (item.windowClass.isOrdinal) {
            // A class given by number must be one of the predefined ones; an unknown number fails
            // the whole dialog, as does a control that can't be created.
            const char16_t* name = res::PredefinedClassName(item.windowClass.ordinal);
            if (!name)
                return false;
            className = name;
        } else {
            className = item.windowClass.text;
        }
        std::u16string title = ItemTitle(item.title);
        RECT r = ToPixels(*d, item.x, item.y, item.cx, item.cy);
        void* data =
            item.creationData.empty() ? nullptr : const_cast<uint8_t*>(item.creationData.data());
        // WS_CHILD is added whatever the template says, since GetDlgItem and the tab order look
        // only among children. For a child window the menu argument holds its id.
        HWND control = CreateWindowExW(
            item.exStyle, className.c_str(), title.c_str(), item.style | WS_CHILD, r.left, r.top,
            r.right - r.left, r.bottom - r.top, dialog,
            reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, data);
        if (!control || !Win(dialog))
            return false;
        if (t.hasFont)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
    }
    return true;
}

// The procedure's answer to a message it handled: the value itself for the messages whose
// result the platform takes from the procedure, else DWL_MSGRESULT.
LRESULT HandledResult(HWND dialog, UINT message, INT_PTR result) {
    // For the colour messages the value is the brush itself, so it must go back unchanged. For
    // other messages a nonzero answer only means "handled", and the procedure must have stored the
    // real result in DWL_MSGRESULT, which nothing here resets between messages.
    switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            return result;
        default:
            return GetWindowLongW(dialog, DWL_MSGRESULT);
    }
}

// The remembered control may have been destroyed or moved out of the dialog since, so both are
// checked. Nothing is sent when it has the focus already.
void RestoreFocus(HWND dialog, DialogState& d) {
    if (Win(d.focus) && IsAncestor(dialog, d.focus) && d.focus != GetFocus())
        SetFocus(d.focus);
}

LRESULT OnActivate(HWND dialog, DialogState& d, WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus on the dialog itself is not recorded, so that the control remembered earlier is
        // kept.
        if (focus && focus != dialog && IsAncestor(dialog, focus))
            d.focus = focus;
        return 0;
    }
    RestoreFocus(dialog, d);
    return 0;
}

LRESULT OnNextDlgCtl(HWND dialog, WPARAM wParam, LPARAM lParam) {
    // With lParam set, wParam is the control's handle; otherwise wParam is a direction, nonzero
    // for the previous tab stop.
    HWND to = lParam ? reinterpret_cast<HWND>(wParam)
                     : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
    if (to)
        FocusDialogControl(dialog, to);
    return 0;
}

// Only stores the handle: the sender still owns the font, the items are not told, and baseX and
// baseY stay as they were at creation.
LRESULT OnSetFont(HWND dialog, DialogState& d, WPARAM wParam, LPARAM lParam) {
    d.font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam))
        InvalidateRect(dialog, nullptr, TRUE);
    return 0;
}

// ownFont and font are often the same handle, so both are cleared once it is deleted; a late
// WM_GETFONT then gives null, not a dead font.
LRESULT OnNcDestroy(HWND dialog, DialogState& d, WPARAM wParam, LPARAM lParam) {
    if (d.ownFont)
        DeleteObject(d.ownFont);
    d.ownFont = nullptr;
    d.font = nullptr;
    return DefWindowProcW(dialog, WM_NCDESTROY, wParam, lParam);
}

// What a dialog does with a message its procedure left alone.
LRESULT DefaultDialogProcessing(HWND dialog, DialogState& d, UINT message, WPARAM wParam,
                                LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Closing is turned into a Cancel command, so the dialog procedure decides whether the
            // dialog ends. It is posted, so it arrives after the current message is done; lParam
            // is null if there is no Cancel item.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return 0;
        case WM_SETFONT:
            return OnSetFont(dialog, d, wParam, lParam);
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(d.font);
        case WM_ACTIVATE:
            return OnActivate(dialog, d, wParam);
        case WM_SHOWWINDOW:
            if (wParam)
                RestoreFocus(dialog, d);
            return 0;
        // Focus that lands on the dialog window itself is passed on to the remembered control.
        case WM_SETFOCUS:
            RestoreFocus(dialog, d);
            return 0;
        case WM_NEXTDLGCTL:
            return OnNextDlgCtl(dialog, wParam, lParam);
        case DM_GETDEFID:
            // DC_HASDEFID in the high word tells the keyboard code that the low word is a real id;
            // without it Enter falls back to IDOK.
            return MAKELONG(d.defaultId, DC_HASDEFID);
        case DM_SETDEFID:
            d.defaultId = static_cast<WORD>(wParam);
            return TRUE;
        case WM_COMMAND:
            return 0;
        case WM_NCDESTROY:
            return OnNcDestroy(dialog, d, wParam, lParam);
        default:
            return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

RECT ScreenFitRect(ScreenFit fit) {
    Screen* screen = CurrentScreen();
    int width = screen ? screen->Width() : 0, height = screen ? screen->Height() : 0;
    const int top = TaskBarHeight();
    int bottom = fit == ScreenFit::BetweenTaskBarAndMenuBar ? height - MenuBarHeight() : height;
    // The bottom is never above the top, so a missing or very low screen gives an empty rectangle,
    // not a negative height. With both bars 26 pixels high, a 240 by 320 screen gives 26 to 294.
    return RECT{0, top, width, std::max(top, bottom)};
}

// Climbs the parents, so that a modal dialog opened from a control disables the whole top-level
// window. Null for a null or destroyed window.
HWND TopLevelOwner(HWND window) {
    Window* w = Win(window);
    while (w && w->parent)
        w = Win(w->parent);
    return w ? w->handle : nullptr;
}

}  // namespace

// Null also for a dialog window still inside CreateWindowExW, before its state is attached;
// DefDlgProcW relies on that.
DialogState* DialogOf(HWND window) {
    return Extension<DialogState>(window);
}

std::span<const uint8_t> TemplateBytes(LPCDLGTEMPLATEW dialogTemplate) {
    if (!dialogTemplate)
        return {};
    std::span<const uint8_t> resource = res::ResourceFrom(dialogTemplate);
    if (!resource.empty())
        return resource;
    // Not from a resource: the caller built it and vouches for its fields.
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(dialogTemplate),
                                    kMaxMemoryTemplate);
}

HWND CreateDialogFromBytes(HINSTANCE instance, std::span<const uint8_t> bytes, HWND parent,
                           DLGPROC proc, LPARAM initParam, bool modal) {
    res::DialogTemplate t;
    if (!res::ParseDialogTemplate(bytes, t))
        return nullptr;
    // A child dialog can't exist without a living parent; a pop-up may have no owner.
    bool child = t.style & WS_CHILD;
    if (child && !Win(parent))
        return nullptr;
    RegisterDialogClass();

    // The state is filled before there is a window, because the window's pixel size depends on the
    // font's base units.
    auto state = std::make_unique<DialogState>();
    state->proc = proc;
    state->modal = modal;
    if (t.hasFont) {
        state->ownFont = CreateDialogFont(t.pointSize, t.face);
        state->font = state->ownFont;
    }
    // Without a template font the system font is only measured: state->font stays null and the
    // items get no WM_SETFONT.
    BaseUnits units =
        FontBaseUnits(state->font ? state->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    state->baseX = units.x;
    state->baseY = units.y;
    RECT place = Place(t, ToPixels(*state, t.x, t.y, t.cx, t.cy), parent);
    state->templateSize = SIZE{place.right - place.left, place.bottom - place.top};

    std::u16string className = t.windowClass.isOrdinal || t.windowClass.text.empty()
                                   ? std::u16string(kDialogClass)
                                   : t.windowClass.text;
    // Created hidden even if the template asks for WS_VISIBLE, so that the dialog appears only
    // with its items made and WM_INITDIALOG handled. Messages sent during this call find no state
    // and go to DefWindowProcW, so the dialog procedure doesn't see them.
    HWND dialog = CreateWindowExW(
        t.exStyle, className.c_str(), t.title.c_str(), t.style & ~WS_VISIBLE, place.left, place.top,
        place.right - place.left, place.bottom - place.top, parent, nullptr, instance, nullptr);
    if (!dialog) {
        // The state was never attached, so no WM_NCDESTROY will delete this font.
        if (state->ownFont)
            DeleteObject(state->ownFont);
        return nullptr;
    }
    state->procReady = true;
    SetExtension(dialog, std::move(state));
    DialogState* d = DialogOf(dialog);
    if (t.hasFont)
        SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
    // From here on the window owns the state, and DestroyWindow frees the font through
    // OnNcDestroy.
    if (!Win(dialog) || !MakeItems(dialog, instance, t)) {
        DestroyWindow(dialog);
        return nullptr;
    }
    // Works although the dialog is still hidden, as tab stops are judged by each item's own style.
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT focusFirst =
        SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The procedure may have destroyed the dialog in WM_INITDIALOG, so the old pointer can't be
    // used.
    if ((d = DialogOf(dialog)) == nullptr)
        return nullptr;
    // A nonzero answer asks for the default focus; zero means the procedure set its own. While the
    // dialog is hidden the control is only remembered, and WM_SHOWWINDOW gives it the focus later.
    if (focusFirst && first && Win(first)) {
        d->focus = first;
        if (IsWindowVisible(dialog))
            FocusDialogControl(dialog, first);
    }
    // A procedure that called EndDialog in WM_INITDIALOG never gets its dialog shown.
    if ((t.style & WS_VISIBLE) && !d->ended)
        ShowWindow(dialog, SW_SHOW);
    return Win(dialog) ? dialog : nullptr;
}

void FitDialogToScreen(HWND dialog, ScreenFit fit) {
    DialogState* d = DialogOf(dialog);
    Window* w = Win(dialog);
    if (!d || !w)
        return;
    d->fit = fit;
    const bool card = LargeScreen();
    if (!card)
        DropCard(dialog, *d);
    RECT to = card ? CardBody(*d, fit) : ScreenFitRect(fit);
    // Copied before the move, so that the sizes can still be compared and the window isn't touched
    // through `w` afterwards.
    RECT from = w->rect;
    bool resized = to.right - to.left != from.right - from.left ||
                   to.bottom - to.top != from.bottom - from.top;
    MoveWindow(dialog, to.left, to.top, to.right - to.left, to.bottom - to.top, TRUE);
    // A move that keeps the size brings no WM_SIZE of its own, yet the procedure lays out its
    // items on that message, so it is sent by hand.
    if (!resized && Win(dialog))
        SendMessageW(dialog, WM_SIZE, 0, MAKELPARAM(to.right - to.left, to.bottom - to.top));
    // The procedure has just run and may have destroyed the dialog, so its state is looked up
    // again before the strips are placed around it.
    if (card && (d = DialogOf(dialog)) != nullptr)
        FitCard(dialog, *d, to);
}

void SetCardSize(HWND dialog, int width, int height) {
    DialogState* d = DialogOf(dialog);
    if (!d)
        return;
    // Kept even when the dialog doesn't fill the screen yet; the next FitDialogToScreen then finds
    // it.
    d->cardSize = SIZE{width, height};
    if (d->fit != ScreenFit::None)
        FitDialogToScreen(dialog, d->fit);
}

SIZE TemplatePixelSize(std::span<const uint8_t> bytes) {
    res::DialogTemplate t;
    if (!res::ParseDialogTemplate(bytes, t))
        return SIZE{};
    // Never attached to a window: it only carries the base units into ToPixels.
    DialogState units;
    HFONT font = t.hasFont ? CreateDialogFont(t.pointSize, t.face) : nullptr;
    BaseUnits base = FontBaseUnits(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    if (font)
        DeleteObject(font);
    units.baseX = base.x;
    units.baseY = base.y;
    // Measured from (0, 0), so right and bottom are the size. Rounding of the edges can make it
    // differ by a pixel from a dialog placed elsewhere.
    RECT r = ToPixels(units, 0, 0, t.cx, t.cy);
    return SIZE{r.right, r.bottom};
}

void ShowDisplayFullScreen() {
    Display* display = CurrentDisplay();
    if (!display || !MainWindow())
        return;
    bool filled = false;
    for (HWND h : WindowsInZOrder())
        if (DialogState* d = DialogOf(h); d && d->fit != ScreenFit::None && IsWindowVisible(h))
            filled = true;
    display->SetDialogFillsScreen(filled);
}

void RefitDialogs() {
    // Each state is looked up just before use, because resizing one dialog runs its procedure,
    // which may close another.
    for (HWND h : WindowsInZOrder())
        if (DialogState* d = DialogOf(h); d && d->fit != ScreenFit::None)
            FitDialogToScreen(h, d->fit);
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam) {
    return CreateDialogFromBytes(instance, TemplateBytes(dialogTemplate), parent, dialogProc,
                                 initParam, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
    HWND top = TopLevelOwner(owner);
    HWND dialog = CreateDialogFromBytes(instance, TemplateBytes(dialogTemplate), top, dialogProc,
                                        initParam, true);
    if (!dialog)
        return -1;
    // The owner takes no input while the dialog runs; the loop still paints it.
    bool enableOwner = top && IsWindowEnabled(top);
    // Only an owner disabled here is enabled again at the end. With nested modal dialogs, one
    // whose owner was already disabled leaves it so.
    if (enableOwner)
        EnableWindow(top, FALSE);
    // A modal dialog is shown even without WS_VISIBLE in its template, unless WM_INITDIALOG
    // already ended it; then the loop below stops at once.
    if (DialogState* d = DialogOf(dialog); d && !d->ended)
        ShowWindow(dialog, SW_SHOW);
    for (;;) {
        DialogState* d = DialogOf(dialog);
        if (!d || d->ended)
            break;
        MSG msg;
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            // This loop has taken the WM_QUIT, so it is posted again for the loop outside, which
            // must end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // False for messages to windows outside the dialog; they are dispatched normally, which
        // keeps the other windows painting.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DialogState* d = DialogOf(dialog);
    // Read before DestroyWindow frees the state. A dialog destroyed without EndDialog gives 0.
    INT_PTR result = d ? d->result : 0;
    bool wasActive = GetActiveWindow() == dialog;
    // Enabled before the dialog is destroyed, so that the owner can take the activation when the
    // dialog goes.
    if (enableOwner)
        EnableWindow(top, TRUE);
    if (Win(dialog))
        DestroyWindow(dialog);
    // Destroying the dialog runs code that may destroy the owner, so it is checked again.
    if (wasActive && Win(top))
        SetActiveWindow(top);
    RefreshTaskBar();
    return result;
}

// Destroys nothing, so the procedure that calls this can go on using its window. A second call
// replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* d = DialogOf(dialog);
    if (!d)
        return FALSE;
    d->ended = true;
    d->result = result;
    // A modal dialog goes when its loop sees this; a modeless one only hides.
    if (!d->modal)
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* d = DialogOf(dialog);
    if (!d)
        return DefWindowProcW(dialog, message, wParam, lParam);
    if (d->procReady && d->proc) {
        INT_PTR handled = d->proc(dialog, message, wParam, lParam);
        // The procedure may have destroyed the dialog, and then there are no window bytes left to
        // read a result from.
        if (handled)
            return Win(dialog) ? HandledResult(dialog, message, handled) : 0;
        if ((d = DialogOf(dialog)) == nullptr)
            return 0;
    }
    return DefaultDialogProcessing(dialog, *d, message, wParam, lParam);
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* w = Win(dialog);
    if (!w)
        return nullptr;
    // Direct children only, in template order; with duplicate ids, such as several labels sharing
    // one, the first is found.
    for (HWND c : w->children)
        if (Window* child = Win(c); child && child->id == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    Window* w = Win(control);
    // A top-level window has no control id, so it gives 0.
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // The buffer is emptied, so a caller that ignores the 0 reads an empty string and not old
        // contents.
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(control, buffer, size));
}

// Converts in place. With base units of 6 by 13, {4, 8, 44, 22} becomes {6, 13, 66, 35}, as 22 *
// 13 / 8 drops its fraction.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* d = DialogOf(dialog);
    if (!d || !rect)
        return FALSE;
    *rect = ToPixels(*d, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE;
}
