// The one owning wrapper of a pixman region that the platform's areas share: made empty or
// from a rectangle, copied by value, freed when it goes out of scope.
#pragma once

#include <pixman.h>

#include "platform/api/types.h"

namespace qv {

class Region {
public:
    Region() { pixman_region32_init(&r_); }
    // Empty when the rectangle is.
    explicit Region(const RECT& rect);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region() { pixman_region32_fini(&r_); }

    // pixman takes non-const regions even where it only reads them.
    pixman_region32_t* get() const { return const_cast<pixman_region32_t*>(&r_); }
    bool Empty() const { return !pixman_region32_not_empty(get()); }
    void Clear() { pixman_region32_clear(&r_); }
    void Union(const Region& other) { pixman_region32_union(&r_, &r_, other.get()); }
    void Union(const RECT& rect) { Union(Region(rect)); }
    void Subtract(const Region& other) { pixman_region32_subtract(&r_, &r_, other.get()); }
    void Subtract(const RECT& rect) { Subtract(Region(rect)); }
    void Intersect(const Region& other) { pixman_region32_intersect(&r_, &r_, other.get()); }
    void Intersect(const RECT& rect) { Intersect(Region(rect)); }
    void Translate(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
    // The extents; an empty RECT when empty.
    RECT Bounds() const;

private:
    pixman_region32_t r_;
};

// Sets `region` to boxes already in pixman's form: bands in y order of equal top and bottom,
// each band's boxes in x order and apart, no band equal to the one it touches above. Skips
// the sort and sweep that pixman_region32_init_rects runs on any input, and keeps the
// region's block when it is large enough. False, with the region unchanged, when out of
// memory.
bool SetRegionBands(pixman_region32_t* region, const pixman_box32_t* boxes, size_t count);

}  // namespace qv
