// Painting: each window's invalid region, the contexts of GetDC and BeginPaint (drawing
// into the device screen, clipped to what of the window shows), and the handing out of
// uncovered screen areas to the windows that show there. Start reading at InvalidateArea.
#include <algorithm>

#include "platform/core/screen.h"
#include "platform/gdi/gdi_internal.h"
#include "window.h"

namespace qv::user {

// ---- Invalid regions -----------------------------------------------------------------

namespace {

// Repaints the desktop picture where no window shows. Picture and screen share coordinates, so
// each box is copied from its own position to the same position, then reported as damage.
void RestoreDesktop(const Region& area) {
    Screen* screen = CurrentScreen();
    if (!screen || !S().desktop || area.Empty())
        return;
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(area.get()), &count);
    for (int i = 0; i < count; ++i)
        pixman_image_composite32(PIXMAN_OP_SRC, S().desktop, nullptr, screen->Image(), boxes[i].x1,
                                 boxes[i].y1, 0, 0, boxes[i].x1, boxes[i].y1,
                                 boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    screen->AddDamage(area.get());
}

// Adds a screen-coordinate area to a window's invalid region.
void AddInvalid(Window& w, Region area, bool erase) {
    // Invalid regions are kept relative to the window's top left corner, so they stay right when
    // the window moves. The erase flag is sticky: a later request without erase does not cancel an
    // earlier one.
    RECT r = ScreenRect(w);
    area.Intersect(r);
    if (area.Empty())
        return;
    area.Translate(-r.left, -r.top);
    w.invalid.Union(area);
    w.erase = w.erase || erase;
}

}  // namespace

void InvalidateArea(const Region& area) {
    if (area.Empty())
        return;
    // What remains after each shown window has taken its visible part belongs to the desktop. The
    // windows are only marked here and paint later, while the desktop has no procedure of its own
    // and is redrawn at once.
    Region rest = area;
    for (HWND h : WindowsInZOrder()) {
        Window* w = Win(h);
        if (!w || !IsShown(*w))
            continue;
        Region part = VisibleRegion(*w);
        part.Intersect(area);
        if (part.Empty())
            continue;
        AddInvalid(*w, part, true);
        rest.Subtract(part);
    }
    RestoreDesktop(rest);
}

void ClearInvalid(Window& window) {
    window.invalid.Clear();
    window.erase = false;
}

// Drops the parts that have been covered since they were marked, and tells whether anything is
// left to paint. With nothing left, the pending erase goes too.
bool TrimInvalidToVisible(Window& window) {
    if (window.invalid.Empty())
        return false;
    RECT r = ScreenRect(window);
    Region shown = VisibleRegion(window);
    shown.Translate(-r.left, -r.top);
    window.invalid.Intersect(shown);
    if (!window.invalid.Empty())
        return true;
    window.erase = false;
    return false;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// ---- Text helpers --------------------------------------------------------------------

size_t Length(LPCWSTR text) {
    // A null text counts as empty.
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// Folds only the letters a to z, so accented letters must match exactly. A null b equals nothing,
// not even an empty string.
bool EqualNoCase(const std::u16string& a, LPCWSTR b) {
    if (!b || a.size() != Length(b))
        return false;
    auto fold = [](char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

HDC GetDC(HWND window) {
    if (!window) {
        Screen* screen = CurrentScreen();
        if (!screen)
            return nullptr;
        // Without a window the context covers the whole screen, with its origin at the top left.
        Region all(RECT{0, 0, screen->Width(), screen->Height()});
        return gdi::CreateScreenContext(0, 0, all.get());
    }
    Window* w = Win(window);
    if (!w)
        return nullptr;
    RECT r = ScreenRect(*w);
    // The clip is worked out at this moment; a context held while windows move keeps the old one.
    Region visible = VisibleRegion(*w);
    return gdi::CreateScreenContext(r.left, r.top, visible.get());
}

int ReleaseDC(HWND window, HDC dc) {
    return gdi::DestroyScreenContext(dc) ? 1 : 0;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    Window* w = Win(window);
    if (!w || !paint)
        return nullptr;
    *paint = PAINTSTRUCT{};
    RECT r = ScreenRect(*w);
    // Region and erase flag are taken before ClearInvalid wipes them. Clearing must come before
    // WM_ERASEBKGND is sent, so that whatever the handler invalidates stays marked for the next
    // paint.
    Region update = w->invalid;
    update.Translate(r.left, r.top);
    update.Intersect(VisibleRegion(*w));
    bool erase = w->erase;
    paint->rcPaint = w->invalid.Bounds();
    ClearInvalid(*w);
    HDC dc = gdi::CreateScreenContext(r.left, r.top, update.get());
    paint->hdc = dc;
    paint->fErase = TRUE;
    // A nonzero answer means that the window has erased its background, so fErase tells the
    // painter there is nothing left to erase.
    if (erase && !update.Empty())
        paint->fErase = Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint)
        return FALSE;
    // Only the context is left to give back; BeginPaint already cleared the invalid region.
    gdi::DestroyScreenContext(paint->hdc);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (!window) {
        Screen* screen = CurrentScreen();
        if (screen)
            InvalidateArea(Region(RECT{0, 0, screen->Width(), screen->Height()}));
        return TRUE;
    }
    Window* w = Win(window);
    if (!w)
        return FALSE;
    // A hidden window records nothing, yet the call succeeds.
    if (!IsShown(*w))
        return TRUE;
    RECT s = ScreenRect(*w);
    // The rectangle goes to screen coordinates to be cut to the visible part, then back. For a
    // window at (100, 50), {10, 10, 20, 20} becomes {110, 60, 120, 70} for the cut.
    Region area = rect ? Region(RECT{s.left + rect->left, s.top + rect->top, s.left + rect->right,
                                     s.top + rect->bottom})
                       : Region(s);
    area.Intersect(VisibleRegion(*w));
    area.Translate(-s.left, -s.top);
    if (area.Empty())
        return TRUE;
    w->invalid.Union(area);
    w->erase = w->erase || erase;
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    if (rect)
        w->invalid.Subtract(*rect);
    else
        w->invalid.Clear();
    if (w->invalid.Empty())
        w->erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    // This is the bounding box, which can cover more than the region itself. Asking does not
    // validate anything.
    if (rect)
        *rect = w->invalid.Bounds();
    return !w->invalid.Empty();
}

BOOL UpdateWindow(HWND window) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    // The message is sent directly rather than queued, so the window has painted by the time this
    // returns.
    if (IsShown(*w) && TrimInvalidToVisible(*w))
        Send(window, WM_PAINT, 0, 0);
    return TRUE;
}
