// BitBlt and StretchBlt: every destination pixel checked against the rule that says which
// source pixel it shows, or that it is left alone (outside the clip or the source image).
#include <string>

#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

// The tests fill a source with Pattern, whose colour depends on the coordinates, and usually paint
// the destination in this one colour first. After the blit, MatchesRule compares the destination
// with a lambda that works out the expected colour of a pixel: the Pattern colour of the source
// pixel it should show, or this colour where nothing may be drawn. A wrong offset, a rounding slip
// or a write outside the clip therefore shows up as a mismatch. Clips come from MakeLClip or a
// plain rectangle, and a rule that asks PtInRegion needs its region kept until the check is over.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// A clip that is not a rectangle: an L shape with a hole punched through it.
HRGN MakeLClip(int left, int top) {
    // The bar is 30 x 8 and the leg 9 x 40, sharing the top left corner. Right and bottom edges
    // are exclusive, so the hole takes columns 3 to 5 and rows 3 to 29, cutting into both parts.
    // The caller must delete the returned region.
    HRGN clip = CreateRectRgn(left, top, left + 30, top + 8);
    HRGN leg = CreateRectRgn(left, top, left + 9, top + 40);
    HRGN hole = CreateRectRgn(left + 3, top + 3, left + 6, top + 30);
    // CombineRgn allows its destination to be one of its sources, so `clip` is built up in place.
    CombineRgn(clip, clip, leg, RGN_OR);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    DeleteObject(leg);
    DeleteObject(hole);
    return clip;
}

using BitBltTest = GdiTest;

TEST_F(BitBltTest, CopiesOnlyThePixelsInsideTheClip) {
    Canvas& source = MakeCanvas(40, 30);
    Canvas& dest = MakeCanvas(40, 50);
    FillPattern(source);
    FillColor(dest, kUntouched);
    HRGN clip = MakeLClip(4, 2);
    SelectClipRgn(dest.dc, clip);
    // The 30 x 20 area read from (2, 3) lies wholly inside the 40 x 30 source, so within the
    // rectangle only the clip can hold pixels back.
    ASSERT_TRUE(BitBlt(dest.dc, 5, 4, 30, 20, source.dc, 2, 3, SRCCOPY));
    EXPECT_TRUE(MatchesRule(dest.dc, dest.width, dest.height, [&](int x, int y) {
        const bool inRect = x >= 5 && x < 35 && y >= 4 && y < 24;
        // Subtract the destination origin and add the source origin: pixel (12, 8) shows source
        // (9, 7).
        return inRect && PtInRegion(clip, x, y) ? Pattern(x - 5 + 2, y - 4 + 3) : kUntouched;
    }));
    DeleteObject(clip);
}

TEST_F(BitBltTest, LeavesPixelsWhoseSourceLiesOutsideTheSourceImage) {
    Canvas& source = MakeCanvas(10, 8);
    Canvas& dest = MakeCanvas(30, 30);
    FillPattern(source);
    FillColor(dest, kUntouched);
    ASSERT_TRUE(BitBlt(dest.dc, 4, 6, 25, 20, source.dc, -3, -2, SRCCOPY));
    EXPECT_TRUE(MatchesRule(dest.dc, dest.width, dest.height, [&](int x, int y) {
        // Destination (4, 6) would show source (-3, -2), so the first pixel drawn is (7, 8), from
        // source (0, 0), and the last is (16, 15), from (9, 7).
        const int sx = x - 4 - 3, sy = y - 6 - 2;
        const bool inRect = x >= 4 && x < 29 && y >= 6 && y < 26;
        return inRect && sx >= 0 && sx < 10 && sy >= 0 && sy < 8 ? Pattern(sx, sy) : kUntouched;
    }));
}

TEST_F(BitBltTest, FillsBlacknessAndWhitenessThroughTheClip) {
    Canvas& dest = MakeCanvas(20, 20);
    for (DWORD rop : {BLACKNESS, WHITENESS}) {
        FillColor(dest, kUntouched);
        HRGN clip = CreateRectRgn(3, 3, 9, 12);
        SelectClipRgn(dest.dc, clip);
        // The blit below must still be clipped after this, which holds because SelectClipRgn works
        // with a copy of the region.
        DeleteObject(clip);
        // These two operations read no source, so a null source context is accepted. The rectangle
        // starts at row 5 and the clip at row 3, so rows 3 and 4 must stay untouched; its lower
        // end runs past the canvas.
        ASSERT_TRUE(BitBlt(dest.dc, 0, 5, 20, 20, nullptr, 0, 0, rop));
        const COLORREF fill = rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255);
        EXPECT_TRUE(MatchesRule(
            dest.dc, 20, 20,
            [&](int x, int y) { return x >= 3 && x < 9 && y >= 5 && y < 12 ? fill : kUntouched; }))
            << "rop " << std::hex << rop;
    }
}

