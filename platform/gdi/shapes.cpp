// Outlines and fills in the context's pen and brush: Rectangle, Ellipse, Polygon, Polyline
// and FillRect. Each shape is turned into boxes in context coordinates (one row high for
// curves, lines and polygon fills), which are moved to the image, met with the clip and
// filled. Start at Rectangle.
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
#include <utility>
#include <vector>

#include "objects.h"
#include "platform/core/region.h"

using namespace qv;
using namespace qv::gdi;

namespace {

// Collects boxes in context coordinates, clipped to the image on entry, and paints them.
// Outlines and polygon fills give one-row boxes (single pixels, line runs, fill spans): those
// are painted as the spans of each row, clipped to the clip's boxes of that row as they are
// walked, so a curve costs its rows, not a region of one box a pixel. Larger boxes (a
// rectangle's edges, a filled box) go through a region.
class Painter {
public:
    explicit Painter(const Surface& surface)
        : surface_(surface),
          left_(-int64_t{surface.originX}),
          top_(-int64_t{surface.originY}),
          right_(left_ + pixman_image_get_width(surface.image)),
          bottom_(top_ + pixman_image_get_height(surface.image)) {}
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
        oneRow_ = oneRow_ && y2 == y1 + 1;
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
        if (oneRow_) {
            PaintSortedRows(pixel);
        } else {
            pixman_region32_t shape;
            pixman_region32_init_rects(&shape, boxes_.data(), static_cast<int>(boxes_.size()));
            pixman_region32_intersect(&shape, &shape,
                                      const_cast<pixman_region32_t*>(surface_.clip));
            FillRegion(surface_.image, &shape, pixel);
            NoteChanged(surface_, &shape);
            pixman_region32_fini(&shape);
        }
        boxes_.clear();
        oneRow_ = true;
    }

    // Rows painted as they come, for a figure that knows each row's spans: StartRows with
    // the figure's bounds [x1, x2) x [y1, y2) in context coordinates, then Row for rows in
    // increasing order, then FinishRows.
    void StartRows(uint32_t pixel, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        pixel_ = pixel;
        int count = 0;
        clip_ = pixman_region32_rectangles(const_cast<pixman_region32_t*>(surface_.clip), &count);
        clipEnd_ = clip_ + count;
        direct_ = PIXMAN_FORMAT_BPP(pixman_image_get_format(surface_.image)) == 32;
        bits_ = reinterpret_cast<uint8_t*>(pixman_image_get_data(surface_.image));
        stride_ = pixman_image_get_stride(surface_.image);
        painted_.clear();
        lastRowStart_ = lastRowEnd_ = 0;
        // A figure wholly inside the image and the clip (a lens outline on an unobscured
        // window) needs no clipping: every merged span lies inside one box of the clip.
        open_ = false;
        if (direct_ && x1 >= left_ && y1 >= top_ && x2 <= right_ && y2 <= bottom_ && x1 < x2 &&
            y1 < y2) {
            pixman_box32_t bounds{static_cast<int32_t>(x1 + surface_.originX),
                                  static_cast<int32_t>(y1 + surface_.originY),
                                  static_cast<int32_t>(x2 + surface_.originX),
                                  static_cast<int32_t>(y2 + surface_.originY)};
            open_ = pixman_region32_contains_rectangle(
                        const_cast<pixman_region32_t*>(surface_.clip), &bounds) == PIXMAN_REGION_IN;
        }
    }
    // Row y's spans [x1, x2) in context coordinates, in any order, overlapping or not; for
    // an open figure, inside its bounds.
    void Row(int64_t y, const std::pair<int64_t, int64_t>* spans, int count) {
        pixman_box32_t row[4];
        int n = 0;
        const int32_t top = static_cast<int32_t>(y + surface_.originY);
        if (open_) {
            for (int i = 0; i < count && n < 4; ++i)
                if (spans[i].first < spans[i].second)
                    row[n++] = {static_cast<int32_t>(spans[i].first + surface_.originX), top,
                                static_cast<int32_t>(spans[i].second + surface_.originX), top + 1};
        } else {
            if (y < top_ || y >= bottom_)
                return;
            for (int i = 0; i < count && n < 4; ++i) {
                const int64_t x1 = std::max(spans[i].first, left_);
                const int64_t x2 = std::min(spans[i].second, right_);
                if (x1 < x2)
                    row[n++] = {static_cast<int32_t>(x1 + surface_.originX), top,
                                static_cast<int32_t>(x2 + surface_.originX), top + 1};
            }
        }
        SortByLeft(row, row + n);
        PaintRow(top, row, row + n);
    }
    // A point of the context in the image.
    int32_t ImageX(int64_t x) const { return static_cast<int32_t>(x + surface_.originX); }
    int32_t ImageY(int64_t y) const { return static_cast<int32_t>(y + surface_.originY); }
    // Whether the figure of the last StartRows is open: then OpenRow may paint its rows.
    bool Open() const { return open_; }
    // Row y (image coordinates) of an open figure as spans [x1, x2) (image coordinates) in
    // increasing order, apart.
    void OpenRow(int32_t y, const std::pair<int32_t, int32_t>* spans, int count) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits_ + ptrdiff_t{y} * stride_);
        for (int i = 0; i < count; ++i)
            for (int32_t x = spans[i].first; x < spans[i].second; ++x)
                row[x] = pixel_;
        // Joined to the row above when it is the same (as JoinRow), else new boxes.
        bool same = count != 0 && static_cast<size_t>(count) == lastRowEnd_ - lastRowStart_ &&
                    painted_[lastRowStart_].y2 == y;
        for (int i = 0; same && i < count; ++i)
            same = painted_[lastRowStart_ + i].x1 == spans[i].first &&
                   painted_[lastRowStart_ + i].x2 == spans[i].second;
        if (same) {
            for (size_t k = lastRowStart_; k < lastRowEnd_; ++k)
                painted_[k].y2 = y + 1;
        } else if (count != 0) {
            lastRowStart_ = painted_.size();
            for (int i = 0; i < count; ++i)
                painted_.push_back({spans[i].first, y, spans[i].second, y + 1});
            lastRowEnd_ = painted_.size();
        }
    }
    // Room for the boxes of that many rows of as many spans, ahead of painting them.
    void ReserveRows(size_t rows, size_t spans) { painted_.reserve(rows * spans); }
    void FinishRows() {
        qv::Region shape;
        SetRegionBands(shape.get(), painted_.data(), painted_.size());
        NoteChanged(surface_, shape.get());
    }

