// The device screen and the screen of the process.
#include "platform/core/screen.h"

#include "platform/core/image.h"

#include <algorithm>
#include <utility>

namespace qv {

Screen::Screen(int width, int height, pixman_image_t* pixels)
    : width_(width),
      height_(height),
      image_(pixels ? pixels : CreateScreenFormatImage(width, height)) {
    pixman_region32_init(&damage_);
    pixman_region32_init(&spare_);
    pixman_region32_init(&reserve_);
    pixman_region32_init(&stale_);
}

Screen::~Screen() {
    pixman_region32_fini(&damage_);
    pixman_region32_fini(&spare_);
    pixman_region32_fini(&reserve_);
    pixman_region32_fini(&stale_);
    DropShowing();
    pixman_image_unref(image_);
    if (captureCopy_)
        pixman_image_unref(captureCopy_);
}

bool Screen::Resize(int width, int height, pixman_image_t* pixels) {
    pixman_image_t* image = pixels ? pixels : CreateScreenFormatImage(width, height);
    if (!image)
        return false;
    pixman_image_unref(image_);
    image_ = image;
    if (captureCopy_)
        pixman_image_unref(captureCopy_);
    captureCopy_ = nullptr;
    width_ = width;
    height_ = height;
    pixman_region32_clear(&damage_);
    pixman_region32_clear(&stale_);
    ++staleCuts_;
    DropShowing();
    AddDamage(0, 0, width, height);
    return true;
}

// Drawn over, pixels no longer show a remembered copy.
void Screen::AddDamage(const pixman_region32_t* region) {
    if (shownSource_)
        CutShown(region);
    NoteDrawn(region);
}

namespace {

// What a cut leaves of a span narrower than this is forgotten rather than kept: keeping it
// would split the span (a slot of the row, a shift of the others) to save copying a few
// pixels again. A lens's outline cuts its pixels out next to the lens shape, which the
// stretch cut out already, and would leave a sliver beside each of them.
constexpr int32_t kNarrowestKept = 16;

// [a, b) inserted as span k of the row; in a full row the narrowest of them all is forgotten
// (the new span itself when it is that one).
void InsertOrForget(RowSpans& row, int k, int32_t a, int32_t b) {
    if (row.count == RowSpans::kMost) {
        int narrowest = 0;
        for (int m = 1; m < row.count; ++m)
            if (row.x2[m] - row.x1[m] < row.x2[narrowest] - row.x1[narrowest])
                narrowest = m;
        if (b - a <= row.x2[narrowest] - row.x1[narrowest])
            return;
        row.Remove(narrowest);
        if (narrowest < k)
            --k;
    }
    row.Insert(k, a, b);
}

// [a, b) taken out of the row's spans.
void CutSpan(RowSpans& row, int32_t a, int32_t b) {
    // The spans it meets are i..j-1; mostly none (an outline drawn on the lens, which the
    // stretch cut out already) or one it trims or splits.
    int i = 0;
    while (i < row.count && row.x2[i] <= a)
        ++i;
    if (i == row.count || row.x1[i] >= b)
        return;
    int j = i + 1;
    while (j < row.count && row.x1[j] < b)
        ++j;
    const int32_t left = row.x1[i], right = row.x2[j - 1];
    const bool keepLeft = a - left >= kNarrowestKept;
    const bool keepRight = right - b >= kNarrowestKept;
    if (keepLeft && keepRight && j == i + 1) {
        row.x2[i] = a;
        InsertOrForget(row, i + 1, b, right);
        return;
    }
    // Spans i..j-1 become what is kept of the first and the last, in the slots they held.
    int k = i;
    if (keepLeft) {
        row.x1[k] = left;
        row.x2[k++] = a;
    }
    if (keepRight) {
        row.x1[k] = b;
        row.x2[k++] = right;
    }
    while (j > k)
        row.Remove(--j);
}

// [a, b) joined to the row's spans, with those it overlaps or touches.
void JoinSpan(RowSpans& row, int32_t a, int32_t b) {
    // It meets spans i..j-1: their hull with it replaces them.
    int i = 0;
    while (i < row.count && row.x2[i] < a)
        ++i;
    int j = i;
    while (j < row.count && row.x1[j] <= b)
        ++j;
    if (i == j) {
        InsertOrForget(row, i, a, b);
        return;
    }
    row.x1[i] = std::min(a, row.x1[i]);
    row.x2[i] = std::max(b, row.x2[j - 1]);
    while (j > i + 1)
        row.Remove(--j);
}

}  // namespace

void Screen::CutShown(const pixman_region32_t* region) {
    auto* cut = const_cast<pixman_region32_t*>(region);
    const pixman_box32_t* e = pixman_region32_extents(cut);
    if (e->y2 <= shownTop_ || e->y1 >= shownBottom_)
        return;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(cut, &count);
    for (int i = 0; i < count; ++i) {
        const int y1 = std::max(boxes[i].y1, shownTop_);
        const int y2 = std::min(boxes[i].y2, shownBottom_);
        for (int y = y1; y < y2; ++y)
            if (shown_[static_cast<size_t>(y)].count != 0)
                CutSpan(shown_[static_cast<size_t>(y)], boxes[i].x1, boxes[i].x2);
    }
}

void Screen::AddCopyDamage(const pixman_region32_t* copied, pixman_image_t* source, int64_t shiftX,
                           int64_t shiftY) {
    auto* added = const_cast<pixman_region32_t*>(copied);
    if (!Shows(source, shiftX, shiftY)) {
        DropShowing();
        shown_.resize(static_cast<size_t>(height_));
        shownSource_ = pixman_image_ref(source);
        shownX_ = shiftX;
        shownY_ = shiftY;
    }
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(added, &count);
    for (int i = 0; i < count; ++i) {
        const int y1 = std::max(boxes[i].y1, 0), y2 = std::min(boxes[i].y2, height_);
        const int32_t x1 = std::max(boxes[i].x1, 0), x2 = std::min(boxes[i].x2, width_);
        if (y1 >= y2 || x1 >= x2)
            continue;
        if (shownTop_ >= shownBottom_) {
            shownTop_ = y1;
            shownBottom_ = y2;
        }
        shownTop_ = std::min(shownTop_, y1);
        shownBottom_ = std::max(shownBottom_, y2);
        for (int y = y1; y < y2; ++y)
            JoinSpan(shown_[static_cast<size_t>(y)], x1, x2);
    }
    NoteDrawn(copied);
}

bool Screen::Shows(const pixman_image_t* source, int64_t shiftX, int64_t shiftY) const {
    return shownSource_ && shownSource_ == source && shownX_ == shiftX && shownY_ == shiftY;
}

void Screen::ForgetShowing(const pixman_image_t* source) {
    if (shownSource_ && source == shownSource_)
        DropShowing();
}

bool Screen::RemembersNextCopy() {
    if (restingCopies_ == 0)
        return true;
    --restingCopies_;
    return false;
}

void Screen::NoteCopySkipped(int64_t pixels) {
    if (pixels != 0)
        return;
    DropShowing();
    restingCopies_ = kRestingCopies;
}

void Screen::DropShowing() {
    if (shownSource_)
        pixman_image_unref(shownSource_);
    shownSource_ = nullptr;
    for (int y = shownTop_; y < shownBottom_; ++y)
        shown_[static_cast<size_t>(y)].count = 0;
    shownTop_ = shownBottom_ = 0;
}

// The damage's part of AddDamage and AddCopyDamage. What drawing reports lies on the
// screen already; only a region reaching past it is cut first, since the cut walks the
// whole region. The damage stays inside the screen, so joining the cut part is joining the
// whole and cutting the result.
void Screen::NoteDrawn(const pixman_region32_t* region) {
    auto* added = const_cast<pixman_region32_t*>(region);
    touched_ = true;
    // What was drawn here is in the image now.
    if (pixman_region32_not_empty(&stale_)) {
        pixman_region32_subtract(&stale_, &stale_, added);
        ++staleCuts_;
    }
    const pixman_box32_t* extents = pixman_region32_extents(added);
    if (extents->x1 >= 0 && extents->y1 >= 0 && extents->x2 <= width_ && extents->y2 <= height_) {
        JoinDamage(added);
        return;
    }
    pixman_region32_t inside;
    pixman_region32_init(&inside);
    pixman_region32_intersect_rect(&inside, added, 0, 0, unsigned(width_), unsigned(height_));
    JoinDamage(&inside);
    pixman_region32_fini(&inside);
}

void Screen::AddDamage(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    touched_ = true;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (right <= left || bottom <= top)
        return;
    pixman_region32_t drawn;
    pixman_region32_init_rect(&drawn, left, top, unsigned(right - left), unsigned(bottom - top));
    AddDamage(&drawn);
    pixman_region32_fini(&drawn);
}

namespace {

bool HasBlock(const pixman_region32_t& region) {
    return region.data && region.data->size > 0;
}

// Whether every pixel of `inner` lies in `outer`, walking both in band order and stopping at
// the first box that does not: much cheaper than a union that would change nothing (a lens's
// inner outline, drawn over the stretch).
bool Covers(const pixman_region32_t* outer, const pixman_region32_t* inner) {
    int outerCount = 0, innerCount = 0;
    const pixman_box32_t* band =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(outer), &outerCount);
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(inner), &innerCount);
    const pixman_box32_t* end = band + outerCount;
    for (int i = 0; i < innerCount; ++i) {
        const pixman_box32_t& b = boxes[i];
        // `band` is the first box of the band holding row b.y1 (inner boxes come in y1
        // order); a box taller than that band goes on into the bands below it.
        while (band != end && band->y2 <= b.y1)
            ++band;
        int32_t y = b.y1;  // b's rows from y on are still to be found
        for (const pixman_box32_t* p = band; y < b.y2;) {
            if (p == end || p->y1 > y)
                return false;
            // The band's boxes lie apart in x order: the first reaching b.x2 must hold it all.
            const int32_t y1 = p->y1;
            y = p->y2;
            while (p != end && p->y1 == y1 && p->x2 < b.x2)
                ++p;
            if (p == end || p->y1 != y1 || p->x1 > b.x1)
                return false;
            while (p != end && p->y1 == y1)
                ++p;
        }
    }
    return true;
}

}  // namespace

