// The drop-down combo box (CBS_DROPDOWN): an edit field with a button beside it, and a list
// that drops down in its own topmost pop-up ("ComboLBox", see control_listbox.cpp). The list
// opens on a tap on the button, F4 or Alt+Down; the arrows choose in it, Enter or a tap take
// the item, Escape or a tap outside close it. Typing in the field selects the item it equals,
// or no item (-1). The window keeps the height of its field; the height it was given is what
// the list may take when it drops down. Start reading at ComboBoxProc.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "controls.h"

namespace qv::user {

namespace {

constexpr int kButtonWidth = 13;  // at the base line height
constexpr int kFieldPadding = 2;  // between the frame and the text, above and below

struct Combo : ControlState {
    LineEditor line;
    ItemList items;
    HWND list = nullptr;     // the open drop-down list
    int droppedHeight = 0;   // the window's height as given: field and list together
    bool selecting = false;  // the stylus drags a selection in the field
};

// CBS_DROPDOWNLIST: the field only shows the selected item; a tap anywhere opens the list.
bool ListOnly(HWND window) {
    return (StyleOf(window) & 3) == CBS_DROPDOWNLIST;
}

int FieldHeight(const Combo& c) {
    return TextMeasure(c.font).Height() + 2 * (kFieldPadding + 1);
}

RECT ButtonOf(HWND window, const Combo& c) {
    RECT client;
    GetClientRect(window, &client);
    int width = ScaleToLine(kButtonWidth, LineHeightOf(c.font));
    return RECT{std::max<LONG>(0, client.right - width), 0, client.right, client.bottom};
}

RECT FieldOf(HWND window, const Combo& c) {
    RECT client;
    GetClientRect(window, &client);
    return RECT{1, 1, ButtonOf(window, c).left, client.bottom - 1};
}

int TextWidth(HWND window, const Combo& c) {
    RECT field = FieldOf(window, c);
    return std::max(1, static_cast<int>(field.right - field.left) - 2 * kEditMargin);
}

// The field's text as the window's text too, so that every reader of it agrees.
void MirrorText(HWND window, const Combo& c) {
    DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.line.text.c_str()));
}

void Update(HWND window, Combo& c) {
    c.line.ScrollToCaret(c.font, TextWidth(window, c));
    Redraw(window);
}

// Makes an item the selection, its text the field's, all of it selected (or, with -1, no
// selection and an empty field).
void Select(HWND window, Combo& c, int index) {
    c.items.current = c.items.Valid(index) ? index : -1;
    c.line.SetText(c.items.current >= 0 ? c.items.texts[c.items.current] : std::u16string());
    c.line.Select(0, c.line.text.size());
    MirrorText(window, c);
    // A chosen item longer than the field shows its start, where its name begins; the
    // caret's end comes into view with the next edit.
    c.line.scroll = 0;
    Redraw(window);
    if (c.list)
        SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(c.items.current), 0);
}

// Typed text selects the item it equals, or none.
void EditChanged(HWND window, Combo& c) {
    c.items.current = c.items.FindExact(-1, c.line.text);
    MirrorText(window, c);
    Update(window, c);
    if (c.list)
        SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(c.items.current), 0);
    NotifyParent(window, CBN_EDITCHANGE);
}

// ---- The drop-down list --------------------------------------------------------------

RECT ListPlace(HWND window, const Combo& c) {
    RECT r;
    GetWindowRect(window, &r);
    int item = TextMeasure(c.font).Height() + 2;
    int room = std::max(c.droppedHeight - (r.bottom - r.top), item + 2);
    int rows = std::max(1, std::min(std::max(1, c.items.Count()), (room - 2) / item));
    int height = rows * item + 2;
    int top = r.bottom;
    if (top + height > GetSystemMetrics(SM_CYSCREEN) && r.top - height >= 0)
        top = r.top - height;
    // As wide as its widest item (with the frame, the margins and a scroll bar when the
    // items do not all show), never narrower than the box, kept on the screen.
    TextMeasure measure(c.font);
    int widest = 0;
    for (const std::u16string& text : c.items.texts)
        widest = std::max(widest, measure.Width(text));
    int needed = widest + 2 * (kEditMargin + 1);
    if ((StyleOf(window) & WS_VSCROLL) && rows < c.items.Count())
        needed += ListScrollWidth(c.font);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int width = std::min(std::max<int>(r.right - r.left, needed), screenWidth);
    int left = std::max(0, std::min<int>(r.left, screenWidth - width));
    return RECT{left, top, left + width, top + height};
}

