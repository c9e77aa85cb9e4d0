// The cost of one lens move: MoveLensTo between two points on a headless screen, for each
// screen size, zoom, shape and docking, beside the time of a memcpy of the bytes the move
// must write (the new lens area and the erased area, 4 bytes a pixel) measured in the same
// run. The counter bound_ratio is the move's time over that copy's (the aim: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "lens/lens.h"
#include "platform/host/host.h"
#include "shell/main_window.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fastest of a few copies of `bytes`, in seconds.
double CopySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Pixels of a lens rectangle (inclusive edges) on the screen.
int64_t AreaOnScreen(const LensRect& r, int width, int height) {
    const int64_t w = std::min(r.right + 1, width) - std::max(r.left, 0);
    const int64_t h = std::min(r.bottom + 1, height) - std::max(r.top, 0);
    return w > 0 && h > 0 ? w * h : 0;
}

// What a move from `from` to `to` must write: the new lens and the old one outside it.
int64_t PixelsWritten(const LensRect& from, const LensRect& to, int width, int height) {
    const LensRect overlap{std::max(from.left, to.left), std::max(from.top, to.top),
                           std::min(from.right, to.right), std::min(from.bottom, to.bottom)};
    const int64_t shared = overlap.left <= overlap.right && overlap.top <= overlap.bottom
                               ? AreaOnScreen(overlap, width, height)
                               : 0;
    return AreaOnScreen(to, width, height) + AreaOnScreen(from, width, height) - shared;
}

struct Case {
    int width, height, g;
    int32_t shape, docking;
};

void MoveLens(benchmark::State& state, Case c) {
    const qv::test::TempDir config("qv-bench-lens");
    appState = AppState{};
    {
        qv::host::HeadlessSession session(
            qv::test::HeadlessOptions(c.width, c.height, config.path()));
        if (!session.ok()) {
            state.SkipWithError(session.error().c_str());
            return;
        }
        if (!qv::test::StartWinMain(session)) {
            state.SkipWithError("no main window");
            return;
        }
        ShowWindow(appState.menuBar, SW_HIDE);
        LensSettings& s = appState.settings;
        s.Horizontal = c.width / 2;
        s.Vertical = c.height / 2;
        s.Weight = c.g;
        s.Shape = c.shape;
        s.Docking = c.docking;
        s.Border = 0;

        // Two points a quarter of the screen apart; docked, the band stays and is redrawn.
        const POINT points[2] = {{c.width * 3 / 8, c.height * 5 / 8},
                                 {c.width * 5 / 8, c.height * 6 / 8}};
        MoveLensTo(points[0].x, points[0].y, true);
        const LensRect first = appState.lens;
        MoveLensTo(points[1].x, points[1].y, false);
        const LensRect second = appState.lens;
        const double copy =
            CopySeconds(static_cast<size_t>(PixelsWritten(first, second, c.width, c.height)) * 4);

        int i = 0;
        const auto start = Clock::now();
        for (auto _ : state) {
            const POINT& p = points[i ^= 1];
            MoveLensTo(p.x, p.y, false);
        }
        const double each =
            std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
        state.counters["bound_ratio"] = each / copy;
        ShutDown(true);
    }
    appState = AppState{};
}

const bool registered = [] {
    const struct {
        int32_t value;
        const char* name;
    } shapes[] = {{LensShape::Rectangle, "Rectangle"},
                  {LensShape::Ellipse, "Ellipse"},
                  {LensShape::Triangle, "Triangle"},
                  {LensShape::Diamond, "Diamond"}},
      dockings[] = {{DockMode::None, "None"}, {DockMode::TopBottom, "TopBottom"}};
    // 1080 x 1920 is a portrait desktop: the default lens is taller than wide there.
    const int sizes[][2] = {{240, 320}, {1920, 1080}, {3840, 2160}, {1080, 1920}};
    for (const auto& size : sizes)
        for (int g : {2, 5})
            for (const auto& shape : shapes)
                for (const auto& docking : dockings) {
                    const std::string name = "MoveLens/" + std::to_string(size[0]) + "x" +
                                             std::to_string(size[1]) + "/" + shape.name + "/g" +
                                             std::to_string(g) + "/" + docking.name;
                    benchmark::RegisterBenchmark(
                        name.c_str(), MoveLens,
                        Case{size[0], size[1], g, shape.value, docking.value})
                        ->Unit(benchmark::kMicrosecond);
                }
    return true;
}();

}  // namespace
