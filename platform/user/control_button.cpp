// The button control: push buttons (BN_CLICKED on a tap, Space or Enter) and check boxes
// (BS_CHECKBOX, and BS_AUTOCHECKBOX that toggles itself; BS_LEFTTEXT puts the text before
// the box). Other button types are drawn and behave as push buttons. Start reading at
// ButtonProc.
#include <algorithm>
#include <memory>

#include "controls.h"

namespace qv::user {

namespace {

// Each button window owns a Button record, attached at WM_CREATE, and ButtonProc turns stylus, key
// and BM_ messages into changes of that record. Handlers change a flag and ask for a redraw;
// painting only reads the flags, together with the window's current style, text, focus and enabled
// state. Taps, Space, Enter and BM_CLICK all end in Click, which settles the check state before
// the parent is told.
constexpr int kBoxSize = 11;  // the check box's square, at the base line height
constexpr int kBoxGap = 4;    // between the box and its text

// The flags are separate because a press can outlast its pressed look: dragging off the control
// clears pushed but keeps tracking, so dragging back presses it again. check only ever holds
// BST_UNCHECKED or BST_CHECKED.
struct Button : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;    // drawn pressed: the stylus or Space holds it
    bool tracking = false;  // the stylus went down on it
    bool spaceDown = false;
};

bool IsCheckBox(DWORD style) {
    DWORD type = style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

// ---- Painting ------------------------------------------------------------------------

// The check mark: a short stroke down to the right, a long one up, two pixels thick in a
// box of 11, scaled with the box.
void DrawCheckMark(HDC dc, const RECT& box) {
    // Each point is the top left of a cell one unit wide and two high, in units of the 11-unit
    // box.
    static constexpr POINT kMark[] = {{2, 4}, {3, 5}, {4, 6}, {5, 5}, {6, 4}, {7, 3}, {8, 2}};
    int size = box.right - box.left;
    auto at = [&](int v) { return v * size / kBoxSize; };
    HBRUSH brush = CreateSolidBrush(kControlText);
    for (POINT p : kMark) {
        // Both edges are scaled from box units instead of adding a scaled width, so neighbouring
        // cells share an edge despite rounding. In a box of 16, x of 2, 3 and 4 land on 2, 4 and
        // 5: widths of 2 and 1, without a gap.
        RECT r{box.left + at(p.x), box.top + at(p.y), box.left + at(p.x + 1),
               box.top + at(p.y + 2)};
        FillRect(dc, &r, brush);
    }
    DeleteObject(brush);
}

void PaintPushButton(HWND window, const Button& b, HDC dc, const RECT& client) {
    DWORD style = StyleOf(window);
    bool enabled = IsWindowEnabled(window);
    bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    FillSolid(dc, client, b.pushed ? kControlText : kControlBack);
    COLORREF frame = enabled ? kControlFrame : kControlGrey;
    FrameSolid(dc, client, frame);
    if (isDefault)
        FrameSolid(dc, Inset(client, 1), frame);
    std::u16string text = WindowText(window);
    // Disabled wins over pressed; otherwise a pressed button swaps its text and background
    // colours.
    SetTextColor(dc, !enabled ? kControlGrey : b.pushed ? kControlBack : kControlText);
    RECT r = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // A default button has a second frame one pixel in, so its focus frame moves in one pixel
    // more.
    if (GetFocus() == window && !b.pushed)
        FocusFrame(dc, Inset(client, isDefault ? 3 : 2));
}

void PaintCheckBox(HWND window, const Button& b, HDC dc, const RECT& client) {
    bool enabled = IsWindowEnabled(window);
    bool leftText = StyleOf(window) & BS_LEFTTEXT;
    FillSolid(dc, client, kControlBack);
    int line = LineHeightOf(b.font);
    int size = ScaleToLine(kBoxSize, line), gap = ScaleToLine(kBoxGap, line);
    // Centres the box vertically: a client height of 20 and a box of 11 give a top of 4.
    int top = (client.bottom - size) / 2;
    int left = leftText ? client.right - size : 0;
    RECT box{left, top, left + size, top + size};
    if (b.pushed)
        FillSolid(dc, box, kControlGrey);
    FrameSolid(dc, box, enabled ? kControlFrame : kControlGrey);
    if (b.check & BST_CHECKED)
        DrawCheckMark(dc, box);
    std::u16string text = WindowText(window);
    RECT r = leftText ? RECT{0, 0, box.left - gap, client.bottom}
                      : RECT{box.right + gap, 0, client.right, client.bottom};
    // DT_CALCRECT overwrites the rectangle it is given, so the measuring works on a copy and r
    // keeps the full height that DT_VCENTER needs.
    RECT measured = r;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_SINGLELINE | DT_CALCRECT);
    SetTextColor(dc, enabled ? kControlText : kControlGrey);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == window && !text.empty()) {
        int height = measured.bottom - measured.top;
        int y = (client.bottom - height) / 2;
        // Text wider than its room would carry the focus frame past the text area, so the frame
        // stops at whichever edge comes first.
        int right = std::min(r.right, measured.right);
        FocusFrame(dc, RECT{r.left - 1, std::max(0, y - 1), right + 1,
                            std::min(client.bottom, y + height + 1)});
    }
}