private:
    // A row holds a few boxes: sorted by insertion.
    static void SortByLeft(pixman_box32_t* first, pixman_box32_t* last) {
        for (pixman_box32_t* i = first + 1; i < last; ++i)
            for (pixman_box32_t* j = i; j != first && (j - 1)->x1 > j->x1; --j)
                std::swap(*(j - 1), *j);
    }

    // The one-row boxes sorted into rows (counting by row, then by x within a row) and
    // painted row by row.
    void PaintSortedRows(uint32_t pixel) {
        int32_t top = boxes_[0].y1, bottom = top, left = boxes_[0].x1, right = boxes_[0].x2;
        for (const pixman_box32_t& b : boxes_) {
            top = std::min(top, b.y1);
            bottom = std::max(bottom, b.y1);
            left = std::min(left, b.x1);
            right = std::max(right, b.x2);
        }
        rowStart_.assign(static_cast<size_t>(bottom - top) + 2, 0);
        for (const pixman_box32_t& b : boxes_)
            ++rowStart_[static_cast<size_t>(b.y1 - top) + 1];
        for (size_t r = 1; r < rowStart_.size(); ++r)
            rowStart_[r] += rowStart_[r - 1];
        sorted_.resize(boxes_.size());
        fillAt_.assign(rowStart_.begin(), rowStart_.end() - 1);
        for (const pixman_box32_t& b : boxes_)
            sorted_[fillAt_[static_cast<size_t>(b.y1 - top)]++] = b;
        StartRows(pixel, int64_t{left} - surface_.originX, int64_t{top} - surface_.originY,
                  int64_t{right} - surface_.originX, int64_t{bottom} + 1 - surface_.originY);
        for (int32_t y = top; y <= bottom; ++y) {
            pixman_box32_t* first = sorted_.data() + rowStart_[static_cast<size_t>(y - top)];
            pixman_box32_t* last = sorted_.data() + rowStart_[static_cast<size_t>(y - top) + 1];
            if (first == last)
                continue;
            SortByLeft(first, last);
            PaintRow(y, first, last);
        }
        FinishRows();
    }

    // Row y (image coordinates) of boxes sorted by x1, inside the image: merged into spans,
    // clipped to the clip's boxes of that row, filled. What was filled goes to painted_ as
    // y-x bands, a row equal to the one above it joined to it. Rows come in increasing y.
    void PaintRow(int32_t y, const pixman_box32_t* first, const pixman_box32_t* last) {
        const size_t rowFirst = painted_.size();
        if (open_)
            PaintOpenRow(y, first, last);
        else
            PaintClippedRow(y, first, last);
        JoinRow(y, rowFirst);
    }

    // An open figure's row: the merged spans are what changes.
    void PaintOpenRow(int32_t y, const pixman_box32_t* first, const pixman_box32_t* last) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits_ + ptrdiff_t{y} * stride_);
        for (const pixman_box32_t* b = first; b != last;) {
            int32_t x1 = b->x1, x2 = b->x2;
            for (++b; b != last && b->x1 <= x2; ++b)
                x2 = std::max(x2, b->x2);
            std::fill(row + x1, row + x2, pixel_);
            painted_.push_back({x1, y, x2, y + 1});
        }
    }

    void PaintClippedRow(int32_t y, const pixman_box32_t* first, const pixman_box32_t* last) {
        // The clip's band holding row y: bands come in y order, rows too.
        while (clip_ != clipEnd_ && clip_->y2 <= y)
            ++clip_;
        const pixman_box32_t* band = clip_;
        const pixman_box32_t* bandEnd = band;
        while (bandEnd != clipEnd_ && bandEnd->y1 == band->y1)
            ++bandEnd;
        if (band == clipEnd_ || band->y1 > y)
            return;
        const pixman_box32_t* c = band;
        for (const pixman_box32_t* b = first; b != last;) {
            int32_t x1 = b->x1, x2 = b->x2;
            for (++b; b != last && b->x1 <= x2; ++b)
                x2 = std::max(x2, b->x2);
            while (c != bandEnd && c->x2 <= x1)
                ++c;
            for (const pixman_box32_t* k = c; k != bandEnd && k->x1 < x2; ++k) {
                const int32_t from = std::max(x1, k->x1), to = std::min(x2, k->x2);
                if (direct_)
                    std::fill_n(reinterpret_cast<uint32_t*>(bits_ + ptrdiff_t{y} * stride_) + from,
                                to - from, pixel_);
                else
                    for (int32_t x = from; x < to; ++x)
                        StorePixel(surface_.image, x, y, pixel_);
                painted_.push_back({from, y, to, y + 1});
            }
        }
    }

    // A row (painted_ from rowFirst on) the same as the one above it and touching it
    // lengthens that row's boxes.
    void JoinRow(int32_t y, size_t rowFirst) {
        const size_t count = painted_.size() - rowFirst;
        bool same =
            count != 0 && count == lastRowEnd_ - lastRowStart_ && painted_[lastRowStart_].y2 == y;
        for (size_t k = 0; same && k < count; ++k)
            same = painted_[lastRowStart_ + k].x1 == painted_[rowFirst + k].x1 &&
                   painted_[lastRowStart_ + k].x2 == painted_[rowFirst + k].x2;
        if (same) {
            painted_.resize(rowFirst);
            for (size_t k = lastRowStart_; k < lastRowEnd_; ++k)
                painted_[k].y2 = y + 1;
        } else if (count != 0) {
            lastRowStart_ = rowFirst;
            lastRowEnd_ = painted_.size();
        }
    }

    const Surface& surface_;
    int64_t left_, top_, right_, bottom_;
    std::vector<pixman_box32_t> boxes_;
    bool oneRow_ = true;  // every box collected since the last paint is one row high
    std::vector<pixman_box32_t> sorted_, painted_;
    std::vector<size_t> rowStart_, fillAt_;
    // While painting rows: the pixel, the clip's boxes from the current band on, the image,
    // and the painted_ boxes of the last row painted.
    uint32_t pixel_ = 0;
    const pixman_box32_t* clip_ = nullptr;
    const pixman_box32_t* clipEnd_ = nullptr;
    bool direct_ = false;
    bool open_ = false;  // the figure lies inside the image and the clip
    uint8_t* bits_ = nullptr;
    int stride_ = 0;
    size_t lastRowStart_ = 0, lastRowEnd_ = 0;
};

