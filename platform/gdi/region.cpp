// Regions over pixman_region32: rectangle regions, regions from rectangle lists, combining,
// reading back and testing. A region is a y-x-banded list of half-open boxes (pixman's
// invariant, checked in debug builds after every change). Start at CreateRectRgn.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "objects.h"
#include "platform/core/region.h"

using namespace qv::gdi;
using qv::Lookup;

namespace {

constexpr DWORD kHeaderSize = sizeof(RGNDATAHEADER);
static_assert(kHeaderSize == 32 && sizeof(RECT) == 16);

// Sets a region to the columns left..right-1 and rows top..bottom-1. Inverted edges are
// swapped, as the platform does for rectangle regions.
void SetRectangle(pixman_region32_t* region, int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (left == right || top == bottom) {
        pixman_region32_clear(region);
        return;
    }
    pixman_box32_t box{left, top, right, bottom};
    pixman_region32_reset(region, &box);
}

// True when the boxes already are pixman's form: bands of equal top and bottom in order, not
// overlapping, each band's boxes in x order and apart (one strip a row, as a wide lens gives).
bool IsBanded(const std::vector<pixman_box32_t>& boxes) {
    for (size_t i = 1; i < boxes.size(); ++i) {
        const pixman_box32_t& p = boxes[i - 1];
        const pixman_box32_t& c = boxes[i];
        if (c.y1 == p.y1 && c.y2 == p.y2) {
            if (c.x1 <= p.x2)
                return false;
        } else if (c.y1 < p.y2) {
            return false;
        }
    }
    return true;
}

// Output of a sweep: bands written in y order into `out` (emptied first), a band equal to
// the one just above it and touching it merged into it, as pixman's form requires.
class BandWriter {
public:
    explicit BandWriter(std::vector<pixman_box32_t>& out) : out_(out) { out_.clear(); }
    void Write(int32_t top, int32_t bottom, const std::vector<std::pair<int32_t, int32_t>>& spans) {
        if (spans.empty()) {
            bandCount_ = 0;
            return;
        }
        bool same = bandCount_ == spans.size() && bandBottom_ == top;
        for (size_t k = 0; same && k < spans.size(); ++k)
            same = out_[bandStart_ + k].x1 == spans[k].first &&
                   out_[bandStart_ + k].x2 == spans[k].second;
        if (same) {
            for (size_t k = 0; k < spans.size(); ++k)
                out_[bandStart_ + k].y2 = bottom;
        } else {
            bandStart_ = out_.size();
            bandCount_ = spans.size();
            for (const auto& [left, right] : spans)
                out_.push_back({left, top, right, bottom});
        }
        bandBottom_ = bottom;
    }

private:
    std::vector<pixman_box32_t>& out_;
    size_t bandStart_ = 0;
    size_t bandCount_ = 0;  // boxes of the last band written, 0 after a gap
    int32_t bandBottom_ = 0;
};

// Every top and bottom edge of the boxes, in order, once each.
std::vector<int32_t> Edges(const std::vector<pixman_box32_t>& boxes) {
    std::vector<int32_t> edges;
    edges.reserve(boxes.size() * 2);
    for (const pixman_box32_t& b : boxes) {
        edges.push_back(b.y1);
        edges.push_back(b.y2);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// True when no two boxes share a column, as for the one-pixel column strips of a tall lens.
bool ColumnsApart(std::vector<pixman_box32_t> boxes) {
    std::sort(boxes.begin(), boxes.end(),
              [](const pixman_box32_t& a, const pixman_box32_t& b) { return a.x1 < b.x1; });
    for (size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].x1 < boxes[i - 1].x2)
            return false;
    return true;
}

// The union of boxes that share no column, as y-x bands. The spans crossing a band are kept
// from band to band: a box that starts joins the spans it touches, a box that ends splits its
// span, which is exact because the boxes of a span tile it. Each band costs its own spans,
// not every box crossing it.
std::vector<pixman_box32_t> BandedColumns(const std::vector<pixman_box32_t>& boxes) {
    std::vector<pixman_box32_t> starts = boxes, ends = boxes;
    std::sort(starts.begin(), starts.end(),
              [](const pixman_box32_t& a, const pixman_box32_t& b) { return a.y1 < b.y1; });
    std::sort(ends.begin(), ends.end(),
              [](const pixman_box32_t& a, const pixman_box32_t& b) { return a.y2 < b.y2; });
    const std::vector<int32_t> edges = Edges(boxes);
    std::vector<std::pair<int32_t, int32_t>> spans;  // in x order, apart
    auto firstAfter = [&spans](int32_t x) {
        return std::upper_bound(spans.begin(), spans.end(), x,
                                [](int32_t v, const auto& span) { return v < span.first; });
    };
    std::vector<pixman_box32_t> out;
    BandWriter writer(out);
    size_t nextStart = 0, nextEnd = 0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int32_t top = edges[e];
        for (; nextEnd < ends.size() && ends[nextEnd].y2 <= top; ++nextEnd) {
            const pixman_box32_t& b = ends[nextEnd];
            auto span = firstAfter(b.x1) - 1;  // the span holding the box
            const int32_t left = span->first, right = span->second;
            if (left < b.x1 && b.x2 < right) {
                span->second = b.x1;
                spans.insert(span + 1, {b.x2, right});
            } else if (left < b.x1) {
                span->second = b.x1;
            } else if (b.x2 < right) {
                span->first = b.x2;
            } else {
                spans.erase(span);
            }
        }
        for (; nextStart < starts.size() && starts[nextStart].y1 <= top; ++nextStart) {
            const pixman_box32_t& b = starts[nextStart];
            auto after = firstAfter(b.x1);
            bool joinsLeft = after != spans.begin() && (after - 1)->second == b.x1;
            bool joinsRight = after != spans.end() && after->first == b.x2;
            if (joinsLeft && joinsRight) {
                (after - 1)->second = after->second;
                spans.erase(after);
            } else if (joinsLeft) {
                (after - 1)->second = b.x2;
            } else if (joinsRight) {
                after->first = b.x1;
            } else {
                spans.insert(after, {b.x1, b.x2});
            }
        }
        writer.Write(top, edges[e + 1], spans);
    }
    return out;
}

// The union of non-empty boxes in any order, as y-x bands, by a sweep down the boxes' edges
// with the boxes crossing each band kept in x order. Pixman unites unordered boxes band by
// band, which for the one-pixel column strips of a tall lens costs many times more.
std::vector<pixman_box32_t> Banded(std::vector<pixman_box32_t> boxes) {
    if (ColumnsApart(boxes))
        return BandedColumns(boxes);
    std::sort(boxes.begin(), boxes.end(),
              [](const pixman_box32_t& a, const pixman_box32_t& b) { return a.y1 < b.y1; });
    const std::vector<int32_t> edges = Edges(boxes);
    std::vector<pixman_box32_t> crossing;  // by x1
    std::vector<std::pair<int32_t, int32_t>> spans;
    std::vector<pixman_box32_t> out;
    BandWriter writer(out);
    size_t next = 0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int32_t top = edges[e];
        std::erase_if(crossing, [top](const pixman_box32_t& b) { return b.y2 <= top; });
        for (; next < boxes.size() && boxes[next].y1 <= top; ++next) {
            auto at = std::upper_bound(
                crossing.begin(), crossing.end(), boxes[next],
                [](const pixman_box32_t& a, const pixman_box32_t& b) { return a.x1 < b.x1; });
            crossing.insert(at, boxes[next]);
        }
        spans.clear();
        for (const pixman_box32_t& b : crossing) {
            if (!spans.empty() && b.x1 <= spans.back().second)
                spans.back().second = std::max(spans.back().second, b.x2);
            else
                spans.emplace_back(b.x1, b.x2);
        }
        writer.Write(top, edges[e + 1], spans);
    }
    return out;
}

