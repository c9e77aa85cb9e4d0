// Outlines and fills in the context's pen and brush: Rectangle, Ellipse, Polygon, Polyline
// and FillRect. Each shape is turned into one-pixel-high boxes in context coordinates, which
// are moved to the image, met with the clip and filled. Start at Rectangle.
//
// Pixel rules (L, T, R, B: the box; columns L..R-1 and rows T..B-1 are inside it):
//   - Rectangle: the outline is rows T and B-1 and columns L and R-1; the brush fills
//     the pixels strictly inside it (the whole box when the pen is null).
//   - Ellipse: the ellipse through the centres of the box's outermost pixels. Outline =
//     for every row of the box the pixel nearest to the curve on each side, and for every
//     column the pixel nearest to it at the top and at the bottom (rows cover the steep
//     parts, columns the flat ones, so the outline is connected). Both are mirrored about
//     the box's centre lines, so the outline is symmetric and touches all four sides of the
//     box, never leaving it. The brush fills each row between its two row pixels.
//   - Polygon / Polyline: lines joining the points in order, each covering both end points;
//     on line i along the longer axis the other coordinate is rounded half up from the exact
//     line. A polygon is closed back to its first point and filled even-odd (the platform's
//     default ALTERNATE mode) over the pixel centres inside it.
// Deliberate difference: pens wider than one pixel and dashed pens draw one-pixel solid lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "objects.h"

using namespace qv;
using namespace qv::gdi;

namespace {

// Collects boxes in context coordinates, clipped to the image on entry, and paints them.
class Painter {
public:
    explicit Painter(const Surface& surface)
        : surface_(surface),
          left_(-int64_t{surface.originX}),
          top_(-int64_t{surface.originY}),
          right_(left_ + pixman_image_get_width(surface.image)),
          bottom_(top_ + pixman_image_get_height(surface.image)) {
        pixman_region32_init(&changed_);
    }
    ~Painter() { pixman_region32_fini(&changed_); }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // The image's rectangle in context coordinates; nothing outside it can change.
    int64_t Left() const { return left_; }
    int64_t Top() const { return top_; }
    int64_t Right() const { return right_; }
    int64_t Bottom() const { return bottom_; }

    void Add(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        x1 = std::max(x1, left_);
        y1 = std::max(y1, top_);
        x2 = std::min(x2, right_);
        y2 = std::min(y2, bottom_);
        if (x1 >= x2 || y1 >= y2)
            return;
        boxes_.push_back({static_cast<int32_t>(x1 + surface_.originX),
                          static_cast<int32_t>(y1 + surface_.originY),
                          static_cast<int32_t>(x2 + surface_.originX),
                          static_cast<int32_t>(y2 + surface_.originY)});
    }
    void AddPixel(int64_t x, int64_t y) { Add(x, y, x + 1, y + 1); }

    // Paints the boxes collected since the last call through the clip.
    void Paint(uint32_t pixel) {
        if (boxes_.empty())
            return;
        pixman_region32_t shape;
        pixman_region32_init_rects(&shape, boxes_.data(), static_cast<int>(boxes_.size()));
        boxes_.clear();
        pixman_region32_intersect(&shape, &shape, const_cast<pixman_region32_t*>(surface_.clip));
        FillRegion(surface_.image, &shape, pixel);
        pixman_region32_union(&changed_, &changed_, &shape);
        pixman_region32_fini(&shape);
    }

