// Regions: half-open rectangle edges, regions from rectangle lists, combining, and round
// trips through region data and through pixels.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

using RegionTest = GdiTest;

struct RectCase {
    int left, top, right, bottom;
    RECT box;  // expected GetRgnBox
    int type;
};

void PrintTo(const RectCase& c, std::ostream* os) {
    *os << "CreateRectRgn(" << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom
        << ")";
}

// Which points a region holds, as a string of 0/1 over a window, for readable failures.
std::string Membership(HRGN region, int left, int top, int right, int bottom) {
    std::string out;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x)
            out += PtInRegion(region, x, y) ? '1' : '0';
        out += '\n';
    }
    return out;
}

TEST_F(RegionTest, RectangleRegionsCoverColumnsLeftToRightMinusOne) {
    // Inverted edges are swapped, as the platform does; equal edges give an empty region.
    const RectCase cases[] = {
        {10, 20, 19, 27, {10, 20, 19, 27}, SIMPLEREGION},
        {19, 27, 10, 20, {10, 20, 19, 27}, SIMPLEREGION},
        {-5, -3, 2, 1, {-5, -3, 2, 1}, SIMPLEREGION},
        {4, 4, 4, 9, {0, 0, 0, 0}, NULLREGION},
        {0, 0, 1, 1, {0, 0, 1, 1}, SIMPLEREGION},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        HRGN region = CreateRectRgn(c.left, c.top, c.right, c.bottom);
        RECT box{};
        EXPECT_EQ(c.type, GetRgnBox(region, &box));
        EXPECT_EQ(c.box.left, box.left);
        EXPECT_EQ(c.box.top, box.top);
        EXPECT_EQ(c.box.right, box.right);
        EXPECT_EQ(c.box.bottom, box.bottom);
        if (c.type != NULLREGION) {
            EXPECT_TRUE(PtInRegion(region, box.left, box.top));
            EXPECT_TRUE(PtInRegion(region, box.right - 1, box.bottom - 1));
            EXPECT_FALSE(PtInRegion(region, box.right, box.top));
            EXPECT_FALSE(PtInRegion(region, box.left, box.bottom));
            EXPECT_FALSE(PtInRegion(region, box.left - 1, box.top));
        }
        DeleteObject(region);
    }
    EXPECT_EQ(0u, Handles().Live(Kind::Region));
}

// A region-data block as the shape code hands it over: header, then the rectangles.
std::vector<uint8_t> RegionBlock(const std::vector<RECT>& rects, DWORD count) {
    std::vector<uint8_t> block(32 + 16 * rects.size(), 0);
    RGNDATAHEADER header{32, RDH_RECTANGLES, count, 0, {}};
    std::memcpy(block.data(), &header, sizeof header);
    for (size_t i = 0; i < rects.size(); ++i)
        std::memcpy(block.data() + 32 + 16 * i, &rects[i], sizeof(RECT));
    return block;
}

HRGN FromBlock(const std::vector<uint8_t>& block, DWORD size) {
    return ExtCreateRegion(nullptr, size, reinterpret_cast<const RGNDATA*>(block.data()));
}

TEST_F(RegionTest, ExtCreateRegionUnitesRectanglesAndSkipsEmptyAndInvertedOnes) {
    const std::vector<RECT> rects = {
        {5, 0, 5, 1},   // empty (apex strip)
        {2, 1, 8, 2},   // a strip
        {1, 2, 9, 3},   // a strip
        {9, 3, 2, 4},   // inverted: adds nothing
        {3, 2, 6, 6},   // overlaps the strip above
        {0, 10, 4, 8},  // inverted rows: adds nothing
    };
    auto block = RegionBlock(rects, static_cast<DWORD>(rects.size()));
    HRGN region = FromBlock(block, static_cast<DWORD>(block.size()));
    ASSERT_NE(nullptr, region);

    HRGN expected = CreateRectRgn(2, 1, 8, 2);
    HRGN part = CreateRectRgn(1, 2, 9, 3);
    CombineRgn(expected, expected, part, RGN_OR);
    SetRectRgn(part, 3, 2, 6, 6);
    CombineRgn(expected, expected, part, RGN_OR);
    EXPECT_TRUE(EqualRgn(region, expected)) << "got\n"
                                            << Membership(region, 0, 0, 10, 11) << "expected\n"
                                            << Membership(expected, 0, 0, 10, 11);
    for (HRGN r : {region, expected, part})
        DeleteObject(r);
}

