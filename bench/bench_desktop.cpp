// The cost of our own desktop habits against a plain lens move of the same lens on a
// 1920 x 1080 headless screen with the start-up lens (a floating ellipse of half the
// screen's width and height), hot. Each iteration times a plain move and then the step, one
// after the other, so that both see the same machine; the row's time is the step's.
//   Desktop/1920x1080/WheelStep      one wheel notch, the zoom going 2 -> 3 -> 2 ...; the
//                                    store is written later, once, so it is not counted
//                                    (aim: move_ratio at most 2)
//   Desktop/1920x1080/InvertedMove   a move with the lens inverted, between the same points
//                                    (aim: move_ratio at most 1.2)
// move_ratio: the steps' time over the plain moves' time.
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

enum class Step { InvertedMove, WheelStep };

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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
        MoveLensTo(points[0].x, points[0].y, true);
        screen->ClearDamage();
        int i = 0;
        double plain = 0, stepped = 0;
        for (auto _ : state) {
            appState.invert = 0;
            const POINT& p = points[i ^= 1];
            auto start = Clock::now();
            MoveLensTo(p.x, p.y, false);
            plain += Since(start);
            screen->ClearDamage();
            start = Clock::now();
            if (step == Step::WheelStep) {
                ChangeZoom(i ? 1 : -1);
            } else {
                appState.invert = 1;
                const POINT& q = points[i ^= 1];
                MoveLensTo(q.x, q.y, false);
            }
            const double spent = Since(start);
            stepped += spent;
            state.SetIterationTime(spent);
            screen->ClearDamage();
        }
        state.counters["move_ratio"] = stepped / plain;
        appState.storePending = 0;
        ShutDown(true);
    }
    appState = AppState{};
}

const bool registered = [] {
    const struct {
        Step step;
        const char* name;
    } rows[] = {{Step::WheelStep, "Desktop/1920x1080/WheelStep"},
                {Step::InvertedMove, "Desktop/1920x1080/InvertedMove"}};
    for (const auto& row : rows)
        benchmark::RegisterBenchmark(row.name, DesktopStep, row.step)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
