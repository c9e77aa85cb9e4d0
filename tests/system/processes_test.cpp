// The built program as real processes: a second start finds the running instance, brings
// it to the front and ends with 0 without a window; a window matching only in class or only
// in title does not count; bad input ends with 2 and one line naming it, writing nothing.
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using Processes = SystemTest;

std::vector<std::string> Quorvex(std::vector<std::string> args) {
    args.insert(args.begin(), Binary("quorvex"));
    return args;
}

TEST_F(Processes, ASecondStartBringsTheFirstToTheFrontAndEndsWithZeroWithoutAWindow) {
    std::string script = WriteFile("sleep.script", "sleep 60000\n");
    Process first = Start(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_ + "1", "--config-dir", config_}),
                          "first");
    ASSERT_TRUE(WaitForInstance()) << Stderr("first");
    int second = RunProgram(Quorvex({"--headless", "--screen", "240x320", "--frames", frames_ + "2",
                                     "--config-dir", config_}),
                            "second");
    EXPECT_EQ(second, 0) << Stderr("second");
    EXPECT_EQ(ReadWholeFile(frames_ + "1/events.log"), "activated\n");
    // The second start made no window: its last screen is the pattern, untouched.
    std::string error;
    pixman_image_t* last = headless::ReadImage(frames_ + "2/last.png", error);
    ASSERT_NE(last, nullptr) << error;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(PixelAt(last, x, y), headless::PatternPixel(x, y))
                << "first differing pixel at " << x << "," << y;
    pixman_image_unref(last);
}

TEST_F(Processes, AWindowWithOnlyTheClassOrOnlyTheTitleDoesNotCount) {
    const struct {
        const char* className;
        const char* title;
        int exitCode;  // 3: the program ran until its script ran out
        bool activated;
    } rows[] = {
        {"QUORVEX", "Other", 3, false},
        {"OTHER", "Quorvex", 3, false},
        {"QUORVEX", "Quorvex", 0, true},
    };
    std::string folder = runtime_ + "/quorvex-headless";
    for (const auto& row : rows) {
        std::string log = dir_ / (std::string("peer-") + row.className + "-" + row.title);
        fs::create_directory(log);
        Process peer =
            Start({Binary("qv-fake_peer"), folder, row.className, row.title, log}, "peer");
        ASSERT_TRUE(WaitForInstance()) << Stderr("peer");
        int code = RunProgram(
            Quorvex({"--headless", "--screen", "240x320", "--config-dir", config_}), "quorvex");
        EXPECT_EQ(code, row.exitCode)
            << row.className << " / " << row.title << ": " << Stderr("quorvex");
        EXPECT_EQ(fs::exists(log + "/events.log"), row.activated)
            << row.className << " / " << row.title;
        kill(peer.pid, SIGTERM);
        peer.Wait();
        fs::remove_all(folder);
    }
}

TEST_F(Processes, BadInputEndsWithTwoAndOneLineNamingItWritingNothing) {
    std::string badScript = WriteFile("bad.script", "down 1 1\n\nmove 2\n");
    std::string badScreen = WriteFile("screen.script", "screen 0 320\n");
    std::string badTree = WriteFile("tree.script", "tree a/b\n");
    std::string text = WriteFile("text.png", "not an image");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string named;
    } rows[] = {
        {"missing image", {"--headless", "--screen", dir_ / "none.png"}, "none.png"},
        {"unreadable image", {"--headless", "--screen", text}, "text.png"},
        {"a folder as image", {"--headless", "--screen", dir_.path()}, dir_.path()},
        {"bad option", {"--headles"}, "--headles"},
        {"stray argument", {"now"}, "now"},
        {"missing value", {"--headless", "--screen"}, "--screen"},
        {"bad size", {"--headless", "--screen", "0x320"}, "0x320"},
        {"no screen", {"--headless"}, "--screen"},
        {"script without headless", {"--script", badScript}, "--script"},
        {"bad script line",
         {"--headless", "--screen", "240x320", "--script", badScript},
         badScript + ":3: "},
        {"missing script",
         {"--headless", "--screen", "240x320", "--script", dir_ / "no.script"},
         "no.script"},
        {"screen side 0", {"--headless", "--screen", "240x320", "--script", badScreen}, "0 320"},
        {"tree name with a slash",
         {"--headless", "--screen", "240x320", "--script", badTree},
         "tree a/b"},
        {"dpi out of range", {"--headless", "--screen", "240x320", "--dpi", "2000"}, "--dpi"},
        {"dpi without headless", {"--dpi", "192"}, "--dpi"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = row.args;
        args.push_back("--config-dir");
        args.push_back(config_);
        int code = RunProgram(Quorvex(args), "bad");
        std::string err = Stderr("bad");
        EXPECT_EQ(code, 2) << row.what;
        EXPECT_NE(err.find(row.named), std::string::npos) << row.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << row.what << ": " << err;
        EXPECT_FALSE(fs::exists(config_)) << row.what << ": nothing is written to the store";
    }
}

TEST_F(Processes, ADesktopThatCannotBeOpenedEndsWithTwoAndOneLine) {
    for (const char* display : {"DISPLAY=:987", "DISPLAY="}) {
        int code = RunProgram(Quorvex({"--config-dir", config_}), "x11", {display});
        std::string err = Stderr("x11");
        EXPECT_EQ(code, 2) << display;
        EXPECT_NE(err.find("display"), std::string::npos) << display << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << display << ": " << err;
        EXPECT_FALSE(fs::exists(config_)) << display;
    }
}

TEST_F(Processes, AScriptThatRunsOutEndsWithThreeAndLeavesTheLastScreen) {
    std::string script = WriteFile("short.script", "down 100 100\nframe touched\n");
    int code = RunProgram(Quorvex({"--headless", "--screen", image_, "--script", script, "--frames",
                                   frames_, "--config-dir", config_}),
                          "run");
    EXPECT_EQ(code, 3) << Stderr("run");
    EXPECT_TRUE(fs::exists(frames_ + "/touched.png"));
    EXPECT_TRUE(fs::exists(frames_ + "/last.png"));
    EXPECT_TRUE(fs::exists(config_ + "/user.reg")) << "the first run makes the store";
}

TEST_F(Processes, HelpAndVersionPrintAndEndWithZero) {
    EXPECT_EQ(RunProgram(Quorvex({"--help"}), "help"), 0);
    EXPECT_NE(ReadWholeFile(dir_ / "help.out").find("--headless"), std::string::npos);
    EXPECT_EQ(RunProgram(Quorvex({"--version"}), "version"), 0);
    EXPECT_EQ(ReadWholeFile(dir_ / "version.out").rfind("quorvex 2.0", 0), 0u);
}

}  // namespace
}  // namespace qv::testing
