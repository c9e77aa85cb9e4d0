// The lens shape regions: the strip lists of the triangle, the diamond and the ellipse for
// the edge cases of their geometry, the regions made of them, and rectangles far past any
// screen (which must neither crash nor overflow).
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "lens/shape_regions.h"
#include "platform/base/base_internal.h"
#include "platform/core/handles.h"

// Checks how a lens rectangle becomes strips, and how strips become a region. A strip function
// returns a list of half-open strips, or nullopt when the shape cannot be made. One table serves
// two tests: the first compares the lists exactly, the second builds a region from the expected
// strips and compares it with a union made one rectangle at a time. BuildShapeRegion is then held
// against those same functions, and the last test repeats the work at the limits of 32-bit
// coordinates. The tests own the regions they get and must delete them before comparing live
// handle counts.
void PrintTo(const Strip& s, std::ostream* os) {
    *os << "(" << s.left << "," << s.top << "," << s.right << "," << s.bottom << ")";
}

namespace {

using StripFunction = std::optional<StripList> (*)(int32_t, int32_t, int32_t, int32_t);

struct StripCase {
    // Becomes part of the GoogleTest test name, so it has to be unique in the table and made of
    // letters and digits, without spaces.
    const char* name;
    StripFunction function;
    LensRect rect;
    // nullopt means that the shape is refused; an empty list is a success that has no strips.
    std::optional<StripList> expected;
};

void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name << "(" << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
        << c.rect.bottom << ")";
}

// In the first triangle the left edge starts at 6 and the right at 4, and both move 5/6 of a pixel
// a row: row 2 has 4.33 and 5.67, cut to 4 and 5. Cutting is toward zero: in the rectangle from -3
// to 4, row 3 has its left edge at -0.25, which gives 0 where rounding down would give -1. An
// ellipse is cut along its shorter half-axis, and by columns when both are equal, as for 5 x 4
// with half-axes 2 and 2.
const StripCase kStripCases[] = {
    // name, function, rectangle, expected strips (none: nullopt)
    {"Triangle",
     TriangleStrips,
     {0, 0, 10, 6},
     StripList{{6, 0, 4, 1}, {5, 1, 4, 2}, {4, 2, 5, 3}, {3, 3, 6, 4}, {2, 4, 7, 5}, {1, 5, 8, 6}}},
    {"Diamond",
     DiamondStrips,
     {0, 0, 10, 6},
     StripList{{6, 0, 4, 1}, {4, 1, 5, 2}, {2, 2, 7, 3}, {1, 3, 9, 4}, {3, 4, 7, 5}}},
    {"EllipseByRows",
     EllipseStrips,
     {0, 0, 10, 6},
     StripList{
         {5, 0, 5, 1}, {2, 1, 8, 2}, {1, 2, 9, 3}, {0, 3, 10, 4}, {1, 4, 9, 5}, {2, 5, 8, 6}}},
    {"EllipseByColumns",
     EllipseStrips,
     {0, 0, 6, 10},
     StripList{
         {0, 5, 1, 5}, {1, 2, 2, 8}, {2, 1, 3, 9}, {3, 0, 4, 10}, {4, 1, 5, 9}, {5, 2, 6, 8}}},
    {"EllipseSquareHalfAxes",
     EllipseStrips,
     {0, 0, 5, 4},
     StripList{{0, 2, 1, 2}, {1, 1, 2, 3}, {2, 0, 3, 4}, {3, 1, 4, 3}, {4, 2, 5, 2}}},
    {"EllipseThree",
     EllipseStrips,
     {0, 0, 3, 3},
     StripList{{0, 1, 1, 2}, {1, 0, 2, 3}, {2, 1, 3, 2}}},
    {"TriangleTruncatesTowardZero",
     TriangleStrips,
     {-3, 0, 4, 6},
     StripList{
         {1, 0, 0, 1}, {0, 1, 0, 2}, {0, 2, 0, 3}, {0, 3, 1, 4}, {0, 4, 1, 5}, {-1, 5, 2, 6}}},
    {"TriangleOneRow", TriangleStrips, {0, 0, 8, 1}, StripList{{5, 0, 3, 1}}},
    {"DiamondOneRow", DiamondStrips, {0, 0, 8, 1}, std::nullopt},
    {"EllipseOneColumn", EllipseStrips, {0, 0, 1, 8}, std::nullopt},
    {"TriangleNoWidth", TriangleStrips, {5, 0, 5, 6}, std::nullopt},
    {"TriangleNoHeight", TriangleStrips, {0, 3, 8, 3}, std::nullopt},
    {"DiamondNoWidth", DiamondStrips, {5, 0, 5, 6}, std::nullopt},
    {"EllipseFlat", EllipseStrips, {0, 0, 8, 1}, std::nullopt},
    // A lens of size 0 ends one pixel before it starts: an empty list, no error.
    {"TriangleInsideOut", TriangleStrips, {10, 10, 9, 9}, StripList{}},
    {"DiamondInsideOut", DiamondStrips, {10, 10, 30, 7}, StripList{}},
    {"EllipseInsideOut", EllipseStrips, {10, 10, 5, 30}, StripList{}},
};

