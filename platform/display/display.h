// The one interface between the platform and a display backend (headless or X11).
// The platform keeps the device screen, a 32-bit x8r8g8b8 pixman image of the display's
// size into which every window draws; a backend fills it once at start (the capture),
// shows the changed rectangles of it, and turns its user's actions into InputEvents.
// Time comes from the backend: virtual for the headless display, real for X11.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

enum class InputKind : uint8_t {
    None,        // the wait timed out
    StylusDown,  // x, y
    StylusMove,  // x, y (only while the stylus touches)
    StylusUp,    // x, y
    KeyDown,     // key = virtual-key code
    KeyUp,       // key
    Char,        // ch = one UTF-16 unit typed as text
    Activate,    // another instance asked this one to come to the front
    InFront,     // the program's window is in front again (it got the keyboard back)
    Close,       // the user closed the program's window from the desktop (its title bar)
    ScreenSize,  // the device screen changed size (a rotation): x = width, y = height
    Tree,        // the window tree is to be written as JSON to the file `detail`
    Ended,       // the input source is exhausted (a headless script ran out)
    Lost,        // the display went away (X connection broken); detail says why
};

struct InputEvent {
    InputKind kind = InputKind::None;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t key = 0;
    char16_t ch = 0;
    std::string detail;
};

// Where the device screen lies on the desktop: the whole desktop's size and the monitor's
// rectangle on it, in the desktop's (logical) pixels.
struct ScreenPlace {
    int desktopWidth = 0;
    int desktopHeight = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A running instance's main window as another process on the same display sees it.
struct PeerWindow {
    uint64_t id = 0;  // backend-specific (X window id, process id); 0 = none
};

class Display {
public:
    virtual ~Display() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Pixels for the device screen that the backend can show without copying them first (its
    // own shared image), or nullptr for the platform to allocate its own. The caller owns the
    // returned reference; the pixels stay valid while the backend lives.
    virtual pixman_image_t* ScreenImage() { return nullptr; }

    // Copies what the display shows now into the device screen (same size). Called once,
    // before the program's first window exists. False, with one line in `error` naming the
    // display and what failed, when the display could not be read: the screen is then not
    // the display's picture and must not be shown.
    virtual bool Capture(pixman_image_t* screen, std::string& error) = 0;

    // Shows the rectangles `damage` (screen coordinates) of the device screen. The display
    // may still be reading the pixels when it returns; WaitInput returns only once it is not,
    // so the platform draws again only after it.
    virtual void Present(pixman_image_t* screen, const pixman_region32_t* damage) = 0;

    // Waits at most timeoutMs (negative: no limit) for the next input event. Called only
    // when the platform has nothing else to do: every message, paint and due timer handled
    // and the damage presented. Returns an event of kind None on time-out.
    virtual InputEvent WaitInput(int64_t timeoutMs) = 0;

    // The display's resolution in dots per inch, by which dialog fonts are sized.
    virtual int Dpi() const { return 96; }

    // Milliseconds on the display's clock.
    virtual uint64_t Now() const = 0;

    // The program's main window: its class and title (UTF-8), announced so that another
    // instance can find it, and the full-screen state it carries.
    virtual void AnnounceMainWindow(const std::string& className, const std::string& title) = 0;
    virtual void WithdrawMainWindow() = 0;
    virtual void SetFullScreen(bool on) = 0;
    // The program's icon for task switchers: width x height pixels as 0xAARRGGBB, top row
    // first. A backend without such a place ignores it.
    virtual void SetIcon(int width, int height, const std::vector<uint32_t>& argb) {}

    // Another instance on the same display with a main window of exactly this class and
    // title, if one runs; and asking it to come to the front.
    virtual PeerWindow FindPeer(const std::string& className, const std::string& title) = 0;
    virtual bool ActivatePeer(PeerWindow peer) = 0;

    // True on a desktop whose application keys need the key launcher (quorvex-keys) and
    // where none runs yet. A display without desktop keys (headless) never needs one.
    virtual bool NeedsKeyLauncher() { return false; }
};

// The display the process runs on; set once by the host before WinMain, cleared after.
Display* CurrentDisplay();
void SetCurrentDisplay(Display* display);

}  // namespace qv
