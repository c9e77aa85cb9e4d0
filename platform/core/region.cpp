// The owning region wrapper (region.h).
#include "platform/core/region.h"

namespace qv {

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

}  // namespace qv
