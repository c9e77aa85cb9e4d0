// What the control classes share: their registration, the frames of the plain look, the
// painting and measuring contexts with a control's font, the notifications to the parent,
// the messages every control answers alike, and text helpers. Start reading at
// RegisterControlClasses.
#include <algorithm>

#include "controls.h"
#include "window.h"

namespace qv::user {

// Has to run before any of these controls is created, since a window can only be created from a
// class already registered.
void RegisterControlClasses() {
    RegisterStaticClass();
    RegisterButtonClass();
    RegisterEditClass();
    RegisterListBoxClasses();
    RegisterComboBoxClass();
    RegisterTrackbarClass();
    RegisterTabClass();
}

// ---- The look ------------------------------------------------------------------------

int ScaleToLine(int pixels, int lineHeight) {
    // Sizes grow with the font but never shrink below their base value: at one and a half times
    // the base line height 6 becomes 9, at half of it 6 stays 6. Multiplying first keeps the
    // fraction until the division.
    return pixels * std::max(lineHeight, kBaseLineHeight) / kBaseLineHeight;
}

int LineHeightOf(HFONT font) {
    return TextMeasure(font).Height();
}

void FrameSolid(HDC dc, const RECT& r, COLORREF color) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    HBRUSH brush = CreateSolidBrush(color);
    // Right and bottom are exclusive, so the last column drawn is right - 1. The edges overlap at
    // the corners, which doesn't show in a solid colour.
    RECT edges[] = {{r.left, r.top, r.right, r.top + 1},
                    {r.left, r.bottom - 1, r.right, r.bottom},
                    {r.left, r.top, r.left + 1, r.bottom},
                    {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& edge : edges)
        FillRect(dc, &edge, brush);
    DeleteObject(brush);
}

void FocusFrame(HDC dc, const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    HBRUSH brush = CreateSolidBrush(kControlText);
    auto dot = [&](int x, int y) {
        // Dots fall where x + y is even, so the pattern runs on evenly round the corners whatever
        // the rectangle's position.
        if ((x + y) % 2 == 0) {
            RECT p{x, y, x + 1, y + 1};
            FillRect(dc, &p, brush);
        }
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    // Starts one row down and stops one row short, as the loop above has already drawn the
    // corners.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
    DeleteObject(brush);
}

RECT Inset(RECT rect, int by) {
    return RECT{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

ControlPaint::ControlPaint(HWND window, HFONT font) : window_(window) {
    dc_ = BeginPaint(window, &paint_);
    // Without a font of its own the control draws with the one already in the context.
    if (font)
        oldFont_ = SelectObject(dc_, font);
    SetBkMode(dc_, TRANSPARENT);
    GetClientRect(window, &client_);
}

ControlPaint::~ControlPaint() {
    // The control's font must be out of the context before it is given back in EndPaint.
    if (oldFont_)
        SelectObject(dc_, oldFont_);
    EndPaint(window_, &paint_);
}

// Borrows the screen's context, so text can be measured outside WM_PAINT; the destructor returns
// it.
TextMeasure::TextMeasure(HFONT font) : dc_(GetDC(nullptr)) {
    if (font)
        oldFont_ = SelectObject(dc_, font);
}

TextMeasure::~TextMeasure() {
    if (oldFont_)
        SelectObject(dc_, oldFont_);
    ReleaseDC(nullptr, dc_);
}

int TextMeasure::Width(std::u16string_view text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int TextMeasure::Height() const {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    return metrics.tmHeight;
}

// ---- Messages ------------------------------------------------------------------------

LRESULT SetControlFont(HWND window, ControlState& state, WPARAM font, LPARAM redraw) {
    // Only the handle is kept, and nothing here deletes the font.
    state.font = reinterpret_cast<HFONT>(font);
    if (redraw)
        Redraw(window);
    return 0;
}

LRESULT RedrawControl(HWND window) {
    Redraw(window);
    return 0;
}

LRESULT ControlDefault(HWND window, ControlState& state, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Claims the background as erased, which avoids flicker; the controls fill it
            // themselves when they paint.
            return 1;
        case WM_SETFONT:
            return SetControlFont(window, state, wParam, lParam);
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(state.font);
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return RedrawControl(window);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    WORD id = static_cast<WORD>(GetWindowLongW(control, GWL_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParentHeader(HWND control, UINT code) {
    // The header can live on the stack because SendMessageW returns only after the parent has
    // handled it. The parent's answer is passed back, which is how ChangeTo learns of a refusal.
    NMHDR header{control, static_cast<UINT_PTR>(GetWindowLongW(control, GWL_ID)), code};
    return SendMessageW(GetParent(control), WM_NOTIFY, header.idFrom,
                        reinterpret_cast<LPARAM>(&header));
}

std::u16string TextOf(LPARAM text) {
    auto p = reinterpret_cast<LPCWSTR>(text);
    return p ? std::u16string(p) : std::u16string();
}

std::u16string WindowText(HWND window) {
    Window* w = Win(window);
    return w ? w->text : std::u16string();
}

LRESULT CopyText(std::u16string_view text, WPARAM size, LPARAM buffer) {
    auto out = reinterpret_cast<LPWSTR>(buffer);
    if (!out || size == 0)
        return 0;
    // size counts the terminator: "Tabs" into a buffer of 3 stores "Ta" and returns 2. The check
    // for 0 above keeps size - 1 from wrapping round.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

namespace {
// Folds a to z only; accented and other letters compare as they are.
char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}
}  // namespace

bool EqualFold(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && StartsWithFold(a, b);
}

bool StartsWithFold(std::u16string_view text, std::u16string_view prefix) {
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(text[i]) != Fold(prefix[i]))
            return false;
    return true;
}

bool LessFold(std::u16string_view a, std::u16string_view b) {
    // Compares the upper-case forms, so "ab" sorts before "ABC", and an underscore comes after the
    // letters.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

void Redraw(HWND window) {
    // Only marks the whole client area; painting follows with WM_PAINT, so several changes in a
    // row can share one repaint.
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace qv::user