// Unordered, overlapping and touching rectangles are built by a sweep of their own, and
// rectangles that share no column (a tall lens's strips) by another; the result must be
// exactly the union made one rectangle at a time.
// ExtCreateRegion of the rectangles gives the region of them united one by one, in the same
// form; the window from..to (both axes) is shown when it does not.
void ExpectTheirUnion(const std::vector<RECT>& rects, int round, int from, int to) {
    auto block = RegionBlock(rects, static_cast<DWORD>(rects.size()));
    HRGN region = FromBlock(block, static_cast<DWORD>(block.size()));
    ASSERT_NE(nullptr, region);
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        HRGN one = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(expected, expected, one, RGN_OR);
        DeleteObject(one);
    }
    EXPECT_TRUE(EqualRgn(region, expected))
        << "round " << round << ": got\n"
        << Membership(region, from, from, to, to) << "expected\n"
        << Membership(expected, from, from, to, to);
    DeleteObject(region);
    DeleteObject(expected);
}

TEST_F(RegionTest, ExtCreateRegionOfAnyRectanglesIsTheirUnion) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<int> count(1, 40), coordinate(-5, 30);
        std::vector<RECT> rects(static_cast<size_t>(count(random)));
        for (RECT& r : rects) {
            r.left = coordinate(random);
            r.top = coordinate(random);
            r.right = round % 3 == 1 ? r.left + 1 : coordinate(random);  // columns, may overlap
            r.bottom = coordinate(random);
        }
        if (round % 3 == 2) {
            // Columns of any width side by side or apart, none sharing a column, in any order.
            int left = coordinate(random);
            for (RECT& r : rects) {
                r.left = left + static_cast<int>(random() % 2);
                r.right = r.left + 1 + static_cast<int>(random() % 3);
                left = r.right;
            }
            std::shuffle(rects.begin(), rects.end(), random);
        }
        ExpectTheirUnion(rects, round, -5, 31);
    }
}

// The forms a lens's strips take: one-pixel columns side by side whose tops fall then rise
// and bottoms rise then fall (a tall ellipse), now and then with a column out of that order;
// and one strip a row in row order, equal rows next to each other (a wide ellipse). Each
// gives the union, in the same form as rectangles united one by one.
TEST_F(RegionTest, ExtCreateRegionOfLensStripsIsTheirUnion) {
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<int> count(1, 30), step(-3, 3), start(-5, 10);
        std::vector<RECT> rects(static_cast<size_t>(count(random)));
        const bool columns = round % 2 == 0;
        int a = start(random), b = a + 1 + static_cast<int>(random() % 8);
        const size_t turn = random() % rects.size();
        for (size_t i = 0; i < rects.size(); ++i) {
            RECT& r = rects[i];
            // Before the turn the span widens, after it narrows; every fifth round one step
            // goes the other way.
            const bool odd = round % 5 == 4 && i == rects.size() / 2;
            const int grow = std::abs(step(random));
            const bool widening = (i <= turn) != odd;
            a += widening ? -grow : grow;
            b += widening ? grow : -grow;
            if (columns)
                r = {static_cast<LONG>(i), a, static_cast<LONG>(i) + 1, b};
            else
                r = {a, static_cast<LONG>(i), b, static_cast<LONG>(i) + 1};
            if (random() % 4 == 0 && i > 0) {  // the same strip as the one before
                r = rects[i - 1];
                if (columns)
                    r.left = r.right, r.right = r.left + 1;
                else
                    r.top = r.bottom, r.bottom = r.top + 1;
            }
        }
        ExpectTheirUnion(rects, round, -40, 50);
    }
}

