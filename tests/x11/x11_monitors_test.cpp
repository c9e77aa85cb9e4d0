// Quorvex on an X screen split into monitors (RandR 1.5 monitors made with xrandr
// --setmonitor), with and without a window manager (openbox): it takes the monitor under the
// pointer as its screen, shows there exactly what the headless display shows over that
// monitor's part of the root image, covers that monitor and no other, leaves the other
// monitors as they were, and a second start on another monitor raises the first.
#include <gtest/gtest.h>

#include <cstdlib>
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

constexpr int kSettleMs = 10000;  // bound on any wait for the program to show something

std::string Binary() {
    return qv::test::BuiltProgram("quorvex");
}

#define REQUIRE_PROGRAMS(...)                                                     \
    do {                                                                          \
        QV_REQUIRE_PROGRAMS(__VA_ARGS__);                                         \
        ASSERT_TRUE(qv::test::IsBuilt("quorvex")) << Binary() << " is not built"; \
    } while (0)

struct Box {
    int x, y, width, height;
};

struct Layout {
    const char* name;
    int width, height;  // the root window
    std::vector<Box> monitors;
};

// name        root          monitors (x, y, width, height), in the server's order
const Layout kLayouts[] = {
    {"pair", 1280, 480, {{0, 0, 640, 480}, {640, 0, 640, 480}}},
    {"three", 1920, 480, {{0, 0, 640, 480}, {640, 0, 640, 480}, {1280, 0, 640, 480}}},
    {"unequal", 3200, 1080, {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}},
    {"stacked", 640, 960, {{0, 0, 640, 480}, {0, 480, 640, 480}}},
};

Picture Crop(const Picture& picture, const Box& box) {
    return qv::test::Crop(picture, box.x, box.y, box.width, box.height);
}

int RunOn(const XServer& server, const std::vector<std::string>& argv) {
    return qv::xtest::RunCommand(argv, {server.DisplayEnv()});
}

// Monitors as xrandr makes them: the first takes the server's one output, the others none.
bool SetMonitors(const XServer& server, const Layout& layout) {
    for (size_t i = 0; i < layout.monitors.size(); ++i) {
        const Box& m = layout.monitors[i];
        const auto mm = [](int pixels) { return std::to_string(pixels * 254 / 960); };  // 96 dpi
        const std::string geometry = std::to_string(m.width) + "/" + mm(m.width) + "x" +
                                     std::to_string(m.height) + "/" + mm(m.height) + "+" +
                                     std::to_string(m.x) + "+" + std::to_string(m.y);
        if (RunOn(server, {"xrandr", "--setmonitor", "M" + std::to_string(i), geometry,
                           i == 0 ? "screen" : "none"}) != 0)
            return false;
    }
    return true;
}

std::unique_ptr<Child> StartQuorvex(const XServer& server, const TempDir& dir,
                                    const std::string& name) {
    return std::make_unique<Child>(
        std::vector<std::string>{Binary(), "--config-dir", dir / (name + "-config")},
        std::vector<std::string>{server.DisplayEnv(),
                                 "QV_X11_PRESENT_LOG=" + dir / (name + ".present")},
        dir / (name + ".out"), dir / (name + ".err"));
}

uint64_t WaitForWindow(XClient& client, const Child& program) {
    uint64_t window = 0;
    qv::xtest::WaitFor(
        [&] {
            window = client.WindowOfProcess(program.pid());
            return window != 0;
        },
        kSettleMs);
    return window;
}

struct Step {
    const char* name;
    int x, y;  // in the monitor's pixels; the first step only moves the pointer there
    const char* action;
};

// A press, a drag inside, a drag past an edge of the monitor onto a neighbour (so that the
// stylus is outside the device screen, not clamped by the root's edge), and back.
std::vector<Step> StepsOn(const Layout& layout, const Box& m) {
    Step past{"past", 0, 120, "move"};
    if (m.x + m.width + 60 < layout.width)
        past.x = m.width + 60;
    else if (m.x >= 60)
        past.x = -60;
    else if (m.y + m.height + 60 < layout.height)
        past = {"past", 120, m.height + 60, "move"};
    else
        past = {"past", 120, -60, "move"};
    return {{"start", 40, 40, nullptr},
            {"down", 200, 150, "down"},
            {"drag1", 260, 190, "move"},
            past,
            {"back", 90, 300, "move"}};
}

struct Case {
    const Layout* layout;
    size_t monitor;
    bool windowManager;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.layout->name << " monitor " << c.monitor << (c.windowManager ? " openbox" : "");
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.layout->name) + "_monitor" + std::to_string(info.param.monitor) +
           (info.param.windowManager ? "_openbox" : "_bare");
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Layout& layout : kLayouts) {
        for (size_t m = 0; m < layout.monitors.size(); ++m) {
            for (bool wm : {false, true})
                cases.push_back({&layout, m, wm});
        }
    }
    return cases;
}

