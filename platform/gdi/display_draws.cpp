// The display's drawing onto the screen from surfaces, and bringing the screen's image up to
// date behind it. Each draw is kept with the part of the screen that still shows it (its
// live region): a later draw or drawing here takes pixels away, and a draw of the same
// source through the same mapping joins the one already kept, so a lens dragged about keeps
// about one erase and one stretch, whatever the length of the drag.
//
// The live regions share out the stale pixels, so the first draw's (the whole capture at
// start, which every erase joins) is not kept: it is the stale pixels no other draw has. A
// move then costs region work on the lens's size, not on the screen's.
#include "display_draws.h"

#include <utility>
#include <vector>

#include "platform/core/image.h"
#include "platform/core/region.h"
#include "platform/core/screen.h"

namespace qv::gdi {

namespace {

struct DisplayDraw {
    pixman_image_t* source;  // referenced: a deleted bitmap's pixels can still be redrawn
    SurfaceMapping mapping;
    qv::Region live;
};

struct Draws {
    pixman_image_t* screen = nullptr;  // the screen image the draws are behind
    std::vector<DisplayDraw> list;
    // The first draw's live region is the stale pixels outside the others' (its own `live` is
    // unused); only when it came while nothing was stale.
    bool firstImplied = false;
    uint64_t staleCuts = 0;  // the screen's count when the lives were last narrowed to Stale()
};

Draws& TheDraws() {
    static Draws draws;
    return draws;
}

bool SameMapping(const SurfaceMapping& a, const SurfaceMapping& b) {
    return a.destX == b.destX && a.destY == b.destY && a.destWidth == b.destWidth &&
           a.destHeight == b.destHeight && a.sourceX == b.sourceX && a.sourceY == b.sourceY &&
           a.sourceWidth == b.sourceWidth && a.sourceHeight == b.sourceHeight;
}

void Clear(Draws& draws) {
    for (DisplayDraw& d : draws.list)
        pixman_image_unref(d.source);
    draws.list.clear();
    draws.screen = nullptr;
    draws.firstImplied = false;
}

// Boxes past which a growing draw's region is better left implied.
constexpr int kImpliedAbove = 64;

bool Implied(const Draws& draws, const DisplayDraw& d) {
    return draws.firstImplied && &d == &draws.list.front();
}

// The live region of any draw, the first one's worked out.
qv::Region LiveOf(const Draws& draws, const DisplayDraw& d, const Screen& screen) {
    if (!Implied(draws, d))
        return d.live;
    qv::Region live;
    pixman_region32_copy(live.get(), const_cast<pixman_region32_t*>(screen.Stale()));
    for (const DisplayDraw& other : draws.list)
        if (&other != &d)
            live.Subtract(other.live);
    return live;
}

void DropEmpty(Draws& draws) {
    const DisplayDraw* implied = draws.firstImplied ? &draws.list.front() : nullptr;
    std::erase_if(draws.list, [implied](DisplayDraw& d) {
        if (&d == implied || !d.live.Empty())
            return false;
        pixman_image_unref(d.source);
        return true;
    });
}

// The refresher of the screen: redraws `region` (all of it stale) in the image.
void RefreshScreen(const pixman_region32_t* region) {
    Draws& draws = TheDraws();
    Screen* screen = CurrentScreen();
    if (!screen || draws.screen != screen->Image()) {
        Clear(draws);
        return;
    }
    qv::Region wanted;
    pixman_region32_copy(wanted.get(), const_cast<pixman_region32_t*>(region));
    // The first draw's part is what is left once the others have drawn theirs.
    qv::Region rest = wanted;
    for (DisplayDraw& d : draws.list) {
        if (Implied(draws, d))
            continue;
        qv::Region part = d.live;
        part.Intersect(wanted);
        if (!part.Empty())
            DrawMapped(draws.screen, d.source, d.mapping, part.get());
        rest.Subtract(part);
        d.live.Subtract(wanted);
    }
    if (draws.firstImplied && !rest.Empty()) {
        const DisplayDraw& first = draws.list.front();
        DrawMapped(draws.screen, first.source, first.mapping, rest.get());
    }
    DropEmpty(draws);
}

}  // namespace

bool DrawOnDisplay(const Surface& from, const SurfaceMapping& mapping,
                   const pixman_region32_t* changed) {
    Screen* screen = CurrentScreen();
    Display* display = CurrentDisplay();
    Bitmap* bitmap = from.context->screen ? nullptr : Lookup<Bitmap>(from.context->bitmap);
    if (!screen || !display || !bitmap || !bitmap->surface ||
        !display->DrawSurface(bitmap->surface, mapping, changed))
        return false;
    Draws& draws = TheDraws();
    if (draws.screen != screen->Image()) {
        Clear(draws);
        draws.screen = screen->Image();
    }
    // Pixels drawn here since are no longer any draw's; that is looked at only when some
    // stale pixels became current since the last draw.
    if (draws.staleCuts != screen->StaleCuts()) {
        auto* stale = const_cast<pixman_region32_t*>(screen->Stale());
        for (DisplayDraw& d : draws.list)
            if (!Implied(draws, d))
                pixman_region32_intersect(d.live.get(), d.live.get(), stale);
        draws.staleCuts = screen->StaleCuts();
    }
    DisplayDraw* same = nullptr;
    for (DisplayDraw& d : draws.list)
        if (d.source == from.image && SameMapping(d.mapping, mapping))
            same = &d;
    auto* drawn = const_cast<pixman_region32_t*>(changed);
    for (DisplayDraw& d : draws.list)
        if (&d != same && !Implied(draws, d))
            pixman_region32_subtract(d.live.get(), d.live.get(), drawn);
    // Joining the earlier draw is the same as drawing again: no draw between them shows
    // anything inside `drawn` any more.
    if (same) {
        if (!Implied(draws, *same))
            pixman_region32_union(same->live.get(), same->live.get(), drawn);
        // A draw that keeps growing (the erase, when the first draw was another) takes the
        // first one's place, whose region is worked out once now.
        if (draws.firstImplied && !Implied(draws, *same) &&
            pixman_region32_n_rects(same->live.get()) > kImpliedAbove) {
            DisplayDraw& first = draws.list.front();
            first.live = LiveOf(draws, first, *screen);
            std::swap(first, *same);
            first.live.Clear();
        }
    } else {
        if (draws.list.empty())
            draws.firstImplied =
                !pixman_region32_not_empty(const_cast<pixman_region32_t*>(screen->Stale()));
        pixman_image_ref(from.image);
        DisplayDraw draw{from.image, mapping, {}};
        pixman_region32_copy(draw.live.get(), drawn);
        draws.list.push_back(std::move(draw));
    }
    DropEmpty(draws);
    screen->AddDrawnByDisplay(changed);
    screen->SetRefresher(RefreshScreen);
    return true;
}

bool BeforeWriting(Bitmap& bitmap) {
    if (Screen* screen = CurrentScreen())
        screen->ForgetShowing(bitmap.image);
    if (bitmap.surface) {
        if (Display* display = CurrentDisplay())
            display->FreeSurface(bitmap.surface);
        bitmap.surface = 0;
    }
    Draws& draws = TheDraws();
    Screen* screen = CurrentScreen();
    if (screen && !draws.list.empty()) {
        qv::Region fromIt;
        for (const DisplayDraw& d : draws.list)
            if (d.source == bitmap.image)
                fromIt.Union(LiveOf(draws, d, *screen));
        if (!fromIt.Empty())
            screen->Refresh(fromIt.get());
    }
    if (!bitmap.sharesCapture)
        return true;
    pixman_image_t* own = CreateScreenFormatImage(bitmap.width, bitmap.height);
    if (!own)
        return false;
    pixman_image_composite32(PIXMAN_OP_SRC, bitmap.image, nullptr, own, 0, 0, 0, 0, 0, 0,
                             bitmap.width, bitmap.height);
    pixman_image_unref(bitmap.image);
    bitmap.image = own;
    bitmap.sharesCapture = false;
    return true;
}

namespace {

// A copy of all of the screen onto all of the bitmap, at its place.
bool WholeScreen(const Bitmap& bitmap, const Screen& screen, const SurfaceMapping& mapping,
                 const pixman_region32_t* changed) {
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(changed));
    return mapping.destX == 0 && mapping.destY == 0 && mapping.sourceX == 0 &&
           mapping.sourceY == 0 && bitmap.width == screen.Width() &&
           bitmap.height == screen.Height() &&
           pixman_region32_n_rects(const_cast<pixman_region32_t*>(changed)) == 1 && e->x1 == 0 &&
           e->y1 == 0 && e->x2 == bitmap.width && e->y2 == bitmap.height;
}

}  // namespace