// A block made again (as a lens move builds its shape twice) gives a region of its own, and a
// block that differs in one edge, even in the same memory, gives its own union.
TEST_F(RegionTest, ExtCreateRegionOfABlockAgainIsItsOwnRegion) {
    const std::vector<RECT> rects = {{2, 0, 6, 1}, {1, 1, 7, 2}, {0, 2, 8, 3}};
    auto block = RegionBlock(rects, 3);
    HRGN first = FromBlock(block, static_cast<DWORD>(block.size()));
    HRGN again = FromBlock(block, static_cast<DWORD>(block.size()));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, again);
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN one = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(expected, expected, one, RGN_OR);
        DeleteObject(one);
    }
    EXPECT_TRUE(EqualRgn(again, expected));
    HRGN extra = CreateRectRgn(20, 20, 30, 30);
    CombineRgn(first, first, extra, RGN_OR);
    EXPECT_TRUE(EqualRgn(again, expected)) << "changing one changed the other";

    std::vector<RECT> moved = rects;
    moved[1].right = 9;
    const auto other = RegionBlock(moved, 3);
    std::memcpy(block.data(), other.data(), block.size());
    HRGN changed = FromBlock(block, static_cast<DWORD>(block.size()));
    ASSERT_NE(nullptr, changed);
    EXPECT_FALSE(EqualRgn(changed, expected)) << "the block's new edge was not seen";
    EXPECT_TRUE(PtInRegion(changed, 8, 1));
    for (HRGN r : {first, again, expected, extra, changed})
        DeleteObject(r);
}

// A lens's shape built at one place and then at the next: blocks in turn, each the one before
// moved, the same again, moved on one axis only, moved with one edge not alike, of other
// rectangles, and moved further than 32 bits hold; each gives exactly the union of its own
// rectangles.
TEST_F(RegionTest, ExtCreateRegionOfTheLastBlockMovedIsTheUnionOfItsRectangles) {
    const std::vector<RECT> lens = {{3, 0, 7, 1}, {1, 1, 9, 3}, {0, 3, 10, 5}, {2, 5, 8, 6}};
    // The lens moved by (dx, dy), its rectangle `i` then grown by `grow` on each edge.
    auto moved = [&lens](int dx, int dy, int i = -1, RECT grow = {}) {
        std::vector<RECT> rects = lens;
        for (RECT& r : rects)
            r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        if (i >= 0) {
            RECT& r = rects[size_t(i)];
            r = {r.left + grow.left, r.top + grow.top, r.right + grow.right,
                 r.bottom + grow.bottom};
        }
        return rects;
    };
    constexpr int kFar = 3 << 29;  // two of them apart are past what 32 bits hold
    const struct {
        const char* what;
        std::vector<RECT> rects;
    } blocks[] = {
        {"first", moved(0, 0)},
        {"moved right and down", moved(4, 6)},
        {"the same again", moved(4, 6)},
        {"moved back up and left", moved(-3, -2)},
        {"moved down only", moved(-3, 9)},
        {"moved right only", moved(5, 9)},
        {"moved with a left edge not alike", moved(7, 9, 1, {-1, 0, 0, 0})},
        {"the lens", moved(0, 0)},
        {"moved with a top edge not alike", moved(7, 9, 1, {0, -1, 0, 0})},
        {"the lens again", moved(0, 0)},
        {"moved with a right edge not alike", moved(7, 9, 2, {0, 0, 1, 0})},
        {"and again", moved(0, 0)},
        {"moved with a bottom edge not alike", moved(7, 9, 3, {0, 0, 0, 1})},
        {"the lens after those", moved(1, 1)},
        {"other rectangles, as many", {{0, 0, 2, 1}, {0, 1, 3, 2}, {5, 1, 9, 2}, {1, 4, 4, 8}}},
        {"moved far", moved(kFar, -kFar)},
        {"moved far the other way", moved(-kFar, kFar)},
        {"moved back", moved(2, 2)},
    };
    int round = 0;
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.what);
        ExpectTheirUnion(block.rects, round++, -5, 31);
    }
}