// Banded boxes with each band equal to the one it touches above joined to it, into `out`;
// `spans` is scratch.
void Coalesce(const std::vector<pixman_box32_t>& boxes, std::vector<pixman_box32_t>& out,
              std::vector<std::pair<int32_t, int32_t>>& spans) {
    BandWriter writer(out);
    for (size_t i = 0; i < boxes.size();) {
        const pixman_box32_t& band = boxes[i];
        spans.clear();
        for (; i < boxes.size() && boxes[i].y1 == band.y1; ++i)
            spans.emplace_back(boxes[i].x1, boxes[i].x2);
        writer.Write(band.y1, band.y2, spans);
    }
}

// The one-pixel columns of a tall curved lens, side by side from left to right, with tops
// falling then rising and bottoms rising then falling: each row is then covered by one run
// of columns, found by walking the rows with the run's ends, in the columns' count plus the
// rows'. False (and nothing written) for boxes of any other form.
bool RowsOfColumns(const std::vector<pixman_box32_t>& boxes, std::vector<pixman_box32_t>& out) {
    const size_t n = boxes.size();
    if (n < 2)
        return false;
    bool topsRise = false, bottomsFall = false;
    size_t lowest = 0;  // the first column of the highest top
    int32_t top = boxes[0].y1, bottom = boxes[0].y2;
    for (size_t i = 0; i < n; ++i) {
        const pixman_box32_t& b = boxes[i];
        if (b.x1 != boxes[0].x1 + static_cast<int64_t>(i) || b.x2 != b.x1 + 1)
            return false;
        if (i == 0)
            continue;
        const pixman_box32_t& p = boxes[i - 1];
        if (b.y1 > p.y1)
            topsRise = true;
        else if (b.y1 < p.y1 && topsRise)
            return false;
        if (b.y2 < p.y2)
            bottomsFall = true;
        else if (b.y2 > p.y2 && bottomsFall)
            return false;
        if (b.y1 < boxes[lowest].y1)
            lowest = i;
        top = std::min(top, b.y1);
        bottom = std::max(bottom, b.y2);
    }
    // Columns [topFirst, topLast] have their top at or above the row; [first, last] their
    // bottom below it.
    size_t topFirst = lowest, topLast = lowest, first = 0, last = n - 1;
    BandWriter writer(out);
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int32_t y = top; y < bottom; ++y) {
        while (topFirst > 0 && boxes[topFirst - 1].y1 <= y)
            --topFirst;
        while (topLast + 1 < n && boxes[topLast + 1].y1 <= y)
            ++topLast;
        while (first <= last && boxes[first].y2 <= y)
            ++first;
        while (last >= first && last > 0 && boxes[last].y2 <= y)
            --last;
        const size_t from = std::max(topFirst, first), to = std::min(topLast, last);
        spans.clear();
        if (from <= to && boxes[to].y2 > y)
            spans.emplace_back(boxes[from].x1, boxes[to].x2);
        writer.Write(y, y + 1, spans);
    }
    return true;
}