bool ShareCapture(Bitmap& bitmap, const SurfaceMapping& mapping, const pixman_region32_t* changed) {
    Screen* screen = CurrentScreen();
    // A DIB section's rows are written through their pointer, unseen here: never shared.
    if (!screen || screen->Touched() || !screen->CaptureCopy() || !bitmap.dibBits.empty() ||
        bitmap.sharesCapture || !WholeScreen(bitmap, *screen, mapping, changed))
        return false;
    pixman_image_unref(bitmap.image);
    bitmap.image = pixman_image_ref(screen->CaptureCopy());
    bitmap.sharesCapture = true;
    return true;
}

void AdoptCapture(Bitmap& bitmap, const SurfaceMapping& mapping, const pixman_region32_t* changed) {
    Screen* screen = CurrentScreen();
    Display* display = CurrentDisplay();
    // A DIB section's rows are written through their pointer, unseen here: never adopted.
    if (!screen || !display || screen->Touched() || bitmap.surface || !bitmap.dibBits.empty())
        return;
    if (WholeScreen(bitmap, *screen, mapping, changed))
        bitmap.surface = display->TakeCaptureSurface();
}

void ForgetDisplayDraws() {
    Clear(TheDraws());
    if (Screen* screen = CurrentScreen())
        screen->SetRefresher(nullptr);
}

}  // namespace qv::gdi
