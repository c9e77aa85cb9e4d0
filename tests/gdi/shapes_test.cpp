// Outlines and fills: the rectangle frame rule, a rectangle equal to the closed polygon of
// its corners, the ellipse inside its box and symmetric, polygon lines and fills, and every
// shape going through the context's origin and clip.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

// Draws shapes on memory canvases and on a screen context, reads the pixels back, and compares
// them with a rule, a character picture or a second drawing. Three distinct colours carry the
// result: the pen's pixels are kInk, the brush's are kFill, and what neither touched is still
// kPaper. A canvas therefore has to be filled with kPaper before the shape is drawn. Where damage
// is checked too, it is cleared between that fill and the shape, so that it describes the shape
// alone.
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kFill = RGB(0, 128, 255);

using ShapesTest = GdiTest;

// The pixels of a canvas in a colour.
std::set<std::pair<int, int>> PixelsOf(const Canvas& canvas, COLORREF color) {
    // Pairs are (x, y), ordered by column and then row, so two drawings compare equal whatever
    // order their pixels were painted or collected in.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (PixelAt(canvas.dc, x, y) == color)
                out.insert({x, y});
    return out;
}

// Draws the canvas as text, for failure messages and for whole-picture comparisons. An expected
// picture needs exactly the canvas's width in characters per row and a newline after the last row
// as well. Any colour other than kInk and kFill shows as a dot, not just kPaper.
std::string Picture(const Canvas& canvas) {
    std::string out;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const COLORREF c = PixelAt(canvas.dc, x, y);
            out += c == kInk ? '#' : c == kFill ? '+' : '.';
        }
        out += '\n';
    }
    return out;
}

// Half-open as in GDI: right and bottom are the first column and row outside, so the last pixel of
// a box is (right - 1, bottom - 1).
struct Box {
    int left, top, right, bottom;
};

std::string Describe(const Box& b) {
    return "box (" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " +
           std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

TEST_F(ShapesTest, RectangleFramesLeftAndRightMinusOneAndFillsInside) {
    Canvas& canvas = MakeCanvas(20, 16);
    HBRUSH brush = CreateSolidBrush(kFill);
    // After the ordinary box come the whole canvas, a single pixel, a box two columns wide that is
    // all frame and no inside, and one starting above and left of the canvas. Of that last one
    // only column 3 and row 4 of the frame can show, with fill above and to the left of them.
    const Box boxes[] = {
        {2, 3, 12, 9}, {0, 0, 20, 16}, {5, 5, 6, 6}, {4, 2, 6, 14}, {-3, -2, 4, 5}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(Describe(b));
        FillColor(canvas, kPaper);
        // The previous brush goes back after each box, so that no context still holds the brush
        // when it is deleted at the end.
        HGDIOBJ old = SelectObject(canvas.dc, brush);
        ASSERT_TRUE(Rectangle(canvas.dc, b.left, b.top, b.right, b.bottom));
        SelectObject(canvas.dc, old);
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
                // For the box (2, 3, 12, 9) the frame is columns 2 and 11 and rows 3 and 8, the
                // fill is columns 3 to 10 of rows 4 to 7, and column 12 and row 9 stay paper.
                const bool frame =
                    inside && (x == b.left || x == b.right - 1 || y == b.top || y == b.bottom - 1);
                const COLORREF want = frame ? kInk : inside ? kFill : kPaper;
                ASSERT_EQ(want, PixelAt(canvas.dc, x, y)) << "pixel (" << x << ", " << y << ")\n"
                                                          << Picture(canvas);
            }
    }
    DeleteObject(brush);
}

TEST_F(ShapesTest, RectangleOutlineEqualsTheClosedPolygonOfItsCorners) {
    Canvas& byRectangle = MakeCanvas(24, 20);
    Canvas& byPolygon = MakeCanvas(24, 20);
    // With a hollow brush neither shape paints its inside, so the comparison sees outlines alone.
    // A stock object is not deleted.
    HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
    SelectObject(byRectangle.dc, hollow);
    SelectObject(byPolygon.dc, hollow);
    // The narrow boxes make the polygon fold onto itself: (3, 2, 4, 15) has both vertical sides in
    // column 3, and (0, 5, 24, 6) both level sides in row 5. The box (-4, -4, 30, 25) encloses the
    // 24 by 20 canvas, so its outline lies wholly outside and both canvases must stay blank.
    const Box boxes[] = {
        {1, 1, 10, 8}, {3, 2, 4, 15}, {0, 5, 24, 6}, {-4, -4, 30, 25}, {7, 7, 9, 9}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(Describe(b));
        FillColor(byRectangle, kPaper);
        FillColor(byPolygon, kPaper);
        ASSERT_TRUE(Rectangle(byRectangle.dc, b.left, b.top, b.right, b.bottom));
        // A polygon passes through its points, while a rectangle's right and bottom are exclusive,
        // hence the minus ones: (1, 1, 10, 8) becomes the corners (1, 1), (9, 1), (9, 7) and (1,
        // 7). The fourth side comes from the polygon closing itself.
        const POINT corners[] = {{b.left, b.top},
                                 {b.right - 1, b.top},
                                 {b.right - 1, b.bottom - 1},
                                 {b.left, b.bottom - 1}};
        ASSERT_TRUE(Polygon(byPolygon.dc, corners, 4));
        EXPECT_TRUE(qv::test::SamePicture("polygon", PictureOf(byRectangle), PictureOf(byPolygon)));
    }
}

