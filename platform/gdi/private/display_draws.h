// Copies and stretches onto the screen that the display draws itself, from its own copy of
// a bitmap (a surface): the screen's image lags behind where they drew, and the list of
// them kept here redraws those pixels, in the order drawn, when something reads them
// (Screen::Refresh). Start at DrawOnDisplay.
#pragma once

#include <pixman.h>

#include "objects.h"
#include "platform/display/display.h"

namespace qv::gdi {

// blit.cpp: the pixels a copy (equal sizes) or a stretch writes into `target` inside
// `changed` (image coordinates, each of which maps inside the source); StretchArea with
// `invert` writes their complements (NOTSRCCOPY). False when out of memory.
bool DrawMapped(pixman_image_t* target, pixman_image_t* source, const SurfaceMapping& mapping,
                const pixman_region32_t* changed);
bool CopyArea(pixman_image_t* target, pixman_image_t* source, int64_t shiftX, int64_t shiftY,
              const pixman_region32_t* changed);
bool StretchArea(pixman_image_t* target, pixman_image_t* source, const SurfaceMapping& mapping,
                 const pixman_region32_t* changed, bool invert);

// Has the display draw `from` through `mapping` into `changed` of the screen when it holds
// the source bitmap as a surface; true when it did.
bool DrawOnDisplay(const Surface& from, const SurfaceMapping& mapping,
                   const pixman_region32_t* changed);
// Before a bitmap's pixels change here: its surface is given up, the screen's pixels the
// display drew from it are brought into the image while the bitmap still holds them, and a
// shared capture becomes the bitmap's own copy. False when that copy cannot be made.
bool BeforeWriting(Bitmap& bitmap);
// A copy of the whole untouched screen into a whole bitmap takes the screen's kept copy of
// the capture instead of copying pixels; true when it did.
bool ShareCapture(Bitmap& bitmap, const SurfaceMapping& mapping, const pixman_region32_t* changed);
// After a copy from the screen into a bitmap: a copy of the whole screen, while the screen
// is still the capture, takes over the display's copy of the capture as its surface.
void AdoptCapture(Bitmap& bitmap, const SurfaceMapping& mapping, const pixman_region32_t* changed);
void ForgetDisplayDraws();

}  // namespace qv::gdi
