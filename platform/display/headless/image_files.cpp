// Screen images of the headless display: PNG (libpng) and BMP (read here: 24- and 32-bit,
// and 8-bit with a palette) in, PNG out, the generated test pattern, and the file helpers.
// Start reading at ReadImage.
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "platform/display/headless/headless_display.h"

namespace qv::headless {

// ---- Files --------------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::string& data, std::string& why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        close(fd);
        return false;
    }
    data.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

namespace {

bool CheckPrivate(const std::string& path, std::string& why) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        why = path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 022) != 0) {
        why = path + " is not a private folder of this user";
        return false;
    }
    return true;
}

}  // namespace

bool MakePrivateFolder(const std::string& path, std::string& why) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        struct stat info {};
        if (lstat(parent.c_str(), &info) != 0) {
            if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
                why = parent + ": " + strerror(errno);
                return false;
            }
            if (!CheckPrivate(parent, why))
                return false;
        }
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = path + ": " + strerror(errno);
        return false;
    }
    return CheckPrivate(path, why);
}

// ---- Pattern ------------------------------------------------------------------------------

uint32_t PatternPixel(int x, int y) {
    uint32_t cx = static_cast<uint32_t>(x) / 8, cy = static_cast<uint32_t>(y) / 8;
    uint32_t r = (static_cast<uint32_t>(x) * 7 + cy * 29) & 0xFF;
    uint32_t g = (static_cast<uint32_t>(y) * 5 + cx * 31) & 0xFF;
    uint32_t b = (cx * 53 + cy * 97 + (static_cast<uint32_t>(x) % 8) * 16 +
                  (static_cast<uint32_t>(y) % 8) * 2) &
                 0xFF;
    return r << 16 | g << 8 | b;
}

// The pattern's channels are sums of a column part and a row part, each taken mod 256, so
// a pixel is the byte-wise sum of two precomputed words (added without carries between bytes).
void FillPattern(pixman_image_t* image) {
    int width = pixman_image_get_width(image), height = pixman_image_get_height(image);
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
    int stride = pixman_image_get_stride(image);
    std::vector<uint32_t> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[x] = PatternPixel(x, 0);  // the row part of row 0 is 0
    for (int y = 0; y < height; ++y) {
        const uint32_t rowPart = PatternPixel(0, y);  // column part of column 0 is 0
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t a = columns[x], b = rowPart;
            row[x] = ((a & 0x7F7F7F) + (b & 0x7F7F7F)) ^ ((a ^ b) & 0x808080);
        }
    }
}

bool ParseScreenSize(std::string_view text, int& width, int& height) {
    size_t cross = text.find('x');
    if (cross == std::string_view::npos || cross == 0 || cross + 1 == text.size())
        return false;
    auto number = [](std::string_view digits, int& out) {
        if (digits.size() > 6)
            return false;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        out = value;
        return value >= 1 && value <= kMaxScreenSide;
    };
    return number(text.substr(0, cross), width) && number(text.substr(cross + 1), height);
}

// ---- PNG ----------------------------------------------------------------------------------

namespace {

pixman_image_t* ReadPng(const std::string& path, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read PNG image '" + path + "': " + png.message;
        return nullptr;
    }
    if (png.width < 1 || png.height < 1 || png.width > kMaxScreenSide ||
        png.height > kMaxScreenSide) {
        png_image_free(&png);
        error = "PNG image '" + path + "' is larger than " + std::to_string(kMaxScreenSide) +
                " pixels on a side";
        return nullptr;
    }
    png.format = PNG_FORMAT_BGRA;
    int width = static_cast<int>(png.width), height = static_cast<int>(png.height);
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, nullptr, 0);
    if (!image) {
        png_image_free(&png);
        error = "no memory for the image '" + path + "'";
        return nullptr;
    }
    if (!png_image_finish_read(&png, nullptr, pixman_image_get_data(image),
                               pixman_image_get_stride(image), nullptr)) {
        error = "cannot read PNG image '" + path + "': " + png.message;
        png_image_free(&png);
        pixman_image_unref(image);
        return nullptr;
    }
    // A screen has no transparency: show transparent pixels over black.
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
    int stride = pixman_image_get_stride(image);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x], a = p >> 24;
            if (a == 255)
                continue;
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
                     b = (p & 0xFF) * a / 255;
            row[x] = r << 16 | g << 8 | b;
        }
    }
    return image;
}

