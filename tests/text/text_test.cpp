// Fonts and text through the platform calls: face matching and its fallback, measuring,
// metrics, and drawing into small memory contexts, checked by rules over the pixels (what
// may change, what must), never against pictures of glyphs. The fallback face DejaVu Sans
// (fonts-dejavu-core) and the dialog face Tahoma (fonts-wine) are pinned here: every other
// test assumes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/api/gdi.h"
#include "platform/core/handles.h"
#include "platform/core/screen.h"
#include "platform/text/text_internal.h"

namespace {

// White is both the colour a Canvas starts with and the value its Changed() takes for an untouched
// pixel, so ink or background drawn in pure white would go unseen. The tests below therefore draw
// in black, red or blue.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A negative height asks for that em height, a positive one for that cell height, and 0 for the
// default size. The face is copied without a terminator: the zeroed structure supplies it, so a
// name may have at most 31 characters (LF_FACESIZE less one). The caller owns the font and gives
// it back with DeleteObject.
HFONT MakeFont(const std::u16string& face, LONG height, LONG weight = FW_NORMAL,
               BYTE underline = 0) {
    LOGFONTW description{};
    description.lfHeight = height;
    description.lfWeight = weight;
    description.lfUnderline = underline;
    description.lfQuality = CLEARTYPE_QUALITY;
    std::copy(face.begin(), face.end(), description.lfFaceName);
    return CreateFontIndirectW(&description);
}

// A white memory context of the given size; the font, if any, selected into it.
class Canvas {
public:
    // The bitmap has to be selected before the fill, because a memory context draws into whatever
    // bitmap it holds, and a new bitmap's contents are not defined. The replaced objects are kept
    // for the destructor. The font stays the caller's, and without one the context keeps its
    // default, which some tests measure on purpose.
    Canvas(int width, int height, HFONT font = nullptr) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (font)
            oldFont_ = SelectObject(dc_, font);
    }
    // Undoes the constructor in reverse: GDI does not delete a bitmap that is still selected into
    // a context, so the old objects go back in first. The font is only deselected here, not
    // deleted.
    ~Canvas() {
        if (oldFont_)
            SelectObject(dc_, oldFont_);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }

