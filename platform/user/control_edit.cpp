// The single-line edit control, and the line editor it shares with the combo box's field:
// typing (WM_CHAR), Backspace, Delete, Home/End, the arrows (with Shift they select), a tap
// that places the caret and a drag that selects, EM_GETSEL/EM_SETSEL/EM_REPLACESEL/
// EM_LIMITTEXT, EN_CHANGE to the parent, and horizontal scrolling when the text is longer
// than the field. Start reading at EditProc.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "controls.h"

namespace qv::user {

// ---- The line editor -----------------------------------------------------------------

namespace {

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One character before or after a position, a surrogate pair counted as one.
size_t Previous(const std::u16string& text, size_t at) {
    if (at == 0)
        return 0;
    --at;
    if (at > 0 && IsLowSurrogate(text[at]))
        --at;
    return at;
}

size_t Next(const std::u16string& text, size_t at) {
    if (at >= text.size())
        return text.size();
    ++at;
    if (at < text.size() && IsLowSurrogate(text[at]))
        ++at;
    return at;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// A position between the two halves of a surrogate pair.
bool SplitsPair(std::u16string_view text, size_t at) {
    return at > 0 && at < text.size() && IsHighSurrogate(text[at - 1]) && IsLowSurrogate(text[at]);
}

// The edges of the characters from `from` (not inside a pair) on, until `until` is passed or
// the text ends, written to out[0..] for the positions from + 1 on; `base` is the edge at
// `from`. A pair is one glyph, as text is laid out; the position inside it keeps its start's
// edge. Returns the position where it stopped.
size_t MeasureFrom(const TextMeasure& measure, std::u16string_view text, size_t from, int base,
                   size_t until, std::vector<int>& out) {
    size_t at = from;
    while (at < text.size() && at < until) {
        size_t units = SplitsPair(text, at + 1) ? 2 : 1;
        int edge = base + measure.Width(text.substr(at, units));
        if (units == 2)
            out.push_back(base);
        out.push_back(edge);
        base = edge;
        at += units;
    }
    return at;
}

}  // namespace

void LineEditor::Measure(HFONT font) const {
    if (measured && font == measuredFont)
        return;
    edges.assign(1, 0);
    MeasureFrom(TextMeasure(font), text, 0, 0, text.size(), edges);
    measuredFont = font;
    measured = true;
}

void LineEditor::Remeasure(size_t start, size_t removed, size_t inserted) {
    if (!measured)
        return;
    // The edges up to `start` stand (they measure what is before it); from a glyph boundary
    // at or before it the new characters are measured, and one character after them, so that
    // the rest keeps its widths, shifted.
    size_t from = start > 0 && IsHighSurrogate(text[start - 1]) ? start - 1 : start;
    std::vector<int> middle;
    size_t to = MeasureFrom(TextMeasure(measuredFont), text, from, edges[from],
                            start + inserted + 1, middle);
    size_t oldTo = to - inserted + removed;  // the same place in the old text
    int shift = (middle.empty() ? edges[from] : middle.back()) - edges[oldTo];
    auto at = edges.begin() + static_cast<ptrdiff_t>(from + 1);
    at = edges.erase(at, edges.begin() + static_cast<ptrdiff_t>(oldTo + 1));
    at = edges.insert(at, middle.begin(), middle.end()) + static_cast<ptrdiff_t>(middle.size());
    for (; at != edges.end(); ++at)
        *at += shift;
}

int LineEditor::EdgeAt(HFONT font, size_t at) const {
    Measure(font);
    at = std::min(at, text.size());
    // Laid out alone, a pair's first half is a character of its own.
    if (SplitsPair(text, at))
        return edges[at - 1] + TextMeasure(font).Width(std::u16string_view(text).substr(at - 1, 1));
    return edges[at];
}

void LineEditor::SetText(std::u16string_view value) {
    text = value;
    caret = anchor = 0;
    scroll = 0;
    measured = false;
}

void LineEditor::Select(size_t from, size_t to) {
    anchor = std::min(from, text.size());
    caret = std::min(to, text.size());
}

void LineEditor::SelectRange(int32_t from, int32_t to) {
    if (from == -1)
        Select(caret, caret);
    else
        Select(static_cast<size_t>(std::max(0, from)),
               to < 0 ? text.size() : static_cast<size_t>(to));
}

bool LineEditor::ReplaceSelection(std::u16string_view with) {
    size_t start = SelStart(), end = SelEnd();
    size_t room = limit - std::min(limit, text.size() - (end - start));
    std::u16string_view inserted = with.substr(0, std::min(with.size(), room));
    if (start == end && inserted.empty())
        return false;
    text.replace(start, end - start, inserted);
    Remeasure(start, end - start, inserted.size());
    caret = anchor = start + inserted.size();
    return true;
}

bool LineEditor::OnKey(UINT key, bool shift, bool& moved) {
    moved = true;
    auto moveTo = [&](size_t to) {
        caret = to;
        if (!shift)
            anchor = caret;
    };
    switch (key) {
        case VK_LEFT:
            moveTo(!shift && anchor != caret ? SelStart() : Previous(text, caret));
            return false;
        case VK_RIGHT:
            moveTo(!shift && anchor != caret ? SelEnd() : Next(text, caret));
            return false;
        case VK_HOME:
            moveTo(0);
            return false;
        case VK_END:
            moveTo(text.size());
            return false;
        case VK_BACK:
        case VK_DELETE:
            moved = false;
            if (readOnly)
                return false;
            if (anchor == caret) {
                if (key == VK_BACK)
                    anchor = Previous(text, caret);
                else
                    caret = Next(text, caret);
            }
            return ReplaceSelection(u"");
        default:
            moved = false;
            return false;
    }
}

bool LineEditor::OnChar(WCHAR ch) {
    // Control characters (Backspace, Enter, Tab, Escape) are keys, handled by OnKey.
    if (ch < 0x20 || ch == 0x7F || readOnly)
        return false;
    return ReplaceSelection(std::u16string_view(&ch, 1));
}

size_t LineEditor::PositionAt(HFONT font, int x) const {
    Measure(font);
    x += scroll;
    // The nearest position, the first of equals; edges never fall, and a first position of a
    // run of equal edges is never inside a pair.
    auto after = std::lower_bound(edges.begin(), edges.end(), x);
    if (after == edges.begin())
        return 0;
    auto before = std::lower_bound(edges.begin(), after, *(after - 1));
    if (after != edges.end() && *after - x < x - *before)
        return static_cast<size_t>(after - edges.begin());
    return static_cast<size_t>(before - edges.begin());
}

void LineEditor::ScrollToCaret(HFONT font, int width) {
    int at = EdgeAt(font, caret);
    int total = edges.back();
    // The caret's column stays inside the field; no more is scrolled off than needs be.
    if (at - scroll > width - 1)
        scroll = at - width + 1;
    if (at < scroll)
        scroll = at;
    scroll = std::max(0, std::min(scroll, std::max(0, total - width + 1)));
}

void LineEditor::Paint(HDC dc, HFONT font, const RECT& field, bool focused, bool enabled) const {
    Measure(font);
    TextMeasure measure(font);
    int height = measure.Height();
    int x = field.left + kEditMargin - scroll;
    int y = field.top + (field.bottom - field.top - height) / 2;
    RECT clip{field.left + kEditMargin, field.top, field.right - kEditMargin, field.bottom};
    // Only the characters that can reach the field are drawn: those starting up to a line's
    // height (more than any glyph reaches beyond its cell) left or right of it.
    size_t first = static_cast<size_t>(
        std::upper_bound(edges.begin(), edges.end(), clip.left - height - x) - edges.begin());
    first = first > 0 ? first - 1 : 0;
    size_t last = static_cast<size_t>(
        std::lower_bound(edges.begin(), edges.end(), clip.right + height - x) - edges.begin());
    last = std::min(last, text.size());
    if (SplitsPair(text, first))
        --first;
    if (SplitsPair(text, last))
        ++last;
    std::u16string_view all(text);
    // The text from `from` to `to`, as far as it is in view, from its place on the line.
    auto draw = [&](size_t from, size_t to, const RECT& within) {
        from = std::max(from, first);
        to = std::min(to, last);
        if (from < to)
            ExtTextOutW(dc, x + edges[from], y, ETO_CLIPPED, &within, all.data() + from,
                        static_cast<UINT>(to - from), nullptr);
    };
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? kControlText : kControlGrey);
    draw(0, text.size(), clip);
    if (!focused)
        return;
    if (anchor != caret) {
        int from = x + EdgeAt(font, SelStart());
        int to = x + EdgeAt(font, SelEnd());
        RECT band{std::max(from, clip.left), y, std::min(to, clip.right), y + height};
        if (band.right > band.left)
            FillSolid(dc, band, kControlHighlight);
        SetTextColor(dc, kControlHighlightText);
        if (SplitsPair(text, SelStart()) || SplitsPair(text, SelEnd())) {
            // A selection that cuts a pair is drawn as the platform lays out its units alone.
            std::u16string_view selected = all.substr(SelStart(), SelEnd() - SelStart());
            ExtTextOutW(dc, from, y, ETO_CLIPPED, &band, selected.data(),
                        static_cast<UINT>(selected.size()), nullptr);
        } else {
            draw(SelStart(), SelEnd(), band);
        }
    }
    // Different from the platform: the caret does not blink, so that screens are repeatable.
    int caretX = x + EdgeAt(font, caret);
    if (caretX >= clip.left - 1 && caretX < clip.right + 1)
        FillSolid(dc, RECT{caretX, y, caretX + 1, y + height}, kControlText);
}

// ---- The edit control ----------------------------------------------------------------

namespace {

struct Edit : ControlState {
    LineEditor line;
    bool selecting = false;  // the stylus drags a selection
};

RECT FieldOf(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return StyleOf(window) & WS_BORDER ? Inset(client, 1) : client;
}

int TextWidth(HWND window) {
    RECT field = FieldOf(window);
    return std::max(1, static_cast<int>(field.right - field.left) - 2 * kEditMargin);
}

// After every change of the text or the caret: scrolled to the caret and redrawn.
void Update(HWND window, Edit& e) {
    e.line.ScrollToCaret(e.font, TextWidth(window));
    Redraw(window);
}

void Changed(HWND window, Edit& e) {
    Update(window, e);
    DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.line.text.c_str()));
    NotifyParent(window, EN_CHANGE);
}

