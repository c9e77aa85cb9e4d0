// Text drawing and measuring: ExtTextOutW, DrawTextW, GetTextExtentPoint32W and
// GetTextMetricsW. UTF-16 is laid out into glyphs on one baseline (Layout), and a run is
// drawn by DrawRun: the opaque background, each glyph's coverage composited in the text
// colour, the underline, all through the context's clip. Start at DrawRun.
#include <algorithm>
#include <string>
#include <vector>

#include "font.h"
#include "platform/core/region.h"

namespace qv::text {

namespace {

// One code point of a run: its glyph and pen position, and the UTF-16 units it came from.
struct Placed {
    char32_t codePoint;
    int x;
    int advance;
    size_t unit;
};

struct Line {
    std::vector<Placed> glyphs;
    int width = 0;
};

// An unpaired surrogate becomes U+FFFD. With `dx` each unit's advance is given, and a pair
// advances by the sum of its two.
Line Layout(Font& font, const WCHAR* text, size_t count, const int* dx) {
    Line line;
    for (size_t i = 0; i < count;) {
        char32_t c = text[i];
        size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        int advance = font.GlyphFor(c).advance;
        if (dx) {
            advance = dx[i];
            if (units == 2)
                advance += dx[i + 1];
        }
        line.glyphs.push_back({c, line.width, advance, i});
        line.width += advance;
        i += units;
    }
    return line;
}

pixman_color_t PixmanColor(COLORREF color) {
    return {static_cast<uint16_t>(GetRValue(color) * 0x101),
            static_cast<uint16_t>(GetGValue(color) * 0x101),
            static_cast<uint16_t>(GetBValue(color) * 0x101), 0xFFFF};
}

// Fills a rectangle (image coordinates) through the clip and adds it to `drawn`.
void Fill(pixman_image_t* image, const pixman_region32_t* clip, int left, int top, int right,
          int bottom, COLORREF color, pixman_region32_t& drawn) {
    if (right <= left || bottom <= top)
        return;
    Region area(RECT{left, top, right, bottom});
    pixman_region32_intersect(area.get(), area.get(), clip);
    int count = 0;
    pixman_box32_t* boxes = pixman_region32_rectangles(area.get(), &count);
    pixman_color_t pixman = PixmanColor(color);
    if (count > 0)
        pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &pixman, count, boxes);
    pixman_region32_union(&drawn, &drawn, area.get());
}

// A part of a run to underline apart from the font's own underline: the UTF-16 units
// [first, last) (the '&' prefix of DrawTextW).
struct Mark {
    size_t first = 0;
    size_t last = 0;
};

// Draws a run with its cell's top left at (x, y) in the context's coordinates.
BOOL DrawRun(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, size_t count,
             const int* dx, Mark mark = {}) {
    gdi::DrawTarget target;
    Font* font = FontOf(dc);
    if (!font || !gdi::GetDrawTarget(dc, target) || !target.image || (count && !text))
        return FALSE;
    int ox = target.originX, oy = target.originY;
    Region clip(
        RECT{0, 0, pixman_image_get_width(target.image), pixman_image_get_height(target.image)});
    if (target.clip)
        pixman_region32_copy(clip.get(), target.clip);
    Region drawn;
    COLORREF background = gdi::BackgroundColor(dc);
    if ((options & ETO_OPAQUE) && rect)
        Fill(target.image, clip.get(), rect->left + ox, rect->top + oy, rect->right + ox,
             rect->bottom + oy, background, *drawn.get());
    if ((options & ETO_CLIPPED) && rect) {
        clip.Intersect(RECT{rect->left + ox, rect->top + oy, rect->right + ox, rect->bottom + oy});
    }
    Line line = Layout(*font, text, count, dx);
    int left = x + ox, top = y + oy, height = font->ascent + font->descent;
    if (gdi::BackgroundMode(dc) == OPAQUE)
        Fill(target.image, clip.get(), left, top, left + line.width, top + height, background,
             *drawn.get());

    COLORREF color = gdi::TextColor(dc);
    pixman_color_t pixman = PixmanColor(color);
    pixman_image_t* solid = pixman_image_create_solid_fill(&pixman);
    pixman_image_set_clip_region32(target.image, clip.get());
    int baseline = top + font->ascent;
    for (const Placed& placed : line.glyphs) {
        const Glyph& glyph = font->GlyphFor(placed.codePoint);
        if (!glyph.mask)
            continue;
        int gx = left + placed.x + glyph.left, gy = baseline - glyph.top;
        int w = pixman_image_get_width(glyph.mask), h = pixman_image_get_height(glyph.mask);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, glyph.mask, target.image, 0, 0, 0, 0, gx,
                                 gy, w, h);
        Region box(RECT{gx, gy, gx + w, gy + h});
        box.Intersect(clip);
        drawn.Union(box);
    }
    pixman_image_set_clip_region32(target.image, nullptr);
    pixman_image_unref(solid);

