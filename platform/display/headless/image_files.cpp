// Screen images of the headless display: PNG (libpng) and BMP (read here: 24- and 32-bit,
// and 8-bit with a palette) in, PNG out, and the generated test pattern.
// Start reading at ReadImage.
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "platform/core/replacing_file.h"
#include "platform/display/headless/headless_display.h"

namespace qv::headless {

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

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A PNG of the largest screen compresses to far less; anything longer is not a screen.
constexpr uint64_t kMaxPngBytes = 256u * 1024 * 1024;
// The headers of a BMP (file header, the largest info header, masks, a full palette) fit in
// this many bytes, read before anything else.
constexpr size_t kHeadBytes = 2048;

uint32_t Be32(std::string_view d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3]));
}

bool IsPng(std::string_view d) {
    return d.size() >= 8 && memcmp(d.data(), kPngSignature, 8) == 0;
}

// Whether an image of this size can be a screen; false with the reason.
bool CheckImageSize(int64_t width, int64_t height, std::string& why) {
    if (width < 1 || height < 1) {
        why = width < 1 ? "its width is " + std::to_string(width)
                        : "its height is " + std::to_string(height);
        return false;
    }
    if (width > kMaxScreenSide || height > kMaxScreenSide) {
        why = std::to_string(width) + "x" + std::to_string(height) + " is larger than " +
              std::to_string(kMaxScreenSide) + " pixels on a side";
        return false;
    }
    if (width * height > kMaxImagePixels) {
        why = std::to_string(width) + "x" + std::to_string(height) + " is more than the " +
              std::to_string(kMaxImagePixels) + " pixels a screen image may have";
        return false;
    }
    return true;
}

// The size in the IHDR chunk, which must come first: a PNG too large for a screen is
// refused before its data is read.
bool CheckPngHeader(std::string_view d, std::string& why) {
    if (d.size() < 24 || d.substr(12, 4) != "IHDR") {
        why = "no PNG header";
        return false;
    }
    return CheckImageSize(Be32(d, 16), Be32(d, 20), why);
}

pixman_image_t* DecodePng(std::string_view data, const std::string& name, std::string& error) {
    std::string why;
    if (!CheckPngHeader(data, why)) {
        error = "cannot read PNG image '" + name + "': " + why;
        return nullptr;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        error = "cannot read PNG image '" + name + "': " + png.message;
        return nullptr;
    }
    if (!CheckImageSize(png.width, png.height, why)) {
        png_image_free(&png);
        error = "cannot read PNG image '" + name + "': " + why;
        return nullptr;
    }
    png.format = PNG_FORMAT_BGRA;
    int width = static_cast<int>(png.width), height = static_cast<int>(png.height);
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, nullptr, 0);
    if (!image) {
        png_image_free(&png);
        error = "no memory for the image '" + name + "'";
        return nullptr;
    }
    if (!png_image_finish_read(&png, nullptr, pixman_image_get_data(image),
                               pixman_image_get_stride(image), nullptr)) {
        error = "cannot read PNG image '" + name + "': " + png.message;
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

uint32_t Le32(std::string_view d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
uint16_t Le16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1])
                                                                   << 8);
}

bool IsBmp(std::string_view d) {
    return d.size() >= 2 && d[0] == 'B' && d[1] == 'M';
}

// The compression field's values, by name.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr const char* kCompressionNames[] = {"BI_RGB",       "BI_RLE8", "BI_RLE4",
                                             "BI_BITFIELDS", "BI_JPEG", "BI_PNG"};

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kMaxInfoHeaderBytes = 124;  // BITMAPV5HEADER

// What the headers of a BMP say: enough to check it and to find its pixels.
struct BmpLayout {
    int width = 0;
    int rows = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t offBits = 0;
    uint64_t rowBytes = 0;
    uint32_t palette[256] = {};

    uint64_t End() const { return offBits + rowBytes * static_cast<uint64_t>(rows); }
};