LRESULT OnPaint(HWND window, const Edit& e) {
    ControlPaint paint(window, e.font);
    bool enabled = IsWindowEnabled(window);
    FillSolid(paint.dc(), paint.client(), kControlBack);
    if (StyleOf(window) & WS_BORDER)
        FrameSolid(paint.dc(), paint.client(), enabled ? kControlFrame : kControlGrey);
    e.line.Paint(paint.dc(), e.font, FieldOf(window), GetFocus() == window, enabled);
    return 0;
}

LRESULT OnKeyDown(HWND window, Edit& e, WPARAM key) {
    bool moved = false;
    if (e.line.OnKey(static_cast<UINT>(key), KeyHeld(VK_SHIFT), moved))
        Changed(window, e);
    else if (moved)
        Update(window, e);
    return 0;
}

LRESULT OnChar(HWND window, Edit& e, WPARAM ch) {
    if (e.line.OnChar(static_cast<WCHAR>(ch)))
        Changed(window, e);
    return 0;
}

size_t PositionAt(HWND window, const Edit& e, LPARAM lParam) {
    return e.line.PositionAt(e.font, PointOf(lParam).x - FieldOf(window).left - kEditMargin);
}

LRESULT OnLButtonDown(HWND window, Edit& e, LPARAM lParam) {
    SetFocus(window);
    size_t at = PositionAt(window, e, lParam);
    e.line.Select(KeyHeld(VK_SHIFT) ? e.line.anchor : at, at);
    e.selecting = true;
    SetCapture(window);
    Update(window, e);
    return 0;
}

