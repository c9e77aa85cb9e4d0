// Drawing contexts: memory contexts and the screen contexts the window manager makes for
// GetDC and BeginPaint, their clip, their text state, and the surface every drawing
// operation resolves a context to. Start at Context::EffectiveClip.
#include <cassert>

#include "display_draws.h"
#include "objects.h"
#include "platform/core/screen.h"
#include "platform/gdi/gdi_internal.h"

namespace qv::gdi {

// Drawing starts by resolving an HDC to a Surface: SourceOf serves reading, and SurfaceOf adds the
// step that makes a selected bitmap ready to be written. After drawing, NoteChanged passes the
// touched region to the screen as damage, while memory contexts report nothing. A Surface borrows
// its clip from the context's own `effective` region, which the next resolve of that context
// rewrites, so it should be used before then. The remaining functions create and end contexts or
// read and set their state, and a handle that names no context gives a failure or default value.
Context::Context() {
    pixman_region32_init(&visible);
    pixman_region32_init(&clip);
    pixman_region32_init(&effective);
}

Context::~Context() {
    pixman_region32_fini(&visible);
    pixman_region32_fini(&clip);
    pixman_region32_fini(&effective);
}

// The bitmap handle is looked up on each call, so a handle that no longer resolves gives null
// instead of a stale pointer.
pixman_image_t* Context::Image() const {
    if (screen) {
        Screen* device = CurrentScreen();
        return device ? device->Image() : nullptr;
    }
    Bitmap* selected = Lookup<Bitmap>(bitmap);
    return selected ? selected->image : nullptr;
}

// The result is in image pixels, as is `visible`; with no image it is an empty region, never null.
const pixman_region32_t* Context::EffectiveClip() {
    pixman_image_t* image = Image();
    if (!image) {
        pixman_region32_clear(&effective);
        return &effective;
    }
    const int width = pixman_image_get_width(image);
    const int height = pixman_image_get_height(image);
    if (screen) {
        pixman_region32_intersect_rect(&effective, &visible, 0, 0, width, height);
    } else {
        pixman_box32_t bounds{0, 0, width, height};
        pixman_region32_reset(&effective, &bounds);
    }
    // The flag keeps "no clip" apart from an empty clip, which cuts away everything.
    if (hasClip) {
        // The clip is in context coordinates: meet it there, then move back to the image (a
        // context at the image's origin, such as a full-screen window's, needs no move).
        const bool moved = originX != 0 || originY != 0;
        // With the origin at 100,50 and a clip of 0,0 to 20,20, a full 800x600 area moves to
        // -100,-50 to 700,550, is cut to 0,0 to 20,20, and moves back as 100,50 to 120,70.
        if (moved)
            pixman_region32_translate(&effective, -originX, -originY);
        pixman_region32_intersect(&effective, &effective, &clip);
        if (moved)
            pixman_region32_translate(&effective, originX, originY);
    }
    assert(pixman_region32_selfcheck(&effective));
    return &effective;
}

std::unique_ptr<Context> NewContext(bool screen) {
    auto context = std::make_unique<Context>();
    context->screen = screen;
    context->pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    context->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (!screen)
        context->bitmap = DefaultBitmap();
    return context;
}

// Call this only on a context about to be removed: it leaves pen and brush null, which SourceOf
// asserts against.
void ReleaseSelections(Context& context) {
    NoteDeselected(context.bitmap);
    NoteDeselected(context.pen);
    NoteDeselected(context.brush);
    NoteDeselected(context.font);
    context.bitmap = nullptr;
    context.pen = nullptr;
    context.brush = nullptr;
    context.font = nullptr;
}

// Use this for any drawing that changes pixels, since BeforeWriting drops the bitmap's display
// surface and brings screen pixels still drawn from it up to date first.
bool SurfaceOf(HDC dc, Surface& surface) {
    if (!SourceOf(dc, surface))
        return false;
    if (Bitmap* bitmap = Lookup<Bitmap>(surface.context->bitmap)) {
        if (!BeforeWriting(*bitmap))
            return false;
        // BeforeWriting may have swapped a shared capture for a private copy, so the image fetched
        // earlier can be gone. The copy has the same size, so the clip still holds.
        surface.image = surface.context->Image();
    }
    return true;
}

bool SourceOf(HDC dc, Surface& surface) {
    Context* context = Lookup<Context>(dc);
    if (!context)
        return false;
    // A pen and brush are always selected, and a bitmap is present exactly when the context is not
    // a screen one.
    assert(context->pen && context->brush && context->screen == !context->bitmap);
    surface.context = context;
    surface.image = context->Image();
    if (!surface.image)
        return false;
    surface.clip = context->EffectiveClip();
    surface.originX = context->originX;
    surface.originY = context->originY;
    return true;
}

void NoteChanged(const Surface& surface, const pixman_region32_t* region) {
    if (!surface.context->screen)
        return;
    if (Screen* device = CurrentScreen())
        device->AddDamage(region);
}

// The coordinates are not checked, so they must lie inside the image. The stride counts bytes,
// hence the byte pointer. At 24 bits the lowest byte comes first: bytes 33 22 11 (hex) give
// 0x112233.
uint32_t FetchPixel(pixman_image_t* image, int x, int y) {
    auto* row = reinterpret_cast<const uint8_t*>(pixman_image_get_data(image)) +
                static_cast<ptrdiff_t>(y) * pixman_image_get_stride(image);
    if (PIXMAN_FORMAT_BPP(pixman_image_get_format(image)) == 24) {
        const uint8_t* p = row + 3 * x;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

void StorePixel(pixman_image_t* image, int x, int y, uint32_t pixel) {
    auto* row = reinterpret_cast<uint8_t*>(pixman_image_get_data(image)) +
                static_cast<ptrdiff_t>(y) * pixman_image_get_stride(image);
    if (PIXMAN_FORMAT_BPP(pixman_image_get_format(image)) == 24) {
        uint8_t* p = row + 3 * x;
        p[0] = pixel & 0xFF;
        p[1] = pixel >> 8 & 0xFF;
        p[2] = pixel >> 16 & 0xFF;
        return;
    }
    // The top byte is stored as given; FetchPixel masks it off when reading.
    reinterpret_cast<uint32_t*>(row)[x] = pixel;
}

void FillRegion(pixman_image_t* image, const pixman_region32_t* region, uint32_t pixel) {
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    if (count == 0)
        return;
    // Multiplying by 0x101 spreads 8 bits over pixman's 16, so 0x80 becomes 0x8080 and 0xFF
    // becomes 0xFFFF, full intensity.
    pixman_color_t color{static_cast<uint16_t>((pixel >> 16 & 0xFF) * 0x101),
                         static_cast<uint16_t>((pixel >> 8 & 0xFF) * 0x101),
                         static_cast<uint16_t>((pixel & 0xFF) * 0x101), 0xFFFF};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &color, count, boxes);
}

// The visible region is copied, so the caller keeps its own. Passing null leaves it empty, and
// nothing drawn through the context shows.
HDC CreateScreenContext(int originX, int originY, const pixman_region32_t* visible) {
    auto context = NewContext(true);
    context->originX = originX;
    context->originY = originY;
    if (visible)
        pixman_region32_copy(&context->visible, const_cast<pixman_region32_t*>(visible));
    return MakeHandle<HDC>(std::move(context));
}

bool DestroyScreenContext(HDC dc) {
    Context* context = Lookup<Context>(dc);
    if (!context || !context->screen)
        return false;
    ReleaseSelections(*context);
    return Handles().Remove(dc, Kind::DC) != nullptr;
}

bool GetDrawTarget(HDC dc, DrawTarget& target) {
    Surface surface;
    if (!SurfaceOf(dc, surface))
        return false;
    // Text blends into what is there.
    Screen* device = CurrentScreen();
    // The display may have drawn pixels the screen's image does not hold yet; those within the
    // clip are brought up to date before being blended with.
    if (device && surface.context->screen)
        device->Refresh(surface.clip);
    target.image = surface.image;
    target.originX = surface.originX;
    target.originY = surface.originY;
    target.clip = surface.clip;
    return true;
}

// Resolving again recomputes the clip that an earlier DrawTarget of this context points to.
void NoteDrawn(HDC dc, const pixman_region32_t* region) {
    Surface surface;
    if (SurfaceOf(dc, surface))
        NoteChanged(surface, region);
}

HFONT SelectedFont(HDC dc) {
    Context* context = Lookup<Context>(dc);
    return context ? context->font : nullptr;
}

COLORREF TextColor(HDC dc) {
    Context* context = Lookup<Context>(dc);
    return context ? context->textColor : RGB(0, 0, 0);
}

COLORREF BackgroundColor(HDC dc) {
    Context* context = Lookup<Context>(dc);
    return context ? context->backgroundColor : RGB(255, 255, 255);
}

int BackgroundMode(HDC dc) {
    Context* context = Lookup<Context>(dc);
    return context ? context->backgroundMode : OPAQUE;
}

// The count is of boxes, so an L shape, which needs two, is complex.
int RegionType(const pixman_region32_t* region) {
    const int count = pixman_region32_n_rects(const_cast<pixman_region32_t*>(region));
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace qv::gdi

using namespace qv;
using namespace qv::gdi;

// The given context is only checked for validity; none of its state is carried over.
HDC CreateCompatibleDC(HDC dc) {
    if (dc && !Lookup<Context>(dc))
        return nullptr;
    return MakeHandle<HDC>(NewContext(false));
}

// Screen contexts are given back with ReleaseDC, never deleted.
BOOL DeleteDC(HDC dc) {
    Context* context = Lookup<Context>(dc);
    if (!context || context->screen)
        return FALSE;
    ReleaseSelections(*context);
    return Handles().Remove(dc, Kind::DC) ? TRUE : FALSE;
}

// Depth and DPI are answered even with no screen, whereas the sizes are then 0, as for an unknown
// index.
int GetDeviceCaps(HDC dc, int index) {
    if (!Lookup<Context>(dc))
        return 0;
    Screen* device = CurrentScreen();
    switch (index) {
        case HORZRES:
            return device ? device->Width() : 0;
        case VERTRES:
            return device ? device->Height() : 0;
        case BITSPIXEL:
            return 24;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return ScreenDpi();
        default:
            return 0;
    }
}

// The region is copied, so later changes to the caller's do not reach the context. A bad region
// handle leaves the old clip in place.
int SelectClipRgn(HDC dc, HRGN region) {
    Context* context = Lookup<Context>(dc);
    if (!context)
        return ERROR;
    if (!region) {
        context->hasClip = false;
        pixman_region32_clear(&context->clip);
        return SIMPLEREGION;
    }
    Region* source = Lookup<Region>(region);
    if (!source)
        return ERROR;
    pixman_region32_copy(&context->clip, &source->rgn);
    context->hasClip = true;
    return RegionType(&context->clip);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    Context* context = Lookup<Context>(dc);
    if (!context)
        return CLR_INVALID;
    COLORREF previous = context->textColor;
    // Dropping the top byte means a colour set here can never equal CLR_INVALID, the failure
    // result.
    context->textColor = color & 0xFFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    Context* context = Lookup<Context>(dc);
    if (!context)
        return CLR_INVALID;
    COLORREF previous = context->backgroundColor;
    context->backgroundColor = color & 0xFFFFFF;
    return previous;
}

// Both valid modes are nonzero, so 0 can only mean failure, and the mode is then unchanged.
int SetBkMode(HDC dc, int mode) {
    Context* context = Lookup<Context>(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = context->backgroundMode;
    context->backgroundMode = mode;
    return previous;
}
