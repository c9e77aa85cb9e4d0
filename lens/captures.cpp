// The two screen captures: taking one (the background from the screen at start, the
// foreground from the main window at a tap-and-hold), painting the background, releasing.
// Start reading at TakeCapture.
#include "lens/captures.h"

namespace {

void FreeCapture(CaptureBuffer& capture) {
    if (capture.context) {
        DeleteDC(capture.context);
        capture.context = nullptr;
    }
    if (capture.bitmap) {
        DeleteObject(capture.bitmap);
        capture.bitmap = nullptr;
    }
}

// One block copy of the source's top-left screen-size pixels into a new buffer; the object
// the new context held before the bitmap is not kept.
void TakeCapture(CaptureBuffer& capture, HDC source) {
    FreeCapture(capture);
    capture.bitmap = CreateCompatibleBitmap(source, appState.screenWidth, appState.screenHeight);
    capture.context = CreateCompatibleDC(source);
    SelectObject(capture.context, capture.bitmap);
    BitBlt(capture.context, 0, 0, appState.screenWidth, appState.screenHeight, source, 0, 0,
           SRCCOPY);
}

}  // namespace

void TakeBackgroundCapture(HDC source) {
    TakeCapture(appState.backgroundCapture, source);
}

void TakeForegroundCapture(HDC source) {
    TakeCapture(appState.foregroundCapture, source);
}

void PaintBackground(HDC target) {
    BitBlt(target, 0, 0, appState.screenWidth, appState.screenHeight,
           appState.backgroundCapture.context, 0, 0, SRCCOPY);
}

void ReleaseBackgroundCapture() {
    FreeCapture(appState.backgroundCapture);
}

void ReleaseForegroundCapture() {
    FreeCapture(appState.foregroundCapture);
}