LRESULT OnMouseMove(HWND window, Edit& e, LPARAM lParam) {
    if (!e.selecting)
        return 0;
    e.line.Select(e.line.anchor, PositionAt(window, e, lParam));
    Update(window, e);
    return 0;
}

LRESULT OnLButtonUp(HWND window, Edit& e) {
    e.selecting = false;
    if (GetCapture() == window)
        ReleaseCapture();
    return 0;
}

LRESULT OnSetText(HWND window, Edit& e, LPARAM text) {
    e.line.SetText(TextOf(text));
    Changed(window, e);
    return TRUE;
}

LRESULT OnGetSel(const Edit& e, WPARAM start, LPARAM end) {
    DWORD from = static_cast<DWORD>(e.line.SelStart()), to = static_cast<DWORD>(e.line.SelEnd());
    if (auto* out = reinterpret_cast<DWORD*>(start))
        *out = from;
    if (auto* out = reinterpret_cast<DWORD*>(end))
        *out = to;
    return from > 0xFFFF || to > 0xFFFF ? -1 : MAKELONG(from, to);
}

LRESULT OnSetSel(HWND window, Edit& e, WPARAM start, LPARAM end) {
    e.line.SelectRange(static_cast<int32_t>(start), static_cast<int32_t>(end));
    Update(window, e);
    return 0;
}

