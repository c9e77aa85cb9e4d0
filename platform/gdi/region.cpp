// Regions over pixman_region32: rectangle regions, regions from rectangle lists, combining,
// reading back and testing. A region is a y-x-banded list of half-open boxes (pixman's
// invariant, checked in debug builds after every change). Start at CreateRectRgn.
#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gdi/objects.h"

using namespace qv;
using namespace qv::gdi;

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

    // An empty or inverted rectangle adds nothing; the rest are united.
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(header.nCount);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data) + kHeaderSize;
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT rect;
        std::memcpy(&rect, bytes + i * sizeof(RECT), sizeof(RECT));
        if (rect.left < rect.right && rect.top < rect.bottom)
            boxes.push_back({rect.left, rect.top, rect.right, rect.bottom});
    }
    auto region = std::make_unique<Region>();
    if (!boxes.empty()) {
        pixman_region32_fini(&region->rgn);
        if (!pixman_region32_init_rects(&region->rgn, boxes.data(), static_cast<int>(boxes.size())))
            return nullptr;
    }
    Checked(&region->rgn);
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
