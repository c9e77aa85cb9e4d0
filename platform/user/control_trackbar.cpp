// The trackbar ("msctls_trackbar32"), horizontal: a channel with a thumb at the position
// within the range. The stylus drags the thumb (TB_THUMBTRACK, then TB_THUMBPOSITION) or,
// beside it, pages towards the stylus as long as it is held there; the arrows step a line,
// PgUp/PgDn a page, Home/End go to the ends. Each change is told to the parent as WM_HSCROLL with
// its TB_* code, and TB_ENDTRACK when the stylus lifts or the key is released. Start reading at
// TrackbarProc.
#include <algorithm>
#include <memory>

#include "controls.h"

namespace qv::user {

namespace {

// At the base line height; they grow with the font.
constexpr int kThumbHalf = 4;  // the thumb is 2 * kThumbHalf + 1 wide
constexpr int kMargin = 2;     // between the control's edge and the thumb at an end
constexpr int kChannelHeight = 4;
constexpr int kTickLength = 3;
constexpr UINT_PTR kPageTimer = 1;
constexpr UINT kPageRepeatMs = 250;  // while the stylus is held beside the thumb

struct Trackbar : ControlState {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int line = 1;
    int page = 20;
    bool pageSet = false;  // TBM_SETPAGESIZE given; else a fifth of the range
    bool dragging = false;
    int grab = 0;  // where in the thumb the stylus holds it
    bool paging = false;
    int pageAt = 0;  // where the stylus holds, paging towards it
};

bool HasTicks(HWND window) {
    return !(StyleOf(window) & TBS_NOTICKS);
}

// The span of thumb centres, first to last, in client pixels, and the sizes at the font.
struct Track {
    int first;
    int last;
    int top;     // of the thumb
    int bottom;  // of the thumb
    int half;    // of the thumb's width, its centre column left out
    int channel;
    int tick;
};

Track TrackOf(HWND window, const Trackbar& b) {
    RECT client;
    GetClientRect(window, &client);
    int line = LineHeightOf(b.font);
    int half = ScaleToLine(kThumbHalf, line), margin = ScaleToLine(kMargin, line);
    int tick = ScaleToLine(kTickLength, line);
    int ticks = HasTicks(window) ? tick + 1 : 0;
    int top = margin, bottom = std::max<int>(top + 5, client.bottom - margin - ticks);
    return Track{margin + half, std::max<int>(margin + half, client.right - 1 - margin - half),
                 top,           bottom,
                 half,          ScaleToLine(kChannelHeight, line),
                 tick};
}

// The column of a position's thumb centre: the one mapping from positions to pixels, which
// drawing and dragging both use.
int CentreOf(const Track& t, const Trackbar& b, int position) {
    int range = b.maximum - b.minimum;
    if (range <= 0)
        return t.first;
    return t.first + static_cast<int>(static_cast<int64_t>(position - b.minimum) *
                                      (t.last - t.first) / range);
}

// The position for a stylus at column x: of the columns where thumbs are drawn the nearest
// (of two as near, the right one), and of the positions drawn there the one nearest x's place
// in proportion (so that the ends give the ends). A drag onto a drawn thumb gives a position
// drawn there: itself, where the track has a column for every position.
int PositionAt(const Track& t, const Trackbar& b, int x) {
    int64_t span = t.last - t.first, range = b.maximum - b.minimum;
    if (span <= 0 || range <= 0)
        return b.minimum;
    int64_t offset = std::max<int64_t>(0, std::min<int64_t>(span, x - t.first));
    // This position is drawn at or left of x, the next at or right of it.
    int below = b.minimum + static_cast<int>(offset * range / span);
    int64_t column = CentreOf(t, b, below) - t.first;
    if (below < b.maximum) {
        int64_t next = CentreOf(t, b, below + 1) - t.first;
        if (next - offset <= offset - column)
            column = next;
    }
    // The first position drawn at or right of a column.
    auto firstAt = [&](int64_t at) { return b.minimum + (at * range + span - 1) / span; };
    int64_t nearest = b.minimum + (offset * range + span / 2) / span;
    return static_cast<int>(std::clamp(nearest, firstAt(column),
                                       std::min<int64_t>(b.maximum, firstAt(column + 1) - 1)));
}

RECT ThumbOf(HWND window, const Trackbar& b) {
    Track t = TrackOf(window, b);
    int centre = CentreOf(t, b, b.position);
    return RECT{centre - t.half, t.top, centre + t.half + 1, t.bottom};
}

int PageSize(const Trackbar& b) {
    return b.pageSet ? b.page : std::max(1, (b.maximum - b.minimum) / 5);
}

// ---- Painting ------------------------------------------------------------------------

void DrawTicks(HDC dc, HWND window, const Trackbar& b, const Track& t, COLORREF color) {
    int y = t.bottom + 1;
    auto tick = [&](int position) {
        int x = CentreOf(t, b, position);
        FillSolid(dc, RECT{x, y, x + 1, y + t.tick}, color);
    };
    tick(b.minimum);
    tick(b.maximum);
    int range = b.maximum - b.minimum;
    // Every value only while the ticks stay two pixels apart or more.
    if ((StyleOf(window) & TBS_AUTOTICKS) && range > 0 && (t.last - t.first) / range >= 2)
        for (int p = b.minimum + 1; p < b.maximum; ++p)
            tick(p);
}

LRESULT OnPaint(HWND window, const Trackbar& b) {
    ControlPaint paint(window, b.font);
    HDC dc = paint.dc();
    COLORREF frame = IsWindowEnabled(window) ? kControlFrame : kControlGrey;
    FillSolid(dc, paint.client(), kControlBack);
    Track t = TrackOf(window, b);
    int middle = (t.top + t.bottom) / 2;
    RECT channel{t.first - t.half, middle - t.channel / 2, t.last + t.half + 1,
                 middle - t.channel / 2 + t.channel};
    FrameSolid(dc, channel, frame);
    if (HasTicks(window))
        DrawTicks(dc, window, b, t, frame);
    RECT thumb = ThumbOf(window, b);
    FillSolid(dc, thumb, b.dragging ? kControlText : kControlBack);
    FrameSolid(dc, thumb, frame);
    if (GetFocus() == window)
        FocusFrame(dc, paint.client());
    return 0;
}

// ---- Changes -------------------------------------------------------------------------

void Scrolled(HWND window, WORD code, int position) {
    SendMessageW(GetParent(window), WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(window));
}

int Clamp(const Trackbar& b, int position) {
    return std::max(b.minimum, std::min(b.maximum, position));
}

// Moves the thumb; returns whether it moved.
bool MoveTo(HWND window, Trackbar& b, int position) {
    position = Clamp(b, position);
    if (position == b.position)
        return false;
    b.position = position;
    Redraw(window);
    return true;
}

// A step by the keys or a page by the stylus, told with its code even at an end.
void StepBy(HWND window, Trackbar& b, WORD code, int position) {
    MoveTo(window, b, position);
    Scrolled(window, code, 0);
}

// ---- The stylus ----------------------------------------------------------------------

// A page towards the held stylus, until the thumb reaches it.
void PageTowardsStylus(HWND window, Trackbar& b) {
    RECT thumb = ThumbOf(window, b);
    if (b.pageAt < thumb.left)
        StepBy(window, b, TB_PAGEUP, b.position - PageSize(b));
    else if (b.pageAt >= thumb.right)
        StepBy(window, b, TB_PAGEDOWN, b.position + PageSize(b));
}

LRESULT OnTimer(HWND window, Trackbar& b, WPARAM id) {
    if (id == kPageTimer && b.paging)
        PageTowardsStylus(window, b);
    return 0;
}

LRESULT OnLButtonDown(HWND window, Trackbar& b, LPARAM lParam) {
    SetFocus(window);
    Trackbar* again = Extension<Trackbar>(window);
    if (!again)
        return 0;
    POINT p = PointOf(lParam);
    RECT thumb = ThumbOf(window, *again);
    SetCapture(window);
    if (p.x >= thumb.left && p.x < thumb.right) {
        again->dragging = true;
        again->grab = p.x - (thumb.left + thumb.right - 1) / 2;
        Redraw(window);
        return 0;
    }
    again->paging = true;
    again->pageAt = p.x;
    SetTimer(window, kPageTimer, kPageRepeatMs, nullptr);
    PageTowardsStylus(window, *again);
    return 0;
}

LRESULT OnMouseMove(HWND window, Trackbar& b, LPARAM lParam) {
    if (b.paging)
        b.pageAt = PointOf(lParam).x;
    if (!b.dragging)
        return 0;
    int position = PositionAt(TrackOf(window, b), b, PointOf(lParam).x - b.grab);
    if (MoveTo(window, b, position))
        Scrolled(window, TB_THUMBTRACK, b.position);
    return 0;
}

LRESULT OnLButtonUp(HWND window, Trackbar& b) {
    if (GetCapture() == window)
        ReleaseCapture();
    KillTimer(window, kPageTimer);
    bool dragged = b.dragging;
    if (!dragged && !b.paging)
        return 0;
    b.dragging = b.paging = false;
    Redraw(window);
    if (dragged)
        Scrolled(window, TB_THUMBPOSITION, b.position);
    if (IsWindow(window))
        Scrolled(window, TB_ENDTRACK, 0);
    return 0;
}

// ---- Keys ----------------------------------------------------------------------------

// clang-format off
struct KeyStep {
    WPARAM key;
    WORD code;     // told to the parent
    int lines;     // steps of the line size (-1 towards the minimum)
    int pages;     // steps of the page size
    int end;       // -1 the minimum, 1 the maximum, 0 neither
};
constexpr KeyStep kKeySteps[] = {
    {VK_LEFT,  TB_LINEUP,    -1,  0,  0},
    {VK_UP,    TB_LINEUP,    -1,  0,  0},
    {VK_RIGHT, TB_LINEDOWN,   1,  0,  0},
    {VK_DOWN,  TB_LINEDOWN,   1,  0,  0},
    {VK_PRIOR, TB_PAGEUP,     0, -1,  0},
    {VK_NEXT,  TB_PAGEDOWN,   0,  1,  0},
    {VK_HOME,  TB_TOP,        0,  0, -1},
    {VK_END,   TB_BOTTOM,     0,  0,  1},
};
// clang-format on

const KeyStep* StepFor(WPARAM key) {
    for (const KeyStep& step : kKeySteps)
        if (step.key == key)
            return &step;
    return nullptr;
}

LRESULT OnKeyDown(HWND window, Trackbar& b, WPARAM key) {
    const KeyStep* step = StepFor(key);
    if (!step)
        return 0;
    int to = step->end < 0   ? b.minimum
             : step->end > 0 ? b.maximum
                             : b.position + step->lines * b.line + step->pages * PageSize(b);
    StepBy(window, b, step->code, to);
    return 0;
}

LRESULT OnKeyUp(HWND window, WPARAM key) {
    if (StepFor(key))
        Scrolled(window, TB_ENDTRACK, 0);
    return 0;
}

// ---- Messages ------------------------------------------------------------------------

LRESULT SetRange(HWND window, Trackbar& b, int minimum, int maximum, WPARAM redraw) {
    b.minimum = minimum;
    b.maximum = std::max(minimum, maximum);
    b.position = Clamp(b, b.position);
    if (redraw)
        Redraw(window);
    return 0;
}

LRESULT OnSetPos(HWND window, Trackbar& b, WPARAM redraw, LPARAM position) {
    b.position = Clamp(b, static_cast<int>(position));
    if (redraw)
        Redraw(window);
    return 0;
}

LRESULT OnSetPageSize(Trackbar& b, LPARAM size) {
    int old = PageSize(b);
    b.page = static_cast<int>(size);
    b.pageSet = true;
    return old;
}

LRESULT OnSetLineSize(Trackbar& b, LPARAM size) {
    int old = b.line;
    b.line = static_cast<int>(size);
    return old;
}

LRESULT OnCreate(HWND window) {
    SetExtension(window, std::make_unique<Trackbar>());
    return 0;
}

LRESULT TrackbarMessage(HWND window, Trackbar& b, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, b);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, b, lParam);
        case WM_MOUSEMOVE:
            return OnMouseMove(window, b, lParam);
        case WM_LBUTTONUP:
            return OnLButtonUp(window, b);
        case WM_TIMER:
            return OnTimer(window, b, wParam);
        case WM_KEYDOWN:
            return OnKeyDown(window, b, wParam);
        case WM_KEYUP:
            return OnKeyUp(window, wParam);
        case TBM_GETPOS:
            return b.position;
        case TBM_GETRANGEMIN:
            return b.minimum;
        case TBM_GETRANGEMAX:
            return b.maximum;
        case TBM_SETPOS:
            return OnSetPos(window, b, wParam, lParam);
        case TBM_SETRANGE:
            return SetRange(window, b, static_cast<SHORT>(LOWORD(lParam)),
                            static_cast<SHORT>(HIWORD(lParam)), wParam);
        case TBM_SETRANGEMIN:
            return SetRange(window, b, static_cast<int>(lParam), b.maximum, wParam);
        case TBM_SETRANGEMAX:
            return SetRange(window, b, b.minimum, static_cast<int>(lParam), wParam);
        case TBM_SETPAGESIZE:
            return OnSetPageSize(b, lParam);
        case TBM_GETPAGESIZE:
            return PageSize(b);
        case TBM_SETLINESIZE:
            return OnSetLineSize(b, lParam);
        case TBM_GETLINESIZE:
            return b.line;
        default:
            return ControlDefault(window, b, message, wParam, lParam);
    }
}

LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window);
    Trackbar* b = Extension<Trackbar>(window);
    return b ? TrackbarMessage(window, *b, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterTrackbarClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TrackbarProc;
    windowClass.lpszClassName = TRACKBAR_CLASSW;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
