// Inside the X11 display backend: the one class behind qv::x11::OpenDisplay, shared by
// x11_display.cpp (connection, capture, window, present, input wait), x11_peers.cpp (how
// instances on one display find and raise each other) and x11_input.cpp (X events to
// InputEvents). Start reading at X11Display's constructor in x11_display.cpp.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Before Xlib, whose None would break InputKind::None.
#include "platform/core/region.h"
#include "platform/core/screen.h"
#include "platform/core/utf.h"
#include "platform/display/display.h"
#include "platform/display/x11/x11_probe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

// Xlib's None (0) would shadow InputKind::None; the backend writes 0 for X's None.
#undef None

namespace qv::x11 {

// The atoms the backend uses, interned in one round trip; the order of kAtomNames in
// x11_display.cpp follows the fields.
struct Atoms {
    Atom utf8String;
    Atom netWmName;
    Atom netWmPid;
    Atom netWmState;
    Atom netWmStateFullscreen;
    Atom netActiveWindow;
    Atom netSupportingWmCheck;
    Atom netWmIcon;
    Atom quorvexClass;     // on a main window: the class it was announced with
    Atom quorvexTitle;     // on a main window: the title it was announced with
    Atom quorvexActivate;  // client message: come to the front
    Atom wmProtocols;      // client message from the window manager ...
    Atom wmDeleteWindow;   // ... asking the window to close
    Atom quorvexKeys;      // selection held by the display's key launcher
    Atom netWmFullscreenMonitors;
    // Not in kAtomNames: its name holds the screen's number.
    Atom quorvexSelection;  // owned by the running instance's main window
};

// One monitor of the X screen, in root-window pixels. `index` is its place in the server's
// list (the index the window manager's full-screen monitors count in), -1 for the whole root.
struct Monitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int index = -1;
    int mmWidth = 0;  // physical size as RandR reports it; 0 when unknown
    int mmHeight = 0;
    Atom name = 0;  // RandR's name of the monitor; 0 for Xinerama heads and the root
};

// x11_monitors.cpp: the screen's monitors (RandR 1.5, else Xinerama; empty or one entry when
// the screen is one monitor), and the one holding the point x, y of the root window (`whole`
// when the list has at most one).
std::vector<Monitor> ListMonitors(::Display* display, Window root);
Monitor PickMonitor(const std::vector<Monitor>& monitors, const Monitor& whole, int x, int y);
Monitor MonitorUnderPointer(::Display* display, int screen);

// Catches the X protocol errors of the requests made while it lives (the handler the
// backend installs records them instead of ending the program).
// data.l[0] of a _QUORVEX_ACTIVATE message: a request to come to the front (l[2]: the asker's
// window), or the peer's answer to one (l[1]: the peer's window).
constexpr long kActivateRequest = 0;
constexpr long kActivateAnswer = 1;

class ErrorTrap {
public:
    explicit ErrorTrap(::Display* display);
    ~ErrorTrap();
    // True when no error came back for the requests made so far (waits for the server).
    bool Ok();
    // The last error's name as Xlib gives it ("BadMatch"), or "" when none came back.
    std::string ErrorName();

private:
    ::Display* display_;
    int outer_ = 0;
};

// A clip as the server holds it: the boxes last sent, moved by the origin in force. The same
// clip again sends nothing; the same boxes moved (a lens's shape at its next place) send only
// the new origin.
struct SentClip {
    qv::Region boxes;  // empty: none sent yet
    int x = 0;
    int y = 0;
};

class X11Display final : public qv::Display {
public:
    X11Display(::Display* connection, std::string name);
    ~X11Display() override;
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Checks the screen's visual; false with a reason when the backend cannot show it.
    bool CheckVisual(std::string& error);
    void SetUpStaging();
    void FreeStaging();
    void FitStaging();
    // Chooses, once, whether the server draws from surfaces: XRender 0.6 (transforms and
    // filters) on a 24-bit screen.
    void SetUpRender();

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    pixman_image_t* ScreenImage() override;
    bool Capture(pixman_image_t* screen, std::string& error) override;
    // "" when the root window's picture can be read, else why not.
    std::string RootUnreadable();
    // The monitor's part of the root into the device screen; false, with the reason, when
    // the server does not give it whole.
    bool GrabRoot(pixman_image_t* screen, std::string& error);
    void Present(pixman_image_t* screen, const pixman_region32_t* damage) override;
    uint32_t TakeCaptureSurface() override;
    void FreeSurface(uint32_t surface) override;
    bool DrawSurface(uint32_t surface, const SurfaceMapping& mapping,
                     const pixman_region32_t* clip) override;
    InputEvent WaitInput(int64_t timeoutMs) override;
    uint64_t Now() const override;
    int Dpi() const override { return dpi_; }
    void AnnounceMainWindow(const std::string& className, const std::string& title) override;
    void WithdrawMainWindow() override;
    void SetFullScreen(bool on) override;
    void SetDialogFillsScreen(bool filled) override;
    void StepAside() override;
    void TrackHover(bool on) override;
    void SetIcon(int width, int height, const std::vector<uint32_t>& argb) override;
    PeerWindow FindPeer(const std::string& className, const std::string& title) override;
    bool ActivatePeer(PeerWindow peer) override;
    bool NeedsKeyLauncher() override;
    // x11_clipboard.cpp: a holder process of its own keeps every copy.
    bool SetClipboard(const std::vector<ClipboardItem>& items) override;

