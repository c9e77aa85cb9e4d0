// Stylus and key handling of the main window: touching draws the lens, dragging moves it;
// with TapNHold off lifting ends the program, with it on the lens stays, the direction keys
// move it from the tap point (the key table), Enter ends, and a hold opens the context menu.
// Start reading at OnLButtonDown.
#include "shell/stylus.h"

#include "lens/captures.h"
#include "lens/lens.h"
#include "shell/main_window.h"

namespace {

// The direction keys: how far each moves the tap point.
struct KeyMove {
    WPARAM key;
    int32_t dx;
    int32_t dy;
};

// clang-format off
const KeyMove kKeyMoves[] = {
    // key     dx  dy
    {VK_LEFT,  -5,  0},
    {VK_UP,     0, -5},
    {VK_RIGHT,  5,  0},
    {VK_DOWN,   0,  5},
};
// clang-format on

// Stylus points come as two unsigned 16-bit halves of lParam.
int32_t PointX(LPARAM lParam) {
    return LOWORD(lParam);
}

int32_t PointY(LPARAM lParam) {
    return HIWORD(lParam);
}

bool TapNHoldOn() {
    return appState.settings.TapNHold != 0;
}

// The window as it looks now, the lens at the tap point and no menu yet, then the menu
// with its top left corner at the point.
void OpenContextMenu(int32_t x, int32_t y) {
    HDC context = GetDC(appState.mainWindow);
    TakeForegroundCapture(context);
    ReleaseDC(appState.mainWindow, context);
    TrackPopupMenuEx(GetSubMenu(appState.contextMenu, 0), TPM_LEFTALIGN | TPM_TOPALIGN, x, y,
                     appState.mainWindow, nullptr);
}

// Signed clamps; the upper bounds are one past the last pixel.
int32_t ClampToScreen(int32_t value, int32_t limit) {
    if (value < 0)
        return 0;
    if (value > limit)
        return limit;
    return value;
}

}  // namespace

LRESULT OnLButtonDown(HWND window, WPARAM wParam, LPARAM lParam) {
    const int32_t x = PointX(lParam);
    const int32_t y = PointY(lParam);
    appState.penDown = 1;
    appState.tapX = x;
    appState.tapY = y;
    if (TapNHoldOn()) {
        MoveLensTo(x, y, false);
        // The record as this platform lays it out (20 bytes where handles are 32 bits).
        SHRGINFO request{sizeof(SHRGINFO), appState.mainWindow, POINT{x, y}, SHRG_RETURNCMD};
        if (SHRecognizeGesture(&request) == GN_CONTEXTMENU)
            OpenContextMenu(x, y);
    } else {
        MoveLensTo(x, y, true);
    }
    EnterFullScreen();
    ShowWindow(appState.menuBar, SW_HIDE);
    return 0;
}

LRESULT OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam) {
    if (appState.penDown)
        MoveLensTo(PointX(lParam), PointY(lParam), false);
    return 0;
}

LRESULT OnLButtonUp(HWND window, WPARAM wParam, LPARAM lParam) {
    if (TapNHoldOn())
        return 0;
    appState.penDown = 0;
    ShutDown(false);
    return 0;
}

LRESULT OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam) {
    if (!TapNHoldOn())
        return 0;
    MoveLensTo(appState.tapX, appState.tapY, false);
    if (wParam == VK_RETURN) {
        appState.penDown = 0;
        ShutDown(false);
        return 0;
    }
    int32_t x = appState.tapX;
    int32_t y = appState.tapY;
    for (const KeyMove& move : kKeyMoves) {
        if (move.key == wParam) {
            x += move.dx;
            y += move.dy;
        }
    }
    x = ClampToScreen(x, appState.screenWidth);
    y = ClampToScreen(y, appState.screenHeight);
    appState.tapX = x;
    appState.tapY = y;
    MoveLensTo(x, y, false);
    EnterFullScreen();
    return 0;
}
