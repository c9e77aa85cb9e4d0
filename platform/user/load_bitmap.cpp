// LoadBitmapW: a bitmap resource (RT_BITMAP: a bitmap info header, its palette and the pixel
// rows, as in a bitmap file after the file header) made into a 32-bit DIB section, for
// static controls with SS_BITMAP and whoever loads their images. Rows and palette are
// checked against the resource's size before anything is read.
#include <cstring>
#include <span>

#include "platform/api/dialogs.h"
#include "platform/res/res_internal.h"

namespace {

// The colour of pixel x of a row of 1, 4, 8, 24 or 32 bits, as 0x00RRGGBB.
uint32_t PixelOf(const uint8_t* row, int x, int bits, std::span<const uint8_t> palette) {
    if (bits >= 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    int perByte = 8 / bits;
    int shift = 8 - bits * (x % perByte + 1);
    size_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
    if (index * 4 + 3 >= palette.size())
        return 0;
    const uint8_t* q = palette.data() + index * 4;
    return uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
}

}  // namespace

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    std::span<const uint8_t> bytes = qv::res::Find(instance, RT_BITMAP, name);
    BITMAPINFOHEADER header{};
    if (bytes.size() < sizeof header)
        return nullptr;
    std::memcpy(&header, bytes.data(), sizeof header);
    int bits = header.biBitCount;
    bool known = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    if (header.biSize < sizeof header || header.biSize > bytes.size() || !known ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biWidth > 16384 ||
        header.biHeight == 0 || header.biHeight < -16384 || header.biHeight > 16384)
        return nullptr;
    int width = header.biWidth;
    bool bottomUp = header.biHeight > 0;
    int height = bottomUp ? header.biHeight : -header.biHeight;
    size_t colours = bits <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << bits) : 0;
    size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    size_t paletteAt = header.biSize, rowsAt = paletteAt + colours * 4;
    if (colours > 256 || rowsAt > bytes.size() ||
        stride * static_cast<size_t>(height) > bytes.size() - rowsAt)
        return nullptr;
    std::span<const uint8_t> palette = bytes.subspan(paletteAt, colours * 4);

    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels)
        return bitmap;
    auto* out = static_cast<uint32_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data() + rowsAt + stride * (bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] = PixelOf(row, x, bits, palette);
    }
    return bitmap;
}
