// DrawIcon composites the icon's opaque pixels through the context's clip: a rule per pixel
// over a small memory context.
#include <gtest/gtest.h>

#include "platform/api/gdi.h"
#include "platform/api/user.h"
#include "platform/res/res_internal.h"

namespace {

TEST(DrawIcon, PaintsOpaquePixelsInsideTheClipAndLeavesTheRest) {
    qv::res::ResetState();
    HINSTANCE module = qv::res::RegisterModule(qv_resource_data, qv_resource_size);
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(129));
    const qv::res::IconImage* image = qv::res::IconImageOf(icon);
    ASSERT_NE(image, nullptr);

    // For a 32-pixel icon the square would reach to x = 37 and y = 35. The clip ends at 30 and 28,
    // so icon columns and rows 0 to 24 can show and the rest must stay ground.
    constexpr int kSize = 40, kX = 5, kY = 3;
    constexpr COLORREF kGround = RGB(0, 128, 0);
    const RECT clip{0, 0, 30, 28};
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kSize, kSize);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH ground = CreateSolidBrush(kGround);
    RECT all{0, 0, kSize, kSize};
    // Filled before the clip is selected, so the ground reaches the whole bitmap.
    FillRect(dc, &all, ground);
    HRGN region = CreateRectRgnIndirect(&clip);
    SelectClipRgn(dc, region);
    ASSERT_TRUE(DrawIcon(dc, kX, kY, icon));
    // GetPixel gives CLR_INVALID outside the clip, so the clip goes before the pixels are read.
    SelectClipRgn(dc, nullptr);

    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int ix = x - kX, iy = y - kY;
            bool onIcon = ix >= 0 && iy >= 0 && ix < image->width && iy < image->height;
            bool inClip = x < clip.right && y < clip.bottom;
            COLORREF expected = kGround;
            if (onIcon && inClip && !image->mask[iy * image->width + ix]) {
                uint32_t c = image->colour[iy * image->width + ix];
                // The icon keeps red in the high byte and COLORREF keeps it in the low one:
                // 0x102030 becomes 0x302010.
                expected = RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
            }
            ASSERT_EQ(GetPixel(dc, x, y), expected) << "pixel " << x << "," << y;
        }
    }
    EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
    // A bitmap still selected into a context cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(region);
    DeleteObject(ground);
    DeleteObject(bitmap);
    DeleteDC(dc);
    qv::res::ResetState();
}

}  // namespace
