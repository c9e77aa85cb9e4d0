// ChangeScreenSize: the device screen rotated or resized under a running program. The
// screen gets an image of the new size; what showed where no window is keeps its pixels
// where they still fit (black elsewhere); the shell's strips (task bar, menu bars) stay along
// the edges they were on; dialogs that SHInitDialog sized to the screen are sized again; every
// other window keeps its place and size; then the whole screen is repainted.
#include <algorithm>

#include "platform/core/image.h"
#include "platform/core/screen.h"
#include "platform/user/dialog.h"
#include "window.h"

namespace qv::user {

namespace {

void ResizeDesktop(int width, int height) {
    pixman_image_t* desktop = CreateScreenFormatImage(width, height);
    if (!desktop)
        return;
    if (S().desktop) {
        pixman_image_composite32(PIXMAN_OP_SRC, S().desktop, nullptr, desktop, 0, 0, 0, 0, 0, 0,
                                 std::min(width, pixman_image_get_width(S().desktop)),
                                 std::min(height, pixman_image_get_height(S().desktop)));
        pixman_image_unref(S().desktop);
    }
    S().desktop = desktop;
}

// A platform strip that spanned the old width spans the new one; one that lay along the
// bottom edge stays there.
void FollowEdges(int oldWidth, int oldHeight, int width, int height) {
    for (HWND h : std::vector<HWND>(S().topLevel)) {
        Window* w = Win(h);
        if (!w || !w->windowClass || !w->windowClass->platform || DialogOf(h))
            continue;
        RECT r = w->rect;
        bool spans = r.left == 0 && r.right == oldWidth;
        bool bottom = r.bottom == oldHeight && r.top > 0;
        if (!spans && !bottom)
            continue;
        int stripHeight = r.bottom - r.top;
        if (spans)
            r.right = width;
        if (bottom) {
            r.bottom = height;
            r.top = height - stripHeight;
        }
        MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

}  // namespace

void ChangeScreenSize(int width, int height) {
    Screen* screen = CurrentScreen();
    if (!screen || width < 1 || height < 1 ||
        (width == screen->Width() && height == screen->Height()))
        return;
    int oldWidth = screen->Width(), oldHeight = screen->Height();
    // The display's own pixels only when it has them at the new size already.
    Display* display = CurrentDisplay();
    pixman_image_t* pixels = display ? display->ScreenImage() : nullptr;
    if (pixels &&
        (pixman_image_get_width(pixels) != width || pixman_image_get_height(pixels) != height)) {
        pixman_image_unref(pixels);
        pixels = nullptr;
    }
    if (!screen->Resize(width, height, pixels))
        return;
    ResizeDesktop(width, height);
    FollowEdges(oldWidth, oldHeight, width, height);
    RefitDialogs();
    InvalidateArea(Region(RECT{0, 0, width, height}));
}

}  // namespace qv::user
