// Lens shape regions: the strip lists of the triangle, the diamond and the ellipse, the
// region-data block that hands a strip list to the platform, and BuildShapeRegion, which
// picks one by shape. Start reading at BuildShapeRegion.
//
// The geometry is double precision in a fixed order of operations, converted by truncation
// toward zero, so every strip is reproducible to the pixel. Extents are taken in 64 bits and
// converted results saturate to 32 bits: for any rectangle a lens can have they are the
// plain 32-bit results, and no rectangle at all can overflow.
#include "lens/shape_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Region-data header: dwSize, iType, nCount, nRgnSize, then the bound (16 bytes, left 0).
constexpr DWORD kHeaderSize = 32;
constexpr DWORD kStripSize = 16;

// A rectangle needing more strips than this gives none: the list and the block would be
// larger than any screen needs (2^20 rows is far past any display) and might not fit memory.
constexpr int64_t kMaxStrips = int64_t{1} << 20;

// Truncation toward zero to a signed 32-bit integer, saturating where the value does not fit.
int32_t Trunc(double value) {
    if (!(value > -2147483649.0))
        return INT32_MIN;
    if (value >= 2147483648.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t Narrow(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The strip of row y between the insets h on both sides, as the triangle and the upper half
// of the diamond place it.
Strip RowBetween(double L, double R, double h, int32_t y) {
    return Strip{Trunc((L + h) + 1.0), y, Trunc((R - h) - 1.0), y + 1};
}

void WriteDword(uint8_t* at, DWORD value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

// Apex at the top centre, base along the bottom; one strip per row, row `bottom` uncovered.
std::optional<StripList> TriangleStrips(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t height = int64_t{bottom} - top;
    const double H = static_cast<double>(height);
    const double W = static_cast<double>(int64_t{right} - left);
    if (H == 0.0 || W == 0.0 || height > kMaxStrips)
        return std::nullopt;
    const double k = W / H;
    const double L = left;
    const double R = right;
    StripList strips;
    strips.reserve(height > 0 ? static_cast<size_t>(height) : 0);
    for (int64_t y = top; y < bottom; ++y) {
        const double h = (W - (static_cast<double>(y - top) * k)) * 0.5;
        strips.push_back(RowBetween(L, R, h, static_cast<int32_t>(y)));
    }
    return strips;
}

// Corners at the middle of each side. The lower half rounds the remaining width down before
// halving it, so it is narrower than the mirror of the upper half; rows bottom-1 and bottom
// stay uncovered.
std::optional<StripList> DiamondStrips(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t height = int64_t{bottom} - top;
    const int64_t halfH = height / 2;
    const double HH = static_cast<double>(halfH);
    const double W = static_cast<double>(int64_t{right} - left);
    if (HH == 0.0 || W == 0.0 || height > kMaxStrips)
        return std::nullopt;
    const double k = W / HH;
    const int64_t midY = top + halfH;
    const double L = left;
    const double R = right;
    StripList strips;
    strips.reserve(height > 1 ? static_cast<size_t>(height - 1) : 0);
    for (int64_t y = top; y < midY; ++y) {
        const double h = (W - (static_cast<double>(y - top) * k)) * 0.5;
        strips.push_back(RowBetween(L, R, h, static_cast<int32_t>(y)));
    }
    for (int64_t y = midY; y < int64_t{bottom} - 1; ++y) {
        const int32_t t = Trunc(W - (static_cast<double>(y - midY) * k));
        const double h = (W - static_cast<double>(t)) * 0.5;
        strips.push_back(Strip{Trunc((h + L) + 1.0), static_cast<int32_t>(y), Trunc((R - h) - 1.0),
                               static_cast<int32_t>(y + 1)});
    }
    return strips;
}

// By rows when wider than tall, else by columns; the offset u runs from the half-axis down
// by one a strip. The square of the half-axis is formed in 64 bits: in 32 bits it would
// overflow past a half-axis of 46340, where q could exceed 1 and the root become undefined.
std::optional<StripList> EllipseStrips(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t a = (int64_t{right} - left) / 2;
    const int64_t b = (int64_t{bottom} - top) / 2;
    if (a == 0 || b == 0)
        return std::nullopt;
    const bool byRows = a > b;
    const int64_t count = byRows ? int64_t{bottom} - top : int64_t{right} - left;
    if (count > kMaxStrips)
        return std::nullopt;
    StripList strips;
    strips.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    if (byRows) {
        int64_t u = b;
        for (int64_t y = top; y < bottom; ++y, --u) {
            const double q =
                (static_cast<double>(u) * static_cast<double>(u)) / static_cast<double>(b * b);
            const double s =
                std::sqrt(((1.0 - q) * static_cast<double>(a)) * static_cast<double>(a));
            const int64_t n = Trunc(s);
            strips.push_back(Strip{Narrow(left + a - n), static_cast<int32_t>(y),
                                   Narrow(right - a + n), static_cast<int32_t>(y + 1)});
        }
    } else {
        int64_t u = a;
        for (int64_t x = left; x < right; ++x, --u) {
            const double q =
                (static_cast<double>(u) * static_cast<double>(u)) / static_cast<double>(a * a);
            const double s =
                std::sqrt(((1.0 - q) * static_cast<double>(b)) * static_cast<double>(b));
            const int64_t n = Trunc(s);
            strips.push_back(Strip{static_cast<int32_t>(x), Narrow(top + b - n),
                                   static_cast<int32_t>(x + 1), Narrow(bottom - b + n)});
        }
    }
    return strips;
}

// One zero-filled block: the 32-byte header (bound left empty), then every strip in order,
// empty ones included.
HRGN RegionFromStrips(const StripList& strips) {
    const DWORD n = static_cast<DWORD>(strips.size());
    const DWORD size = kHeaderSize + kStripSize * n;
    auto* block = static_cast<uint8_t*>(LocalAlloc(LPTR, size));
    if (!block)
        return nullptr;
    WriteDword(block + 0, kHeaderSize);
    WriteDword(block + 4, RDH_RECTANGLES);
    WriteDword(block + 8, n);
    uint8_t* slot = block + kHeaderSize;
    for (const Strip& strip : strips) {
        const int32_t edges[4] = {strip.left, strip.top, strip.right, strip.bottom};
        std::memcpy(slot, edges, kStripSize);
        slot += kStripSize;
    }
    HRGN region = ExtCreateRegion(nullptr, size, reinterpret_cast<const RGNDATA*>(block));
    LocalFree(block);
    return region;
}

HRGN BuildShapeRegion(int32_t shape, const LensRect& lens) {
    std::optional<StripList> strips;
    switch (shape) {
        case LensShape::Ellipse:
            strips = EllipseStrips(lens.left, lens.top, lens.right, lens.bottom);
            break;
        case LensShape::Triangle:
            strips = TriangleStrips(lens.left, lens.top, lens.right, lens.bottom);
            break;
        case LensShape::Diamond:
            strips = DiamondStrips(lens.left, lens.top, lens.right, lens.bottom);
            break;
        default:
            // Both edges included; 64 bits so that an edge at the largest value cannot wrap.
            return CreateRectRgn(lens.left, lens.top, Narrow(int64_t{lens.right} + 1),
                                 Narrow(int64_t{lens.bottom} + 1));
    }
    return strips ? RegionFromStrips(*strips) : nullptr;
}
