// LoadBitmapW over bitmap resources of a hand-built module: true-colour rows, bottom-up and
// top-down, read back pixel by pixel; resources that are cut short or lie about their rows
// load nothing. A static with SS_BITMAP loads its bitmap from its title.
#include <cstring>

#include "tests/support/res_image.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

// A bitmap resource: the info header, the palette, the rows as given.
std::vector<uint8_t> BitmapResource(int width, int height, int bits, std::vector<uint32_t> palette,
                                    std::vector<uint8_t> rows) {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER),
                            width,
                            height,
                            1,
                            static_cast<WORD>(bits),
                            BI_RGB,
                            0,
                            0,
                            0,
                            static_cast<DWORD>(palette.size())};
    std::vector<uint8_t> out(sizeof header);
    std::memcpy(out.data(), &header, sizeof header);
    for (uint32_t c : palette)
        out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

class LoadBitmap : public ControlTest {
protected:
    HINSTANCE Module(std::vector<std::pair<uint16_t, std::vector<uint8_t>>> bitmaps) {
        for (auto& [id, data] : bitmaps)
            image.Add(2, u"", id, u"", 1033, data);
        return res::RegisterModule(image.Bytes().data(), image.Bytes().size());
    }
    // The bitmap's pixels as 0x00RRGGBB, rows top to bottom.
    std::vector<uint32_t> Pixels(HBITMAP bitmap) {
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        std::vector<uint32_t> out;
        for (int y = 0; y < info.bmHeight; ++y)
            for (int x = 0; x < info.bmWidth; ++x)
                out.push_back(Rgb(GetPixel(dc, x, y)));
        SelectObject(dc, old);
        DeleteDC(dc);
        return out;
    }
    ResImage image;
};

TEST_F(LoadBitmap, TrueColourRowsComeOutAsStoredBottomUpOrTopDown) {
    // 2 x 2 at 24 bits: blue, green, red bytes, rows padded to four bytes.
    std::vector<uint8_t> rgb = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0,
                                0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0, 0};
    HINSTANCE m = Module(
        {{300, BitmapResource(2, 2, 24, {}, rgb)}, {301, BitmapResource(2, -2, 24, {}, rgb)}});
    HBITMAP up = LoadBitmapW(m, MAKEINTRESOURCEW(300));
    ASSERT_NE(up, nullptr);
    // Bottom-up: the last row in the resource is the top one.
    EXPECT_EQ(Pixels(up), (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0x102030, 0x405060}));
    HBITMAP down = LoadBitmapW(m, MAKEINTRESOURCEW(301));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(Pixels(down), (std::vector<uint32_t>{0x102030, 0x405060, 0x0000FF, 0x00FF00}));
    DeleteObject(up);
    DeleteObject(down);
}

TEST_F(LoadBitmap, ResourcesCutShortOrMissingLoadNothing) {
    std::vector<uint8_t> whole = BitmapResource(4, 4, 24, {}, std::vector<uint8_t>(48, 0));
    std::vector<uint8_t> shortRows(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> shortHeader(whole.begin(), whole.begin() + 20);
    std::vector<uint8_t> tall = BitmapResource(4, 100000, 24, {}, {});
    HINSTANCE m = Module({{1, whole}, {2, shortRows}, {3, shortHeader}, {4, tall}});
    size_t before = Handles().Live(Kind::Bitmap);
    HBITMAP ok = LoadBitmapW(m, MAKEINTRESOURCEW(1));
    EXPECT_NE(ok, nullptr);
    for (int id : {2, 3, 4, 5})
        EXPECT_EQ(LoadBitmapW(m, MAKEINTRESOURCEW(id)), nullptr) << id;
    DeleteObject(ok);
    EXPECT_EQ(Handles().Live(Kind::Bitmap), before);
}

TEST_F(LoadBitmap, AStaticWithSsBitmapLoadsItsBitmapAndDeletesItWhenItGoes) {
    HINSTANCE m = Module({{310, BitmapResource(5, 3, 24, {}, std::vector<uint8_t>(48, 0x80))}});
    size_t before = Handles().Live(Kind::Bitmap);
    HWND picture = CreateWindowExW(0, u"Static", u"#310", WS_CHILD | WS_VISIBLE | SS_BITMAP, 10, 40,
                                   50, 50, parent, nullptr, m, nullptr);
    ASSERT_NE(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(Client(picture).right, 5);
    EXPECT_EQ(Client(picture).bottom, 3);
    EXPECT_EQ(Handles().Live(Kind::Bitmap), before + 1);
    Pump();
    RECT r = OnScreen(picture);
    EXPECT_TRUE(AllPixels(r, 0x808080));
    DestroyWindow(picture);
    EXPECT_EQ(Handles().Live(Kind::Bitmap), before);
}

}  // namespace
}  // namespace qv::test
