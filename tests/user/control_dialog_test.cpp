// The controls inside dialogs: a modal one driven by the keyboard alone, as a user without a
// stylus would (Tab from control to control, each changed by its keys, Enter taken by the
// combo box's open list and not by the dialog, Escape ending the dialog), and one changed by
// the stylus alone, read back through the window tree.
#include "tests/support/dialog_template.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_tree.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

// WS_TABSTOP is what lets Tab stop at a control, so the keyboard test depends on it for each of
// its items.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// What the dialog's controls held when it was closed.
struct Closing {
    // -2 is a value that the queries here don't return (CB_ERR is -1), so a field that was never
    // filled can be told from an answer.
    LRESULT shape = -2;
    LRESULT border = -2;
    std::u16string name;
    LRESULT zoom = -2;
    // Counted rather than flagged, so that a dialog told twice to close is noticed.
    int closes = 0;
};
// The dialog procedure is a plain callback and reaches the test's result through this pointer. It
// must point to a live Closing until the dialog has ended, since closing writes through it
// unchecked.
Closing* closing = nullptr;

// Fills the controls when the dialog starts, and on closing copies their state out while they
// still exist.
INT_PTR CALLBACK KeyboardDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            for (const char16_t* shape : {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"})
                SendDlgItemMessageW(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shape));
            SendDlgItemMessageW(dialog, 1007, CB_SETCURSEL, 0, 0);
            // The range is packed into one value, the minimum in the low word and the maximum in
            // the high word: 0x64 is 100, so the range is 0 to 100.
            SendDlgItemMessageW(dialog, 1001, TBM_SETRANGE, TRUE, 0x00640000);
            // TRUE lets the dialog give the focus to its first tab stop, the combo box, where the
            // scripted keys begin.
            return TRUE;
        case WM_COMMAND:
            // Notifications from the controls arrive as WM_COMMAND too and are passed over. IDOK
            // is accepted beside IDCANCEL, so an Enter that reached the dialog would close it and
            // show up in the result.
            if (LOWORD(wParam) != IDCANCEL && LOWORD(wParam) != IDOK)
                return FALSE;
            // The state is read before EndDialog, as the controls go with the dialog.
            closing->shape = SendDlgItemMessageW(dialog, 1007, CB_GETCURSEL, 0, 0);
            closing->border = SendDlgItemMessageW(dialog, 1006, BM_GETCHECK, 0, 0);
            WCHAR text[32];
            closing->name = std::u16string(text, GetDlgItemTextW(dialog, 1010, text, 32));
            closing->zoom = SendDlgItemMessageW(dialog, 1001, TBM_GETPOS, 0, 0);
            ++closing->closes;
            // The command's id becomes the return value of the modal call, which is how the test
            // learns what ended the dialog.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

using ControlDialog = ControlTest;

// The keys are scripted before the dialog is opened, because the modal call runs its own message
// loop and returns only when the dialog has ended.
TEST_F(ControlDialog, TabReachesEveryControlAndTheKeysChangeEach) {
    Closing result;
    closing = &result;
    // The items are added in the order in which Tab visits them: combo box, check box, edit,
    // trackbar, and round to the combo box again. The script counts on this order.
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
    // The result lives on this test's stack, so the pointer must not outlast it.
    closing = nullptr;
    EXPECT_EQ(ended, IDCANCEL);
    // Enter pressed in the open list must not reach the dialog, or it would have closed there with
    // IDOK, before Escape.
    EXPECT_EQ(result.closes, 1);
    // The first Down moved the selection from 0 to 1, and the Down in the open list went on from
    // there to 2.
    EXPECT_EQ(result.shape, 2);
    EXPECT_EQ(result.border, BST_CHECKED);
    EXPECT_EQ(result.name, u"Hi");
    // End goes to 100, the top of the range, and Left steps back by one.
    EXPECT_EQ(result.zoom, 99);
    EXPECT_EQ(FindWindowW(u"ComboLBox", nullptr), nullptr);
}

// Only fills the controls: the test itself taps them and destroys the dialog.
INT_PTR CALLBACK StylusDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    for (const char16_t* shape : {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"})
        SendDlgItemMessageW(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shape));
    for (const char16_t* item : {u"None", u"Top/Bottom", u"Left/Right"})
        SendDlgItemMessageW(dialog, 1011, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dialog, 1001, TBM_SETRANGE, TRUE, 0x00640000);
    for (const char16_t* caption : {u"Lens", u"Control"}) {
        // The structure's text pointer is not const because the same structure also serves for
        // reading, hence the cast.
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(caption)};
        // Index 9 lies past the last tab, so each one is appended: "Lens" becomes 0 and "Control"
        // 1.
        SendDlgItemMessageW(dialog, 1013, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    // FALSE keeps the dialog from setting the focus itself.
    return FALSE;
}

TEST_F(ControlDialog, StylusRunsChangeEachControlAsTheTreeShows) {
    TemplateBuilder b(WS_POPUP | WS_VISIBLE | DS_ABSALIGN, 0, 0, 30, 140, 110, u"Stylus", 8,
                      u"DejaVu Sans");
    b.Item(kChild | CBS_DROPDOWN | WS_VSCROLL, 0, 5, 5, 80, 60, 1007, Ordinal(0x85), Empty());
    b.Item(kChild | BS_AUTOCHECKBOX, 0, 5, 25, 60, 10, 1006, Ordinal(0x80), test::Text(u"Border"));
    b.Item(kChild | WS_BORDER | LBS_NOTIFY, 0, 90, 25, 45, 30, 1011, Ordinal(0x83), Empty());
    b.Item(kChild | TBS_AUTOTICKS | TBS_NOTICKS, 0, 5, 60, 80, 12, 1001,
           test::Text(u"msctls_trackbar32"), Empty());
    b.Item(kChild, 0, 5, 80, 130, 25, 1013, test::Text(u"SysTabControl32"), Empty());
    // The dialog is modeless, so the call returns at once and the test can measure the controls
    // before it plays any taps.
    HWND dialog = CreateDialogIndirectParamW(
        module, reinterpret_cast<LPCDLGTEMPLATEW>(b.Bytes().data()), parent, StylusDialog, 0);
    ASSERT_NE(dialog, nullptr);
    Pump();
    auto at = [&](int id) { return OnScreen(GetDlgItem(dialog, id)); };
    RECT combo = at(1007), box = at(1006), list = at(1011), bar = at(1001), tabs = at(1013);
    int comboY = (combo.top + combo.bottom) / 2, barY = (bar.top + bar.bottom) / 2;
    // The list drops below the field, its rows one line and two pixels high.
    int row = (combo.bottom - combo.top) - 6 + 2;
    RECT tab{};
    // The tab's rectangle is relative to the tab control, so the tap below adds the control's own
    // corner.
    SendMessageW(GetDlgItem(dialog, 1013), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
    TempDir dir("qv-controls-tree");
    std::string path = dir / "stylus.json";
    // Played as the last step, this event writes the window tree to the path once the taps have
    // had their effect.
    InputEvent tree{InputKind::Tree};
    tree.detail = path;
    // The rows are hit in the middle. With a line of 14 a row is 16 pixels, and "Diamond", the
    // fourth, lies 1 + 48 + 8 = 57 below the field. The drag ends 20 pixels past the trackbar, so
    // the thumb must stop at its maximum.
    Play(Tap(combo.right - 5, comboY) +                                // open the list
         Tap(combo.left + 10, combo.bottom + 1 + 3 * row + row / 2) +  // take "Diamond"
         Tap(box.left + 3, (box.top + box.bottom) / 2) +               // check
         Tap(list.left + 10, list.top + 1 + row + row / 2) +           // "Top/Bottom"
         std::vector<Step>{Down(bar.left + 6, barY), Move(bar.right + 20, barY),
                           Up(bar.right + 20, barY)} +            // drag to the end
         Tap(tabs.left + tab.left + 5, tabs.top + tab.top + 5) +  // "Control"
         std::vector<Step>{{tree}});

    std::vector<TreeWindow> windows = ReadTree(path);
    const TreeWindow* shape = FindItem(windows, 1007);
    const TreeWindow* border = FindItem(windows, 1006);
    const TreeWindow* docking = FindItem(windows, 1011);
    const TreeWindow* zoom = FindItem(windows, 1001);
    const TreeWindow* pages = FindItem(windows, 1013);
    // Stops here if an item is missing, since the checks below read through these pointers.
    ASSERT_TRUE(shape && border && docking && zoom && pages) << windows.size() << " windows";
    EXPECT_EQ(shape->selection, 3);
    EXPECT_EQ(shape->text, "Diamond");
    EXPECT_EQ(shape->items,
              (std::vector<std::string>{"Rectangle", "Ellipse", "Triangle", "Diamond"}));
    EXPECT_TRUE(border->hasChecked && border->checked);
    EXPECT_EQ(docking->selection, 1);
    EXPECT_TRUE(zoom->hasPosition);
    // The drag went beyond the bar, but the position stays at the end of the range.
    EXPECT_EQ(zoom->position, 100);
    EXPECT_EQ(pages->selection, 1);
    // The tab control was tapped last and has kept the focus.
    EXPECT_TRUE(pages->focused);
    for (const TreeWindow& w : windows)
        EXPECT_NE(w.className, "ComboLBox") << "the list closed when it gave its item";
    DestroyWindow(dialog);
}

}  // namespace
}  // namespace qv::test
