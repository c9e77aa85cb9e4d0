// The built program as real processes: a second start finds the running instance, brings
// it to the front and ends with 0 without a window; a window matching only in class or only
// in title does not count; bad input ends with 2 and one line naming it, writing nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tests/support/picture.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

class Processes : public SystemTest {
protected:
    // The program over the pattern with this script and the test's frames and config
    // folders; its exit status, or -2 when it had not ended within `bound`, a guard against
    // a hang and not a timing.
    int RunScriptAtMost(const std::string& text, std::chrono::seconds bound) {
        const std::string script = WriteFile("run.script", text);
        Process run = Start({Binary("quorvex"), "--headless", "--screen", "240x320", "--script",
                             script, "--frames", frames_, "--config-dir", config_},
                            "run");
        return run.WaitAtMost(bound);
    }
};
using qv::test::Picture;
using qv::test::ReadPng;
using qv::test::SamePicture;

std::vector<std::string> Quorvex(std::vector<std::string> args) {
    args.insert(args.begin(), Binary("quorvex"));
    return args;
}

TEST_F(Processes, ASecondStartBringsTheFirstToTheFrontAndEndsWithZeroWithoutAWindow) {
    std::string script = WriteFile("sleep.script", "sleep 60000\n");
    Process first = Start(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_ + "1", "--config-dir", config_}),
                          "first");
    ASSERT_TRUE(WaitForInstance(config_)) << Stderr("first");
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

// A second start while the About box is open brings the box back to the front as it was:
// its caption and OK stay, and Enter (tap-and-hold on) closes the box, not the program.
TEST_F(Processes, ASecondStartWhileADialogIsOpenLeavesTheDialogActive) {
    fs::create_directories(config_);
    WriteFile("config/user.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
              "\"TapNHold\"=dword:00000001\n");
    std::string script = WriteFile("about.script",
                                   "key ctrl+A\nframe before\nsleep 2000\nframe after\n"
                                   "key RETURN\nframe closed\n");
    Process first = Start(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_, "--config-dir", config_}),
                          "first");
    ASSERT_TRUE(WaitForInstance(config_)) << Stderr("first");
    EXPECT_EQ(RunProgram(Quorvex({"--headless", "--screen", "240x320", "--config-dir", config_}),
                         "second"),
              0);
    EXPECT_EQ(first.Wait(), host::kExitScriptEnded) << "Enter closed the box, not the program";
    EXPECT_EQ(ReadWholeFile(frames_ + "/events.log"), "activated\n");
    std::optional<Picture> before = ReadPng(frames_ + "/before.png");
    std::optional<Picture> after = ReadPng(frames_ + "/after.png");
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(SamePicture("caption", qv::test::Crop(*before, 0, 0, 240, 26),
                            qv::test::Crop(*after, 0, 0, 240, 26)));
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
    std::string folder = InstanceFolder(config_);
    for (const auto& row : rows) {
        std::string log = dir_ / (std::string("peer-") + row.className + "-" + row.title);
        fs::create_directory(log);
        Process peer =
            Start({Binary("qv-fake_peer"), folder, row.className, row.title, log}, "peer");
        ASSERT_TRUE(WaitForInstance(config_)) << Stderr("peer");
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

// Headless runs over different config folders are different devices: the demo used to hand
// over to an unrelated headless run and end with 0, leaving no frames.
TEST_F(Processes, RunsOverDifferentConfigFoldersAreDifferentDevices) {
    std::string script = WriteFile("sleep.script", "sleep 60000\n");
    Process first = Start(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_ + "1", "--config-dir", config_}),
                          "first");
    ASSERT_TRUE(WaitForInstance(config_)) << Stderr("first");
    std::string shortScript = WriteFile("short.script", "frame shown\n");
    int second = RunProgram(Quorvex({"--headless", "--screen", "240x320", "--script", shortScript,
                                     "--frames", frames_ + "2", "--config-dir", dir_ / "other"}),
                            "second");
    EXPECT_EQ(second, 3) << Stderr("second");
    EXPECT_TRUE(fs::exists(frames_ + "2/shown.png"));
    EXPECT_FALSE(fs::exists(frames_ + "1/events.log"));
}

