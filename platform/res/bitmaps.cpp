// LoadBitmapW: a bitmap resource (RT_BITMAP, a packed DIB: the info header, the colour table
// it names, then the rows) made into a DIB section of the same rows. Uncompressed 24- and
// 32-bit bitmaps load; other depths are refused.
#include <cstring>

#include "platform/res/res_internal.h"

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    std::span<const uint8_t> bytes = qv::res::Find(instance, RT_BITMAP, name);
    BITMAPINFO info{};
    if (bytes.size() < sizeof(BITMAPINFOHEADER))
        return nullptr;
    std::memcpy(&info.bmiHeader, bytes.data(), sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& header = info.bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > bytes.size() ||
        (header.biBitCount != 24 && header.biBitCount != 32) || header.biWidth <= 0)
        return nullptr;
    uint64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    uint64_t stride =
        (uint64_t{static_cast<uint32_t>(header.biWidth)} * header.biBitCount + 31) / 32 * 4;
    uint64_t offset = header.biSize + uint64_t{header.biClrUsed} * sizeof(RGBQUAD);
    if (offset > bytes.size() || stride * height > bytes.size() - offset)
        return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits)
        std::memcpy(bits, bytes.data() + offset, stride * height);
    return bitmap;
}
