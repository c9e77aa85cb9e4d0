// Block copies between contexts: BitBlt one to one, StretchBlt by nearest neighbour, and
// single pixels. Every copy changes only destination pixels inside the destination's clip
// whose source pixel lies inside the source image, and costs what those pixels cost: the
// work walks the boxes of the clip met with the destination rectangle, never all of it.
// Start at StretchBlt.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display_draws.h"
#include "objects.h"
#include "platform/core/region.h"
#include "platform/core/screen.h"

using namespace qv;
using namespace qv::gdi;

namespace {

bool Is32(pixman_image_t* image) {
    return PIXMAN_FORMAT_BPP(pixman_image_get_format(image)) == 32;
}

// The clip met with a rectangle given in 64-bit image coordinates.
void ClipTo(const Surface& surface, int64_t left, int64_t top, int64_t right, int64_t bottom,
            pixman_region32_t* out) {
    const int64_t width = pixman_image_get_width(surface.image);
    const int64_t height = pixman_image_get_height(surface.image);
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (right <= left || bottom <= top) {
        pixman_region32_clear(out);
        return;
    }
    pixman_region32_intersect_rect(out, const_cast<pixman_region32_t*>(surface.clip),
                                   static_cast<int>(left), static_cast<int>(top),
                                   static_cast<unsigned>(right - left),
                                   static_cast<unsigned>(bottom - top));
}

// A screen-format copy of part of an image: for reading a source that is also the
// destination, or that is not in screen format.
pixman_image_t* CopyOfArea(pixman_image_t* source, int x, int y, int width, int height) {
    pixman_image_t* copy = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, nullptr, 0);
    if (copy)
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, copy, x, y, 0, 0, 0, 0, width,
                                 height);
    return copy;
}

struct ScopedImage {
    ~ScopedImage() {
        if (image)
            pixman_image_unref(image);
    }
    pixman_image_t* image = nullptr;
};

int64_t CeilDiv(int64_t numerator, int64_t denominator) {
    return (numerator + denominator - 1) / denominator;
}

// Nearest-neighbour mapping along one axis: destination offset u (0 <= u < destSize) shows
// source offset u * sourceSize / destSize, rounded down; for a whole scale g that is u / g.
struct Axis {
    int64_t dest;  // destination origin, image coordinates
    int64_t destSize;
    int64_t source;  // source origin, image coordinates
    int64_t sourceSize;

    int64_t SourceAt(int64_t d) const { return source + (d - dest) * sourceSize / destSize; }
    // The destination offsets whose source lies in [0, limit): [first, last).
    bool Visible(int64_t limit, int64_t& first, int64_t& last) const {
        const int64_t lo = std::max<int64_t>(0, -source);
        const int64_t hi = std::min(sourceSize, limit - source);
        if (hi <= lo)
            return false;
        first = dest + CeilDiv(lo * destSize, sourceSize);
        last = dest + CeilDiv(hi * destSize, sourceSize);
        return true;
    }
};

// Enlarged destination rows, expanded straight into the destination. A row that shows the
// same source row as the one before it (g of them in a row for a scale g) copies from it the
// columns that one has, so a curved clip of one-row boxes expands each source row about
// once. A whole scale writes runs of g copies of a pixel; any other ratio goes through a
// column map. Inverting (NOTSRCCOPY) complements each expansion once; the rows copied from
// it are already complemented.
class RowExpander {
public:
    RowExpander(const Axis& across, int64_t left, int width, int64_t sourceLeft, bool invert)
        : left_(left), invert_(invert) {
        first_ = across.SourceAt(left) - sourceLeft;
        if (across.destSize % across.sourceSize == 0) {
            scale_ = across.destSize / across.sourceSize;
            phase_ = (left - across.dest) % scale_;
            return;
        }
        columns_.resize(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i)
            columns_[i] = static_cast<int32_t>(across.SourceAt(left + i) - sourceLeft);
    }

