// The graphics objects behind the handles: bitmaps (compatible bitmaps and DIB sections),
// pens, brushes, regions and drawing contexts, plus the colour conversions and the
// selection bookkeeping every area of the graphics layer shares. Start at Context.
//
// Invariants:
//   - Every bitmap is a pixman image in one of two formats: x8r8g8b8 (compatible bitmaps,
//     the screen) or r8g8b8 (24-bit DIB sections, whose bytes are blue, green, red).
//   - A memory context always holds a bitmap (the 1x1 default one until another is
//     selected); a screen context never holds one and draws into the device screen.
//   - A context always holds a pen and a brush (the stock black pen and white brush at
//     first); its font may be 0, which the text layer reads as its default font.
//   - A non-stock bitmap is selected into at most one context. An object selected into a
//     context cannot be deleted; the selection count says how many contexts hold it.
//   - `clip` is in the context's own coordinates and only meaningful while `hasClip`;
//     `effective` is derived (visible part, clip and image bounds, image coordinates) and
//     recomputed before every drawing operation.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/api/gdi.h"
#include "platform/core/handles.h"

namespace qv::gdi {

// COLORREF is 0x00BBGGRR; a pixel of either image format is handled as 0x00RRGGBB.
inline uint32_t PixelOf(COLORREF color) {
    return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}
inline COLORREF ColorOf(uint32_t pixel) {
    return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
}

struct Bitmap : Object {
    static constexpr Kind kKind = Kind::Bitmap;
    ~Bitmap() override;

    pixman_image_t* image = nullptr;
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    // DIB sections only: the pixel rows the caller reads and writes, and their layout.
    std::vector<uint8_t> dibBits;
    int dibStride = 0;
    // The display's copy of the pixels (a surface), or 0; dropped when they change here.
    uint32_t surface = 0;
    // The image is the screen's copy of the capture, shared: it is copied before it changes.
    bool sharesCapture = false;
};

struct Pen : Object {
    static constexpr Kind kKind = Kind::Pen;
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush : Object {
    static constexpr Kind kKind = Kind::Brush;
    bool hollow = false;
    COLORREF color = 0;
};

struct Region : Object {
    static constexpr Kind kKind = Kind::Region;
    Region();
    ~Region() override;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    pixman_region32_t rgn;
};

struct Context : Object {
    static constexpr Kind kKind = Kind::DC;
    Context();
    ~Context() override;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The image drawing lands in, or nullptr (a screen context without a device screen).
    pixman_image_t* Image() const;
    // Recomputes `effective` and returns it.
    const pixman_region32_t* EffectiveClip();

    bool screen = false;
    int originX = 0;  // screen contexts: the window's top left in screen coordinates
    int originY = 0;
    pixman_region32_t visible;  // screen contexts: screen coordinates
    bool hasClip = false;
    pixman_region32_t clip;
    pixman_region32_t effective;

    HBITMAP bitmap = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
};

// Makes a context with the default objects selected (memory: the 1x1 default bitmap).
std::unique_ptr<Context> NewContext(bool screen);
// Drops the selections a context holds, before it is removed from the table.
void ReleaseSelections(Context& context);

// Selection counts of objects held by contexts.
void NoteSelected(const void* handle);
void NoteDeselected(const void* handle);
bool IsSelected(const void* handle);

// The bitmap a new memory context holds: a permanent 1x1 image, as on the platform.
HBITMAP DefaultBitmap();

// Complexity of a region: NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionType(const pixman_region32_t* region);

// Drawing helpers over a context, shared by blits and outlines.
struct Surface {
    Context* context = nullptr;
    pixman_image_t* image = nullptr;
    const pixman_region32_t* clip = nullptr;  // image coordinates
    int originX = 0;
    int originY = 0;
};
// The context's drawing surface, or false for a stale handle or a context with no image:
// SurfaceOf for drawing into it, SourceOf for reading from it (the caller brings the part
// it reads of a screen up to date, Screen::Refresh).
bool SurfaceOf(HDC dc, Surface& surface);
bool SourceOf(HDC dc, Surface& surface);
// Records a change of `region` (image coordinates): damage when the image is the screen.
void NoteChanged(const Surface& surface, const pixman_region32_t* region);

uint32_t FetchPixel(pixman_image_t* image, int x, int y);
void StorePixel(pixman_image_t* image, int x, int y, uint32_t pixel);
// Fills the boxes of `region` (image coordinates) with a pixel value.
void FillRegion(pixman_image_t* image, const pixman_region32_t* region, uint32_t pixel);

}  // namespace qv::gdi
