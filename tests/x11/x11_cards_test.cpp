// Cards over a lens that the server drew, on a private Xvfb under openbox, driven by
// xdotool: with tap-and-hold on, the zoomed and inverted lens, the About card over it, the
// lens after the card, the context menu and what it leaves when closed, the save dialog's
// card and the saved snapshot are
// what the headless display shows and saves for the same input; after Esc leaves the save
// dialog, one Ctrl+Q ends the program with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/built_programs.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::xtest::Child;
using qv::xtest::Picture;
using qv::xtest::XClient;
using qv::xtest::XServer;

constexpr int kSettleMs = 10000;
constexpr int kWidth = 800, kHeight = 600;  // larger than a handheld's: dialogs are cards

constexpr char kTapNHold[] =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
    "\"TapNHold\"=dword:00000001\n";

// One step: the input as script lines and as xdotool runs, then a frame.
using Runs = std::vector<std::vector<std::string>>;
struct Step {
    std::string name;
    std::string script;
    Runs xdotool;
};

// The steps run headless over a pattern (each then writes its frame, and `end` ends the
// run), then on a private Xvfb under openbox, where each step's screenshot must become the
// headless frame.
class CardsOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_PROGRAMS("Xvfb", "xdotool", "openbox");
        ASSERT_TRUE(qv::test::IsBuilt("quorvex"));
        ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));
    }

    void TapNHold() {
        for (const char* config : {"headless-config", "x11-config"}) {
            std::filesystem::create_directories(dir / config);
            qv::test::WriteWholeFile(dir / (std::string(config) + "/user.reg"), kTapNHold);
        }
    }

    int Xdotool(const std::vector<std::string>& args) { return qv::xtest::Xdotool(*desktop, args); }

    // Every step shows on X11 what it showed headless; the X11 program is left running.
    void RunSteps(const std::vector<Step>& steps, const std::string& end) {
        std::string script;
        for (const Step& step : steps)
            script += step.script + "\nframe " + step.name + "\n";
        ASSERT_EQ(qv::xtest::RunHeadless(dir, script + end), 0)
            << ReadWholeFile(dir / "headless.err");
        desktop = std::make_unique<XServer>(kWidth, kHeight);
        ASSERT_TRUE(desktop->ok());
        client = std::make_unique<XClient>(desktop->name());
        client->SetRootPicture(pattern);
        wm = qv::xtest::StartWindowManager(*desktop, *client, dir.path());
        ASSERT_TRUE(wm) << "openbox did not start";
        onX11 = std::make_unique<Child>(
            std::vector<std::string>{qv::test::BuiltProgram("quorvex"), "--config-dir",
                                     dir / "x11-config"},
            std::vector<std::string>{desktop->DisplayEnv()}, "/dev/null", dir / "x11.err");
        // Keys reach the program once openbox has given its window the keyboard.
        ASSERT_TRUE(qv::xtest::WaitFor(
            [&] {
                const uint64_t window = client->InstanceOwner();
                return window != 0 && client->Focus() == window;
            },
            kSettleMs))
            << ReadWholeFile(dir / "x11.err");
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            for (const auto& run : step.xdotool) {
                ASSERT_EQ(Xdotool(run), 0);
            }
            const auto expected = qv::xtest::HeadlessFrame(dir, step.name);
            ASSERT_TRUE(expected) << "no headless frame";
            Picture shown;
            ASSERT_TRUE(qv::xtest::WaitForPicture(*client, *expected, kSettleMs, shown))
                << qv::test::SamePicture(step.name, *expected, shown).message();
        }
    }

    const TempDir dir;
    const Picture pattern = qv::xtest::Pattern(kWidth, kHeight);
    std::unique_ptr<XServer> desktop;
    std::unique_ptr<XClient> client;
    std::unique_ptr<Child> wm;
    std::unique_ptr<Child> onX11;
};

TEST_F(CardsOnX11, OverAServerDrawnLensShowAndSaveWhatTheHeadlessDisplayDoes) {
    TapNHold();
    const std::string headlessShot = dir / "headless-shot.png";
    const std::string x11Shot = dir / "x11-shot.png";
    const Runs tap = {{"mousemove", "300", "250", "click", "1"}};
    const Runs hold = {{"mousemove", "300", "250", "mousedown", "1", "sleep", "1", "mouseup", "1"}};
    const Runs capture = {{"key", "Down", "Down", "Return"}};
    RunSteps(
        {
            {"start", "", {}},
            {"tapped", "down 300 250\nup", tap},
            {"zoomed", "wheel 1", {{"click", "4"}}},
            {"inverted", "key I", {{"key", "i"}}},
            {"about", "key ctrl+A", {{"key", "ctrl+a"}}},
            {"closed", "key RETURN", {{"key", "Return"}}},
            {"again", "down 300 250\nup", tap},
            {"menu0", "down 300 250\nwait 1000\nup", hold},
            {"menu_closed", "key ESCAPE", {{"key", "Escape"}}},
            {"menu", "down 300 250\nwait 1000\nup", hold},
            {"save", "key DOWN\nkey DOWN\nkey RETURN", capture},
            {"saved",
             "type " + headlessShot + "\nkey RETURN",
             {{"type", x11Shot}, {"key", "Return"}}},
            {"menu2", "down 300 250\nwait 1000\nup", hold},
            {"save2", "key DOWN\nkey DOWN\nkey RETURN", capture},
            {"escaped", "key ESCAPE", {{"key", "Escape"}}},
        },
        "key ctrl+Q\n");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Xdotool({"key", "ctrl+q"}), 0);
    EXPECT_EQ(onX11->Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");

    // Capture Foreground saved the lens as it was shown, on both displays.
    const auto inverted = qv::xtest::HeadlessFrame(dir, "inverted");
    const auto savedHeadless = qv::xtest::ReadPng(headlessShot);
    const auto savedX11 = qv::xtest::ReadPng(x11Shot);
    ASSERT_TRUE(inverted && savedHeadless && savedX11);
    EXPECT_EQ(qv::test::FirstDifference(*inverted, *savedHeadless), "");
    EXPECT_EQ(qv::test::FirstDifference(*savedHeadless, *savedX11), "");
}

// The window manager's Alt+F4 closes the About card as the desktop's close does headless;
// the Alt key's release goes to the window manager's grab, and the keys after it are plain
// keys again: Ctrl+Q ends with 0.
TEST_F(CardsOnX11, AreClosedByTheWindowManagersKeyAndTheKeysAfterItStillWork) {
    RunSteps({{"start", "", {}},
              {"about", "key ctrl+A", {{"key", "ctrl+a"}}},
              {"closed", "close", {{"key", "alt+F4"}}}},
             "key ctrl+Q\n");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(onX11->Running()) << "the window manager's close ended the program";
    ASSERT_EQ(Xdotool({"key", "ctrl+q"}), 0);
    EXPECT_EQ(onX11->Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");
}

}  // namespace
