// What other platform areas need of the graphics layer: contexts that draw into the device
// screen (made by the window manager for GetDC and BeginPaint), and the drawing target of a
// context (for text drawing). System code never includes this.
#pragma once

#include <pixman.h>

#include "platform/api/gdi.h"
#include "platform/core/handles.h"

namespace qv::gdi {

// A context that draws into the device screen with its origin at (originX, originY) in
// screen coordinates (a window's top left), limited to `visible` (screen coordinates, copied).
// Drawing through it adds damage to the screen.
HDC CreateScreenContext(int originX, int originY, const pixman_region32_t* visible);
// Gives back a context made by CreateScreenContext.
bool DestroyScreenContext(HDC dc);

// Where drawing through a context lands: the image, the context's origin in it, and the
// effective clip in image coordinates (visible part intersected with the selected clip
// region, and the image bounds). The clip is owned by the context; valid until the next call
// that changes the context.
struct DrawTarget {
    pixman_image_t* image = nullptr;
    int originX = 0;
    int originY = 0;
    const pixman_region32_t* clip = nullptr;
};
bool GetDrawTarget(HDC dc, DrawTarget& target);
// Records that `region` (image coordinates) of the context's image changed: damage when the
// image is the device screen.
void NoteDrawn(HDC dc, const pixman_region32_t* region);

// Text state of a context, for the text layer.
HFONT SelectedFont(HDC dc);
COLORREF TextColor(HDC dc);
COLORREF BackgroundColor(HDC dc);
int BackgroundMode(HDC dc);

// A font object of the text layer may derive from this, so that GetObjectW can describe it;
// a font of any other type is still selected and deleted like every font.
struct FontBase : Object {
    static constexpr Kind kKind = Kind::Font;
    LOGFONTW logFont{};
};

// Back to the start state between in-process runs (stock objects made again on demand).
// The caller clears the handle table; this forgets what the graphics layer keeps of it.
void ResetState();

}  // namespace qv::gdi
