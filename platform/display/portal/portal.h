// The frozen screen on a Wayland desktop, where the X server (XWayland) has no picture of the
// screen to give: the XDG desktop portal's Screenshot on the session bus, asked on a thread
// of its own as soon as the program starts, its file read once and removed when the portal
// made it for this request, and the monitor's part cut out of the whole desktop's picture.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/display.h"

namespace qv::portal {

// One Screenshot request, running from Start until Wait has its answer. Ending it unwaited
// closes the request on the portal's side.
class ScreenshotRequest {
public:
    // Starts the request at once; `timeoutMs` bounds the wait for the portal's answer.
    static std::unique_ptr<ScreenshotRequest> Start(int64_t timeoutMs);
    virtual ~ScreenshotRequest() = default;
    // The whole desktop's picture as x8r8g8b8 (the caller's reference), or nullptr with one
    // line in `error` saying what happened and what to do.
    virtual pixman_image_t* Wait(std::string& error) = 0;
};

// Fills `screen` (the monitor's size) from the desktop's picture. The picture may be larger
// than the desktop's logical size (outputs of scale 2 and more); its size over that is the ratio
// by which the monitor's rectangle is found in it, and each screen pixel takes the picture's
// pixel nearest its centre, so that a ratio of 1 copies the picture exactly.
void CropToMonitor(pixman_image_t* desktop, const ScreenPlace& place, pixman_image_t* screen);

}  // namespace qv::portal