// Reads and checks the headers in `d` (the file's first bytes, at least its headers) against
// the file's size; false with the reason.
bool ParseBmpHeaders(std::string_view d, uint64_t fileSize, BmpLayout& out, std::string& why) {
    if (d.size() < kFileHeaderBytes + 40) {
        why = "file too short";
        return false;
    }
    out.offBits = Le32(d, 10);
    uint32_t headerSize = Le32(d, 14);
    if (headerSize < 40 || headerSize > kMaxInfoHeaderBytes ||
        kFileHeaderBytes + headerSize > d.size()) {
        why = "unsupported header";
        return false;
    }
    auto width = static_cast<int32_t>(Le32(d, 18));
    auto height = static_cast<int32_t>(Le32(d, 22));
    uint16_t planes = Le16(d, 26);
    out.bits = Le16(d, 28);
    uint32_t compression = Le32(d, 30), colorsUsed = Le32(d, 46);
    out.topDown = height < 0;
    int64_t rows = out.topDown ? -static_cast<int64_t>(height) : height;
    if (planes != 1) {
        why = "bad size";
        return false;
    }
    if (!CheckImageSize(width, rows, why))
        return false;
    out.width = width;
    out.rows = static_cast<int>(rows);
    if (out.bits != 8 && out.bits != 24 && out.bits != 32) {
        why = std::to_string(out.bits) + " bits per pixel is not supported";
        return false;
    }
    uint64_t headersEnd = kFileHeaderBytes + headerSize;
    if (compression == kBiBitfields) {
        // Only the plain layout is accepted: 32 bits with the masks of x8r8g8b8, after a
        // 40-byte header or inside a larger one.
        if (headerSize == 40)
            headersEnd += 12;
        if (out.bits != 32) {
            why = "BI_BITFIELDS is supported at 32 bits per pixel only";
            return false;
        }
        if (kFileHeaderBytes + 40 + 12 > d.size() || Le32(d, 54) != 0xFF0000 ||
            Le32(d, 58) != 0xFF00 || Le32(d, 62) != 0xFF) {
            why = "BI_BITFIELDS with colour masks other than 8-8-8 is not supported";
            return false;
        }
    } else if (compression != kBiRgb) {
        why = compression < std::size(kCompressionNames)
                  ? std::string(kCompressionNames[compression]) + " compression is not supported"
                  : "compression " + std::to_string(compression) + " is not supported";
        return false;
    }
    if (out.bits == 8) {
        uint32_t count = colorsUsed == 0 ? 256 : colorsUsed;
        if (count > 256 || headersEnd + static_cast<uint64_t>(count) * 4 > d.size()) {
            why = "bad palette";
            return false;
        }
        for (uint32_t i = 0; i < count; ++i)
            out.palette[i] = Le32(d, headersEnd + i * 4) & 0xFFFFFF;
        headersEnd += static_cast<uint64_t>(count) * 4;
    }
    if (out.offBits < headersEnd) {
        why = "the pixel data would start inside the headers";
        return false;
    }
    out.rowBytes = (static_cast<uint64_t>(width) * out.bits + 31) / 32 * 4;
    if (out.End() > fileSize) {
        why = "pixel data cut short";
        return false;
    }
    return true;
}

pixman_image_t* DecodeBmp(std::string_view d, const std::string& name, std::string& error) {
    BmpLayout layout;
    std::string why;
    if (!ParseBmpHeaders(d, d.size(), layout, why)) {
        error = "cannot read BMP image '" + name + "': " + why;
        return nullptr;
    }
    const int width = layout.width, h = layout.rows;
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, h, nullptr, 0);
    if (!image) {
        error = "cannot read BMP image '" + name + "': no memory";
        return nullptr;
    }
    auto* out = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
    int stride = pixman_image_get_stride(image);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(d.data()) + layout.offBits +
                         layout.rowBytes * static_cast<uint64_t>(layout.topDown ? y : h - 1 - y);
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            if (layout.bits == 8) {
                row[x] = layout.palette[in[x]];
            } else {
                const uint8_t* p = in + static_cast<size_t>(x) * (layout.bits / 8);
                row[x] =
                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            }
        }
    }
    return image;
}

