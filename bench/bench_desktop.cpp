// The cost of our own desktop habits against a plain lens move of the same lens, measured in
// the same run on a 1920 x 1080 headless screen with the start-up lens (a floating ellipse
// of half the screen's width and height), hot (back to back):
//   Desktop/1920x1080/WheelStep      one wheel notch, the zoom going 2 -> 3 -> 2 ...; the
//                                    store is written later, once, so it is not counted.
//                                    move_ratio: over a plain move (aim: at most 2)
//   Desktop/1920x1080/InvertedMove   a move with the lens inverted, between the same points
//                                    as the plain move. move_ratio: over it (aim: at most 1.2)
//   Desktop/1920x1080/PlainMove      the plain move the ratios are taken against
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "lens/lens.h"
#include "platform/core/screen.h"
#include "platform/host/host.h"
#include "shell/desktop_keys.h"
#include "shell/main_window.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080;

enum class Step { PlainMove, InvertedMove, WheelStep };

double& PlainMoveSeconds() {
    static double seconds = 0;
    return seconds;
}

void DesktopStep(benchmark::State& state, Step step) {
    const qv::test::TempDir config("qv-bench-desktop");
    appState = AppState{};
    {
        qv::host::HeadlessSession session(
            qv::test::HeadlessOptions(kWidth, kHeight, config.path()));
        if (!session.ok() || !qv::test::StartWinMain(session)) {
            state.SkipWithError("no main window");
            return;
        }
        ShowWindow(appState.menuBar, SW_HIDE);
        qv::Screen* screen = qv::CurrentScreen();
        const POINT points[2] = {{kWidth * 3 / 8, kHeight * 5 / 8},
                                 {kWidth * 5 / 8, kHeight * 6 / 8}};
        appState.penDown = 1;
        appState.invert = step == Step::InvertedMove ? 1 : 0;
        MoveLensTo(points[0].x, points[0].y, true);
        screen->ClearDamage();
        int i = 0;
        const auto start = Clock::now();
        for (auto _ : state) {
            if (step == Step::WheelStep) {
                ChangeZoom((i ^= 1) ? 1 : -1);
            } else {
                const POINT& p = points[i ^= 1];
                MoveLensTo(p.x, p.y, false);
            }
            screen->ClearDamage();
        }
        const double each = std::chrono::duration<double>(Clock::now() - start).count() /
                            static_cast<double>(state.iterations());
        if (step == Step::PlainMove)
            PlainMoveSeconds() = each;
        else if (PlainMoveSeconds() > 0)
            state.counters["move_ratio"] = each / PlainMoveSeconds();
        appState.storePending = 0;
        ShutDown(true);
    }
    appState = AppState{};
}

const bool registered = [] {
    const struct {
        Step step;
        const char* name;
    } rows[] = {{Step::PlainMove, "Desktop/1920x1080/PlainMove"},
                {Step::WheelStep, "Desktop/1920x1080/WheelStep"},
                {Step::InvertedMove, "Desktop/1920x1080/InvertedMove"}};
    for (const auto& row : rows)
        benchmark::RegisterBenchmark(row.name, DesktopStep, row.step)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