// ---- BMP ----------------------------------------------------------------------------------

uint32_t Le32(const std::string& d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
uint16_t Le16(const std::string& d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1])
                                                                   << 8);
}

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

pixman_image_t* ReadBmp(const std::string& path, const std::string& d, std::string& error) {
    auto fail = [&](const std::string& why) -> pixman_image_t* {
        error = "cannot read BMP image '" + path + "': " + why;
        return nullptr;
    };
    if (d.size() < 14 + 40)
        return fail("file too short");
    uint32_t offBits = Le32(d, 10);
    uint32_t headerSize = Le32(d, 14);
    if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > d.size())
        return fail("unsupported header");
    auto width = static_cast<int32_t>(Le32(d, 18));
    auto height = static_cast<int32_t>(Le32(d, 22));
    uint16_t planes = Le16(d, 26), bits = Le16(d, 28);
    uint32_t compression = Le32(d, 30), colorsUsed = Le32(d, 46);
    bool topDown = height < 0;
    int64_t rows = topDown ? -static_cast<int64_t>(height) : height;
    if (planes != 1 || width < 1 || rows < 1 || width > kMaxScreenSide || rows > kMaxScreenSide)
        return fail("bad size");
    if (bits != 8 && bits != 24 && bits != 32)
        return fail(std::to_string(bits) + " bits per pixel is not supported");
    if (compression == kBiBitfields && bits == 32) {
        // Only the plain layout is accepted: the masks follow a 40-byte header.
        if (14 + 40 + 12 > d.size() || Le32(d, 54) != 0xFF0000 || Le32(d, 58) != 0xFF00 ||
            Le32(d, 62) != 0xFF)
            return fail("unsupported colour masks");
    } else if (compression != kBiRgb) {
        return fail("compressed bitmaps are not supported");
    }
    uint32_t palette[256] = {};
    if (bits == 8) {
        uint32_t count = colorsUsed == 0 ? 256 : colorsUsed;
        size_t at = 14 + headerSize;
        if (count > 256 || at + static_cast<uint64_t>(count) * 4 > d.size())
            return fail("bad palette");
        for (uint32_t i = 0; i < count; ++i)
            palette[i] = Le32(d, at + i * 4) & 0xFFFFFF;
    }
    uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (offBits > d.size() || rowBytes * rows > d.size() - offBits)
        return fail("pixel data cut short");
    int h = static_cast<int>(rows);
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, h, nullptr, 0);
    if (!image)
        return fail("no memory");
    auto* out = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
    int stride = pixman_image_get_stride(image);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(d.data()) + offBits +
                         rowBytes * (topDown ? y : h - 1 - y);
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                row[x] = palette[in[x]];
            } else {
                const uint8_t* p = in + static_cast<size_t>(x) * (bits / 8);
                row[x] =
                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            }
        }
    }
    return image;
}

}  // namespace

pixman_image_t* ReadImage(const std::string& path, std::string& error) {
    std::string data, why;
    if (!ReadWholeFile(path, data, why)) {
        error = "cannot read screen image '" + path + "': " + why;
        return nullptr;
    }
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= 8 && memcmp(data.data(), kPngSignature, 8) == 0) {
        data.clear();
        data.shrink_to_fit();
        return ReadPng(path, error);
    }
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return ReadBmp(path, data, error);
    error = "screen image '" + path + "' is neither a PNG nor a BMP file";
    return nullptr;
}

bool WritePng(pixman_image_t* image, const std::string& path, std::string& error) {
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = true;  // read after a longjmp from libpng
    if (!png || !info) {
        ok = false;
    } else if (setjmp(png_jmpbuf(png))) {
        ok = false;
    } else {
        int width = pixman_image_get_width(image), height = pixman_image_get_height(image);
        auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
        int stride = pixman_image_get_stride(image);
        png_init_io(png, file);
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are x8r8g8b8 words, B G R X in memory: drop the fourth byte, swap to R G B.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < height; ++y)
            png_write_row(png, bits + static_cast<ptrdiff_t>(y) * stride);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0)
        ok = false;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        error = "cannot write '" + path + "'";
        unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace qv::headless
