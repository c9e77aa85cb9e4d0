// The owning region wrapper (region.h).
#include "platform/core/region.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace qv {

// Region holds an initialised pixman region from construction to destruction, because pixman's
// copy and union reuse or free what the target already has. SetRegionBands fills such a region
// directly, bypassing pixman's own set-up once there are two boxes or more.
Region::Region(const RECT& rect) {
    pixman_region32_init(&r_);
    if (rect.right > rect.left && rect.bottom > rect.top)
        pixman_region32_union_rect(&r_, &r_, rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top);
}

Region::Region(const Region& other) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, other.get());
}

Region& Region::operator=(const Region& other) {
    if (this != &other)
        pixman_region32_copy(&r_, other.get());
    return *this;
}

RECT Region::Bounds() const {
    if (Empty())
        return RECT{};
    const pixman_box32_t* box = pixman_region32_extents(get());
    return RECT{box->x1, box->y1, box->x2, box->y2};
}

// pixman keeps a region's boxes in one malloc'd block after the two-word header that pixman.h
// lays out, and frees it with free().
bool SetRegionBands(pixman_region32_t* region, const pixman_box32_t* boxes, size_t count) {
    if (count <= 1) {
        // The init below overwrites the header without freeing anything, so the old block has to
        // go first.
        pixman_region32_fini(region);
        return pixman_region32_init_rects(region, boxes, static_cast<int>(count));
    }
    const long size = static_cast<long>(count);
    pixman_region32_data_t* data = region->data;
    // Null data means a single box and pixman's shared empty block has size 0, so neither passes
    // for a block with room. The old block is freed only once the new one exists.
    if (!data || data->size < size) {
        data = static_cast<pixman_region32_data_t*>(
            std::malloc(sizeof(pixman_region32_data_t) + count * sizeof(pixman_box32_t)));
        if (!data)
            return false;
        data->size = size;
        pixman_region32_fini(region);
    }
    data->numRects = size;
    std::memcpy(data + 1, boxes, count * sizeof(pixman_box32_t));
    // Bands come in y order, so the first and last boxes give top and bottom; the leftmost and
    // rightmost edges can be in any band and need the loop.
    pixman_box32_t extents{boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[count - 1].y2};
    for (size_t i = 0; i < count; ++i) {
        extents.x1 = std::min(extents.x1, boxes[i].x1);
        extents.x2 = std::max(extents.x2, boxes[i].x2);
    }
    region->extents = extents;
    region->data = data;
    assert(pixman_region32_selfcheck(region));
    return true;
}

}  // namespace qv
