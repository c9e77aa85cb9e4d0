// What tests and benchmarks can ask of an X11 display beyond the Display interface: how much
// it has sent to the server, whether MIT-SHM is in use, and its window. The same figures go,
// one line per present, to the file named by $QV_X11_PRESENT_LOG when that is set:
//   present BYTES RECTS MICROSECONDS      a Present call (BYTES = 4 x pixels sent or drawn by
//                                         the server from surfaces, RECTS the rectangles the
//                                         sent ones went as)
//   expose BYTES RECTS MICROSECONDS       a repaint of exposed rectangles
// where MICROSECONDS is the monotonic clock when the server had taken the pixels.
#pragma once

#include <cstdint>

#include "platform/display/display.h"

namespace qv::x11 {

struct PresentCounters {
    uint64_t presents = 0;     // Present calls that sent pixels
    uint64_t bytes = 0;        // pixel bytes sent by Present, all calls
    uint64_t lastBytes = 0;    // pixel bytes sent by the last Present
    uint64_t exposeBytes = 0;  // pixel bytes sent to repaint exposed parts
    uint64_t drawnBytes = 0;   // 4 x the pixels the server drew from surfaces, all presents
    bool shm = false;          // MIT-SHM in use
    bool render = false;       // the server draws from surfaces (XRender)
};

// `display` must come from OpenDisplay.
PresentCounters CountersOf(const Display& display);
// Whether the screen's own picture can be read (rootless XWayland has none to give).
bool RootReadable(Display& display);
// Where the device screen lies: the X screen's size and its monitor's rectangle.
ScreenPlace PlaceOf(const Display& display);
// Waits until the server has taken the pixels of the last present (WaitInput does so too
// before it returns), so that another connection sees them.
void AwaitPresented(Display& display);
uint64_t MainWindowOf(const Display& display);
// Returns once the server has handled every request the display has sent, so that what
// another connection reads afterwards shows their effect.
void SyncWithServer(const Display& display);

}  // namespace qv::x11
