// Fuzzes the PNG and BMP readers, over bytes in memory and through a file (the path that
// checks the headers before reading the rest): either an image of a usable size comes back
// or an error line does, never both and never neither.
#include <pixman.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/display/headless/headless_display.h"

namespace {

void Check(pixman_image_t* image, const std::string& error) {
    if (!image) {
        if (error.empty() || error.find('\n') != std::string::npos)
            abort();
        return;
    }
    const int width = pixman_image_get_width(image), height = pixman_image_get_height(image);
    if (width < 1 || height < 1 || width > qv::headless::kMaxScreenSide ||
        height > qv::headless::kMaxScreenSide ||
        int64_t{width} * height > qv::headless::kMaxImagePixels)
        abort();
    pixman_image_unref(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    Check(qv::headless::DecodeImage(bytes, "fuzz", error), error);

    static const int file = memfd_create("fuzz-image", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        pwrite(file, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    error.clear();
    Check(qv::headless::ReadImage(path, error), error);
    return 0;
}
