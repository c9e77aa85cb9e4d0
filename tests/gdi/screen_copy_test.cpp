// Copies of a bitmap onto the screen over pixels that show the same copy already write only
// the rest: after any mix of such copies with other drawing onto the screen and into the
// source, the screen equals a memory bitmap given the same calls (which copies every pixel),
// and each copy's damage is all it covers.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/core/region.h"
#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

// A region of one-row boxes, as a curved lens's: the diamond of half-sizes rx, ry about
// (cx, cy).
HRGN DiamondRegion(int cx, int cy, int rx, int ry) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (int dy = -ry; dy <= ry; ++dy) {
        const int half = rx * (ry - std::abs(dy)) / ry;
        HRGN row = CreateRectRgn(cx - half, cy + dy, cx + half + 1, cy + dy + 1);
        CombineRgn(region, region, row, RGN_OR);
        DeleteObject(row);
    }
    return region;
}

// A clip of a few large boxes (a rectangle less another), or of one-row boxes (a rectangle
// less a diamond, as a lens's erase), from the generator.
HRGN RandomClip(std::mt19937& random, int width, int height) {
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int l = in(-6, width - 4), t = in(-6, height - 4);
    HRGN clip = CreateRectRgn(l, t, l + in(4, width), t + in(4, height));
    HRGN hole = in(0, 1) ? CreateRectRgn(in(0, width), in(0, height), in(0, width), in(0, height))
                         : DiamondRegion(in(0, width), in(0, height), in(1, 20), in(1, 16));
    CombineRgn(clip, clip, hole, RGN_DIFF);
    DeleteObject(hole);
    return clip;
}

// The pixels of a region inside the screen.
Region OnScreen(HRGN clip, int left, int top, int right, int bottom, int width, int height) {
    Region expected(RECT{std::max(left, 0), std::max(top, 0), std::min(right, width),
                         std::min(bottom, height)});
    const DWORD size = GetRegionData(clip, 0, nullptr);
    std::vector<uint8_t> block(size);
    GetRegionData(clip, size, reinterpret_cast<RGNDATA*>(block.data()));
    RGNDATAHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    Region shape;
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT r;
        std::memcpy(&r, block.data() + sizeof header + i * sizeof r, sizeof r);
        shape.Union(Region(r));
    }
    expected.Intersect(shape);
    return expected;
}

// The same pixels (empty regions differ in their extents).
bool SamePixels(const pixman_region32_t* a, const pixman_region32_t* b) {
    auto* p = const_cast<pixman_region32_t*>(a);
    auto* q = const_cast<pixman_region32_t*>(b);
    return pixman_region32_not_empty(p) ? pixman_region32_equal(p, q)
                                        : !pixman_region32_not_empty(q);
}

using ScreenCopyTest = GdiTest;