TEST_F(ShapesTest, EllipseStaysInsideItsBoxTouchesEverySideAndIsSymmetric) {
    Canvas& canvas = MakeCanvas(48, 40);
    HBRUSH brush = CreateSolidBrush(kFill);
    SelectObject(canvas.dc, brush);
    // Even and odd widths and heights are mixed because an even side has its centre between two
    // pixels and an odd one has it on a pixel. The boxes one or two pixels thick leave no room for
    // an inside.
    const Box boxes[] = {{2, 2, 42, 32}, {1, 1, 12, 12}, {3, 4, 13, 10},
                         {5, 1, 7, 39},  {0, 3, 48, 5},  {9, 9, 10, 10},
                         {4, 4, 5, 30},  {2, 5, 40, 36}, {6, 6, 9, 9}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(Describe(b));
        FillColor(canvas, kPaper);
        ASSERT_TRUE(Ellipse(canvas.dc, b.left, b.top, b.right, b.bottom));
        const auto outline = PixelsOf(canvas, kInk);
        const auto fill = PixelsOf(canvas, kFill);
        bool left = false, right = false, top = false, bottom = false;
        for (const auto& [x, y] : outline) {
            ASSERT_TRUE(x >= b.left && x < b.right && y >= b.top && y < b.bottom)
                << "outline pixel (" << x << ", " << y << ") leaves the box\n"
                << Picture(canvas);
            // Columns run from left to right - 1, and their mirror is the sum of those two less x.
            // In the box from 2 to 42, column 2 maps to 41; in the odd one from 1 to 12, the
            // centre column 6 maps to itself.
            const int mirrorX = b.left + b.right - 1 - x;
            const int mirrorY = b.top + b.bottom - 1 - y;
            ASSERT_TRUE(outline.count({mirrorX, y}) && outline.count({x, mirrorY}))
                << "no mirror of (" << x << ", " << y << ")\n"
                << Picture(canvas);
            // One pixel may satisfy several sides at once, as the single pixel of (9, 9, 10, 10)
            // does for all four.
            left |= x == b.left;
            right |= x == b.right - 1;
            top |= y == b.top;
            bottom |= y == b.bottom - 1;
        }
        EXPECT_TRUE(left && right && top && bottom) << Picture(canvas);
        // The inside is checked on its own, since a symmetric outline does not prove that the fill
        // reaches equally far on both sides. A box without an inside gives an empty set and
        // passes.
        for (const auto& [x, y] : fill)
            ASSERT_TRUE(fill.count({b.left + b.right - 1 - x, y}) &&
                        fill.count({x, b.top + b.bottom - 1 - y}))
                << "fill not symmetric at (" << x << ", " << y << ")\n"
                << Picture(canvas);
        // Every row and every column of the box meets the outline: it has no gaps.
        for (int y = b.top; y < b.bottom; ++y) {
            bool seen = false;
            for (int x = b.left; x < b.right; ++x)
                seen |= outline.count({x, y}) != 0;
            ASSERT_TRUE(seen) << "row " << y << "\n" << Picture(canvas);
        }
    }
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST_F(ShapesTest, EllipseOutlineIsConnected) {
    Canvas& canvas = MakeCanvas(64, 48);
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    const Box boxes[] = {{0, 0, 64, 48}, {10, 20, 60, 30}, {30, 0, 36, 48}, {3, 3, 8, 8}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(Describe(b));
        FillColor(canvas, kPaper);
        Ellipse(canvas.dc, b.left, b.top, b.right, b.bottom);
        const auto outline = PixelsOf(canvas, kInk);
        // Flood the outline through its eight neighbours from one pixel: it reaches them all.
        std::set<std::pair<int, int>> reached{*outline.begin()};
        // A pixel is queued only when its insertion into `reached` is new, so none is queued twice
        // and the loop ends.
        std::vector<std::pair<int, int>> pending{*outline.begin()};
        while (!pending.empty()) {
            // The pair is copied out before the pop, which destroys the element it came from.
            auto [x, y] = pending.back();
            pending.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (outline.count({x + dx, y + dy}) && reached.insert({x + dx, y + dy}).second)
                        pending.push_back({x + dx, y + dy});
        }
        // Only outline pixels enter `reached`, so equal sizes mean equal sets; a smaller count
        // means the outline falls into separate pieces.
        EXPECT_EQ(outline.size(), reached.size()) << Picture(canvas);
    }
}

TEST_F(ShapesTest, PolygonJoinsThePointsInOrderAndClosesBackToTheFirst) {
    Canvas& canvas = MakeCanvas(12, 10);
    FillColor(canvas, kPaper);
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    // A triangle like the lens outline: apex, bottom left, bottom right, given unclosed.
    const POINT points[] = {{5, 0}, {0, 5}, {10, 5}};
    ASSERT_TRUE(Polygon(canvas.dc, points, 3));
    // The right side, from (10, 5) back to (5, 0), is there only because the polygon closes
    // itself. Both slanting sides move one column per row, so the picture does not depend on
    // rounding, and the bottom side includes both of its end points, eleven pixels in all.
    EXPECT_EQ(
        ".....#......\n"
        "....#.#.....\n"
        "...#...#....\n"
        "..#.....#...\n"
        ".#.......#..\n"
        "###########.\n"
        "............\n"
        "............\n"
        "............\n"
        "............\n",
        Picture(canvas));
}

TEST_F(ShapesTest, PolygonFillsTheInsideEvenOdd) {
    Canvas& canvas = MakeCanvas(12, 8);
    FillColor(canvas, kPaper);
    HBRUSH brush = CreateSolidBrush(kFill);
    SelectObject(canvas.dc, brush);
    // Without a pen the extent of the fill itself shows: the square from 0 to 6 fills columns and
    // rows 0 to 5, leaving out its right and bottom edges.
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    // Two overlapping squares traced as one path: the overlap is crossed twice, so it is out.
    const POINT points[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0},
                            {3, 2}, {9, 2}, {9, 8}, {3, 8}, {3, 2}};
    // The path goes from the first square to the second along (0, 0) to (3, 2), and closing it
    // returns along the same segment. A row meeting that segment crosses it twice, which leaves
    // even-odd unchanged, so the bridge does not show. The overlap, columns 3 to 5 of rows 2 to 5,
    // comes out empty.
    ASSERT_TRUE(Polygon(canvas.dc, points, 10));
    EXPECT_EQ(
        "++++++......\n"
        "++++++......\n"
        "+++...+++...\n"
        "+++...+++...\n"
        "+++...+++...\n"
        "+++...+++...\n"
        "...++++++...\n"
        "...++++++...\n",
        Picture(canvas));
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// Floor division for any signs.
int64_t FloorDiv(int64_t n, int64_t d) {
    // Integer division in C++ rounds toward zero, so an inexact quotient of operands with
    // different signs is one too high. For -7 / 2 it gives -3 with a remainder, corrected to -4;
    // -8 / 2 is exact and stays -4. The divisor must not be zero.
    return n / d - ((n % d != 0) && ((n < 0) != (d < 0)) ? 1 : 0);
}

// The pixels of a line by the rule: on each step i along the longer axis, the other
// coordinate is minor0 + i * delta / steps + 1/2, rounded down.
std::set<std::pair<int, int>> LinePixels(POINT from, POINT to) {
    const int64_t dx = to.x - from.x, dy = to.y - from.y;
    // A tie goes to x; at slope one both coordinates move by one per step, so either choice gives
    // the same pixels.
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = alongX ? std::llabs(dx) : std::llabs(dy);
    std::set<std::pair<int, int>> pixels;
    // Both ends are included, so a line is expected to draw its last point as well as its first.
    for (int64_t i = 0; i <= steps; ++i) {
        // The sign gives the direction of travel. A zero length falls to -1, but then i is only
        // ever 0 and the sign has no effect.
        const int64_t major = (alongX ? from.x : from.y) + i * ((alongX ? dx : dy) > 0 ? 1 : -1);
        const int64_t minor0 = alongX ? from.y : from.x;
        // The rule over the common denominator 2 * steps, so exact halves are decided in integers
        // without floating point. From (0, 0) to (4, 2), step 1 gives (2 * 2 + 4) / 8 = 1, the
        // half rounded up, and the rows are 0, 1, 1, 2, 2. A single point has no steps and takes
        // its own coordinate, which avoids dividing by zero.
        const int64_t minor =
            steps == 0 ? minor0
                       : FloorDiv(2 * (minor0 * steps + i * (alongX ? dy : dx)) + steps, 2 * steps);
        // Major and minor are put back into (x, y) order, so the result compares directly with
        // PixelsOf.
        pixels.insert(alongX ? std::pair{int(major), int(minor)}
                             : std::pair{int(minor), int(major)});
    }
    return pixels;
}

// Each step along the longer axis puts the other coordinate at the exact line's, rounded half
// up: lines through exact halves, both ways and both slopes.
TEST_F(ShapesTest, LinesRoundTheShorterAxisHalfUp) {
    // Up means toward the larger coordinate, not away from the start, so a line and its reverse
    // must give the same pixels. The falling line from (0, 2) to (4, 0) passes 1.5 and 0.5 and has
    // rows 2, 2, 1, 1, 0.
    const struct {
        POINT from, to;
    } lines[] = {{{0, 0}, {4, 2}}, {{0, 2}, {4, 0}}, {{4, 2}, {0, 0}}, {{0, 0}, {2, 4}},
                 {{2, 4}, {0, 0}}, {{1, 1}, {9, 4}}, {{9, 6}, {1, 3}}, {{3, 7}, {1, 1}}};
    for (const auto& line : lines) {
        Canvas& canvas = MakeCanvas(12, 8);
        FillColor(canvas, kPaper);
        const POINT points[] = {line.from, line.to};
        ASSERT_TRUE(Polyline(canvas.dc, points, 2));
        // Comparing whole sets catches a stray pixel as well as a missing one.
        EXPECT_EQ(LinePixels(line.from, line.to), PixelsOf(canvas, kInk))
            << "from " << line.from.x << "," << line.from.y << " to " << line.to.x << ","
            << line.to.y << "\n"
            << Picture(canvas);
    }
}

// Lines of every direction and slope, inside the image (painted row by row, a shallow one
// found a row at a time) or reaching past it (walked step by step, clipped): the rule's
// pixels either way, those inside the image.
TEST_F(ShapesTest, LinesOfEverySlopeAndDirectionKeepTheRoundingRuleInsideOrPastTheImage) {
    constexpr int W = 160, H = 100;
    // The fixed seed makes a run repeatable with the same standard library, so a failing trial can
    // be reached again.
    std::mt19937 random(11);
    const auto in = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int trial = 0; trial < 600; ++trial) {
        // One trial in four may start up to 20 pixels outside the image. By the remainder modulo
        // 8, trials 0, 1 and 2 are the sloped, level and single-point cases, 3 and 7 start from
        // the wider range, and 4 to 6 join two points inside.
        const bool past = trial % 4 == 3;
        const POINT from{in(past ? -20 : 0, past ? W + 20 : W - 1),
                         in(past ? -20 : 0, past ? H + 20 : H - 1)};
        // Any two points (shallow or steep), or a line of slope one, a level line, a point.
        POINT to{in(0, W - 1), in(0, H - 1)};
        // Never zero, so the sloped and level cases always have a length. At up to 60 pixels
        // either way, they can also end outside the image.
        const int run = (in(0, 1) ? 1 : -1) * in(1, 60);
        if (trial % 8 == 0)
            to = {from.x + run, from.y + (in(0, 1) ? run : -run)};
        else if (trial % 8 == 1)
            to = {from.x + run, from.y};
        else if (trial % 8 == 2)
            to = from;
        Canvas& canvas = MakeCanvas(W, H);
        FillColor(canvas, kPaper);
        const POINT points[] = {from, to};
        ASSERT_TRUE(Polyline(canvas.dc, points, 2));
        // The pixels are worked out for the full line and then cut to the image. Clipping must not
        // change the rounding: a line that enters at the edge keeps the pixels of its true course,
        // as opposed to those of a new line begun there.
        std::set<std::pair<int, int>> want;
        for (const auto& p : LinePixels(from, to))
            if (p.first >= 0 && p.second >= 0 && p.first < W && p.second < H)
                want.insert(p);
        ASSERT_EQ(want, PixelsOf(canvas, kInk))
            << "from " << from.x << "," << from.y << " to " << to.x << "," << to.y;
    }
}

