// The cost of one lens move: MoveLensTo between two points on a headless screen, for each
// screen size, zoom, shape, docking, with the outline off and on, hot (moves back to back)
// and paced (the caches made cold before each move, as between two pointer events of a
// drag). Rows are named MoveLens/<W>x<H>/<shape>/g<g>/<docking>/<plain|outline>/<hot|paced>
// (paced rows run a fixed count, which Google Benchmark appends to the name). The
// LensOutline/1920x1080/<shape>/<docking> rows time the outline's two figures alone, at zoom 2.
//
// Each row's bound is a memcpy, measured in the same run and the same way (hot or paced), of
// the bytes the move must write: the new lens shape's pixels on the screen plus the pixels of
// the old lens's area outside it (what the erase repaints), 4 bytes a pixel, counted from the
// regions. Counters:
//   bound_ratio     the move's time over the bound's (aims: 2 hot, 3 paced)
//   outline_ratio   outline rows: the move's time over the plain row's of the same run
//                   (aim: at most 1.25)
//   bound_px        the pixels the bound counts
//   row_bound_ratio the move's time over the same bytes copied as the move's rows are: each
//                   row of those pixels between two screen-sized images (a contiguous copy
//                   runs up to twice as fast on large sizes, where a move cannot)
//   change_ratio    the move's time over a memcpy, measured the same way, of the pixels the
//                   move must change on screen: the old shape outside the new one, plus the
//                   new shape (the physical limit; the erase repaints the old rectangle)
//   change_px       the pixels that counts
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lens/lens.h"
#include "lens/shape_regions.h"
#include "platform/core/image.h"
#include "platform/core/screen.h"
#include "platform/host/host.h"
#include "shell/main_window.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Unrelated memory traffic of twice the last-level cache (32 MiB on the machines this runs
// on, and no more than that on a desktop): every line read and written, so that what a move
// touches afterwards comes from memory, as after the X server and other programs ran.
void MakeCachesCold() {
    static std::vector<uint8_t> traffic(64u << 20, 1);
    for (size_t i = 0; i < traffic.size(); i += 64)
        traffic[i] = static_cast<uint8_t>(traffic[i] + 1);
    benchmark::DoNotOptimize(traffic.data());
    benchmark::ClobberMemory();
}

// The mean seconds of `copy`, run many times, back to back (hot, after a few to warm the
// caches) or each after cold caches (paced), as the moves are timed.
template <class Copy>
double MeanSeconds(bool paced, Copy copy) {
    const int rounds = paced ? 20 : 100;
    double total = 0;
    for (int i = -5; i < rounds; ++i) {
        if (paced)
            MakeCachesCold();
        const auto start = Clock::now();
        copy();
        benchmark::ClobberMemory();
        if (i >= 0)
            total += SecondsSince(start);
    }
    return total / rounds;
}

// The bound: a copy of `bytes`.
double CopySeconds(size_t bytes, bool paced) {
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    return MeanSeconds(paced, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    });
}

// The rectangles of a region, added to `rects`.
void AddRects(HRGN region, std::vector<RECT>& rects) {
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<uint8_t> block(size);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    if (size == 0 || GetRegionData(region, size, data) != size)
        return;
    RGNDATAHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT r;
        std::memcpy(&r, block.data() + sizeof header + i * sizeof r, sizeof r);
        rects.push_back(r);
    }
}

int64_t Area(const std::vector<RECT>& rects) {
    int64_t area = 0;
    for (const RECT& r : rects)
        area += int64_t{r.right - r.left} * (r.bottom - r.top);
    return area;
}

// The pixels of a region, from its rectangles.
int64_t RegionArea(HRGN region) {
    std::vector<RECT> rects;
    AddRects(region, rects);
    return Area(rects);
}

// The second bound, the same bytes as the move's own memory traffic: each row of `rects`
// copied between two images made as the screen's is, at the same place. A move writes rows of a
// screen-sized image, a few kilobytes each a screen line apart, which no contiguous copy of the
// same bytes does.
double RowCopySeconds(const std::vector<RECT>& rects, int width, int height, bool paced) {
    struct Image {
        ~Image() {
            if (image)
                pixman_image_unref(image);
        }
        pixman_image_t* image;
    } from{qv::CreateScreenFormatImage(width, height)},
        to{qv::CreateScreenFormatImage(width, height)};
    if (!from.image || !to.image)
        return 0;
    const size_t stride = static_cast<size_t>(pixman_image_get_stride(from.image));
    auto* in = reinterpret_cast<uint8_t*>(pixman_image_get_data(from.image));
    auto* out = reinterpret_cast<uint8_t*>(pixman_image_get_data(to.image));
    std::memset(in, 1, stride * static_cast<size_t>(height));
    return MeanSeconds(paced, [&] {
        for (const RECT& r : rects)
            for (int y = r.top; y < r.bottom; ++y) {
                const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(r.left) * 4;
                std::memcpy(out + at, in + at, static_cast<size_t>(r.right - r.left) * 4);
            }
        benchmark::DoNotOptimize(out);
    });
}

