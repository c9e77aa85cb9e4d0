// The main window's commands, the whole program in-process over a 240 x 320 image: every way
// out ends with 0 and gives everything back, "Content" leaves full screen and opens the help
// page until the next paint, "Options" leaves it while the sheet is open, HELP alone only
// opens its drop-down, F1 opens the help page in full screen and F10 the drop-down. The help
// viewer is a recording opener on PATH.
#include <array>

#include "platform/display/headless/headless_display.h"
#include "platform/user/window_manager.h"
#include "tests/support/picture.h"
#include "tests/support/recording_opener.h"
#include "tests/support/window_tree.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using qv::test::Crop;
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
            settings = appState.settings;
            for (size_t k = 0; k < left.size(); ++k)
                left[k] = Handles().Live(static_cast<Kind>(k));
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
    LensSettings settings{};
    std::array<size_t, static_cast<size_t>(Kind::Count)> left{};  // live objects at the end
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

class EveryWayOut : public Commands, public ::testing::WithParamInterface<WayOutRow> {};

// Whichever way the program ends, it leaves the same platform objects behind as Ctrl+Q does:
// what lives until the process ends, and of the windows only the shell's task bar.
TEST_P(EveryWayOut, LeavesWhatCtrlQLeaves) {
    ASSERT_EQ(Run("key ctrl+Q\n"), host::kExitSystem);
    const auto afterCtrlQ = left;
    EXPECT_EQ(afterCtrlQ[static_cast<size_t>(Kind::Window)], 1u) << "the task bar";
    if (GetParam().tapNHold)
        StoreTapNHold();
    ASSERT_EQ(Run(GetParam().script), host::kExitSystem);
    EXPECT_TRUE(capturesReleased);
    for (size_t k = 0; k < left.size(); ++k)
        EXPECT_EQ(left[k], afterCtrlQ[k]) << KindName(static_cast<Kind>(k));
}

