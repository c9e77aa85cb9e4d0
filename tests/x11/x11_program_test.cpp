// The real program on a private Xvfb, driven by xdotool and judged by screenshots: it shows
// what the headless display shows for the same screen and input, a second start raises the
// first and ends with 0, a dying server ends it with one line and the store untouched, a
// lens move sends about the lens's pixels, not the screen's, and the help page and the About
// box's links reach the desktop's opener (a recording one), with full screen left for
// Content until the user is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/built_programs.h"
#include "tests/support/recording_opener.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

namespace {

namespace fs = std::filesystem;
using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::xtest::Child;
using qv::xtest::Picture;
using qv::xtest::XClient;
using qv::xtest::XServer;

constexpr int kSettleMs = 10000;  // bound on any wait for the program to show something

std::string Binary() {
    return qv::test::BuiltProgram("quorvex");
}

std::map<std::string, std::string> FolderContents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[entry.path().string()] = entry.is_regular_file() ? ReadWholeFile(entry.path()) : "";
    return files;
}

// The program on the X server, with its own config folder; ended (if still running) at
// the end of the test.
struct Running {
    std::unique_ptr<Child> child;
    std::string errFile;
    Running(const XServer& server, const TempDir& dir, const std::string& name,
            const std::vector<std::string>& env = {}) {
        errFile = dir / (name + ".err");
        std::vector<std::string> all = {server.DisplayEnv()};
        all.insert(all.end(), env.begin(), env.end());
        child = std::make_unique<Child>(
            std::vector<std::string>{Binary(), "--config-dir", dir / (name + "-config")}, all,
            dir / (name + ".out"), errFile);
    }
};

// Waits until the program's main window owns the instance selection and is mapped; its
// id, or 0.
uint64_t WaitForMainWindow(XClient& client) {
    uint64_t window = 0;
    qv::xtest::WaitFor(
        [&] {
            const uint64_t owner = client.InstanceOwner();
            const auto stacking = client.Stacking();
            if (owner && std::find(stacking.begin(), stacking.end(), owner) != stacking.end())
                window = owner;
            return window != 0;
        },
        kSettleMs);
    return window;
}

using qv::xtest::Xdotool;

// The window's state carries _NET_WM_STATE_FULLSCREEN.
bool FullScreen(XClient& client, uint64_t window) {
    const std::vector<std::string> state = client.WmState(window);
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN") != state.end();
}

// What every test here needs: Xvfb, xdotool, the built program and a folder of its own; and
// what most start with: a private server, a connection to it, and the program on it with
// its main window shown (Start).
class QuorvexOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_PROGRAMS("Xvfb", "xdotool");
        ASSERT_TRUE(qv::test::IsBuilt("quorvex")) << Binary() << " is not built";
    }

    void Start(int width = 240, int height = 320, const std::vector<std::string>& env = {}) {
        server = std::make_unique<XServer>(width, height);
        ASSERT_TRUE(server->ok());
        client = std::make_unique<XClient>(server->name());
        ASSERT_TRUE(client->ok());
        quorvex = std::make_unique<Running>(*server, dir, "q", env);
        window = WaitForMainWindow(*client);
        ASSERT_NE(window, 0u) << ReadWholeFile(quorvex->errFile);
    }

    // As Start, with openbox managing the windows; the window is found once full screen, and
    // ready for keys once openbox gave it the keyboard (the program asks nothing of its own
    // there, and keys before that go elsewhere).
    void StartUnderWindowManager() {
        QV_REQUIRE_PROGRAMS("openbox");
        server = std::make_unique<XServer>(240, 320);
        ASSERT_TRUE(server->ok());
        client = std::make_unique<XClient>(server->name());
        ASSERT_TRUE(client->ok());
        wm = qv::xtest::StartWindowManager(*server, *client, dir.path());
        ASSERT_TRUE(wm) << "openbox did not start";
        quorvex = std::make_unique<Running>(*server, dir, "q");
        // Framed, the window is no child of the root: it is found by the instance selection.
        ASSERT_TRUE(qv::xtest::WaitFor(
            [&] {
                return (window = client->InstanceOwner()) != 0 && FullScreen(*client, window) &&
                       client->Focus() == window;
            },
            kSettleMs))
            << ReadWholeFile(quorvex->errFile);
    }

    TempDir dir;
    std::unique_ptr<XServer> server;
    std::unique_ptr<XClient> client;
    std::unique_ptr<Running> quorvex;
    std::unique_ptr<Child> wm;
    uint64_t window = 0;
};

