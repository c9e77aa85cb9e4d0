// The whole program in-process over a 240 x 320 image: the first paint shows the frozen
// screen under the menu bar, the ways out end with 0 and give back every drawing object,
// a script that runs out ends with 3, and the first run makes the store's key.
#include "tests/system/system_fixture.h"

#include "platform/api/platform.h"
#include "platform/user/window_manager.h"
#include "shell/main_window.h"
#include "tests/support/picture.h"

namespace qv::testing {
namespace {

using qv::test::Crop;
using qv::test::MatchesGolden;
using qv::test::Picture;
using qv::test::ReadPng;
using qv::test::SamePicture;

constexpr int kWidth = 240, kHeight = 320, kMenuBar = 26;  // the task bar strip is as high

// Drawing objects that every step gives back; what lives until the process ends (fonts,
// menus, the main window, the accelerator table, the class icon) is not among them.
const Kind kGivenBack[] = {Kind::DC,     Kind::Bitmap, Kind::Pen,  Kind::Brush,
                           Kind::Region, Kind::Memory, Kind::File, Kind::Key};

void ExpectNothingLeft() {
    EXPECT_EQ(appState.backgroundCapture.bitmap, nullptr);
    EXPECT_EQ(appState.backgroundCapture.context, nullptr);
    EXPECT_EQ(appState.foregroundCapture.bitmap, nullptr);
    EXPECT_EQ(appState.foregroundCapture.context, nullptr);
    for (Kind kind : kGivenBack)
        EXPECT_EQ(Handles().Live(kind), 0u) << KindName(kind) << " objects left";
}

using Startup = SystemTest;

// The frozen image above the menu bar, by the pattern's rule; the menu bar's strip is the
// golden image.
void ExpectFirstScreen(const std::string& file) {
    const std::optional<Picture> shown = ReadPng(file);
    ASSERT_TRUE(shown) << file;
    ASSERT_EQ(shown->width, kWidth);
    ASSERT_EQ(shown->height, kHeight);
    Picture pattern(kWidth, kHeight - kMenuBar);
    for (int y = 0; y < kHeight - kMenuBar; ++y)
        for (int x = 0; x < kWidth; ++x)
            pattern.At(x, y) = headless::PatternPixel(x, y) & 0xFFFFFF;
    EXPECT_TRUE(SamePicture("frozen", pattern, Crop(*shown, 0, 0, kWidth, kHeight - kMenuBar)));
    EXPECT_TRUE(MatchesGolden("menu-bar", Crop(*shown, 0, kHeight - kMenuBar, kWidth, kMenuBar)));
}

TEST_F(Startup, FirstPaintShowsTheImageExceptTheMenuBarStrip) {
    host::Options options = Headless("frame first\nkey ctrl+Q\n");
    EXPECT_EQ(host::Run(options, WinMain), host::kExitSystem);
    ExpectFirstScreen(frames_ + "/first.png");
}

TEST_F(Startup, CtrlQEndsWithZeroCapturesReleasedAndNothingLeft) {
    host::Options options = Headless("key ctrl+Q\n");
    bool looked = false;
    options.beforeTeardown = [&] {
        looked = true;
        ExpectNothingLeft();
        EXPECT_FALSE(IsWindow(appState.menuBar)) << "the menu bar is destroyed";
        EXPECT_TRUE(IsWindowVisible(user::TaskBar())) << "leaving shows the task bar again";
    };
    EXPECT_EQ(host::Run(options, WinMain), host::kExitSystem);
    EXPECT_TRUE(looked);
    EXPECT_EQ(Handles().LiveTotal(), 0u) << "the tear-down destroys everything";
}

TEST_F(Startup, TappingTheMenuBarsOkEndsWithZero) {
    // "OK" is the menu bar's first button, in its left half.
    host::Options options = Headless("down 40 307\nup\n");
    bool looked = false;
    options.beforeTeardown = [&] {
        looked = true;
        ExpectNothingLeft();
        EXPECT_FALSE(IsWindow(appState.mainWindow)) << "OK closes the main window";
        EXPECT_TRUE(IsWindowVisible(user::TaskBar())) << "leaving shows the task bar again";
    };
    EXPECT_EQ(host::Run(options, WinMain), host::kExitSystem);
    EXPECT_TRUE(looked);
}

TEST_F(Startup, AScriptThatRunsOutEndsWithThreeAndWritesTheLastScreen) {
    host::Options options = Headless("wait 100\n");
    EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
    ExpectFirstScreen(frames_ + "/last.png");
}

// Leaving full screen frees 26 pixels at the top for the task bar and 26 at the bottom for
// the menu bar: (0, 26) with the screen's width and its height less 52.
TEST_F(Startup, LeavingFullScreenPlacesTheWindowBetweenTheTaskBarAndTheMenuBar) {
    host::Options options = Headless("wait 10\n");
    options.beforeTeardown = [&] {
        LeaveFullScreen();
        RECT rect;
        ASSERT_TRUE(GetWindowRect(appState.mainWindow, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, kMenuBar);
        EXPECT_EQ(rect.right, kWidth);
        EXPECT_EQ(rect.bottom, kHeight - kMenuBar);
        EXPECT_TRUE(IsWindowVisible(appState.menuBar));
    };
    EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
}

TEST_F(Startup, TheFirstRunCreatesTheStoreKey) {
    ASSERT_FALSE(fs::exists(config_));
    EXPECT_EQ(host::Run(Headless("key ctrl+Q\n"), WinMain), host::kExitSystem);
    std::string store = ReadWholeFile(config_ + "/user.reg");
    EXPECT_NE(store.find("[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]"), std::string::npos)
        << store;
}

TEST_F(Startup, TheMainWindowCoversTheScreenAfterTheFirstPaint) {
    host::Options options = Headless("wait 10\n");
    options.beforeTeardown = [&] {
        RECT rect;
        ASSERT_TRUE(GetWindowRect(appState.mainWindow, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, kWidth);
        EXPECT_EQ(rect.bottom, kHeight);
        EXPECT_EQ(appState.screenWidth, kWidth);
        EXPECT_EQ(appState.screenHeight, kHeight);
        EXPECT_NE(appState.backgroundCapture.bitmap, nullptr) << "still running: capture held";
        EXPECT_NE(appState.boldFont, nullptr);
        EXPECT_NE(appState.linkFont, nullptr);
        EXPECT_EQ(appState.activateInfo.cbSize, sizeof(SHACTIVATEINFO));
    };
    EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
}

TEST_F(Startup, BadInputIsRefusedBeforeAnythingStarts) {
    const struct {
        const char* what;
        std::string screen;
        std::string script;
        const char* named;
    } rows[] = {
        {"missing image", dir_ / "none.png", "", "none.png"},
        {"unreadable image", WriteFile("text.png", "not an image"), "", "text.png"},
        {"bad script line", image_, "down 1 1\nhop 2\n", "script:2: "},
    };
    for (const auto& row : rows) {
        host::Options options = Headless(row.script);
        options.screenFile = row.screen;
        ::testing::internal::CaptureStderr();
        int code = host::Run(options, WinMain);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, host::kExitUsage) << row.what;
        EXPECT_NE(err.find(row.named), std::string::npos) << row.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << row.what << ": " << err;
        EXPECT_FALSE(fs::exists(config_)) << row.what << ": nothing is written to the store";
    }
}

TEST_F(Startup, ASessionSetsThePlatformUpAndRunsTheEntryPointItIsGiven) {
    host::Options options = Headless("key ctrl+Q\n");
    {
        host::HeadlessSession session(options);
        ASSERT_TRUE(session.ok()) << session.error();
        ASSERT_NE(session.Display(), nullptr);
        EXPECT_NE(session.Instance(), nullptr);
        EXPECT_EQ(PixelAt(session.Screen(), 7, 9), headless::PatternPixel(7, 9));
        EXPECT_EQ(session.RunEntry(WinMain), host::kExitSystem);
    }
    EXPECT_EQ(Handles().LiveTotal(), 0u);
    options.screenFile = dir_ / "none.png";
    host::HeadlessSession bad(options);
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("none.png"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace qv::testing
