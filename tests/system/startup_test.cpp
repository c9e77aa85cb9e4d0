// The whole program in-process over a 240 x 320 image: the first paint shows the frozen
// screen under the menu bar, the ways out end with 0 and give back every drawing object,
// a script that runs out ends with 3, and the first run makes the store's key.
#include "tests/system/system_fixture.h"

#include "platform/api/platform.h"
#include "platform/user/window_manager.h"

namespace qv::testing {
namespace {

constexpr int kWidth = 240, kHeight = 320, kMenuBar = 26;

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

TEST_F(Startup, FirstPaintShowsTheImageExceptTheMenuBarStrip) {
    host::Options options = Headless("frame first\nkey ctrl+Q\n");
    EXPECT_EQ(host::Run(options, WinMain), host::kExitSystem);
    std::string error;
    pixman_image_t* first = headless::ReadImage(frames_ + "/first.png", error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_EQ(pixman_image_get_width(first), kWidth);
    ASSERT_EQ(pixman_image_get_height(first), kHeight);
    for (int y = 0; y < kHeight - kMenuBar; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(PixelAt(first, x, y), headless::PatternPixel(x, y))
                << "first differing pixel at " << x << "," << y;
    int menuBarDiffers = 0;
    for (int y = kHeight - kMenuBar; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            menuBarDiffers += PixelAt(first, x, y) != headless::PatternPixel(x, y);
    EXPECT_GT(menuBarDiffers, kWidth * kMenuBar / 2) << "the menu bar covers the bottom strip";
    pixman_image_unref(first);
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
    std::string error;
    pixman_image_t* last = headless::ReadImage(frames_ + "/last.png", error);
    ASSERT_NE(last, nullptr) << error;
    EXPECT_EQ(PixelAt(last, 10, 10), headless::PatternPixel(10, 10));
    pixman_image_unref(last);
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
