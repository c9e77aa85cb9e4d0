// What other areas (and tests) may ask of the text layer about a font made by
// CreateFontIndirectW: the family of the face it was matched to.
#pragma once

#include <string>

#include "platform/api/gdi.h"

namespace qv::text {

// The family name of the matched face ("DejaVu Sans"), empty for anything but a font.
std::string FontFamily(HFONT font);

}  // namespace qv::text