// Pixels of a curve or a line walked in order: those of one row that lie next to each other
// join one box, so the flat parts come as runs rather than single pixels.
class RowRun {
public:
    explicit RowRun(Painter& painter) : painter_(painter) {}
    ~RowRun() { Flush(); }
    RowRun(const RowRun&) = delete;
    RowRun& operator=(const RowRun&) = delete;

    void Add(int64_t x, int64_t y) {
        if (x2_ > x1_ && y == y_ && (x == x2_ || x == x1_ - 1)) {
            x1_ = std::min(x1_, x);
            x2_ = std::max(x2_, x + 1);
            return;
        }
        Flush();
        x1_ = x;
        x2_ = x + 1;
        y_ = y;
    }

private:
    void Flush() {
        if (x2_ > x1_)
            painter_.Add(x1_, y_, x2_, y_ + 1);
        x2_ = x1_;
    }

    Painter& painter_;
    int64_t x1_ = 0, x2_ = 0, y_ = 0;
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

// The pixels of a line covering both end points, in order from (x0, y0): visit(x, y) for
// the steps whose major coordinate lies in [lo, hi) (the image's extent along the longer
// axis), so a line far larger than the image costs no more than one across it.
template <class Visit>
void WalkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t loX, int64_t hiX, int64_t loY,
              int64_t hiY, Visit visit) {
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = alongX ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) {
        visit(x0, y0);
        return;
    }
    const int64_t major0 = alongX ? x0 : y0;
    const int64_t sign = (alongX ? dx : dy) > 0 ? 1 : -1;
    const int64_t minorDelta = alongX ? dy : dx;
    const int64_t lo = alongX ? loX : loY;
    const int64_t hi = alongX ? hiX : hiY;
    // Steps i with lo <= major0 + sign * i < hi.
    int64_t first = sign > 0 ? lo - major0 : major0 - (hi - 1);
    int64_t last = sign > 0 ? hi - 1 - major0 : major0 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, steps);
    if (first > last)
        return;
    // Step i's minor offset is i * minorDelta / steps rounded half up, kept as
    // i * |minorDelta| = q * steps + rest: as |minorDelta| <= steps, a step carries at most
    // one into q. Unsigned 64 bits hold it for any pair of 32-bit end points.
    const uint64_t d = static_cast<uint64_t>(steps);
    const uint64_t slope = static_cast<uint64_t>(std::llabs(minorDelta));
    const uint64_t n = static_cast<uint64_t>(first) * slope;
    uint64_t q = n / d, rest = n % d;
    const int64_t minor0 = alongX ? y0 : x0;
    for (int64_t i = first;; ++i) {
        const int64_t major = major0 + sign * i;
        const int64_t minor = minorDelta >= 0
                                  ? minor0 + static_cast<int64_t>(q + (2 * rest >= d ? 1 : 0))
                                  : minor0 - static_cast<int64_t>(q + (2 * rest > d ? 1 : 0));
        if (alongX)
            visit(major, minor);
        else
            visit(minor, major);
        if (i == last)
            break;
        rest += slope;
        if (rest >= d) {
            rest -= d;
            ++q;
        }
    }
}

