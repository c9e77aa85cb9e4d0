// The predefined and common controls (static, button, edit, list box, combo box, trackbar,
// tab control): what their files share. The plain look of the handheld (black on white,
// one-pixel frames, a dotted frame for the focus), the state every control keeps (its font),
// measuring text in a font, the notifications to the parent, the item list of list and combo
// boxes, and the single-line editor that the edit control and the combo box's field both use.
// Start reading at RegisterControlClasses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/commctrl.h"
#include "platform/api/dialogs.h"
#include "platform/api/gdi.h"
#include "platform/api/user.h"
#include "platform/user/window_manager.h"

namespace qv::user {

// Registers every control class; Startup calls it with the other platform classes.
void RegisterControlClasses();
void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterListBoxClasses();  // "ListBox" and the combo box's drop-down "ComboLBox"
void RegisterComboBoxClass();
void RegisterTrackbarClass();
void RegisterTabClass();

// Class names as the dialog manager and CreateWindowExW name them (case does not matter).
inline constexpr WCHAR kStaticClass[] = u"Static";
inline constexpr WCHAR kButtonClass[] = u"Button";
inline constexpr WCHAR kEditClass[] = u"Edit";
inline constexpr WCHAR kListBoxClass[] = u"ListBox";
inline constexpr WCHAR kComboListClass[] = u"ComboLBox";
inline constexpr WCHAR kComboBoxClass[] = u"ComboBox";

// ---- The look ------------------------------------------------------------------------

inline constexpr COLORREF kControlText = RGB(0, 0, 0);
inline constexpr COLORREF kControlBack = RGB(255, 255, 255);
inline constexpr COLORREF kControlFrame = RGB(0, 0, 0);
inline constexpr COLORREF kControlGrey = RGB(128, 128, 128);    // disabled text and frames
inline constexpr COLORREF kControlHighlight = RGB(0, 40, 130);  // selected items and text
inline constexpr COLORREF kControlHighlightText = RGB(255, 255, 255);

// The sizes of the look (a check box, a combo box's button, a trackbar's thumb) are pixels
// at the handheld's 96 dpi with its 8-point font, 13 pixels a line; with a larger font (a
// desktop at a higher resolution) they grow in proportion, never shrink.
inline constexpr int kBaseLineHeight = 13;
int ScaleToLine(int pixels, int lineHeight);
int LineHeightOf(HFONT font);
// The width of a list box's scroll bar in a font.
int ListScrollWidth(HFONT font);

void FrameSolid(HDC dc, const RECT& rect, COLORREF color);  // one pixel wide, inside rect
void FocusFrame(HDC dc, const RECT& rect);                  // dotted, inside rect
RECT Inset(RECT rect, int by);

// A WM_PAINT in progress: the context with the control's font selected, text drawn
// transparently, and the client rectangle.
class ControlPaint {
public:
    ControlPaint(HWND window, HFONT font);
    ~ControlPaint();
    ControlPaint(const ControlPaint&) = delete;
    ControlPaint& operator=(const ControlPaint&) = delete;
    HDC dc() const { return dc_; }
    const RECT& client() const { return client_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
    HGDIOBJ oldFont_ = nullptr;
    RECT client_{};
};

// Text measured in a font (nullptr: the platform's default font).
class TextMeasure {
public:
    explicit TextMeasure(HFONT font);
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    int Width(std::u16string_view text) const;
    int Height() const;  // of a line

private:
    HDC dc_;
    HGDIOBJ oldFont_ = nullptr;
};

// ---- State and messages every control shares -----------------------------------------

struct ControlState : WindowExtension {
    HFONT font = nullptr;
};

// WM_SETFONT: the font kept, redrawn when asked.
LRESULT SetControlFont(HWND window, ControlState& state, WPARAM font, LPARAM redraw);
// A change that only needs a repaint (WM_ENABLE, the focus coming or going).
LRESULT RedrawControl(HWND window);
// What every control answers alike, where its procedure's switch falls through to: no
// background erase (the paint fills it), the font kept and given, a repaint on WM_ENABLE and
// the focus coming or going; the rest goes to DefWindowProcW.
LRESULT ControlDefault(HWND window, ControlState& state, UINT message, WPARAM wParam,
                       LPARAM lParam);

// WM_COMMAND to the parent: the control's id and the notification code.
void NotifyParent(HWND control, WORD code);
// WM_NOTIFY to the parent with the bare header; returns the parent's answer.
LRESULT NotifyParentHeader(HWND control, UINT code);

// A stylus position from the lParam of a mouse message (signed, client coordinates).
inline POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}
inline bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}
inline bool KeyHeld(int key) {
    return GetKeyState(key) < 0;
}

