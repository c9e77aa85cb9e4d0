// LoadBitmapW: a bitmap resource (RT_BITMAP, a packed DIB: info header, palette, rows) of 1,
// 4, 8, 24 or 32 bits, bottom-up or top-down, as a new 24-bit DIB section. The caller owns
// it (DeleteObject).
#include <cstring>

#include "module.h"
#include "platform/api/dialogs.h"
#include "platform/res/res_internal.h"

namespace {

constexpr int kMaxSide = 8192;

size_t RowBytes(int width, int bits) {
    return (size_t(width) * bits + 31) / 32 * 4;
}

}  // namespace

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    std::span<const uint8_t> bytes = qv::res::Find(instance, RT_BITMAP, name);
    if (bytes.size() < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const uint8_t* p = bytes.data();
    const uint32_t headerSize = qv::res::Read32(p);
    const int width = static_cast<int32_t>(qv::res::Read32(p + 4));
    const int storedHeight = static_cast<int32_t>(qv::res::Read32(p + 8));
    const int bits = qv::res::Read16(p + 14);
    const uint32_t compression = qv::res::Read32(p + 16);
    const uint32_t used = qv::res::Read32(p + 32);
    const bool topDown = storedHeight < 0;
    const int height = topDown ? -storedHeight : storedHeight;
    if (headerSize < sizeof(BITMAPINFOHEADER) || compression != BI_RGB || width <= 0 ||
        height <= 0 || width > kMaxSide || height > kMaxSide ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    const size_t paletteCount = bits <= 8 ? (used ? used : 1u << bits) : 0;
    if (paletteCount > 256u)
        return nullptr;
    const size_t rowsStart = headerSize + paletteCount * 4;
    const size_t rowBytes = RowBytes(width, bits);
    if (rowsStart > bytes.size() || (bytes.size() - rowsStart) / rowBytes < size_t(height))
        return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels)
        return nullptr;
    // Both are bottom-up unless the resource is stored top-down.
    const size_t outBytes = RowBytes(width, 24);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = p + rowsStart + size_t(topDown ? height - 1 - y : y) * rowBytes;
        uint8_t* out = static_cast<uint8_t*>(pixels) + size_t(y) * outBytes;
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr;
            if (bits <= 8) {
                const int shift = 8 - bits - (x * bits) % 8;
                const unsigned index = (in[x * bits / 8] >> shift) & ((1u << bits) - 1);
                static constexpr uint8_t kBlack[3] = {0, 0, 0};
                bgr = index < paletteCount ? p + headerSize + index * 4 : kBlack;
            } else {
                bgr = in + x * (bits / 8);
            }
            memcpy(out + x * 3, bgr, 3);
        }
    }
    return bitmap;
}
