// What the shell's services (menu bar, full screen, gesture) and the tests need of the
// window manager beyond the platform API: platform window classes with private state, the
// task bar, soft-key routing, and the message queue's steps without the waiting loop around
// them. System code never includes this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/api/user.h"
#include "platform/display/display.h"

namespace qv::user {

// Private state a platform window carries (a menu bar's buttons, a popup menu's items);
// destroyed with the window.
struct WindowExtension {
    virtual ~WindowExtension() = default;
};

// Registers a class whose windows belong to the platform (task bar, menu bar, popup menu):
// they never become the program's main window and are not announced to other instances.
// A class already registered is kept (its atom is returned).
ATOM RegisterPlatformClass(const WNDCLASSW& windowClass);
void SetExtension(HWND window, std::unique_ptr<WindowExtension> extension);
WindowExtension* GetExtension(HWND window);
template <class T>
T* Extension(HWND window) {
    return dynamic_cast<T*>(GetExtension(window));
}

// The shell's task bar strip at the top of the screen (made by Startup).
HWND TaskBar();
// The strips' heights: the task bar's at the top and the menu bar's at the bottom, 26
// pixels at the handheld's 96 dpi, in proportion on a screen of another resolution.
constexpr int kTaskBarHeight = 26;
constexpr int kMenuBarHeight = 26;
int TaskBarHeight();
int MenuBarHeight();

// Key-downs and key-ups of VK_F10, the desktop's menu key, go to the frontmost visible
// window marked here (the menu bar, which opens its drop-down) instead of the focus window.
void SetSoftKeyWindow(HWND window);

// The next pop-up menu is opened by a key (F10): it shows its first item highlighted.
void OpenNextMenuFromKeyboard();

// A device screen larger than a handheld's: either side above this many pixels. There the
// menu bar's drop-down opens at its label and dialogs that would fill the screen are cards.
constexpr int kHandheldSide = 640;
bool LargeScreen();

// Fills a rectangle of a context with one colour: what the platform windows' painters (task
// bar, menu bar, popup menu) draw their backgrounds and marks with.
void FillSolid(HDC dc, const RECT& rect, COLORREF color);

// The first top-level window of the program (not of the platform), or 0.
HWND MainWindow();

// A program was started to come in front of this one (a browser, a help page): the
// program's own windows get no WM_PAINT until the user comes back to it (stylus or key input,
// an activation, or the display's report that the program is in front again), so a window
// left out of full screen for that program stays so. The platform's windows (task bar, menu
// bar) still paint.
void OtherProgramInFront();

// One step of the queue without waiting: the next posted or input message, else a paint,
// else a due timer, as GetMessageW would return it. With remove, it is taken.
bool NextMessage(MSG* message, HWND window, UINT first, UINT last, bool remove);
// Presents the screen damage, waits for one input event (at most timeoutMs, and no longer
// than until the next timer is due; negative: no limit) and queues it.
void WaitForInput(int64_t timeoutMs);
// Queues a display event as the loop does when WaitInput returns it.
void QueueInput(const InputEvent& event);
// Whether the stylus touches the screen, as far as the queue has seen.
bool StylusIsDown();
// Drops stylus moves and the next lift (a tap that closed a popup menu is used up by it).
void DropStylusUntilUp();
// The display's clock in milliseconds.
uint64_t Now();

// The device screen changes size (a rotation; the display reports it as an InputKind::
// ScreenSize event, which the queue passes here): the screen gets a new image of that size,
// the shell's strips follow its edges, every dialog set to fill it is sized again (with a
// WM_SIZE), other windows keep their places, and everything is repainted.
void ChangeScreenSize(int width, int height);

// Writes the window tree of the device screen as JSON (the format is in README.md): every
// window front to back with its class, id, text, rectangle, state and parent, the state a
// control reports through its messages, and an open pop-up menu's items. False when the
// file cannot be written.
bool WriteWindowTree(const std::string& path);
// The same text, for tests.
std::string WindowTreeJson();

}  // namespace qv::user