    // Destination columns x1..x2-1, at `out`, from source row `in` (which starts at the
    // source area's left).
    void Fill(int64_t sourceRow, const uint32_t* in, int64_t x1, int64_t x2, uint32_t* out) {
        // What the last row holds of this one is copied, the rest (the widening sides of a
        // curve) expanded.
        int64_t copy1 = x1, copy2 = x1;
        if (sourceRow == lastRow_) {
            copy1 = std::max(x1, lastX1_);
            copy2 = std::min(x2, lastX2_);
            if (copy2 <= copy1)
                copy1 = copy2 = x1;
        }
        if (copy2 > copy1)
            std::memcpy(out + (copy1 - x1), last_ + (copy1 - lastX1_),
                        static_cast<size_t>(copy2 - copy1) * 4);
        if (copy1 > x1)
            Expand(in, static_cast<int>(x1 - left_), static_cast<int>(copy1 - left_), out);
        if (x2 > copy2)
            Expand(in, static_cast<int>(copy2 - left_), static_cast<int>(x2 - left_),
                   out + (copy2 - x1));
        lastRow_ = sourceRow;
        last_ = out;
        lastX1_ = x1;
        lastX2_ = x2;
    }
    // The rows filled so far are no longer there to copy from.
    void Forget() { lastRow_ = -1; }

private:
    // Offsets from..to-1 of the destination row, at `out`.
    void Expand(const uint32_t* in, int from, int to, uint32_t* out) const {
        Enlarge(in, from, to, out);
        if (!invert_)
            return;
        // Four pixels at a time: the compiler does not vectorise this loop by itself at -O2.
        using Four = uint32_t __attribute__((vector_size(16)));
        constexpr Four kComplement = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
        const int width = to - from;
        int i = 0;
        for (; i + 4 <= width; i += 4) {
            Four four;
            std::memcpy(&four, out + i, sizeof four);
            four ^= kComplement;
            std::memcpy(out + i, &four, sizeof four);
        }
        for (; i < width; ++i)
            out[i] ^= 0x00FFFFFF;
    }

    void Enlarge(const uint32_t* in, int from, int to, uint32_t* out) const {
        const int width = to - from;
        if (scale_ == 0) {
            for (int i = 0; i < width; ++i)
                out[i] = in[columns_[from + i]];
            return;
        }
        const int64_t first = first_ + (phase_ + from) / scale_;
        const int phase = static_cast<int>((phase_ + from) % scale_);
        switch (scale_) {
            case 1:
                std::memcpy(out, in + first, static_cast<size_t>(width) * 4);
                return;
            case 2:
                ExpandRuns<2>(in + first, phase, out, width);
                return;
            case 3:
                ExpandRuns<3>(in + first, phase, out, width);
                return;
            case 4:
                ExpandRuns<4>(in + first, phase, out, width);
                return;
            case 5:
                ExpandRuns<5>(in + first, phase, out, width);
                return;
            default:
                ExpandRuns<0>(in + first, phase, out, width);
                return;
        }
    }

    // Runs of g copies of each source pixel, the first run `phase` pixels short. G is the
    // scale known at compile time, or 0 for scale_ at run time.
    template <int G>
    void ExpandRuns(const uint32_t* source, int phase, uint32_t* out, int width) const {
        const int g = G ? G : static_cast<int>(scale_);
        const uint32_t* __restrict from = source;
        uint32_t* __restrict to = out;
        int i = 0;
        if (phase != 0) {
            for (int p = phase; p < g && i < width; ++p)
                to[i++] = *from;
            ++from;
        }
        const int runs = (width - i) / g;
        int r = 0;
        // Sixteen bytes at a time; the compiler by itself stores eight.
        using Four = uint32_t __attribute__((vector_size(16)));
        if (g == 2) {
            for (; r + 4 <= runs; r += 4) {
                Four four;
                std::memcpy(&four, from + r, sizeof four);
                const Four low = __builtin_shufflevector(four, four, 0, 0, 1, 1);
                const Four high = __builtin_shufflevector(four, four, 2, 2, 3, 3);
                std::memcpy(to + i + r * 2, &low, sizeof low);
                std::memcpy(to + i + r * 2 + 4, &high, sizeof high);
            }
        } else {
            // A run is stores of four copies, the last ending where the run ends. A run of
            // three writes a fourth pixel, which the next run writes over: the last run is
            // left to the loop below.
            const int stored = g >= 4 ? runs : runs - 1;
            for (; r < stored; ++r) {
                const uint32_t pixel = from[r];
                const Four four = {pixel, pixel, pixel, pixel};
                uint32_t* run = to + i + r * g;
                for (int k = 0; k + 4 < g; k += 4)
                    std::memcpy(run + k, &four, sizeof four);
                std::memcpy(run + (g >= 4 ? g - 4 : 0), &four, sizeof four);
            }
        }
        for (; r < runs; ++r)
            for (int k = 0; k < g; ++k)
                to[i + r * g + k] = from[r];
        i += runs * g;
        from += runs;
        for (; i < width; ++i)
            to[i] = *from;
    }