    PresentCounters Counters() const { return counters_; }
    ScreenPlace Place() const {
        return {DisplayWidth(display_, screenNumber_),
                DisplayHeight(display_, screenNumber_),
                monitor_.x,
                monitor_.y,
                width_,
                height_};
    }
    // A round trip as well: without MIT-SHM a put is only flushed, and another connection
    // sees its pixels once the server has handled it.
    void AwaitPresented() {
        AwaitPut();
        Sync();
    }
    Window MainWindow() const { return window_; }
    // Returns once the server has handled every request sent so far.
    void Sync() const { XSync(display_, False); }

private:
    // x11_display.cpp
    void EnsureWindow();
    void OpenInputMethod();
    void MapAndWaitForExpose();
    // The pixels sent go into `sent`.
    uint64_t PutRegion(const pixman_region32_t* region, bool refresh, int& rects, qv::Region& sent);
    void Sent(const char* what, uint64_t bytes, int rects, bool put);
    void AwaitPut();
    void UploadCapture(pixman_image_t* screen);
    void Composite(uint32_t surface, const SurfaceMapping& mapping, const pixman_region32_t* clip);
    void NoteDrawn(const pixman_region32_t* clip);
    void FoldDrawn();
    void StartSpans(const pixman_region32_t* copied);
    void NarrowSpans(const pixman_region32_t* copied);
    void SettleSpans();
    void ChangeSpans(const pixman_region32_t* region);
    bool FindUnshown(const pixman_region32_t* asked);
    void SetWindowClip(const pixman_region32_t* clip);
    void SetCopyClip(const pixman_region32_t* clip);
    void SendWaitingDraws();
    void Release(uint32_t surface);
    bool Shares(pixman_image_t* screen) const;
    void Log(const char* what, uint64_t bytes, int rects);
    bool WindowManagerRunning();
    void SetStateProperty();
    void SendToRoot(Atom type, long d0, long d1, long d2, long d3, long d4 = 0);
    void ComeToFront();
    void AskFullScreen(bool on);
    void SetFullScreenMonitors(bool managed);
    void ApplyFullScreen(bool on);
    void OnScreenChange(XEvent& event);

    // x11_input.cpp
    void Handle(XEvent& event);
    void OnKey(XKeyEvent& event, bool down);
    void ReleaseHeldKeys();
    void OnMotion(XMotionEvent& event);
    void OnExpose(XExposeEvent& event);
    void OnClientMessage(XClientMessageEvent& event);
    void OnSelectionRequest(XSelectionRequestEvent& event);

    // x11_peers.cpp
    Window ClaimSelection();
    bool IsAnnounced(Window window, std::string* className, std::string* title);
    std::string ReadText(Window window, Atom property);
    // Whether the peer answered an activation request within a few seconds.
    bool AwaitAnswer(Window peer);
    long ReadPid(Window window);

    ::Display* display_;
    std::string name_;  // as DisplayString gives it, for messages
    int screenNumber_;
    Window root_;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Monitor monitor_;  // the device screen: the monitor under the pointer at start
    int width_;
    int height_;
    int randrEvent_ = -1;  // first event number of RandR, -1 without it
    int dpi_ = 96;         // the Xft.dpi resource when set, else the monitor's own resolution
    Atoms atoms_{};

    // The staging image: screen-sized, in shared memory when the server offers MIT-SHM.
    // Present sends the damaged rectangles from it, first copying them in from the device
    // screen unless the screen's pixels are the staging image's own (ScreenImage).
    XImage* staging_ = nullptr;
    XShmSegmentInfo shm_{};
    bool useShm_ = false;
    // MIT-SHM: the server reads a put's pixels when it handles the request, after the call
    // returned, so the staging image stays untouched until it has. Present does not wait:
    // every event carries the last request the server had handled, so the input that leads to
    // the next drawing normally shows by itself that the put is done (AwaitPut), and only
    // otherwise a round trip is made.
    bool putInFlight_ = false;
    unsigned long putSerial_ = 0;  // the request of the last put

