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
    Wheel,       // x, y: where the pointer is; wheel = notches, positive away from the user
    KeyDown,     // key = virtual-key code
    KeyUp,       // key
    Char,        // ch = one UTF-16 unit typed as text
    Activate,    // another instance asked this one to come to the front
    InFront,     // the program's window is in front again (it got the keyboard back)
    Close,       // the user closed the program's window from the desktop (its title bar)
    Hover,       // x, y: the pointer moved with no button held (only while TrackHover is on)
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
    int32_t wheel = 0;  // Wheel
};

// One form of what the program copied: a MIME type ("image/png") and the bytes of it.
struct ClipboardItem {
    std::string type;
    std::string bytes;
};

// Where a copy or stretch onto the screen takes its pixels: destination pixel (x, y), in
// screen coordinates, shows source pixel (sourceX + (x - destX) * sourceWidth / destWidth,
// sourceY + (y - destY) * sourceHeight / destHeight), rounded down.
struct SurfaceMapping {
    int64_t destX = 0, destY = 0, destWidth = 1, destHeight = 1;
    int64_t sourceX = 0, sourceY = 0, sourceWidth = 1, sourceHeight = 1;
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

    // Shows the rectangles `damage` (screen coordinates) of the device screen and sends what
    // DrawSurface drew since the last present. Pixels of the process's screen that are stale
    // (Screen::Stale) are the display's own already and are not sent. The display
    // may still be reading the pixels when it returns; WaitInput returns only once it is not,
    // so the platform draws again only after it.
    virtual void Present(pixman_image_t* screen, const pixman_region32_t* damage) = 0;

    // Surfaces: copies of bitmaps that the display keeps itself (an X server's pixmaps), so
    // that copying or stretching them onto the screen happens where the screen is shown,
    // without their pixels crossing again. 0 is no surface; a display without them (the
    // headless one) never gives one.
    //
    // The capture as a surface, handed over once to the caller, who frees it; 0 when the
    // display keeps none (or already handed it over).
    virtual uint32_t TakeCaptureSurface() { return 0; }
    virtual void FreeSurface(uint32_t surface) {}
    // Draws `surface` through `mapping` onto the screen, inside `clip` (screen coordinates,
    // every pixel of it mapping inside the surface), in order with the presents: what was
    // presented before is drawn over, what is presented later draws over it. The device
    // screen's image is not changed (the caller keeps those pixels as stale). False when the
    // display cannot (no such surface, a scale it does not draw exactly): nothing was drawn.
    virtual bool DrawSurface(uint32_t surface, const SurfaceMapping& mapping,
                             const pixman_region32_t* clip) {
        return false;
    }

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
    // A dialog fills the device screen: the window stays full screen on its monitor while
    // one does, also when the system is out of full screen. A backend without a frame of its
    // own ignores it.
    virtual void SetDialogFillsScreen(bool filled) {}
    // Another program was started to come in front (a browser, the help page): the window
    // gets out of its way (minimised) until the user comes back to it.
    virtual void StepAside() {}
    // While on, pointer movements with no button held come as Hover events (a mouse over an
    // open menu highlights the item under it); a stylus does not hover, so otherwise they
    // are not delivered.
    virtual void TrackHover(bool on) {}
    // The program's icon for task switchers: width x height pixels as 0xAARRGGBB, top row
    // first. A backend without such a place ignores it.
    virtual void SetIcon(int width, int height, const std::vector<uint32_t>& argb) {}

    // Another instance on the same display with a main window of exactly this class and
    // title, if one runs; and asking it to come to the front.
    virtual PeerWindow FindPeer(const std::string& className, const std::string& title) = 0;
    virtual bool ActivatePeer(PeerWindow peer) = 0;

    // What the program copied, in its forms, offered to other programs from now on (and,
    // where the display allows, after the program has ended). False when it could not be.
    virtual bool SetClipboard(const std::vector<ClipboardItem>& items) { return false; }

    // True on a desktop whose application keys need the key launcher (quorvex-keys) and
    // where none runs yet. A display without desktop keys (headless) never needs one.
    virtual bool NeedsKeyLauncher() { return false; }
};

// The display the process runs on; set once by the host before WinMain, cleared after.
Display* CurrentDisplay();
void SetCurrentDisplay(Display* display);

}  // namespace qv