void OpenList(HWND window, Combo& c) {
    if (c.list)
        return;
    NotifyParent(window, CBN_DROPDOWN);
    Combo* again = Extension<Combo>(window);
    if (!again || again->list)
        return;
    RECT r = ListPlace(window, *again);
    DWORD style = WS_POPUP | (StyleOf(window) & WS_VSCROLL);
    HWND list =
        CreateWindowExW(WS_EX_TOPMOST, kComboListClass, nullptr, style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, window, nullptr, nullptr, window);
    if (!list)
        return;
    again->list = list;
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(again->font), 0);
    for (const std::u16string& text : again->items.texts)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(again->items.current), 0);
    ShowWindow(list, SW_SHOWNA);
    SetCapture(list);
    Redraw(window);
}

// Closes the list; with take, its highlighted item becomes the selection.
void CloseList(HWND window, Combo& c, bool take) {
    HWND list = c.list;
    if (!list)
        return;
    int chosen = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    c.list = nullptr;
    if (GetCapture() == list)
        ReleaseCapture();
    DestroyWindow(list);
    Redraw(window);
    bool changed = take && chosen >= 0 && chosen != c.items.current;
    if (take && chosen >= 0)
        Select(window, c, chosen);
    if (changed)
        NotifyParent(window, CBN_SELCHANGE);
    if (IsWindow(window))
        NotifyParent(window, take ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (IsWindow(window))
        NotifyParent(window, CBN_CLOSEUP);
}

void ToggleList(HWND window, Combo& c) {
    if (c.list)
        CloseList(window, c, true);
    else
        OpenList(window, c);
}

// ---- Painting ------------------------------------------------------------------------

// A small triangle pointing down, centred in the button, four rows at the base line height.
void DrawArrow(HDC dc, const RECT& button, int line, COLORREF color) {
    int rows = ScaleToLine(4, line);
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - rows / 2;
    for (int row = 0; row < rows; ++row)
        FillSolid(dc, RECT{cx - rows + 1 + row, cy + row, cx + rows - row, cy + row + 1}, color);
}

LRESULT OnPaint(HWND window, const Combo& c) {
    ControlPaint paint(window, c.font);
    HDC dc = paint.dc();
    bool enabled = IsWindowEnabled(window);
    COLORREF frame = enabled ? kControlFrame : kControlGrey;
    FillSolid(dc, paint.client(), kControlBack);
    FrameSolid(dc, paint.client(), frame);
    RECT button = ButtonOf(window, c);
    FillSolid(dc, RECT{button.left, 0, button.left + 1, button.bottom}, frame);
    RECT face = Inset(RECT{button.left + 1, button.top, button.right, button.bottom}, 1);
    face.left -= 1;
    if (c.list)
        FillSolid(dc, face, frame);
    DrawArrow(dc, button, LineHeightOf(c.font), c.list ? kControlBack : frame);
    c.line.Paint(dc, c.font, FieldOf(window, c), GetFocus() == window && !c.list, enabled);
    return 0;
}

// ---- The stylus ----------------------------------------------------------------------

size_t PositionAt(HWND window, const Combo& c, LPARAM lParam) {
    return c.line.PositionAt(c.font, PointOf(lParam).x - FieldOf(window, c).left - kEditMargin);
}

LRESULT OnLButtonDown(HWND window, Combo& c, LPARAM lParam) {
    SetFocus(window);
    Combo* again = Extension<Combo>(window);
    if (!again)
        return 0;
    if (ListOnly(window) || Contains(ButtonOf(window, *again), PointOf(lParam))) {
        ToggleList(window, *again);
        return 0;
    }
    size_t at = PositionAt(window, *again, lParam);
    again->line.Select(at, at);
    again->selecting = true;
    SetCapture(window);
    Update(window, *again);
    return 0;
}

LRESULT OnMouseMove(HWND window, Combo& c, LPARAM lParam) {
    if (!c.selecting)
        return 0;
    c.line.Select(c.line.anchor, PositionAt(window, c, lParam));
    Update(window, c);
    return 0;
}

LRESULT OnLButtonUp(HWND window, Combo& c) {
    if (!c.selecting)
        return 0;
    c.selecting = false;
    if (GetCapture() == window)
        ReleaseCapture();
    return 0;
}

// ---- Keys ----------------------------------------------------------------------------

bool IsListKey(WPARAM key) {
    return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME ||
           key == VK_END;
}

LRESULT OnOpenListKey(HWND window, Combo& c, WPARAM key) {
    if (key == VK_RETURN)
        CloseList(window, c, true);
    else if (key == VK_ESCAPE)
        CloseList(window, c, false);
    else if (IsListKey(key))
        SendMessageW(c.list, WM_KEYDOWN, key, 0);
    return 0;
}

// Up and Down with the list closed step through the items.
void Step(HWND window, Combo& c, int by) {
    if (c.items.Count() == 0)
        return;
    int to =
        c.items.current < 0 ? 0 : std::max(0, std::min(c.items.Count() - 1, c.items.current + by));
    if (to == c.items.current)
        return;
    Select(window, c, to);
    NotifyParent(window, CBN_SELCHANGE);
}

LRESULT OnKeyDown(HWND window, Combo& c, WPARAM key) {
    bool alt = KeyHeld(VK_MENU);
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        ToggleList(window, c);
        return 0;
    }
    if (c.list)
        return OnOpenListKey(window, c, key);
    if (key == VK_UP || key == VK_DOWN) {
        Step(window, c, key == VK_UP ? -1 : 1);
        return 0;
    }
    bool moved = false;
    if (ListOnly(window))
        return 0;
    if (c.line.OnKey(static_cast<UINT>(key), KeyHeld(VK_SHIFT), moved))
        EditChanged(window, c);
    else if (moved)
        Update(window, c);
    return 0;
}

