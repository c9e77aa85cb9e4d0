// Tap-and-hold recognition: a nested loop on the queue that watches the stylus after it
// went down. Holding it within a few pixels for half a second on the display's clock is a
// context-menu gesture; a lift, a move away or a key ends the watch at once and stays in
// the queue for the caller's own loop.
#include <cstdlib>

#include "platform/api/shell.h"
#include "platform/user/window_manager.h"

namespace {

constexpr uint64_t kHoldMs = 500;
constexpr int kTolerance = 5;  // pixels from the down point, each way

bool IsStylus(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP;
}

// A key pressed while the stylus is held is no hold; it goes to the caller's loop, where the
// accelerator table can still turn it into a command.
bool IsKey(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

bool Near(POINT a, POINT b) {
    return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance;
}

}  // namespace

DWORD SHRecognizeGesture(SHRGINFO* info) {
    using namespace qv::user;
    if (!info || !IsWindow(info->hwndClient))
        return 0;
    // Without SHRG_RETURNCMD the platform would notify the window; here it is returned too.
    POINT down = info->ptDown;
    ClientToScreen(info->hwndClient, &down);
    uint64_t deadline = Now() + kHoldMs;
    for (;;) {
        MSG msg;
        if (NextMessage(&msg, nullptr, 0, 0, false)) {
            if (msg.message == WM_QUIT)
                return 0;
            if (IsKey(msg.message) ||
                (IsStylus(msg.message) && !(msg.message == WM_MOUSEMOVE && Near(msg.pt, down))))
                return 0;
            NextMessage(&msg, nullptr, 0, 0, true);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        if (!StylusIsDown())
            return 0;
        uint64_t now = Now();
        if (now >= deadline)
            return GN_CONTEXTMENU;
        WaitForInput(static_cast<int64_t>(deadline - now));
    }
}