TEST_F(ShapesTest, LinesFarLargerThanTheImageCrossItWithoutWalkingTheirLength) {
    Canvas& canvas = MakeCanvas(10, 10);
    FillColor(canvas, kPaper);
    // The ends lie 4,000,000,000 apart on each axis, more than a signed 32-bit integer holds and
    // far too many steps to walk one at a time. The expected pixels are written out directly,
    // because LinePixels would walk them all.
    const POINT points[] = {{-2000000000, -2000000000}, {2000000000, 2000000000}};
    ASSERT_TRUE(Polyline(canvas.dc, points, 2));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(kInk, PixelAt(canvas.dc, i, i)) << i;
    // Together with the ten checks above, the count proves that nothing off the diagonal was
    // inked.
    EXPECT_EQ(10u, PixelsOf(canvas, kInk).size());
    // A filled polygon of such points covers the canvas below the diagonal.
    HBRUSH brush = CreateSolidBrush(kFill);
    SelectObject(canvas.dc, brush);
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    // The corners are far top left, far bottom right and far bottom left, so the inside is where y
    // exceeds x: (0, 9) is filled and (9, 0) is not. No pen is selected, so the ink at (5, 5) is
    // left from the line above, and the fill must not cover it.
    const POINT triangle[] = {
        {-2000000000, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}};
    ASSERT_TRUE(Polygon(canvas.dc, triangle, 3));
    EXPECT_EQ(kFill, PixelAt(canvas.dc, 0, 9));
    EXPECT_EQ(kPaper, PixelAt(canvas.dc, 9, 0));
    EXPECT_EQ(kInk, PixelAt(canvas.dc, 5, 5));
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST_F(ShapesTest, ShapesLandAtTheWindowOriginInsideTheVisiblePartAndClip) {
    // A window at (10, 20) on the screen whose visible part ends at screen column 16.
    pixman_region32_t visible;
    // Pixman takes a width and a height here, unlike CreateRectRgn with its right and bottom: the
    // visible part is screen columns 10 to 16 and rows 20 to 49.
    pixman_region32_init_rect(&visible, 10, 20, 7, 30);
    HDC dc = CreateScreenContext(10, 20, &visible);
    FillColor(dc, kScreenWidth, kScreenHeight, kPaper);
    DeviceScreen().ClearDamage();
    // Four window rows, which are screen rows 20 to 23. The clip reaches further right than the
    // visible part, so columns are limited by the one and rows by the other.
    HRGN clip = CreateRectRgn(0, 0, 20, 4);  // window coordinates
    SelectClipRgn(dc, clip);
    ASSERT_TRUE(Rectangle(dc, 0, 0, 10, 10));
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            // The frame's right side would be at screen column 19 and its bottom at row 29, both
            // cut away, which leaves row 20 and column 10. The inside is filled with the default
            // white brush and so equals the paper. PixelAt reads by screen position here.
            const bool drawn = x >= 10 && x <= 16 && y >= 20 && y < 24 && (y == 20 || x == 10);
            ASSERT_EQ(drawn ? kInk : kPaper, PixelAt(dc, x, y)) << x << ", " << y;
        }
    const pixman_box32_t* damage =
        pixman_region32_extents(const_cast<pixman_region32_t*>(DeviceScreen().Damage()));
    // The box is half-open, so 17 and 24 are one past the last drawn column and row.
    EXPECT_EQ(10, damage->x1);
    EXPECT_EQ(20, damage->y1);
    EXPECT_EQ(17, damage->x2);
    EXPECT_EQ(24, damage->y2);
    // GetPixel and SetPixel take window coordinates and obey the clip, which is still selected:
    // (0, 5) is screen row 25, below the clip, (8, 1) is screen column 18, past the visible part,
    // and (5, 1) is screen pixel (15, 21).
    EXPECT_EQ(kInk, GetPixel(dc, 0, 0));
    EXPECT_EQ(CLR_INVALID, GetPixel(dc, 0, 5)) << "outside the clip";
    EXPECT_EQ(CLR_INVALID, SetPixel(dc, 8, 1, kFill)) << "outside the visible part";
    EXPECT_EQ(kFill, SetPixel(dc, 5, 1, kFill));
    EXPECT_EQ(kFill, PixelAt(dc, 15, 21));
    DeleteObject(clip);
    EXPECT_TRUE(DestroyScreenContext(dc));
    pixman_region32_fini(&visible);
}

