// TrackPopupMenuEx: a menu drawn in a topmost platform window and a nested loop on the
// queue that lets the stylus or the keys choose an item. Start reading at TrackPopupMenuEx.
#include <algorithm>

#include "menu.h"
#include "platform/core/screen.h"
#include "window.h"

namespace qv::user {

namespace {

// Layout, in pixels at the handheld's 96 dpi, scaled to the screen's resolution.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 7;
constexpr int kPadding = 4;  // between the frame and an item's text
constexpr int kMinWidth = 60;
// Colours: background, frame, text, highlight, highlighted text, separator and grey text.
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(0, 0, 0);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kHighlight = RGB(0, 40, 130);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kSeparator = RGB(160, 160, 160);
constexpr COLORREF kGreyText = RGB(128, 128, 128);

constexpr WCHAR kClassName[] = u"QvPopupMenu";

// Rows are half-open ranges of y in the window's client area: one row's bottom is the next one's
// top, so a point falls in at most one row.
struct PopupItem {
    MenuItem item;  // a copy: the menu may change while the loop runs
    int top;
    int bottom;
};

// The state shared by the window procedure, which draws from it, and the loop in Run, which
// changes it. It belongs to the window and goes with it.
struct Popup : WindowExtension {
    std::vector<PopupItem> items;
    // An index into items, or -1 for none. ItemAt and Step hand out selectable items only, so a
    // highlighted item can be chosen without another check.
    int highlight = -1;
    bool stylusInMenu = false;  // the stylus went down inside this menu's loop
    bool done = false;
    // The chosen item's id; 0 means the menu was dismissed.
    UINT chosen = 0;
};

// Items that open a sub-menu count as not selectable, so they are drawn grey and the keys skip
// them.
bool Selectable(const MenuItem& item) {
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && !item.popup;
}

void OnPaint(HWND window, Popup& popup) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // The frame is what remains of this fill once the background covers all but the outermost
    // pixel on each side.
    FillSolid(dc, client, kFrame);
    FillSolid(dc, RECT{1, 1, client.right - 1, client.bottom - 1}, kBackground);
    SetBkMode(dc, TRANSPARENT);
    const int padding = ScaleToScreen(kPadding);
    for (size_t i = 0; i < popup.items.size(); ++i) {
        const PopupItem& p = popup.items[i];
        if (p.item.flags & MF_SEPARATOR) {
            // A line one pixel high through the middle of the row: top 21 and bottom 28 put it at
            // y 24.
            int y = (p.top + p.bottom) / 2;
            FillSolid(dc, RECT{1 + padding, y, client.right - 1 - padding, y + 1}, kSeparator);
            continue;
        }
        bool lit = static_cast<int>(i) == popup.highlight;
        if (lit)
            FillSolid(dc, RECT{1, p.top, client.right - 1, p.bottom}, kHighlight);
        SetTextColor(dc, lit ? kHighlightText : Selectable(p.item) ? kText : kGreyText);
        // DisplayText has already removed the markers, so DT_NOPREFIX is needed to draw an
        // ampersand that is left as a plain character.
        std::u16string text = DisplayText(p.item.text);
        RECT r{1 + padding, p.top, client.right - 1 - padding, p.bottom};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(window, &paint);
}

// Only painting is handled here, because Run takes the stylus and key messages before they are
// dispatched. While the window is being created it has no Popup yet, and its messages get the
// default handling.
LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Popup* popup = Extension<Popup>(window);
    if (message == WM_PAINT && popup) {
        OnPaint(window, *popup);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Highlight(HWND window, Popup& popup, int index) {
    if (index == popup.highlight)
        return;
    RECT client;
    GetClientRect(window, &client);
    // Only the row losing the highlight and the row gaining it are repainted; -1 stands for no
    // row.
    for (int i : {popup.highlight, index})
        if (i >= 0) {
            RECT r{0, popup.items[i].top, client.right, popup.items[i].bottom};
            InvalidateRect(window, &r, TRUE);
        }
    popup.highlight = index;
}

// The selectable item under a point in the menu's coordinates, or -1.
int ItemAt(HWND window, const Popup& popup, POINT p) {
    RECT client;
    GetClientRect(window, &client);
    if (p.x < 0 || p.x >= client.right)
        return -1;
    for (size_t i = 0; i < popup.items.size(); ++i)
        if (p.y >= popup.items[i].top && p.y < popup.items[i].bottom)
            return Selectable(popup.items[i].item) ? static_cast<int>(i) : -1;
    return -1;
}

// Tells a press outside the menu from one on the frame, a separator or a grey item. ItemAt gives
// -1 for all of these, but only a press outside closes the menu.
bool Inside(HWND window, POINT p) {
    RECT client;
    GetClientRect(window, &client);
    return p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom;
}

// Only marks the end. Run sees the mark on its next pass, and TrackPopupMenuEx destroys the window
// after that.
void Close(Popup& popup, UINT chosen) {
    popup.done = true;
    popup.chosen = chosen;
}

void OnStylus(HWND window, Popup& popup, const MSG& msg) {
    // The message's point is in screen coordinates, which holds whichever window the message was
    // meant for.
    POINT p = msg.pt;
    ScreenToClient(window, &p);
    int item = ItemAt(window, popup, p);
    switch (msg.message) {
        case WM_LBUTTONDOWN:
            popup.stylusInMenu = true;
            if (!Inside(window, p)) {
                DropStylusUntilUp();
                Close(popup, 0);
                return;
            }
            Highlight(window, popup, item);
            return;
        case WM_MOUSEMOVE:
            // A pointer that hovers (no button held) shows the item under it, as does the
            // stylus dragged across the menu.
            if (popup.stylusInMenu || !(msg.wParam & MK_LBUTTON))
                Highlight(window, popup, item);
            return;
        case WM_LBUTTONUP:
            // The lift of the stylus that opened the menu (tap-and-hold) chooses nothing.
            if (popup.stylusInMenu && item >= 0)
                Close(popup, popup.items[item].item.id);
            popup.stylusInMenu = false;
            return;
    }
}

// Moves the highlight to the next selectable item, wrapping at both ends. At most n items are
// tried, so a menu with nothing to select leaves the highlight as it was.
void Step(HWND window, Popup& popup, int direction) {
    int n = static_cast<int>(popup.items.size());
    int at = popup.highlight;
    for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: with three items, up from 0 gives (0 -
        // 1 + 3) % 3 = 2, and down from 2 gives 0. With no highlight, down starts at the first
        // item and up at the last.
        at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
        if (Selectable(popup.items[at].item)) {
            Highlight(window, popup, at);
            return;
        }
    }
}

void OnKey(HWND window, Popup& popup, WPARAM key) {
    switch (key) {
        case VK_DOWN:
            Step(window, popup, 1);
            return;
        case VK_UP:
            Step(window, popup, -1);
            return;
        case VK_RETURN:
            // Enter without a highlight keeps the menu open.
            if (popup.highlight >= 0)
                Close(popup, popup.items[popup.highlight].item.id);
            return;
        case VK_ESCAPE:
            Close(popup, 0);
            return;
    }
}

// The nested loop; returns the chosen id or 0.
UINT Run(HWND window) {
    // With the capture, presses outside the menu reach this loop as well, which is how OnStylus
    // can dismiss it.
    SetCapture(window);
    for (;;) {
        // Looked up anew on each pass, since a message dispatched below may have destroyed the
        // window and its Popup with it.
        Popup* popup = Extension<Popup>(window);
        if (!popup)
            return 0;
        if (popup->done)
            break;
        MSG msg;
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            // The quit message was meant for the program's own loop, so it is posted again for
            // that loop to end on.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return 0;
        }
        switch (msg.message) {
            case WM_LBUTTONDOWN:
            case WM_MOUSEMOVE:
            case WM_LBUTTONUP:
                OnStylus(window, *popup, msg);
                break;
            case WM_KEYDOWN:
                OnKey(window, *popup, msg.wParam);
                break;
            case WM_KEYUP:
            case WM_CHAR:
                // Swallowed, so that the keys used in the menu do not also type into the window
                // that has the focus.
                break;
            default:
                // Other messages, such as paints and timers, go to their windows as usual, so the
                // program stays alive behind the menu.
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
        }
    }
    // A dispatched message may have moved the capture to another window, which then keeps it.
    if (GetCapture() == window)
        ReleaseCapture();
    return Extension<Popup>(window)->chosen;
}

// The screen's pixels under a menu, saved as it opens and put back as it closes, as the
// platform's menus save the bits under them. The windows there still get their paint; this
// matters when they cannot paint at once (another program was started from the menu and
// is in front), which would otherwise leave the closed menu on the screen.
class ScreenUnder {
public:
    // Must run before the menu is shown, or the menu itself would be saved. Without a screen, or
    // for an empty rectangle, nothing is saved and Restore does nothing.
    explicit ScreenUnder(const RECT& r) : rect_(r) {
        Screen* screen = CurrentScreen();
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (!screen || w <= 0 || h <= 0)
            return;
        saved_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, nullptr, 0);
        if (saved_)
            pixman_image_composite32(PIXMAN_OP_SRC, screen->Image(), nullptr, saved_, r.left, r.top,
                                     0, 0, 0, 0, w, h);
    }
    ~ScreenUnder() {
        if (saved_)
            pixman_image_unref(saved_);
    }
    // A copy would release the same image twice.
    ScreenUnder(const ScreenUnder&) = delete;
    ScreenUnder& operator=(const ScreenUnder&) = delete;