// The rows of a line of WalkLine's rule from the origin to (dx, dy) with 0 < |dy| <= |dx|,
// unclipped: visit(m, first, last) for each row offset m = 0..|dy| (rows move away from the
// origin) with the steps first..last (along x, away from it) whose rounded offset is m. Step
// i's offset is floor((2 i s + d - c) / 2d) for d = |dx|, s = |dy|, c = 0 when the line
// rises in y and 1 when it falls (ties round up in y), so the first step of row m is
// ceil(((2m - 1) d + c) / 2s); from one row to the next that grows by 2d / 2s, carried as a
// whole part and a remainder.
template <class Visit>
void ShallowLineRows(int64_t dx, int64_t dy, Visit visit) {
    const int64_t d = std::llabs(dx), twoS = 2 * std::llabs(dy);
    const int64_t numerator = d + (dy < 0 ? 1 : 0);
    int64_t next = (numerator + twoS - 1) / twoS;  // the first step of row 1
    int64_t excess = next * twoS - numerator;      // in [0, 2s)
    const int64_t whole = 2 * d / twoS, rest = 2 * d % twoS;
    int64_t first = 0;
    for (int64_t m = 0; 2 * m <= twoS; ++m) {
        const int64_t last = 2 * m == twoS ? d : next - 1;
        visit(m, first, last);
        first = next;
        next += whole;
        excess -= rest;
        if (excess < 0) {
            ++next;
            excess += twoS;
        }
    }
}

