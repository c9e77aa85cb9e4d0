// LoadBitmapW over a compiled-resource image made here: bitmaps of 4 and 24 bits, bottom-up
// and top-down, read back pixel by pixel; a bitmap cut short or of an unknown depth loads
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/api/dialogs.h"
#include "platform/api/gdi.h"
#include "platform/res/res_internal.h"
#include "tests/support/res_image.h"

namespace {

// Writes the low byte first: `v >> 8 & 0xFF` groups as `(v >> 8) & 0xFF`, so 24 goes out as 18 00
// in hex. Put32 keeps the same order by sending its low half first.
void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8 & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Builds the 40 bytes of a BITMAPINFOHEADER. The loop's four zero words are compression, image
// size and the two resolutions. A negative height marks a top-down bitmap; the cast turns -2 into
// 0xFFFFFFFE, which reads back as -2.
std::vector<uint8_t> InfoHeader(int width, int height, int bits, uint32_t used) {
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, bits);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    Put32(out, used);
    Put32(out, 0);
    return out;
}

// Puts the old bitmap back before deleting the context, so the caller's bitmap is selected nowhere
// afterwards and DeleteObject can free it.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

class LoadBitmap : public ::testing::Test {
protected:
    void SetUp() override {
        qv::res::ResetState();
        // 3 x 2 at 4 bits, two palette entries, bottom-up: the lower row is stored first.
        std::vector<uint8_t> four = InfoHeader(3, 2, 4, 2);
        // Palette entries are stored blue, green, red, reserved, so 00 00 FF 00 is red.
        for (uint8_t b : {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00})  // red, blue
            four.push_back(b);
        // Rows are padded to four bytes and the high nibble is the left pixel. The bytes 01 00
        // give indices 0, 1, 0; the bytes 10 10 give 1, 0, 1 and one unused nibble.
        for (uint8_t b : {0x01, 0x00, 0x00, 0x00, 0x10, 0x10, 0x00, 0x00})
            four.push_back(b);
        res_.Add(2, u"", 7, u"", 1033, four);
        // 2 x 2 at 24 bits, top-down.
        std::vector<uint8_t> true24 = InfoHeader(2, -2, 24, 0);
        // A row is six bytes of pixels and two of padding. Pixels are stored blue, green, red, so
        // the bytes 1, 2, 3 come back as RGB(3, 2, 1).
        for (uint8_t b : {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})
            true24.push_back(b);
        res_.Add(2, u"", 8, u"", 1033, true24);
        std::vector<uint8_t> cut = InfoHeader(100, 100, 24, 0);
        // A 100 x 100 bitmap at 24 bits needs 300 * 100 = 30000 bytes of pixels; 50 follow the
        // header.
        cut.resize(cut.size() + 50);
        res_.Add(2, u"", 9, u"", 1033, cut);
        res_.Add(2, u"", 10, u"", 1033, InfoHeader(2, 2, 16, 0));
        module_ = qv::res::RegisterModule(res_.Bytes().data(), res_.Bytes().size());
    }
    void TearDown() override { qv::res::ResetState(); }

    // A member rather than a local of SetUp, so the image is still there while the test body loads
    // from the module registered over it.
    qv::test::ResImage res_;
    HINSTANCE module_ = nullptr;
};

TEST_F(LoadBitmap, GivesThePixelsOfPalettedAndTrueColourBitmapsTheRightWayUp) {
    HBITMAP four = LoadBitmapW(module_, MAKEINTRESOURCEW(7));
    ASSERT_NE(four, nullptr);
    // Stored rows, bottom first: indices 0 1 0 (red blue red), then 1 0 1 (blue red blue).
    EXPECT_EQ(PixelOf(four, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(four, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(four, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(four, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(four, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(four, 2, 1), RGB(255, 0, 0));
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(four, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    DeleteObject(four);

    HBITMAP top = LoadBitmapW(module_, MAKEINTRESOURCEW(8));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(PixelOf(top, 0, 0), RGB(3, 2, 1));
    EXPECT_EQ(PixelOf(top, 1, 0), RGB(6, 5, 4));
    EXPECT_EQ(PixelOf(top, 0, 1), RGB(9, 8, 7));
    EXPECT_EQ(PixelOf(top, 1, 1), RGB(12, 11, 10));
    DeleteObject(top);
}

TEST_F(LoadBitmap, LoadsNothingCutShortOfAnUnknownDepthOrMissing) {
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(9)), nullptr);
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(10)), nullptr);
    // SetUp adds bitmaps 7 to 10, so 11 stands for a number that is not in the image.
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(11)), nullptr);
}

}  // namespace
