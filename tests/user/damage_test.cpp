// Damage where it is made: for random drawing operations through a window's context and
// the screen's (blits, stretches, fills, outlines, pixels, text and icons, with and without
// a clip), every pixel that changed lies inside the damage the screen recorded, and a
// window's drawing records no damage outside the window.
#include <random>
#include <string>

#include "platform/core/region.h"
#include "tests/support/picture.h"
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using DamageTest = UserTest;

// The first pixel that changed outside the damage, or "".
std::string ChangedOutside(const Picture& before, const Picture& after,
                           const pixman_region32_t* damage) {
    // The return value is a count followed by the first stray position in row order. The increment
    // sits last in the condition, so it runs only for a pixel that changed and isn't covered, and
    // its old value 0 picks out the first.
    size_t outside = 0;
    std::string first;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (before.At(x, y) != after.At(x, y) &&
                !pixman_region32_contains_point(const_cast<pixman_region32_t*>(damage), x, y,
                                                nullptr) &&
                outside++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return outside
               ? std::to_string(outside) + " changed pixels outside the damage, the first " + first
               : "";
}

// Subtracts r from a copy, leaving the screen's own damage untouched. The region lies inside r
// exactly when nothing remains, so empty damage, as from an operation that drew nothing, also
// passes.
bool Inside(const pixman_region32_t* region, const RECT& r) {
    Region outside;
    pixman_region32_copy(outside.get(), const_cast<pixman_region32_t*>(region));
    outside.Subtract(r);
    return outside.Empty();
}

TEST_F(DamageTest, EveryChangedPixelOfRandomDrawingLiesInTheRecordedDamage) {
    const RECT windowRect{20, 30, 200, 270};
    HWND window = Make(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                       windowRect.bottom - windowRect.top);
    ASSERT_NE(window, nullptr);
    Pump();

    // A source with structure everywhere, so that every blit changes what it covers.
    HDC screenDC = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screenDC);
    HBITMAP bitmap = CreateCompatibleBitmap(screenDC, 64, 48);
    ReleaseDC(nullptr, screenDC);
    HGDIOBJ previousBitmap = SelectObject(source, bitmap);
    // Red reaches 63 * 4 = 252 and green 47 * 5 = 235, so the two alone give each pixel its own
    // colour. Blue can pass 255, and RGB keeps its low byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            SetPixel(source, x, y, RGB(x * 4, y * 5, (x ^ y) * 8));
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(129));
    ASSERT_NE(icon, nullptr);

    // The seed is fixed, so a step number in a failure message leads to the same operation when
    // the same build runs again.
    std::mt19937 random(7031);
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto colour = [&] { return RGB(between(0, 255), between(0, 255), between(0, 255)); };
    int drewText = 0;
    for (int step = 0; step < 400; ++step) {
        // Two steps in three draw on the window, the others on the screen.
        const bool onWindow = between(0, 2) != 0;
        HDC dc = GetDC(onWindow ? window : nullptr);
        HRGN clip = nullptr;
        if (between(0, 2) == 0) {
            const int x = between(-20, 200), y = between(-20, 280);
            // The width or height can come out as 0, which makes an empty clip, and the origin can
            // lie outside the window.
            clip = CreateRectRgn(x, y, x + between(0, 120), y + between(0, 120));
            SelectClipRgn(dc, clip);
        }
        HPEN pen = CreatePen(PS_SOLID, 1, colour());
        HBRUSH brush = CreateSolidBrush(colour());
        HGDIOBJ previousPen = SelectObject(dc, pen);
        // Half the steps select the hollow brush, so shapes are drawn as outlines only. FillRect
        // is handed its brush directly and fills either way.
        HGDIOBJ previousBrush =
            SelectObject(dc, between(0, 1) ? brush : GetStockObject(NULL_BRUSH));
        // The ranges reach past the window's 180 by 240 pixels on all sides, and w or h may be 0,
        // so cut off and empty shapes come up too.
        const int x = between(-40, 240), y = between(-40, 320);
        const int w = between(0, 90), h = between(0, 90);
        const int op = between(0, 9);

        // Cleared just before the first picture, so the damage read afterwards belongs to this one
        // operation.
        screen->ClearDamage();
        const Picture before = PictureOf(screen->Image());
        switch (op) {
            case 0:
                // The source origin may be negative or near the far edge, so many blits ask for
                // pixels beyond the 64 by 48 bitmap.
                BitBlt(dc, x, y, w, h, source, between(-8, 60), between(-8, 40), SRCCOPY);
                break;
            case 1:
                BitBlt(dc, x, y, w, h, nullptr, 0, 0, between(0, 1) ? BLACKNESS : WHITENESS);
                break;
            case 2: {
                const int g = between(1, 5);
                // A factor of 5 gives 320 by 240, wider than the whole window.
                StretchBlt(dc, x, y, 64 * g, 48 * g, source, 0, 0, 64, 48, SRCCOPY);
                break;
            }
            case 3: {
                const RECT r{x, y, x + w, y + h};
                FillRect(dc, &r, brush);
                break;
            }
            case 4:
                Rectangle(dc, x, y, x + w, y + h);
                break;
            case 5:
                Ellipse(dc, x, y, x + w, y + h);
                break;
            case 6: {
                // The fourth point repeats the first for Polygon. Polyline takes three, which
                // leaves an open line of two segments.
                const POINT points[] = {{x, y}, {x + w, y + h / 2}, {x + w / 3, y + h}, {x, y}};
                if (between(0, 1))
                    Polygon(dc, points, 4);
                else
                    Polyline(dc, points, 3);
                break;
            }
            case 7:
                SetPixel(dc, x, y, colour());
                break;
            case 8: {
                SetTextColor(dc, colour());
                SetBkColor(dc, colour());
                SetBkMode(dc, between(0, 1) ? OPAQUE : TRANSPARENT);
                // The extra 40 and 20 leave room for some text even when w and h are 0.
                RECT r{x, y, x + w + 40, y + h + 20};
                if (between(0, 1))
                    drewText += DrawTextW(dc, u"Quorvex &magnifies", -1, &r, 0) != 0;
                else
                    drewText += ExtTextOutW(dc, x, y, ETO_OPAQUE, &r, u"Wg|", 3, nullptr) != 0;
                break;
            }
            default:
                DrawIcon(dc, x, y, icon);
                break;
        }
        const Picture after = PictureOf(screen->Image());
        const std::string what =
            "step " + std::to_string(step) + ", operation " + std::to_string(op) +
            (onWindow ? " on the window" : " on the screen") + (clip ? " clipped" : "");
        ASSERT_EQ(ChangedOutside(before, after, screen->Damage()), "") << what;
        if (onWindow) {
            ASSERT_TRUE(Inside(screen->Damage(), windowRect))
                << what << ": damage outside the window";
        }

        // GDI objects must be out of the device context before they are deleted, so the old brush
        // and pen go back first.
        SelectObject(dc, previousBrush);
        SelectObject(dc, previousPen);
        DeleteObject(brush);
        DeleteObject(pen);
        if (clip) {
            SelectClipRgn(dc, nullptr);
            DeleteObject(clip);
        }
        ReleaseDC(onWindow ? window : nullptr, dc);
    }
    // A text call that failed would change no pixel and pass the damage check, so at least one has
    // to report success.
    EXPECT_GT(drewText, 0) << "text was drawn";
    SelectObject(source, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(source);
}

}  // namespace
}  // namespace qv::test