// A lens move builds the same shape twice, for its erase and for its stretch, and the next
// move builds it again elsewhere: the region of the last block is kept, and the same block
// again, or its rectangles all moved alike, gets a copy of it moved.
// It also keeps the buffers each new block is read through, so that a move allocates none.
struct LastBlock {
    std::vector<uint8_t> bytes;
    pixman_region32_t region;
    std::vector<pixman_box32_t> boxes;
    std::vector<pixman_box32_t> banded;
    std::vector<std::pair<int32_t, int32_t>> spans;
    LastBlock() { pixman_region32_init(&region); }
    ~LastBlock() { pixman_region32_fini(&region); }
};

LastBlock& TheLastBlock() {
    static LastBlock last;
    return last;
}

// Whether the block's rectangles are the last block's, in order, each moved by (dx, dy).
bool MovedBlock(const std::vector<uint8_t>& last, const uint8_t* block, size_t used, int32_t& dx,
                int32_t& dy) {
    if (last.size() != used || used == kHeaderSize)
        return false;
    auto rect = [](const uint8_t* rects, size_t i) {
        RECT r;
        std::memcpy(&r, rects + i * sizeof(RECT), sizeof(RECT));
        return r;
    };
    const uint8_t* was = last.data() + kHeaderSize;
    const uint8_t* now = block + kHeaderSize;
    const RECT first = rect(was, 0), moved = rect(now, 0);
    const int64_t mx = int64_t{moved.left} - first.left, my = int64_t{moved.top} - first.top;
    if (mx < INT32_MIN || mx > INT32_MAX || my < INT32_MIN || my > INT32_MAX)
        return false;
    const size_t count = (used - kHeaderSize) / sizeof(RECT);
    for (size_t i = 0; i < count; ++i) {
        const RECT a = rect(was, i), b = rect(now, i);
        if (b.left - int64_t{a.left} != mx || b.right - int64_t{a.right} != mx ||
            b.top - int64_t{a.top} != my || b.bottom - int64_t{a.bottom} != my)
            return false;
    }
    dx = int32_t(mx);
    dy = int32_t(my);
    return true;
}

int Checked(pixman_region32_t* region) {
    assert(pixman_region32_selfcheck(region));
    return RegionType(region);
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_unique<Region>();
    SetRectangle(&region->rgn, left, top, right, bottom);
    return MakeHandle<HRGN>(std::move(region));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
    Region* region = Lookup<Region>(handle);
    if (!region)
        return FALSE;
    SetRectangle(&region->rgn, left, top, right, bottom);
    return TRUE;
}