// Curves, lines and polygon fills through a clip of several boxes in a band and several
// bands (holes included): exactly the figure's pixels inside the clip change, as drawn
// without a clip on a canvas, and exactly those are damage.
TEST_F(ShapesTest, FiguresThroughAClipOfManyBoxesChangeAndDamageExactlyTheClippedPixels) {
    // The triangle repeats its first point, so closing it adds a side of no length. The star does
    // not: Polygon adds the side from its last point to its first, and Polyline leaves it open.
    const POINT triangle[] = {{30, 2}, {3, 45}, {60, 40}, {30, 2}};
    const POINT star[] = {{5, 5}, {58, 30}, {10, 44}, {40, 1}, {50, 46}};
    struct Figure {
        const char* name;
        bool filled;
        // A plain function pointer accepts only lambdas without captures, so the point arrays are
        // handed in as arguments.
        void (*draw)(HDC dc, const POINT* triangle, const POINT* star);
    };
    // clang-format off
    const Figure figures[] = {
        {"ellipse outline", false, [](HDC dc, const POINT*, const POINT*) { Ellipse(dc, 2, 3, 61, 46); }},
        {"filled ellipse",  true,  [](HDC dc, const POINT*, const POINT*) { Ellipse(dc, 7, 1, 30, 47); }},
        {"triangle",        false, [](HDC dc, const POINT* t, const POINT*) { Polygon(dc, t, 4); }},
        {"filled star",     true,  [](HDC dc, const POINT*, const POINT* s) { Polygon(dc, s, 5); }},
        {"polyline",        false, [](HDC dc, const POINT*, const POINT* s) { Polyline(dc, s, 5); }},
    };
    // clang-format on
    // A frame with a hole, and two columns crossing it: bands of one to four boxes.
    HRGN clip = CreateRectRgn(4, 4, 60, 44);
    // Rows 12 to 35 lose their middle and then regain the two columns, giving four boxes side by
    // side. The columns alone reach rows 0 to 3 and 44 to 47, with two boxes each, and the
    // remaining rows are one box.
    HRGN hole = CreateRectRgn(14, 12, 50, 36);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    HRGN columns[] = {CreateRectRgn(20, 0, 23, 48), CreateRectRgn(31, 0, 40, 48)};
    for (HRGN column : columns) {
        CombineRgn(clip, clip, column, RGN_OR);
        DeleteObject(column);
    }
    DeleteObject(hole);

    Canvas& canvas = MakeCanvas(kScreenWidth, kScreenHeight);
    pixman_region32_t visible;
    pixman_region32_init_rect(&visible, 0, 0, kScreenWidth, kScreenHeight);
    HDC dc = CreateScreenContext(0, 0, &visible);
    HBRUSH brush = CreateSolidBrush(kFill);
    for (const Figure& figure : figures) {
        SCOPED_TRACE(figure.name);
        // The canvas has the screen's size and gets the same figure without a clip, so it serves
        // as the reference at equal coordinates.
        for (HDC target : {canvas.dc, dc}) {
            FillColor(target, kScreenWidth, kScreenHeight, kPaper);
            SelectObject(target,
                         figure.filled ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
        }
        figure.draw(canvas.dc, triangle, star);
        // Cleared after the paper fill and before the figure, so the damage compared below is the
        // figure's alone.
        DeviceScreen().ClearDamage();
        SelectClipRgn(dc, clip);
        figure.draw(dc, triangle, star);
        // Lifted before the next figure, whose paper fill has to reach the whole screen and not
        // just the clip.
        SelectClipRgn(dc, nullptr);
        int drawn = 0;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                const COLORREF unclipped = PixelAt(canvas.dc, x, y);
                const bool inside = PtInRegion(clip, x, y);
                const COLORREF expected = inside ? unclipped : kPaper;
                ASSERT_EQ(expected, PixelAt(dc, x, y)) << x << ", " << y;
                const bool damaged = pixman_region32_contains_point(
                    const_cast<pixman_region32_t*>(DeviceScreen().Damage()), x, y, nullptr);
                // Ink and fill both differ from paper, so a changed pixel is one that is no longer
                // paper, and damage must cover those and no others.
                ASSERT_EQ(expected != kPaper, damaged) << "damage at " << x << ", " << y;
                drawn += expected != kPaper;
            }
        // Guards against an empty success: a figure that missed the clip would pass the pixel
        // checks with nothing drawn.
        EXPECT_GT(drawn, 40) << "the figure crosses the clip";
        // Point queries can agree even on a badly formed region; the self-check looks at the order
        // and banding of its boxes.
        EXPECT_TRUE(
            pixman_region32_selfcheck(const_cast<pixman_region32_t*>(DeviceScreen().Damage())));
    }
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteObject(clip);
    EXPECT_TRUE(DestroyScreenContext(dc));
    pixman_region32_fini(&visible);
}