std::u16string TextOf(LPARAM text);
std::u16string WindowText(HWND window);
// Copies text into a caller's buffer of `size` units (the WM_GETTEXT contract).
LRESULT CopyText(std::u16string_view text, WPARAM size, LPARAM buffer);
bool EqualFold(std::u16string_view a, std::u16string_view b);
bool StartsWithFold(std::u16string_view text, std::u16string_view prefix);
bool LessFold(std::u16string_view a, std::u16string_view b);  // the order of sorted lists

void Redraw(HWND window);

// ---- Items of list boxes and combo boxes ---------------------------------------------

struct ItemList {
    std::vector<std::u16string> texts;
    std::vector<LPARAM> data;
    int current = -1;  // the selected item or -1, kept on its item as others come and go

    int Count() const { return static_cast<int>(texts.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    // Appends, or places in case-insensitive order when sorted; returns the index.
    int Add(std::u16string text, bool sorted);
    // At index (-1: the end); returns the index or -1.
    int Insert(int index, std::u16string text);
    void Erase(int index);  // the selection goes with its item
    void Clear();
    // Searched after `start` (-1: from the first), wrapping round; returns the index or -1.
    int FindExact(int start, std::u16string_view text) const;
    int FindPrefix(int start, std::u16string_view prefix) const;
    // The answers to the item messages both classes take (LB_GETTEXT and CB_GETLBTEXT, their
    // lengths, the item data): -1, which is LB_ERR and CB_ERR, when there is no such item.
    LRESULT CopyTextOf(WPARAM index, LPARAM buffer) const;
    LRESULT LengthOf(WPARAM index) const;
    LRESULT DataOf(WPARAM index, LPARAM value, bool set);
};

// ---- The single-line editor ----------------------------------------------------------

// Text with a caret and a selection (anchor to caret, in UTF-16 units), scrolled
// horizontally so that the caret stays in view. The x of every position is kept as the text
// changes, so that a keystroke, a tap or a repaint costs the same at any length of text.
struct LineEditor {
    std::u16string text;
    size_t caret = 0;
    size_t anchor = 0;
    static constexpr size_t kNoLimit = 0x7FFFFFFE;
    size_t limit = kNoLimit;
    int scroll = 0;  // pixels of the text left of the field
    bool readOnly = false;

    size_t SelStart() const { return std::min(anchor, caret); }
    size_t SelEnd() const { return std::max(anchor, caret); }
    void SetText(std::u16string_view value);
    void Select(size_t from, size_t to);  // clamped; the caret goes to `to`
    // EM_SETSEL's range: -1 as the start removes the selection, a negative end means the end.
    void SelectRange(int32_t from, int32_t to);
    // EM_LIMITTEXT's limit: 0 means none.
    void SetLimit(size_t units) { limit = units == 0 ? kNoLimit : units; }
    // Replaces the selection (as far as the limit lets it); returns whether the text changed.
    bool ReplaceSelection(std::u16string_view with);
    // The editing and moving keys; returns whether the text changed.
    bool OnKey(UINT key, bool shift, bool& moved);
    bool OnChar(WCHAR ch);
    // The position nearest to x pixels from the field's text origin.
    size_t PositionAt(HFONT font, int x) const;
    // Scrolls so that the caret shows in a field `width` pixels wide.
    void ScrollToCaret(HFONT font, int width);
    // Draws the text inside `field` (already framed); the selection and caret when focused.
    void Paint(HDC dc, HFONT font, const RECT& field, bool focused, bool enabled) const;
    // The width in `font` of the text before a position.
    int EdgeAt(HFONT font, size_t at) const;

private:
    // Makes `edges` those of `font`, measuring the whole text if they are not.
    void Measure(HFONT font) const;
    // After text[start, start + removed) became `inserted`: the edges of the new text.
    void Remeasure(size_t start, size_t removed, size_t inserted);

    // edges[i] is the width of text[0, i); in the middle of a surrogate pair it is that of
    // the pair's start, so that the list never falls.
    mutable std::vector<int> edges;
    mutable HFONT measuredFont = nullptr;
    mutable bool measured = false;
};

// Inner margin of an edit field, left and right of the text.
inline constexpr int kEditMargin = 2;

// ---- The combo box and its drop-down list --------------------------------------------

// A tap in the open drop-down list took item `index`.
void ComboListTake(HWND combo, int index);
// The drop-down list gave up (a tap outside it).
void ComboListCancel(HWND combo);
// The drop-down list is being destroyed, by its combo box or with its dialog.
void ComboListGone(HWND combo, HWND list);

}  // namespace qv::user
