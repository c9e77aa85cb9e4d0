// AppState: the one global record of the system, and the types it is made of.
// Every part of the system reaches handles, screen size, lens geometry and settings here.
#pragma once

#include "platform/api/platform.h"

// Lens shapes; any other stored value is drawn as Rectangle. Namespaces rather than enums:
// the values are compared with stored 32-bit settings, and Rectangle and Ellipse are also
// the names of the platform's outline operations.
namespace LensShape {
constexpr int32_t Rectangle = 0;
constexpr int32_t Ellipse = 1;
constexpr int32_t Triangle = 2;
constexpr int32_t Diamond = 3;
}  // namespace LensShape

// Where the lens sits.
namespace DockMode {
constexpr int32_t TopBottom = 0;
constexpr int32_t LeftRight = 1;
constexpr int32_t None = 9;
}  // namespace DockMode

// The nine persisted options, each named like its registry value.
struct LensSettings {
    int32_t Vertical;    // lens height, pixels
    int32_t Horizontal;  // lens width, pixels
    int32_t Weight;      // zoom factor, 1..5
    int32_t Shape;       // LensShape
    int32_t Border;      // two-tone outline, 0 or 1
    int32_t Button;      // application button that starts the system, 0..5
    int32_t Docking;     // DockMode
    int32_t TapNHold;    // 1 = tap-and-hold way of working
    int32_t Bits;        // colour depth of saved bitmaps: 1, 4, 8 or 24
};

// A screen-size off-screen image and the memory context it stays selected into.
struct CaptureBuffer {
    HBITMAP bitmap;
    HDC context;
};

// Inclusive pixel edges.
struct LensRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct AppState {
    HINSTANCE instance;
    HWND menuBar;
    HWND mainWindow;
    CaptureBuffer backgroundCapture;
    CaptureBuffer foregroundCapture;
    HMENU contextMenu;
    int32_t penDown;
    int32_t screenWidth;
    int32_t screenHeight;
    LensRect lens;
    LensRect previousLens;
    int32_t anchorX;
    int32_t anchorY;
    int32_t tapX;
    int32_t tapY;
    HFONT boldFont;
    HFONT linkFont;
    LensSettings settings;
    SHACTIVATEINFO activateInfo;
    // Set when a paint of the main window covered the lens last drawn: a move to the same
    // rectangle must draw it again. Cleared by every drawing of the lens.
    int32_t lensWiped;
    // Our own, beside the fields above: the point the lens was last placed for (where a zoom
    // or invert change redraws it), whether the lens shows its pixels inverted ("Invert" in
    // the store), and whether a changed zoom or invert still waits to be stored.
    int32_t lensX;
    int32_t lensY;
    int32_t invert;
    int32_t storePending;
};

extern AppState appState;

// Command identifiers.
enum : WORD {
    CMD_CONTENT = 32772,
    CMD_OPTIONS = 32774,
    CMD_EXIT = 32775,
    CMD_CAPTURE_FOREGROUND = 32776,
    CMD_CAPTURE_BACKGROUND = 32777,
    CMD_OK = 40000,
    CMD_HELP_MENU = 40001,
    CMD_ABOUT = 40002,
    // Our own desktop commands, from the desktop keys' table.
    CMD_COPY = 40100,
    CMD_INVERT = 40101,
    CMD_ZOOM_IN = 40102,
    CMD_ZOOM_OUT = 40103,
};

// Resource identifiers.
enum : WORD {
    IDS_TITLE = 1,
    IDS_CLASS = 2,
    IDS_OK = 103,
    IDS_HELP = 104,
    IDR_MENUBAR = 102,
    IDM_HELP = 102,
    IDM_CONTEXT = 138,
    IDI_QUORVEX = 129,
    IDA_ACCELERATORS = 2,
    IDA_DESKTOP_KEYS = 140,
};