// Deliberate difference: a transform is not supported; the call fails instead of ignoring it.
HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data) {
    if (transform || !data || size < kHeaderSize)
        return nullptr;
    RGNDATAHEADER header;
    std::memcpy(&header, data, kHeaderSize);
    if (header.dwSize != kHeaderSize || header.iType != RDH_RECTANGLES)
        return nullptr;
    if (uint64_t{kHeaderSize} + uint64_t{header.nCount} * sizeof(RECT) > size)
        return nullptr;

    const auto* block = reinterpret_cast<const uint8_t*>(data);
    const size_t used = kHeaderSize + size_t{header.nCount} * sizeof(RECT);
    LastBlock& last = TheLastBlock();
    if (int32_t dx = 0, dy = 0; MovedBlock(last.bytes, block, used, dx, dy)) {
        auto region = std::make_unique<Region>();
        if (!pixman_region32_copy(&region->rgn, &last.region))
            return nullptr;
        pixman_region32_translate(&region->rgn, dx, dy);
        return MakeHandle<HRGN>(std::move(region));
    }

    // An empty or inverted rectangle adds nothing; the rest are united.
    std::vector<pixman_box32_t>& boxes = last.boxes;
    boxes.clear();
    boxes.reserve(header.nCount);
    const uint8_t* bytes = block + kHeaderSize;
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT rect;
        std::memcpy(&rect, bytes + i * sizeof(RECT), sizeof(RECT));
        if (rect.left < rect.right && rect.top < rect.bottom)
            boxes.push_back({rect.left, rect.top, rect.right, rect.bottom});
    }
    std::vector<pixman_box32_t>& banded = last.banded;
    if (IsBanded(boxes))
        Coalesce(boxes, banded, last.spans);
    else if (!RowsOfColumns(boxes, banded))
        banded = Banded(std::move(boxes));
    auto region = std::make_unique<Region>();
    if (!qv::SetRegionBands(&region->rgn, banded.data(), banded.size()))
        return nullptr;
    Checked(&region->rgn);
    if (pixman_region32_copy(&last.region, &region->rgn))
        last.bytes.assign(block, block + used);
    else
        last.bytes.clear();
    return MakeHandle<HRGN>(std::move(region));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    Region* target = Lookup<Region>(dest);
    Region* first = Lookup<Region>(a);
    Region* second = mode == RGN_COPY ? first : Lookup<Region>(b);
    if (!target || !first || !second)
        return ERROR;
    pixman_region32_t* d = &target->rgn;
    pixman_region32_t* p = &first->rgn;
    pixman_region32_t* q = &second->rgn;
    switch (mode) {
        case RGN_AND:
            pixman_region32_intersect(d, p, q);
            break;
        case RGN_OR:
            pixman_region32_union(d, p, q);
            break;
        case RGN_DIFF:
            pixman_region32_subtract(d, p, q);
            break;
        case RGN_COPY:
            pixman_region32_copy(d, p);
            break;
        case RGN_XOR: {
            // Both differences first: the destination may be one of the sources.
            pixman_region32_t onlyP, onlyQ;
            pixman_region32_init(&onlyP);
            pixman_region32_init(&onlyQ);
            pixman_region32_subtract(&onlyP, p, q);
            pixman_region32_subtract(&onlyQ, q, p);
            pixman_region32_union(d, &onlyP, &onlyQ);
            pixman_region32_fini(&onlyP);
            pixman_region32_fini(&onlyQ);
            break;
        }
        default:
            return ERROR;
    }
    return Checked(d);
}

DWORD GetRegionData(HRGN handle, DWORD size, RGNDATA* data) {
    Region* region = Lookup<Region>(handle);
    if (!region)
        return 0;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region->rgn, &count);
    const DWORD needed = kHeaderSize + static_cast<DWORD>(count) * sizeof(RECT);
    if (!data)
        return needed;
    if (size < needed)
        return 0;
    const pixman_box32_t* extents = pixman_region32_extents(&region->rgn);
    RGNDATAHEADER header{kHeaderSize, RDH_RECTANGLES, static_cast<DWORD>(count),
                         static_cast<DWORD>(count * sizeof(RECT)), RECT{}};
    if (count > 0)
        header.rcBound = {extents->x1, extents->y1, extents->x2, extents->y2};
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    std::memcpy(bytes, &header, kHeaderSize);
    for (int i = 0; i < count; ++i) {
        RECT rect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(bytes + kHeaderSize + i * sizeof(RECT), &rect, sizeof(RECT));
    }
    return size;
}

int GetRgnBox(HRGN handle, RECT* box) {
    Region* region = Lookup<Region>(handle);
    if (!region || !box)
        return ERROR;
    const int type = RegionType(&region->rgn);
    const pixman_box32_t* extents = pixman_region32_extents(&region->rgn);
    *box = type == NULLREGION ? RECT{} : RECT{extents->x1, extents->y1, extents->x2, extents->y2};
    return type;
}

BOOL PtInRegion(HRGN handle, int x, int y) {
    Region* region = Lookup<Region>(handle);
    return region && pixman_region32_contains_point(&region->rgn, x, y, nullptr) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Region* first = Lookup<Region>(a);
    Region* second = Lookup<Region>(b);
    return first && second && pixman_region32_equal(&first->rgn, &second->rgn) ? TRUE : FALSE;
}