// Finding a peer and announcing oneself used to be two steps, and of two starts at once
// both often stayed up. Each pair shares a config folder; pairs run side by side.
TEST_F(Processes, OfTwoStartsAtOnceExactlyOneStaysUp) {
    const int pairs = getenv("QV_PAIRS") ? atoi(getenv("QV_PAIRS")) : 30;
    const int together = 6;
    // Long enough that the second of a pair is searching while the first still runs, even on
    // a slow, loaded machine.
    std::string script = WriteFile("sleep.script", "sleep 2500\n");
    int doubles = 0, handedOver = 0;
    for (int round = 0; round * together < pairs; ++round) {
        std::vector<std::unique_ptr<Process>> processes;
        const int inRound = std::min(together, pairs - round * together);
        for (int p = 0; p < inRound; ++p) {
            std::string config = dir_ / ("pair-" + std::to_string(round * together + p));
            for (int k = 0; k < 2; ++k) {
                Process started = Start(Quorvex({"--headless", "--screen", "8x8", "--script",
                                                 script, "--config-dir", config}),
                                        "pair-" + std::to_string(k));
                processes.push_back(std::make_unique<Process>());
                std::swap(processes.back()->pid, started.pid);
            }
        }
        for (int p = 0; p < inRound; ++p) {
            int a = processes[2 * p]->Wait(), b = processes[2 * p + 1]->Wait();
            doubles += a == 3 && b == 3;
            handedOver += (a == 0) + (b == 0);
            EXPECT_TRUE((a == 0 && b == 3) || (a == 3 && b == 0)) << a << " and " << b;
        }
    }
    EXPECT_EQ(doubles, 0) << "of " << pairs << " pairs";
    EXPECT_EQ(handedOver, pairs);
}

// An XDG_RUNTIME_DIR that others can reach could hold a planted socket; the start says so
// and runs alone.
TEST_F(Processes, ARuntimeFolderOthersCanReachIsNotUsedAndSaysSoInOneLine) {
    fs::permissions(runtime_, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    std::string script = WriteFile("short.script", "frame shown\n");
    int code = RunProgram(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_, "--config-dir", config_}),
                          "run");
    std::string err = Stderr("run");
    EXPECT_EQ(code, 3) << err;
    EXPECT_NE(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(runtime_ + "/quorvex-headless"));
}

TEST_F(Processes, BadInputEndsWithTwoAndOneLineNamingItWritingNothing) {
    std::string badScript = WriteFile("bad.script", "down 1 1\n\nmove 2\n");
    std::string badScreen = WriteFile("screen.script", "screen 0 320\n");
    std::string badTree = WriteFile("tree.script", "tree a/b\n");
    std::string text = WriteFile("text.png", "not an image");
    // A FIFO used to block the start for good; a script far too long was read whole.
    std::string fifo = dir_ / "fifo";
    mkfifo(fifo.c_str(), 0600);
    std::string longScript = WriteFile("long.script", "wait 1\n");
    fs::resize_file(longScript, 64 << 20);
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
        {"a FIFO as image", {"--headless", "--screen", fifo}, "not a regular file"},
        {"a FIFO as script",
         {"--headless", "--screen", "240x320", "--script", fifo},
         "not a regular file"},
        {"a script over the limit",
         {"--headless", "--screen", "240x320", "--script", longScript},
         "long.script"},
        {"a negative size", {"--headless", "--screen", "-5x10"}, "WxH"},
        {"missing script",
         {"--headless", "--screen", "240x320", "--script", dir_ / "no.script"},
         "no.script"},
        {"screen side 0", {"--headless", "--screen", "240x320", "--script", badScreen}, "0 320"},
        {"tree name with a slash",
         {"--headless", "--screen", "240x320", "--script", badTree},
         "tree a/b"},
        {"dpi out of range", {"--headless", "--screen", "240x320", "--dpi", "2000"}, "--dpi"},
        {"dpi without headless", {"--dpi", "192"}, "--dpi"},
        {"portal time-out of 0", {"--portal-timeout", "0"}, "--portal-timeout"},
        {"portal time-out too long", {"--portal-timeout", "3601"}, "--portal-timeout"},
        {"portal time-out not a number", {"--portal-timeout", "1m"}, "--portal-timeout"},
        {"portal time-out missing", {"--portal-timeout"}, "--portal-timeout"},
        {"portal time-out headless",
         {"--headless", "--screen", "240x320", "--portal-timeout", "5"},
         "--portal-timeout"},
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
    EXPECT_EQ(Stderr("run"), "");
    const std::optional<Picture> touched = ReadPng(frames_ + "/touched.png");
    const std::optional<Picture> last = ReadPng(frames_ + "/last.png");
    ASSERT_TRUE(touched && last);
    EXPECT_TRUE(SamePicture("last", *touched, *last)) << "nothing happened after the frame";
    // The default lens, 120 x 160 about the stylus, changes nothing outside its box; the
    // menu bar is gone.
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (x < 40 || x >= 160 || y < 20 || y >= 180) {
                ASSERT_EQ(touched->At(x, y), headless::PatternPixel(x, y) & 0xFFFFFF)
                    << "pixel " << x << "," << y;
            }
    EXPECT_NE(touched->At(101, 100), headless::PatternPixel(101, 100) & 0xFFFFFF)
        << "the lens enlarges";
    EXPECT_TRUE(fs::exists(config_ + "/user.reg")) << "the first run makes the store";
}