class StripLists : public testing::TestWithParam<StripCase> {};

TEST_P(StripLists, GiveExactlyTheStatedStripsEmptyOnesIncluded) {
    const StripCase& c = GetParam();
    const std::optional<StripList> actual =
        c.function(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    // Stops the test on a mismatch, so that the expected list is dereferenced below only when it
    // exists.
    ASSERT_EQ(actual.has_value(), c.expected.has_value());
    if (actual) {
        EXPECT_EQ(*actual, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, StripLists, testing::ValuesIn(kStripCases),
                         [](const testing::TestParamInfo<StripCase>& info) {
                             return std::string(info.param.name);
                         });

// The region of a list is the union of its half-open strips: compared with a union built
// strip by strip, and the platform's block and regions all given back.
TEST(RegionFromStrips, MakesTheRegionThatIsTheUnionOfTheStrips) {
    // Refused shapes are passed over, as they have no list to build from.
    for (const StripCase& c : kStripCases) {
        if (!c.expected)
            continue;
        // Both counts are taken before the call, so regions or blocks that other code still holds
        // do not disturb the comparison.
        const size_t regions = qv::Handles().Live(qv::Kind::Region);
        const size_t blocks = qv::base::LiveLocalBlocks();
        HRGN region = RegionFromStrips(*c.expected);
        ASSERT_NE(region, nullptr) << c.name;
        EXPECT_EQ(qv::base::LiveLocalBlocks(), blocks) << c.name << ": the block is given back";
        // CombineRgn needs an existing region as its destination, so the union starts from an
        // empty one.
        HRGN expected = CreateRectRgn(0, 0, 0, 0);
        for (const Strip& s : *c.expected) {
            // Inverted strips such as {6, 0, 4, 1} count as empty: they must add no pixel to the
            // region under test.
            if (s.right <= s.left || s.bottom <= s.top)
                continue;
            HRGN one = CreateRectRgn(s.left, s.top, s.right, s.bottom);
            CombineRgn(expected, expected, one, RGN_OR);
            DeleteObject(one);
        }
        EXPECT_TRUE(EqualRgn(region, expected)) << c.name;
        DeleteObject(expected);
        DeleteObject(region);
        // Holds only once the two regions above are deleted, so this check has to stay last.
        EXPECT_EQ(qv::Handles().Live(qv::Kind::Region), regions) << c.name;
    }
}

// Every pixel of a region, read back by PtInRegion over a box around it.
void ExpectCovers(HRGN region, const RECT& inside, const RECT& around) {
    for (int y = around.top; y < around.bottom; ++y) {
        for (int x = around.left; x < around.right; ++x) {
            const bool in =
                x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            // ASSERT leaves only this helper, at the first wrong pixel, so a bad region gives one
            // message and the caller still deletes its regions. It requires the helper to return
            // void.
            ASSERT_EQ(PtInRegion(region, x, y) != 0, in) << "pixel " << x << "," << y;
        }
    }
}

TEST(BuildShapeRegion, RectangleCoversBothEdgesAndAnUnknownShapeIsARectangle) {
    const LensRect lens{10, 20, 19, 27};
    HRGN rectangle = BuildShapeRegion(LensShape::Rectangle, lens);
    HRGN seven = BuildShapeRegion(7, lens);
    HRGN negative = BuildShapeRegion(-1, lens);
    // The lens edges are inclusive, so right 19 and bottom 27 become the half-open 20 and 28. The
    // box leaves five pixels on every side to catch a region that is too large.
    ExpectCovers(rectangle, RECT{10, 20, 20, 28}, RECT{5, 15, 25, 33});
    EXPECT_TRUE(EqualRgn(rectangle, seven));
    EXPECT_TRUE(EqualRgn(rectangle, negative));
    DeleteObject(rectangle);
    DeleteObject(seven);
    DeleteObject(negative);
}

TEST(BuildShapeRegion, CurvedShapesAreTheirStripListsAndDegenerateOnesMakeNothing) {
    const LensRect lens{-7, 3, 52, 40};
    const struct {
        int32_t shape;
        StripFunction function;
    } shapes[] = {{LensShape::Ellipse, EllipseStrips},
                  {LensShape::Triangle, TriangleStrips},
                  {LensShape::Diamond, DiamondStrips}};
    for (const auto& s : shapes) {
        HRGN built = BuildShapeRegion(s.shape, lens);
        // The lens edges go in as they are, without the extra pixel that the rectangle shape gets.
        // The result is dereferenced unchecked, which needs a lens that no shape refuses, here 59
        // x 37.
        HRGN direct = RegionFromStrips(*s.function(lens.left, lens.top, lens.right, lens.bottom));
        EXPECT_TRUE(EqualRgn(built, direct)) << "shape " << s.shape;
        DeleteObject(built);
        DeleteObject(direct);
    }
    const size_t regions = qv::Handles().Live(qv::Kind::Region);
    // A width or height of 1 halves to a half-axis of 0, which the ellipse and the diamond refuse;
    // the triangle is refused for its width of 0.
    EXPECT_EQ(BuildShapeRegion(LensShape::Ellipse, LensRect{0, 0, 1, 8}), nullptr);
    EXPECT_EQ(BuildShapeRegion(LensShape::Diamond, LensRect{0, 0, 8, 1}), nullptr);
    EXPECT_EQ(BuildShapeRegion(LensShape::Triangle, LensRect{4, 0, 4, 9}), nullptr);
    EXPECT_EQ(qv::Handles().Live(qv::Kind::Region), regions);
}

TEST(BuildShapeRegion, AnEmptyListStillMakesAnEmptyRegion) {
    HRGN region = RegionFromStrips(StripList{});
    ASSERT_NE(region, nullptr);
    RECT box;
    // NULLREGION denotes a valid region without pixels, unlike the 0 that GetRgnBox returns on
    // failure.
    EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
    DeleteObject(region);
}

// Half-axes past 46340 would overflow a 32-bit square; the strips must stay inside the
// rectangle and the widest one span it.
TEST(StripListsOfHugeRectangles, StayInsideTheRectangleWithoutOverflow) {
    // The half-axes are 50000 and 100000, and 50000 squared is already 2500000000, above
    // INT32_MAX. The width is the shorter side, so there is one strip for each of the 100000
    // columns.
    const std::optional<StripList> tall = EllipseStrips(0, 0, 100000, 200000);
    ASSERT_TRUE(tall);
    ASSERT_EQ(tall->size(), 100000u);
    for (const Strip& s : *tall) {
        ASSERT_GE(s.top, 0);
        ASSERT_LE(s.bottom, 200000);
    }
    EXPECT_EQ((*tall)[50000], (Strip{50000, 0, 50001, 200000}));

    // The width is 4294967295, which no 32-bit integer holds as a signed value. With only 6 rows
    // the ellipse is cut by rows, and row 3, at the centre, spans the full width.
    const std::optional<StripList> wide = EllipseStrips(INT32_MIN, 0, INT32_MAX, 6);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->size(), 6u);
    EXPECT_EQ((*wide)[3], (Strip{INT32_MIN, 3, INT32_MAX, 4}));

    const std::optional<StripList> triangle = TriangleStrips(INT32_MIN, 0, INT32_MAX, 4);
    ASSERT_TRUE(triangle);
    EXPECT_EQ(triangle->back().top, 3);

    // More rows than any screen has give none rather than gigabytes of strips.
    EXPECT_FALSE(TriangleStrips(0, INT32_MIN, 10, INT32_MAX));
    EXPECT_FALSE(DiamondStrips(0, INT32_MIN, 10, INT32_MAX));
    EXPECT_FALSE(EllipseStrips(INT32_MIN, 0, INT32_MAX, INT32_MAX));
    // As tall as the refused shapes above, yet accepted: the ellipse is cut along its shorter
    // side, so it needs just 10 columns.
    const std::optional<StripList> needle = EllipseStrips(0, INT32_MIN, 10, INT32_MAX);
    ASSERT_TRUE(needle);
    ASSERT_EQ(needle->size(), 10u);
    EXPECT_EQ((*needle)[5], (Strip{5, INT32_MIN, 6, INT32_MAX}));
    // Right minus left does not fit 32 bits here, and a wrapped difference would look like a
    // positive size instead of an inside-out rectangle.
    EXPECT_TRUE(TriangleStrips(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN)->empty());

    // The rectangle shape reaches one past its right and bottom edges, and INT32_MAX + 1 has no
    // 32-bit value. Only the making of a region is checked, not its extent.
    HRGN big = BuildShapeRegion(LensShape::Rectangle,
                                LensRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    EXPECT_NE(big, nullptr);
    DeleteObject(big);
}

}  // namespace