TEST_F(QuorvexOnX11, ShowsTheFramesOfTheHeadlessDisplayForTheSameDrag) {
    const Picture pattern = qv::xtest::Pattern(240, 320);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));

    // Each step: the stylus input, as a script line and as xdotool arguments, then a frame.
    struct Step {
        const char* name;
        const char* script;
        std::vector<std::string> xdotool;
    };
    const std::vector<Step> steps = {
        {"start", "", {}},
        {"down", "down 100 150", {"mousemove", "100", "150", "mousedown", "1"}},
        {"drag1", "move 120 170", {"mousemove", "120", "170"}},
        {"drag2", "move 60 200", {"mousemove", "60", "200"}},
        {"drag3", "move 200 40", {"mousemove", "200", "40"}},
    };
    std::string script;
    for (const Step& step : steps)
        script += std::string(step.script) + "\nframe " + step.name + "\n";
    script += "up\n";
    ASSERT_EQ(qv::xtest::RunHeadless(dir, script), 0) << ReadWholeFile(dir / "headless.err");

    XServer desktop(240, 320);
    ASSERT_TRUE(desktop.ok());
    XClient screenshots(desktop.name());
    screenshots.SetRootPicture(pattern);
    Running onX11(desktop, dir, "x11");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.xdotool.empty()) {
            ASSERT_EQ(Xdotool(desktop, step.xdotool), 0);
        }
        const auto expected = qv::xtest::HeadlessFrame(dir, step.name);
        ASSERT_TRUE(expected) << "no headless frame";
        Picture shown;
        if (!qv::xtest::WaitForPicture(screenshots, *expected, kSettleMs, shown))
            ADD_FAILURE() << qv::test::SamePicture(step.name, *expected, shown).message();
    }
    ASSERT_EQ(Xdotool(desktop, {"mouseup", "1"}), 0);
    EXPECT_EQ(onX11.child->Wait(kSettleMs), 0) << ReadWholeFile(onX11.errFile);
}

// The desktop's Xft.dpi is the display's resolution, as --dpi is headless: at 192 dpi the
// strips, their text, the caption and the dialog's body are the headless frames' pixels.
TEST_F(QuorvexOnX11, FollowsTheDesktopsXftDpiAsTheHeadlessDisplayFollowsItsDpi) {
    QV_REQUIRE_PROGRAMS("xrdb");
    const Picture pattern = qv::xtest::Pattern(480, 640);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));
    ASSERT_EQ(
        qv::xtest::RunHeadless(dir, "frame start\nkey ctrl+A\nframe about\n", {"--dpi", "192"}), 3)
        << ReadWholeFile(dir / "headless.err");

    XServer desktop(480, 640);
    ASSERT_TRUE(desktop.ok());
    qv::test::WriteWholeFile(dir / "resources", "Xft.dpi: 192\n");
    ASSERT_EQ(qv::xtest::RunCommand({"xrdb", "-merge", dir / "resources"}, {desktop.DisplayEnv()}),
              0);
    XClient screenshots(desktop.name());
    screenshots.SetRootPicture(pattern);
    Running onX11(desktop, dir, "x11");
    for (const char* frame : {"start", "about"}) {
        SCOPED_TRACE(frame);
        if (std::string(frame) == "about") {
            ASSERT_EQ(Xdotool(desktop, {"key", "ctrl+a"}), 0);
        }
        const auto expected = qv::xtest::HeadlessFrame(dir, frame);
        ASSERT_TRUE(expected) << "no headless frame";
        Picture shown;
        if (!qv::xtest::WaitForPicture(screenshots, *expected, kSettleMs, shown))
            ADD_FAILURE() << qv::test::SamePicture(frame, *expected, shown).message();
    }
    ASSERT_EQ(Xdotool(desktop, {"key", "Return", "ctrl+q"}), 0);
    EXPECT_EQ(onX11.child->Wait(kSettleMs), 0) << ReadWholeFile(onX11.errFile);
}

