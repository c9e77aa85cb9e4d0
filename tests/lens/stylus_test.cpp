// Both ways of working, end to end on the headless display: the whole program run by
// scripts (qv::host::Run) with TapNHold off and on, the context menu of a hold, the
// foreground capture it takes, the commands it sends, and a flood of queued stylus moves.
#include <fstream>

#include "platform/display/headless/headless_display.h"
#include "platform/user/window_manager.h"
#include "tests/lens/lens_harness.h"

using namespace lenstest;

namespace {

constexpr int kMenuBarHeight = 26;

// The start-up defaults on this screen: a floating ellipse of 120 x 160 at zoom 2.
LensRect DefaultLensAt(int32_t x, int32_t y) {
    return LensRect{x - 60, y - 80, x + 59, y + 79};
}

Move DefaultMove(int32_t x, int32_t y, const LensRect& previous, bool erase) {
    return Move{LensShape::Ellipse,  2,        POINT{x, y}, POINT{x, y},
                DefaultLensAt(x, y), previous, erase,       true};
}

void StoreTapNHold(const std::string& configDir) {
    qv::host::HeadlessSession session(qv::test::HeadlessOptions(kWidth, kHeight, configDir));
    ASSERT_TRUE(session.ok()) << session.error();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Veltrane\\Quorvex", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD on = 1;
    RegSetValueExW(key, u"TapNHold", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
    RegCloseKey(key);
}

struct RunResult {
    int exitCode = -1;
    AppState last{};  // appState when WinMain had ended
    bool taskBarShown = false;
};

RunResult RunScript(const std::string& script, const std::string& framesDir,
                    const std::string& configDir) {
    qv::host::Options options =
        qv::test::HeadlessOptions(kWidth, kHeight, configDir, script, framesDir);
    RunResult run;
    options.beforeTeardown = [&] {
        run.last = appState;
        run.taskBarShown = IsWindowVisible(qv::user::TaskBar());
    };
    run.exitCode = qv::host::Run(options, WinMain);
    appState = AppState{};
    return run;
}

Pixels Frame(const std::string& framesDir, const std::string& name) {
    std::string error;
    pixman_image_t* image = qv::headless::ReadImage(framesDir + "/" + name + ".png", error);
    EXPECT_NE(image, nullptr) << error;
    if (!image)
        return Pixels(kWidth, kHeight);
    Pixels pixels = PixelsOf(image);
    pixman_image_unref(image);
    return pixels;
}

TEST(StylusWithTapNHoldOff, AKeyDoesNothingTouchingDrawsDraggingMovesAndLiftingEnds) {
    TempDir frames, config;
    const RunResult run = RunScript(
        "frame start\nkey LEFT\nframe key\ndown 100 150\nframe touched\nmove 130 170\n"
        "frame dragged\nup\n",
        frames.path(), config.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(SameScreen("key", Frame(frames.path(), "start"), Frame(frames.path(), "key")));
    const Pixels frozen = FrozenScreen();
    const Pixels touched =
        Expected(DefaultMove(100, 150, LensRect{}, false), frozen, frozen, nullptr);
    EXPECT_TRUE(SameScreen("touched", touched, Frame(frames.path(), "touched")));
    const Pixels dragged =
        Expected(DefaultMove(130, 170, DefaultLensAt(100, 150), true), touched, frozen, nullptr);
    EXPECT_TRUE(SameScreen("dragged", dragged, Frame(frames.path(), "dragged")));
    EXPECT_EQ(run.last.penDown, 0);
}

class StylusWithTapNHoldOn : public testing::Test {
protected:
    void SetUp() override { StoreTapNHold(config.path()); }
    TempDir frames, config;
    const Pixels frozen = FrozenScreen();
};

TEST_F(StylusWithTapNHoldOn, LiftingKeepsTheLensAndArrowsMoveTheTapPointByFiveWithinTheScreen) {
    const RunResult run = RunScript(
        "down 3 100\nup\nframe lifted\nkey LEFT\nframe left\n"
        "down 238 100\nup\nkey RIGHT\nframe right\n"
        "down 100 100\nmove 150 150\nup\nframe dragged\nkey UP\nframe back\nkey RETURN\n",
        frames.path(), config.path());
    EXPECT_EQ(run.exitCode, 0);
    const Pixels lifted = Expected(DefaultMove(3, 100, LensRect{}, true), frozen, frozen, nullptr);
    EXPECT_TRUE(SameScreen("lifted", lifted, Frame(frames.path(), "lifted")))
        << "lifting keeps the lens";
    // 3 - 5 is clamped to 0.
    const Pixels left =
        Expected(DefaultMove(0, 100, DefaultLensAt(3, 100), true), lifted, frozen, nullptr);
    EXPECT_TRUE(SameScreen("left", left, Frame(frames.path(), "left")));
    // 238 + 5 is clamped to the width, one past the last column.
    const Pixels touched =
        Expected(DefaultMove(238, 100, DefaultLensAt(0, 100), true), left, frozen, nullptr);
    const Pixels right =
        Expected(DefaultMove(kWidth, 100, DefaultLensAt(238, 100), true), touched, frozen, nullptr);
    EXPECT_TRUE(SameScreen("right", right, Frame(frames.path(), "right")));
    const Pixels dragged = Frame(frames.path(), "dragged");
    const Pixels atTap =
        Expected(DefaultMove(100, 100, DefaultLensAt(150, 150), true), dragged, frozen, nullptr);
    const Pixels back =
        Expected(DefaultMove(100, 95, DefaultLensAt(100, 100), true), atTap, frozen, nullptr);
    EXPECT_TRUE(SameScreen("back", back, Frame(frames.path(), "back")))
        << "a key first takes the lens back to the tap point";
    EXPECT_EQ(run.last.tapX, 100);
    EXPECT_EQ(run.last.tapY, 95);
    EXPECT_EQ(run.last.penDown, 0);
}

// Closing a dialog repaints the frozen screen over the lens; a tap at the same point then
// draws the lens again, though its rectangle has not changed.
TEST_F(StylusWithTapNHoldOn, ATapWhereTheLensWasBeforeADialogDrawsItAgain) {
    const RunResult run = RunScript(
        "down 100 100\nup\nframe first\nkey ctrl+A\nkey RETURN\nframe closed\n"
        "down 100 100\nup\nframe again\n",
        frames.path(), config.path());
    EXPECT_EQ(run.exitCode, qv::host::kExitScriptEnded);
    const Pixels first = Expected(DefaultMove(100, 100, LensRect{}, true), frozen, frozen, nullptr);
    EXPECT_TRUE(SameScreen("first", first, Frame(frames.path(), "first")));
    // Compared directly: SameScreen keeps failure pictures, and here a difference is the pass.
    EXPECT_NE(first, Frame(frames.path(), "closed"))
        << "the dialog's closing repaints the frozen screen";
    EXPECT_TRUE(SameScreen("again", first, Frame(frames.path(), "again")));
}

TEST_F(StylusWithTapNHoldOn, TheRightKeyClampsToTheScreenWidth) {
    const RunResult run =
        RunScript("down 238 100\nup\nkey RIGHT\nframe right\n", frames.path(), config.path());
    EXPECT_EQ(run.exitCode, qv::host::kExitScriptEnded);
    EXPECT_EQ(run.last.tapX, kWidth);
    EXPECT_EQ(run.last.lens.left, kWidth - 60);
    const Pixels touched =
        Expected(DefaultMove(238, 100, LensRect{}, true), frozen, frozen, nullptr);
    const Pixels right =
        Expected(DefaultMove(kWidth, 100, DefaultLensAt(238, 100), true), touched, frozen, nullptr);
    EXPECT_TRUE(SameScreen("right", right, Frame(frames.path(), "right")));
}

TEST_F(StylusWithTapNHoldOn, AWayOutPressedWhileTheStylusIsHeldEndsWithTheTaskBarShown) {
    // The key ends the wait for a hold and reaches the main loop, accelerators included.
    for (const char* key : {"ctrl+Q", "RETURN"}) {
        const RunResult run = RunScript(std::string("down 60 80\nkey ") + key + "\nup\n",
                                        frames.path(), config.path());
        EXPECT_EQ(run.exitCode, 0) << key;
        EXPECT_EQ(run.last.backgroundCapture.context, nullptr) << key;
        EXPECT_TRUE(run.taskBarShown) << key;
    }
}

TEST_F(StylusWithTapNHoldOn, AHoldOpensTheMenuAtTheTapPointAndExitEnds) {
    const RunResult run =
        RunScript("down 60 80\nframe lens\nwait 1000\nframe menu\nup\ndown 70 90\nup\n",
                  frames.path(), config.path());
    EXPECT_EQ(run.exitCode, 0);
    // The menu bar is hidden only once the gesture call has returned.
    const Pixels lens = Frame(frames.path(), "lens");
    EXPECT_TRUE(SameScreen("lens",
                           Expected(DefaultMove(60, 80, LensRect{}, true), frozen, frozen, nullptr),
                           lens, kHeight - kMenuBarHeight));
    // The menu opens with its top left corner at the tap point, over the lens; the whole
    // screen with the menu is the golden image.
    const Pixels menu = Frame(frames.path(), "menu");
    int left = kWidth, top = kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(menu, x, y) != At(lens, x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    EXPECT_EQ(left, 60);
    EXPECT_EQ(top, 80);
    EXPECT_TRUE(qv::test::MatchesGolden("tap-and-hold-menu", menu));
}

// The program in-process with a loop of its own, so that the capture and the commands can
// be looked at while it still runs. Each capture command's save dialog is cancelled.
TEST_F(StylusWithTapNHoldOn, TheForegroundCaptureShowsTheLensWithoutTheMenuAndCommandsArrive) {
    Program program(
        "down 60 80\nwait 1000\nup\nkey DOWN\nkey DOWN\nkey RETURN\nkey ESCAPE\n"
        "down 180 250\nwait 1000\nup\nkey DOWN\nkey DOWN\nkey DOWN\nkey RETURN\nkey ESCAPE\n",
        config.path());
    ASSERT_TRUE(program.ok()) << program.error();
    ASSERT_EQ(appState.settings.TapNHold, 1);
    EXPECT_FALSE(program.Pump()) << "the capture commands do not end the program";
    EXPECT_EQ(program.commands,
              (std::vector<WORD>{CMD_CAPTURE_FOREGROUND, CMD_CAPTURE_BACKGROUND}));

    ASSERT_NE(appState.foregroundCapture.context, nullptr);
    Pixels captured(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF c = GetPixel(appState.foregroundCapture.context, x, y);
            captured.At(x, y) = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
        }
    // The second hold's lens does not overlap the first one, which it erased.
    const Pixels expected =
        Expected(DefaultMove(180, 250, LensRect{}, false), frozen, frozen, nullptr);
    EXPECT_TRUE(SameScreen("captured", expected, captured));
}

TEST(StylusFlood, TenThousandQueuedMovesAreDrawnFarFewerTimesAndEndAtTheLastPoint) {
    Program program;
    ASSERT_TRUE(program.ok()) << program.error();
    qv::user::QueueInput(qv::InputEvent{qv::InputKind::StylusDown, 10, 10});
    for (int i = 1; i <= 10000; ++i)
        qv::user::QueueInput(qv::InputEvent{qv::InputKind::StylusMove, 10 + i % 200, 10 + i % 290});
    program.Settle();
    EXPECT_LT(program.dispatched[WM_MOUSEMOVE], 100);
    EXPECT_EQ(appState.anchorX, 10 + 10000 % 200);
    EXPECT_EQ(appState.anchorY, 10 + 10000 % 290);
    EXPECT_EQ(appState.lens.left, 10 + 10000 % 200 - 60);
}

}  // namespace