class OnMonitor : public testing::TestWithParam<Case> {};

TEST_P(OnMonitor, ShowsTheHeadlessFramesOfThatMonitorAndLeavesTheOthersAlone) {
    REQUIRE_PROGRAMS("Xvfb", "xdotool", "xrandr", "openbox");
    const Case& c = GetParam();
    const Layout& layout = *c.layout;
    const Box& monitor = layout.monitors[c.monitor];
    TempDir dir;
    const Picture root = qv::xtest::Pattern(layout.width, layout.height);
    const std::vector<Step> steps = StepsOn(layout, monitor);

    // The headless program over this monitor's part of the root, with the same input.
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", Crop(root, monitor)));
    std::string script = "frame start\n";
    for (const Step& step : steps) {
        if (step.action)
            // A point left of or above the window reaches the program as the unsigned 16-bit
            // halves of lParam, which is what a script line gives.
            script += std::string(step.action) + " " + std::to_string(step.x & 0xffff) + " " +
                      std::to_string(step.y & 0xffff) + "\nframe " + step.name + "\n";
    }
    script += "up\n";
    ASSERT_EQ(qv::xtest::RunHeadless(dir, script), 0) << ReadWholeFile(dir / "headless.err");

    XServer server(layout.width, layout.height);
    ASSERT_TRUE(server.ok());
    XClient client(server.name());
    ASSERT_TRUE(SetMonitors(server, layout));
    client.SetRootPicture(root);
    std::unique_ptr<Child> wm;
    if (c.windowManager) {
        wm = qv::xtest::StartWindowManager(server, client, dir.path());
        ASSERT_TRUE(wm) << "openbox did not start";
    }
    const auto at = [&](const Step& step) {
        return std::vector<std::string>{std::to_string(monitor.x + step.x),
                                        std::to_string(monitor.y + step.y)};
    };
    ASSERT_EQ(RunOn(server, {"xdotool", "mousemove", at(steps[0])[0], at(steps[0])[1]}), 0);
    auto quorvex = StartQuorvex(server, dir, "q");
    const uint64_t window = WaitForWindow(client, *quorvex);
    ASSERT_NE(window, 0u) << ReadWholeFile(dir / "q.err");

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.action) {
            std::vector<std::string> args = {"xdotool", "mousemove", at(step)[0], at(step)[1]};
            if (std::string(step.action) == "down")
                args.insert(args.end(), {"mousedown", "1"});
            ASSERT_EQ(RunOn(server, args), 0);
        }
        const auto expected = qv::xtest::HeadlessFrame(dir, step.name);
        ASSERT_TRUE(expected) << "no headless frame";
        Picture shown;
        const bool same = qv::xtest::WaitFor(
            [&] {
                shown = client.Screenshot();
                return Crop(shown, monitor) == *expected;
            },
            kSettleMs);
        if (!same) {
            qv::xtest::WritePng(dir / (std::string(step.name) + "-x11.png"), shown);
            ADD_FAILURE() << qv::xtest::FirstDifference(*expected, Crop(shown, monitor));
        }
        for (size_t other = 0; other < layout.monitors.size(); ++other) {
            const Box& o = layout.monitors[other];
            const bool overlaps = o.x < monitor.x + monitor.width && monitor.x < o.x + o.width &&
                                  o.y < monitor.y + monitor.height && monitor.y < o.y + o.height;
            if (!overlaps) {
                EXPECT_EQ(qv::xtest::FirstDifference(Crop(root, o), Crop(shown, o)), "")
                    << "monitor " << other << " changed";
            }
        }
    }

    // The presents send that monitor's pixels only: the first the whole monitor, each move
    // less than that (two quarter-screen lenses at most), never the root.
    const std::vector<uint64_t> presents = qv::xtest::PresentedBytes(dir / "q.present");
    const uint64_t monitorBytes = uint64_t(monitor.width) * monitor.height * 4;
    ASSERT_FALSE(presents.empty());
    EXPECT_EQ(presents.front(), monitorBytes);
    for (size_t i = 1; i < presents.size(); ++i)
        EXPECT_LT(presents[i], monitorBytes) << "present " << i;

    const XClient::Geometry expected{monitor.x, monitor.y, monitor.width, monitor.height};
    EXPECT_EQ(client.GeometryOf(window), expected);
    if (c.windowManager) {
        const auto state = client.WmState(window);
        EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN"), state.end());
        const long i = long(c.monitor);
        EXPECT_EQ(client.Cardinals(window, "_NET_WM_FULLSCREEN_MONITORS"),
                  (std::vector<long>{i, i, i, i}));
    }
    ASSERT_EQ(RunOn(server, {"xdotool", "mouseup", "1"}), 0);
    EXPECT_EQ(quorvex->Wait(kSettleMs), 0) << ReadWholeFile(dir / "q.err");
}