TEST_F(BitBltTest, CopiesOverlappingAreasOfOneImageAsIfFromASnapshot) {
    Canvas& canvas = MakeCanvas(20, 20);
    FillPattern(canvas);
    // The areas overlap with the target to the lower right. Pixel (6, 4) must get the old colour
    // of (3, 2), but (3, 2) is itself overwritten with that of (0, 0); a plain copy from the top
    // left would read it too late.
    ASSERT_TRUE(BitBlt(canvas.dc, 3, 2, 15, 15, canvas.dc, 0, 0, SRCCOPY));
    EXPECT_TRUE(MatchesRule(canvas.dc, 20, 20, [](int x, int y) {
        return x >= 3 && x < 18 && y >= 2 && y < 17 ? Pattern(x - 3, y - 2) : Pattern(x, y);
    }));
}

TEST_F(BitBltTest, RefusesAMissingSourceAndUnknownRasterOperations) {
    Canvas& dest = MakeCanvas(4, 4);
    EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    // Both contexts are valid here, so the refusal can only come from the operation code.
    EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 4, 4, dest.dc, 0, 0, 0x00F00021));
}

// One row per enlargement: the destination origin (negative ones included), the source
// rectangle, and whether the destination is the screen (with a window origin).
struct StretchCase {
    // Whole scale factor: the destination is g * sw by g * sh pixels.
    int g;
    int x, y;
    int sx, sy, sw, sh;
    bool screen;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter of a
// failing case, so it must stay in the namespace of StretchCase.
void PrintTo(const StretchCase& c, std::ostream* os) {
    *os << "g=" << c.g << " dest origin (" << c.x << ", " << c.y << ") source (" << c.sx << ", "
        << c.sy << ", " << c.sw << "x" << c.sh << ")" << (c.screen ? " on the screen" : "");
}

class StretchBltByWholeFactor : public GdiTest,
                                public ::testing::WithParamInterface<StretchCase> {};

TEST_P(StretchBltByWholeFactor, MapsEveryPixelByFloorOfOffsetOverScale) {
    const StretchCase c = GetParam();
    Canvas& source = MakeCanvas(24, 20);
    FillPattern(source);
    // The screen case draws through a window whose top left is (3, 5) on the screen.
    constexpr int kWindowX = 3, kWindowY = 5;
    HDC dc;
    int originX = 0, originY = 0;
    Canvas* canvas = nullptr;
    pixman_region32_t visible;
    // Set up for the canvas cases as well, since the clean-up at the end releases it in both. It
    // is in screen coordinates, covering columns 3 to 52 and rows 5 to 44.
    pixman_region32_init_rect(&visible, kWindowX, kWindowY, 50, 40);
    if (c.screen) {
        dc = CreateScreenContext(kWindowX, kWindowY, &visible);
        originX = kWindowX;
        originY = kWindowY;
        DeviceScreen().ClearDamage();
    } else {
        canvas = &MakeCanvas(kScreenWidth, kScreenHeight);
        dc = canvas->dc;
    }
    FillColor(dc, kScreenWidth, kScreenHeight, kUntouched);

    HRGN clip = MakeLClip(1, 0);
    SelectClipRgn(dc, clip);
    ASSERT_TRUE(StretchBlt(dc, c.x, c.y, c.g * c.sw, c.g * c.sh, source.dc, c.sx, c.sy, c.sw, c.sh,
                           SRCCOPY));
    EXPECT_TRUE(MatchesRule(dc, kScreenWidth, kScreenHeight, [&](int ix, int iy) {
        // MatchesRule passes image coordinates, while the blit and the clip use context
        // coordinates; on a canvas the two are equal. On the screen with g = 3 and origin (-8,
        // -4), pixel (13, 6) is (10, 1) in the context, at offset (18, 5), and shows source (6,
        // 1).
        const int x = ix - originX, y = iy - originY;  // context coordinates
        const bool inRect = x >= c.x && x < c.x + c.g * c.sw && y >= c.y && y < c.y + c.g * c.sh;
        // The visible region is tested with the image coordinates, the clip below with the context
        // ones; mixing them up would shift one by the window origin.
        const bool visibleHere =
            !c.screen || pixman_region32_contains_point(&visible, ix, iy, nullptr);
        if (!inRect || !visibleHere || !PtInRegion(clip, x, y))
            return kUntouched;
        // Offsets from the origin are never negative inside the rectangle.
        return Pattern(c.sx + (x - c.x) / c.g, c.sy + (y - c.y) / c.g);
    }));
    if (c.screen) {
        // Damage covers every changed pixel.
        EXPECT_TRUE(DeviceScreen().HasDamage());
        // The context goes before the visible region it was created with is released.
        EXPECT_TRUE(DestroyScreenContext(dc));
    }
    DeleteObject(clip);
    pixman_region32_fini(&visible);
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchBltByWholeFactor,
                         ::testing::Values(StretchCase{1, -5, -3, 0, 0, 24, 20, false},
                                           StretchCase{2, -7, -11, 0, 0, 24, 20, false},
                                           StretchCase{3, -13, -1, 2, 1, 20, 16, false},
                                           StretchCase{4, -1, -2, 0, 0, 24, 20, false},
                                           StretchCase{5, -37, -29, 3, 4, 12, 10, false},
                                           StretchCase{5, 2, 1, 0, 0, 24, 20, false},
                                           StretchCase{3, -8, -4, 0, 0, 24, 20, true},
                                           StretchCase{2, 0, 0, 0, 0, 24, 20, true}));

using StretchBltTest = GdiTest;

TEST_F(StretchBltTest, AtOneToOneEqualsBitBlt) {
    Canvas& source = MakeCanvas(30, 30);
    Canvas& stretched = MakeCanvas(40, 40);
    Canvas& blitted = MakeCanvas(40, 40);
    FillPattern(source);
    FillColor(stretched, kUntouched);
    FillColor(blitted, kUntouched);
    HRGN clip = MakeLClip(2, 1);
    SelectClipRgn(stretched.dc, clip);
    SelectClipRgn(blitted.dc, clip);
    ASSERT_TRUE(StretchBlt(stretched.dc, -4, 3, 30, 30, source.dc, 0, 0, 30, 30, SRCCOPY));
    ASSERT_TRUE(BitBlt(blitted.dc, -4, 3, 30, 30, source.dc, 0, 0, SRCCOPY));
    // The BitBlt result serves as the expected picture, so both canvases need the same fill, clip
    // and negative origin.
    EXPECT_TRUE(
        MatchesRule(stretched.dc, 40, 40, [&](int x, int y) { return PixelAt(blitted.dc, x, y); }));
    DeleteObject(clip);
}

// The lens at the far right and bottom of a 3840 x 2160 capture: the destination origin is
// deeply negative, where a rounded fixed-point scale would first drift by a pixel.
TEST_F(StretchBltTest, StaysExactAtTheEdgesOfA3840By2160Source) {
    constexpr int kWidth = 3840, kHeight = 2160;
    Canvas& source = MakeCanvas(kWidth, kHeight);
    FillPattern(source);
    Canvas& dest = MakeCanvas(120, 90);
    for (int g = 1; g <= 5; ++g) {
        SCOPED_TRACE("g = " + std::to_string(g));
        FillColor(dest, kUntouched);
        HRGN clip = CreateRectRgn(0, 0, 110, 80);
        SelectClipRgn(dest.dc, clip);
        DeleteObject(clip);
        // The destination's bottom-right 110 x 80 pixels are the enlarged image's last ones.
        const int x = 110 - g * kWidth, y = 80 - g * kHeight;
        ASSERT_TRUE(StretchBlt(dest.dc, x, y, g * kWidth, g * kHeight, source.dc, 0, 0, kWidth,
                               kHeight, SRCCOPY));
        EXPECT_TRUE(MatchesRule(dest.dc, 120, 90, [&](int px, int py) {
            // The enlarged image and the clip both end at column 110 and row 80, so the strips
            // beyond them keep the fill.
            if (px >= 110 || py >= 80)
                return kUntouched;
            return Pattern((px - x) / g, (py - y) / g);
        }));
    }
}

TEST_F(StretchBltTest, MapsOtherRatiosByFloorOfOffsetTimesSourceOverDestination) {
    Canvas& source = MakeCanvas(7, 5);
    Canvas& dest = MakeCanvas(30, 30);
    FillPattern(source);
    FillColor(dest, kUntouched);
    ASSERT_TRUE(StretchBlt(dest.dc, -2, 1, 17, 13, source.dc, 0, 0, 7, 5, SRCCOPY));
    EXPECT_TRUE(MatchesRule(dest.dc, 30, 30, [](int x, int y) {
        // Multiplying before dividing matters, as 7 / 17 alone is 0 in integers. Pixel (9, 7) has
        // u = 11 and v = 6, giving source column 77 / 17 = 4 and row 30 / 13 = 2.
        const int u = x + 2, v = y - 1;
        return u >= 0 && u < 17 && v >= 0 && v < 13 ? Pattern(u * 7 / 17, v * 5 / 13) : kUntouched;
    }));
    // Shrinking works by the same rule.
    FillColor(dest, kUntouched);
    ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, 3, 2, source.dc, 0, 0, 7, 5, SRCCOPY));
    // For 7 x 5 shrunk to 3 x 2, the last pixel shows column 14 / 3 = 4 and row 5 / 2 = 2, not the
    // last source pixel.
    EXPECT_EQ(Pattern(2 * 7 / 3, 1 * 5 / 2), PixelAt(dest.dc, 2, 1));
}