TEST_F(RegionTest, ExtCreateRegionRefusesBadBlocks) {
    const std::vector<RECT> rects = {{0, 0, 4, 4}, {4, 0, 8, 4}};
    auto block = RegionBlock(rects, 2);
    EXPECT_EQ(nullptr, FromBlock(block, 32 + 16 * 2 - 1)) << "size one byte short";
    EXPECT_EQ(nullptr, FromBlock(block, 31)) << "size short of the header";
    auto tooMany = RegionBlock(rects, 3);
    EXPECT_EQ(nullptr, FromBlock(tooMany, static_cast<DWORD>(tooMany.size())))
        << "nCount beyond the block";
    auto wrongType = block;
    wrongType[4] = 2;
    EXPECT_EQ(nullptr, FromBlock(wrongType, static_cast<DWORD>(block.size()))) << "iType 2";
    auto wrongHeader = block;
    wrongHeader[0] = 40;
    EXPECT_EQ(nullptr, FromBlock(wrongHeader, static_cast<DWORD>(block.size()))) << "dwSize 40";
    EXPECT_EQ(nullptr, ExtCreateRegion(nullptr, 64, nullptr));

    auto none = RegionBlock({}, 0);
    HRGN empty = FromBlock(none, 32);
    ASSERT_NE(nullptr, empty) << "a header alone makes an empty region";
    RECT box;
    EXPECT_EQ(NULLREGION, GetRgnBox(empty, &box));
    DeleteObject(empty);
    EXPECT_EQ(0u, Handles().Live(Kind::Region));
}

TEST_F(RegionTest, CombineRgnGivesEachModesResultAndItsComplexity) {
    struct Case {
        int mode;
        const char* name;
        int type;
        const char* rows;  // membership over columns 0..7, rows 0..3
    };
    // A = columns 0..4, rows 0..3; B = columns 3..7, rows 1..2.
    const Case cases[] = {
        {RGN_AND, "AND", SIMPLEREGION, "00000000\n00011000\n00011000\n00000000\n"},
        {RGN_OR, "OR", COMPLEXREGION, "11111000\n11111111\n11111111\n11111000\n"},
        {RGN_XOR, "XOR", COMPLEXREGION, "11111000\n11100111\n11100111\n11111000\n"},
        {RGN_DIFF, "DIFF", COMPLEXREGION, "11111000\n11100000\n11100000\n11111000\n"},
        {RGN_COPY, "COPY", SIMPLEREGION, "11111000\n11111000\n11111000\n11111000\n"},
    };
    HRGN a = CreateRectRgn(0, 0, 5, 4);
    HRGN b = CreateRectRgn(3, 1, 8, 3);
    HRGN dest = CreateRectRgn(0, 0, 1, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(c.type, CombineRgn(dest, a, b, c.mode)) << c.name;
        EXPECT_EQ(c.rows, Membership(dest, 0, 0, 8, 4)) << c.name;
    }
    EXPECT_EQ(NULLREGION, CombineRgn(dest, a, a, RGN_DIFF));
    EXPECT_EQ(ERROR, CombineRgn(dest, a, b, 9));
    // The destination may be a source.
    EXPECT_EQ(COMPLEXREGION, CombineRgn(a, a, b, RGN_XOR));
    EXPECT_EQ(cases[2].rows, Membership(a, 0, 0, 8, 4));
    for (HRGN r : {a, b, dest})
        DeleteObject(r);
}

