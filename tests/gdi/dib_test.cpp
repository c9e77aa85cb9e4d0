// DIB sections: 24-bit rows bottom-up (or top-down for a negative height), each padded to
// four bytes, bytes blue, green, red, shared between the returned pointer and blits.
#include <cstring>

#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

using DibSectionTest = GdiTest;

// Builds a header for an uncompressed 24-bit section. Value initialization zeroes the fields not
// set here, and the sign of height passes through unchanged, since it selects the row order. Tests
// that need another layout alter one field of the result.
BITMAPINFO Header24(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TEST_F(DibSectionTest, RowsAreBottomUpPaddedAndBlueGreenRedAfterABitBlt) {
    for (int height : {3, -3}) {
        SCOPED_TRACE(height > 0 ? "bottom-up" : "top-down");
        constexpr int kWidth = 5, kRows = 3, kStride = 16;  // 15 bytes padded to 16
        Canvas& source = MakeCanvas(kWidth, kRows);
        FillPattern(source);
        BITMAPINFO info = Header24(kWidth, height);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(source.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(nullptr, dib);
        ASSERT_NE(nullptr, bits);
        HDC dc = CreateCompatibleDC(source.dc);
        HGDIOBJ old = SelectObject(dc, dib);
        ASSERT_TRUE(BitBlt(dc, 0, 0, kWidth, kRows, source.dc, 0, 0, SRCCOPY));
        const auto* bytes = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < kRows; ++y) {
            // Maps an image row to its place in memory. With height 3, image row 0 is memory row
            // 2, at byte 32; with height -3 it is memory row 0, at byte 0.
            const int memoryRow = height > 0 ? kRows - 1 - y : y;
            const uint8_t* row = bytes + memoryRow * kStride;
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF c = Pattern(x, y);
                EXPECT_EQ(GetBValue(c), row[3 * x]) << x << ", " << y;
                EXPECT_EQ(GetGValue(c), row[3 * x + 1]) << x << ", " << y;
                EXPECT_EQ(GetRValue(c), row[3 * x + 2]) << x << ", " << y;
            }
            // Five pixels fill bytes 0 to 14, so byte 15 is the row's one padding byte, which the
            // blit must leave zero.
            EXPECT_EQ(0, row[15]) << "padding of row " << y;
        }
        BITMAP described{};
        ASSERT_TRUE(GetObjectW(dib, sizeof described, &described));
        EXPECT_EQ(kStride, described.bmWidthBytes);
        EXPECT_EQ(24, described.bmBitsPixel);
        EXPECT_EQ(bits, described.bmBits);
        // The section has to leave the DC before it is deleted, because GDI does not delete a
        // bitmap that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dib);
    }
}

TEST_F(DibSectionTest, BytesWrittenThroughThePointerAreSeenByBlitsOutOfIt) {
    BITMAPINFO info = Header24(3, 2);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, dib);
    auto* bytes = static_cast<uint8_t*>(bits);
    // The last row in memory is the top row of the image: pixel (2, 0).
    bytes[12 + 6] = 0x30;
    // Three pixels take 9 bytes, padded to 12, so the second memory row starts at byte 12 and its
    // pixel 2 at byte 18.
    bytes[12 + 7] = 0x20;
    bytes[12 + 8] = 0x10;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    EXPECT_EQ(RGB(0x10, 0x20, 0x30), GetPixel(dc, 2, 0));
    Canvas& dest = MakeCanvas(6, 4);
    ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, 6, 4, dc, 0, 0, 3, 2, SRCCOPY));
    // Doubling spreads source pixel (2, 0) over x 4 to 5 and y 0 to 1, so (5, 1) is its far
    // corner. (3, 1) comes from source pixel (1, 0), which was never written and is still black.
    EXPECT_EQ(RGB(0x10, 0x20, 0x30), PixelAt(dest.dc, 5, 1));
    EXPECT_EQ(RGB(0, 0, 0), PixelAt(dest.dc, 3, 1));
    // Stretching into a DIB section lands in its bytes too.
    FillPattern(dest);
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 3, 2, dest.dc, 1, 1, 3, 2, SRCCOPY));
    // Destination pixel (0, 0) takes source pixel (1, 1), and the top row starts at byte 12 with
    // its blue byte.
    EXPECT_EQ(GetBValue(Pattern(1, 1)), bytes[12]);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST_F(DibSectionTest, RefusesLayoutsItDoesNotProvide) {
    // Starts as a non-null dummy, never dereferenced, so that the null check after the first
    // refusal proves the call itself reset the pointer.
    void* bits = reinterpret_cast<void*>(1);
    BITMAPINFO eight = Header24(4, 4);
    eight.bmiHeader.biBitCount = 8;
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &eight, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(nullptr, bits);
    BITMAPINFO compressed = Header24(4, 4);
    compressed.bmiHeader.biCompression = BI_BITFIELDS;
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &compressed, DIB_RGB_COLORS, &bits, nullptr, 0));
    BITMAPINFO empty = Header24(0, 4);
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &empty, DIB_RGB_COLORS, &bits, nullptr, 0));
    BITMAPINFO shortHeader = Header24(4, 4);
    // Smaller than the 40 bytes of a BITMAPINFOHEADER.
    shortHeader.bmiHeader.biSize = 12;
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &shortHeader, DIB_RGB_COLORS, &bits, nullptr, 0));
    // A refused call must not leave a handle behind.
    EXPECT_EQ(0u, Handles().LiveTotal());
}

}  // namespace
}  // namespace qv::gdi::test