TEST_F(Processes, AHeadlessRunWithoutAScriptSaysInOneLineThatItHadNoInput) {
    int code =
        RunProgram(Quorvex({"--headless", "--screen", "240x320", "--config-dir", config_}), "idle");
    EXPECT_EQ(code, 3);
    const std::string err = Stderr("idle");
    EXPECT_NE(err.find("no input"), std::string::npos) << err;
    EXPECT_NE(err.find("--script"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(Processes, WaylandWithoutXSaysThatQuorvexNeedsX11) {
    int code = RunProgram(Quorvex({"--config-dir", config_}), "wayland",
                          {"DISPLAY=", "WAYLAND_DISPLAY=wayland-0"});
    EXPECT_EQ(code, 2);
    const std::string err = Stderr("wayland");
    EXPECT_NE(err.find("needs X11"), std::string::npos) << err;
    EXPECT_NE(err.find("XWayland"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A run whose last.png could not be written used to end with 0 (and libpng's own line).
TEST_F(Processes, ARunWhoseLastScreenCannotBeWrittenEndsWithTwoSayingWhy) {
    std::string script = WriteFile("quit.script", "down 100 100\nup\n");
    fs::create_directories(frames_ + "/last.png/inside");
    int code = RunProgram(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_, "--config-dir", config_}),
                          "run");
    std::string err = Stderr("run");
    EXPECT_EQ(code, 2) << err;
    EXPECT_EQ(err, "quorvex: cannot write '" + frames_ + "/last.png': " + strerror(EISDIR) + "\n");
}

// events.log used to be opened through whatever link stood at its name.
TEST_F(Processes, AnActivationIsNotedWithoutFollowingALinkAtTheLogsName) {
    fs::create_directories(frames_ + "1");
    std::string target = WriteFile("target", "keep\n");
    fs::create_symlink(target, frames_ + "1/events.log");
    std::string script = WriteFile("sleep.script", "sleep 60000\n");
    Process first = Start(Quorvex({"--headless", "--screen", "240x320", "--script", script,
                                   "--frames", frames_ + "1", "--config-dir", config_}),
                          "first");
    ASSERT_TRUE(WaitForInstance(config_)) << Stderr("first");
    EXPECT_EQ(RunProgram(Quorvex({"--headless", "--screen", "240x320", "--config-dir", config_}),
                         "second"),
              0);
    kill(first.pid, SIGTERM);
    first.Wait();
    EXPECT_EQ(ReadWholeFile(target), "keep\n");
    EXPECT_NE(Stderr("first").find("events.log"), std::string::npos) << Stderr("first");
}

// The settings used to reset without a word when the store could not be used.
TEST_F(Processes, AStoreThatWasSetAsideIsNamedInOneLine) {
    fs::create_directories(config_);
    qv::test::WriteWholeFile(config_ + "/user.reg", "not a store\n");
    std::string script = WriteFile("quit.script", "down 100 100\nup\n");
    int code = RunProgram(
        Quorvex({"--headless", "--screen", "240x320", "--script", script, "--config-dir", config_}),
        "run");
    std::string err = Stderr("run");
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(config_ + "/user.reg"), std::string::npos) << err;
    EXPECT_NE(err.find("defaults are used"), std::string::npos) << err;
}

// `tree NAME` used to write NAME.json.tmp with a plain open: a link planted there by another
// user of a shared frames folder had its target overwritten, and a FIFO there hung the run.
TEST_F(Processes, TheWindowTreeFollowsNoPlantedLinkAndOpensNoFifo) {
    fs::create_directories(frames_);
    const std::string victim = WriteFile("victim", "keep\n");
    fs::create_symlink(victim, frames_ + "/linked.json.tmp");
    ASSERT_EQ(mkfifo((frames_ + "/piped.json.tmp").c_str(), 0600), 0);
    fs::create_symlink(victim, frames_ + "/replaced.json");
    ASSERT_EQ(RunScriptAtMost("tree linked\ntree piped\ntree replaced\nkey ctrl+Q\n",
                              std::chrono::seconds(60)),
              0)
        << Stderr("run");
    EXPECT_EQ(Stderr("run"), "");
    EXPECT_EQ(ReadWholeFile(victim), "keep\n");
    EXPECT_TRUE(fs::is_symlink(frames_ + "/linked.json.tmp")) << "what was planted stays";
    EXPECT_TRUE(fs::is_fifo(frames_ + "/piped.json.tmp"));
    for (const char* name : {"linked", "piped", "replaced"}) {
        const std::string tree = frames_ + "/" + name + ".json";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tree))) << tree;
        EXPECT_NE(ReadWholeFile(tree).find("\"class\": \"QUORVEX\""), std::string::npos) << tree;
    }
    for (const auto& entry : fs::directory_iterator(frames_))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary left: " << entry;
}

// Holds the store's lock as another program would, from a descriptor of this test process.
struct StoreLockHolder {
    explicit StoreLockHolder(const std::string& configDir) {
        fs::create_directories(configDir);
        fd = open((configDir + "/user.reg.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~StoreLockHolder() { close(fd); }
    int fd = -1;
};

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The first start (no user.reg yet) used to hang while another process held the store's
// lock. It waits a few seconds, says in one line that the settings could not be saved, and
// runs with the defaults.
TEST_F(Processes, TheFirstStartUnderAHeldStoreLockGoesOnAndSaysSoInOneLine) {
    StoreLockHolder held(config_);
    ASSERT_EQ(RunScriptAtMost("down 100 100\nup\n", std::chrono::seconds(60)), 0) << Stderr("run");
    const std::string err = Stderr("run");
    EXPECT_EQ(Lines(err), 1u) << err;
    EXPECT_EQ(
        err.rfind("quorvex: the settings could not be saved in '" + config_ + "/user.reg'", 0), 0u)
        << err;
    EXPECT_NE(err.find("held its lock"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(config_ + "/user.reg"));
}

// An options-sheet OK under a held lock used to hang, and a save that failed said nothing.
// The sheet's save is told in a message box as it closes; stderr has the one line.
TEST_F(Processes, AnOptionsSheetSaveThatCannotBeMadeIsToldInAMessageBox) {
    StoreLockHolder held(config_);
    // HELP, its first item "Options", the caption's OK; the box is dismissed with Enter.
    ASSERT_EQ(RunScriptAtMost("down 200 307\nup\nkey DOWN\nkey RETURN\ndown 225 13\nup\n"
                              "tree box\nkey RETURN\ntree after\nkey ctrl+Q\n",
                              std::chrono::seconds(90)),
              0)
        << Stderr("run");
    const std::string err = Stderr("run");
    EXPECT_EQ(Lines(err), 1u) << "said once on stderr: " << err;
    const std::string box = ReadWholeFile(frames_ + "/box.json");
    EXPECT_NE(box.find("\"text\": \"Settings not saved\""), std::string::npos) << box;
    EXPECT_NE(box.find("The settings could not be saved in '" + config_ + "/user.reg'"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("The changes apply until the program ends."), std::string::npos) << box;
    EXPECT_EQ(ReadWholeFile(frames_ + "/after.json").find("Settings not saved"), std::string::npos)
        << "one box, gone after Enter";
}

TEST_F(Processes, HelpAndVersionPrintAndEndWithZero) {
    EXPECT_EQ(RunProgram(Quorvex({"--help"}), "help"), 0);
    const std::string help = ReadWholeFile(dir_ / "help.out");
    // How to use it and leave it, where the settings are, and every exit status.
    for (const char* needed : {"--headless", "drag", "Ctrl+Q", "TapNHold", "user.reg", "Horizontal",
                               "Vertical", "Weight", "Shape", "Border", "Button", "Docking",
                               "TapNHold", "Bits", "1 when the X display went away"})
        EXPECT_NE(help.find(needed), std::string::npos) << needed << " in:\n" << help;
    EXPECT_NE(help.find(std::to_string(headless::kMaxImagePixels) + " pixels"), std::string::npos)
        << "the screen image's pixel ceiling, as enforced, in:\n"
        << help;
    EXPECT_EQ(RunProgram(Quorvex({"--version"}), "version"), 0);
    EXPECT_EQ(ReadWholeFile(dir_ / "version.out").rfind("quorvex 2.0", 0), 0u);
}

}  // namespace
}  // namespace qv::testing
