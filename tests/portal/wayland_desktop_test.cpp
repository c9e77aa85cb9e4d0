// Quorvex on a real Wayland desktop (headless sway with XWayland), the screen frozen through
// the desktop portal: pixel for pixel the desktop, the lens as on the headless display, the
// monitor under the pointer only; and every answer other than a picture an error with one
// line, status 2, no window and no file left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "tests/portal/desktop.h"
#include "tests/support/built_programs.h"
#include "tests/support/programs.h"
#include "tests/x11/x_support.h"

namespace {

using qv::test::Crop;
using qv::test::FirstDifference;
using qv::test::Picture;
using qv::wltest::Desktop;
using qv::wltest::DesktopSetup;
using qv::xtest::Child;
using qv::xtest::WaitFor;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMenuBar = 26;
// Where the wlr portal writes every shot.
constexpr const char* kPortalFile = "/tmp/out.png";

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// `base` with each NAME=value of `extra` in place of its own.
std::vector<std::string> With(std::vector<std::string> base,
                              const std::vector<std::string>& extra) {
    for (const std::string& v : extra) {
        const std::string name = v.substr(0, v.find('=') + 1);
        std::erase_if(base, [&](const std::string& b) { return b.rfind(name, 0) == 0; });
        base.push_back(v);
    }
    return base;
}

// The built program on the desktop, as its user; stderr to a file.
class Quorvex {
public:
    Quorvex(const Desktop& desktop, const std::vector<std::string>& options = {},
            const std::vector<std::string>& env = {})
        : err_(desktop.Path("quorvex" + std::to_string(++started_) + ".err")) {
        std::vector<std::string> argv = {desktop.Program("quorvex"), "--config-dir",
                                         desktop.Path("config")};
        argv.insert(argv.end(), options.begin(), options.end());
        child_ = std::make_unique<Child>(desktop.AsUser(argv), With(desktop.Environment(), env),
                                         "/dev/null", err_);
    }
    std::optional<int> Wait(int ms) { return child_->Wait(ms); }
    std::string Errors() const { return qv::test::ReadWholeFile(err_); }

private:
    static inline int started_ = 0;
    std::string err_;
    std::unique_ptr<Child> child_;
};

class WaylandDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_PROGRAMS("sway", "Xwayland", "swaybg", "grim", "dbus-daemon", "dbus-send",
                            "pipewire", "setpriv", "setsid", "xdotool", "xdpyinfo");
        for (const char* program :
             {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr"}) {
            if (access(program, X_OK) != 0) {
                if (qv::test::InCI())
                    FAIL() << "missing " << program << ", which this test needs (CI=true)";
                GTEST_SKIP() << "missing " << program;
            }
        }
        // A shot left by someone else would be kept, and would not show whether ours was.
        unlink(kPortalFile);
    }
    void TearDown() override { EXPECT_FALSE(Exists(kPortalFile)) << "the portal's file was left"; }

    std::unique_ptr<Desktop> Start(std::vector<Picture> outputs,
                                   std::vector<std::string> fakePortal = {}) {
        auto desktop = std::make_unique<Desktop>(DesktopSetup{std::move(outputs), 1, fakePortal});
        if (!desktop->ok()) {
            ADD_FAILURE() << "the Wayland desktop did not start:\n" << desktop->Failure();
            return nullptr;
        }
        return desktop;
    }

    // From before SetUp to after TearDown.
    qv::wltest::PortalFileLock portalFile_;
};

// The menu bar's strip at the bottom of the output whose left edge is at `left`.
Picture MenuStrip(const Picture& p, int left) {
    return Crop(p, left, kHeight - kMenuBar, kWidth, kMenuBar);
}

Picture AboveMenu(const Picture& p, int left) {
    return Crop(p, left, 0, kWidth, kHeight - kMenuBar);
}

// Waits until Quorvex shows its frozen screen on the output at `left`: its menu bar is up.
// The last shot.
Picture AwaitShown(const Desktop& desktop, int left) {
    Picture shot;
    WaitFor(
        [&] {
            shot = desktop.Shot();
            return shot.width == desktop.Background().width &&
                   MenuStrip(shot, left) != MenuStrip(desktop.Background(), left);
        },
        10000);
    return shot;
}