// clang-format off
//                 what       tap-and-hold  script
const WayOutRow kEveryWayOut[] = {
    {"ok",         false,       kTapOk},
    {"ctrl_q",     false,       "key ctrl+Q\n"},
    {"exit",       true,        "down 60 80\nwait 1000\nup\ndown 70 90\nup\n"},
    {"lift",       false,       "down 60 80\nmove 70 90\nup\n"},
    {"enter",      true,        "down 60 80\nup\nkey RETURN\n"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Commands, EveryWayOut, ::testing::ValuesIn(kEveryWayOut),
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

// While the help page is in front Quorvex's window does not paint; the drop-down that
// chose "Content" used to stay on the screen meanwhile.
TEST_F(Commands, ContentLeavesNoMenuOnTheScreenWhileTheHelpPageIsInFront) {
    RecordingOpener opener;
    EXPECT_EQ(Run(std::string(kTapHelp) + kChooseContent + "frame out\nkey ctrl+Q\n"),
              host::kExitSystem);
    std::optional<qv::test::Picture> out = qv::test::ReadPng(frames_ + "/out.png");
    ASSERT_TRUE(out);
    const int height = out->height - 2 * kBar;
    qv::test::Picture frozen(kWidth, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kWidth; ++x)
            frozen.At(x, y) = headless::PatternPixel(x, y + kBar) & 0xFFFFFF;
    EXPECT_TRUE(
        qv::test::SamePicture("between-the-strips", frozen, Crop(*out, 0, kBar, kWidth, height)));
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

// As desktop menus do, the drop-down opened by F10 shows its first item highlighted: what a
// tap on HELP and then Down show.
TEST_F(Commands, F10OpensTheHelpDropDownAsATapOnHelpDoes) {
    EXPECT_EQ(
        Run(std::string(kTapHelp) + "key DOWN\nframe tapped\nkey ESCAPE\nkey F10\nframe key\n" +
            "key ESCAPE\nkey ctrl+Q\n"),
        host::kExitSystem);
    std::optional<qv::test::Picture> tapped = qv::test::ReadPng(frames_ + "/tapped.png");
    std::optional<qv::test::Picture> key = qv::test::ReadPng(frames_ + "/key.png");
    ASSERT_TRUE(tapped && key);
    EXPECT_EQ(qv::test::FirstDifference(*tapped, *key), "");
}

// Closing a dialog takes its own empty menu bar away with it: the main window's bar beneath
// shows its labels again at once, as it did before the dialog opened.
struct ClosedDialogRow {
    const char* what;
    const char* open;
};

class ClosedDialog : public Commands, public ::testing::WithParamInterface<ClosedDialogRow> {};

TEST_P(ClosedDialog, LeavesTheMenuBarAsItWasBeforeTheDialogOpened) {
    EXPECT_EQ(Run(std::string("frame before\n") + GetParam().open + "frame open\nkey RETURN\n" +
                  "frame closed\nkey ctrl+Q\n"),
              host::kExitSystem);
    std::optional<qv::test::Picture> before = qv::test::ReadPng(frames_ + "/before.png");
    std::optional<qv::test::Picture> open = qv::test::ReadPng(frames_ + "/open.png");
    std::optional<qv::test::Picture> closed = qv::test::ReadPng(frames_ + "/closed.png");
    ASSERT_TRUE(before && open && closed);
    const int top = before->height - kBar;
    EXPECT_NE(qv::test::FirstDifference(Crop(*before, 0, top, kWidth, kBar),
                                        Crop(*open, 0, top, kWidth, kBar)),
              "")
        << "the dialog's own bar stands there while it is open";
    EXPECT_EQ(qv::test::FirstDifference(Crop(*before, 0, top, kWidth, kBar),
                                        Crop(*closed, 0, top, kWidth, kBar)),
              "");
}

// clang-format off
//                     what       how it opens
const ClosedDialogRow kClosedDialogs[] = {
    {"options",        "key F10\nkey RETURN\n"},
    {"about",          "key ctrl+A\n"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Commands, ClosedDialog, ::testing::ValuesIn(kClosedDialogs),
                         [](const auto& row) { return std::string(row.param.what); });

// The desktop's close button on a dialog is the dialog's own close: the options sheet
// cancels (a moved trackbar is not kept), About closes, and Quorvex goes on in full screen.
class DesktopClose : public Commands, public ::testing::WithParamInterface<ClosedDialogRow> {};

TEST_P(DesktopClose, ClosesTheDialogAloneAndAppliesNothing) {
    ASSERT_EQ(Run("key ctrl+Q\n"), host::kExitSystem);
    const LensSettings stored = settings;
    fullScreen.clear();
    // Right moves the Lens page's first control, the "V Max" trackbar.
    EXPECT_EQ(Run(std::string(GetParam().open) + "key RIGHT\nclose\nframe closed\n"),
              host::kExitScriptEnded);
    EXPECT_FALSE(TaskBarIn("closed"));
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(settings.Vertical, stored.Vertical);
    EXPECT_EQ(settings.Horizontal, stored.Horizontal);
}

INSTANTIATE_TEST_SUITE_P(Commands, DesktopClose, ::testing::ValuesIn(kClosedDialogs),
                         [](const auto& row) { return std::string(row.param.what); });

// On a desktop screen HELP's drop-down opens above the HELP label (the right half of the
// bar, centred at three quarters of the width), not at the far corner.
TEST_F(Commands, OnALargeScreenTheHelpDropDownOpensAtItsLabel) {
    constexpr int kLargeWidth = 1920, kLargeHeight = 1080;
    host::Options options = qv::test::HeadlessOptions(kLargeWidth, kLargeHeight, config_,
                                                      "key F10\ntree open\n", frames_);
    EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
    const std::vector<qv::test::TreeWindow> tree = qv::test::ReadTree(frames_ + "/open.json");
    auto menu = std::find_if(tree.begin(), tree.end(),
                             [](const auto& w) { return w.className == "QvPopupMenu"; });
    ASSERT_NE(menu, tree.end());
    const long label = kLargeWidth * 3 / 4;
    EXPECT_LE(menu->rect[0], label) << menu->line;
    EXPECT_GT(menu->rect[2], label) << menu->line;
    EXPECT_EQ(menu->rect[3], kLargeHeight - kBar) << "it stands on the bar";
}

}  // namespace
}  // namespace qv::testing
