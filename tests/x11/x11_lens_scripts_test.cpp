// Random lens drags on the desktop, pixel for pixel against the headless display: shape,
// zoom, docking, outline and lens size drawn from a seeded generator, and paths that visit
// every edge and corner of the screen. Run on a server that draws from the program's surfaces
// (XRender) and on one without XRender, where the program sends every pixel itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/built_programs.h"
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

constexpr int kSettleMs = 10000;
constexpr int kMenuBar = 26;  // the menu bar's strip at the bottom, shown until a tap

// Every pixel its own colour, so a lens that shows a neighbour's pixel is seen.
Picture UniquePattern(int width, int height) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[size_t(y) * width + x] =
                uint32_t(x & 0xff) << 16 | uint32_t(y & 0xff) << 8 | uint32_t(x >> 8 << 4 | y >> 8);
    return p;
}

struct Lens {
    int shape, zoom, docking, border, width, height;
    int tapNHold = 0;
};

struct Script {
    Lens lens;
    std::vector<std::pair<int, int>> path;  // the first point is the stylus-down
};

// A coordinate near one end, near the other, or anywhere.
int Near(std::mt19937& random, int size) {
    switch (random() % 3) {
        case 0:
            return int(random() % 3);
        case 1:
            return size - 1 - int(random() % 3);
        default:
            return int(random() % unsigned(size));
    }
}

Script MakeScript(unsigned seed, int width, int height) {
    std::mt19937 random(seed);
    const int dockings[] = {9, 0, 1};
    Script s;
    s.lens.shape = int(random() % 4);
    s.lens.zoom = 1 + int(random() % 5);
    s.lens.docking = dockings[random() % 3];
    s.lens.border = int(random() % 2);
    s.lens.width = 8 + int(random() % unsigned(width * 3 / 4));
    s.lens.height = 8 + int(random() % unsigned(height * 3 / 4));
    // The four corners in a random order, then points near random edges.
    std::vector<std::pair<int, int>> corners = {
        {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
    std::shuffle(corners.begin(), corners.end(), random);
    // The stylus goes down above the menu bar's strip at the bottom, which shows until then.
    s.path.push_back({int(random() % unsigned(width)), int(random() % unsigned(height - 30))});
    for (const auto& corner : corners) {
        s.path.push_back(corner);
        s.path.push_back({Near(random, width), Near(random, height)});
    }
    return s;
}

std::string Store(const Lens& lens) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
                  "\"Horizontal\"=dword:%08x\n\"Vertical\"=dword:%08x\n\"Weight\"=dword:%08x\n"
                  "\"Shape\"=dword:%08x\n\"Border\"=dword:%08x\n\"Docking\"=dword:%08x\n"
                  "\"TapNHold\"=dword:%08x\n",
                  lens.width, lens.height, lens.zoom, lens.shape, lens.border, lens.docking,
                  lens.tapNHold);
    return text;
}

using qv::xtest::Xdotool;

struct ServerKind {
    const char* name;
    std::vector<std::string> extra;
};

void PrintTo(const ServerKind& kind, std::ostream* out) {
    *out << kind.name;
}

class LensScripts : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        QV_REQUIRE_PROGRAMS("Xvfb", "xdotool");
        ASSERT_TRUE(qv::test::IsBuilt("quorvex"));
    }
};

