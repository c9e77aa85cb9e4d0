// The controls inside a modal dialog, driven by the keyboard alone as a user without a
// stylus would: Tab from control to control, each changed by its keys, Enter taken by the
// combo box's open list and not by the dialog, and Escape ending the dialog.
#include "tests/support/dialog_template.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// What the dialog's controls held when it was closed.
struct Closing {
    LRESULT shape = -2;
    LRESULT border = -2;
    std::u16string name;
    LRESULT zoom = -2;
    int closes = 0;
};
Closing* closing = nullptr;

INT_PTR CALLBACK KeyboardDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            for (const char16_t* shape : {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"})
                SendDlgItemMessageW(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shape));
            SendDlgItemMessageW(dialog, 1007, CB_SETCURSEL, 0, 0);
            SendDlgItemMessageW(dialog, 1001, TBM_SETRANGE, TRUE, 0x00640000);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) != IDCANCEL && LOWORD(wParam) != IDOK)
                return FALSE;
            closing->shape = SendDlgItemMessageW(dialog, 1007, CB_GETCURSEL, 0, 0);
            closing->border = SendDlgItemMessageW(dialog, 1006, BM_GETCHECK, 0, 0);
            WCHAR text[32];
            closing->name = std::u16string(text, GetDlgItemTextW(dialog, 1010, text, 32));
            closing->zoom = SendDlgItemMessageW(dialog, 1001, TBM_GETPOS, 0, 0);
            ++closing->closes;
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

using ControlDialog = ControlTest;

TEST_F(ControlDialog, TabReachesEveryControlAndTheKeysChangeEach) {
    Closing result;
    closing = &result;
    TemplateBuilder b(WS_POPUP | WS_VISIBLE | DS_ABSALIGN, 0, 0, 30, 140, 100, u"Keys", 8,
                      u"DejaVu Sans");
    b.Item(kChild | CBS_DROPDOWN | WS_VSCROLL, 0, 5, 5, 80, 60, 1007, Ordinal(0x85), Empty());
    b.Item(kChild | BS_AUTOCHECKBOX, 0, 5, 25, 60, 10, 1006, Ordinal(0x80), test::Text(u"Border"));
    b.Item(kChild | WS_BORDER, 0, 5, 40, 60, 14, 1010, Ordinal(0x81), test::Text(u"Name"));
    b.Item(kChild | TBS_AUTOTICKS | TBS_NOTICKS, 0, 5, 60, 80, 12, 1001,
           test::Text(u"msctls_trackbar32"), Empty());
    // clang-format off
    display.Script(
        Press(VK_DOWN) +                                      // the combo box: Ellipse
        Press(VK_TAB) + Press(VK_SPACE) +                     // the check box: checked
        Press(VK_TAB) + TypeText(u"Hi") +                     // the edit, all selected: replaced
        Press(VK_TAB) + Press(VK_END) + Press(VK_LEFT) +      // the trackbar: 99
        Press(VK_TAB) + Press(VK_F4) + Press(VK_DOWN) +       // round to the combo box's list
        Press(VK_RETURN) +                                    // taken by the list: Triangle
        Press(VK_ESCAPE));                                    // the dialog ends
    // clang-format on
    INT_PTR ended = DialogBoxIndirectParamW(
        module, reinterpret_cast<LPCDLGTEMPLATEW>(b.Bytes().data()), parent, KeyboardDialog, 0);
    closing = nullptr;
    EXPECT_EQ(ended, IDCANCEL);
    EXPECT_EQ(result.closes, 1);
    EXPECT_EQ(result.shape, 2);
    EXPECT_EQ(result.border, BST_CHECKED);
    EXPECT_EQ(result.name, u"Hi");
    EXPECT_EQ(result.zoom, 99);
    EXPECT_EQ(FindWindowW(u"ComboLBox", nullptr), nullptr);
}

}  // namespace
}  // namespace qv::test
