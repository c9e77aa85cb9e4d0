// Graphics objects: stock objects, pens, brushes, compatible bitmaps, DIB sections, and the
// generic SelectObject / DeleteObject / GetObjectW over every kind. Start at SelectObject.
#include "objects.h"

#include <array>
#include <cassert>
#include <cstring>
#include <unordered_map>

#include "display_draws.h"
#include "platform/core/image.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_internal.h"

namespace qv::gdi {

namespace {

// Stock objects by their GetStockObject index: kind, colour, hollow (brushes) or null (pens).
struct StockEntry {
    // Position in kStock, not this index, picks the matching slot in State::stock.
    int index;
    Kind kind;
    COLORREF color;
    bool empty;
};
// An index without a row here makes GetStockObject return null. Rows may stand in any order,
// because the lookup is a linear search.
constexpr StockEntry kStock[] = {
    {WHITE_BRUSH, Kind::Brush, RGB(255, 255, 255), false},
    {LTGRAY_BRUSH, Kind::Brush, RGB(192, 192, 192), false},
    {GRAY_BRUSH, Kind::Brush, RGB(128, 128, 128), false},
    {DKGRAY_BRUSH, Kind::Brush, RGB(64, 64, 64), false},
    {BLACK_BRUSH, Kind::Brush, RGB(0, 0, 0), false},
    {NULL_BRUSH, Kind::Brush, RGB(0, 0, 0), true},
    {WHITE_PEN, Kind::Pen, RGB(255, 255, 255), false},
    {BLACK_PEN, Kind::Pen, RGB(0, 0, 0), false},
    {NULL_PEN, Kind::Pen, RGB(0, 0, 0), true},
};

// Process-wide state, emptied by ResetState. `stock` runs parallel to kStock, and its handles are
// made on first request.
struct State {
    std::array<HGDIOBJ, std::size(kStock)> stock{};
    HBITMAP defaultBitmap = nullptr;
    // An entry exists only while its count is at least 1, so IsSelected needs only to test for
    // presence. Permanent handles are never entered.
    std::unordered_map<uintptr_t, int> selections;  // handle value -> contexts holding it
};

State& GdiState() {
    static State state;
    return state;
}

// Makes the object with the permanent flag set. That flag is what lets DeleteObject leave it alone
// and keeps NoteSelected from counting it.
HGDIOBJ MakeStock(const StockEntry& entry) {
    if (entry.kind == Kind::Brush) {
        auto brush = std::make_unique<Brush>();
        brush->hollow = entry.empty;
        brush->color = entry.color;
        return MakeHandle<HBRUSH>(std::move(brush), true);
    }
    auto pen = std::make_unique<Pen>();
    pen->style = entry.empty ? PS_NULL : PS_SOLID;
    pen->color = entry.color;
    return MakeHandle<HPEN>(std::move(pen), true);
}

// Images larger than this are refused rather than risking overflowing sizes.
constexpr int64_t kMaxSide = int64_t{1} << 16;
// At 4 bytes a pixel this caps an image at 2^30 bytes, which still fits an int. For example 65536
// x 4096 is just accepted, while 65536 x 4097 is refused although both sides pass.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Takes 64-bit values so that the product cannot overflow; the side limits are tested before the
// multiplication. Zero and negative sizes are refused.
bool SizeAcceptable(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

HBITMAP NewCompatibleBitmap(int width, int height, bool permanent) {
    auto bitmap = std::make_unique<Bitmap>();
    // Zero-filled, as on the platform.
    bitmap->image = CreateScreenFormatImage(width, height);
    if (!bitmap->image)
        return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    return MakeHandle<HBITMAP>(std::move(bitmap), permanent);
}

}  // namespace

// The surface is given back only while a display exists. The image is unreferenced rather than
// freed outright, since it may be shared with the screen's capture. Members are destroyed after
// this body, so `dibBits` outlives this reference to the image laid over it.
Bitmap::~Bitmap() {
    if (surface)
        if (Display* display = CurrentDisplay())
            display->FreeSurface(surface);
    if (image)
        pixman_image_unref(image);
}

Region::Region() {
    pixman_region32_init(&rgn);
}

Region::~Region() {
    pixman_region32_fini(&rgn);
}

// Permanent objects are left out, so stock pens and brushes and the default bitmap can sit in many
// contexts at once.
void NoteSelected(const void* handle) {
    if (handle && !Handles().IsPermanent(handle))
        ++GdiState().selections[reinterpret_cast<uintptr_t>(handle)];
}

// Null and permanent handles have no entry and fall out at the search, so SelectObject can pass
// whatever was in the slot before.
void NoteDeselected(const void* handle) {
    auto& selections = GdiState().selections;
    auto found = selections.find(reinterpret_cast<uintptr_t>(handle));
    if (found == selections.end())
        return;
    assert(found->second > 0);
    if (--found->second == 0)
        selections.erase(found);
}

bool IsSelected(const void* handle) {
    return GdiState().selections.count(reinterpret_cast<uintptr_t>(handle)) != 0;
}

// The handle is looked up on each call, so a new bitmap is made the first time and again once the
// old handle no longer resolves.
HBITMAP DefaultBitmap() {
    State& state = GdiState();
    if (!Lookup<Bitmap>(state.defaultBitmap))
        state.defaultBitmap = NewCompatibleBitmap(1, 1, true);
    return state.defaultBitmap;
}

// Leftover selection counts would make a later object with the same handle value look selected,
// and DeleteObject would refuse it.
void ResetState() {
    ForgetDisplayDraws();
    State& state = GdiState();
    state.stock.fill(nullptr);
    state.defaultBitmap = nullptr;
    state.selections.clear();
}

}  // namespace qv::gdi

using namespace qv;
using namespace qv::gdi;

HGDIOBJ GetStockObject(int index) {
    State& state = GdiState();
    for (size_t i = 0; i < std::size(kStock); ++i) {
        if (kStock[i].index != index)
            continue;
        // A slot that is still empty, or whose handle is no longer of this kind, is filled here;
        // otherwise repeated calls give the same handle.
        if (Handles().KindOf(state.stock[i]) != kStock[i].kind)
            state.stock[i] = MakeStock(kStock[i]);
        return state.stock[i];
    }
    return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_NULL)
        return nullptr;
    auto pen = std::make_unique<Pen>();
    pen->style = style;
    pen->width = width;
    // The mask drops the top byte: 0x02112233 is kept as 0x00112233.
    pen->color = color & 0xFFFFFF;
    return MakeHandle<HPEN>(std::move(pen));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_unique<Brush>();
    brush->color = color & 0xFFFFFF;
    return MakeHandle<HBRUSH>(std::move(brush));
}

