// Draws the headless demo's sample screen, a handheld's "Today" page of 240 x 320 pixels,
// through the platform's own drawing operations, and writes it as a PNG.
//   qv-make_sample_screen OUT.png        (resources/sample/screen.png was made by it)
#include <cstdio>
#include <string>

#include "platform/api/platform.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"

namespace {

// The session's screen and the full-width bands take their size from here, but DrawToday's other
// coordinates are literal numbers chosen for 240 x 320, so changing these alone does not rescale
// the page.
constexpr int kWidth = 240, kHeight = 320;

// The rows of the page: an icon colour (CLR_INVALID: no icon) and a line of text.
struct Item {
    COLORREF icon;
    const char16_t* text;
};
// Eight rows of 27 pixels starting at 72 end at 288, just above the soft keys at 294. A ninth
// would be partly painted over by them.
const Item kItems[] = {
    // icon colour               text
    {RGB(0xE0, 0x80, 0x20), u"Owner: Ada Lovelace"},
    {RGB(0x30, 0x90, 0x30), u"2 unread messages"},
    {RGB(0xC0, 0x30, 0x30), u"3 tasks due today"},
    {RGB(0x30, 0x60, 0xC0), u"10:00 Design review, room 4"},
    {RGB(0x80, 0x40, 0xA0), u"14:30 Call Grace about the"},
    {CLR_INVALID, u"compiler manual"},
    {RGB(0x20, 0xA0, 0xA0), u"Battery 84%, storage 61 MB free"},
    {RGB(0x70, 0x70, 0x70), u"Device unlocked"},
};

// Right and bottom are exclusive, as FillRect has them, so touching areas can share a coordinate.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    RECT rect{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// DT_VCENTER takes effect only together with DT_SINGLELINE, so each call draws one line. The old
// font is selected back because the caller later deletes its fonts, and a font must not be deleted
// while a device context holds it.
void Text(HDC dc, HFONT font, int left, int top, int right, int bottom, const char16_t* text,
          COLORREF colour, UINT format) {
    RECT rect{left, top, right, bottom};
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
}

HFONT Font(int height, int weight) {
    LOGFONTW font{};
    // A negative height asks for the character height, without the internal leading a positive one
    // would include.
    font.lfHeight = -height;
    font.lfWeight = weight;
    const char16_t face[] = u"Tahoma";
    // The count includes the terminating null, so the face name is copied complete.
    for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i)
        font.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&font);
}

// Paints from back to front, since text is drawn transparently over whatever is already there. The
// date band's colour climbs one step a line, from RGB(0x90, 0xB8, 0xF0) at y = 26 to RGB(0xDE,
// 0xDF, 0xF0) at y = 65, so no channel overflows.
void DrawToday(HDC dc) {
    HFONT plain = Font(11, FW_NORMAL), bold = Font(12, FW_BOLD), big = Font(16, FW_BOLD);
    // Task bar.
    Fill(dc, 0, 0, kWidth, 26, RGB(0x10, 0x3C, 0x8C));
    Fill(dc, 4, 5, 20, 21, RGB(0xF0, 0xC0, 0x20));
    Text(dc, bold, 26, 0, 120, 26, u"Start", RGB(0xFF, 0xFF, 0xFF), DT_LEFT);
    Text(dc, bold, 120, 0, 234, 26, u"9:41", RGB(0xFF, 0xFF, 0xFF), DT_RIGHT);
    // Date band: a vertical gradient of light blues.
    for (int y = 26; y < 66; ++y)
        Fill(dc, 0, y, kWidth, y + 1, RGB(0x90 + (y - 26) * 2, 0xB8 + (y - 26), 0xF0));
    Text(dc, big, 8, 26, 232, 66, u"Tuesday, June 3", RGB(0x10, 0x20, 0x50), DT_LEFT);
    // The page.
    Fill(dc, 0, 66, kWidth, 294, RGB(0xFF, 0xFF, 0xFF));
    int top = 72;
    for (const Item& item : kItems) {
        if (item.icon != CLR_INVALID) {
            Fill(dc, 8, top + 4, 24, top + 20, item.icon);
            Fill(dc, 11, top + 7, 21, top + 9, RGB(0xFF, 0xFF, 0xFF));
        }
        Text(dc, plain, 32, top, 236, top + 24, item.text, RGB(0x20, 0x20, 0x20), DT_LEFT);
        // The separator is the last pixel line of the 27-pixel row; the first row, at 72, has it
        // at y = 98.
        Fill(dc, 32, top + 26, 232, top + 27, RGB(0xD8, 0xDC, 0xE8));
        top += 27;
    }
    // Soft keys.
    Fill(dc, 0, 294, kWidth, kHeight, RGB(0x20, 0x28, 0x38));
    Text(dc, bold, 0, 294, 120, kHeight, u"Calendar", RGB(0xFF, 0xFF, 0xFF), DT_CENTER);
    Text(dc, bold, 120, 294, 240, kHeight, u"Contacts", RGB(0xFF, 0xFF, 0xFF), DT_CENTER);
    DeleteObject(plain);
    DeleteObject(bold);
    DeleteObject(big);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qv-make_sample_screen OUT.png\n");
        return 2;
    }
    qv::host::Options options;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    // The session has to exist before GetDC is called and until WritePng has read its screen.
    qv::host::HeadlessSession session(options);
    if (!session.ok()) {
        fprintf(stderr, "qv-make_sample_screen: %s\n", session.error().c_str());
        return 1;
    }
    HDC dc = GetDC(nullptr);
    DrawToday(dc);
    ReleaseDC(nullptr, dc);
    std::string error;
    if (!qv::headless::WritePng(session.Screen(), argv[1], error)) {
        fprintf(stderr, "qv-make_sample_screen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
