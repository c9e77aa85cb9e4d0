// The main window's commands, the whole program in-process over a 240 x 320 image: every way
// out ends with 0 and gives everything back, "Content" leaves full screen and opens the help
// page until the next paint, "Options" leaves it while the sheet is open, HELP alone only
// opens its drop-down, F1 opens the help page in full screen and F10 the drop-down. The help
// viewer is a recording opener on PATH.
#include "platform/display/headless/headless_display.h"
#include "platform/user/window_manager.h"
#include "tests/support/picture.h"
#include "tests/support/recording_opener.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using qv::test::Opening;
using qv::test::RecordingOpener;

constexpr int kWidth = 240, kBar = 26;
// The menu bar's buttons share its width: "OK" on the left, "HELP" on the right.
constexpr char kTapOk[] = "down 40 307\nup\n";
constexpr char kTapHelp[] = "down 200 307\nup\n";
// In the HELP drop-down, Down goes to "Options", then past the separator to "Content".
constexpr char kChooseContent[] = "key DOWN\nkey DOWN\nkey RETURN\n";

class Commands : public SystemTest {
protected:
    // Runs the script and notes whether the display was in full screen at each present and
    // at the end, keeping a state only when it differs from the one before.
    int Run(const std::string& script) {
        host::Options options = Headless(script);
        headless::HeadlessDisplay* shown = nullptr;
        const auto note = [this, &shown] {
            if (fullScreen.empty() || fullScreen.back() != shown->FullScreen())
                fullScreen.push_back(shown->FullScreen());
        };
        options.onHeadlessDisplay = [&](headless::HeadlessDisplay& display) {
            shown = &display;
            display.SetPresentHook(note);
        };
        options.beforeTeardown = [&] {
            note();
            capturesReleased =
                !appState.backgroundCapture.bitmap && !appState.backgroundCapture.context &&
                !appState.foregroundCapture.bitmap && !appState.foregroundCapture.context;
            taskBarShown = IsWindowVisible(user::TaskBar());
            menuBarDestroyed = !IsWindow(appState.menuBar);
        };
        return host::Run(options, WinMain);
    }

    void StoreTapNHold() const {
        fs::create_directories(config_);
        WriteFile("config/user.reg",
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
                  "\"TapNHold\"=dword:00000001\n");
    }

    // Whether the top strip of a frame shows the task bar rather than the frozen screen.
    bool TaskBarIn(const std::string& frame) const {
        std::string error;
        pixman_image_t* image = headless::ReadImage(frames_ + "/" + frame + ".png", error);
        EXPECT_NE(image, nullptr) << error;
        if (!image)
            return false;
        int differing = 0;
        for (int y = 0; y < kBar; ++y)
            for (int x = 0; x < kWidth; ++x)
                differing += PixelAt(image, x, y) != headless::PatternPixel(x, y);
        pixman_image_unref(image);
        return differing > kWidth * kBar / 2;
    }

    std::vector<bool> fullScreen;
    bool capturesReleased = false;
    bool taskBarShown = false;
    bool menuBarDestroyed = false;
};

struct WayOutRow {
    const char* what;
    bool tapNHold;
    const char* script;
};

class WaysOut : public Commands, public ::testing::WithParamInterface<WayOutRow> {};

TEST_P(WaysOut, EndWithZeroCapturesReleasedTheTaskBarShownAndTheMenuBarDestroyed) {
    if (GetParam().tapNHold)
        StoreTapNHold();
    EXPECT_EQ(Run(GetParam().script), host::kExitSystem);
    EXPECT_TRUE(capturesReleased);
    EXPECT_TRUE(taskBarShown);
    EXPECT_TRUE(menuBarDestroyed);
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false})) << "full screen is left at the end";
}

