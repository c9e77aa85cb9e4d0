// The lens on a 240 x 320 pattern screen, pixel by pixel: every shape, zoom factor and
// docking with and without the outline against the independent rule of lens_harness.h; the
// stated frame of the rectangle outline; the docked anchor clamp; the early return of an
// unchanged floating lens; skipErase; an unknown docking; stored settings out of range; and
// random walks that must leave no trail and no live platform object.
#include <random>

#include "tests/lens/lens_harness.h"

using namespace lenstest;

namespace {

const char* DockingName(int32_t docking) {
    switch (docking) {
        case DockMode::None:
            return "None";
        case DockMode::TopBottom:
            return "TopBottom";
        case DockMode::LeftRight:
            return "LeftRight";
        default:
            return "Other";
    }
}

class LensPixels : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.ok()) << program.error();
        frozen = FrozenScreen();
        ASSERT_TRUE(SameScreen("start", frozen, program.Screen()))
            << "the window shows the frozen screen";
    }

    // The frozen screen painted over the window, as a paint of the window does.
    void Repaint() {
        HDC dc = GetDC(appState.mainWindow);
        PaintBackground(dc);
        ReleaseDC(appState.mainWindow, dc);
    }

    void Use(int32_t shape, int32_t weight, int32_t docking, int32_t border, int32_t across,
             int32_t down) {
        appState.settings.Shape = shape;
        appState.settings.Weight = weight;
        appState.settings.Docking = docking;
        appState.settings.Border = border;
        appState.settings.Horizontal = across;
        appState.settings.Vertical = down;
    }

    // Moves the lens and checks every pixel against the rule; the settings must be in range.
    void MoveAndCheck(int32_t x, int32_t y, bool skipErase, const std::string& what) {
        const LensSettings& s = appState.settings;
        const Pixels before = program.Screen();
        const LensRect previous = appState.previousLens;
        const auto live = LiveCounts();
        MoveLensTo(x, y, skipErase);
        EXPECT_EQ(LiveCounts(), live) << what << ": a platform object was left alive";
        const LensRect lens = appState.lens;
        const Pixels outline = s.Border ? OutlineAlone(s.Shape, lens) : Pixels();
        POINT fixed, shown;
        Magnification(s.Docking, s.Weight, x, y, lens, s.Horizontal, s.Vertical, fixed, shown);
        const Move move{s.Shape, s.Weight, fixed, shown, lens, previous, !skipErase, true};
        const Pixels expected = Expected(move, before, frozen, s.Border ? &outline : nullptr);
        EXPECT_TRUE(SameScreen("move", expected, program.Screen()))
            << what << " at (" << x << "," << y << ")";
    }

    Program program;
    Pixels frozen;
};

