// The list box, and the drop-down list of a combo box ("ComboLBox", the same list in a
// topmost pop-up that hands a tapped item to its combo box). Items one line each, the
// selected one highlighted, scrolled when they do not fit (with WS_VSCROLL a bar that a
// tap above or below its thumb pages); the arrows, PgUp/PgDn and Home/End move the
// selection; LBN_SELCHANGE and LBN_DBLCLK tell the parent (with LBS_NOTIFY). The item list
// that list and combo boxes share is at the top. Start reading at ListBoxProc.
#include <algorithm>
#include <memory>

#include "controls.h"

namespace qv::user {

// ---- Items ---------------------------------------------------------------------------

int ItemList::Add(std::u16string text, bool sorted) {
    // With sorted, the binary search needs texts already in LessFold order. upper_bound places a
    // new text behind its equals, so adding "b" to a, b, c gives index 2 and duplicates keep their
    // order of arrival.
    int at = Count();
    if (sorted)
        at = static_cast<int>(std::upper_bound(texts.begin(), texts.end(), text, LessFold) -
                              texts.begin());
    return Insert(at, std::move(text));
}

// Takes 0 to Count(), where Count() itself appends, as does -1. Returns the index used, or -1 with
// nothing changed.
int ItemList::Insert(int index, std::u16string text) {
    if (index == -1)
        index = Count();
    if (index < 0 || index > Count())
        return -1;
    texts.insert(texts.begin() + index, std::move(text));
    // texts and data run in parallel, so both must grow at the same index; a new item's data
    // starts at 0.
    data.insert(data.begin() + index, 0);
    // The selection stays with its item, not its index: with item 2 selected, an insert at 1 or 2
    // makes it 3. With nothing selected, current is -1 and stays so, since index is at least 0
    // here.
    if (current >= index)
        ++current;
    return index;
}

void ItemList::Erase(int index) {
    if (!Valid(index))
        return;
    texts.erase(texts.begin() + index);
    data.erase(data.begin() + index);
    // Erasing the selected item leaves no selection rather than passing it to a neighbour; a
    // selection further down moves up by one with its item.
    if (current == index)
        current = -1;
    else if (current > index)
        --current;
}

void ItemList::Clear() {
    texts.clear();
    data.clear();
    current = -1;
}

// Starts behind start, wraps round and tries start itself last: with 4 items and start 2 the order
// is 3, 0, 1, 2. A start that is not an item, such as -1, begins at 0. With no items the loop does
// not run, so the % never divides by zero.
int ItemList::FindExact(int start, std::u16string_view text) const {
    int n = Count();
    for (int k = 1; k <= n; ++k) {
        int i = ((Valid(start) ? start : -1) + k) % n;
        if (EqualFold(texts[i], text))
            return i;
    }
    return -1;
}

// Walks in the same order as FindExact, which lets OnChar step through the items sharing a first
// letter.
int ItemList::FindPrefix(int start, std::u16string_view prefix) const {
    int n = Count();
    for (int k = 1; k <= n; ++k) {
        int i = ((Valid(start) ? start : -1) + k) % n;
        if (StartsWithFold(texts[i], prefix))
            return i;
    }
    return -1;
}

LRESULT ItemList::CopyTextOf(WPARAM index, LPARAM buffer) const {
    int i = static_cast<int>(index);
    if (!Valid(i) || !buffer)
        return -1;
    // The limit is the text's own length plus the terminator, not the size of the caller's buffer,
    // which the message does not carry. The caller has to make room first, by way of LengthOf.
    return CopyText(texts[i], texts[i].size() + 1, buffer);
}

LRESULT ItemList::LengthOf(WPARAM index) const {
    int i = static_cast<int>(index);
    return Valid(i) ? static_cast<LRESULT>(texts[i].size()) : -1;
}

// Reads or writes, depending on set. A bad index gives -1, which a reader can't tell from a stored
// value of -1.
LRESULT ItemList::DataOf(WPARAM index, LPARAM value, bool set) {
    int i = static_cast<int>(index);
    if (!Valid(i))
        return -1;
    if (!set)
        return data[i];
    data[i] = value;
    return TRUE;
}

// ---- The list ------------------------------------------------------------------------

namespace {

constexpr int kScrollWidth = 11;  // at the base line height
constexpr uint64_t kDoubleTapMs = 500;

// State of both window classes. A null combo means a plain list box, which uses tracking and the
// two lastTap fields; a drop-down uses combo and stylusIn instead. top is the index of the first
// row drawn.
struct ListBox : ControlState {
    ItemList items;
    int top = 0;
    HWND combo = nullptr;   // the combo box this list drops down from, if any
    bool stylusIn = false;  // the stylus went down on this list (drop-down)
    bool tracking = false;  // the stylus drags the selection (list box)
    uint64_t lastTap = 0;   // for the double tap
    int lastTapItem = -1;
};

// A drop-down has its frame whatever its style says.
bool Framed(HWND window, const ListBox& l) {
    return l.combo || (StyleOf(window) & WS_BORDER);
}

RECT InnerOf(HWND window, const ListBox& l) {
    RECT client;
    GetClientRect(window, &client);
    return Framed(window, l) ? Inset(client, 1) : client;
}

int ItemHeight(const ListBox& l) {
    // The 2 is one pixel above and one below the text; OnPaint starts the text at row.top + 1 to
    // match.
    return TextMeasure(l.font).Height() + 2;
}

// Counts whole rows: an inner height of 50 with rows of 16 gives 3, though OnPaint also draws part
// of a fourth. At least 1, so that a very low list can still scroll.
int VisibleCount(HWND window, const ListBox& l) {
    RECT inner = InnerOf(window, l);
    return std::max(1, static_cast<int>(inner.bottom - inner.top) / ItemHeight(l));
}

bool HasScrollBar(HWND window, const ListBox& l) {
    // Measured through InnerOf, not ItemsArea, because ItemsArea itself asks this function whether
    // to leave room for the bar.
    return (StyleOf(window) & WS_VSCROLL) && l.items.Count() > VisibleCount(window, l);
}

int ScrollWidth(const ListBox& l) {
    return ListScrollWidth(l.font);
}

// Gives the rectangle whether or not a bar is shown, so callers check HasScrollBar first.
RECT ScrollBarOf(HWND window, const ListBox& l) {
    RECT inner = InnerOf(window, l);
    return RECT{inner.right - ScrollWidth(l), inner.top, inner.right, inner.bottom};
}

RECT ItemsArea(HWND window, const ListBox& l) {
    RECT inner = InnerOf(window, l);
    if (HasScrollBar(window, l))
        inner.right -= ScrollWidth(l);
    return inner;
}

int MaxTop(HWND window, const ListBox& l) {
    return std::max(0, l.items.Count() - VisibleCount(window, l));
}

// The thumb's share of the bar is the visible share of the items. With a bar of 100, 20 items, 5
// visible and top 6: thumb 25, travel 75, range 15, so the thumb starts 30 below the bar's top.
RECT ThumbOf(HWND window, const ListBox& l) {
    RECT bar = ScrollBarOf(window, l);
    int n = std::max(1, l.items.Count()), visible = VisibleCount(window, l);
    int height = bar.bottom - bar.top;
    // A long list would shrink the thumb to nothing, hence the minimum of 4. travel is taken after
    // this, so the thumb still ends at the bar's bottom when top is MaxTop.
    int thumb = std::max(4, height * visible / n);
    int travel = height - thumb, range = MaxTop(window, l);
    int y = bar.top + (range > 0 ? travel * l.top / range : 0);
    return RECT{bar.left, y, bar.right, y + thumb};
}

// The item under a point of the items area, or -1.
int ItemAt(HWND window, const ListBox& l, POINT p) {
    RECT area = ItemsArea(window, l);
    if (!Contains(area, p))
        return -1;
    // With top 4 and rows of 16, a point 35 below the area's top is in item 4 + 2 = 6. Blank space
    // below the last item gives an index past the end, hence the check.
    int i = l.top + (p.y - area.top) / ItemHeight(l);
    return l.items.Valid(i) ? i : -1;
}

void ScrollTo(HWND window, ListBox& l, int top) {
    // Callers may pass values out of range, as PageAt does near the ends; the clamp brings them to
    // 0..MaxTop.
    top = std::max(0, std::min(top, MaxTop(window, l)));
    if (top != l.top) {
        l.top = top;
        Redraw(window);
    }
}

// Scrolls no further than needed: with 5 rows visible and top 0, item 7 sets top to 3 and becomes
// the last whole row.
void EnsureVisible(HWND window, ListBox& l, int index) {
    if (!l.items.Valid(index))
        return;
    int visible = VisibleCount(window, l);
    if (index < l.top)
        ScrollTo(window, l, index);
    else if (index >= l.top + visible)
        ScrollTo(window, l, index - visible + 1);
}

// Selects an item; returns whether the selection changed.
bool Choose(HWND window, ListBox& l, int index) {
    // An invalid index clears the selection.
    if (!l.items.Valid(index))
        index = -1;
    // Done before the comparison, so that choosing the item already selected still brings it back
    // into view.
    EnsureVisible(window, l, index);
    if (index == l.items.current)
        return false;
    l.items.current = index;
    Redraw(window);
    return true;
}

// A drop-down sends nothing from here; its combo box hears of the choice through ComboListTake.
void NotifyIfAsked(HWND window, const ListBox& l, WORD code) {
    if (!l.combo && (StyleOf(window) & LBS_NOTIFY))
        NotifyParent(window, code);
}

// ---- Painting ------------------------------------------------------------------------

void PaintScrollBar(HWND window, const ListBox& l, HDC dc, COLORREF frame) {
    // Within a framed list the bar's outer lines are the list's own frame.
    int grow = Framed(window, l) ? 1 : 0;
    // In a framed list the bar is widened by one pixel into the frame, so the two lines coincide
    // instead of lying side by side.
    RECT bar = ScrollBarOf(window, l), thumb = ThumbOf(window, l);
    FrameSolid(dc, RECT{bar.left, bar.top - grow, bar.right + grow, bar.bottom + grow}, frame);
    FrameSolid(dc, RECT{thumb.left, thumb.top, thumb.right + grow, thumb.bottom}, frame);
}

LRESULT OnPaint(HWND window, const ListBox& l) {
    ControlPaint paint(window, l.font);
    HDC dc = paint.dc();
    bool enabled = IsWindowEnabled(window);
    COLORREF frame = enabled ? kControlFrame : kControlGrey;
    FillSolid(dc, paint.client(), kControlBack);
    if (Framed(window, l))
        FrameSolid(dc, paint.client(), frame);
    RECT area = ItemsArea(window, l);
    int height = ItemHeight(l);
    bool focused = GetFocus() == window;
    for (int i = l.top, y = area.top; i < l.items.Count() && y < area.bottom; ++i, y += height) {
        // The last row may be cut off by the area's bottom; its rectangle ends there so the
        // highlight does not run over the frame.
        RECT row{area.left, y, area.right, std::min<LONG>(y + height, area.bottom)};
        bool selected = i == l.items.current;
        if (selected)
            FillSolid(dc, row, enabled ? kControlHighlight : kControlGrey);
        // A selected row keeps its highlight text colour when disabled, because its fill is then
        // the same grey that other disabled rows use for their text.
        SetTextColor(dc, selected ? kControlHighlightText : enabled ? kControlText : kControlGrey);
        RECT text{row.left + kEditMargin, row.top + 1, row.right - kEditMargin, row.bottom};
        const std::u16string& item = l.items.texts[i];
        // Without DT_NOPREFIX an '&' in an item would be taken as a mnemonic mark and not shown.
        DrawTextW(dc, item.c_str(), static_cast<int>(item.size()), &text,
                  DT_SINGLELINE | DT_NOPREFIX);
        // With nothing selected the focus shows on the top row; an empty list, below, frames the
        // whole area.
        if (focused && (selected || (l.items.current < 0 && i == l.top)))
            FocusFrame(dc, row);
    }
    if (focused && l.items.Count() == 0)
        FocusFrame(dc, area);
    if (HasScrollBar(window, l))
        PaintScrollBar(window, l, dc, frame);
    return 0;
}

// ---- The stylus ----------------------------------------------------------------------

// A tap on the scroll bar: a page towards the side of the thumb it fell on.
void PageAt(HWND window, ListBox& l, POINT p) {
    // A tap on the thumb itself does nothing.
    RECT thumb = ThumbOf(window, l);
    int visible = VisibleCount(window, l);
    if (p.y < thumb.top)
        ScrollTo(window, l, l.top - visible);
    else if (p.y >= thumb.bottom)
        ScrollTo(window, l, l.top + visible);
}

LRESULT OnDropDownLButtonDown(HWND window, ListBox& l, POINT p) {
    l.stylusIn = true;
    RECT client;
    GetClientRect(window, &client);
    if (!Contains(client, p)) {
        // A tap outside closes the list and is used up by it; the list is gone after this.
        DropStylusUntilUp();
        ComboListCancel(l.combo);
        return 0;
    }
    // The press just highlights or pages. The item is taken on the lift, so the stylus can still
    // slide to another row.
    if (HasScrollBar(window, l) && Contains(ScrollBarOf(window, l), p))
        PageAt(window, l, p);
    else if (int i = ItemAt(window, l, p); i >= 0)
        Choose(window, l, i);
    return 0;
}

LRESULT OnLButtonDown(HWND window, ListBox& l, LPARAM lParam) {
    POINT p = PointOf(lParam);
    if (l.combo)
        return OnDropDownLButtonDown(window, l, p);
    // Reached by plain list boxes alone; a drop-down has returned above and does not ask for the
    // focus.
    SetFocus(window);
    if (HasScrollBar(window, l) && Contains(ScrollBarOf(window, l), p)) {
        PageAt(window, l, p);
        return 0;
    }
    int i = ItemAt(window, l, p);
    if (i < 0)
        return 0;
    uint64_t now = GetTickCount();
    // The second tap must hit the same item within kDoubleTapMs of the first.
    bool doubleTap = i == l.lastTapItem && now - l.lastTap <= kDoubleTapMs;
    l.lastTap = now;
    // Forgetting the item after a double tap keeps a third quick tap from counting as another:
    // taps at 0, 300 and 600 ms give one double tap, and the third starts a new pair.
    l.lastTapItem = doubleTap ? -1 : i;
    l.tracking = true;
    // With the capture, the moves and the lift still arrive when the stylus leaves the window, so
    // tracking gets cleared.
    SetCapture(window);
    // A selection change is reported before the double tap; a double tap on an item already
    // selected sends LBN_DBLCLK alone.
    if (Choose(window, l, i))
        NotifyIfAsked(window, l, LBN_SELCHANGE);
    if (doubleTap)
        NotifyIfAsked(window, l, LBN_DBLCLK);
    return 0;
}

LRESULT OnMouseMove(HWND window, ListBox& l, LPARAM lParam) {
    int i = ItemAt(window, l, PointOf(lParam));
    // Moves count once the stylus has gone down on this list. Off the items, i is -1 and the last
    // choice stays.
    if (l.combo && l.stylusIn && i >= 0)
        Choose(window, l, i);
    else if (l.tracking && i >= 0 && Choose(window, l, i))
        NotifyIfAsked(window, l, LBN_SELCHANGE);
    return 0;
}

LRESULT OnLButtonUp(HWND window, ListBox& l, LPARAM lParam) {
    if (l.combo) {
        // The lift of the tap that opened the list takes nothing.
        int i = ItemAt(window, l, PointOf(lParam));
        // A lift away from the items takes nothing and ends the press, so another tap is needed to
        // choose.
        if (l.stylusIn && i >= 0)
            ComboListTake(l.combo, i);
        else
            l.stylusIn = false;
        return 0;
    }
    l.tracking = false;
    if (GetCapture() == window)
        ReleaseCapture();
    return 0;
}

// ---- Keys ----------------------------------------------------------------------------

int Moved(HWND window, const ListBox& l, WPARAM key) {
    // Needs at least one item, as last would otherwise be -1; OnKeyDown sees to that.
    int last = l.items.Count() - 1, page = VisibleCount(window, l);
    int at = l.items.current;
    switch (key) {
        case VK_UP:
            return at < 0 ? 0 : std::max(0, at - 1);
        case VK_DOWN:
            return std::min(last, at + 1);
        case VK_PRIOR:
            // Paging keeps one row of overlap: with 5 visible, PgUp from item 10 goes to 6 and
            // PgDn from 10 to 14.
            return std::max(0, at - page + 1);
        case VK_NEXT:
            // No selection counts as item 0 here, so the first PgDn with 5 visible goes to 4.
            return std::min(last, std::max(0, at) + page - 1);
        case VK_HOME:
            return 0;
        case VK_END:
            return last;
        default:
            // Other keys give the current index back, so Choose reports no change and the parent
            // hears nothing.
            return at;
    }
}

LRESULT OnKeyDown(HWND window, ListBox& l, WPARAM key) {
    if (l.items.Count() == 0)
        return 0;
    if (Choose(window, l, Moved(window, l, key)))
        NotifyIfAsked(window, l, LBN_SELCHANGE);
    return 0;
}

// A typed character moves to the next item that starts with it.
LRESULT OnChar(HWND window, ListBox& l, WPARAM ch) {
    // Control characters, such as those of Enter and Backspace, are no search text.
    if (ch < 0x20)
        return 0;
    char16_t c = static_cast<char16_t>(ch);
    // The search starts behind the selection, so typing the same letter again steps to the next
    // match and wraps round at the end.
    int i = l.items.FindPrefix(l.items.current, std::u16string_view(&c, 1));
    if (i >= 0 && Choose(window, l, i))
        NotifyIfAsked(window, l, LBN_SELCHANGE);
    return 0;
}

// ---- Messages ------------------------------------------------------------------------

LRESULT OnAddString(HWND window, ListBox& l, LPARAM text) {
    int at = l.items.Add(TextOf(text), StyleOf(window) & LBS_SORT);
    Redraw(window);
    return at;
}

LRESULT OnInsertString(HWND window, ListBox& l, WPARAM index, LPARAM text) {
    // The index decides the place even with LBS_SORT, which OnAddString alone looks at.
    int at = l.items.Insert(static_cast<int>(index), TextOf(text));
    if (at < 0)
        return LB_ERR;
    Redraw(window);
    return at;
}

LRESULT OnDeleteString(HWND window, ListBox& l, WPARAM index) {
    int i = static_cast<int>(index);
    if (!l.items.Valid(i))
        return LB_ERR;
    l.items.Erase(i);
    // One item fewer can leave top past the end: with 10 items, 5 visible and top 5, a delete
    // lowers MaxTop to 4 and top follows.
    ScrollTo(window, l, l.top);
    // Needed as well, since ScrollTo redraws only when top changes.
    Redraw(window);
    return l.items.Count();
}

LRESULT OnResetContent(HWND window, ListBox& l) {
    l.items.Clear();
    l.top = 0;
    Redraw(window);
    return 0;
}

LRESULT OnSetCurSel(HWND window, ListBox& l, WPARAM index) {
    int i = static_cast<int>(index);
    if (i != -1 && !l.items.Valid(i))
        return LB_ERR;
    // The result is dropped on purpose: a selection set by message sends no LBN_SELCHANGE.
    Choose(window, l, i);
    // Clearing with -1 works but also returns LB_ERR, so that value alone doesn't mean failure.
    return i == -1 ? LB_ERR : i;
}

LRESULT OnSetTopIndex(HWND window, ListBox& l, WPARAM index) {
    if (!l.items.Valid(static_cast<int>(index)))
        return LB_ERR;
    // A valid index may still be too large for a top row: asking for 9 of 10 items with 5 visible
    // gives top 5, and the answer is still 0.
    ScrollTo(window, l, static_cast<int>(index));
    return 0;
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW* create, bool dropDown) {
    auto l = std::make_unique<ListBox>();
    // Just the drop-down class reads the creation parameter as its combo box; a plain list box
    // ignores it.
    if (dropDown)
        l->combo = static_cast<HWND>(create->lpCreateParams);
    SetExtension(window, std::move(l));
    return 0;
}

LRESULT ListMessage(HWND window, ListBox& l, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, l);
        case WM_GETDLGCODE:
            // Asks the dialog manager to leave arrows and characters to the list; otherwise it
            // would use them to move between controls and to match mnemonics.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, l, lParam);
        case WM_MOUSEMOVE:
            return OnMouseMove(window, l, lParam);
        case WM_LBUTTONUP:
            return OnLButtonUp(window, l, lParam);
        case WM_KEYDOWN:
            return OnKeyDown(window, l, wParam);
        case WM_CHAR:
            return OnChar(window, l, wParam);
        case LB_ADDSTRING:
            return OnAddString(window, l, lParam);
        case LB_INSERTSTRING:
            return OnInsertString(window, l, wParam, lParam);
        case LB_DELETESTRING:
            return OnDeleteString(window, l, wParam);
        case LB_RESETCONTENT:
            return OnResetContent(window, l);
        case LB_SETCURSEL:
            return OnSetCurSel(window, l, wParam);
        case LB_GETCURSEL:
            return l.items.current;
        case LB_GETTEXT:
            return l.items.CopyTextOf(wParam, lParam);
        case LB_GETTEXTLEN:
            return l.items.LengthOf(wParam);
        case LB_GETCOUNT:
            return l.items.Count();
        case LB_GETTOPINDEX:
            return l.top;
        case LB_SETTOPINDEX:
            return OnSetTopIndex(window, l, wParam);
        case LB_GETITEMDATA:
            return l.items.DataOf(wParam, 0, false);
        case LB_SETITEMDATA:
            return l.items.DataOf(wParam, lParam, true);
        case LB_FINDSTRINGEXACT:
            return l.items.FindExact(static_cast<int>(wParam), TextOf(lParam));
        default:
            return ControlDefault(window, l, message, wParam, lParam);
    }
}

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam), false);
    // Messages that come before WM_CREATE has attached the state find none and get the default
    // handling.
    ListBox* l = Extension<ListBox>(window);
    return l ? ListMessage(window, *l, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

// The drop-down: made by its combo box with the combo as the creation parameter.
LRESULT CALLBACK ComboListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam), true);
    ListBox* l = Extension<ListBox>(window);
    // Tells the combo box that its list window is going, then lets the message take its normal way
    // through ListMessage.
    if (l && message == WM_DESTROY)
        ComboListGone(l->combo, window);
    return l ? ListMessage(window, *l, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Scales the base width to the font's line height, so the bar grows with the text.
int ListScrollWidth(HFONT font) {
    return ScaleToLine(kScrollWidth, LineHeightOf(font));
}

// Both classes share one WNDCLASSW; between the two calls just the procedure and the name change,
// so anything else set on it applies to both.
void RegisterListBoxClasses() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ListBoxProc;
    windowClass.lpszClassName = kListBoxClass;
    RegisterPlatformClass(windowClass);
    windowClass.lpfnWndProc = ComboListProc;
    windowClass.lpszClassName = kComboListClass;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