    int64_t left_;
    bool invert_;
    int64_t first_ = 0;
    int64_t scale_ = 0;
    int64_t phase_ = 0;
    std::vector<int32_t> columns_;
    int64_t lastRow_ = -1;
    const uint32_t* last_ = nullptr;
    int64_t lastX1_ = 0;
    int64_t lastX2_ = 0;
};

// Fills one box of the destination from 32-bit source rows through the expander.
void StretchBox(const pixman_box32_t& box, const Axis& down, const uint8_t* sourceBits,
                int sourceStride, int64_t sourceTop, uint8_t* destBits, int destStride,
                int destLeft, int destTop, RowExpander& rows) {
    for (int y = box.y1; y < box.y2; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(destBits +
                                                static_cast<ptrdiff_t>(y - destTop) * destStride) +
                    (box.x1 - destLeft);
        const int64_t row = down.SourceAt(y) - sourceTop;
        const auto* in = reinterpret_cast<const uint32_t*>(
            sourceBits + static_cast<ptrdiff_t>(row) * sourceStride);
        rows.Fill(row, in, box.x1, box.x2, out);
    }
}

// One box copied between two 32-bit images row by row: a clip of one-row boxes (a curved
// lens) costs a memcpy per row instead of a compositing call per box.
void CopyBox32(pixman_image_t* from, int64_t fromX, int64_t fromY, pixman_image_t* to,
               const pixman_box32_t& box) {
    const int fromStride = pixman_image_get_stride(from);
    const int toStride = pixman_image_get_stride(to);
    const auto* fromBits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(from));
    auto* toBits = reinterpret_cast<uint8_t*>(pixman_image_get_data(to));
    const size_t bytes = static_cast<size_t>(box.x2 - box.x1) * 4;
    for (int y = box.y1; y < box.y2; ++y) {
        std::memcpy(toBits + static_cast<ptrdiff_t>(y) * toStride + ptrdiff_t{box.x1} * 4,
                    fromBits + static_cast<ptrdiff_t>(y + fromY) * fromStride +
                        static_cast<ptrdiff_t>(box.x1 + fromX) * 4,
                    bytes);
    }
}

}  // namespace

namespace qv::gdi {

bool CopyArea(pixman_image_t* target, pixman_image_t* source, int64_t shiftX, int64_t shiftY,
              const pixman_region32_t* changed) {
    pixman_image_t* reading = source;
    int64_t readX = shiftX;
    int64_t readY = shiftY;
    ScopedImage copy;
    if (source == target) {
        // Overlapping copies within one image read from a copy of the source area.
        const pixman_box32_t* extents =
            pixman_region32_extents(const_cast<pixman_region32_t*>(changed));
        const int copyX = static_cast<int>(extents->x1 + shiftX);
        const int copyY = static_cast<int>(extents->y1 + shiftY);
        copy.image =
            CopyOfArea(source, copyX, copyY, extents->x2 - extents->x1, extents->y2 - extents->y1);
        if (!copy.image)
            return false;
        reading = copy.image;
        readX -= copyX;
        readY -= copyY;
    }
    const bool rowCopies =
        Is32(reading) && pixman_image_get_format(reading) == pixman_image_get_format(target);
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(changed), &count);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& box = boxes[i];
        if (rowCopies) {
            CopyBox32(reading, readX, readY, target, box);
            continue;
        }
        pixman_image_composite32(PIXMAN_OP_SRC, reading, nullptr, target,
                                 static_cast<int>(box.x1 + readX), static_cast<int>(box.y1 + readY),
                                 0, 0, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
    }
    return true;
}

bool DrawMapped(pixman_image_t* target, pixman_image_t* source, const SurfaceMapping& mapping,
                const pixman_region32_t* changed) {
    if (mapping.destWidth == mapping.sourceWidth && mapping.destHeight == mapping.sourceHeight)
        return CopyArea(target, source, mapping.sourceX - mapping.destX,
                        mapping.sourceY - mapping.destY, changed);
    return StretchArea(target, source, mapping, changed, false);
}

}  // namespace qv::gdi

