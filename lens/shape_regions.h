// Lens shape regions: the strip lists of the ellipse, triangle and diamond, and the
// platform region of a lens rectangle in a given shape.
#pragma once

#include <optional>
#include <vector>

#include "shell/app_state.h"

// Half-open: columns left..right-1, rows top..bottom-1. An empty strip stays in its list.
struct Strip {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool operator==(const Strip&) const = default;
};

using StripList = std::vector<Strip>;

std::optional<StripList> EllipseStrips(int32_t left, int32_t top, int32_t right, int32_t bottom);
std::optional<StripList> TriangleStrips(int32_t left, int32_t top, int32_t right, int32_t bottom);
std::optional<StripList> DiamondStrips(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN RegionFromStrips(const StripList& strips);
HRGN BuildShapeRegion(int32_t shape, const LensRect& lens);