TEST_F(RegionTest, RegionDataReadBackMakesTheSameRegion) {
    HRGN region = CreateRectRgn(0, 0, 20, 10);
    HRGN hole = CreateRectRgn(5, 3, 9, 30);
    CombineRgn(region, region, hole, RGN_XOR);
    const DWORD needed = GetRegionData(region, 0, nullptr);
    RECT box;
    GetRgnBox(region, &box);
    ASSERT_GT(needed, 32u);
    std::vector<uint8_t> block(needed);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    EXPECT_EQ(0u, GetRegionData(region, needed - 1, data)) << "a buffer one byte short";
    EXPECT_EQ(needed, GetRegionData(region, needed, data));
    EXPECT_EQ(32u, data->rdh.dwSize);
    EXPECT_EQ(static_cast<DWORD>(RDH_RECTANGLES), data->rdh.iType);
    EXPECT_EQ((needed - 32) / 16, data->rdh.nCount);
    EXPECT_EQ(box.right, data->rdh.rcBound.right);
    HRGN copy = ExtCreateRegion(nullptr, needed, data);
    EXPECT_TRUE(EqualRgn(region, copy));
    for (HRGN r : {region, hole, copy})
        DeleteObject(r);
}

// Painting a region (as the clip of a fill) and reading the pixels back as one-pixel strips
// gives the region again.
TEST_F(RegionTest, ARegionPaintedAndReadBackIsTheSameRegion) {
    Canvas& canvas = MakeCanvas(40, 30);
    FillColor(canvas, RGB(255, 255, 255));
    HRGN region = CreateRectRgn(3, 2, 30, 20);
    HRGN bite = CreateRectRgn(10, 8, 50, 12);
    HRGN island = CreateRectRgn(33, 22, 38, 29);
    CombineRgn(region, region, bite, RGN_DIFF);
    CombineRgn(region, region, island, RGN_OR);
    SelectClipRgn(canvas.dc, region);
    RECT all{-10, -10, 100, 100};
    ASSERT_TRUE(FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));

    std::vector<RECT> strips;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (PixelAt(canvas.dc, x, y) == RGB(0, 0, 0))
                strips.push_back({x, y, x + 1, y + 1});
    auto block = RegionBlock(strips, static_cast<DWORD>(strips.size()));
    HRGN readBack = FromBlock(block, static_cast<DWORD>(block.size()));
    EXPECT_TRUE(EqualRgn(region, readBack)) << Membership(readBack, 0, 0, 40, 30);
    for (HRGN r : {region, bite, island, readBack})
        DeleteObject(r);
}

TEST_F(RegionTest, SelectClipRgnKeepsACopyAndNoneLiftsTheClip) {
    Canvas& canvas = MakeCanvas(10, 10);
    FillColor(canvas, RGB(255, 255, 255));
    HRGN region = CreateRectRgn(2, 2, 4, 4);
    EXPECT_EQ(SIMPLEREGION, SelectClipRgn(canvas.dc, region));
    // Changing or deleting the region afterwards does not change the clip.
    SetRectRgn(region, 0, 0, 10, 10);
    DeleteObject(region);
    BitBlt(canvas.dc, 0, 0, 10, 10, nullptr, 0, 0, BLACKNESS);
    EXPECT_EQ(RGB(0, 0, 0), PixelAt(canvas.dc, 3, 3));
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(canvas.dc, 4, 3));
    EXPECT_EQ(SIMPLEREGION, SelectClipRgn(canvas.dc, nullptr));
    BitBlt(canvas.dc, 0, 0, 10, 10, nullptr, 0, 0, BLACKNESS);
    EXPECT_EQ(RGB(0, 0, 0), PixelAt(canvas.dc, 9, 9));
    EXPECT_EQ(ERROR, SelectClipRgn(canvas.dc, region)) << "a deleted region";
}

}  // namespace
}  // namespace qv::gdi::test
