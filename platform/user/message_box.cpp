// MessageBoxW: a small modal dialog centred on the screen with the text and its buttons (OK;
// OK and Cancel; Yes and No), framed in the plain look, its caption in the task bar like
// every dialog's. Start reading at MessageBoxW.
#include <algorithm>
#include <string>

#include "controls.h"
#include "platform/core/screen.h"
#include "template_writer.h"

namespace qv::user {

namespace {

constexpr WORD kTextId = 0xFFFF;
// Pixels at the handheld's 96 dpi, scaled to the screen's resolution.
constexpr int kHandheldMargin = 8;  // around the text and between the buttons
constexpr int kHandheldButtonWidth = 64;
constexpr int kHandheldButtonHeight = 22;
constexpr UINT kTypeMask = 0x0F;

struct BoxButton {
    WORD id;
    const char16_t* text;
};

// The buttons of each type, left to right; the first is the default.
struct BoxType {
    UINT type;
    BoxButton buttons[2];
    int count;
    INT_PTR onEscape;  // what Escape and closing give; 0: they do nothing
};

// clang-format off
constexpr BoxType kBoxTypes[] = {
    // type          buttons                                   count  Escape
    { MB_OK,       {{IDOK, u"OK"},   {0, nullptr}},             1,    IDOK },
    { MB_OKCANCEL, {{IDOK, u"OK"},   {IDCANCEL, u"Cancel"}},    2,    IDCANCEL },
    { MB_YESNO,    {{IDYES, u"Yes"}, {IDNO, u"No"}},            2,    0 },
};
// clang-format on

const BoxType& TypeOf(UINT type) {
    for (const BoxType& t : kBoxTypes)
        if (t.type == (type & kTypeMask))
            return t;
    return kBoxTypes[0];
}

// The text's size when wrapped to at most `width` pixels, in the dialog's font.
SIZE TextExtent(HWND dialog, const std::u16string& text, int width) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Sizes the box to its text (at most the screen's width less margins), centres it on the
// screen and puts the buttons in a centred row below the text.
void LayOut(HWND dialog, const BoxType& type) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int margin = ScaleToScreen(kHandheldMargin);
    const int buttonWidth = ScaleToScreen(kHandheldButtonWidth);
    const int buttonHeight = ScaleToScreen(kHandheldButtonHeight);
    HWND text = GetDlgItem(dialog, kTextId);
    std::u16string content(static_cast<size_t>(SendMessageW(text, WM_GETTEXTLENGTH, 0, 0)) + 1,
                           u'\0');
    content.resize(static_cast<size_t>(
        GetWindowTextW(text, content.data(), static_cast<int>(content.size()))));
    const int buttonsWidth = type.count * buttonWidth + (type.count - 1) * margin;
    const int widest = std::max(screenWidth - 4 * margin, buttonsWidth);
    const SIZE extent = TextExtent(dialog, content, widest);
    const int width = std::max<int>(extent.cx, buttonsWidth) + 2 * margin;
    const int height = extent.cy + buttonHeight + 3 * margin;
    MoveWindow(dialog, (screenWidth - width) / 2, std::max(0, (screenHeight - height) / 2), width,
               height, FALSE);
    MoveWindow(text, margin, margin, width - 2 * margin, extent.cy, FALSE);
    int x = (width - buttonsWidth) / 2;
    for (int i = 0; i < type.count; ++i, x += buttonWidth + margin)
        MoveWindow(GetDlgItem(dialog, type.buttons[i].id), x, height - margin - buttonHeight,
                   buttonWidth, buttonHeight, FALSE);
}

LRESULT OnPaintBox(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client;
    GetClientRect(dialog, &client);
    FillSolid(dc, client, kControlBack);
    FrameSolid(dc, client, kControlFrame);
    EndPaint(dialog, &paint);
    return TRUE;
}

INT_PTR OnBoxCommand(HWND dialog, WORD id) {
    const BoxType& type = TypeOf(static_cast<UINT>(GetWindowLongW(dialog, DWL_USER)));
    if (id == IDCANCEL) {
        if (type.onEscape)
            EndDialog(dialog, type.onEscape);
        return TRUE;
    }
    for (int i = 0; i < type.count; ++i)
        if (type.buttons[i].id == id)
            EndDialog(dialog, id);
    return TRUE;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongW(dialog, DWL_USER, static_cast<LONG>(lParam));
            LayOut(dialog, TypeOf(static_cast<UINT>(lParam)));
            return TRUE;
        case WM_PAINT:
            return OnPaintBox(dialog);
        case WM_COMMAND:
            return OnBoxCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

}  // namespace

}  // namespace qv::user

using namespace qv::user;

// The box is laid out in pixels once its font is known; the template's sizes only start it.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const BoxType& box = TypeOf(type);
    TemplateWriter writer(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 160, 60,
                          caption ? caption : u"Error", 8, u"MS Shell Dlg");
    writer.Item(QV_CLASS_ORDINAL_STATIC, kTextId, text ? text : u"", SS_LEFT | SS_NOPREFIX, 4, 4,
                152, 30);
    for (int i = 0; i < box.count; ++i)
        writer.Item(QV_CLASS_ORDINAL_BUTTON, box.buttons[i].id, box.buttons[i].text,
                    (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 4 + 40 * i, 40, 36,
                    14);
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), writer.Template(),
                                                   owner, MessageBoxProc, type);
    return result < 0 ? 0 : static_cast<int>(result);
}