LRESULT OnPaint(HWND window, const Button& b) {
    ControlPaint paint(window, b.font);
    if (IsCheckBox(StyleOf(window)))
        PaintCheckBox(window, b, paint.dc(), paint.client());
    else
        PaintPushButton(window, b, paint.dc(), paint.client());
    return 0;
}

// ---- Behaviour -----------------------------------------------------------------------

void SetPushed(HWND window, Button& b, bool pushed) {
    // Stylus moves and key repeats call this again and again; only a real change redraws.
    if (b.pushed == pushed)
        return;
    b.pushed = pushed;
    Redraw(window);
}

// A completed press: an automatic check box toggles, then the parent hears of it.
void Click(HWND window, Button& b) {
    // A plain BS_CHECKBOX keeps its state here; its parent changes it with BM_SETCHECK.
    if ((StyleOf(window) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        b.check = b.check & BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Redraw(window);
    }
    // Comes after the toggle, so a parent that asks for BM_GETCHECK in its handler gets the new
    // state. Neither this function nor its callers touch b afterwards, which matters if that
    // handler destroys the window.
    NotifyParent(window, BN_CLICKED);
}

LRESULT OnClick(HWND window, Button& b) {
    Click(window, b);
    return 0;
}

bool Inside(HWND window, LPARAM lParam) {
    RECT client;
    GetClientRect(window, &client);
    return Contains(client, PointOf(lParam));
}

LRESULT OnLButtonDown(HWND window, Button& b) {
    SetFocus(window);
    b.tracking = true;
    // With the capture, moves and the release still arrive once the stylus has left the window;
    // without it the button could stay pressed.
    SetCapture(window);
    SetPushed(window, b, true);
    return 0;
}

LRESULT OnMouseMove(HWND window, Button& b, LPARAM lParam) {
    if (b.tracking)
        SetPushed(window, b, Inside(window, lParam));
    return 0;
}

LRESULT OnLButtonUp(HWND window, Button& b, LPARAM lParam) {
    if (!b.tracking)
        return 0;
    // The press is fully ended before Click, so a parent that opens a dialog from BN_CLICKED does
    // not leave the button tracking or drawn pressed.
    b.tracking = false;
    if (GetCapture() == window)
        ReleaseCapture();
    SetPushed(window, b, false);
    // Lifting the stylus outside the control cancels the press without a click.
    if (Inside(window, lParam))
        Click(window, b);
    return 0;
}

// Space only arms the button and the click waits for its release, while Enter clicks at once, on
// every repeated key-down too. Check boxes ignore Enter.
LRESULT OnKeyDown(HWND window, Button& b, WPARAM key) {
    if (key == VK_SPACE) {
        b.spaceDown = true;
        SetPushed(window, b, true);
    } else if (key == VK_RETURN && !IsCheckBox(StyleOf(window))) {
        Click(window, b);
    }
    return 0;
}

LRESULT OnKeyUp(HWND window, Button& b, WPARAM key) {
    // A release whose key-down went to another window, or that follows a loss of focus, does not
    // click.
    if (key != VK_SPACE || !b.spaceDown)
        return 0;
    b.spaceDown = false;
    SetPushed(window, b, false);
    Click(window, b);
    return 0;
}

LRESULT OnKillFocus(HWND window, Button& b) {
    // Losing the focus abandons a Space press, since the key-up will go elsewhere.
    b.spaceDown = false;
    SetPushed(window, b, false);
    return RedrawControl(window);
}

LRESULT OnSetCheck(HWND window, Button& b, WPARAM state) {
    // Any state other than BST_CHECKED, BST_INDETERMINATE included, counts as unchecked. The
    // parent is not notified, so it can set the check from its own BN_CLICKED handler without a
    // loop.
    UINT check = state == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    if (check != b.check) {
        b.check = check;
        Redraw(window);
    }
    return 0;
}

LRESULT OnGetState(HWND window, const Button& b) {
    return b.check | (b.pushed ? BST_PUSHED : 0) | (GetFocus() == window ? BST_FOCUS : 0);
}

LRESULT OnSetStyle(HWND window, WPARAM style, LPARAM redraw) {
    // Only the low word holds button styles. Setting BS_DEFPUSHBUTTON (1) on 0x50010000 gives
    // 0x50010001, keeping WS_CHILD, WS_VISIBLE and WS_TABSTOP.
    DWORD kept = StyleOf(window) & ~DWORD{0xFFFF};
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(kept | (style & 0xFFFF)));
    if (redraw)
        Redraw(window);
    return 0;
}