// The script run headless and on the server of that kind: every frame the same.
// `shown`, when given, is called once the server shows the first frame.
void ExpectSameFrames(const Script& script, int width, int height,
                      const std::vector<std::string>& serverOptions,
                      const std::function<void(XServer&)>& shown = {}) {
    SCOPED_TRACE("shape " + std::to_string(script.lens.shape) + " zoom " +
                 std::to_string(script.lens.zoom) + " docking " +
                 std::to_string(script.lens.docking) + " border " +
                 std::to_string(script.lens.border) + " lens " + std::to_string(script.lens.width) +
                 "x" + std::to_string(script.lens.height) + " on " + std::to_string(width) + "x" +
                 std::to_string(height));
    TempDir dir;
    const Picture pattern = UniquePattern(width, height);
    ASSERT_TRUE(qv::xtest::WritePng(dir / "screen.png", pattern));
    for (const char* config : {"headless-config", "x11-config"}) {
        fs::create_directories(dir / config);
        std::ofstream(fs::path(dir / config) / "user.reg") << Store(script.lens);
    }
    std::string lines = "frame start\n";
    for (size_t i = 0; i < script.path.size(); ++i) {
        const auto [x, y] = script.path[i];
        lines += (i == 0 ? "down " : "move ") + std::to_string(x) + " " + std::to_string(y) +
                 "\nframe f" + std::to_string(i) + "\n";
    }
    ASSERT_EQ(qv::xtest::RunHeadless(dir, lines + "up\n"), 0)
        << ReadWholeFile(dir / "headless.err");

    XServer server(width, height, 24, serverOptions);
    ASSERT_TRUE(server.ok());
    XClient client(server.name());
    client.SetRootPicture(pattern);
    Child quorvex({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "x11-config"},
                  {server.DisplayEnv()}, "/dev/null", dir / "x11.err");
    for (size_t i = 0; i < script.path.size(); ++i) {
        const auto [x, y] = script.path[i];
        std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y)};
        if (i == 0) {
            // The window must be up before the stylus goes down on it.
            ASSERT_TRUE(qv::xtest::WaitFor(
                [&] { return client.WindowOfProcess(quorvex.pid()) != 0; }, kSettleMs));
            const auto start = qv::xtest::HeadlessFrame(dir, "start");
            ASSERT_TRUE(start);
            Picture first;
            ASSERT_TRUE(qv::xtest::WaitForPicture(client, *start, kSettleMs, first))
                << qv::xtest::FirstDifference(*start, first);
            if (shown)
                shown(server);
            args.insert(args.end(), {"mousedown", "1"});
        }
        ASSERT_EQ(Xdotool(server, args), 0);
        const auto expected = qv::xtest::HeadlessFrame(dir, "f" + std::to_string(i));
        ASSERT_TRUE(expected);
        Picture shown;
        if (!qv::xtest::WaitForPicture(client, *expected, kSettleMs, shown)) {
            ADD_FAILURE() << "step " << i << " at " << x << "," << y << ": "
                          << qv::xtest::FirstDifference(*expected, shown);
            break;
        }
    }
    ASSERT_EQ(Xdotool(server, {"mouseup", "1"}), 0);
    EXPECT_EQ(quorvex.Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");
}

TEST_P(LensScripts, EveryFrameOfARandomDragIsTheHeadlessOne) {
    const struct { int width, height; } screens[] = {{240, 320}, {400, 300}};
    unsigned seed = 20;
    for (const auto& screen : screens) {
        for (int round = 0; round < 4; ++round, ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            ExpectSameFrames(MakeScript(seed, screen.width, screen.height), screen.width,
                             screen.height, GetParam().extra);
        }
    }
}

// The largest screen, with the zooms whose 16.16 reciprocal is inexact (3 and 5), at the far
// corner where the destination origin is furthest left of the screen, and docked at the far
// edge.
TEST_P(LensScripts, TheLargestScreenIsExactAtTheFarCornerForEveryInexactZoom) {
    const int w = 3840, h = 2160;
    for (int zoom : {3, 5}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        ExpectSameFrames(
            Script{{0, zoom, 9, 0, 400, 300}, {{w / 2, h / 2}, {w - 9, h - 9}, {w - 1, h - 1}}}, w,
            h, GetParam().extra);
        ExpectSameFrames(
            Script{{0, zoom, 1, 0, 600, 2160}, {{w / 2, h / 2}, {w - 1, h - 1}, {5, h - 3}}}, w, h,
            GetParam().extra);
    }
}