void AddLine(Painter& painter, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    RowRun run(painter);
    WalkLine(x0, y0, x1, y1, painter.Left(), painter.Right(), painter.Top(), painter.Bottom(),
             [&](int64_t x, int64_t y) { run.Add(x, y); });
}

// The lines of an open figure (Painter::Open) whose bounds start at row `top` (context
// coordinates), painted row by row. Each line is one run in every row it crosses (its minor
// coordinate moves by at most one a step, one way), so the rows' slots are counted from the
// lines' row ranges and each line's runs written straight into them, then each row's runs
// are sorted and merged.
void OutlineOpenPolyline(Painter& painter, const POINT* points, int count, bool closed, int64_t top,
                         int64_t rows) {
    const int lines = closed ? count : count - 1;
    const auto end = [&](int i) { return points[i + 1 == count ? 0 : i + 1]; };
    std::vector<uint32_t> slot(static_cast<size_t>(rows) + 1, 0);
    for (int i = 0; i < lines; ++i) {
        const int64_t y0 = points[i].y - top, y1 = end(i).y - top;
        ++slot[static_cast<size_t>(std::min(y0, y1))];
        --slot[static_cast<size_t>(std::max(y0, y1)) + 1];
    }
    // slot[y] becomes the first slot of row y (rows cross counts, then their running sums).
    uint32_t crossing = 0, total = 0;
    for (size_t y = 0; y < slot.size(); ++y) {
        crossing += slot[y];
        slot[y] = total;
        total += crossing;
    }
    std::vector<std::pair<int32_t, int32_t>> runs(total);
    std::vector<uint32_t> fill(slot.begin(), slot.end() - 1);
    const int32_t originX = painter.ImageX(0);
    for (int i = 0; i < lines; ++i) {
        // A level line is one run: no need to walk it.
        if (points[i].y == end(i).y) {
            const int32_t from = std::min(points[i].x, end(i).x);
            const int32_t to = std::max(points[i].x, end(i).x) + 1;
            runs[fill[static_cast<size_t>(points[i].y - top)]++] = {originX + from, originX + to};
            continue;
        }
        // A steep line steps a row at a time: each pixel is its row's run.
        if (std::llabs(int64_t{end(i).y} - points[i].y) >
            std::llabs(int64_t{end(i).x} - points[i].x)) {
            WalkLine(points[i].x, points[i].y, end(i).x, end(i).y, painter.Left(), painter.Right(),
                     painter.Top(), painter.Bottom(), [&](int64_t x, int64_t y) {
                         const int32_t at = originX + static_cast<int32_t>(x);
                         runs[fill[static_cast<size_t>(y - top)]++] = {at, at + 1};
                     });
            continue;
        }
        // A shallow line: row by row, each row's steps found from where the rounded offset
        // first reaches it, without walking every step.
        const int64_t x0 = points[i].x, y0 = points[i].y;
        const int64_t dx = int64_t{end(i).x} - x0, dy = int64_t{end(i).y} - y0;
        ShallowLineRows(dx, dy, [&](int64_t row, int64_t firstStep, int64_t lastStep) {
            const int64_t a = x0 + (dx > 0 ? firstStep : -lastStep);
            const int64_t b = x0 + (dx > 0 ? lastStep : -firstStep);
            runs[fill[static_cast<size_t>(y0 + (dy > 0 ? row : -row) - top)]++] = {
                originX + static_cast<int32_t>(a), originX + static_cast<int32_t>(b) + 1};
        });
    }
    painter.ReserveRows(static_cast<size_t>(rows), 2);
    for (int64_t y = 0; y < rows; ++y) {
        std::pair<int32_t, int32_t>* first = runs.data() + slot[static_cast<size_t>(y)];
        std::pair<int32_t, int32_t>* last = runs.data() + slot[static_cast<size_t>(y) + 1];
        for (auto* i = first + 1; i < last; ++i)
            for (auto* j = i; j != first && (j - 1)->first > j->first; --j)
                std::swap(*(j - 1), *j);
        auto* merged = first;
        for (auto* i = first; i < last; ++i) {
            if (merged != first && i->first <= (merged - 1)->second)
                (merged - 1)->second = std::max((merged - 1)->second, i->second);
            else
                *merged++ = *i;
        }
        painter.OpenRow(painter.ImageY(top + y), first, static_cast<int>(merged - first));
    }
    painter.FinishRows();
}