INSTANTIATE_TEST_SUITE_P(Layouts, OnMonitor, testing::ValuesIn(AllCases()), CaseName);

TEST(QuorvexOnMonitors, ASecondStartOnAnotherMonitorRaisesTheFirstAndEndsWithZero) {
    REQUIRE_PROGRAMS("Xvfb", "xdotool", "xrandr");
    const Layout& layout = kLayouts[0];
    TempDir dir;
    XServer server(layout.width, layout.height);
    ASSERT_TRUE(server.ok());
    XClient client(server.name());
    ASSERT_TRUE(SetMonitors(server, layout));
    ASSERT_EQ(RunOn(server, {"xdotool", "mousemove", "100", "100"}), 0);
    auto first = StartQuorvex(server, dir, "first");
    const uint64_t window = WaitForWindow(client, *first);
    ASSERT_NE(window, 0u) << ReadWholeFile(dir / "first.err");

    const uint64_t cover = client.MapWindow(0, 0, 640, 480, 0xff00ff);
    ASSERT_EQ(client.Stacking().back(), cover);
    ASSERT_EQ(RunOn(server, {"xdotool", "mousemove", "900", "100"}), 0);
    auto second = StartQuorvex(server, dir, "first");  // the same user
    EXPECT_EQ(second->Wait(kSettleMs), 0) << ReadWholeFile(dir / "first.err");
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return client.Stacking().back() == window; }, kSettleMs))
        << "the first instance's window is not on top";
    const XClient::Geometry onFirst{0, 0, 640, 480};
    EXPECT_EQ(client.GeometryOf(window), onFirst);
    ASSERT_TRUE(first->Running());
    ASSERT_EQ(RunOn(server, {"xdotool", "mousemove", "50", "50", "click", "1"}), 0);
    EXPECT_EQ(first->Wait(kSettleMs), 0) << ReadWholeFile(dir / "first.err");
}

}  // namespace

namespace {

// The screen turns (the X screen changes size, as RandR reports it): the window follows it,
// and the screen shows what the headless display shows after `screen W H`. (Xvfb sends no
// notice when only its monitor list changes, so the turn is the root's own.)
TEST(QuorvexOnMonitors, FollowsTheScreenWhenItTurnsAsTheHeadlessScreenLineDoes) {
    REQUIRE_PROGRAMS("Xvfb", "xdotool", "xrandr");
    const Box before{0, 0, 640, 480};
    const Box after{0, 0, 480, 640};
    TempDir dir;
    const Picture root = qv::xtest::Pattern(640, 640);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", Crop(root, before)));
    ASSERT_EQ(qv::xtest::RunHeadless(dir, "frame start\nscreen 480 640\nframe turned\n"), 3)
        << ReadWholeFile(dir / "headless.err");

    // The server's largest screen is 640 x 640; it starts at 640 x 480. (xrandr complains
    // that the one output no longer fits, and turns it off: the screen is the whole root.)
    XServer server(640, 640);
    ASSERT_TRUE(server.ok());
    XClient client(server.name());
    client.SetRootPicture(root);
    RunOn(server, {"xrandr", "--fb", "640x480"});
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return client.Screenshot().height == 480; }, kSettleMs));
    auto quorvex = StartQuorvex(server, dir, "q");
    const uint64_t window = WaitForWindow(client, *quorvex);
    ASSERT_NE(window, 0u) << ReadWholeFile(dir / "q.err");
    const auto start = qv::xtest::HeadlessFrame(dir, "start");
    ASSERT_TRUE(start);
    Picture shown;
    EXPECT_TRUE(qv::xtest::WaitFor(
        [&] {
            shown = client.Screenshot();
            return shown == *start;
        },
        kSettleMs));

    RunOn(server, {"xrandr", "--fb", "480x640"});
    const XClient::Geometry turned{after.x, after.y, after.width, after.height};
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return client.GeometryOf(window) == turned; }, kSettleMs));
    const auto expected = qv::xtest::HeadlessFrame(dir, "turned");
    ASSERT_TRUE(expected);
    const bool same = qv::xtest::WaitFor(
        [&] {
            shown = client.Screenshot();
            return shown == *expected;
        },
        kSettleMs);
    if (!same) {
        qv::xtest::WritePng(dir / "turned-x11.png", shown);
        ADD_FAILURE() << qv::xtest::FirstDifference(*expected, shown);
    }
    EXPECT_TRUE(quorvex->Running()) << ReadWholeFile(dir / "q.err");
}

}  // namespace