    // A separate call rather than the destructor's work, because it has to come after
    // DestroyWindow.
    void Restore() {
        Screen* screen = CurrentScreen();
        // The screen may have changed size while the menu was open. If the rectangle no longer
        // fits, the saved pixels are not put back.
        if (!screen || !saved_ || pixman_image_get_width(screen->Image()) < rect_.right ||
            pixman_image_get_height(screen->Image()) < rect_.bottom)
            return;
        pixman_image_composite32(PIXMAN_OP_SRC, saved_, nullptr, screen->Image(), 0, 0, 0, 0,
                                 rect_.left, rect_.top, rect_.right - rect_.left,
                                 rect_.bottom - rect_.top);
        screen->AddDamage(rect_.left, rect_.top, rect_.right, rect_.bottom);
    }

private:
    RECT rect_;
    pixman_image_t* saved_ = nullptr;
};

// The flags say which edge or centre of the menu lies at the point; without them it is the top
// left corner. The result is then moved onto the screen.
RECT Place(int width, int height, UINT flags, int x, int y) {
    if (flags & TPM_RIGHTALIGN)
        x -= width;
    else if (flags & TPM_CENTERALIGN)
        x -= width / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= height;
    else if (flags & TPM_VCENTERALIGN)
        y -= height / 2;
    if (Screen* screen = CurrentScreen()) {
        // On a screen 240 wide, a menu 100 wide asked for at 200 moves to 140. For a menu wider
        // than the screen the outer max wins, so its left edge stays visible.
        x = std::max(0, std::min(x, screen->Width() - width));
        y = std::max(0, std::min(y, screen->Height() - height));
    }
    return RECT{x, y, x + width, y + height};
}

}  // namespace