    int lineTop = baseline + font->underlineOffset;
    int lineBottom = lineTop + font->underlineThickness;
    if (font->underline)
        Fill(target.image, clip.get(), left, lineTop, left + line.width, lineBottom, color,
             *drawn.get());
    for (const Placed& placed : line.glyphs)
        if (placed.unit >= mark.first && placed.unit < mark.last)
            Fill(target.image, clip.get(), left + placed.x, lineTop,
                 left + placed.x + placed.advance, lineBottom, color, *drawn.get());
    gdi::NoteDrawn(dc, drawn.get());
    return TRUE;
}

// DrawTextW's text after the '&' prefixes are taken out: "&&" stands for '&', and "&x"
// marks x for underlining.
struct Prepared {
    std::u16string text;
    Mark mark;
};

Prepared Prepare(const WCHAR* text, size_t count, bool prefixes) {
    Prepared out;
    for (size_t i = 0; i < count; ++i) {
        if (prefixes && text[i] == u'&' && i + 1 < count) {
            ++i;
            if (text[i] != u'&') {
                out.mark = {out.text.size(), out.text.size() + 1};
                bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < count;
                if (pair)
                    out.mark.last++;
            }
        } else if (prefixes && text[i] == u'&') {
            continue;
        }
        out.text.push_back(text[i]);
    }
    return out;
}

struct Span {
    size_t first;
    size_t last;
};

int Width(Font& font, const std::u16string& text, Span span) {
    return Layout(font, text.data() + span.first, span.last - span.first, nullptr).width;
}

// Splits at line feeds (a carriage return before one is dropped) and, with word breaking,
// between words where a line would be wider than `limit`. A word wider than the limit stands
// on its own line.
std::vector<Span> Lines(Font& font, const std::u16string& text, bool singleLine, bool wordBreak,
                        int limit) {
    std::vector<Span> paragraphs;
    if (singleLine) {
        paragraphs.push_back({0, text.size()});
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\n') {
                size_t end = i > start && text[i - 1] == u'\r' ? i - 1 : i;
                paragraphs.push_back({start, end});
                start = i + 1;
            }
        }
    }
    if (!wordBreak)
        return paragraphs;
    std::vector<Span> lines;
    for (Span paragraph : paragraphs) {
        size_t start = paragraph.first;
        while (true) {
            size_t end = start;
            size_t fit = start;  // end of the last word that fits
            while (end < paragraph.last) {
                size_t wordEnd = end;
                while (wordEnd < paragraph.last && text[wordEnd] == u' ')
                    ++wordEnd;
                while (wordEnd < paragraph.last && text[wordEnd] != u' ')
                    ++wordEnd;
                if (fit != start && Width(font, text, {start, wordEnd}) > limit)
                    break;
                fit = end = wordEnd;
            }
            lines.push_back({start, fit});
            start = fit;
            while (start < paragraph.last && text[start] == u' ')
                ++start;
            if (start >= paragraph.last)
                break;
        }
    }
    return lines;
}

}  // namespace

}  // namespace qv::text

using qv::text::FontOf;

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
    return qv::text::DrawRun(dc, x, y, options, rect, text, count, dx);
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
    qv::text::Font* font = FontOf(dc);
    if (!font || !rect || !text)
        return 0;
    size_t length = count < 0 ? std::char_traits<char16_t>::length(text) : size_t(count);
    qv::text::Prepared prepared = qv::text::Prepare(text, length, !(format & DT_NOPREFIX));
    bool single = format & DT_SINGLELINE;
    std::vector<qv::text::Span> lines = qv::text::Lines(
        *font, prepared.text, single, format & DT_WORDBREAK, rect->right - rect->left);
    int lineHeight = font->ascent + font->descent;
    int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (qv::text::Span line : lines)
            widest = std::max(widest, qv::text::Width(*font, prepared.text, line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    if (single && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rect->bottom - lineHeight;
    int first = y;
    UINT options = format & DT_NOCLIP ? 0 : ETO_CLIPPED;
    for (qv::text::Span line : lines) {
        int width = qv::text::Width(*font, prepared.text, line);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        qv::text::Mark mark;
        if (prepared.mark.first >= line.first && prepared.mark.last <= line.last)
            mark = {prepared.mark.first - line.first, prepared.mark.last - line.first};
        qv::text::DrawRun(dc, x, y, options, rect, prepared.text.data() + line.first,
                          line.last - line.first, nullptr, mark);
        y += lineHeight;
    }
    // As on the platform: centred or bottom text reports how far its bottom is from the top.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return first + total - rect->top;
    return total;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    qv::text::Font* font = FontOf(dc);
    if (!font || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    size->cx = qv::text::Layout(*font, text, size_t(count), nullptr).width;
    size->cy = font->ascent + font->descent;
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    qv::text::Font* font = FontOf(dc);
    if (!font || !metrics)
        return FALSE;
    metrics->tmAscent = font->ascent;
    metrics->tmDescent = font->descent;
    metrics->tmHeight = font->ascent + font->descent;
    metrics->tmInternalLeading = std::max(0, metrics->tmHeight - font->charHeight);
    metrics->tmExternalLeading = 0;
    metrics->tmAveCharWidth = font->aveCharWidth;
    metrics->tmMaxCharWidth = font->maxCharWidth;
    metrics->tmWeight = font->logFont.lfWeight >= 600 ? FW_BOLD : FW_NORMAL;
    return TRUE;
}