    // The bounding box of the pixels that are no longer white; empty when none changed.
    // Reading drops the clip region, since GetPixel only sees pixels inside it.
    RECT Changed() const {
        // Outside a clip region GetPixel reports CLR_INVALID, which differs from white and would
        // count as a change. The region stays dropped after the call, although the method is
        // const, so a test that draws again afterwards draws unclipped.
        SelectClipRgn(dc_, nullptr);
        // The box starts inside out, so that the first changed pixel sets all four sides. On an
        // untouched 4 x 4 canvas it stays (4,4)-(0,0), which Empty() recognises.
        RECT box{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (GetPixel(dc_, x, y) != kWhite) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    // Right and bottom are exclusive, as in every RECT: a single changed pixel at
                    // (2,1) gives the box (2,1)-(3,2).
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Touching edges count as inside. The inside-out box of an untouched canvas passes as well, since
// its left is large and its right is 0, so a test that must also prove something was drawn checks
// Empty() besides.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// An inside-out rectangle counts as empty just like one without area. That covers both the result
// of Changed() on an untouched canvas and a table row whose clip region is left as {}.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

SIZE Extent(HDC dc, const std::u16string& text) {
    // The size starts at -1, a value no real measurement gives, so a call that fails without
    // filling it in cannot pass for the valid width 0 of an empty text.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
    return size;
}

TEST(FontMatching, TheDialogFaceIsTahomaAndFacesNotInstalledFallBackToDejaVuSans) {
    struct Row {
        std::u16string face;
        std::string expected;
    } rows[] = {
        {u"DejaVu Sans", "DejaVu Sans"},  // the pin: fonts-dejavu-core is installed
        {u"Tahoma", "Tahoma"},            // the pin: fonts-wine's Tahoma-metric faces
        {u"MS Shell Dlg", "Tahoma"},      // the templates' face is the handheld's Tahoma
        {u"ms shell dlg 2", "Tahoma"},
        {u"No Such Face Anywhere", "DejaVu Sans"},
        {u"", "DejaVu Sans"},
    };
    for (const Row& row : rows) {
        // Each face is tried at both weights, because a bold request may be matched separately and
        // must not end up in another family.
        for (LONG weight : {FW_NORMAL, FW_BOLD}) {
            HFONT font = MakeFont(row.face, -11, weight);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(qv::text::FontFamily(font), row.expected)
                << "face \"" << std::string(row.face.begin(), row.face.end()) << "\" weight "
                << weight;
            EXPECT_TRUE(DeleteObject(font));
        }
    }
}

// The cell and em of an 11-pixel font on screens of other resolutions: 11 * dpi / 96,
// rounded, and so for the default size (lfHeight 0, 11 pixels); a font made in the screen's
// own pixels keeps its size.
TEST(TextMetrics, PixelHeightsFollowTheScreensResolution) {
    // The expected em is 11 * dpi / 96 rounded to the nearest pixel: 120 dpi gives 13.75, so 14;
    // 144 dpi gives 16.5, and the half goes up to 17; 192 and 288 dpi give exactly 22 and 33.
    struct Row {
        int dpi;
        int em;
    } rows[] = {{96, 11}, {120, 14}, {144, 17}, {192, 22}, {288, 33}};
    for (const Row& row : rows) {
        qv::Screen screen(8, 8);
        screen.SetDpi(row.dpi);
        // The screen has to be current, with its dpi already set, before the fonts are made and
        // measured, since the expected sizes depend on it.
        qv::SetCurrentScreen(&screen);
        LOGFONTW description{};
        description.lfHeight = -11;
        std::u16string face = u"DejaVu Sans";
        std::copy(face.begin(), face.end(), description.lfFaceName);
        HFONT scaled = CreateFontIndirectW(&description);
        // Made from the same description as the scaled font, with lfHeight still -11, so the two
        // differ only in the call that creates them. The height is set to 0 for the third font
        // only after this.
        HFONT device = qv::text::CreateDeviceFont(description);
        description.lfHeight = 0;
        HFONT standard = CreateFontIndirectW(&description);
        TEXTMETRICW tm{}, plain{}, none{}, zero{};
        {
            // The canvases live in a scope of their own, so that their destructors deselect the
            // fonts before these are deleted below. The third has no font and shows the context's
            // default.
            Canvas a(4, 4, scaled), b(4, 4, device), c(4, 4), d(4, 4, standard);
            ASSERT_TRUE(GetTextMetricsW(a.dc(), &tm));
            ASSERT_TRUE(GetTextMetricsW(b.dc(), &plain));
            ASSERT_TRUE(GetTextMetricsW(c.dc(), &none));
            ASSERT_TRUE(GetTextMetricsW(d.dc(), &zero));
        }
        // The cell height less the internal leading is the em height, which is what a negative
        // lfHeight asks for.
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, row.em) << row.dpi << " dpi";
        EXPECT_EQ(zero.tmHeight - zero.tmInternalLeading, row.em) << "lfHeight 0, " << row.dpi;
        EXPECT_EQ(plain.tmHeight - plain.tmInternalLeading, 11) << row.dpi << " dpi";
        EXPECT_EQ(none.tmHeight, tm.tmHeight) << "the default font follows too, " << row.dpi;
        DeleteObject(scaled);
        DeleteObject(device);
        DeleteObject(standard);
        // The current screen is a local of this loop pass, so it is unset before it goes out of
        // scope. Otherwise the pointer would dangle, and later tests would measure at the last
        // row's resolution.
        qv::SetCurrentScreen(nullptr);
    }
}

TEST(FontMatching, FontsAreHandlesThatDeleteObjectGivesBack) {
    // The count is compared with its value at the start, not with 0, because other fonts may be
    // alive already.
    size_t before = qv::Handles().Live(qv::Kind::Font);
    HFONT font = MakeFont(u"Tahoma", -11, FW_BOLD);
    EXPECT_EQ(qv::Handles().Live(qv::Kind::Font), before + 1);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(qv::Handles().Live(qv::Kind::Font), before);
    EXPECT_EQ(qv::text::FontFamily(font), "") << "a stale handle is no font";
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST(TextMetrics, HeightFollowsTheSignOfLfHeight) {
    struct Row {
        LONG lfHeight;
        int charHeight;  // tmHeight - tmInternalLeading, -1: not checked
        int cellHeight;  // tmHeight, -1: not checked
    } rows[] = {{-11, 11, -1}, {-20, 20, -1}, {20, -1, 20}, {13, -1, 13}};
    // Each row checks only the height its sign fixes: -20 fixes the em at 20 and leaves the cell
    // to the face, while 20 fixes the cell at 20 and leaves the em to the face.
    for (const Row& row : rows) {
        HFONT font = MakeFont(u"DejaVu Sans", row.lfHeight);
        Canvas canvas(4, 4, font);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << "lfHeight " << row.lfHeight;
        if (row.charHeight >= 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, row.charHeight)
                << "lfHeight " << row.lfHeight;
        }
        if (row.cellHeight >= 0) {
            EXPECT_EQ(tm.tmHeight, row.cellHeight) << "lfHeight " << row.lfHeight;
        }
        // The measured height is the font's line height, not that of the letters: a low "x" gives
        // the full cell.
        EXPECT_EQ(Extent(canvas.dc(), u"x").cy, tm.tmHeight);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        DeleteObject(font);
    }
}

TEST(TextExtent, GrowsWithTheText) {
    HFONT font = MakeFont(u"Tahoma", -11);
    Canvas canvas(4, 4, font);
    std::u16string text;
    int previous = Extent(canvas.dc(), text).cx;
    EXPECT_EQ(previous, 0);
    for (char16_t c : std::u16string(u"Capture Foreground")) {
        text.push_back(c);
        int now = Extent(canvas.dc(), text).cx;
        EXPECT_GE(now, previous) << "after \"" << std::string(text.begin(), text.end()) << "\"";
        // A space only has to leave the width no smaller; every visible letter must make it
        // strictly larger.
        if (c != u' ') {
            EXPECT_GT(now, previous) << "after \"" << std::string(text.begin(), text.end()) << "\"";
        }
        previous = now;
    }
    EXPECT_GT(Extent(canvas.dc(), u"WWW").cx, Extent(canvas.dc(), u"iii").cx);
    DeleteObject(font);
}

TEST(TextExtent, SurrogatePairIsOneCharacter) {
    Canvas canvas(4, 4);
    // U+1D400 MATHEMATICAL BOLD CAPITAL A as a pair is one glyph (the face's, or its
    // missing-glyph box); its two halves alone are two replacement characters.
    std::u16string pair = u"\xD835\xDC00";
    // Each half is measured in a call of its own, so the two cannot be joined into a pair. Their
    // sum must equal two U+FFFD characters, while the joined pair must measure differently, which
    // shows that it was not split.
    int halves = Extent(canvas.dc(), u"\xD835").cx + Extent(canvas.dc(), u"\xDC00").cx;
    EXPECT_EQ(Extent(canvas.dc(), u"\xFFFD\xFFFD").cx, halves);
    EXPECT_NE(Extent(canvas.dc(), pair).cx, halves);
    EXPECT_GT(Extent(canvas.dc(), pair).cx, 0);
}

TEST(TextExtent, BoldIsWiderThanRegular) {
    HFONT regular = MakeFont(u"Tahoma", -11, FW_NORMAL);
    HFONT bold = MakeFont(u"Tahoma", -11, FW_BOLD);
    Canvas a(4, 4, regular), b(4, 4, bold);
    for (std::u16string text : {u"Options", u"Capture Background", u"About Quorvex"})
        EXPECT_GT(Extent(b.dc(), text).cx, Extent(a.dc(), text).cx)
            << std::string(text.begin(), text.end());
    DeleteObject(regular);
    DeleteObject(bold);
}

TEST(TextExtent, ContextWithoutFontUsesDejaVuSans11) {
    HFONT font = MakeFont(u"DejaVu Sans", -11);
    Canvas plain(4, 4), chosen(4, 4, font);
    EXPECT_EQ(Extent(plain.dc(), u"Quorvex").cx, Extent(chosen.dc(), u"Quorvex").cx);
    EXPECT_EQ(Extent(plain.dc(), u"Quorvex").cy, Extent(chosen.dc(), u"Quorvex").cy);
    DeleteObject(font);
}

// Where ExtTextOutW may draw: the text's cell at (x, y), limited by a clip region and by
// ETO_CLIPPED. The rule per pixel: nothing outside that area changes, something inside does.
TEST(ExtTextOut, ChangesOnlyPixelsInsideTheClipAndTheTextBox) {
    struct Row {
        const char* name;
        int mode;
        RECT clipRegion;  // empty: no clip region selected
        UINT options;
        RECT rect;
    } rows[] = {
        {"transparent, no clip", TRANSPARENT, {}, 0, {}},
        {"opaque, no clip", OPAQUE, {}, 0, {}},
        {"transparent, clip region", TRANSPARENT, {12, 0, 30, 30}, 0, {}},
        {"opaque, clip region", OPAQUE, {0, 8, 64, 12}, 0, {}},
        {"transparent, ETO_CLIPPED", TRANSPARENT, {}, ETO_CLIPPED, {6, 3, 20, 30}},
        {"opaque, both", OPAQUE, {10, 0, 64, 30}, ETO_CLIPPED, {0, 5, 25, 30}},
    };
    const int x = 4, y = 3;
    const std::u16string text = u"WMW&g";
    for (const Row& row : rows) {
        Canvas canvas(64, 30);
        SIZE size = Extent(canvas.dc(), text);
        // The allowed area starts as the text's cell, and each limit in force shrinks it: the
        // larger left and top, the smaller right and bottom. In the last row the cell starts at
        // (4,3), the clip region moves the left to 10, and the ETO_CLIPPED rectangle moves the top
        // to 5 and holds the right to at most 25.
        RECT allowed{x, y, x + size.cx, y + size.cy};
        if (!Empty(row.clipRegion)) {
            HRGN clip = CreateRectRgnIndirect(&row.clipRegion);
            SelectClipRgn(canvas.dc(), clip);
            // The region can go at once, because SelectClipRgn gives the context a copy of it.
            DeleteObject(clip);
            allowed = {std::max(allowed.left, row.clipRegion.left),
                       std::max(allowed.top, row.clipRegion.top),
                       std::min(allowed.right, row.clipRegion.right),
                       std::min(allowed.bottom, row.clipRegion.bottom)};
        }
        if (row.options & ETO_CLIPPED)
            allowed = {std::max(allowed.left, row.rect.left), std::max(allowed.top, row.rect.top),
                       std::min(allowed.right, row.rect.right),
                       std::min(allowed.bottom, row.rect.bottom)};
        SetBkMode(canvas.dc(), row.mode);
        // Red differs from white, so Changed() also sees painted background. With a white one, an
        // opaque cell that spilled over its limits would go unnoticed.
        SetBkColor(canvas.dc(), RGB(255, 0, 0));
        SetTextColor(canvas.dc(), kBlack);
        ASSERT_TRUE(ExtTextOutW(canvas.dc(), x, y, row.options, &row.rect, text.data(),
                                static_cast<UINT>(text.size()), nullptr));
        RECT changed = canvas.Changed();
        EXPECT_FALSE(Empty(changed)) << row.name;
        EXPECT_TRUE(Inside(changed, allowed))
            << row.name << ": changed " << Show(changed) << ", allowed " << Show(allowed);
        if (row.mode == OPAQUE) {
            // The whole visible cell is painted: background or ink, nothing left white.
            for (int py = allowed.top; py < allowed.bottom; ++py)
                for (int px = allowed.left; px < allowed.right; ++px)
                    ASSERT_NE(GetPixel(canvas.dc(), px, py), kWhite)
                        << row.name << ": pixel " << px << "," << py;
        }
    }
}

TEST(ExtTextOut, OpaqueOptionFillsTheRectangleEvenWithoutText) {
    Canvas canvas(20, 10);
    SetBkColor(canvas.dc(), RGB(0, 0, 255));
    // Right and bottom are exclusive here too: columns 2 to 6 and rows 3 to 8 turn blue, 30 pixels
    // in all, while column 7 and row 9 stay white.
    RECT rect{2, 3, 7, 9};
    ASSERT_TRUE(ExtTextOutW(canvas.dc(), 0, 0, ETO_OPAQUE, &rect, u"", 0, nullptr));
    for (int py = 0; py < 10; ++py)
        for (int px = 0; px < 20; ++px) {
            bool in = px >= 2 && px < 7 && py >= 3 && py < 9;
            ASSERT_EQ(GetPixel(canvas.dc(), px, py), in ? RGB(0, 0, 255) : kWhite)
                << "pixel " << px << "," << py;
        }
}

TEST(ExtTextOut, UnderlinedFontDrawsAFullRowBelowTheBaseline) {
    HFONT plain = MakeFont(u"Tahoma", -11, FW_BOLD);
    HFONT underlined = MakeFont(u"Tahoma", -11, FW_BOLD, 1);
    Canvas a(60, 20, plain), b(60, 20, underlined);
    const std::u16string text = u"mail";
    SIZE size = Extent(b.dc(), text);
    // The equal widths also matter further down, where the row scan uses this one width for both
    // canvases.
    EXPECT_EQ(size.cx, Extent(a.dc(), text).cx) << "underlining does not change the extent";
    for (Canvas* canvas : {&a, &b}) {
        SetBkMode(canvas->dc(), TRANSPARENT);
        ExtTextOutW(canvas->dc(), 2, 2, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    }
    // Counts the pixel rows that are pure black across the whole advance of the text, from column
    // 2 on. Gaps between letters or a grey antialiased pixel break a row, so the letters of the
    // plain font give none and only a solid line counts. Neither canvas sets a text colour; the
    // scan relies on the default black.
    auto fullRows = [&](const Canvas& canvas) {
        int rows = 0;
        for (int py = 0; py < 20; ++py) {
            bool full = true;
            for (int px = 2; px < 2 + size.cx; ++px)
                full = full && GetPixel(canvas.dc(), px, py) == kBlack;
            rows += full;
        }
        return rows;
    };
    EXPECT_EQ(fullRows(a), 0);
    // At least one row, not exactly one, since the face decides how thick its underline is.
    EXPECT_GE(fullRows(b), 1);
    TEXTMETRICW tm{};
    GetTextMetricsW(b.dc(), &tm);
    EXPECT_TRUE(Inside(b.Changed(), RECT{2, 2, 2 + size.cx, 2 + tm.tmHeight}))
        << "the underline stays in the cell: " << Show(b.Changed());
    DeleteObject(plain);
    DeleteObject(underlined);
}

TEST(DrawText, CalcRectMeasuresLinesAndWordBreaks) {
    Canvas canvas(4, 4);
    SIZE one = Extent(canvas.dc(), u"Capture Foreground");
    // The origin is not (0,0), so the size has to be measured from the rectangle's own left and
    // top. The 500 is only spare room that the call replaces with the text's width.
    RECT rect{5, 7, 500, 7};
    EXPECT_EQ(DrawTextW(canvas.dc(), u"Capture Foreground", -1, &rect, DT_CALCRECT | DT_SINGLELINE),
              one.cy);
    EXPECT_EQ(rect.right - rect.left, one.cx);
    EXPECT_EQ(rect.bottom - rect.top, one.cy);

    SIZE first = Extent(canvas.dc(), u"Capture");
    // Two pixels more than "Capture" needs leave no room for the second word, so the line breaks
    // at the space. The rectangle then takes the width of "Foreground", the wider of the two
    // lines.
    RECT narrow{0, 0, first.cx + 2, 0};
    EXPECT_EQ(
        DrawTextW(canvas.dc(), u"Capture Foreground", -1, &narrow, DT_CALCRECT | DT_WORDBREAK),
        2 * one.cy);
    EXPECT_EQ(narrow.right, Extent(canvas.dc(), u"Foreground").cx) << "as wide as the widest line";

    // "\r\n" counts as one break and a lone "\n" as another, so the text has three lines, not
    // four.
    RECT lines{0, 0, 500, 0};
    EXPECT_EQ(DrawTextW(canvas.dc(), u"a\r\nbb\ncc", -1, &lines, DT_CALCRECT), 3 * one.cy);
    EXPECT_EQ(canvas.Changed().right, 0) << "DT_CALCRECT draws nothing";
}

TEST(DrawText, PrefixIsHiddenAndDoubledAmpersandShown) {
    Canvas canvas(4, 4);
    // The ampersand that marks the access key takes no width, so the first two rectangles end up
    // equal. With DT_NOPREFIX it is an ordinary character and widens the third. Extent() does not
    // interpret ampersands, which is why "A&&B" is compared with "A&B" there.
    RECT a{0, 0, 500, 0}, b{0, 0, 500, 0}, c{0, 0, 500, 0};
    DrawTextW(canvas.dc(), u"&Exit", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc(), u"Exit", -1, &b, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc(), u"&Exit", -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(c.right, b.right);
    RECT d{0, 0, 500, 0};
    DrawTextW(canvas.dc(), u"A&&B", -1, &d, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(d.right, Extent(canvas.dc(), u"A&B").cx);
}

TEST(DrawText, AlignsInkInsideTheRectangle) {
    struct Row {
        UINT format;
        const char* name;
        bool centredX, centredY, right;
    } rows[] = {
        {DT_LEFT | DT_SINGLELINE, "left", false, false, false},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, "centre", true, true, false},
        {DT_RIGHT | DT_SINGLELINE, "right", false, false, true},
    };
    const RECT box{10, 5, 90, 35};
    for (const Row& row : rows) {
        Canvas canvas(100, 40);
        SetBkMode(canvas.dc(), TRANSPARENT);
        // DrawTextW gets a copy, since it takes the rectangle by a writable pointer and the box
        // has to stay the same for every row.
        RECT rect = box;
        int result = DrawTextW(canvas.dc(), u"OK", -1, &rect, row.format);
        SIZE size = Extent(canvas.dc(), u"OK");
        RECT ink = canvas.Changed();
        ASSERT_FALSE(Empty(ink)) << row.name;
        EXPECT_TRUE(Inside(ink, box)) << row.name << ": ink " << Show(ink);
        // The 80 and the 30 below are the box's width and height. The division drops the fraction:
        // a text 15 pixels wide would start at 10 + 32 = 42.
        int cellLeft = row.centredX ? box.left + (80 - size.cx) / 2
                       : row.right  ? box.right - size.cx
                                    : box.left;
        int cellTop = row.centredY ? box.top + (30 - size.cy) / 2 : box.top;
        // A glyph's antialiased edge may overhang its advance by a pixel ('K' does).
        EXPECT_TRUE(Inside(ink, RECT{cellLeft, cellTop, cellLeft + size.cx + 1, cellTop + size.cy}))
            << row.name << ": ink " << Show(ink) << " outside its cell at " << cellLeft << ","
            << cellTop << " of " << size.cx << "x" << size.cy;
        EXPECT_EQ(result, row.centredY ? cellTop + size.cy - box.top : size.cy) << row.name;
    }
}

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
    Canvas canvas(100, 30);
    SetBkMode(canvas.dc(), TRANSPARENT);
    // Only 10 pixels wide, far less than the text needs, so the text has to be cut off at the
    // right edge.
    RECT rect{5, 5, 15, 25};
    DrawTextW(canvas.dc(), u"Capture Background", -1, &rect, DT_SINGLELINE);
    EXPECT_TRUE(Inside(canvas.Changed(), rect)) << Show(canvas.Changed());
    // Draws over the first text on the same canvas, so the clipped result has to be checked before
    // this. Ink past the right edge afterwards comes from this call.
    DrawTextW(canvas.dc(), u"Capture Background", -1, &rect, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(canvas.Changed().right, rect.right);
}

}  // namespace