LRESULT OnReplaceSel(HWND window, Edit& e, LPARAM text) {
    if (e.line.ReplaceSelection(TextOf(text)))
        Changed(window, e);
    return 0;
}

LRESULT OnLimitText(Edit& e, WPARAM limit) {
    e.line.SetLimit(limit);
    return 0;
}

LRESULT OnSetReadOnly(HWND window, Edit& e, WPARAM readOnly) {
    e.line.readOnly = readOnly != 0;
    DWORD style = StyleOf(window);
    style = readOnly ? style | ES_READONLY : style & ~DWORD{ES_READONLY};
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
    return TRUE;
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW* create) {
    auto e = std::make_unique<Edit>();
    if (create->lpszName && !IS_INTRESOURCE(create->lpszName))
        e->line.SetText(create->lpszName);
    e->line.readOnly = StyleOf(window) & ES_READONLY;
    SetExtension(window, std::move(e));
    return 0;
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    Edit* e = Extension<Edit>(window);
    if (!e)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, *e);
        case WM_SETTEXT:
            return OnSetText(window, *e, lParam);
        case WM_GETTEXT:
            return CopyText(e->line.text, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(e->line.text.size());
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_KEYDOWN:
            return OnKeyDown(window, *e, wParam);
        case WM_CHAR:
            return OnChar(window, *e, wParam);
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, *e, lParam);
        case WM_MOUSEMOVE:
            return OnMouseMove(window, *e, lParam);
        case WM_LBUTTONUP:
            return OnLButtonUp(window, *e);
        case EM_GETSEL:
            return OnGetSel(*e, wParam, lParam);
        case EM_SETSEL:
            return OnSetSel(window, *e, wParam, lParam);
        case EM_REPLACESEL:
            return OnReplaceSel(window, *e, lParam);
        case EM_LIMITTEXT:
            return OnLimitText(*e, wParam);
        case EM_SETREADONLY:
            return OnSetReadOnly(window, *e, wParam);
        default:
            return ControlDefault(window, *e, message, wParam, lParam);
    }
}

}  // namespace

void RegisterEditClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = EditProc;
    windowClass.lpszClassName = kEditClass;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