TEST_F(QuorvexOnX11, ASecondStartRaisesTheFirstAndEndsWithZero) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint64_t cover = client->MapWindow(0, 0, 240, 320, 0xff00ff);
    ASSERT_EQ(client->Stacking().back(), cover);
    Running second(*server, dir, "q");  // the same config folder: the same user
    EXPECT_EQ(second.child->Wait(kSettleMs), 0) << ReadWholeFile(second.errFile);
    EXPECT_EQ(ReadWholeFile(second.errFile), "") << "the first answered: nothing to say";
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return client->Stacking().back() == window; }, kSettleMs))
        << "the first instance's window is not on top";
    EXPECT_EQ(client->InstanceOwner(), window);
    ASSERT_TRUE(quorvex->child->Running());

    // Still answering: a tap ends it (tap and hold is off by default).
    ASSERT_EQ(Xdotool(*server, {"mousemove", "50", "50", "click", "1"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

// Any client may own the selection and announce Quorvex's class and title: the start hands
// over to it as to an instance (ends with 0), but says in one line that it did not answer.
TEST_F(QuorvexOnX11, AStartHandedToAnOwnerThatDoesNotAnswerSaysSo) {
    XServer server(240, 320);
    ASSERT_TRUE(server.ok());
    XClient impostor(server.name());
    const uint64_t fake = impostor.ClaimInstanceSelection("QUORVEX", "Quorvex");
    Running start(server, dir, "q");
    EXPECT_EQ(start.child->Wait(kSettleMs), 0) << ReadWholeFile(start.errFile);
    const std::string said = ReadWholeFile(start.errFile);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("quorvex: the instance that holds display " + server.name(), 0), 0u)
        << said;
    EXPECT_NE(said.find("did not answer as Quorvex does"), std::string::npos) << said;
    EXPECT_EQ(impostor.InstanceOwner(), fake);
}

// Finding a peer and announcing oneself used to be two steps, and of two starts at once
// both stayed up in 11 of 20 trials. Now one ends with 0 and the other runs on.
TEST_F(QuorvexOnX11, OfTwoStartsAtOnceExactlyOneStaysUp) {
    const int pairs = std::getenv("QV_PAIRS") ? std::atoi(std::getenv("QV_PAIRS")) : 20;
    XServer server(240, 320);
    ASSERT_TRUE(server.ok());
    int doubles = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        const std::string name = "pair-" + std::to_string(pair);
        Running a(server, dir, name), b(server, dir, name);
        std::optional<int> ended;
        qv::xtest::WaitFor(
            [&] {
                ended = !a.child->Running() ? a.child->Wait(0) : b.child->Wait(0);
                return ended.has_value();
            },
            kSettleMs);
        if (!ended) {
            ++doubles;
            continue;
        }
        EXPECT_EQ(*ended, 0) << ReadWholeFile(a.errFile) << ReadWholeFile(b.errFile);
        qv::xtest::SleepMs(50);
        EXPECT_NE(a.child->Running(), b.child->Running()) << "pair " << pair;
    }
    EXPECT_EQ(doubles, 0) << "of " << pairs << " pairs";
}

// Task switchers show the program's icon: the 32 x 32 image of the resource icon, opaque
// where it is drawn and clear elsewhere.
TEST_F(QuorvexOnX11, ItsWindowCarriesTheResourceIconForTaskSwitchers) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint32_t> icon = client->WmIcon(window);
    ASSERT_EQ(icon.size(), 2u + 32 * 32);
    EXPECT_EQ(icon[0], 32u);
    EXPECT_EQ(icon[1], 32u);
    size_t opaque = 0;
    for (size_t i = 2; i < icon.size(); ++i) {
        const uint32_t alpha = icon[i] >> 24;
        ASSERT_TRUE(alpha == 0 || alpha == 0xFF) << "pixel " << i - 2;
        opaque += alpha == 0xFF;
    }
    EXPECT_GT(opaque, 32u * 32 / 4) << "the icon is drawn";
}