    // XRender: the server keeps the capture (a pixmap uploaded once at start) and draws the
    // lens's copies and stretches from it into the window, the window picture clipped to the
    // platform's region.
    // A stretch by a whole scale is copied from the surface enlarged by that scale, kept in a
    // pixmap of its own and filled a tile at a time where the stretches first need it: a
    // lens moved about then costs the server plain copies instead of scaling every move.
    struct Surface {
        Pixmap pixmap = 0;
        Picture picture = 0;  // untransformed: the copies
        int width = 0;
        int height = 0;
        Picture scaled = 0;  // the same pixmap through the scale transform, made on first use
        int64_t scaleX = 1;  // the transform `scaled` has now: a whole shrink
        int64_t scaleY = 1;
        Pixmap enlarged = 0;  // 0 until a stretch needs it; of the scale scaleX x scaleY
        Picture enlargedPicture = 0;
        int64_t enlargedX = 0;  // where in the whole enlargement the part kept starts
        int64_t enlargedY = 0;
        std::vector<bool> filled;      // by tile, a row of tiles after another
        bool enlargedRefused = false;  // the server had no room for it at this scale
        bool released = false;         // freed by the platform; kept until the waiting draws went
    };
    Picture Scaled(Surface& surface, int64_t gx, int64_t gy);
    void FreeEnlarged(Surface& surface);
    void FreeOnServer(Surface& surface);
    bool FillEnlarged(Surface& surface, int64_t gx, int64_t gy, const pixman_region32_t* clip,
                      int64_t shiftX, int64_t shiftY);
    bool render_ = false;
    XRenderPictFormat* format_ = nullptr;
    Pixmap capture_ = 0;  // until handed over as a surface
    int captureWidth_ = 0;
    int captureHeight_ = 0;
    std::map<uint32_t, Surface> surfaces_;
    uint32_t nextSurface_ = 1;
    Picture windowPicture_ = 0;          // stretches draw through it
    GC copyGc_ = nullptr;                // copies draw through it
    SentClip pictureClip_;               // windowPicture_'s
    SentClip copyClip_;                  // copyGc_'s
    std::vector<XRectangle> clipRects_;  // the boxes to send, kept to spare an allocation a draw
    // Draws asked for before the window was mapped (drawing into an unmapped window is lost).
    struct WaitingDraw {
        uint32_t surface;
        SurfaceMapping mapping;
        qv::Region clip;
    };
    std::vector<WaitingDraw> waiting_;
    // The clips the server was asked to draw through since the last present (NoteDrawn).
    std::vector<qv::Region> drawnClips_;
    size_t drawnCount_ = 0;
    qv::Region drawnSpare_;  // for uniting them (UnionInto)
    // Where the window shows an unscaled copy of a surface, at that shift from the window: by
    // window row, the spans that may not show it (changed since the copy, or never copied).
    // A copy of it narrows them; puts and other draws widen them. A row with no room for
    // another span joins it to a neighbour instead, over the pixels between them, which only
    // costs sending those again. A lens's row has a span or two, each step a few operations,
    // where a region operation on the lens's one-box-a-row shapes costs far more.
    struct ShownCopy {
        uint32_t surface = 0;  // 0: none
        int64_t shiftX = 0;
        int64_t shiftY = 0;
        std::vector<qv::RowSpans> rows;
    };
    ShownCopy shown_;
    qv::Region unshown_;       // the part of a copy the window does not show yet: what is sent
    bool narrowLate_ = false;  // the rows still say unshown_ is changed (SettleSpans)
    std::vector<pixman_box32_t> unshownBoxes_;  // unshown_'s boxes as they are made
    // Flow control: the last request of each of the two presents before; a present waits
    // until the server has handled the older one, so at most two frames queue there.
    unsigned long frameEnds_[2] = {0, 0};
    unsigned long flushed_ = 0;  // the last request a stretch flushed

    Window window_ = 0;
    GC gc_ = nullptr;
    XIM inputMethod_ = nullptr;
    XIC inputContext_ = nullptr;
    bool inputMethodTried_ = false;
    bool mapped_ = false;
    bool focusLost_ = false;         // another window has had the keyboard since we last had it
    bool hover_ = false;             // TrackHover
    bool activationClick_ = false;   // the press that brought the window back is held
    bool fullScreen_ = false;        // the state the window carries
    bool systemFullScreen_ = false;  // as SetFullScreen asked
    bool dialogFills_ = false;       // as SetDialogFillsScreen said
    bool announced_ = false;

    pixman_image_t* screen_ = nullptr;  // the device screen, once known (referenced)
    pixman_region32_t exposed_;         // Expose rectangles gathered until the last of a run
    std::deque<InputEvent> pending_;
    // Keys reported down and not yet up: released when the keyboard goes elsewhere, since
    // their releases then go to another client (a window manager's Alt+F4, Alt+Tab).
    std::vector<uint32_t> heldKeys_;
    PresentCounters counters_{};
    FILE* log_ = nullptr;  // $QV_X11_PRESENT_LOG: one line per present, for tests and bench
};

// x11_clipboard.cpp: starts a holder of the copy's forms on the display `displayName` and
// waits until it owns the CLIPBOARD selection; false when it could not.
bool HandOverClipboard(const char* displayName, const std::vector<ClipboardItem>& items);

// x11_input.cpp: the virtual-key code of a key symbol (0: none) and UTF-8 text as UTF-16.
uint32_t VirtualKeyOf(KeySym symbol);
// A key symbol's character, for when no input method is available (0: none).
char32_t CharacterOf(KeySym symbol);

}  // namespace qv::x11
