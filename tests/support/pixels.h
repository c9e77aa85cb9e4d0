// Reading a 32-bit pixman image as tests compare it: one pixel as 0x00RRGGBB.
#pragma once

#include <pixman.h>

#include <cstdint>

namespace qv::test {

inline uint32_t PixelAt(pixman_image_t* image, int x, int y) {
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
    return reinterpret_cast<uint32_t*>(bits + y * pixman_image_get_stride(image))[x] & 0xFFFFFF;
}

}  // namespace qv::test
