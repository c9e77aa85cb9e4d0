// The monitor taken as the device screen, as a pure choice over the server's monitor list:
// the first in the server's order that holds the pointer, on every monitor's first and last
// column and row and one pixel beyond them; where none holds it, the first with a size; the
// whole root where the list has one monitor or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "x11_internal.h"

namespace {

using qv::x11::Monitor;
using qv::x11::PickMonitor;

struct Box {
    int x, y, width, height;
};

struct Layout {
    const char* name;
    std::vector<Box> monitors;  // in the server's order
};

// clang-format off
const Layout kLayouts[] = {
    {"pair",     {{0, 0, 640, 480}, {640, 0, 640, 480}}},
    {"three",    {{0, 0, 640, 480}, {640, 0, 640, 480}, {1280, 0, 640, 480}}},
    {"unequal",  {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}},
    {"stacked",  {{0, 0, 640, 480}, {0, 480, 640, 480}}},
    {"offset",   {{1920, 0, 1280, 1024}, {0, 56, 1920, 1080}}},  // listed right one first
};
// clang-format on

const Monitor kWhole{0, 0, 3200, 1136, -1};

std::vector<Monitor> MonitorsOf(const std::vector<Box>& boxes) {
    std::vector<Monitor> monitors;
    for (size_t i = 0; i < boxes.size(); ++i)
        monitors.push_back(
            Monitor{boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height, static_cast<int>(i)});
    return monitors;
}

// The monitor of the layout whose box holds the point, by the boxes alone; -1 for none.
int Holding(const std::vector<Box>& boxes, int x, int y) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height)
            return static_cast<int>(i);
    }
    return -1;
}

// Every monitor's corners are its own; the pixels just beyond its edges belong to the
// neighbour there, or, where there is none, to no monitor, and the first one is taken.
TEST(PickMonitor, TakesTheMonitorUnderThePointerOnEveryEdge) {
    for (const Layout& layout : kLayouts) {
        const std::vector<Monitor> monitors = MonitorsOf(layout.monitors);
        for (size_t i = 0; i < layout.monitors.size(); ++i) {
            const Box& m = layout.monitors[i];
            const int left = m.x, right = m.x + m.width - 1, top = m.y, bottom = m.y + m.height - 1;
            for (int x : {left, right})
                for (int y : {top, bottom}) {
                    SCOPED_TRACE(std::string(layout.name) + " monitor " + std::to_string(i) +
                                 " at " + std::to_string(x) + "," + std::to_string(y));
                    EXPECT_EQ(PickMonitor(monitors, kWhole, x, y).index, static_cast<int>(i));
                }
            const int beyond[][2] = {{left - 1, top},    {right + 1, top},    {left, top - 1},
                                     {left, bottom + 1}, {right + 1, bottom}, {right, bottom + 1}};
            for (const auto& [x, y] : beyond) {
                SCOPED_TRACE(std::string(layout.name) + " beyond monitor " + std::to_string(i) +
                             " at " + std::to_string(x) + "," + std::to_string(y));
                const int holding = Holding(layout.monitors, x, y);
                const Monitor picked = PickMonitor(monitors, kWhole, x, y);
                EXPECT_EQ(picked.index, holding < 0 ? 0 : holding);
                const Box& expected = layout.monitors[static_cast<size_t>(picked.index)];
                EXPECT_EQ(picked.x, expected.x);
                EXPECT_EQ(picked.y, expected.y);
                EXPECT_EQ(picked.width, expected.width);
                EXPECT_EQ(picked.height, expected.height);
            }
        }
    }
}

struct Choice {
    const char* what;
    std::vector<Box> monitors;
    int x, y;
    int index;  // of the monitor taken; -1 the whole root
};

// clang-format off
const Choice kChoices[] = {
    // what                        monitors                                      x     y     index
    {"NoMonitors",                 {},                                           10,   10,   -1},
    {"OneMonitor",                 {{100, 100, 640, 480}},                       10,   10,   -1},
    {"OneMonitorUnderThePointer",  {{0, 0, 640, 480}},                           639,  479,  -1},
    // Under the 1024-high monitor, beside the 1080-high one: in none.
    {"InTheGapBelowTheShorter",    {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},  1279, 1024, 0},
    {"JustRightOfTheGap",          {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},  1280, 1079, 1},
    // A mirrored pair, and one monitor over the others: the first that holds it.
    {"MirroredFirstWins",          {{0, 0, 640, 480}, {0, 0, 640, 480}},         639,  479,  0},
    {"OverlappingFirstWins",       {{0, 0, 1280, 480}, {640, 0, 640, 480}},      640,  0,    0},
    {"OverlappingOnlySecond",      {{640, 0, 640, 480}, {0, 0, 1280, 480}},      639,  479,  1},
    // A monitor of no size holds nothing and is never the fallback.
    {"EmptyFirstSkipped",          {{0, 0, 0, 0}, {0, 0, 640, 480}, {640, 0, 640, 480}}, 0, 0, 1},
    {"EmptyFirstNotTheFallback",   {{0, 0, 0, 480}, {0, 0, 640, 480}, {640, 0, 640, 480}}, 2000, 0, 1},
    {"OnlyEmptyMonitors",          {{0, 0, 0, 0}, {0, 0, 640, 0}},               10,   10,   -1},
};
// clang-format on

class Choices : public testing::TestWithParam<Choice> {};

TEST_P(Choices, FollowTheServersOrderAndFallBack) {
    const Choice& c = GetParam();
    const Monitor picked = PickMonitor(MonitorsOf(c.monitors), kWhole, c.x, c.y);
    EXPECT_EQ(picked.index, c.index);
    if (c.index < 0) {
        EXPECT_EQ(picked.width, kWhole.width);
        EXPECT_EQ(picked.height, kWhole.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Monitors, Choices, testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