namespace {

// A raster operation reads the destination when its result table differs between
// destination 0 and 1 (bit pairs 2k and 2k+1 of the operation's index byte).
bool ReadsDestination(DWORD rop) {
    const DWORD table = rop >> 16 & 0xFF;
    return ((table >> 1 ^ table) & 0x55) != 0;
}

// What a copy needs before it is drawn in the image: the pixels it reads of a screen, as its
// destination (by its raster operation) or as its source, brought up to date.
void PrepareDraw(const Surface& target, const Surface* from, DWORD rop,
                 const pixman_region32_t* changed, const SurfaceMapping& mapping) {
    Screen* screen = CurrentScreen();
    if (screen && target.context->screen && ReadsDestination(rop))
        screen->Refresh(changed);
    if (screen && from && from->context->screen) {
        const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(changed));
        const Axis across{mapping.destX, mapping.destWidth, mapping.sourceX, mapping.sourceWidth};
        const Axis down{mapping.destY, mapping.destHeight, mapping.sourceY, mapping.sourceHeight};
        const int64_t x1 = across.SourceAt(e->x1), y1 = down.SourceAt(e->y1);
        qv::Region read(RECT{static_cast<LONG>(x1), static_cast<LONG>(y1),
                             static_cast<LONG>(across.SourceAt(e->x2 - 1) + 1),
                             static_cast<LONG>(down.SourceAt(e->y2 - 1) + 1)});
        screen->Refresh(read.get());
    }
}

// An unscaled copy of a bitmap onto the screen, between 32-bit images of one format: it
// writes only the pixels that do not show the same copy already (Screen::Shows); the damage
// is all of `changed` all the same. False, with nothing done, for other copies and while
// the screen rests its remembering (Screen::RemembersNextCopy). A DIB section's rows are
// written through their pointer, unseen here: its copies are never remembered.
constexpr int64_t kRememberedWidth = 128;

bool CopyOntoScreen(const Surface& target, const Surface& from, const SurfaceMapping& mapping,
                    const pixman_region32_t* changed) {
    Screen* screen = CurrentScreen();
    const Bitmap* bitmap = Lookup<Bitmap>(from.context->bitmap);
    if (!screen || target.image != screen->Image() || !bitmap || !bitmap->dibBits.empty() ||
        from.image == target.image || mapping.destWidth != mapping.sourceWidth ||
        mapping.destHeight != mapping.sourceHeight || !Is32(from.image) ||
        pixman_image_get_format(from.image) != pixman_image_get_format(target.image))
        return false;
    // Remembering costs a few span operations a row of each box, here and in every later
    // draw over it: about what copying kRememberedWidth pixels of the row costs. Narrower
    // copies (a small screen's lens, an ellipse's corners) are copied whole and forgotten.
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(changed), &count);
    int64_t area = 0, rows = 0;
    for (int i = 0; i < count; ++i) {
        area += int64_t{boxes[i].x2 - boxes[i].x1} * (boxes[i].y2 - boxes[i].y1);
        rows += boxes[i].y2 - boxes[i].y1;
    }
    if (area < kRememberedWidth * rows || !screen->RemembersNextCopy()) {
        screen->ForgetShowing(from.image);
        return false;
    }
    const int64_t shiftX = mapping.sourceX - mapping.destX;
    const int64_t shiftY = mapping.sourceY - mapping.destY;
    const bool showing = screen->Shows(from.image, shiftX, shiftY);
    int64_t written = 0;
    if (!showing) {
        CopyArea(target.image, from.image, shiftX, shiftY, changed);
    } else {
        const int fromStride = pixman_image_get_stride(from.image);
        const int toStride = pixman_image_get_stride(target.image);
        const auto* fromBits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(from.image));
        auto* toBits = reinterpret_cast<uint8_t*>(pixman_image_get_data(target.image));
        for (int i = 0; i < count; ++i) {
            const pixman_box32_t& box = boxes[i];
            for (int y = box.y1; y < box.y2; ++y) {
                auto* to =
                    reinterpret_cast<uint32_t*>(toBits + static_cast<ptrdiff_t>(y) * toStride);
                const auto* in = reinterpret_cast<const uint32_t*>(
                    fromBits + static_cast<ptrdiff_t>(y + shiftY) * fromStride);
                const auto copy = [&](int32_t x1, int32_t x2) {
                    std::memcpy(to + x1, in + (x1 + shiftX), static_cast<size_t>(x2 - x1) * 4);
                    written += x2 - x1;
                };
                // The row's gaps between the spans that show the copy already.
                const RowSpans& shown = screen->ShownRow(y);
                int32_t x = box.x1;
                for (int k = 0; k < shown.count && x < box.x2; ++k) {
                    if (shown.x2[k] <= x)
                        continue;
                    if (const int32_t gapEnd = std::min(shown.x1[k], box.x2); gapEnd > x)
                        copy(x, gapEnd);
                    x = std::max(x, shown.x2[k]);
                }
                if (x < box.x2)
                    copy(x, box.x2);
            }
        }
    }
    screen->AddCopyDamage(changed, from.image, shiftX, shiftY);
    if (showing)
        screen->NoteCopySkipped(area - written);
    return true;
}

