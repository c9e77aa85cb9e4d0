// Dialog units of the dialogs' font ("MS Shell Dlg" at 8 points: 11 pixels at 96 dpi) by the
// platform's rule, measured through GDI in the running session: the horizontal unit is the
// average width of the 52 Latin letters, rounded, the vertical one the font's height. A
// test places a control at x * units.x / 4, y * units.y / 8. Header-only.
#pragma once

#include <string>

#include "platform/api/platform.h"

namespace qv::test {

struct DialogUnits {
    int x, y;
};

inline DialogUnits DialogFontUnits() {
    LOGFONTW font{};
    font.lfHeight = -11;
    std::u16string face = u"MS Shell Dlg";
    face.copy(font.lfFaceName, face.size());
    HFONT handle = CreateFontIndirectW(&font);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, handle);
    SIZE size{};
    GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(handle);
    return {static_cast<int>((size.cx / 26 + 1) / 2), static_cast<int>(metrics.tmHeight)};
}

}  // namespace qv::test