// A second picture, unlike the first everywhere.
Picture Inverted(Picture p) {
    for (uint32_t& pixel : p.pixels)
        pixel ^= 0xffffff;
    return p;
}

TEST_F(WaylandDesktop, TheFrozenScreenIsTheDesktopPixelForPixel) {
    auto desktop = Start({qv::xtest::Pattern(kWidth, kHeight)});
    ASSERT_TRUE(desktop);
    Quorvex quorvex(*desktop);
    AwaitShown(*desktop, 0);
    Picture shown;
    WaitFor(
        [&] {
            shown = desktop->Shot();
            return AboveMenu(shown, 0) == AboveMenu(desktop->Background(), 0);
        },
        5000);
    EXPECT_NE(MenuStrip(shown, 0), MenuStrip(desktop->Background(), 0)) << quorvex.Errors();
    EXPECT_EQ(FirstDifference(AboveMenu(desktop->Background(), 0), AboveMenu(shown, 0)), "");
    // The keys reach it as on X11.
    EXPECT_EQ(desktop->Run({"xdotool", "key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex.Wait(10000), 0) << quorvex.Errors();
    EXPECT_EQ(quorvex.Errors(), "");
}

TEST_F(WaylandDesktop, ALensDragEqualsTheHeadlessFrame) {
    auto desktop = Start({qv::xtest::Pattern(kWidth, kHeight)});
    ASSERT_TRUE(desktop);
    qv::test::TempDir headless;
    ASSERT_TRUE(qv::test::WritePng(headless / "screen.png", desktop->Background()));
    ASSERT_EQ(qv::xtest::RunHeadless(headless, "down 200 150\nmove 260 200\nframe drag\n"), 3);
    const std::optional<Picture> expected = qv::xtest::HeadlessFrame(headless, "drag");
    ASSERT_TRUE(expected);

    Quorvex quorvex(*desktop);
    AwaitShown(*desktop, 0);
    ASSERT_EQ(desktop->Run({"xdotool", "mousemove", "200", "150", "mousedown", "1", "mousemove",
                            "260", "200"}),
              0);
    Picture shot;
    WaitFor([&] { return (shot = desktop->Shot()) == *expected; }, 5000);
    EXPECT_EQ(FirstDifference(*expected, shot), "");
    // A lift ends it, as on X11.
    EXPECT_EQ(desktop->Run({"xdotool", "mouseup", "1"}), 0);
    EXPECT_EQ(quorvex.Wait(10000), 0) << quorvex.Errors();
}

// XWayland sees an output of scale 2 at half its size; the portal's picture has the full
// size, so each screen pixel is the picture's pixel nearest its centre, and sway shows it
// twice as large again.
TEST_F(WaylandDesktop, OnAnOutputOfScaleTwoEachPixelIsTheNearestOfThePicture) {
    DesktopSetup setup{{qv::xtest::Pattern(kWidth, kHeight)}, 2, {}};
    Desktop desktop(setup);
    ASSERT_TRUE(desktop.ok()) << desktop.Failure();
    Quorvex quorvex(desktop);
    const int above = kHeight - 2 * kMenuBar;
    Picture expected(kWidth, above);
    for (int y = 0; y < above; ++y)
        for (int x = 0; x < kWidth; ++x)
            expected.At(x, y) = desktop.Background().At(x / 2 * 2 + 1, y / 2 * 2 + 1);
    // Until the window is shown whole: the compositor may show a frame or two before.
    Picture shot;
    WaitFor(
        [&] {
            shot = desktop.Shot();
            return shot.width == kWidth && Crop(shot, 0, 0, kWidth, above) == expected;
        },
        10000);
    EXPECT_EQ(FirstDifference(expected, Crop(shot, 0, 0, kWidth, above)), "") << quorvex.Errors();
    EXPECT_EQ(desktop.Run({"xdotool", "key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex.Wait(10000), 0) << quorvex.Errors();
}

TEST_F(WaylandDesktop, OfTwoOutputsTheWindowCoversTheOneUnderThePointer) {
    const Picture left = qv::xtest::Pattern(kWidth, kHeight);
    auto desktop = Start({left, Inverted(left)});
    ASSERT_TRUE(desktop);
    // The user at the right output: sway's focus there, which takes the new window, and
    // XWayland's pointer, by which Quorvex picks the monitor.
    ASSERT_EQ(desktop->Run({"swaymsg", "-q", "focus", "output", "HEADLESS-2"}), 0);
    ASSERT_EQ(desktop->Run({"xdotool", "mousemove", std::to_string(kWidth + 260), "200"}), 0);
    Quorvex quorvex(*desktop);
    AwaitShown(*desktop, kWidth);
    const Picture& background = desktop->Background();
    // Until the window is shown whole: the compositor may show a frame or two before.
    Picture shown;
    WaitFor(
        [&] {
            shown = desktop->Shot();
            return AboveMenu(shown, kWidth) == AboveMenu(background, kWidth) &&
                   MenuStrip(shown, kWidth) != MenuStrip(background, kWidth);
        },
        5000);
    EXPECT_NE(MenuStrip(shown, kWidth), MenuStrip(background, kWidth)) << quorvex.Errors();
    EXPECT_EQ(FirstDifference(AboveMenu(background, kWidth), AboveMenu(shown, kWidth)), "");
    EXPECT_EQ(FirstDifference(Crop(background, 0, 0, kWidth, kHeight),
                              Crop(shown, 0, 0, kWidth, kHeight)),
              "");
    EXPECT_EQ(desktop->Run({"xdotool", "key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex.Wait(10000), 0) << quorvex.Errors();
}

TEST_F(WaylandDesktop, ASecondStartHandsOverToTheFirst) {
    auto desktop = Start({qv::xtest::Pattern(kWidth, kHeight)});
    ASSERT_TRUE(desktop);
    Quorvex first(*desktop);
    AwaitShown(*desktop, 0);
    Quorvex second(*desktop);
    EXPECT_EQ(second.Wait(10000), 0) << second.Errors();
    EXPECT_FALSE(first.Wait(0)) << first.Errors();
    EXPECT_EQ(desktop->Run({"xdotool", "key", "ctrl+q"}), 0);
    EXPECT_EQ(first.Wait(10000), 0) << first.Errors();
}

struct FailedStart {
    const char* name;
    std::vector<std::string> portal;   // the fake portal's answer, or "none"
    std::vector<std::string> options;  // Quorvex's
    std::vector<std::string> env;      // in place of the desktop's
    const char* says;
};

TEST_F(WaylandDesktop, AStartWithoutThePictureEndsWithOneLineAndNoWindow) {
    const FailedStart starts[] = {
        {"refused", {"refuse"}, {}, {}, "the desktop refused the screenshot"},
        {"failed", {"fail"}, {}, {}, "could not take the screenshot"},
        {"never answered",
         {"silent"},
         {"--portal-timeout", "1"},
         {},
         "no answer from the desktop portal within 1 s"},
        {"no portal", {"none"}, {}, {}, "no desktop portal on the session bus"},
        {"no session bus",
         {"none"},
         {},
         {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
         "no session bus"},
        // XWayland's root refuses to be read, which without a Wayland session is the end.
        {"not a Wayland session",
         {"none"},
         {},
         {"WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"},
         "the server does not give the root window's picture (BadMatch)"},
    };
    for (const FailedStart& start : starts) {
        SCOPED_TRACE(start.name);
        auto desktop = Start({qv::xtest::Pattern(kWidth, kHeight)}, start.portal);
        ASSERT_TRUE(desktop);
        std::vector<std::string> env = start.env;
        env.push_back("QV_X11_PRESENT_LOG=" + desktop->Path("presents.log"));
        Quorvex quorvex(*desktop, start.options, env);
        EXPECT_EQ(quorvex.Wait(20000), 2);
        const std::string errors = quorvex.Errors();
        EXPECT_EQ(errors.rfind("quorvex: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(start.says), std::string::npos) << errors;
        std::string display;
        for (const std::string& v : desktop->Environment())
            if (v.rfind("DISPLAY=", 0) == 0)
                display = v.substr(8);
        EXPECT_NE(errors.find("X display " + display), std::string::npos) << errors;
        // No window was ever shown.
        EXPECT_EQ(qv::test::ReadWholeFile(desktop->Path("presents.log")), "");
        EXPECT_EQ(desktop->Shot(), desktop->Background());
    }
}

}  // namespace