// A window manager's close button on a window without WM_DELETE_WINDOW kills the client's
// connection, and the program ended as if the server had died; now it closes like OK.
TEST_F(QuorvexOnX11, ClosingItsWindowFromTheDesktopEndsItWithZero) {
    ASSERT_NO_FATAL_FAILURE(Start());
    client->SendDeleteWindow(window);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
    EXPECT_EQ(ReadWholeFile(quorvex->errFile), "");
}

TEST_F(QuorvexOnX11, EndsWithOneLineAndTheStoreUntouchedWhenTheServerDies) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string name = server->name();
    ASSERT_EQ(
        Xdotool(*server, {"mousemove", "100", "100", "mousedown", "1", "mousemove", "110", "120"}),
        0);
    client.reset();
    const auto store = FolderContents(dir / "q-config");
    server->Kill(SIGKILL);
    const auto status = quorvex->child->Wait(kSettleMs);
    ASSERT_TRUE(status) << "still running";
    EXPECT_NE(*status, 0);
    EXPECT_EQ(ReadWholeFile(quorvex->errFile),
              "quorvex: lost the connection to the X display " + name + "\n");
    EXPECT_EQ(FolderContents(dir / "q-config"), store);
}

TEST_F(QuorvexOnX11, SendsAboutTheLensAreaPerMoveAndNotTheScreen) {
    struct Lens {
        int width;
        int height;
    };
    // Rectangles, so that the lens covers exactly width x height pixels.
    const Lens lenses[] = {{80, 64}, {300, 200}};
    const int dx = 9, dy = 5;
    for (const Lens& lens : lenses) {
        SCOPED_TRACE(std::to_string(lens.width) + "x" + std::to_string(lens.height));
        TempDir folder;  // a fresh store per lens
        fs::create_directories(folder / "q-config");
        char reg[256];
        std::snprintf(reg, sizeof reg,
                      "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
                      "\"Horizontal\"=dword:%08x\n\"Vertical\"=dword:%08x\n"
                      "\"Shape\"=dword:00000000\n",
                      lens.width, lens.height);
        std::ofstream(folder / "q-config/user.reg") << reg;
        XServer server(640, 480);
        ASSERT_TRUE(server.ok());
        XClient client(server.name());
        client.SetRootPicture(qv::xtest::Pattern(640, 480));
        const std::string log = folder / "present.log";
        Running quorvex(server, folder, "q", {"QV_X11_PRESENT_LOG=" + log});
        ASSERT_NE(WaitForMainWindow(client), 0u) << ReadWholeFile(quorvex.errFile);

        size_t lines = 0;
        auto settle = [&](size_t before) {
            // New presents, then a screen that no longer changes.
            EXPECT_TRUE(qv::xtest::WaitFor(
                [&] {
                    lines = qv::xtest::PresentedBytes(log).size();
                    return lines > before;
                },
                kSettleMs));
            Picture a = client.Screenshot(), b;
            qv::xtest::WaitFor(
                [&] {
                    b = client.Screenshot();
                    std::swap(a, b);
                    return a == b;
                },
                kSettleMs);
        };
        settle(0);
        ASSERT_EQ(Xdotool(server, {"mousemove", "300", "200", "mousedown", "1"}), 0);
        settle(lines);
        const uint64_t screenBytes = 640u * 480 * 4;
        const uint64_t lensBytes = uint64_t(lens.width) * lens.height * 4;
        const uint64_t boundBytes = uint64_t(lens.width + dx + 2) * (lens.height + dy + 2) * 4;
        for (int move = 1; move <= 4; ++move) {
            const size_t before = lines;
            ASSERT_EQ(Xdotool(server, {"mousemove", std::to_string(300 + move * dx),
                                       std::to_string(200 + move * dy)}),
                      0);
            settle(before);
            const std::vector<uint64_t> presents = qv::xtest::PresentedBytes(log);
            const uint64_t sent =
                std::accumulate(presents.begin() + ptrdiff_t(before), presents.end(), uint64_t(0));
            EXPECT_GE(sent, lensBytes) << "move " << move;
            EXPECT_LE(sent, boundBytes) << "move " << move << " (screen: " << screenBytes << ")";
        }
        ASSERT_EQ(Xdotool(server, {"mouseup", "1"}), 0);
        EXPECT_EQ(quorvex.child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex.errFile);
    }
}