TEST_F(StretchBltTest, LeavesPixelsWhoseSourceLiesOutsideTheSourceImage) {
    Canvas& source = MakeCanvas(6, 6);
    Canvas& dest = MakeCanvas(40, 40);
    FillPattern(source);
    FillColor(dest, kUntouched);
    // Source rectangle (-2, -1, 10x8) reaches past the image on every side.
    ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, 30, 24, source.dc, -2, -1, 10, 8, SRCCOPY));
    EXPECT_TRUE(MatchesRule(dest.dc, 40, 40, [](int x, int y) {
        if (x >= 30 || y >= 24)
            return kUntouched;
        // The scale is 3 both ways. Columns 0 to 5 map to source columns -2 and -1 and stay
        // untouched; columns 6 to 23 show source columns 0 to 5, and rows 3 to 20 show rows 0 to
        // 5.
        const int sx = -2 + x / 3, sy = -1 + y / 3;
        return sx >= 0 && sx < 6 && sy >= 0 && sy < 6 ? Pattern(sx, sy) : kUntouched;
    }));
}

TEST_F(StretchBltTest, NotSrcCopyStoresTheComplementOfWhatSrcCopyStoresThroughTheClip) {
    Canvas& source = MakeCanvas(12, 10);
    Canvas& dest = MakeCanvas(40, 50);
    FillPattern(source);
    // Factor 1 covers the unscaled copy and factor 3 the enlarged one, under the same rule.
    for (const int g : {1, 3}) {
        FillColor(dest, kUntouched);
        HRGN clip = MakeLClip(2, 3);
        SelectClipRgn(dest.dc, clip);
        ASSERT_TRUE(StretchBlt(dest.dc, 1, 2, 12 * g, 10 * g, source.dc, 0, 0, 12, 10, NOTSRCCOPY));
        EXPECT_TRUE(MatchesRule(dest.dc, 40, 50,
                                [&](int x, int y) {
                                    const int u = x - 1, v = y - 2;
                                    const bool inside =
                                        u >= 0 && u < 12 * g && v >= 0 && v < 10 * g;
                                    // The XOR flips the three colour bytes and leaves the top byte
                                    // of the COLORREF at 0. At g = 3, pixel (9, 5) has u = 8 and v
                                    // = 3, so it holds the complement of Pattern(2, 1).
                                    return inside && PtInRegion(clip, x, y)
                                               ? Pattern(u / g, v / g) ^ 0xFFFFFF
                                               : kUntouched;
                                }))
            << "zoom " << g;
        // Taking the clip off lets the next pass start its fill on an unclipped canvas.
        SelectClipRgn(dest.dc, nullptr);
        DeleteObject(clip);
    }
}

TEST_F(StretchBltTest, RefusesEmptyAndMirroredSizes) {
    Canvas& source = MakeCanvas(4, 4);
    Canvas& dest = MakeCanvas(4, 4);
    EXPECT_FALSE(StretchBlt(dest.dc, 0, 0, 0, 4, source.dc, 0, 0, 4, 4, SRCCOPY));
    // A negative width asks for a mirrored image in GDI, which this StretchBlt refuses. The calls
    // around it each have a single zero size, first in the destination and then in the source.
    EXPECT_FALSE(StretchBlt(dest.dc, 4, 0, -4, 4, source.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, 4, 0, SRCCOPY));
}

}  // namespace
}  // namespace qv::gdi::test
