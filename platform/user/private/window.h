// The window manager's own structures, shared by the files of platform/user: classes,
// windows (the tree and the z-order), timers, the queue and the one State of the process.
// Start reading at State; windows.cpp holds the tree, paint.cpp the regions, queue.cpp
// the loop.
//
// Invariants of the window tree:
//   - A window is top-level (parent 0, listed in State::topLevel) or a child (listed in
//     its parent's children); every list runs front to back.
//   - In topLevel every WS_EX_TOPMOST window stands before every other one.
//   - rect is in the parent's coordinates (the screen's for a top-level window); there is
//     no non-client area, so the client area is the whole window.
//   - invalid is in window coordinates and lies within the client area; a hidden window's
//     is empty.
//   - A foreign window stands for another instance's main window: it is in no list.
#pragma once

#include <pixman.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/user.h"
#include "platform/core/handles.h"
#include "platform/core/region.h"
#include "platform/display/display.h"
#include "platform/user/window_manager.h"

namespace qv::user {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    bool platform = false;
};

struct Window : Object {
    static constexpr Kind kKind = Kind::Window;

    HWND handle = nullptr;
    std::shared_ptr<const WindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;
    RECT rect{};
    LONG id = 0;
    LONG userData = 0;
    std::vector<uint8_t> extra;
    Region invalid;
    bool erase = false;
    bool creating = true;
    bool destroying = false;
    bool softKeys = false;
    bool foreign = false;
    PeerWindow peer;
    std::unique_ptr<WindowExtension> extension;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

struct QueuedMessage {
    MSG msg{};
    bool input = false;  // made from a display event (coalescing looks only at these)
};

struct State {
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::vector<HWND> topLevel;
    HWND mainWindow = nullptr;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND stylusOwner = nullptr;  // implicit capture from stylus-down to lift
    HWND taskBar = nullptr;
    std::deque<QueuedMessage> posted;
    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 1;
    std::array<bool, 256> keyDown{};
    bool stylusDown = false;
    bool altHeld = false;  // as the queue has taken the key events in
    bool dropStylusUntilUp = false;
    bool otherProgramInFront = false;  // see OtherProgramInFront
    bool menuFromKeyboard = false;     // see OpenNextMenuFromKeyboard
    POINT stylus{};
    HELPINFO help{};                    // the record of the latest help request (F1)
    pixman_image_t* desktop = nullptr;  // the screen as captured: what lies under no window
    std::vector<HWND> foreignWindows;
    std::vector<std::pair<WNDPROC, LONG>> procCookies;
};

State& S();

// Asserts the invariants above in debug builds (after each change to the tree, and when the
// queue hands out a message); nothing in release builds.
void AssertTree();

// A live local window, or nullptr (stale handles and foreign windows).
Window* Win(HWND window);
bool IsShown(const Window& window);
RECT ScreenRect(const Window& window);
bool IsAncestor(HWND ancestor, HWND window);
// The pop-up of `owner` that last had the activation (an open dialog), or `owner`.
HWND LastActivePopup(HWND owner);
// Every window of the tree front to back, each before its children.
std::vector<HWND> WindowsInZOrder();
// What of the window shows on screen (screen coordinates), children clipped out or kept.
Region VisibleRegion(const Window& window, bool clipChildren = true);
// Gives every window the part of `area` (screen coordinates) it shows, to repaint; what
// lies under no window is restored from the desktop.
void InvalidateArea(const Region& area);
void ClearInvalid(Window& window);
// Drops what of the invalid region no longer shows (covered since it was invalidated: it is
// invalidated again when uncovered); false when nothing is left to paint.
bool TrimInvalidToVisible(Window& window);
// Moves and sizes several windows at once: every window's uncovered and new area is
// invalidated together, so what changed is repainted once; then each gets WM_MOVE/WM_SIZE.
void RepositionTogether(const std::vector<std::pair<HWND, RECT>>& moves);
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DropMessagesFor(HWND window);
void DropTimersFor(HWND window);
void SetupTaskBar();
void ResetMenus();

// Text helpers.
size_t Length(LPCWSTR text);
bool EqualNoCase(const std::u16string& a, LPCWSTR b);

}  // namespace qv::user
