// Screen-format images over anonymous mappings.
#include "platform/core/image.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace qv {

namespace {

// Images of 2 MiB or more get an anonymous mapping, which the kernel fills with zeros; smaller
// ones are left to pixman's own zeroed allocation. The caller owns one reference either way, and
// dropping the last one frees pixman's block or runs Unmap.
constexpr size_t kHugePage = size_t{2} << 20;

struct Mapping {
    void* address;
    size_t length;
};

void Unmap(pixman_image_t*, void* data) {
    auto* mapping = static_cast<Mapping*>(data);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

}  // namespace

pixman_image_t* CreateScreenFormatImage(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t bytes = stride * static_cast<size_t>(height);
    if (bytes < kHugePage || stride > INT32_MAX)
        return pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, nullptr, 0);
    // Rounded up to whole huge pages: 1920 x 1080 takes 8294400 bytes, so 4 pages or 8388608.
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* address =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;
    // Only advice, so its result is ignored: the image works the same on ordinary pages.
    madvise(address, length, MADV_HUGEPAGE);
    pixman_image_t* image = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, width, height, static_cast<uint32_t*>(address), static_cast<int>(stride));
    if (!image) {
        munmap(address, length);
        return nullptr;
    }
    pixman_image_set_destroy_function(image, Unmap, new Mapping{address, length});
    return image;
}

}  // namespace qv