// The one step of BitBlt and StretchBlt after the pixels to change are known: the display
// draws it when it holds the source, else it is drawn here.
BOOL DrawBlit(const Surface& target, const Surface& from, DWORD rop, const SurfaceMapping& mapping,
              const pixman_region32_t* changed) {
    if (rop == SRCCOPY && target.context->screen && DrawOnDisplay(from, mapping, changed))
        return TRUE;
    Bitmap* bitmap = target.context->screen || !from.context->screen
                         ? nullptr
                         : Lookup<Bitmap>(target.context->bitmap);
    // The capture taken whole at start is shared, not copied.
    if (bitmap && rop == SRCCOPY && ShareCapture(*bitmap, mapping, changed)) {
        AdoptCapture(*bitmap, mapping, changed);
        return TRUE;
    }
    PrepareDraw(target, &from, rop, changed, mapping);
    if (rop == SRCCOPY && target.context->screen && CopyOntoScreen(target, from, mapping, changed))
        return TRUE;
    // An inverted copy, of any scale, complements the rows it expands.
    const bool drawn = rop == NOTSRCCOPY
                           ? StretchArea(target.image, from.image, mapping, changed, true)
                           : DrawMapped(target.image, from.image, mapping, changed);
    if (!drawn)
        return FALSE;
    NoteChanged(target, changed);
    if (bitmap)
        AdoptCapture(*bitmap, mapping, changed);
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    Surface target;
    if (!SurfaceOf(dest, target))
        return FALSE;
    if (rop != SRCCOPY && rop != BLACKNESS && rop != WHITENESS)
        return FALSE;
    Surface from;
    if (rop == SRCCOPY && !SourceOf(source, from))
        return FALSE;
    if (width <= 0 || height <= 0)
        return TRUE;

    const int64_t left = int64_t{x} + target.originX;
    const int64_t top = int64_t{y} + target.originY;
    qv::Region changed;
    if (rop != SRCCOPY) {
        ClipTo(target, left, top, left + width, top + height, changed.get());
        PrepareDraw(target, nullptr, rop, changed.get(), SurfaceMapping{});
        FillRegion(target.image, changed.get(), rop == WHITENESS ? 0xFFFFFF : 0);
        NoteChanged(target, changed.get());
        return TRUE;
    }

    // Source pixel = destination pixel + shift; destination pixels whose source lies outside
    // the source image stay as they are.
    const int64_t shiftX = int64_t{sx} + from.originX - left;
    const int64_t shiftY = int64_t{sy} + from.originY - top;
    const int64_t sourceWidth = pixman_image_get_width(from.image);
    const int64_t sourceHeight = pixman_image_get_height(from.image);
    ClipTo(target, std::max(left, -shiftX), std::max(top, -shiftY),
           std::min(left + width, sourceWidth - shiftX),
           std::min(top + height, sourceHeight - shiftY), changed.get());
    if (!pixman_region32_not_empty(changed.get()))
        return TRUE;
    const SurfaceMapping mapping{left,          top,          width, height,
                                 left + shiftX, top + shiftY, width, height};
    return DrawBlit(target, from, rop, mapping, changed.get());
}

// Deliberate difference: negative sizes (mirrored copies) are refused instead of mirrored.
// Raster operations: SRCCOPY, NOTSRCCOPY, BLACKNESS and WHITENESS.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop) {
    if (rop == BLACKNESS || rop == WHITENESS)
        return BitBlt(dest, x, y, width, height, nullptr, 0, 0, rop);
    Surface target;
    Surface from;
    if ((rop != SRCCOPY && rop != NOTSRCCOPY) || !SurfaceOf(dest, target) ||
        !SourceOf(source, from))
        return FALSE;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return FALSE;

    const SurfaceMapping mapping{
        int64_t{x} + target.originX, int64_t{y} + target.originY, width,       height,
        int64_t{sx} + from.originX,  int64_t{sy} + from.originY,  sourceWidth, sourceHeight};
    const Axis across{mapping.destX, width, mapping.sourceX, sourceWidth};
    const Axis down{mapping.destY, height, mapping.sourceY, sourceHeight};
    int64_t left, right, top, bottom;
    if (!across.Visible(pixman_image_get_width(from.image), left, right) ||
        !down.Visible(pixman_image_get_height(from.image), top, bottom))
        return TRUE;
    qv::Region changed;
    ClipTo(target, left, top, right, bottom, changed.get());
    if (!pixman_region32_not_empty(changed.get()))
        return TRUE;
    return DrawBlit(target, from, rop, mapping, changed.get());
}