// Deliberate difference: the platform makes a bitmap compatible with a memory context in the
// format of its selected bitmap (monochrome at first); here every bitmap is in screen format.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // A null context is accepted, because the format does not depend on it; a handle that is not a
    // context fails.
    if (dc && !Lookup<Context>(dc))
        return nullptr;
    if (!SizeAcceptable(width, height))
        return nullptr;
    return NewCompatibleBitmap(width, height, false);
}

// The pixels live in `dibBits` and the pixman image is laid over them, so what the caller writes
// through `bits` and what drawing writes through the image are the same memory.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    // Cleared before any check, so that every failure leaves the caller with null.
    if (bits)
        *bits = nullptr;
    if (!info || section || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int bitCount = header.biBitCount;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
        (bitCount != 24 && bitCount != 32))
        return nullptr;
    const int width = header.biWidth;
    const bool bottomUp = header.biHeight > 0;
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart. A height of
    // 0 comes out as 0 and is refused below.
    const int64_t height = bottomUp ? int64_t{header.biHeight} : -int64_t{header.biHeight};
    if (!SizeAcceptable(width, height))
        return nullptr;

    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = static_cast<int>(height);
    bitmap->bitsPixel = bitCount;
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes for 9 bytes of colour.
    bitmap->dibStride = (width * bitCount + 31) / 32 * 4;
    // The vector must not be resized after this, as both the image and the caller keep pointers
    // into it.
    bitmap->dibBits.assign(static_cast<size_t>(bitmap->dibStride) * bitmap->height, 0);
    // Bottom-up rows: the image's first row is the last one in memory, walked backwards.
    uint8_t* firstRow = bitmap->dibBits.data();
    int rowStride = bitmap->dibStride;
    if (bottomUp) {
        // With 2 rows of 12 bytes the image starts at byte 12 and steps by -12, so its row 1 is at
        // byte 0.
        firstRow += static_cast<size_t>(bitmap->dibStride) * (bitmap->height - 1);
        rowStride = -rowStride;
    }
    bitmap->image =
        pixman_image_create_bits(bitCount == 24 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8, width,
                                 bitmap->height, reinterpret_cast<uint32_t*>(firstRow), rowStride);
    if (!bitmap->image)
        return nullptr;
    // Taken before the move empties `bitmap`. This is the start of memory, not `firstRow`, so for
    // a bottom-up section the caller sees the bottom row first.
    void* pixels = bitmap->dibBits.data();
    HBITMAP handle = MakeHandle<HBITMAP>(std::move(bitmap));
    if (handle && bits)
        *bits = pixels;
    return handle;
}