// A figure wholly inside the image and the clip is painted without clipping. Drawn again
// through a clip that lacks one pixel of its box, it goes the clipped way: then exactly that
// pixel must differ, in the image and in the damage. Ellipses of every parity and thin ones,
// lens-like triangles and diamonds, a star, lines of every slope, wide and dashed pens, a
// window whose origin makes the figure's coordinates negative, clips of many boxes, and
// figures on and just past the screen's edges.
TEST_F(ShapesTest, FiguresInsideTheClipMatchTheClippedPathPixelForPixelAndInDamage) {
    struct Figure {
        const char* name;
        int kind;                   // 0 ellipse, 1 polygon, 2 polyline
        std::vector<POINT> points;  // the ellipse's box as two corners
    };
    // Ellipse corners are exclusive and polygon points are pixels themselves. An ellipse ending at
    // (64, 48) therefore still fits the screen, while a polygon may go no further than (63, 47).
    const std::vector<Figure> figures = {
        {"whole screen ellipse", 0, {{0, 0}, {64, 48}}},
        {"odd by odd", 0, {{2, 3}, {61, 46}}},
        {"even by odd", 0, {{7, 9}, {53, 40}}},
        {"one pixel", 0, {{10, 20}, {11, 21}}},
        {"two by one", 0, {{5, 5}, {7, 6}}},
        {"three by three", 0, {{3, 3}, {6, 6}}},
        {"flat", 0, {{4, 30}, {60, 33}}},
        {"tall", 0, {{30, 0}, {34, 48}}},
        {"one row", 0, {{1, 1}, {40, 2}}},
        {"one column", 0, {{20, 5}, {21, 45}}},
        {"last column and row", 0, {{40, 20}, {64, 48}}},
        {"past the right edge", 0, {{40, 20}, {65, 48}}},
        {"past the top", 0, {{3, -1}, {30, 20}}},
        {"lens triangle", 1, {{31, 2}, {2, 45}, {61, 45}, {31, 2}}},
        {"lens diamond", 1, {{31, 1}, {1, 24}, {31, 47}, {62, 24}, {31, 1}}},
        {"star", 1, {{5, 5}, {58, 30}, {10, 44}, {40, 1}, {50, 46}}},
        {"square", 1, {{8, 8}, {40, 8}, {40, 30}, {8, 30}}},
        {"a point", 1, {{12, 12}, {12, 12}}},
        {"triangle on the edges", 1, {{32, 0}, {0, 47}, {63, 47}}},
        {"triangle past the bottom", 1, {{32, 0}, {0, 48}, {63, 47}}},
        {"halves both ways", 2, {{0, 0}, {4, 2}, {0, 4}, {2, 8}, {9, 6}, {1, 3}, {3, 7}}},
        {"shallow and steep", 2, {{2, 40}, {60, 44}, {58, 3}, {55, 46}}},
    };
    struct Pen {
        int style, width;
    };
    const Pen pens[] = {{PS_SOLID, 1}, {PS_SOLID, 3}, {PS_DASH, 1}};
    // Window origins; a window at (20, 10) sees the figures moved by (-20, -10).
    const POINT origins[] = {{0, 0}, {20, 10}};
    // The screen (window coordinates of a window at `origin`), as one box or as bands split
    // by columns, less one pixel (screen coordinates) when given.
    const auto screenClip = [](POINT origin, bool many, const POINT* hole) {
        const RECT boxes[] = {{0, 0, 64, 16}, {0, 16, 30, 32}, {30, 16, 64, 32}, {0, 32, 64, 48}};
        // Window coordinates are screen coordinates less the origin, so for a window at (20, 10)
        // the 64 by 48 screen runs from (-20, -10) to (44, 38).
        HRGN clip =
            CreateRectRgn(-origin.x, -origin.y, kScreenWidth - origin.x, kScreenHeight - origin.y);
        if (many) {
            SetRectRgn(clip, 0, 0, 0, 0);
            for (const RECT& r : boxes) {
                HRGN part = CreateRectRgn(r.left - origin.x, r.top - origin.y, r.right - origin.x,
                                          r.bottom - origin.y);
                CombineRgn(clip, clip, part, RGN_OR);
                DeleteObject(part);
            }
        }
        if (hole) {
            // One pixel wide and high: the screen pixel (31, 24) becomes the box (11, 14, 12, 15)
            // for the origin (20, 10).
            HRGN pixel = CreateRectRgn(hole->x - origin.x, hole->y - origin.y,
                                       hole->x - origin.x + 1, hole->y - origin.y + 1);
            CombineRgn(clip, clip, pixel, RGN_DIFF);
            DeleteObject(pixel);
        }
        // The caller owns the region and deletes it; the parts combined into it are already
        // deleted.
        return clip;
    };
    pixman_region32_t visible;
    pixman_region32_init_rect(&visible, 0, 0, kScreenWidth, kScreenHeight);
    const auto draw = [](HDC dc, const Figure& f, POINT shift) {
        // A copy, because the same figure is drawn again for other pens, origins and clips. Taking
        // the origin off here and having the context add it back puts the figure on the same
        // screen pixels for both windows.
        std::vector<POINT> p = f.points;
        for (POINT& q : p) {
            q.x -= shift.x;
            q.y -= shift.y;
        }
        if (f.kind == 0)
            return Ellipse(dc, p[0].x, p[0].y, p[1].x, p[1].y);
        if (f.kind == 1)
            return Polygon(dc, p.data(), static_cast<int>(p.size()));
        return Polyline(dc, p.data(), static_cast<int>(p.size()));
    };
    // The screen's pixels and damage after drawing through `clip` (none for the window's
    // whole visible part).
    const auto drawn = [&](HDC dc, const Figure& f, POINT origin, HRGN clip,
                           std::vector<COLORREF>& pixels, pixman_region32_t* damage) {
        FillColor(dc, kScreenWidth, kScreenHeight, kPaper);
        DeviceScreen().ClearDamage();
        SelectClipRgn(dc, clip);
        ASSERT_TRUE(draw(dc, f, origin));
        SelectClipRgn(dc, nullptr);
        pixels.clear();
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                pixels.push_back(PixelAt(dc, x, y));
        // Copied out because the next drawing clears the screen's damage. The destination has to
        // be an initialised region, which is why the three regions below are set up before the
        // loops.
        pixman_region32_copy(damage, DeviceScreen().Damage());
    };
    std::vector<COLORREF> open, clipped;
    pixman_region32_t openDamage, clippedDamage, expectedDamage;
    pixman_region32_init(&openDamage);
    pixman_region32_init(&clippedDamage);
    pixman_region32_init(&expectedDamage);
    for (const Pen& pen : pens)
        for (const POINT& origin : origins)
            for (bool many : {false, true})
                for (const Figure& f : figures) {
                    SCOPED_TRACE(std::string(f.name) + ", pen " + std::to_string(pen.style) + "/" +
                                 std::to_string(pen.width) + ", origin " +
                                 std::to_string(origin.x) + (many ? ", many boxes" : ""));
                    HDC dc = CreateScreenContext(origin.x, origin.y, &visible);
                    HPEN ink = CreatePen(pen.style, pen.width, kInk);
                    SelectObject(dc, ink);
                    SelectObject(dc, GetStockObject(NULL_BRUSH));
                    // A null region removes the clip, so the first drawing is limited by the
                    // visible part alone.
                    HRGN whole = many ? screenClip(origin, true, nullptr) : nullptr;
                    drawn(dc, f, origin, whole, open, &openDamage);
                    if (whole)
                        DeleteObject(whole);
                    // Holes: the box's top left, its centre, and the first pixel drawn.
                    int l = kScreenWidth, t = kScreenHeight, r = 0, b = 0;
                    for (const POINT& q : f.points) {
                        l = std::min<int>(l, q.x);
                        t = std::min<int>(t, q.y);
                        r = std::max<int>(r, q.x);
                        b = std::max<int>(b, q.y);
                    }
                    // An ellipse's right and bottom are exclusive, so its last pixel is one less:
                    // the box (10, 20) to (11, 21) shrinks to the single pixel (10, 20).
                    if (f.kind == 0) {
                        --r;
                        --b;
                    }
                    // These two may lie off the ink, as the corner of an ellipse does. The
                    // expected picture is then unchanged, yet the clip still lacks a pixel of the
                    // figure's box.
                    std::vector<POINT> holes = {{l, t}, {(l + r) / 2, (t + b) / 2}};
                    // Pixels are stored row by row, so this is the leftmost inked pixel of the
                    // highest inked row, and division by the width recovers its position. Cutting
                    // it out makes at least one hole really remove ink.
                    const auto inked = std::find(open.begin(), open.end(), kInk);
                    ASSERT_NE(open.end(), inked) << "nothing drawn";
                    const int at = static_cast<int>(inked - open.begin());
                    holes.push_back({at % kScreenWidth, at / kScreenWidth});
                    for (const POINT& hole : holes) {
                        // A pixel off the screen is in no clip and cannot be taken out of one, as
                        // with the top left (3, -1) of the ellipse past the top.
                        if (hole.x < 0 || hole.y < 0 || hole.x >= kScreenWidth ||
                            hole.y >= kScreenHeight)
                            continue;
                        SCOPED_TRACE("hole at " + std::to_string(hole.x) + ", " +
                                     std::to_string(hole.y));
                        HRGN clip = screenClip(origin, many, &hole);
                        drawn(dc, f, origin, clip, clipped, &clippedDamage);
                        DeleteObject(clip);
                        for (int y = 0; y < kScreenHeight; ++y)
                            for (int x = 0; x < kScreenWidth; ++x) {
                                const size_t i = static_cast<size_t>(y * kScreenWidth + x);
                                // The hole has to show paper, and everywhere else the two drawings
                                // must agree, including pixels that neither touched.
                                const COLORREF want = x == hole.x && y == hole.y ? kPaper : open[i];
                                ASSERT_EQ(want, clipped[i]) << "pixel " << x << ", " << y;
                            }
                        pixman_region32_t cut;
                        pixman_region32_init_rect(&cut, hole.x, hole.y, 1, 1);
                        // The expectation is the first drawing's damage less the hole. If the hole
                        // was not damaged, the subtraction changes nothing.
                        pixman_region32_subtract(&expectedDamage, &openDamage, &cut);
                        pixman_region32_fini(&cut);
                        // Equal boxes; empty regions may keep any extents.
                        const bool none = !pixman_region32_not_empty(&expectedDamage);
                        ASSERT_TRUE(none ? !pixman_region32_not_empty(&clippedDamage)
                                         : pixman_region32_equal(&expectedDamage, &clippedDamage))
                            << "damage";
                    }
                    // The context has to let go of the pen before it is deleted.
                    SelectObject(dc, GetStockObject(BLACK_PEN));
                    DeleteObject(ink);
                    EXPECT_TRUE(DestroyScreenContext(dc));
                }
    pixman_region32_fini(&openDamage);
    pixman_region32_fini(&clippedDamage);
    pixman_region32_fini(&expectedDamage);
    pixman_region32_fini(&visible);
}

TEST_F(ShapesTest, FillRectCoversTheHalfOpenRectangleAndHollowBrushesNothing) {
    Canvas& canvas = MakeCanvas(8, 6);
    FillColor(canvas, kPaper);
    HBRUSH brush = CreateSolidBrush(kFill);
    // Covers columns 1 to 3 and rows 2 to 4; column 4 and row 5 stay out.
    RECT rect{1, 2, 4, 5};
    EXPECT_EQ(1, FillRect(canvas.dc, &rect, brush));
    RECT all{0, 0, 8, 6};
    // The call reports success but paints nothing. It spans the whole canvas after the real fill,
    // so anything it painted over that fill would show in the picture.
    EXPECT_EQ(1, FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(
        "........\n"
        "........\n"
        ".+++....\n"
        ".+++....\n"
        ".+++....\n"
        "........\n",
        Picture(canvas));
    DeleteObject(brush);
    // The handle is used after its deletion on purpose: the call must return 0, unlike the hollow
    // brush, which returns 1.
    EXPECT_EQ(0, FillRect(canvas.dc, &rect, brush)) << "a deleted brush";
}

}  // namespace
}  // namespace qv::gdi::test
