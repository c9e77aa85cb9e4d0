// Cutting the monitor's part out of the whole desktop's picture: see CropToMonitor.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/display/portal/portal.h"

namespace qv::portal {

namespace {

// The picture's pixel whose area holds the centre of desktop pixel `at`, for a picture of
// `picture` pixels over a desktop of `screen`: floor((at + 1/2) * picture / screen).
int Nearest(int64_t at, int64_t picture, int64_t screen) {
    const int64_t p = ((2 * at + 1) * picture) / (2 * screen);
    return int(p < 0 ? 0 : p >= picture ? picture - 1 : p);
}

}  // namespace

void CropToMonitor(pixman_image_t* desktop, const ScreenPlace& layout, pixman_image_t* screen) {
    const int pictureWidth = pixman_image_get_width(desktop);
    const int pictureHeight = pixman_image_get_height(desktop);
    const auto* from = reinterpret_cast<const uint8_t*>(pixman_image_get_data(desktop));
    const int fromStride = pixman_image_get_stride(desktop);
    auto* to = reinterpret_cast<uint8_t*>(pixman_image_get_data(screen));
    const int toStride = pixman_image_get_stride(screen);
    const int width = std::min(layout.width, pixman_image_get_width(screen));
    const int height = std::min(layout.height, pixman_image_get_height(screen));
    // A ratio of 1: each row is a straight copy.
    if (pictureWidth == layout.desktopWidth && pictureHeight == layout.desktopHeight &&
        layout.x >= 0 && layout.y >= 0 && layout.x + width <= pictureWidth &&
        layout.y + height <= pictureHeight) {
        for (int row = 0; row < height; ++row)
            std::memcpy(to + size_t(row) * toStride,
                        from + size_t(layout.y + row) * fromStride + size_t(layout.x) * 4,
                        size_t(std::max(width, 0)) * 4);
        return;
    }
    std::vector<int> columns(size_t(std::max(width, 0)));
    for (int i = 0; i < width; ++i)
        columns[size_t(i)] = Nearest(layout.x + i, pictureWidth, layout.desktopWidth);
    for (int row = 0; row < height; ++row) {
        const int source = Nearest(layout.y + row, pictureHeight, layout.desktopHeight);
        const auto* in = reinterpret_cast<const uint32_t*>(from + size_t(source) * fromStride);
        auto* out = reinterpret_cast<uint32_t*>(to + size_t(row) * toStride);
        for (int i = 0; i < width; ++i)
            out[i] = in[columns[size_t(i)]];
    }
}

}  // namespace qv::portal