TEST_F(LensPixels, EveryShapeZoomAndDockingShowsTheEnlargedFrozenScreenInsideTheShapeOnly) {
    struct Docked {
        int32_t docking;
        int32_t across, down;
        POINT first, second;
    };
    const Docked dockings[] = {
        // docking, Horizontal, Vertical, first point, second point
        {DockMode::None, 100, 80, {60, 60}, {0, 300}},  // lens (10,20,109,99), then past the edges
        {DockMode::TopBottom,
         120,
         90,
         {50, 300},
         {200, 40}},  // top band, anchor clamped; bottom band
        {DockMode::LeftRight,
         70,
         160,
         {230, 100},
         {30, 250}},  // left band, anchor clamped; right band
    };
    for (int32_t shape :
         {LensShape::Rectangle, LensShape::Ellipse, LensShape::Triangle, LensShape::Diamond}) {
        for (int32_t g = 1; g <= 5; ++g) {
            for (const Docked& d : dockings) {
                for (int32_t border : {0, 1}) {
                    const std::string what = "shape " + std::to_string(shape) + ", g " +
                                             std::to_string(g) + ", " + DockingName(d.docking) +
                                             ", border " + std::to_string(border);
                    Repaint();
                    appState.previousLens = LensRect{};
                    Use(shape, g, d.docking, border, d.across, d.down);
                    MoveAndCheck(d.first.x, d.first.y, true, what + ", first touch");
                    MoveAndCheck(d.second.x, d.second.y, false, what + ", moved");
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

TEST_F(LensPixels, RectangleOutlineIsDarkOnTheEdgesAndLightTwoPixelsInside) {
    Use(LensShape::Rectangle, 2, DockMode::None, 1, 100, 80);
    MoveLensTo(60, 60, true);
    ASSERT_EQ(appState.lens.left, 10);
    ASSERT_EQ(appState.lens.bottom, 99);
    const Pixels screen = program.Screen();
    const uint32_t dark = 0x000000, light = 0xFFFFFF;
    for (int y = 20; y <= 98; ++y) {
        EXPECT_EQ(At(screen, 10, y), dark) << "row " << y;
        EXPECT_EQ(At(screen, 108, y), dark) << "row " << y;
        if (y >= 22 && y <= 96) {
            EXPECT_EQ(At(screen, 12, y), light) << "row " << y;
            EXPECT_EQ(At(screen, 106, y), light) << "row " << y;
        }
    }
    for (int x = 10; x <= 108; ++x) {
        EXPECT_EQ(At(screen, x, 20), dark) << "column " << x;
        EXPECT_EQ(At(screen, x, 98), dark) << "column " << x;
        if (x >= 12 && x <= 106) {
            EXPECT_EQ(At(screen, x, 22), light) << "column " << x;
            EXPECT_EQ(At(screen, x, 96), light) << "column " << x;
        }
    }
    // Column 109 and row 99 show magnified content outside the frame: source 60 + floor(d / 2).
    for (int y = 20; y <= 99; ++y)
        EXPECT_EQ(At(screen, 109, y), At(frozen, 84, FloorDiv(y + 60, 2))) << "row " << y;
    for (int x = 10; x <= 109; ++x)
        EXPECT_EQ(At(screen, x, 99), At(frozen, FloorDiv(x + 60, 2), 79)) << "column " << x;
}

TEST_F(LensPixels, ADockedBandNearTheBottomClampsItsAnchorAndShowsTheLastRowsTwice) {
    Use(LensShape::Rectangle, 2, DockMode::TopBottom, 0, 120, 160);
    MoveLensTo(100, 300, true);
    EXPECT_EQ(appState.anchorY, 240);
    const Pixels screen = program.Screen();
    for (int row = 1; row <= 160; ++row)
        for (int x = 1; x <= 239; ++x)
            ASSERT_EQ(At(screen, x, row), At(frozen, FloorDiv(x + 100, 2), 240 + (row - 1) / 2))
                << "pixel " << x << "," << row;
    // The next call sets the anchor to the stylus again.
    MoveLensTo(100, 200, false);
    EXPECT_EQ(appState.anchorY, 200);
}

TEST_F(LensPixels, ZoomOneShowsTheFrozenScreenUnchangedUnderAFloatingLens) {
    Use(LensShape::Ellipse, 1, DockMode::None, 0, 120, 160);
    MoveLensTo(120, 160, true);
    EXPECT_TRUE(SameScreen("unchanged", frozen, program.Screen()));
}

// A mark painted into the lens shows whether the next call drew.
TEST_F(LensPixels, AFloatingLensAtTheSameRectangleIsDrawnOnceAndADockedOneEveryTime) {
    const auto mark = [] {
        HDC dc = GetDC(appState.mainWindow);
        SetPixel(dc, 120, 20, RGB(1, 2, 3));
        ReleaseDC(appState.mainWindow, dc);
    };
    Use(LensShape::Rectangle, 3, DockMode::None, 0, 100, 80);
    MoveLensTo(120, 40, false);
    mark();
    MoveLensTo(120, 40, false);
    EXPECT_EQ(At(program.Screen(), 120, 20), 0x010203u)
        << "an unchanged floating lens draws nothing";
    Use(LensShape::Rectangle, 3, DockMode::TopBottom, 0, 100, 80);
    MoveLensTo(120, 200, false);
    mark();
    MoveLensTo(120, 200, false);
    EXPECT_NE(At(program.Screen(), 120, 20), 0x010203u) << "a docked lens is drawn again";
}

TEST_F(LensPixels, SkipEraseLeavesThePreviousLensOnScreen) {
    Use(LensShape::Rectangle, 3, DockMode::None, 0, 60, 60);
    MoveLensTo(50, 50, true);
    const Pixels first = program.Screen();
    MoveLensTo(180, 250, true);
    const Pixels second = program.Screen();
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x)
            ASSERT_EQ(At(second, x, y), At(first, x, y)) << "pixel " << x << "," << y;
}

// The erase of a curved shape reaches one column left of and one row above the old lens;
// only a lens left on screen by skipErase shows whether it does.
TEST_F(LensPixels, TheEraseOfACurvedShapeReachesOnePixelLeftOfAndAboveTheOldLens) {
    for (int32_t shape : {LensShape::Ellipse, LensShape::Triangle, LensShape::Diamond}) {
        const std::string what = "shape " + std::to_string(shape);
        Repaint();
        appState.previousLens = LensRect{};
        Use(shape, 2, DockMode::None, 0, 60, 60);
        MoveLensTo(100, 100, true);
        MoveAndCheck(131, 131, true, what + ", a second lens over the first's corner");
        MoveAndCheck(200, 250, false, what + ", moved away");
        if (HasFailure())
            return;
    }
}

TEST_F(LensPixels, AnUnknownDockingKeepsTheLensErasesAndOutlinesButDoesNotMagnify) {
    Use(LensShape::Rectangle, 3, DockMode::None, 0, 60, 60);
    MoveLensTo(50, 50, true);
    const LensRect kept = appState.lens;
    Use(LensShape::Rectangle, 3, 4, 1, 60, 60);
    const Pixels before = program.Screen();
    const auto live = LiveCounts();
    MoveLensTo(180, 250, false);
    EXPECT_EQ(LiveCounts(), live);
    EXPECT_EQ(appState.lens.left, kept.left);
    EXPECT_EQ(appState.lens.bottom, kept.bottom);
    const Pixels outline = OutlineAlone(LensShape::Rectangle, kept);
    const Move move{LensShape::Rectangle, 3, POINT{}, POINT{}, kept, kept, true, false};
    EXPECT_TRUE(SameScreen("kept", Expected(move, before, frozen, &outline), program.Screen()));
}

// Stored values are read without a range test: a zoom below 1 is drawn as 1 and one above 5
// as 5, a size below 0 as 0 and one past the screen as the screen's; an unknown shape is a
// rectangle. Nothing crashes, divides by zero or is left alive.
TEST_F(LensPixels, StoredSettingsOutOfRangeDrawAsTheNearestValueInRange) {
    struct Case {
        int32_t weight, shape, across, down;
        int32_t asWeight, asShape, asAcross, asDown;
    };
    const Case cases[] = {
        // stored Weight, Shape, Horizontal, Vertical; drawn as the same four
        {0, 1, 100, 80, 1, 1, 100, 80},  {-7, 2, 100, 80, 1, 2, 100, 80},
        {9, 3, 100, 80, 5, 3, 100, 80},  {2, 7, 100, 80, 2, 0, 100, 80},
        {2, 1, -5, 10000, 2, 1, 0, 320}, {3, 0, 100000, -1, 3, 0, 240, 0},
    };
    for (int32_t docking : {DockMode::None, DockMode::TopBottom, DockMode::LeftRight}) {
        for (const Case& c : cases) {
            const std::string what = std::string(DockingName(docking)) + ", weight " +
                                     std::to_string(c.weight) + ", shape " +
                                     std::to_string(c.shape);
            Repaint();
            Use(c.asShape, c.asWeight, docking, 1, c.asAcross, c.asDown);
            MoveLensTo(100, 150, true);
            const Pixels inRange = program.Screen();
            Repaint();
            Use(c.shape, c.weight, docking, 1, c.across, c.down);
            const auto live = LiveCounts();
            MoveLensTo(100, 150, true);
            EXPECT_EQ(LiveCounts(), live) << what;
            EXPECT_TRUE(SameScreen("in-range", inRange, program.Screen())) << what;
        }
    }
}

TEST_F(LensPixels, NothingIsDrawnOnceTheBackgroundCaptureIsReleased) {
    Use(LensShape::Rectangle, 2, DockMode::None, 1, 100, 80);
    ReleaseBackgroundCapture();
    MoveLensTo(100, 100, false);
    EXPECT_TRUE(SameScreen("released", frozen, program.Screen()));
}

// Seeded random walks per shape and docking with stored settings changed between moves,
// sizes down to 0 and out of range included: outside the current lens every pixel must be
// the frozen screen's, and no platform object may stay alive.
TEST_F(LensPixels, RandomWalksLeaveNoTrailOutsideTheCurrentLens) {
    std::mt19937 random(20240611);
    const auto pick = [&](std::initializer_list<int32_t> values) {
        std::uniform_int_distribution<size_t> index(0, values.size() - 1);
        return *(values.begin() + index(random));
    };
    std::uniform_int_distribution<int32_t> xs(0, kWidth), ys(0, kHeight);
    for (int32_t shape :
         {LensShape::Rectangle, LensShape::Ellipse, LensShape::Triangle, LensShape::Diamond}) {
        for (int32_t docking : {DockMode::None, DockMode::TopBottom, DockMode::LeftRight}) {
            Repaint();
            appState.previousLens = LensRect{};
            Use(shape, 2, docking, 1, 100, 80);
            MoveLensTo(xs(random), ys(random), true);
            for (int step = 0; step < 40; ++step) {
                switch (std::uniform_int_distribution<int>(0, 5)(random)) {
                    case 0:
                        appState.settings.Shape = pick({0, 1, 2, 3, 7});
                        break;
                    case 1:
                        appState.settings.Docking = pick({0, 1, 9, 4});
                        break;
                    case 2:
                        appState.settings.Weight = pick({-1, 0, 1, 2, 3, 4, 5, 9});
                        break;
                    case 3:
                        appState.settings.Horizontal =
                            pick({-3, 0, 1, 2, 3, 4, 5, 37, 120, 240, 999});
                        appState.settings.Vertical =
                            pick({-3, 0, 1, 2, 3, 4, 5, 41, 160, 320, 999});
                        break;
                    case 4:
                        appState.settings.Border ^= 1;
                        break;
                    default:
                        break;
                }
                const int32_t x = xs(random), y = ys(random);
                const auto live = LiveCounts();
                MoveLensTo(x, y, false);
                ASSERT_EQ(LiveCounts(), live) << "step " << step;
                const LensRect lens = appState.lens;
                const Pixels screen = program.Screen();
                for (int py = 0; py < kHeight; ++py)
                    for (int px = 0; px < kWidth; ++px)
                        if (px < lens.left || px > lens.right || py < lens.top ||
                            py > lens.bottom) {
                            ASSERT_EQ(At(screen, px, py), At(frozen, px, py))
                                << "trail at " << px << "," << py << " after step " << step
                                << " to (" << x << "," << y << "), shape "
                                << appState.settings.Shape << ", docking "
                                << appState.settings.Docking << ", size "
                                << appState.settings.Horizontal << "x" << appState.settings.Vertical
                                << ", lens (" << lens.left << "," << lens.top << "," << lens.right
                                << "," << lens.bottom << ")";
                        }
            }
        }
    }
}

}  // namespace