    void NoteDone() { NoteChanged(surface_, &changed_); }

private:
    const Surface& surface_;
    int64_t left_, top_, right_, bottom_;
    std::vector<pixman_box32_t> boxes_;
    pixman_region32_t changed_;
};

// The colour to outline with, or false for a null pen (or none selected).
bool PenPixel(const Context& context, uint32_t& pixel) {
    const Pen* pen = Lookup<Pen>(context.pen);
    if (!pen || pen->style == PS_NULL)
        return false;
    pixel = PixelOf(pen->color);
    return true;
}

bool BrushPixel(HBRUSH handle, uint32_t& pixel) {
    const Brush* brush = Lookup<Brush>(handle);
    if (!brush || brush->hollow)
        return false;
    pixel = PixelOf(brush->color);
    return true;
}

// i * delta / steps rounded half up, for 0 <= i <= steps and |delta| <= steps, without
// overflow for any pair of 32-bit end points.
int64_t RoundedStep(int64_t i, int64_t delta, int64_t steps) {
    const uint64_t n = static_cast<uint64_t>(i) * static_cast<uint64_t>(std::llabs(delta));
    const uint64_t d = static_cast<uint64_t>(steps);
    const uint64_t q = n / d;
    const uint64_t twiceRest = 2 * (n % d);
    if (delta >= 0)
        return static_cast<int64_t>(q + (twiceRest >= d ? 1 : 0));
    return -static_cast<int64_t>(q + (twiceRest > d ? 1 : 0));
}

// A line covering both end points. Only the steps whose major coordinate lies inside the
// image are walked, so a line far larger than the image costs no more than one across it.
void AddLine(Painter& painter, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = alongX ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) {
        painter.AddPixel(x0, y0);
        return;
    }
    const int64_t major0 = alongX ? x0 : y0;
    const int64_t sign = (alongX ? dx : dy) > 0 ? 1 : -1;
    const int64_t minorDelta = alongX ? dy : dx;
    const int64_t lo = alongX ? painter.Left() : painter.Top();
    const int64_t hi = alongX ? painter.Right() : painter.Bottom();
    // Steps i with lo <= major0 + sign * i < hi.
    int64_t first = sign > 0 ? lo - major0 : major0 - (hi - 1);
    int64_t last = sign > 0 ? hi - 1 - major0 : major0 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, steps);
    for (int64_t i = first; i <= last; ++i) {
        const int64_t major = major0 + sign * i;
        const int64_t minor = (alongX ? y0 : x0) + RoundedStep(i, minorDelta, steps);
        if (alongX)
            painter.AddPixel(major, minor);
        else
            painter.AddPixel(minor, major);
    }
}

void AddPolyline(Painter& painter, const POINT* points, int count, bool closed) {
    for (int i = 0; i + 1 < count; ++i)
        AddLine(painter, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    if (closed)
        AddLine(painter, points[count - 1].x, points[count - 1].y, points[0].x, points[0].y);
}

// Even-odd fill over pixel centres: a pixel is inside when a ray from its centre crosses
// the polygon's edges an odd number of times.
void AddPolygonFill(Painter& painter, const POINT* points, int count) {
    int64_t minY = points[0].y;
    int64_t maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minY = std::min<int64_t>(minY, points[i].y);
        maxY = std::max<int64_t>(maxY, points[i].y);
    }
    minY = std::max(minY, painter.Top());
    maxY = std::min(maxY, painter.Bottom());
    std::vector<double> crossings;
    for (int64_t y = minY; y < maxY; ++y) {
        const double centre = static_cast<double>(y) + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % count];
            if (a.y == b.y)
                continue;
            const int64_t low = std::min(a.y, b.y);
            const int64_t high = std::max(a.y, b.y);
            if (y < low || y >= high)
                continue;
            const double run = static_cast<double>(b.x) - a.x;
            const double rise = static_cast<double>(b.y) - a.y;
            crossings.push_back(a.x + (centre - a.y) * run / rise);
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const double from = std::clamp(std::ceil(crossings[i] - 0.5), -1e15, 1e15);
            const double to = std::clamp(std::ceil(crossings[i + 1] - 0.5), -1e15, 1e15);
            painter.Add(static_cast<int64_t>(from), y, static_cast<int64_t>(to), y + 1);
        }
    }
}

// Ellipse geometry in doubled coordinates, where the box's centre is at 0 and the outermost
// pixel centres are at -a..a across and -b..b down (a = 2 * the half-width between those
// centres). Offsets on a row have the parity of a, offsets on a column that of b.
constexpr int64_t kMaxEllipseSide = 32768;  // keeps the squared products inside 64 bits

