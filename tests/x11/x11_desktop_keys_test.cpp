// The desktop keys on X11, the real program on a private Xvfb driven by xdotool: the wheel
// (buttons 4 and 5), +, -, I and Esc show what the headless display shows for the same
// input, frame by frame, and Esc ends the program with 0 while the button is still down.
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

TEST(DesktopKeysOnX11, ShowTheFramesOfTheHeadlessDisplayForTheSameInput) {
    QV_REQUIRE_PROGRAMS("Xvfb", "xdotool");
    ASSERT_TRUE(qv::test::IsBuilt("quorvex"));
    const TempDir dir;
    const Picture pattern = qv::xtest::Pattern(240, 320);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));

    // Each step: the input as a script line and as xdotool arguments, then a frame.
    struct Step {
        const char* name;
        const char* script;
        std::vector<std::string> xdotool;
    };
    const std::vector<Step> steps = {
        {"down", "down 100 150", {"mousemove", "100", "150", "mousedown", "1"}},
        {"wheel_up", "wheel 1", {"click", "4"}},
        {"wheel_up_again", "wheel 1", {"click", "4"}},
        {"wheel_down", "wheel -1", {"click", "5"}},
        {"inverted", "key I", {"key", "i"}},
        {"plus", "key shift+PLUS", {"key", "plus"}},
        {"minus", "key MINUS", {"key", "minus"}},
        {"dragged", "move 140 200", {"mousemove", "140", "200"}},
    };
    std::string script;
    for (const Step& step : steps)
        script += std::string(step.script) + "\nframe " + step.name + "\n";
    script += "key ESCAPE\n";
    ASSERT_EQ(qv::xtest::RunHeadless(dir, script), 0) << ReadWholeFile(dir / "headless.err");

    XServer desktop(240, 320);
    ASSERT_TRUE(desktop.ok());
    XClient screenshots(desktop.name());
    screenshots.SetRootPicture(pattern);
    Child onX11({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "x11-config"},
                {desktop.DisplayEnv()}, "/dev/null", dir / "x11.err");
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return screenshots.InstanceOwner() != 0; }, kSettleMs));
    // Input comes once the program shows its first frame: before, its window may not take it.
    ASSERT_TRUE(
        qv::xtest::WaitFor([&] { return !(screenshots.Screenshot() == pattern); }, kSettleMs));
    const auto xdotool = [&](const std::vector<std::string>& args) {
        return qv::xtest::Xdotool(desktop, args);
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(xdotool(step.xdotool), 0);
        const auto expected = qv::xtest::HeadlessFrame(dir, step.name);
        ASSERT_TRUE(expected) << "no headless frame";
        Picture shown;
        if (!qv::xtest::WaitForPicture(screenshots, *expected, kSettleMs, shown))
            ADD_FAILURE() << qv::test::SamePicture(step.name, *expected, shown).message();
    }
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_EQ(onX11.Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");
    xdotool({"mouseup", "1"});
}

}  // namespace