// The object's kind picks the context's slot; the new handle is put there, the counts follow, and
// the old handle is returned so the caller can restore it. Regions take another path and return a
// region type instead of a handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Context* context = Lookup<Context>(dc);
    if (!context)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (Handles().KindOf(object)) {
        case Kind::Region:
            return reinterpret_cast<HGDIOBJ>(
                static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
        case Kind::Bitmap:
            // Only memory contexts hold bitmaps, and a bitmap only one context at a time.
            if (context->screen)
                return nullptr;
            // Selecting the bitmap already held here passes. The default bitmap is never counted,
            // so it passes for any memory context.
            if (object != context->bitmap && IsSelected(object))
                return nullptr;
            slot = reinterpret_cast<HGDIOBJ*>(&context->bitmap);
            break;
        case Kind::Pen:
            slot = reinterpret_cast<HGDIOBJ*>(&context->pen);
            break;
        case Kind::Brush:
            slot = reinterpret_cast<HGDIOBJ*>(&context->brush);
            break;
        case Kind::Font:
            slot = reinterpret_cast<HGDIOBJ*>(&context->font);
            break;
        default:
            return nullptr;
    }
    HGDIOBJ previous = *slot;
    if (previous == object)
        return previous;
    NoteSelected(object);
    // Once its last context lets go, the previous object can be deleted.
    NoteDeselected(previous);
    *slot = object;
    return previous;
}

// Contexts and unknown handles are refused. A counted object must first be replaced in every
// context that holds it.
BOOL DeleteObject(HGDIOBJ object) {
    const Kind kind = Handles().KindOf(object);
    switch (kind) {
        case Kind::Bitmap:
        case Kind::Pen:
        case Kind::Brush:
        case Kind::Region:
        case Kind::Font:
            break;
        default:
            return FALSE;
    }
    // Stock objects stay; deleting one is allowed and does nothing.
    if (Handles().IsPermanent(object))
        return TRUE;
    if (IsSelected(object))
        return FALSE;
    return Handles().Remove(object, kind) ? TRUE : FALSE;
}

namespace {

// With no buffer it returns the size needed; with one too small it returns 0 and writes nothing. A
// larger buffer is filled only up to the structure's size.
template <class T>
int CopyOut(const T& value, int size, void* out) {
    if (!out)
        return sizeof(T);
    if (size < static_cast<int>(sizeof(T)))
        return 0;
    std::memcpy(out, &value, sizeof(T));
    return sizeof(T);
}

}  // namespace

int GetObjectW(HGDIOBJ object, int size, void* out) {
    switch (Handles().KindOf(object)) {
        case Kind::Bitmap: {
            const Bitmap& bitmap = *Lookup<Bitmap>(object);
            BITMAP info{};
            info.bmWidth = bitmap.width;
            info.bmHeight = bitmap.height;
            // Compatible bitmaps have no `dibBits` and use 4 bytes a pixel, so a width of 10 gives
            // 40; DIB sections report their padded stride.
            info.bmWidthBytes = bitmap.dibBits.empty() ? bitmap.width * 4 : bitmap.dibStride;
            info.bmPlanes = 1;
            info.bmBitsPixel = static_cast<WORD>(bitmap.bitsPixel);
            info.bmBits =
                bitmap.dibBits.empty() ? nullptr : const_cast<uint8_t*>(bitmap.dibBits.data());
            return CopyOut(info, size, out);
        }
        case Kind::Pen: {
            const Pen& pen = *Lookup<Pen>(object);
            LOGPEN info{static_cast<UINT>(pen.style), {pen.width, 0}, pen.color};
            return CopyOut(info, size, out);
        }
        case Kind::Brush: {
            const Brush& brush = *Lookup<Brush>(object);
            LOGBRUSH info{static_cast<UINT>(brush.hollow ? BS_NULL : BS_SOLID), brush.color, 0};
            return CopyOut(info, size, out);
        }
        case Kind::Font: {
            // A font need not derive from FontBase; the cast then gives null and the call returns
            // 0.
            auto* font = dynamic_cast<const FontBase*>(Handles().Find(object, Kind::Font));
            return font ? CopyOut(font->logFont, size, out) : 0;
        }
        default:
            return 0;
    }
}
