// Our own desktop habits: ChangeZoom (the wheel, +, = and -), ToggleInvert (I) and
// CopyShownScreen (Ctrl+C). A changed zoom or inversion is stored through the settings'
// saves half a second after the last change, and when the program ends at the latest, so
// that a quick turn of the wheel writes the store once. Start reading at ChangeZoom.
#include "shell/desktop_keys.h"

#include <algorithm>

#include "lens/lens.h"
#include "settings/settings.h"
#include "snapshot/snapshot_files.h"

namespace {

constexpr UINT_PTR kStoreTimer = 0x5156;  // our own timer on the main window
constexpr UINT kStoreDelay = 500;         // milliseconds after the last change

// What waits to be stored, as bits of appState.storePending.
constexpr int32_t kZoomChanged = 1;
constexpr int32_t kInvertChanged = 2;

constexpr int32_t kMinZoom = 1;
constexpr int32_t kMaxZoom = 5;

void StoreLater(int32_t what) {
    appState.storePending |= what;
    SetTimer(appState.mainWindow, kStoreTimer, kStoreDelay, nullptr);
}

// The lens is shown from the first touch until the way out.
bool LensShown() {
    return appState.penDown != 0;
}

}  // namespace

void ChangeZoom(int32_t steps) {
    if (!LensShown() || steps == 0)
        return;
    const int32_t shown = std::clamp(appState.settings.Weight, kMinZoom, kMaxZoom);
    const int32_t zoom = std::clamp(shown + steps, kMinZoom, kMaxZoom);
    if (zoom == appState.settings.Weight)
        return;
    appState.settings.Weight = zoom;
    RedrawLens();
    StoreLater(kZoomChanged);
}

void ToggleInvert() {
    if (!LensShown())
        return;
    appState.invert = appState.invert ? 0 : 1;
    RedrawLens();
    StoreLater(kInvertChanged);
}

LRESULT OnMouseWheel(HWND window, WPARAM wParam, LPARAM lParam) {
    ChangeZoom(GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
    return 0;
}

LRESULT OnDesktopKey(WORD commandId) {
    switch (commandId) {
        case CMD_COPY:
            CopyShownScreen();
            break;
        case CMD_INVERT:
            ToggleInvert();
            break;
        case CMD_ZOOM_IN:
            ChangeZoom(1);
            break;
        case CMD_ZOOM_OUT:
            ChangeZoom(-1);
            break;
    }
    return 0;
}

LRESULT OnTimer(HWND window, WPARAM wParam, LPARAM lParam) {
    if (wParam != kStoreTimer)
        return DefWindowProcW(window, WM_TIMER, wParam, lParam);
    StorePendingChanges();
    return 0;
}

void StorePendingChanges() {
    const int32_t pending = appState.storePending;
    if (!pending)
        return;
    appState.storePending = 0;
    KillTimer(appState.mainWindow, kStoreTimer);
    if (pending & kZoomChanged)
        SaveSettings();
    if (pending & kInvertChanged)
        SaveInvert();
}

// What the window shows now, as a hold's foreground capture takes it.
void CopyShownScreen() {
    HDC context = GetDC(appState.mainWindow);
    CopySnapshotToClipboard(context);
    ReleaseDC(appState.mainWindow, context);
}