namespace qv::gdi {

bool StretchArea(pixman_image_t* target, pixman_image_t* source, const SurfaceMapping& mapping,
                 const pixman_region32_t* changedRegion, bool invert) {
    const Axis across{mapping.destX, mapping.destWidth, mapping.sourceX, mapping.sourceWidth};
    const Axis down{mapping.destY, mapping.destHeight, mapping.sourceY, mapping.sourceHeight};
    auto* changed = const_cast<pixman_region32_t*>(changedRegion);
    // Read 32-bit source rows in place, or a screen-format copy of the source area the
    // changed pixels map to (a source in another format, or the destination image itself).
    const pixman_box32_t* extents = pixman_region32_extents(changed);
    int64_t sourceLeft = 0;
    int64_t sourceTop = 0;
    pixman_image_t* reading = source;
    ScopedImage copy;
    if (source == target || !Is32(source)) {
        sourceLeft = across.SourceAt(extents->x1);
        sourceTop = down.SourceAt(extents->y1);
        const int64_t areaWidth = across.SourceAt(extents->x2 - 1) - sourceLeft + 1;
        const int64_t areaHeight = down.SourceAt(extents->y2 - 1) - sourceTop + 1;
        copy.image = CopyOfArea(source, static_cast<int>(sourceLeft), static_cast<int>(sourceTop),
                                static_cast<int>(areaWidth), static_cast<int>(areaHeight));
        if (!copy.image)
            return false;
        reading = copy.image;
    }
    const auto* sourceBits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(reading));
    const int sourceStride = pixman_image_get_stride(reading);

    RowExpander rows(across, extents->x1, extents->x2 - extents->x1, sourceLeft, invert);
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(changed, &count);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& box = boxes[i];
        if (Is32(target)) {
            StretchBox(box, down, sourceBits, sourceStride, sourceTop,
                       reinterpret_cast<uint8_t*>(pixman_image_get_data(target)),
                       pixman_image_get_stride(target), 0, 0, rows);
            continue;
        }
        // A destination in another format gets the box through a screen-format scratch image.
        ScopedImage scratch;
        const int boxWidth = box.x2 - box.x1;
        const int boxHeight = box.y2 - box.y1;
        scratch.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, boxWidth, boxHeight, nullptr, 0);
        if (!scratch.image)
            return false;
        StretchBox(box, down, sourceBits, sourceStride, sourceTop,
                   reinterpret_cast<uint8_t*>(pixman_image_get_data(scratch.image)),
                   pixman_image_get_stride(scratch.image), box.x1, box.y1, rows);
        rows.Forget();
        pixman_image_composite32(PIXMAN_OP_SRC, scratch.image, nullptr, target, 0, 0, 0, 0, box.x1,
                                 box.y1, boxWidth, boxHeight);
    }
    return true;
}

}  // namespace qv::gdi

namespace {

// The image position of a context point, if it lies inside the context's clip.
bool ClippedPoint(const Surface& surface, int x, int y, int& px, int& py) {
    const int64_t ix = int64_t{x} + surface.originX;
    const int64_t iy = int64_t{y} + surface.originY;
    if (ix < 0 || iy < 0 || ix >= pixman_image_get_width(surface.image) ||
        iy >= pixman_image_get_height(surface.image))
        return false;
    px = static_cast<int>(ix);
    py = static_cast<int>(iy);
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(surface.clip), px, py,
                                          nullptr);
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
    Surface surface;
    int px, py;
    if (!SourceOf(dc, surface) || !ClippedPoint(surface, x, y, px, py))
        return CLR_INVALID;
    if (Screen* screen = CurrentScreen(); screen && surface.context->screen) {
        qv::Region pixel(RECT{px, py, px + 1, py + 1});
        screen->Refresh(pixel.get());
    }
    return ColorOf(FetchPixel(surface.image, px, py));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Surface surface;
    int px, py;
    if (!SurfaceOf(dc, surface) || !ClippedPoint(surface, x, y, px, py))
        return CLR_INVALID;
    StorePixel(surface.image, px, py, PixelOf(color));
    qv::Region changed(RECT{px, py, px + 1, py + 1});
    NoteChanged(surface, changed.get());
    return color & 0xFFFFFF;
}
