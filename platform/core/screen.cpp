// The device screen and the screen of the process.
#include "platform/core/screen.h"

#include "platform/core/image.h"

namespace qv {

Screen::Screen(int width, int height, pixman_image_t* pixels)
    : width_(width),
      height_(height),
      image_(pixels ? pixels : CreateScreenFormatImage(width, height)) {
    pixman_region32_init(&damage_);
}

Screen::~Screen() {
    pixman_region32_fini(&damage_);
    pixman_image_unref(image_);
}

bool Screen::Resize(int width, int height, pixman_image_t* pixels) {
    pixman_image_t* image = pixels ? pixels : CreateScreenFormatImage(width, height);
    if (!image)
        return false;
    pixman_image_unref(image_);
    image_ = image;
    width_ = width;
    height_ = height;
    pixman_region32_clear(&damage_);
    AddDamage(0, 0, width, height);
    return true;
}

// What drawing reports lies on the screen already; only a region reaching past it is cut,
// since the cut walks the whole damage.
void Screen::AddDamage(const pixman_region32_t* region) {
    auto* added = const_cast<pixman_region32_t*>(region);
    pixman_region32_union(&damage_, &damage_, added);
    const pixman_box32_t* extents = pixman_region32_extents(added);
    if (extents->x1 < 0 || extents->y1 < 0 || extents->x2 > width_ || extents->y2 > height_)
        pixman_region32_intersect_rect(&damage_, &damage_, 0, 0, width_, height_);
}

void Screen::AddDamage(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    pixman_region32_union_rect(&damage_, &damage_, left, top, right - left, bottom - top);
    pixman_region32_intersect_rect(&damage_, &damage_, 0, 0, width_, height_);
}

bool Screen::HasDamage() const {
    return pixman_region32_not_empty(const_cast<pixman_region32_t*>(&damage_));
}

void Screen::ClearDamage() {
    pixman_region32_clear(&damage_);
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