bool ReadAt(int fd, uint64_t offset, size_t size, std::string& data, std::string& why) {
    data.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, data.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? strerror(errno) : "the file was cut short while it was read";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the bytes of the image the headers describe: for a BMP no more than its pixels end,
// for a PNG the file up to a bound; nothing at all when the headers are unusable.
bool ReadImageBytes(int fd, uint64_t fileSize, std::string& data, std::string& kind,
                    std::string& why) {
    std::string head;
    if (!ReadAt(fd, 0, static_cast<size_t>(std::min<uint64_t>(fileSize, kHeadBytes)), head, why))
        return false;
    if (IsPng(head)) {
        kind = "PNG";
        if (!CheckPngHeader(head, why))
            return false;
        if (fileSize > kMaxPngBytes) {
            why = "larger than " + std::to_string(kMaxPngBytes / (1024 * 1024)) + " MiB";
            return false;
        }
        return ReadAt(fd, 0, static_cast<size_t>(fileSize), data, why);
    }
    if (IsBmp(head)) {
        kind = "BMP";
        BmpLayout layout;
        return ParseBmpHeaders(head, fileSize, layout, why) &&
               ReadAt(fd, 0, static_cast<size_t>(layout.End()), data, why);
    }
    kind.clear();
    return true;
}

}  // namespace

pixman_image_t* DecodeImage(std::string_view data, const std::string& name, std::string& error) {
    if (IsPng(data))
        return DecodePng(data, name, error);
    if (IsBmp(data))
        return DecodeBmp(data, name, error);
    error = "screen image '" + name + "' is neither a PNG nor a BMP file";
    return nullptr;
}

pixman_image_t* ReadImage(const std::string& path, std::string& error) {
    struct stat info {};
    std::string data, kind, why;
    int fd = OpenRegularFile(path, info, why);
    if (fd < 0) {
        error = "cannot read screen image '" + path + "': " + why;
        return nullptr;
    }
    bool read = ReadImageBytes(fd, static_cast<uint64_t>(info.st_size), data, kind, why);
    close(fd);
    if (!read) {
        error = kind.empty() ? "cannot read screen image '" + path + "': " + why
                             : "cannot read " + kind + " image '" + path + "': " + why;
        return nullptr;
    }
    if (kind.empty()) {
        error = "screen image '" + path + "' is neither a PNG nor a BMP file";
        return nullptr;
    }
    return DecodeImage(data, path, error);
}

namespace {

// libpng's errors end the write through a jump; its warnings and messages are not printed,
// since the one line about a failed write names the file and the system's reason.
struct PngWriteState {
    jmp_buf jump;
    ReplacingFile* file = nullptr;
    int error = 0;  // errno of the failed write
};

void OnPngError(png_structp png, png_const_charp) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    longjmp(state->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    if (int error = state->file->Write(data, size)) {
        state->error = error;
        png_error(png, "write");
    }
}

void OnPngFlush(png_structp) {}

}  // namespace

bool WritePng(pixman_image_t* image, const std::string& path, std::string& error) {
    // Written beside the old file under an unpredictable name, created afresh (never through
    // a link), renamed over the old file only when it is whole.
    ReplacingFile file;
    PngWriteState state;
    state.file = &file;
    state.error = file.Open(path, 0644);
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (state.error == 0) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
        info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info)
            state.error = ENOMEM;
    }
    if (state.error == 0 && setjmp(state.jump)) {
        if (state.error == 0)
            state.error = EIO;
    } else if (state.error == 0) {
        int width = pixman_image_get_width(image), height = pixman_image_get_height(image);
        auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
        int stride = pixman_image_get_stride(image);
        png_set_write_fn(png, nullptr, OnPngWrite, OnPngFlush);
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
    if (png)
        png_destroy_write_struct(&png, &info);
    if (state.error == 0)
        state.error = file.Commit();
    if (state.error != 0) {
        file.Discard();
        error = "cannot write '" + path + "': " +
                (state.error == EINVAL ? "it is not a regular file" : strerror(state.error));
        return false;
    }
    return true;
}

}  // namespace qv::headless
