// The colour reductions of a snapshot, at 1920 x 1080 and 3840 x 2160, on a photo-like image
// (smooth colour fields with noise: hundreds of thousands of distinct colours) and on a
// screenshot-like one (flat panels, text in a few greys, a gradient caption). Each is
// measured against one memcpy of the 24-bit source measured in the same run: x_memcpy is
// the reduction's time over the copy's. The first reduction of a count in a process also
// works out the palette answers of the colours it meets (first_call_ms); later ones reuse
// them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "snapshot/palette.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Kind { kPhoto = 0, kScreenshot = 1 };

// A 24-bit image in DIB layout: rows of DibRowStride(width, 24) bytes.
struct Image {
    DWORD width, height, stride;
    std::vector<BYTE> bytes;
    void Set(DWORD x, DWORD y, int red, int green, int blue) {
        BYTE* p = &bytes[static_cast<size_t>(y) * stride + 3 * x];
        p[0] = static_cast<BYTE>(std::clamp(blue, 0, 255));
        p[1] = static_cast<BYTE>(std::clamp(green, 0, 255));
        p[2] = static_cast<BYTE>(std::clamp(red, 0, 255));
    }
};

Image PhotoLike(DWORD width, DWORD height) {
    Image image{width, height, DibRowStride(width, 24), {}};
    image.bytes.assign(static_cast<size_t>(image.stride) * height, 0);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            const int red = static_cast<int>(128 + 110 * std::sin(6.1 * u + 2.3 * v));
            const int green = static_cast<int>(120 + 100 * std::sin(4.7 * v - 3.1 * u * v));
            const int blue = static_cast<int>(110 + 90 * std::cos(5.3 * u * u + 3.7 * v));
            image.Set(x, y, red + noise(random), green + noise(random), blue + noise(random));
        }
    return image;
}

Image ScreenshotLike(DWORD width, DWORD height) {
    Image image{width, height, DibRowStride(width, 24), {}};
    image.bytes.assign(static_cast<size_t>(image.stride) * height, 0);
    std::mt19937 random(9);
    const DWORD caption = height / 30, panel = width / 5;
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x) {
            if (y < caption)  // a caption in a gradient from blue to light blue
                image.Set(x, y, 10 + static_cast<int>(100 * x / width),
                          36 + static_cast<int>(90 * x / width),
                          106 + static_cast<int>(120 * x / width));
            else if (x < panel)  // a side panel
                image.Set(x, y, 0xDE, 0xE4, 0xEC);
            else  // the page
                image.Set(x, y, 0xFF, 0xFF, 0xFF);
        }
    // Lines of text: glyph-sized cells of dark and anti-aliasing grey pixels.
    const int greys[] = {0x00, 0x33, 0x77, 0xAA, 0xDD};
    for (DWORD line = caption + 20; line + 14 < height; line += 22)
        for (DWORD x = panel + 30; x + 8 < width - 30; x += 9) {
            if (random() % 7 == 0)
                continue;  // a space between words
            for (DWORD dy = 0; dy < 12; ++dy)
                for (DWORD dx = 0; dx < 7; ++dx)
                    if (random() % 3 == 0) {
                        const int g = greys[random() % 5];
                        image.Set(x + dx, line + dy, g, g, g);
                    }
        }
    return image;
}

double SecondsOf(Clock::duration spent) {
    return std::chrono::duration<double>(spent).count();
}

// The fastest of a few copies of the source's bytes.
double MemcpySeconds(const Image& image) {
    std::vector<BYTE> copy(image.bytes.size());
    double best = 1e9;
    for (int round = 0; round < 10; ++round) {
        const auto start = Clock::now();
        std::memcpy(copy.data(), image.bytes.data(), image.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        best = std::min(best, SecondsOf(Clock::now() - start));
    }
    return best;
}

PackedDib* Reduce(int bits, const Image& image) {
    switch (bits) {
        case 1:
            return ReduceTo1Bit(image.bytes.data(), image.width, image.height);
        case 4:
            return ReduceTo4Bit(image.bytes.data(), image.width, image.height, 16);
        default:
            return ReduceTo8Bit(image.bytes.data(), image.width, image.height);
    }
}

void BM_Reduce(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const DWORD width = static_cast<DWORD>(state.range(1));
    const DWORD height = static_cast<DWORD>(state.range(2));
    const Image image =
        state.range(3) == kPhoto ? PhotoLike(width, height) : ScreenshotLike(width, height);
    const double copy = MemcpySeconds(image);
    auto start = Clock::now();
    LocalFree(Reduce(bits, image));
    const double first = SecondsOf(Clock::now() - start);
    Clock::duration spent{};
    for (auto _ : state) {
        start = Clock::now();
        PackedDib* block = Reduce(bits, image);
        spent += Clock::now() - start;
        benchmark::DoNotOptimize(block);
        LocalFree(block);
    }
    const double each = SecondsOf(spent) / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["x_memcpy"] = each / copy;
    state.counters["first_call_ms"] = first * 1e3;
}

// bits, width, height, image (0 photo-like, 1 screenshot-like); photos first, so that the
// first reduction of each count meets the most colours.
void Cases(benchmark::internal::Benchmark* b) {
    for (int kind : {kPhoto, kScreenshot})
        for (int bits : {8, 4, 1})
            for (auto [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
                b->Args({bits, width, height, kind});
}
BENCHMARK(BM_Reduce)
    ->ArgNames({"bits", "w", "h", "screenshot"})
    ->Apply(Cases)
    ->Unit(benchmark::kMillisecond);

}  // namespace