// The union is built in the spare region, whose block of rectangles is the damage's of the
// union before (or the reserve's, kept by ClearDamage): a move's few unions and the next
// move's reuse the same blocks instead of allocating and freeing one each, which costs page
// faults once the blocks are large.
void Screen::JoinDamage(pixman_region32_t* added) {
    if (Covers(&damage_, added))
        return;
    if (!HasBlock(spare_))
        std::swap(spare_, reserve_);
    pixman_region32_union(&spare_, &damage_, added);
    std::swap(damage_, spare_);
}

bool Screen::HasDamage() const {
    return pixman_region32_not_empty(const_cast<pixman_region32_t*>(&damage_));
}

void Screen::ClearDamage() {
    // The damage's block goes to the reserve (or the spare) when that has none, for the
    // next unions; an empty region itself must hold none.
    if (HasBlock(damage_)) {
        if (!HasBlock(reserve_))
            std::swap(damage_, reserve_);
        else if (!HasBlock(spare_))
            std::swap(damage_, spare_);
    }
    pixman_region32_clear(&damage_);
    drawnByDisplay_ = false;
}

pixman_image_t* Screen::KeepCapture() {
    if (captureCopy_)
        return pixman_image_ref(captureCopy_);
    pixman_image_t* copy = CreateScreenFormatImage(width_, height_);
    if (!copy)
        return nullptr;
    pixman_image_composite32(PIXMAN_OP_SRC, image_, nullptr, copy, 0, 0, 0, 0, 0, 0, width_,
                             height_);
    // Once drawn into, the image is no longer the capture: the copy is only the caller's.
    if (touched_)
        return copy;
    captureCopy_ = copy;
    return pixman_image_ref(copy);
}