LRESULT OnChar(HWND window, Combo& c, WPARAM ch) {
    if (ListOnly(window)) {
        // A typed character selects the next item that starts with it.
        char16_t first = static_cast<char16_t>(ch);
        int i =
            ch < 0x20 ? -1 : c.items.FindPrefix(c.items.current, std::u16string_view(&first, 1));
        if (i >= 0 && i != c.items.current) {
            Select(window, c, i);
            NotifyParent(window, CBN_SELCHANGE);
        }
        return 0;
    }
    if (c.line.OnChar(static_cast<WCHAR>(ch)))
        EditChanged(window, c);
    return 0;
}

// ---- Messages ------------------------------------------------------------------------

// The window keeps its field's height; the height asked for is the list's room.
LRESULT OnSize(HWND window, Combo& c, LPARAM lParam) {
    int width = LOWORD(lParam), height = HIWORD(lParam), field = FieldHeight(c);
    CloseList(window, c, false);
    if (height != field) {
        c.droppedHeight = height;
        SetWindowPos(window, nullptr, 0, 0, width, field, SWP_NOMOVE | SWP_NOZORDER);
    }
    if (Combo* again = Extension<Combo>(window))
        Update(window, *again);
    return 0;
}

LRESULT OnSetFont(HWND window, Combo& c, WPARAM font, LPARAM redraw) {
    SetControlFont(window, c, font, redraw);
    RECT client;
    GetClientRect(window, &client);
    SetWindowPos(window, nullptr, 0, 0, client.right, FieldHeight(c), SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

LRESULT OnLoseFocusOrMove(HWND window, Combo& c) {
    c.selecting = false;
    CloseList(window, c, false);
    return RedrawControl(window);
}

LRESULT OnEnable(HWND window, Combo& c, WPARAM enabled) {
    if (!enabled)
        CloseList(window, c, false);
    return RedrawControl(window);
}

LRESULT OnDestroy(Combo& c) {
    HWND list = c.list;
    c.list = nullptr;
    if (list)
        DestroyWindow(list);
    return 0;
}

LRESULT OnSetText(HWND window, Combo& c, LPARAM text) {
    c.line.SetText(TextOf(text));
    c.items.current = c.items.FindExact(-1, c.line.text);
    MirrorText(window, c);
    Update(window, c);
    return TRUE;
}

LRESULT OnAddString(HWND window, Combo& c, LPARAM text) {
    return c.items.Add(TextOf(text), StyleOf(window) & CBS_SORT);
}

LRESULT OnInsertString(Combo& c, WPARAM index, LPARAM text) {
    int at = c.items.Insert(static_cast<int>(index), TextOf(text));
    return at < 0 ? CB_ERR : at;
}

LRESULT OnDeleteString(Combo& c, WPARAM index) {
    int i = static_cast<int>(index);
    if (!c.items.Valid(i))
        return CB_ERR;
    c.items.Erase(i);
    return c.items.Count();
}

LRESULT OnResetContent(HWND window, Combo& c) {
    CloseList(window, c, false);
    if (Combo* again = Extension<Combo>(window)) {
        again->items.Clear();
        Select(window, *again, -1);
    }
    return 0;
}

// CB_SETCURSEL: -1 or an index past the items clears the selection and the field.
LRESULT OnSetCurSel(HWND window, Combo& c, WPARAM index) {
    int i = static_cast<int>(index);
    Select(window, c, i);
    return c.items.Valid(i) ? i : CB_ERR;
}

LRESULT OnSelectString(HWND window, Combo& c, WPARAM start, LPARAM text) {
    int i = c.items.FindPrefix(static_cast<int>(start), TextOf(text));
    if (i < 0)
        return CB_ERR;
    Select(window, c, i);
    return i;
}

LRESULT OnShowDropDown(HWND window, Combo& c, WPARAM show) {
    if (show)
        OpenList(window, c);
    else
        CloseList(window, c, false);
    return TRUE;
}

LRESULT OnGetEditSel(const Combo& c, WPARAM start, LPARAM end) {
    DWORD from = static_cast<DWORD>(c.line.SelStart()), to = static_cast<DWORD>(c.line.SelEnd());
    if (auto* out = reinterpret_cast<DWORD*>(start))
        *out = from;
    if (auto* out = reinterpret_cast<DWORD*>(end))
        *out = to;
    return MAKELONG(from, to);
}

// A selection in the field.
LRESULT SetEditSel(HWND window, Combo& c, int32_t from, int32_t to) {
    c.line.SelectRange(from, to);
    Update(window, c);
    return TRUE;
}

LRESULT OnSetEditSel(HWND window, Combo& c, LPARAM range) {
    return SetEditSel(window, c, static_cast<SHORT>(LOWORD(range)),
                      static_cast<SHORT>(HIWORD(range)));
}

LRESULT OnLimitText(Combo& c, WPARAM limit) {
    c.line.SetLimit(limit);
    return TRUE;
}

LRESULT OnGetDlgCode(const Combo& c, LPARAM lParam) {
    // While the list is open, Enter and Escape are the list's, not the dialog's.
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    bool listKey = c.list && message && message->message == WM_KEYDOWN &&
                   (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE);
    return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL | (listKey ? DLGC_WANTALLKEYS : 0);
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW* create) {
    auto c = std::make_unique<Combo>();
    if (create->lpszName && !IS_INTRESOURCE(create->lpszName))
        c->line.SetText(create->lpszName);
    c->droppedHeight = create->cy;
    SetExtension(window, std::move(c));
    return 0;
}

LRESULT ComboMessage(HWND window, Combo& c, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, c);
        case WM_SIZE:
            return OnSize(window, c, lParam);
        case WM_MOVE:
        case WM_KILLFOCUS:
            return OnLoseFocusOrMove(window, c);
        case WM_ENABLE:
            return OnEnable(window, c, wParam);
        case WM_DESTROY:
            return OnDestroy(c);
        case WM_SETFONT:
            return OnSetFont(window, c, wParam, lParam);
        case WM_SETTEXT:
            return OnSetText(window, c, lParam);
        case WM_GETTEXT:
            return CopyText(c.line.text, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(c.line.text.size());
        case WM_GETDLGCODE:
            return OnGetDlgCode(c, lParam);
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, c, lParam);
        case WM_MOUSEMOVE:
            return OnMouseMove(window, c, lParam);
        case WM_LBUTTONUP:
            return OnLButtonUp(window, c);
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return OnKeyDown(window, c, wParam);
        case WM_CHAR:
            return OnChar(window, c, wParam);
        case CB_ADDSTRING:
            return OnAddString(window, c, lParam);
        case CB_INSERTSTRING:
            return OnInsertString(c, wParam, lParam);
        case CB_DELETESTRING:
            return OnDeleteString(c, wParam);
        case CB_RESETCONTENT:
            return OnResetContent(window, c);
        case CB_GETCOUNT:
            return c.items.Count();
        case CB_SETCURSEL:
            return OnSetCurSel(window, c, wParam);
        case CB_GETCURSEL:
            return c.items.current;
        case CB_GETLBTEXT:
            return c.items.CopyTextOf(wParam, lParam);
        case CB_GETLBTEXTLEN:
            return c.items.LengthOf(wParam);
        case CB_FINDSTRING:
            return c.items.FindPrefix(static_cast<int>(wParam), TextOf(lParam));
        case CB_FINDSTRINGEXACT:
            return c.items.FindExact(static_cast<int>(wParam), TextOf(lParam));
        case CB_SELECTSTRING:
            return OnSelectString(window, c, wParam, lParam);
        case CB_GETITEMDATA:
            return c.items.DataOf(wParam, 0, false);
        case CB_SETITEMDATA:
            return c.items.DataOf(wParam, lParam, true);
        case CB_SHOWDROPDOWN:
            return OnShowDropDown(window, c, wParam);
        case CB_GETDROPPEDSTATE:
            return c.list != nullptr;
        case CB_GETEDITSEL:
        case EM_GETSEL:
            return OnGetEditSel(c, wParam, lParam);
        case CB_SETEDITSEL:
            return OnSetEditSel(window, c, lParam);
        case EM_SETSEL:
            return SetEditSel(window, c, static_cast<int32_t>(wParam),
                              static_cast<int32_t>(lParam));
        case CB_LIMITTEXT:
            return OnLimitText(c, wParam);
        default:
            return ControlDefault(window, c, message, wParam, lParam);
    }
}

LRESULT CALLBACK ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    Combo* c = Extension<Combo>(window);
    return c ? ComboMessage(window, *c, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ComboListTake(HWND combo, int index) {
    Combo* c = Extension<Combo>(combo);
    if (!c || !c->list)
        return;
    SendMessageW(c->list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    CloseList(combo, *c, true);
}

void ComboListCancel(HWND combo) {
    if (Combo* c = Extension<Combo>(combo))
        CloseList(combo, *c, false);
}

void ComboListGone(HWND combo, HWND list) {
    Combo* c = Extension<Combo>(combo);
    if (!c || c->list != list)
        return;
    c->list = nullptr;
    if (GetCapture() == list)
        ReleaseCapture();
    Redraw(combo);
}

void RegisterComboBoxClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ComboBoxProc;
    windowClass.lpszClassName = kComboBoxClass;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