// The same at the far corner of screens small enough for the server to keep the capture
// enlarged, where each lens is copied from the enlargement instead of scaled.
TEST_P(LensScripts, AnEnlargedCaptureIsExactAtTheFarCornerForEveryInexactZoom) {
    const struct { int w, h, zoom; } cases[] = {{1366, 768, 3}, {800, 600, 5}};
    for (const auto& [w, h, zoom] : cases) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        ExpectSameFrames(
            Script{{0, zoom, 9, 0, 400, 300}, {{w / 2, h / 2}, {w - 9, h - 9}, {w - 1, h - 1}}}, w,
            h, GetParam().extra);
        ExpectSameFrames(
            Script{{0, zoom, 1, 0, 300, h}, {{w / 2, h / 2}, {w - 1, h - 1}, {5, h - 3}}}, w, h,
            GetParam().extra);
    }
}

// A server with no room left for the enlarged capture refuses it, and each stretch is
// scaled on the server instead, as exact.
TEST_P(LensScripts, AServerWithNoRoomForTheEnlargedCaptureStillShowsTheExactLens) {
    // 1366 x 768 enlarged twice takes 16 MiB; the server may grow by 10 MiB, room enough for
    // the screenshots (4 MiB each) and little else.
    constexpr long kRoom = 10 << 20;
    ExpectSameFrames(Script{{0, 2, 9, 0, 400, 300}, {{683, 384}, {700, 400}, {1365, 767}}}, 1366,
                     768, GetParam().extra,
                     [](XServer& server) { ASSERT_TRUE(server.LimitMemoryGrowth(kRoom)); });
}

// A window over the lens and gone again: the uncovered part is repainted with the lens as it
// was, though the server drew that lens and the program's own image of the screen lagged.
TEST_P(LensScripts, AnUncoveredLensIsRepaintedAsItWas) {
    TempDir dir;
    const Picture pattern = UniquePattern(400, 300);
    fs::create_directories(dir / "x11-config");
    std::ofstream(dir / "x11-config/user.reg") << Store(Lens{1, 3, 9, 1, 160, 120, 1});
    XServer server(400, 300, 24, GetParam().extra);
    ASSERT_TRUE(server.ok());
    XClient client(server.name());
    client.SetRootPicture(pattern);
    Child quorvex({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "x11-config"},
                  {server.DisplayEnv()}, "/dev/null", dir / "x11.err");
    ASSERT_TRUE(
        qv::xtest::WaitFor([&] { return client.WindowOfProcess(quorvex.pid()) != 0; }, kSettleMs));
    ASSERT_EQ(Xdotool(server, {"mousemove", "200", "150", "mousedown", "1", "mouseup", "1"}), 0);
    // The tap's lens, settled: the menu bar gone (the start screen differs from the pattern
    // too), something other than the pattern shown, and two shots alike.
    const Picture strip = qv::test::Crop(pattern, 0, 300 - kMenuBar, 400, kMenuBar);
    Picture before = client.Screenshot(), now;
    ASSERT_TRUE(qv::xtest::WaitFor(
        [&] {
            now = client.Screenshot();
            std::swap(before, now);
            return before == now && before != pattern &&
                   qv::test::Crop(before, 0, 300 - kMenuBar, 400, kMenuBar) == strip;
        },
        kSettleMs));
    const uint64_t cover = client.MapWindow(150, 100, 120, 90, 0xff0000);
    Picture covered;
    ASSERT_FALSE(qv::xtest::WaitForPicture(client, before, 200, covered)) << "nothing covered it";
    client.DestroyWindow(cover);
    Picture shown;
    EXPECT_TRUE(qv::xtest::WaitForPicture(client, before, kSettleMs, shown))
        << qv::xtest::FirstDifference(before, shown);
    ASSERT_EQ(Xdotool(server, {"key", "Return"}), 0);
    EXPECT_EQ(quorvex.Wait(kSettleMs), 0) << ReadWholeFile(dir / "x11.err");
}

INSTANTIATE_TEST_SUITE_P(Servers, LensScripts,
                         testing::Values(ServerKind{"render", {}},
                                         ServerKind{"no_render", {"-extension", "RENDER"}}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