// A dialog uses this answer to tell which push button is the default one; check boxes never claim
// that role.
LRESULT OnGetDlgCode(HWND window) {
    DWORD style = StyleOf(window);
    if (IsCheckBox(style))
        return DLGC_BUTTON;
    return DLGC_BUTTON |
           ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

LRESULT OnSetText(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The text must be stored before the redraw, because painting reads it back from the window.
    LRESULT done = DefWindowProcW(window, message, wParam, lParam);
    Redraw(window);
    return done;
}

LRESULT OnCreate(HWND window) {
    SetExtension(window, std::make_unique<Button>());
    return 0;
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window);
    Button* b = Extension<Button>(window);
    // Messages such as WM_NCCREATE arrive before WM_CREATE has attached the record, so they get
    // the default handling.
    if (!b)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, *b);
        case WM_SETTEXT:
            return OnSetText(window, message, wParam, lParam);
        case WM_KILLFOCUS:
            return OnKillFocus(window, *b);
        case WM_GETDLGCODE:
            return OnGetDlgCode(window);
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, *b);
        case WM_MOUSEMOVE:
            return OnMouseMove(window, *b, lParam);
        case WM_LBUTTONUP:
            return OnLButtonUp(window, *b, lParam);
        case WM_KEYDOWN:
            return OnKeyDown(window, *b, wParam);
        case WM_KEYUP:
            return OnKeyUp(window, *b, wParam);
        case BM_GETCHECK:
            return b->check;
        case BM_SETCHECK:
            return OnSetCheck(window, *b, wParam);
        case BM_GETSTATE:
            return OnGetState(window, *b);
        case BM_SETSTYLE:
            return OnSetStyle(window, wParam, lParam);
        case BM_CLICK:
            return OnClick(window, *b);
        default:
            return ControlDefault(window, *b, message, wParam, lParam);
    }
}

}  // namespace

// Has to run before the first button is created, as windows are created by class name.
void RegisterButtonClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ButtonProc;
    windowClass.lpszClassName = kButtonClass;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