// A lens shape met with the screen: a region the caller deletes (empty for no shape).
HRGN ShapeOnScreen(int32_t shape, const LensRect& lens, int width, int height) {
    HRGN onScreen = CreateRectRgn(0, 0, width, height);
    HRGN region = BuildShapeRegion(shape, lens);
    if (region) {
        CombineRgn(onScreen, onScreen, region, RGN_AND);
        DeleteObject(region);
    } else {
        SetRectRgn(onScreen, 0, 0, 0, 0);
    }
    return onScreen;
}

// What a move from `from` to `to` must write: the new shape, and the old lens's area outside
// it, which the erase repaints: its rectangle, one pixel larger on the left and at the top
// for the curved shapes.
std::vector<RECT> RectsWritten(int32_t shape, const LensRect& from, const LensRect& to, int width,
                               int height) {
    const bool curved =
        shape == LensShape::Ellipse || shape == LensShape::Triangle || shape == LensShape::Diamond;
    const int32_t grow = curved ? 1 : 0;
    HRGN now = ShapeOnScreen(shape, to, width, height);
    HRGN before = CreateRectRgn(from.left - grow, from.top - grow, from.right + 1, from.bottom + 1);
    HRGN screen = CreateRectRgn(0, 0, width, height);
    CombineRgn(before, before, screen, RGN_AND);
    DeleteObject(screen);
    CombineRgn(before, before, now, RGN_DIFF);
    std::vector<RECT> rects;
    AddRects(now, rects);
    AddRects(before, rects);
    DeleteObject(now);
    DeleteObject(before);
    return rects;
}

// What a move from `from` to `to` must change on screen: the old shape outside the new one,
// and the new shape.
int64_t PixelsChanged(int32_t shape, const LensRect& from, const LensRect& to, int width,
                      int height) {
    HRGN now = ShapeOnScreen(shape, to, width, height);
    HRGN before = ShapeOnScreen(shape, from, width, height);
    CombineRgn(before, before, now, RGN_DIFF);
    const int64_t pixels = RegionArea(now) + RegionArea(before);
    DeleteObject(now);
    DeleteObject(before);
    return pixels;
}

struct Case {
    int width, height, g;
    int32_t shape, docking;
    bool outline, paced;
};

// Mean seconds of a plain row's move, by the row's name without the /plain part, for the
// outline rows that follow it in the same run.
std::map<std::string, double>& PlainMoves() {
    static std::map<std::string, double> moves;
    return moves;
}

std::string RowName(const Case& c, const char* shape, const char* docking, bool outline) {
    return "MoveLens/" + std::to_string(c.width) + "x" + std::to_string(c.height) + "/" + shape +
           "/g" + std::to_string(c.g) + "/" + docking + "/" + (outline ? "outline" : "plain") +
           "/" + (c.paced ? "paced" : "hot");
}

// The case's lens on the started main window, with the menu bar hidden: half the screen's
// width and height.
void SetUpLens(const Case& c) {
    ShowWindow(appState.menuBar, SW_HIDE);
    LensSettings& s = appState.settings;
    s.Horizontal = c.width / 2;
    s.Vertical = c.height / 2;
    s.Weight = c.g;
    s.Shape = c.shape;
    s.Docking = c.docking;
    s.Border = c.outline ? 1 : 0;
}

