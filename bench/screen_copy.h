// The bound that headless rows are measured against: one memcpy of a screen-size 32-bit
// image, the fastest of a few, timed in the same run. Header-only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::bench {

inline double ScreenCopySeconds(int width, int height) {
    using Clock = std::chrono::steady_clock;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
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

}  // namespace qv::bench
