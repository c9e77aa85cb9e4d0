// Quorvex's start on a Wayland desktop (headless sway with XWayland and the wlr portal), in
// one run:
//   WaylandStartup/<W>x<H>   from the start of the process to its first presented frame (the
//       present log's clock); counter portal_ms = the median of the portal's own answer to
//       one Screenshot request by the same client code (qv-portal_shot), measured in the same
//       run, and over_portal_ms = the start's median less it: what Quorvex adds to the
//       portal's wait (aim: small, since the request starts first and the rest overlaps it).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/portal/desktop.h"
#include "tests/support/built_programs.h"

namespace {

uint64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The clock of the first "present" line in the log, or 0.
uint64_t FirstPresent(const std::string& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string what;
        uint64_t bytes = 0, at = 0;
        int rects = 0;
        if (words >> what >> bytes >> rects >> at && what == "present")
            return at;
    }
    return 0;
}

void WaylandStartup(benchmark::State& state, int w, int h) {
    const qv::wltest::PortalFileLock portalFile;
    qv::wltest::Desktop desktop({{qv::test::Picture(w, h, 0x336699)}, 1, {}});
    if (!desktop.ok()) {
        state.SkipWithError("the Wayland desktop did not start");
        return;
    }
    std::vector<double> starts, portal;
    for (auto _ : state) {
        const std::string out = desktop.Path("shot.out");
        qv::xtest::Child shot(desktop.AsUser({desktop.Program("qv-portal_shot")}),
                              desktop.Environment(), out);
        if (shot.Wait(60000) != 0) {
            state.SkipWithError("the portal gave no picture");
            break;
        }
        portal.push_back(std::stod(qv::test::ReadWholeFile(out)));

        const std::string log = desktop.Path("presents.log");
        unlink(log.c_str());
        std::vector<std::string> env = desktop.Environment();
        env.push_back("QV_X11_PRESENT_LOG=" + log);
        const uint64_t started = MonotonicMicroseconds();
        qv::xtest::Child quorvex(
            desktop.AsUser({desktop.Program("quorvex"), "--config-dir", desktop.Path("config")}),
            env);
        uint64_t shown = 0;
        qv::xtest::WaitFor([&] { return (shown = FirstPresent(log)) != 0; }, 60000);
        if (!shown) {
            state.SkipWithError("no first frame");
            break;
        }
        const double spent = double(shown - started) / 1e6;
        state.SetIterationTime(spent);
        starts.push_back(spent * 1e3);
        quorvex.Kill(SIGTERM);
        quorvex.Wait(5000);
    }
    state.counters["median_ms"] = Median(starts);
    state.counters["portal_ms"] = Median(portal);
    state.counters["over_portal_ms"] = Median(starts) - Median(portal);
}

BENCHMARK_CAPTURE(WaylandStartup, 1920x1080, 1920, 1080)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
