// Dialog units: a template's font made at the display's resolution, and the base units of a
// font (baseX the average width of the 52 Latin letters, baseY the character cell's height)
// by which MapDialogRect scales: x * baseX / 4, y * baseY / 8.
#include <algorithm>

#include "controls.h"
#include "platform/core/screen.h"
#include "platform/text/text_internal.h"
#include "platform/user/dialog.h"

namespace qv::user {

namespace {

constexpr int kPointsPerInch = 72;
constexpr WCHAR kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

HFONT CreateDialogFont(uint16_t pointSize, const std::u16string& face) {
    LOGFONTW font{};
    // The character height in pixels, rounded: 8 points at 96 dpi are 11 pixels.
    font.lfHeight = -((pointSize * ScreenDpi() + kPointsPerInch / 2) / kPointsPerInch);
    font.lfWeight = FW_NORMAL;
    size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    face.copy(font.lfFaceName, length);
    font.lfFaceName[length] = 0;
    return text::CreateDeviceFont(font);
}

BaseUnits FontBaseUnits(HFONT font) {
    TextMeasure measure(font);
    // The average of the 52 widths, rounded as the platform rounds it.
    return BaseUnits{(measure.Width(kLetters) / 26 + 1) / 2, measure.Height()};
}

}  // namespace qv::user

LONG GetDialogBaseUnits() {
    qv::user::BaseUnits units = qv::user::FontBaseUnits(nullptr);
    return MAKELONG(units.x, units.y);
}
