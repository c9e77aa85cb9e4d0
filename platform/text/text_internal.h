// What other areas (and tests) may ask of the text layer: the family of the face a font made
// by CreateFontIndirectW was matched to, a font sized in the screen's own pixels, and an
// early start of fontconfig.
#pragma once

#include <string>

#include "platform/api/gdi.h"

namespace qv::text {

// The family name of the matched face ("DejaVu Sans"), empty for anything but a font.
std::string FontFamily(HFONT font);

// CreateFontIndirectW with lfHeight in the screen's own pixels, not scaled by its
// resolution: for sizes the caller has already worked out for the screen (a dialog font's
// points at the display's resolution).
HFONT CreateDeviceFont(const LOGFONTW& description);

// Starts reading fontconfig's configuration (most of what the first font costs, several
// milliseconds) on a thread of its own, so that start-up work runs meanwhile; the first font
// made waits for it. Only the first call in a process does anything.
void PrepareFonts();

}  // namespace qv::text