std::string HelpPage() {
    return fs::canonical(fs::path(QV_BINARY_DIR) / "share/quorvex/Quorvex.htm").string();
}

TEST_F(QuorvexOnX11, ContentLeavesFullScreenForTheHelpPageUntilTheUserIsBack) {
    qv::test::RecordingOpener opener;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return FullScreen(*client, window); }, kSettleMs));
    // HELP (the menu bar's right half), then "Content" past "Options" and the separator.
    ASSERT_EQ(Xdotool(*server, {"mousemove", "200", "307", "click", "1", "sleep", "0.2", "key",
                                "Down", "key", "Down", "key", "Return"}),
              0);
    std::vector<qv::test::Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].args, std::vector<std::string>{HelpPage()});
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return !FullScreen(*client, window); }, kSettleMs));
    qv::xtest::SleepMs(300);
    EXPECT_FALSE(FullScreen(*client, window)) << "it stays out of full screen meanwhile";
    // Back at Quorvex: a key (it does nothing itself with tap-and-hold off) and the paint
    // that follows puts it in full screen again.
    ASSERT_EQ(Xdotool(*server, {"key", "x"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return FullScreen(*client, window); }, kSettleMs));
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

TEST_F(QuorvexOnX11, F1AndTheAboutBoxsLinksReachTheOpenerAsOneArgumentEach) {
    qv::test::RecordingOpener opener;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return FullScreen(*client, window); }, kSettleMs));
    ASSERT_EQ(Xdotool(*server, {"key", "F1"}), 0);
    ASSERT_EQ(opener.WaitFor(1).size(), 1u);
    EXPECT_TRUE(FullScreen(*client, window)) << "F1 does not leave full screen";
    // The About box; its web link is tapped, its mail link reached by Tab and Enter.
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+a", "sleep", "0.3", "mousemove", "60", "82", "click",
                                "1", "sleep", "0.3", "key", "Tab", "key", "Tab", "key", "Return"}),
              0);
    std::vector<qv::test::Opening> openings = opener.WaitFor(3);
    ASSERT_EQ(openings.size(), 3u);
    std::vector<std::vector<std::string>> args;
    for (const qv::test::Opening& o : openings)
        args.push_back(o.args);
    std::sort(args.begin(), args.end());
    EXPECT_EQ(args, (std::vector<std::vector<std::string>>{
                        {HelpPage()},
                        {"https://veltrane.example"},
                        {"mailto:help@veltrane.example?subject=Quorvex2"}}));
    // The caption's OK (the right end of the task bar) closes the box; full screen is back.
    ASSERT_EQ(Xdotool(*server, {"mousemove", "225", "13", "click", "1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return FullScreen(*client, window); }, kSettleMs));
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

// Under a window manager a dialog that fills the screen keeps the window full screen,
// unframed, over the whole monitor; it used to leave full screen and get decorated, pushed
// down and off the monitor by the title bar.
TEST_F(QuorvexOnX11, ADialogThatFillsTheScreenKeepsTheWindowFullScreenUnderAWindowManager) {
    ASSERT_NO_FATAL_FAILURE(StartUnderWindowManager());
    const XClient::Geometry monitor{0, 0, 240, 320};
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+a"}), 0);
    // Time for the box to open.
    qv::xtest::SleepMs(500);
    EXPECT_TRUE(FullScreen(*client, window));
    EXPECT_EQ(client->GeometryOf(window), monitor);
    ASSERT_EQ(Xdotool(*server, {"key", "Return"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return FullScreen(*client, window); }, kSettleMs));
    EXPECT_EQ(client->GeometryOf(window), monitor);
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

// A manager that resets the state set before the map as it takes the window in (sway's
// XWayland one does when it sees the window late) still makes the window full screen: the
// program asks for it again once the window is mapped.
TEST_F(QuorvexOnX11, TheWindowIsFullScreenUnderAManagerThatForgetsTheStateSetBeforeTheMap) {
    server = std::make_unique<XServer>(240, 320);
    ASSERT_TRUE(server->ok());
    client = std::make_unique<XClient>(server->name());
    ASSERT_TRUE(client->ok());
    qv::xtest::ForgetfulWindowManager manager(server->name());
    ASSERT_TRUE(manager.ok());
    quorvex = std::make_unique<Running>(*server, dir, "q");
    EXPECT_TRUE(qv::xtest::WaitFor(
        [&] { return (window = client->InstanceOwner()) != 0 && FullScreen(*client, window); },
        kSettleMs))
        << ReadWholeFile(quorvex->errFile);
    EXPECT_EQ(client->GeometryOf(window), (XClient::Geometry{0, 0, 240, 320}));
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

// With a window manager, "Content" minimises the window so that the help page has the
// monitor; the user's way back (here the task list's activation) shows it full screen.
TEST_F(QuorvexOnX11, ContentMinimisesTheWindowUntilTheUserBringsItBack) {
    qv::test::RecordingOpener opener;
    ASSERT_NO_FATAL_FAILURE(StartUnderWindowManager());
    const auto hidden = [&] {
        const std::vector<std::string> state = client->WmState(window);
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN") != state.end();
    };
    EXPECT_FALSE(hidden());
    ASSERT_EQ(Xdotool(*server, {"key", "F10", "sleep", "0.2", "key", "Down", "key", "Return"}), 0);
    ASSERT_EQ(opener.WaitFor(1).size(), 1u);
    EXPECT_TRUE(qv::xtest::WaitFor(hidden, kSettleMs));
    ASSERT_EQ(Xdotool(*server, {"windowactivate", std::to_string(window)}), 0);
    EXPECT_TRUE(
        qv::xtest::WaitFor([&] { return !hidden() && FullScreen(*client, window); }, kSettleMs));
    ASSERT_EQ(Xdotool(*server, {"key", "ctrl+q"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

// The click that brings Quorvex back after another window had the keyboard only activates
// it: in one-gesture mode it used to be taken as a touch and lift and end the program.
TEST_F(QuorvexOnX11, TheClickThatActivatesTheWindowIsNoTouch) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The program gives its window the keyboard after it showed it; only then can another
    // window take it away.
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return client->Focus() == window; }, kSettleMs));
    const uint64_t other = client->MapWindow(0, 0, 50, 50, 0x00FF00);
    ASSERT_EQ(Xdotool(*server, {"windowfocus", "--sync", std::to_string(other)}), 0);
    qv::xtest::SleepMs(200);
    ASSERT_EQ(Xdotool(*server, {"mousemove", "120", "160", "click", "1"}), 0);
    qv::xtest::SleepMs(500);
    EXPECT_TRUE(quorvex->child->Running()) << "the activating click ended Quorvex";
    // The next tap is the stylus's: touch and lift end the run.
    ASSERT_EQ(Xdotool(*server, {"click", "1"}), 0);
    EXPECT_EQ(quorvex->child->Wait(kSettleMs), 0) << ReadWholeFile(quorvex->errFile);
}

// The menu entry's StartupWMClass names the class the desktop sees on the window.
TEST_F(QuorvexOnX11, TheWindowsClassIsTheMenuEntrysStartupWMClass) {
    QV_REQUIRE_PROGRAMS("xprop");
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string entry =
        ReadWholeFile(std::string(QV_SOURCE_DIR) + "/resources/quorvex.desktop");
    const size_t at = entry.find("StartupWMClass=");
    ASSERT_NE(at, std::string::npos);
    const std::string wmClass = entry.substr(at + 15, entry.find('\n', at) - at - 15);
    Child xprop({"xprop", "-id", std::to_string(window), "WM_CLASS"}, {server->DisplayEnv()},
                dir / "xprop.out", dir / "xprop.err");
    ASSERT_EQ(xprop.Wait(kSettleMs), 0) << ReadWholeFile(dir / "xprop.err");
    EXPECT_EQ(ReadWholeFile(dir / "xprop.out"),
              "WM_CLASS(STRING) = \"quorvex\", \"" + wmClass + "\"\n");
}

}  // namespace
