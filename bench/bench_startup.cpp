// Start-up cost: from the start of a run to the first presented frame, headless over the
// generated pattern, beside the time of one memcpy of a screen-size image measured in the
// same run (the goal: no more than 10 such copies); and the peak memory of the real program
// on a 3840 x 2160 screen against three screen-size images plus 40 MiB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/screen_copy.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "shell/app_state.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void StartupToFirstPresent(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const qv::test::TempDir config("qv-bench");
    double copy = qv::bench::ScreenCopySeconds(width, height);
    double total = 0;
    auto makeOptions = [&](Clock::time_point& firstPresent) {
        qv::host::Options options = qv::test::HeadlessOptions(width, height, config.path());
        options.onHeadlessDisplay = [&firstPresent](qv::headless::HeadlessDisplay& display) {
            display.SetPresentHook([&display, &firstPresent] {
                if (display.PresentCount() == 1)
                    firstPresent = Clock::now();
            });
        };
        return options;
    };
    // One run first, untimed: the font library's caches are loaded once per process.
    Clock::time_point start, firstPresent;
    appState = {};
    qv::host::Run(makeOptions(firstPresent), WinMain);
    for (auto _ : state) {
        appState = {};
        start = Clock::now();
        // The script is empty: the run ends at its first wait for input, after the first frame.
        qv::host::Run(makeOptions(firstPresent), WinMain);
        double seconds = std::chrono::duration<double>(firstPresent - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    appState = {};
    double mean = total / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copy * 1000;
    state.counters["copies"] = mean / copy;
}
// 240 x 320 shows the part of start-up that does not grow with the screen.
BENCHMARK(StartupToFirstPresent)
    ->Args({240, 320})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The program as a user starts it, in a process of its own; its high-water resident size.
// The high-water resident size of a live process's own memory, in KiB (0 once it is gone).
// Not the rusage of wait4: a child started by posix_spawn or fork is charged the resident
// size of this benchmark process, which it shares until it runs the program.
long HighWaterKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

void PeakMemory(benchmark::State& state) {
    const int width = 3840, height = 2160;
    std::string binary = fs::read_symlink("/proc/self/exe").parent_path() / "quorvex";
    const qv::test::TempDir config("qv-bench");
    // Real time passes after the first frame, so the process is alive to be read.
    const std::string script = config / "linger.script";
    qv::test::WriteWholeFile(script, "sleep 300\n");
    double peakMiB = 0;
    for (auto _ : state) {
        std::vector<std::string> args = {
            binary,         "--headless",
            "--screen",     std::to_string(width) + "x" + std::to_string(height),
            "--script",     script,
            "--config-dir", config.path()};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start quorvex");
            break;
        }
        long peak = 0;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            peak = std::max(peak, HighWaterKiB(pid));
            usleep(2000);
        }
        peakMiB = static_cast<double>(peak) / 1024.0;
    }
    double screenMiB = static_cast<double>(width) * height * 4 / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peakMiB;
    state.counters["budget_MiB"] = 3 * screenMiB + 40;
    state.counters["peak_over_budget"] = peakMiB / (3 * screenMiB + 40);
}
BENCHMARK(PeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