void Screen::AddDrawnByDisplay(const pixman_region32_t* region) {
    auto* drawn = const_cast<pixman_region32_t*>(region);
    touched_ = true;
    drawnByDisplay_ = true;
    pixman_region32_union(&stale_, &stale_, drawn);
}

void Screen::Refresh(const pixman_region32_t* region) {
    if (!pixman_region32_not_empty(&stale_) || !refresher_)
        return;
    pixman_region32_t wanted;
    pixman_region32_init(&wanted);
    pixman_region32_intersect(&wanted, &stale_, const_cast<pixman_region32_t*>(region));
    if (pixman_region32_not_empty(&wanted)) {
        refresher_(&wanted);
        if (shownSource_)
            CutShown(&wanted);
        pixman_region32_subtract(&stale_, &stale_, &wanted);
        ++staleCuts_;
    }
    pixman_region32_fini(&wanted);
}

void Screen::SetRefresher(std::function<void(const pixman_region32_t*)> refresher) {
    refresher_ = std::move(refresher);
}

namespace {
Screen* currentScreen = nullptr;
}  // namespace

Screen* CurrentScreen() {
    return currentScreen;
}

void SetCurrentScreen(Screen* screen) {
    currentScreen = screen;
}

int ScreenDpi() {
    return currentScreen ? currentScreen->Dpi() : Screen::kHandheldDpi;
}

// Rounded half away from zero, so that a negative font height scales as its size does.
int ScaleToScreen(int handheldPixels) {
    const long long scaled = static_cast<long long>(handheldPixels) * ScreenDpi();
    const long long half = Screen::kHandheldDpi / 2;
    return static_cast<int>((scaled >= 0 ? scaled + half : scaled - half) / Screen::kHandheldDpi);
}

}  // namespace qv
