// Cards over a lens that the server drew, on a private Xvfb under openbox, driven by
// xdotool: with tap-and-hold on, the zoomed and inverted lens, the About card over it, the
// lens after the card, the context menu and what it leaves when closed, the save dialog's
// card and the saved snapshot are
// what the headless display shows and saves for the same input; after Esc leaves the save
// dialog, one Ctrl+Q ends the program with 0.
#include <gtest/gtest.h>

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

TEST(CardsOnX11, OverAServerDrawnLensShowAndSaveWhatTheHeadlessDisplayDoes) {
    QV_REQUIRE_PROGRAMS("Xvfb", "xdotool", "openbox");
    ASSERT_TRUE(qv::test::IsBuilt("quorvex"));
    const TempDir dir;
    const Picture pattern = qv::xtest::Pattern(kWidth, kHeight);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));
    for (const char* config : {"headless-config", "x11-config"}) {
        std::filesystem::create_directories(dir / config);
        qv::test::WriteWholeFile(dir / (std::string(config) + "/user.reg"), kTapNHold);
    }
    const std::string headlessShot = dir / "headless-shot.png";
    const std::string x11Shot = dir / "x11-shot.png";

    // Each step: the input as script lines and as xdotool runs, then a frame.
    using Runs = std::vector<std::vector<std::string>>;
    struct Step {
        std::string name;
        std::string script;
        Runs xdotool;
    };
    const Runs tap = {{"mousemove", "300", "250", "click", "1"}};
    const Runs hold = {{"mousemove", "300", "250", "mousedown", "1", "sleep", "1", "mouseup", "1"}};
    const std::vector<Step> steps = {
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
        {"save", "key DOWN\nkey DOWN\nkey RETURN", {{"key", "Down", "Down", "Return"}}},
        {"saved", "type " + headlessShot + "\nkey RETURN", {{"type", x11Shot}, {"key", "Return"}}},
        {"menu2", "down 300 250\nwait 1000\nup", hold},
        {"save2", "key DOWN\nkey DOWN\nkey RETURN", {{"key", "Down", "Down", "Return"}}},
        {"escaped", "key ESCAPE", {{"key", "Escape"}}},
    };
    std::string script;
    for (const Step& step : steps)
        script += step.script + "\nframe " + step.name + "\n";
    script += "key ctrl+Q\n";
    ASSERT_EQ(qv::xtest::RunHeadless(dir, script), 0) << ReadWholeFile(dir / "headless.err");

    XServer desktop(kWidth, kHeight);
    ASSERT_TRUE(desktop.ok());
    XClient screenshots(desktop.name());
    screenshots.SetRootPicture(pattern);
    auto wm = qv::xtest::StartWindowManager(desktop, screenshots, dir.path());
    ASSERT_TRUE(wm) << "openbox did not start";
    Child onX11({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "x11-config"},
                {desktop.DisplayEnv()}, "/dev/null", dir / "x11.err");
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return screenshots.InstanceOwner() != 0; }, kSettleMs));
    const auto xdotool = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv::xtest::RunCommand(argv, {desktop.DisplayEnv()});
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const auto& run : step.xdotool) {
            ASSERT_EQ(xdotool(run), 0);
        }
        const auto expected = qv::xtest::HeadlessFrame(dir, step.name);
        ASSERT_TRUE(expected) << "no headless frame";
        Picture shown;
        if (!qv::xtest::WaitForPicture(screenshots, *expected, kSettleMs, shown))
            ADD_FAILURE() << qv::test::SamePicture(step.name, *expected, shown).message();
    }
    ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
    EXPECT_EQ(onX11.Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");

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
TEST(CardsOnX11, AreClosedByTheWindowManagersKeyAndTheKeysAfterItStillWork) {
    QV_REQUIRE_PROGRAMS("Xvfb", "xdotool", "openbox");
    ASSERT_TRUE(qv::test::IsBuilt("quorvex"));
    const TempDir dir;
    const Picture pattern = qv::xtest::Pattern(kWidth, kHeight);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));
    ASSERT_EQ(qv::xtest::RunHeadless(
                  dir, "frame start\nkey ctrl+A\nframe about\nclose\nframe closed\nkey ctrl+Q\n"),
              0)
        << ReadWholeFile(dir / "headless.err");

    XServer desktop(kWidth, kHeight);
    ASSERT_TRUE(desktop.ok());
    XClient client(desktop.name());
    client.SetRootPicture(pattern);
    auto wm = qv::xtest::StartWindowManager(desktop, client, dir.path());
    ASSERT_TRUE(wm) << "openbox did not start";
    Child onX11({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "x11-config"},
                {desktop.DisplayEnv()}, "/dev/null", dir / "x11.err");
    const auto xdotool = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv::xtest::RunCommand(argv, {desktop.DisplayEnv()});
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> steps = {
        {"start", {}}, {"about", {"key", "ctrl+a"}}, {"closed", {"key", "alt+F4"}}};
    for (const auto& [name, input] : steps) {
        SCOPED_TRACE(name);
        if (!input.empty()) {
            ASSERT_EQ(xdotool(input), 0);
        }
        const auto expected = qv::xtest::HeadlessFrame(dir, name);
        ASSERT_TRUE(expected) << "no headless frame";
        Picture shown;
        ASSERT_TRUE(qv::xtest::WaitForPicture(client, *expected, kSettleMs, shown))
            << qv::test::SamePicture(name, *expected, shown).message();
    }
    EXPECT_TRUE(onX11.Running()) << "the window manager's close ended the program";
    ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
    EXPECT_EQ(onX11.Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");
}

}  // namespace