void MoveLens(benchmark::State& state, Case c, std::string plainName) {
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
        SetUpLens(c);
        qv::Screen* screen = qv::CurrentScreen();

        // Two points a quarter of the screen apart: docked at the top, the band stays and is
        // redrawn; docked at the side, it goes from the right band to the left one and back.
        const POINT points[2] = {{c.width * 3 / 8, c.height * 5 / 8},
                                 {c.width * 5 / 8, c.height * 6 / 8}};
        MoveLensTo(points[0].x, points[0].y, true);
        const LensRect first = appState.lens;
        MoveLensTo(points[1].x, points[1].y, false);
        const LensRect second = appState.lens;
        screen->ClearDamage();
        const std::vector<RECT> written = RectsWritten(c.shape, first, second, c.width, c.height);
        const int64_t pixels = Area(written);
        const double copy = CopySeconds(static_cast<size_t>(pixels) * 4, c.paced);
        const double rowCopy = RowCopySeconds(written, c.width, c.height, c.paced);
        const int64_t changes = PixelsChanged(c.shape, first, second, c.width, c.height);
        const double change = CopySeconds(static_cast<size_t>(changes) * 4, c.paced);

        // The damage is cleared after each move, as the present that follows it does.
        int i = 0;
        double total = 0;
        if (c.paced) {
            for (auto _ : state) {
                MakeCachesCold();
                const POINT& p = points[i ^= 1];
                const auto start = Clock::now();
                MoveLensTo(p.x, p.y, false);
                const double spent = SecondsSince(start);
                screen->ClearDamage();
                state.SetIterationTime(spent);
                total += spent;
            }
        } else {
            const auto start = Clock::now();
            for (auto _ : state) {
                const POINT& p = points[i ^= 1];
                MoveLensTo(p.x, p.y, false);
                screen->ClearDamage();
            }
            total = SecondsSince(start);
        }
        const double each = total / static_cast<double>(state.iterations());
        state.counters["bound_ratio"] = each / copy;
        state.counters["bound_px"] = static_cast<double>(pixels);
        state.counters["row_bound_ratio"] = each / rowCopy;
        state.counters["change_ratio"] = each / change;
        state.counters["change_px"] = static_cast<double>(changes);
        if (!c.outline) {
            PlainMoves()[plainName] = each;
        } else if (auto plain = PlainMoves().find(plainName); plain != PlainMoves().end()) {
            state.counters["outline_ratio"] = each / plain->second;
        }
        ShutDown(true);
    }
    appState = AppState{};
}

// The outline alone: the two figures DrawLensBorder draws on the lens where a move left it,
// each time into the damage that move made before its outline (the erase and the stretch),
// which is added back first (a copy of its boxes, a small part of the time). Damage that
// held the outline already would leave the figures nothing to join, which a move never has.
void LensOutline(benchmark::State& state, Case c) {
    const qv::test::TempDir config("qv-bench-lens");
    appState = AppState{};
    {
        qv::host::HeadlessSession session(
            qv::test::HeadlessOptions(c.width, c.height, config.path()));
        if (!session.ok() || !qv::test::StartWinMain(session)) {
            state.SkipWithError("no main window");
            return;
        }
        SetUpLens(c);
        appState.settings.Border = 0;
        qv::Screen* screen = qv::CurrentScreen();
        MoveLensTo(c.width * 3 / 8, c.height * 5 / 8, true);
        screen->ClearDamage();
        MoveLensTo(c.width * 5 / 8, c.height * 6 / 8, false);
        appState.settings.Border = 1;
        pixman_region32_t left;
        pixman_region32_init(&left);
        pixman_region32_copy(&left, screen->Damage());
        HDC context = GetDC(appState.mainWindow);
        for (auto _ : state) {
            screen->ClearDamage();
            screen->AddDamage(&left);
            DrawLensBorder(context);
        }
        ReleaseDC(appState.mainWindow, context);
        pixman_region32_fini(&left);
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
      dockings[] = {{DockMode::None, "None"},
                    {DockMode::TopBottom, "TopBottom"},
                    {DockMode::LeftRight, "LeftRight"}};
    // 240 x 320 is the handheld's screen, for information; 1080 x 1920 a portrait desktop,
    // where the default lens is taller than wide (the ellipse is built by columns).
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}, {240, 320}, {1080, 1920}};
    for (bool paced : {false, true})
        for (const auto& size : sizes)
            for (int g : {2, 5})
                for (const auto& shape : shapes)
                    for (const auto& docking : dockings)
                        for (bool outline : {false, true}) {
                            const Case c{size[0],       size[1], g,    shape.value,
                                         docking.value, outline, paced};
                            const std::string name = RowName(c, shape.name, docking.name, outline);
                            auto* row = benchmark::RegisterBenchmark(
                                name.c_str(), MoveLens, c,
                                RowName(c, shape.name, docking.name, false));
                            row->Unit(benchmark::kMicrosecond);
                            // Each paced move costs a cache's worth of traffic first: a
                            // fixed count keeps the run short.
                            if (paced)
                                row->UseManualTime()->Iterations(40);
                        }
    for (const auto& shape : shapes)
        for (const auto& docking : dockings) {
            const Case c{1920, 1080, 2, shape.value, docking.value, true, false};
            const std::string name =
                std::string("LensOutline/1920x1080/") + shape.name + "/" + docking.name;
            benchmark::RegisterBenchmark(name.c_str(), LensOutline, c)
                ->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

}  // namespace
