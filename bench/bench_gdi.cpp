// The lens's stretch: a whole background capture enlarged five times through a 100 x 100
// clip, on a 240 x 320 screen and on a 3840 x 2160 one. The cost must follow the clipped
// pixels, so both sizes take about the same time; the copy of the clip's bytes row by row is
// the bound each is measured against (copy_bound_ns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/api/gdi.h"
#include "platform/core/handles.h"
#include "platform/core/screen.h"
#include "platform/gdi/gdi_internal.h"

namespace {

constexpr int kZoom = 5;
constexpr int kClipSide = 100;
// The clip's top left on every screen size, inside the smallest screen.
constexpr int kClipX = 70;
constexpr int kClipY = 110;

// The time of one row-by-row copy of the clip's bytes, measured once.
double CopyBoundSeconds() {
    static const double seconds = [] {
        std::vector<uint32_t> from(kClipSide * kClipSide, 1), to(kClipSide * kClipSide);
        constexpr int kRounds = 20000;
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            for (int y = 0; y < kClipSide; ++y)
                std::memcpy(&to[y * kClipSide], &from[y * kClipSide], kClipSide * 4);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        return spent.count() / kRounds;
    }();
    return seconds;
}

void BM_StretchBltThroughClip(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto screen = std::make_unique<qv::Screen>(width, height);
    qv::SetCurrentScreen(screen.get());
    pixman_region32_t visible;
    pixman_region32_init_rect(&visible, 0, 0, width, height);
    HDC dc = qv::gdi::CreateScreenContext(0, 0, &visible);
    HBITMAP capture = CreateCompatibleBitmap(dc, width, height);
    HDC captureDc = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(captureDc, capture);
    BitBlt(captureDc, 0, 0, width, height, nullptr, 0, 0, WHITENESS);
    HRGN clip = CreateRectRgn(kClipX, kClipY, kClipX + kClipSide, kClipY + kClipSide);
    // The anchor at the clip's centre stays in place, as for a floating lens.
    const int anchorX = kClipX + kClipSide / 2, anchorY = kClipY + kClipSide / 2;
    for (auto _ : state) {
        SelectClipRgn(dc, clip);
        StretchBlt(dc, (1 - kZoom) * anchorX, (1 - kZoom) * anchorY, kZoom * width, kZoom * height,
                   captureDc, 0, 0, width, height, SRCCOPY);
        SelectClipRgn(dc, nullptr);
        screen->ClearDamage();
    }
    state.counters["clipped_px"] = kClipSide * kClipSide;
    // The bound: one copy of the clip's bytes, in the same units as the Time column.
    state.counters["copy_bound_ns"] = CopyBoundSeconds() * 1e9;
    DeleteObject(clip);
    SelectObject(captureDc, previous);
    DeleteDC(captureDc);
    DeleteObject(capture);
    qv::gdi::DestroyScreenContext(dc);
    pixman_region32_fini(&visible);
    qv::SetCurrentScreen(nullptr);
}
BENCHMARK(BM_StretchBltThroughClip)->Args({240, 320})->Args({3840, 2160})->ArgNames({"w", "h"});

}  // namespace
