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
    AddDamage(0, 0, width, height);
    return true;
}

// What drawing reports lies on the screen already; only a region reaching past it is cut
// first, since the cut walks the whole region. The damage stays inside the screen, so
// joining the cut part is joining the whole and cutting the result.
void Screen::AddDamage(const pixman_region32_t* region) {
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

}  // namespace

// The union is built in the spare region, whose block of rectangles is the damage's of the
// union before (or the reserve's, kept by ClearDamage): a move's few unions and the next
// move's reuse the same blocks instead of allocating and freeing one each, which costs page
// faults once the blocks are large.
void Screen::JoinDamage(pixman_region32_t* added) {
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
