// Lens placement by docking: every row of the placement table on a 240 x 320 screen, the
// strict comparisons at the band's reach, the lens past the screen's edges, and stored
// sizes outside their range.
#include <gtest/gtest.h>

#include <ostream>

#include "lens/lens.h"

namespace {

// Feeds a docking mode, stored sizes and a stylus point to PlaceLens and compares the four edges
// with values worked out for a 240 x 320 screen. PlaceLens takes the point as arguments and the
// rest from the global appState, so the fixture resets that state before and after a test. Edges
// are inclusive: a floating lens of width 120 that starts at 40 ends at 159. A separate test
// covers docking values outside the table.
struct PlacementCase {
    const char* what;
    int32_t docking;
    int32_t horizontal;
    int32_t vertical;
    int32_t x, y;
    LensRect expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacementCase.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.what << ": docking " << c.docking << ", size " << c.horizontal << "x" << c.vertical
        << ", stylus (" << c.x << "," << c.y << ")";
}

// A floating lens starts at the point minus half the size, rounded down, and ends at start + size
// - 1: width 121 at x 100 gives 100 - 60 = 40 and 40 + 121 - 1 = 160. A band goes to the top or
// left only when the stylus is strictly beyond its size. The bottom band starts at 320 - 160 - 1 =
// 159, but the right one at 240 - 120 - 2 = 118, one column wider than its size.
const PlacementCase kPlacementCases[] = {
    // what, docking, Horizontal, Vertical, x, y, expected (left, top, right, bottom)
    {"top band beyond its reach", DockMode::TopBottom, 120, 160, 50, 300, {1, 1, 239, 160}},
    {"top band just beyond its reach", DockMode::TopBottom, 120, 160, 50, 161, {1, 1, 239, 160}},
    {"bottom band at its reach", DockMode::TopBottom, 120, 160, 50, 160, {1, 159, 239, 319}},
    {"bottom band within its reach", DockMode::TopBottom, 120, 160, 50, 0, {1, 159, 239, 319}},
    {"left band beyond its reach", DockMode::LeftRight, 120, 160, 200, 5, {1, 1, 120, 319}},
    {"left band just beyond its reach", DockMode::LeftRight, 120, 160, 121, 5, {1, 1, 120, 319}},
    {"right band of 122 columns", DockMode::LeftRight, 120, 160, 100, 5, {118, 1, 239, 319}},
    {"right band at its reach", DockMode::LeftRight, 120, 160, 120, 5, {118, 1, 239, 319}},
    {"floating at the origin", DockMode::None, 120, 80, 0, 0, {-60, -40, 59, 39}},
    {"floating, even size: point right of and below the centre",
     DockMode::None,
     120,
     80,
     100,
     150,
     {40, 110, 159, 189}},
    {"floating, odd size: point at the centre",
     DockMode::None,
     121,
     81,
     100,
     150,
     {40, 110, 160, 190}},
    {"floating past the far edges", DockMode::None, 120, 160, 240, 320, {180, 240, 299, 399}},
    // Stored sizes are read without a range test: taken as 0..the screen's size.
    {"floating, size 0: inside out by one", DockMode::None, 0, 0, 100, 150, {100, 150, 99, 149}},
    {"floating, negative size as 0", DockMode::None, -40, -1, 100, 150, {100, 150, 99, 149}},
    {"floating, size past the screen as the screen's",
     DockMode::None,
     5000,
     2000000000,
     100,
     150,
     {-20, -10, 219, 309}},
    {"bottom band of the whole screen", DockMode::TopBottom, 120, 9999, 50, 300, {1, -1, 239, 319}},
    {"left band of size 0", DockMode::LeftRight, -3, 160, 300, 5, {1, 1, 0, 319}},
    {"docked band of size 0", DockMode::TopBottom, 120, 0, 50, 0, {1, 319, 239, 319}},
};

class Placement : public testing::TestWithParam<PlacementCase> {
protected:
    void SetUp() override {
        // The whole state is cleared first, since the screen size set next would be lost if the
        // order were turned round.
        appState = AppState{};
        appState.screenWidth = 240;
        appState.screenHeight = 320;
    }
    void TearDown() override { appState = AppState{}; }
};

TEST_P(Placement, PutsTheLensWhereTheDockingTableSays) {
    const PlacementCase& c = GetParam();
    appState.settings.Docking = c.docking;
    appState.settings.Horizontal = c.horizontal;
    appState.settings.Vertical = c.vertical;
    const LensRect lens = PlaceLens(c.x, c.y);
    EXPECT_EQ(lens.left, c.expected.left);
    EXPECT_EQ(lens.top, c.expected.top);
    EXPECT_EQ(lens.right, c.expected.right);
    EXPECT_EQ(lens.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Table, Placement, testing::ValuesIn(kPlacementCases));

// TEST_F supplies no parameter, so GetParam must not be called in here.
TEST_F(Placement, AnUnknownDockingKeepsTheLastLens) {
    appState.lens = LensRect{5, 6, 70, 80};
    appState.settings.Horizontal = 120;
    appState.settings.Vertical = 160;
    for (int32_t docking : {2, 4, 8, -1, 10}) {
        appState.settings.Docking = docking;
        // A floating lens at this point would be {-27, -36, 92, 123}, so the edges below cannot
        // come from a fallback to floating.
        const LensRect lens = PlaceLens(33, 44);
        EXPECT_EQ(lens.left, 5) << "docking " << docking;
        EXPECT_EQ(lens.top, 6) << "docking " << docking;
        EXPECT_EQ(lens.right, 70) << "docking " << docking;
        EXPECT_EQ(lens.bottom, 80) << "docking " << docking;
    }
}

}  // namespace
