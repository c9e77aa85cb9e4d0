// Dialog costs, headless, beside one memcpy of a screen-size image measured in the same run:
// opening the "Lens" page's twelve controls as a dialog set up to fill the screen, to its
// first presented frame (the goal: no more than 8 such copies), and one RelayoutDialog to the
// landscape places with its repaint presented (no more than 3: it repaints once).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/screen_copy.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "platform/user/window_manager.h"
#include "settings/dialog_layout.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

INT_PTR CALLBACK FillingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (int id : {1005, 1007, 1008})
            for (const char16_t* item : {u"One", u"Two", u"Three"})
                SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SHINITDLGINFO info{SHIDIM_FLAGS, dialog, 0x2D};
        SHInitDialog(&info);
        return FALSE;
    }
    return FALSE;
}

// Handles everything pending, then presents the damage (the idle step of the loop).
void PumpAndPresent() {
    MSG msg;
    while (qv::user::NextMessage(&msg, nullptr, 0, 0, true))
        DispatchMessageW(&msg);
    qv::user::WaitForInput(0);
}

// One session a run; `timed` says which stage's time is taken.
enum class Stage { Open, Relayout };

void RunDialogs(benchmark::State& state, Stage stage) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const qv::test::TempDir config("qv-bench");
    double copy = qv::bench::ScreenCopySeconds(width, height);
    double total = 0;
    for (auto _ : state) {
        Clock::time_point presented;
        qv::host::Options options =
            qv::test::HeadlessOptions(width, height, config.path(), "wait 86400000\n");
        options.onHeadlessDisplay = [&presented](qv::headless::HeadlessDisplay& display) {
            display.SetPresentHook([&presented] { presented = Clock::now(); });
        };
        qv::host::HeadlessSession session(options);
        HINSTANCE instance = session.Instance();
        HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(134), RT_DIALOG);
        auto bytes = static_cast<LPCDLGTEMPLATEW>(LoadResource(instance, found));
        // Untimed: the font library's caches fill once per process.
        if (HWND warm = CreateDialogIndirectParamW(instance, bytes, nullptr, FillingProc, 0))
            DestroyWindow(warm);
        PumpAndPresent();

        auto start = Clock::now();
        HWND dialog = CreateDialogIndirectParamW(instance, bytes, nullptr, FillingProc, 0);
        ShowWindow(dialog, SW_SHOW);
        PumpAndPresent();
        double seconds = std::chrono::duration<double>(presented - start).count();
        if (stage == Stage::Relayout) {
            start = Clock::now();
            RelayoutDialog(instance, dialog, 136);
            PumpAndPresent();
            seconds = std::chrono::duration<double>(presented - start).count();
        }
        state.SetIterationTime(seconds);
        total += seconds;
        DestroyWindow(dialog);
    }
    double mean = total / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copy * 1000;
    state.counters["copies"] = mean / copy;
}

void DialogOpenToFirstPresent(benchmark::State& state) {
    RunDialogs(state, Stage::Open);
}
void DialogRelayoutToPresent(benchmark::State& state) {
    RunDialogs(state, Stage::Relayout);
}

BENCHMARK(DialogOpenToFirstPresent)
    ->Args({240, 320})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(DialogRelayoutToPresent)
    ->Args({240, 320})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