// The offset of parity `extent` in 0..extent nearest to extent * sqrt(1 - (t / span)^2),
// ties away from the centre: the largest o with (o - 1)^2 * span^2 <= extent^2 * (span^2 - t^2).
int64_t NearestOffset(int64_t extent, int64_t span, int64_t t) {
    if (span == 0)
        return extent;
    const int64_t parity = extent & 1;
    const int64_t limit = extent * extent * (span * span - t * t);
    auto fits = [&](int64_t o) { return (o - 1) * (o - 1) * span * span <= limit; };
    const double exact = std::sqrt(static_cast<double>(limit)) / static_cast<double>(span);
    int64_t o = parity + 2 * std::llround((exact - static_cast<double>(parity)) / 2.0);
    o = std::clamp(o, parity, extent);
    while (o + 2 <= extent && fits(o + 2))
        o += 2;
    while (o > parity && !fits(o))
        o -= 2;
    return o;
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Surface surface;
    if (!SurfaceOf(dc, surface))
        return FALSE;
    int64_t l = std::min(left, right), r = std::max(left, right);
    int64_t t = std::min(top, bottom), b = std::max(top, bottom);
    if (l == r || t == b)
        return TRUE;
    Painter painter(surface);
    uint32_t pen = 0, brush = 0;
    const bool outlined = PenPixel(*surface.context, pen);
    if (BrushPixel(surface.context->brush, brush)) {
        if (outlined)
            painter.Add(l + 1, t + 1, r - 1, b - 1);
        else
            painter.Add(l, t, r, b);
        painter.Paint(brush);
    }
    if (outlined) {
        painter.Add(l, t, r, t + 1);
        painter.Add(l, b - 1, r, b);
        painter.Add(l, t, l + 1, b);
        painter.Add(r - 1, t, r, b);
        painter.Paint(pen);
    }
    painter.NoteDone();
    return TRUE;
}

// Deliberate difference: boxes wider or higher than 32768 pixels are refused.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    Surface surface;
    if (!SurfaceOf(dc, surface))
        return FALSE;
    const int64_t l = std::min(left, right), r = std::max(left, right);
    const int64_t t = std::min(top, bottom), b = std::max(top, bottom);
    if (r - l > kMaxEllipseSide || b - t > kMaxEllipseSide)
        return FALSE;
    if (l == r || t == b)
        return TRUE;
    const int64_t a = r - l - 1;        // doubled half-width between the outermost centres
    const int64_t h = b - t - 1;        // the same, down
    const int64_t centreX = l + r - 1;  // doubled centre
    const int64_t centreY = t + b - 1;
    Painter painter(surface);
    uint32_t pen = 0, brush = 0;
    const bool outlined = PenPixel(*surface.context, pen);
    const int64_t rowFirst = std::max(t, painter.Top());
    const int64_t rowLast = std::min(b, painter.Bottom());
    if (BrushPixel(surface.context->brush, brush)) {
        for (int64_t y = rowFirst; y < rowLast; ++y) {
            const int64_t o = NearestOffset(a, h, 2 * y - centreY);
            painter.Add((centreX - o) / 2, y, (centreX + o) / 2 + 1, y + 1);
        }
        painter.Paint(brush);
    }
    if (outlined) {
        for (int64_t y = rowFirst; y < rowLast; ++y) {
            const int64_t o = NearestOffset(a, h, 2 * y - centreY);
            painter.AddPixel((centreX - o) / 2, y);
            painter.AddPixel((centreX + o) / 2, y);
        }
        const int64_t columnLast = std::min(r, painter.Right());
        for (int64_t x = std::max(l, painter.Left()); x < columnLast; ++x) {
            const int64_t o = NearestOffset(h, a, 2 * x - centreX);
            painter.AddPixel(x, (centreY - o) / 2);
            painter.AddPixel(x, (centreY + o) / 2);
        }
        painter.Paint(pen);
    }
    painter.NoteDone();
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    Surface surface;
    if (!points || count < 2 || !SurfaceOf(dc, surface))
        return FALSE;
    Painter painter(surface);
    uint32_t pen = 0, brush = 0;
    if (BrushPixel(surface.context->brush, brush)) {
        AddPolygonFill(painter, points, count);
        painter.Paint(brush);
    }
    if (PenPixel(*surface.context, pen)) {
        AddPolyline(painter, points, count, true);
        painter.Paint(pen);
    }
    painter.NoteDone();
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    Surface surface;
    if (!points || count < 2 || !SurfaceOf(dc, surface))
        return FALSE;
    Painter painter(surface);
    uint32_t pen = 0;
    if (PenPixel(*surface.context, pen)) {
        AddPolyline(painter, points, count, false);
        painter.Paint(pen);
    }
    painter.NoteDone();
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Surface surface;
    if (!rect || !SurfaceOf(dc, surface) || !Lookup<Brush>(brush))
        return 0;
    uint32_t pixel = 0;
    if (BrushPixel(brush, pixel) && rect->left < rect->right && rect->top < rect->bottom) {
        Painter painter(surface);
        painter.Add(rect->left, rect->top, rect->right, rect->bottom);
        painter.Paint(pixel);
        painter.NoteDone();
    }
    return 1;
}