bool IsPopupMenu(HWND window) {
    return Extension<Popup>(window) != nullptr;
}

void OpenNextMenuFromKeyboard() {
    // Holds for one menu: TrackPopupMenuEx clears it once it has set the first highlight.
    S().menuFromKeyboard = true;
}

bool OpenMenuItems(HWND window, std::vector<ShownMenuItem>& items) {
    Popup* popup = Extension<Popup>(window);
    if (!popup)
        return false;
    RECT client;
    GetClientRect(window, &client);
    // Appends to the list without clearing it. The item pointers lead into the open menu's own
    // copies, so they are good only until it closes; the rectangles are in its client coordinates,
    // inside the frame.
    for (const PopupItem& p : popup->items)
        items.push_back(ShownMenuItem{&p.item, RECT{1, p.top, client.right - 1, p.bottom}});
    return true;
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params) {
    Menu* m = FindMenu(menu);
    if (!m || m->items.empty() || !IsWindow(owner))
        return FALSE;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PopupProc;
    windowClass.lpszClassName = kClassName;
    RegisterPlatformClass(windowClass);
    // Sent before the items are copied, so that the owner can still grey, check or change them for
    // this showing.
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);

    // The owner's handler may have destroyed the menu, so the earlier pointer cannot be used any
    // more.
    if ((m = FindMenu(menu)) == nullptr)
        return FALSE;
    auto popup = std::make_unique<Popup>();
    // The height starts at 1 for the upper frame line and gets another 1 below for the lower. At
    // 96 dpi an item, a separator and an item have their tops at 1, 21 and 28, and the menu is 49
    // high.
    int width = ScaleToScreen(kMinWidth), height = 1;
    const int padding = ScaleToScreen(kPadding);
    // The window does not exist yet, so the texts are measured with a screen context. OnPaint
    // selects no font either, so both use the context's default.
    HDC dc = GetDC(nullptr);
    for (const MenuItem& item : m->items) {
        int h = ScaleToScreen((item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight);
        popup->items.push_back(PopupItem{item, height, height + h});
        height += h;
        std::u16string text = DisplayText(item.text);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // Padding and one frame pixel on each side: at 96 dpi a text 70 wide needs 70 + 2 * 5 =
        // 80.
        width = std::max(width, static_cast<int>(size.cx) + 2 * (padding + 1));
    }
    ReleaseDC(nullptr, dc);
    height += 1;
    RECT r = Place(width, height, flags, x, y);
    // Created hidden, which leaves time to attach the items, set the highlight and save the pixels
    // below before anything appears.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, kClassName, nullptr, WS_POPUP, r.left, r.top,
                                  width, height, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return FALSE;
    // The window owns the Popup from here on, so later code has to ask Extension for it.
    SetExtension(window, std::move(popup));
    // Opened from the keyboard, the menu shows its first item chosen, ready for Enter.
    if (S().menuFromKeyboard)
        if (Popup* p = Extension<Popup>(window))
            Step(window, *p, 1);
    S().menuFromKeyboard = false;
    ScreenUnder under(r);
    // Shown without being activated, so the owner's window stays the active one.
    ShowWindow(window, SW_SHOWNA);
    Display* display = CurrentDisplay();
    if (display)
        display->TrackHover(true);
    UINT chosen = Run(window);
    if (display)
        display->TrackHover(false);
    DestroyWindow(window);
    // Comes after the window is gone, so that the menu cannot draw over the restored pixels.
    under.Restore();
    // The caller gets the id itself, or 0 if the menu was dismissed, and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    // The owner may have been destroyed while the loop ran. The command is posted, not sent, so it
    // is handled after this call has returned.
    if (chosen && IsWindow(owner))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}