void AddPolyline(Painter& painter, const POINT* points, int count, bool closed) {
    for (int i = 0; i + 1 < count; ++i)
        AddLine(painter, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    if (closed)
        AddLine(painter, points[count - 1].x, points[count - 1].y, points[0].x, points[0].y);
}

// A polygon's or polyline's lines in the pen: as an open figure when they lie inside the image
// and the clip (all of a line's pixels lie inside its end points' box), else through Paint.
void OutlinePolyline(Painter& painter, uint32_t pen, const POINT* points, int count, bool closed) {
    int64_t l = points[0].x, t = points[0].y, r = l, b = t;
    for (int i = 1; i < count; ++i) {
        l = std::min<int64_t>(l, points[i].x);
        t = std::min<int64_t>(t, points[i].y);
        r = std::max<int64_t>(r, points[i].x);
        b = std::max<int64_t>(b, points[i].y);
    }
    painter.StartRows(pen, l, t, r + 1, b + 1);
    if (painter.Open()) {
        OutlineOpenPolyline(painter, points, count, closed, t, b + 1 - t);
        return;
    }
    AddPolyline(painter, points, count, closed);
    painter.Paint(pen);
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
// Walked from the offset of the previous row or column (`o`, which it updates): along a side
// of the box the offsets change by a few steps from one to the next, so a whole side costs
// its length in comparisons, with no square root.
inline int64_t NearestOffset(int64_t extent, int64_t span, int64_t t, int64_t& o) {
    if (span == 0)
        return o = extent;
    const int64_t parity = extent & 1;
    const int64_t limit = extent * extent * (span * span - t * t);
    auto fits = [&](int64_t v) { return (v - 1) * (v - 1) * span * span <= limit; };
    o = std::clamp(o, parity, extent);
    while (o + 2 <= extent && fits(o + 2))
        o += 2;
    while (o > parity && !fits(o))
        o -= 2;
    return o;
}

// The outline of an open box whose top left pixel is (x0, y0) in the image; a and h as for
// the whole box. In these coordinates the left half's columns are 0 .. a / 2 and the right
// half's a - a / 2 .. a, so a row's left span comes before its mirror image (x to a - x).
void OutlineOpenEllipse(Painter& painter, int64_t a, int64_t h, int32_t x0, int32_t y0) {
    const int64_t middle = h / 2;
    std::vector<std::pair<int32_t, int32_t>> runs(static_cast<size_t>(middle) + 1, {0, 0});
    int64_t o = 0;
    for (int64_t x = 0; x <= a / 2; ++x) {
        NearestOffset(h, a, 2 * x - a, o);
        auto& run = runs[static_cast<size_t>((h - o) / 2)];
        if (run.first == run.second)
            run = {static_cast<int32_t>(x), static_cast<int32_t>(x + 1)};
        else
            run.second = static_cast<int32_t>(x + 1);
    }
    // The upper half's rows, each as one or two spans in image coordinates.
    struct RowSpans {
        std::pair<int32_t, int32_t> spans[2];
        int count;
    };
    std::vector<RowSpans> rows(static_cast<size_t>(middle) + 1);
    o = 0;
    for (int64_t y = 0; y <= middle; ++y) {
        NearestOffset(a, h, 2 * y - h, o);
        // The left half: the row's pixel and the row's run, which always touch (the curve
        // meets the row's centre line among the columns whose top is that row), then its
        // mirror image, one span with it when they touch. Plain integers: a pair written by
        // halves and read whole stalls the store buffer.
        int32_t x1 = static_cast<int32_t>((a - o) / 2), x2 = x1 + 1;
        const std::pair<int32_t, int32_t> run = runs[static_cast<size_t>(y)];
        if (run.first < run.second) {
            x1 = std::min(x1, run.first);
            x2 = std::max(x2, run.second);
        }
        const int32_t mirroredFirst = static_cast<int32_t>(a) - x2 + 1;
        const int32_t mirroredLast = static_cast<int32_t>(a) - x1 + 1;
        RowSpans& row = rows[static_cast<size_t>(y)];
        int n = 0;
        if (mirroredFirst <= x2) {
            row.spans[n++] = {x0 + x1, x0 + mirroredLast};
        } else {
            row.spans[n++] = {x0 + x1, x0 + x2};
            row.spans[n++] = {x0 + mirroredFirst, x0 + mirroredLast};
        }
        row.count = n;
    }
    painter.ReserveRows(static_cast<size_t>(h) + 1, 2);
    for (int64_t y = 0; y <= h; ++y) {
        const RowSpans& row = rows[static_cast<size_t>(std::min(y, h - y))];
        painter.OpenRow(static_cast<int32_t>(y0 + y), row.spans, row.count);
    }
    painter.FinishRows();
}

// The ellipse's outline painted row by row. In row y it is the row's two pixels nearest the
// curve and the pixels of the columns whose top (or bottom) pixel nearest the curve lies in
// that row. Both sets are symmetric about the centre lines, and a column's top falls as the
// column nears the centre, so the columns whose top is a given row form one run in the left
// half, mirrored in the right half; bottoms are tops mirrored about the middle row. The runs
// are found once, walking the left half's columns; each row then has at most four spans.
//
// A box wholly inside the image and the clip (an open figure) is walked in its own
// coordinates instead, 0 at its top left: the upper half's rows are found once, in order, and
// painted again mirrored for the lower half.
void OutlineEllipse(Painter& painter, uint32_t pen, int64_t l, int64_t r, int64_t rowFirst,
                    int64_t rowLast, int64_t a, int64_t h, int64_t centreX, int64_t centreY) {
    const int64_t t = (centreY - h) / 2;  // the box's top row
    painter.StartRows(pen, l, t, r, t + h + 1);
    if (painter.Open()) {
        OutlineOpenEllipse(painter, a, h, painter.ImageX(l), painter.ImageY(t));
        return;
    }
    // Columns of the left half, centre included, and the run of those whose top is each row
    // of the upper half (rows t .. middle).
    const int64_t middle = centreY / 2;
    const int64_t leftLast = centreX / 2;
    std::vector<std::pair<int64_t, int64_t>> runs(static_cast<size_t>(middle - t) + 1, {0, 0});
    int64_t o = 0;
    for (int64_t x = l; x <= leftLast && x < r; ++x) {
        NearestOffset(h, a, 2 * x - centreX, o);
        auto& run = runs[static_cast<size_t>((centreY - o) / 2 - t)];
        if (run.first == run.second)
            run = {x, x + 1};
        else
            run.second = x + 1;
    }
    o = 0;
    for (int64_t y = rowFirst; y < rowLast; ++y) {
        NearestOffset(a, h, 2 * y - centreY, o);
        std::pair<int64_t, int64_t> spans[4];
        int n = 0;
        spans[n++] = {(centreX - o) / 2, (centreX - o) / 2 + 1};
        spans[n++] = {(centreX + o) / 2, (centreX + o) / 2 + 1};
        // A row of the lower half takes the bottoms, the tops of its mirror row.
        const int64_t v = std::min(y, centreY - y);
        if (v >= t && v <= middle) {
            const auto& run = runs[static_cast<size_t>(v - t)];
            if (run.first < run.second) {
                spans[n++] = run;
                spans[n++] = {centreX - run.second + 1, centreX - run.first + 1};
            }
        }
        painter.Row(y, spans, n);
    }
    painter.FinishRows();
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
        int64_t o = 0;
        for (int64_t y = rowFirst; y < rowLast; ++y) {
            NearestOffset(a, h, 2 * y - centreY, o);
            painter.Add((centreX - o) / 2, y, (centreX + o) / 2 + 1, y + 1);
        }
        painter.Paint(brush);
    }
    if (outlined)
        OutlineEllipse(painter, pen, l, r, rowFirst, rowLast, a, h, centreX, centreY);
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
    if (PenPixel(*surface.context, pen))
        OutlinePolyline(painter, pen, points, count, true);
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    Surface surface;
    if (!points || count < 2 || !SurfaceOf(dc, surface))
        return FALSE;
    Painter painter(surface);
    uint32_t pen = 0;
    if (PenPixel(*surface.context, pen))
        OutlinePolyline(painter, pen, points, count, false);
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
    }
    return 1;
}