// clang-format off
//                 what       tap-and-hold  script
const WayOutRow kWaysOut[] = {
    {"ok",         false,       kTapOk},
    {"ctrl_q",     false,       "key ctrl+Q\n"},
    // Esc leaves as Ctrl+Q does, in both ways of working, with or without a lens shown.
    {"escape",     false,       "key ESCAPE\n"},
    {"escape_tap_n_hold", true, "key ESCAPE\n"},
    {"escape_lens_shown", true, "down 60 80\nup\nkey ESCAPE\n"},
    {"escape_while_dragging", false, "down 60 80\nmove 70 90\nkey ESCAPE\n"},
    // A hold opens the context menu at the tap point; "Exit" is its first item.
    {"exit",       true,        "down 60 80\nwait 1000\nup\ndown 70 90\nup\n"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Commands, WaysOut, ::testing::ValuesIn(kWaysOut),
                         [](const auto& row) { return std::string(row.param.what); });

TEST_F(Commands, ContentLeavesFullScreenAndOpensTheHelpPageUntilTheNextPaint) {
    RecordingOpener opener;
    // With tap-and-hold off a key changes nothing itself: what follows it is the next paint.
    EXPECT_EQ(Run(std::string(kTapHelp) + kChooseContent + "frame out\nkey X\nframe back\n" +
                  "key ctrl+Q\n"),
              host::kExitSystem);
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    const fs::path page = fs::canonical(fs::path(QV_BINARY_DIR) / "share/quorvex/Quorvex.htm");
    EXPECT_EQ(openings[0].args, std::vector<std::string>{page.string()});
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(TaskBarIn("out")) << "out of full screen, the task bar is shown";
    EXPECT_FALSE(TaskBarIn("back"));
}

TEST_F(Commands, OptionsOpensTheSheetOutOfFullScreenAndFullScreenComesBackWhenItCloses) {
    // HELP, then "Options", its first item; the sheet closes by the caption's OK.
    EXPECT_EQ(Run(std::string(kTapHelp) + "key DOWN\nkey RETURN\nframe sheet\ndown 225 13\nup\n" +
                  "frame closed\nkey ctrl+Q\n"),
              host::kExitSystem);
    EXPECT_TRUE(TaskBarIn("sheet"));
    EXPECT_FALSE(TaskBarIn("closed"));
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Commands, TheHelpButtonAloneOnlyOpensItsDropDown) {
    RecordingOpener opener;
    EXPECT_EQ(Run(std::string("frame before\n") + kTapHelp + "frame open\nkey ESCAPE\n" +
                  "frame closed\nkey ctrl+Q\n"),
              host::kExitSystem);
    std::string error;
    pixman_image_t* before = headless::ReadImage(frames_ + "/before.png", error);
    pixman_image_t* open = headless::ReadImage(frames_ + "/open.png", error);
    pixman_image_t* closed = headless::ReadImage(frames_ + "/closed.png", error);
    ASSERT_TRUE(before && open && closed) << error;
    int opened = 0, left = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < kWidth; ++x) {
            opened += PixelAt(open, x, y) != PixelAt(before, x, y);
            left += PixelAt(closed, x, y) != PixelAt(before, x, y);
        }
    EXPECT_GT(opened, 0) << "the drop-down opens";
    EXPECT_EQ(left, 0) << "closed again, nothing else has changed";
    pixman_image_unref(before);
    pixman_image_unref(open);
    pixman_image_unref(closed);
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(opener.Openings().empty());
}

TEST_F(Commands, F1OpensTheHelpPageWithoutLeavingFullScreen) {
    StoreTapNHold();
    RecordingOpener opener;
    // With tap-and-hold on, a key that reached the main window would move the lens back from
    // where it was dragged to the tap point: F1 is the help request instead, and changes
    // nothing on the screen.
    EXPECT_EQ(Run("down 100 100\nmove 150 160\nup\nframe before\nkey F1\nframe after\n"
                  "key ctrl+Q\n"),
              host::kExitSystem);
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    const fs::path page = fs::canonical(fs::path(QV_BINARY_DIR) / "share/quorvex/Quorvex.htm");
    EXPECT_EQ(openings[0].args, std::vector<std::string>{page.string()});
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false})) << "left only at the end";
    std::optional<qv::test::Picture> before = qv::test::ReadPng(frames_ + "/before.png");
    std::optional<qv::test::Picture> after = qv::test::ReadPng(frames_ + "/after.png");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(qv::test::FirstDifference(*before, *after), "");
}

TEST_F(Commands, EscapeGoesToAnOpenMenuOrDialogFirstAndTheProgramStays) {
    StoreTapNHold();
    // The drop-down, the About box and the context menu each take the Esc; the script then
    // runs out with the program still running.
    EXPECT_EQ(Run(std::string(kTapHelp) + "key ESCAPE\nkey ctrl+A\nkey ESCAPE\n" +
                  "down 60 80\nwait 1000\nkey ESCAPE\nup\nframe after\n"),
              host::kExitScriptEnded);
    EXPECT_TRUE(fs::exists(frames_ + "/after.png"));
}

TEST_F(Commands, F10OpensTheHelpDropDownAsATapOnHelpDoes) {
    EXPECT_EQ(Run(std::string(kTapHelp) + "frame tapped\nkey ESCAPE\nkey F10\nframe key\n" +
                  "key ESCAPE\nkey ctrl+Q\n"),
              host::kExitSystem);
    std::optional<qv::test::Picture> tapped = qv::test::ReadPng(frames_ + "/tapped.png");
    std::optional<qv::test::Picture> key = qv::test::ReadPng(frames_ + "/key.png");
    ASSERT_TRUE(tapped && key);
    EXPECT_EQ(qv::test::FirstDifference(*tapped, *key), "");
}

}  // namespace
}  // namespace qv::testing