TEST_F(ScreenCopyTest, CopiesOverWhatShowsThemAlreadyLeaveTheScreenAsAMemoryBitmapGetsIt) {
    // Wide enough that some copies are remembered and some are not.
    constexpr int W = 400, H = 48;
    UseScreen(W, H);
    // Two sources, larger than the screen so that every shifted copy has a source pixel.
    Canvas& first = MakeCanvas(W + 8, H + 8);
    Canvas& second = MakeCanvas(W + 8, H + 8);
    FillPattern(first);
    FillColor(second, RGB(200, 40, 90));
    for (int y = 0; y < H + 8; y += 3)
        for (int x = (y * 7) % 5; x < W + 8; x += 5)
            PutPixel(second.dc, x, y, Pattern(y, x));
    Canvas& mirror = MakeCanvas(W, H);
    Region whole(RECT{0, 0, W, H});
    HDC screen = CreateScreenContext(0, 0, whole.get());
    HDC both[] = {screen, mirror.dc};
    for (HDC dc : both)
        BitBlt(dc, 0, 0, W, H, nullptr, 0, 0, BLACKNESS);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));

    std::mt19937 random(20);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int step = 0; step < 3000; ++step) {
        const int op = in(0, 9);
        std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
        if (op <= 4) {
            // A copy through a clip, mostly of the first source at one shift.
            Canvas& source = op == 4 ? second : first;
            const int sx = op == 3 ? 3 : 0, sy = op == 3 ? 5 : 0;
            const int x = in(-4, W / 2), y = in(-4, H / 2);
            // Mostly wide enough to be remembered; op 2 mostly not.
            const int w = op == 2 ? in(1, 120) : in(W / 3, W), h = in(1, H);
            HRGN clip = RandomClip(random, W, H);
            DeviceScreen().ClearDamage();
            for (HDC dc : both) {
                SelectClipRgn(dc, clip);
                ASSERT_TRUE(BitBlt(dc, x, y, w, h, source.dc, x + sx, y + sy, SRCCOPY)) << what;
                SelectClipRgn(dc, nullptr);
            }
            // Its damage is all it covered, whatever it did not need to write.
            const Region covered = OnScreen(clip, x, y, x + w, y + h, W, H);
            EXPECT_TRUE(SamePixels(covered.get(), DeviceScreen().Damage())) << what;
            DeleteObject(clip);
        } else if (op == 5) {
            // A stretch through a lens-like clip.
            HRGN clip = DiamondRegion(in(0, W), in(0, H), in(2, 24), in(2, 18));
            const int x = in(-W, 0), y = in(-H, 0);
            for (HDC dc : both) {
                SelectClipRgn(dc, clip);
                StretchBlt(dc, x, y, 2 * W, 2 * H, first.dc, 0, 0, W, H, SRCCOPY);
                SelectClipRgn(dc, nullptr);
            }
            DeleteObject(clip);
        } else if (op == 6) {
            // Outlines and a fill, as a lens's outline and a repaint.
            const int l = in(-4, W), t = in(-4, H), r = l + in(1, 30), b = t + in(1, 24);
            const POINT points[] = {{(l + r) / 2, t}, {l, b}, {r, b}, {(l + r) / 2, t}};
            const RECT fill{r, t, r + in(1, 9), b};
            for (HDC dc : both) {
                HGDIOBJ oldPen = SelectObject(dc, pen);
                HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
                Ellipse(dc, l, t, r, b);
                Polygon(dc, points, 4);
                Rectangle(dc, l + 1, t + 1, r + 1, b + 1);
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
                FillRect(dc, &fill, brush);
            }
        } else if (op == 7) {
            // The source changes: what the screen shows of it is no longer a copy of it.
            const RECT changed{in(0, W), in(0, H), in(0, W + 8), in(0, H + 8)};
            FillRect(first.dc, &changed,
                     in(0, 1) ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            SetPixel(first.dc, in(0, W), in(0, H), RGB(in(0, 255), 0, 0));
        } else if (op == 8) {
            const int x = in(0, W - 1), y = in(0, H - 1);
            const COLORREF color = RGB(0, in(0, 255), 255);
            for (HDC dc : both)
                SetPixel(dc, x, y, color);
        } else {
            const int x = in(-4, W), y = in(-4, H), w = in(1, 20), h = in(1, 20);
            for (HDC dc : both)
                BitBlt(dc, x, y, w, h, nullptr, 0, 0, WHITENESS);
        }
        ASSERT_TRUE(qv::test::SamePicture(what, PictureOf(mirror), PictureOf(screen, W, H)));
    }
    DeleteObject(pen);
    DeleteObject(brush);
    EXPECT_TRUE(DestroyScreenContext(screen));
}

// A copy that met what the screen showed of its source and skipped nothing (a rectangle
// lens's erase, inside what the stretch drew over) rests the remembering for the next
// kRestingCopies copies; a copy that skipped any pixel (a curved lens's corners) keeps it.
TEST_F(ScreenCopyTest, ACopyThatSkippedNothingRestsTheRememberingForAFewCopies) {
    constexpr int W = 400, H = 40;
    UseScreen(W, H);
    Canvas& source = MakeCanvas(W, H);
    FillPattern(source);
    Region whole(RECT{0, 0, W, H});
    HDC screen = CreateScreenContext(0, 0, whole.get());
    const auto copy = [&](int left, int right) {
        return BitBlt(screen, left, 0, right - left, H, source.dc, left, 0, SRCCOPY);
    };
    const auto drawOver = [&](int left, int right) {
        return BitBlt(screen, left, 0, right - left, H, nullptr, 0, 0, WHITENESS);
    };
    DrawTarget from;
    ASSERT_TRUE(GetDrawTarget(source.dc, from));
    const auto shows = [&] { return DeviceScreen().Shows(from.image, 0, 0); };
    const struct {
        const char* what;
        bool skipsAny;  // the second copy meets pixels the first left showing the source
    } cases[] = {{"over pixels the first copy left", true}, {"over pixels drawn over", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy remembered; the middle drawn over, as a stretch over a lens.
        ASSERT_TRUE(copy(0, W));
        ASSERT_TRUE(shows());
        ASSERT_TRUE(drawOver(100, 300));
        ASSERT_TRUE(c.skipsAny ? copy(50, 300) : copy(100, 300));
        if (c.skipsAny) {
            EXPECT_TRUE(shows());
            continue;
        }
        // Resting: copies are not remembered, then the next one is.
        EXPECT_FALSE(shows());
        for (int i = 0; i < Screen::kRestingCopies; ++i) {
            ASSERT_TRUE(copy(0, W));
            EXPECT_FALSE(shows()) << "copy " << i << " of the rest";
        }
        ASSERT_TRUE(copy(0, W));
        EXPECT_TRUE(shows()) << "after the rest";
        EXPECT_TRUE(qv::test::SamePicture(c.what, PictureOf(source), PictureOf(screen, W, H)));
    }
    EXPECT_TRUE(DestroyScreenContext(screen));
}

}  // namespace
}  // namespace qv::gdi::test
