// The tab control ("SysTabControl32") of a property sheet: a row of tabs along the bottom,
// as on the handheld, with the display area above it. A tap on a tab, or Left/Right when
// the control has the focus, asks the parent (TCN_SELCHANGING, which may refuse) and then
// tells it (TCN_SELCHANGE), both as WM_NOTIFY. Start reading at TabProc.
#include <algorithm>
#include <memory>

#include "controls.h"

namespace qv::user {

namespace {

// At the base line height; they grow with the font.
constexpr int kTabPadding = 6;  // left and right of a tab's text
// Least width of a whole tab, padding included, so a tab with an empty or very short label still
// offers room to tap.
constexpr int kTabMinWidth = 24;

struct Tab {
    std::u16string text;
    // The caller's own value: stored and handed back through TCIF_PARAM, never interpreted here.
    LPARAM param = 0;
};

// One per window, attached in OnCreate. current is an index into tabs and is -1 only while there
// are none: the first insertion selects tab 0, and deleting all tabs sets it back to -1.
struct TabControl : ControlState {
    std::vector<Tab> tabs;
    int current = -1;
};

// Painting, hit testing and TCM_ADJUSTRECT all take the strip's height from here, which keeps the
// drawn tabs and the reported display area in step. A 16 pixel font gives a strip of 22.
int StripHeight(const TabControl& t) {
    return TextMeasure(t.font).Height() + 6;
}

// Each tab's rectangle in client coordinates, left to right along the bottom.
std::vector<RECT> TabRects(HWND window, const TabControl& t) {
    RECT client;
    GetClientRect(window, &client);
    TextMeasure measure(t.font);
    int top = client.bottom - StripHeight(t), line = measure.Height();
    int padding = ScaleToLine(kTabPadding, line), least = ScaleToLine(kTabMinWidth, line);
    std::vector<RECT> rects;
    int x = 0;
    for (const Tab& tab : t.tabs) {
        // With padding 6 and least width 24, a label 8 pixels wide would need 20 and gets 24; one
        // 30 wide gets 42.
        int width = std::max(least, measure.Width(tab.text) + 2 * padding);
        rects.push_back(RECT{x, top, x + width, client.bottom});
        // Tabs 40 and 30 wide span 0 to 40 and 39 to 69, so column 39 lies in both. OnLButtonDown
        // takes the first match, which gives that column to the left tab.
        x += width - 1;  // neighbours share their frame line
    }
    return rects;
}

// ---- Painting ------------------------------------------------------------------------

LRESULT OnPaint(HWND window, const TabControl& t) {
    ControlPaint paint(window, t.font);
    HDC dc = paint.dc();
    const RECT& client = paint.client();
    bool enabled = IsWindowEnabled(window);
    COLORREF frame = enabled ? kControlFrame : kControlGrey;
    FillSolid(dc, client, kControlBack);
    int top = client.bottom - StripHeight(t);
    // The line along the top of the strip goes in before the tabs, because the current tab then
    // wipes out its own stretch of it.
    FillSolid(dc, RECT{0, top, client.right, top + 1}, frame);
    std::vector<RECT> rects = TabRects(window, t);
    SetTextColor(dc, enabled ? kControlText : kControlGrey);
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        bool current = static_cast<int>(i) == t.current;
        FrameSolid(dc, RECT{r.left, r.top, r.right, r.bottom}, frame);
        // The current tab opens into the display area above it.
        if (current)
            FillSolid(dc, RECT{r.left + 1, r.top, r.right - 1, r.top + 1}, kControlBack);
        RECT text = r;
        const std::u16string& label = t.tabs[i].text;
        DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (current && GetFocus() == window)
            FocusFrame(dc, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
    }
    return 0;
}

// ---- Changing the tab ----------------------------------------------------------------

// The user's change: asked, made, told.
void ChangeTo(HWND window, int index) {
    // Looked up from the window rather than passed in, since the notifications below run the
    // parent's code and a reference held by the caller might not outlive them.
    TabControl* t = Extension<TabControl>(window);
    // Callers need not check the range: Left on the first tab arrives as -1 and Right on the last
    // as the tab count, and both end here, so the keys don't wrap round. Choosing the current tab
    // again notifies nobody.
    if (!t || index < 0 || index >= static_cast<int>(t->tabs.size()) || index == t->current)
        return;
    // A nonzero answer from the parent refuses the change. During this call TCM_GETCURSEL still
    // gives the old tab.
    if (NotifyParentHeader(window, TCN_SELCHANGING))
        return;
    // While handling the notification the parent may have destroyed the control or deleted its
    // tabs, so both the state and the upper bound are checked again.
    if ((t = Extension<TabControl>(window)) == nullptr || index >= static_cast<int>(t->tabs.size()))
        return;
    // Set before TCN_SELCHANGE goes out, so that a parent asking for the selection in its handler
    // gets the new tab.
    t->current = index;
    Redraw(window);
    NotifyParentHeader(window, TCN_SELCHANGE);
}

LRESULT OnLButtonDown(HWND window, const TabControl& t, LPARAM lParam) {
    POINT p = PointOf(lParam);
    // Taken before SetFocus, which sends messages of its own; after it only the window and the
    // index are used, not t.
    std::vector<RECT> rects = TabRects(window, t);
    for (size_t i = 0; i < rects.size(); ++i)
        if (Contains(rects[i], p)) {
            SetFocus(window);
            ChangeTo(window, static_cast<int>(i));
            return 0;
        }
    return 0;
}

LRESULT OnKeyDown(HWND window, const TabControl& t, WPARAM key) {
    if (key == VK_LEFT)
        ChangeTo(window, t.current - 1);
    else if (key == VK_RIGHT)
        ChangeTo(window, t.current + 1);
    return 0;
}

// ---- Messages ------------------------------------------------------------------------

const TCITEMW* ItemOf(LPARAM lParam) {
    return reinterpret_cast<const TCITEMW*>(lParam);
}

LRESULT OnInsertItem(HWND window, TabControl& t, WPARAM index, LPARAM lParam) {
    const TCITEMW* item = ItemOf(lParam);
    if (!item)
        return -1;
    // An index past the end appends: 9 with three tabs becomes 3. One that turns negative as an
    // int is refused below.
    int at = std::min(static_cast<int>(index), static_cast<int>(t.tabs.size()));
    if (at < 0)
        return -1;
    Tab tab;
    if ((item->mask & TCIF_TEXT) && item->pszText)
        tab.text = item->pszText;
    if (item->mask & TCIF_PARAM)
        tab.param = item->lParam;
    t.tabs.insert(t.tabs.begin() + at, std::move(tab));
    // The same tab stays selected when another goes in at or before it: with tab 1 current,
    // inserting at 0 or 1 makes current 2, inserting at 2 leaves it at 1. The parent is not
    // notified.
    if (t.current < 0)
        t.current = 0;
    else if (t.current >= at)
        ++t.current;
    Redraw(window);
    return at;
}

LRESULT OnGetItem(const TabControl& t, WPARAM index, LPARAM lParam) {
    auto* item = reinterpret_cast<TCITEMW*>(lParam);
    int i = static_cast<int>(index);
    if (!item || i < 0 || i >= static_cast<int>(t.tabs.size()))
        return FALSE;
    // The caller supplies the buffer and its size in cchTextMax. The size must be positive before
    // the cast, as a negative one would turn into a huge unsigned count.
    if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyText(t.tabs[i].text, static_cast<WPARAM>(item->cchTextMax),
                 reinterpret_cast<LPARAM>(item->pszText));
    if (item->mask & TCIF_PARAM)
        item->lParam = t.tabs[i].param;
    return TRUE;
}

LRESULT OnSetItem(HWND window, TabControl& t, WPARAM index, LPARAM lParam) {
    const TCITEMW* item = ItemOf(lParam);
    int i = static_cast<int>(index);
    if (!item || i < 0 || i >= static_cast<int>(t.tabs.size()))
        return FALSE;
    // Fields left out of the mask keep their values. A new text may change this tab's width and
    // shift those after it, which needs no extra work because TabRects computes the layout afresh
    // on each call.
    if ((item->mask & TCIF_TEXT) && item->pszText)
        t.tabs[i].text = item->pszText;
    if (item->mask & TCIF_PARAM)
        t.tabs[i].param = item->lParam;
    Redraw(window);
    return TRUE;
}

LRESULT OnDeleteAllItems(HWND window, TabControl& t) {
    t.tabs.clear();
    t.current = -1;
    Redraw(window);
    return TRUE;
}

// TCM_SETCURSEL: no notifications; the previous selection back.
LRESULT OnSetCurSel(HWND window, TabControl& t, WPARAM index) {
    int i = static_cast<int>(index);
    // An index out of range, -1 included, leaves the selection as it was, so this message cannot
    // clear it.
    if (i < 0 || i >= static_cast<int>(t.tabs.size()))
        return -1;
    int old = t.current;
    t.current = i;
    Redraw(window);
    return old;
}

LRESULT OnGetItemRect(HWND window, const TabControl& t, WPARAM index, LPARAM lParam) {
    auto* out = reinterpret_cast<RECT*>(lParam);
    std::vector<RECT> rects = TabRects(window, t);
    int i = static_cast<int>(index);
    if (!out || i < 0 || i >= static_cast<int>(rects.size()))
        return FALSE;
    *out = rects[i];
    return TRUE;
}

// TCM_ADJUSTRECT: the display area of a window rectangle, or (larger) the reverse.
LRESULT OnAdjustRect(const TabControl& t, WPARAM larger, LPARAM lParam) {
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r)
        return 0;
    // Only the bottom edge moves. With a strip of 22, a window rectangle ending at 200 gives a
    // display area ending at 178, and the reverse turns 178 back into 200.
    r->bottom += larger ? StripHeight(t) : -StripHeight(t);
    return 0;
}

LRESULT OnCreate(HWND window) {
    SetExtension(window, std::make_unique<TabControl>());
    return 0;
}

LRESULT TabMessage(HWND window, TabControl& t, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, t);
        case WM_GETDLGCODE:
            // Asks the dialog's keyboard handling to leave the arrow keys to the control;
            // otherwise they would move the focus and not reach OnKeyDown.
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, t, lParam);
        case WM_KEYDOWN:
            return OnKeyDown(window, t, wParam);
        case TCM_INSERTITEMW:
            return OnInsertItem(window, t, wParam, lParam);
        case TCM_GETITEMW:
            return OnGetItem(t, wParam, lParam);
        case TCM_SETITEMW:
            return OnSetItem(window, t, wParam, lParam);
        case TCM_DELETEALLITEMS:
            return OnDeleteAllItems(window, t);
        case TCM_GETITEMCOUNT:
            return static_cast<LRESULT>(t.tabs.size());
        case TCM_GETCURSEL:
            return t.current;
        case TCM_SETCURSEL:
            return OnSetCurSel(window, t, wParam);
        case TCM_GETITEMRECT:
            return OnGetItemRect(window, t, wParam, lParam);
        case TCM_ADJUSTRECT:
            return OnAdjustRect(t, wParam, lParam);
        default:
            return ControlDefault(window, t, message, wParam, lParam);
    }
}

LRESULT CALLBACK TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state exists only from WM_CREATE on. Messages that come while there is none, such as
    // those sent earlier during creation, go to DefWindowProcW.
    if (message == WM_CREATE)
        return OnCreate(window);
    TabControl* t = Extension<TabControl>(window);
    return t ? TabMessage(window, *t, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterTabClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TabProc;
    windowClass.lpszClassName = WC_TABCONTROLW;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
