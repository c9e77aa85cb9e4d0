// The dialog manager over the scripted display: the modal loop on the same queue with its
// owner disabled, WM_INITDIALOG and the first focus, Tab / Shift+Tab / Enter / Escape,
// WM_CLOSE, DWL_MSGRESULT, the item calls, dialog units from the dialog's font at the
// display's resolution, templates that are cut short, deferred moves, and SHInitDialog.
// Items are of the recording class, so what a dialog does to them shows in the log.
#include <functional>

#include "platform/text/text_internal.h"
#include "platform/user/dialog.h"
#include "tests/support/dialog_template.h"
#include "tests/support/pixels.h"
#include "tests/support/res_image.h"
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using Field = qv::test::Field;

// The test's dialog procedure: a log of what it saw and a behaviour per test.
struct DialogLog {
    std::vector<UINT> messages;
    std::vector<std::pair<int, int>> commands;  // command id, the focused control's id then
    LPARAM initParam = 0;
    int initFocus = -1;  // the id of the control WM_INITDIALOG names
    // The answer to WM_INITDIALOG when the hook gives 0. TRUE lets the dialog manager set the
    // first focus, and FALSE tells it to leave the focus alone.
    INT_PTR initResult = TRUE;
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> hook;  // answers first when set
};
// A dialog procedure is a plain function and can't reach the fixture, so it finds the log here.
// The pointer is valid only between the fixture's SetUp and TearDown, and the procedure uses it
// without a check.
DialogLog* dialogLog = nullptr;

// Each message is logged before the hook sees it. A hook that returns nonzero ends the handling
// there; one that returns 0 lets the code below run as well, so a hook can call EndDialog and
// still have its command recorded.
INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogLog->messages.push_back(message);
    if (dialogLog->hook)
        if (INT_PTR r = dialogLog->hook(dialog, message, wParam, lParam))
            return r;
    switch (message) {
        case WM_INITDIALOG:
            dialogLog->initParam = lParam;
            dialogLog->initFocus = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
            return dialogLog->initResult;
        case WM_COMMAND:
            // The focus is read while the command is being handled, which shows where the keys
            // sent before it had moved the focus. An id of 0 means that no control had it.
            dialogLog->commands.emplace_back(LOWORD(wParam), GetDlgCtrlID(GetFocus()));
            // Only IDOK ends the dialog here. After IDCANCEL it stays open unless the test's hook
            // ends it.
            if (LOWORD(wParam) == IDOK)
                EndDialog(dialog, 42);
            return TRUE;
    }
    return FALSE;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

class DialogTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        dialogLog = &log;
    }
    void TearDown() override {
        dialogLog = nullptr;
        UserTest::TearDown();
    }

    // A pop-up with the dialog font and four items of the recording class: three tab stops
    // (10, 11 and the disabled 12) and 13 without a tab stop.
    static TemplateBuilder FourItems(DWORD style = WS_POPUP | WS_CAPTION) {
        // Positions and sizes are in dialog units, not pixels, and the order in which the items
        // are added is their tab order.
        TemplateBuilder b(style, 0, 10, 10, 120, 100, u"Test", 8, u"MS Shell Dlg");
        b.Item(kChild | WS_TABSTOP, 0, 5, 5, 40, 12, 10, Text(u"Recorder"), Text(u"ten"));
        b.Item(kChild | WS_TABSTOP, 0, 5, 20, 40, 12, 11, Text(u"Recorder"), Text(u"eleven"));
        b.Item(kChild | WS_TABSTOP | WS_DISABLED, 0, 5, 35, 40, 12, 12, Text(u"Recorder"),
               Text(u"twelve"));
        b.Item(kChild, 0, 5, 50, 40, 12, 13, Text(u"Recorder"), Text(u"thirteen"));
        return b;
    }
    static LPCDLGTEMPLATEW Template(const TemplateBuilder& b) {
        // The pointer leads into the builder's bytes, so the builder must outlive the call that
        // reads them. A temporary one inside the argument list of a modal call lasts until that
        // call returns.
        return reinterpret_cast<LPCDLGTEMPLATEW>(b.Bytes().data());
    }
    static std::vector<Step> Key(UINT key) { return {KeyDown(key), KeyUp(key)}; }
    void Type(std::initializer_list<std::vector<Step>> keys) {
        for (const auto& k : keys)
            display.Script(k);
    }
    // One count of live handles for each kind. Comparing the whole array before and after shows a
    // leak of one kind even when another kind has lost a handle.
    std::array<size_t, static_cast<size_t>(Kind::Count)> LiveCounts() const {
        std::array<size_t, static_cast<size_t>(Kind::Count)> counts{};
        for (size_t k = 0; k < counts.size(); ++k)
            counts[k] = Handles().Live(static_cast<Kind>(k));
        return counts;
    }

    DialogLog log;
};

TEST_F(DialogTest, ModalDialogRunsOnTheQueueWithTabEnterEscapeAndReturnsItsResult) {
    HWND owner = Make(0, 26, 240, 268);
    TemplateBuilder b = FourItems();
    log.hook = [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND) {
            EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner is disabled while the dialog runs";
        }
        return 0;
    };
    // The input is scripted ahead because the modal call below returns only when the dialog has
    // ended. From 10 the first Tab goes to 11 and the second back to 10, where Escape is recorded
    // and the dialog stays open.
    display.Script({KeyDown(VK_TAB), KeyUp(VK_TAB), KeyDown(VK_TAB), KeyUp(VK_TAB)});
    display.Script({KeyDown(VK_ESCAPE), KeyUp(VK_ESCAPE)});
    // From 10, Shift+Tab wraps back to 11, so Enter finds the focus there.
    display.Script({KeyDown(VK_SHIFT), KeyDown(VK_TAB), KeyUp(VK_TAB), KeyUp(VK_SHIFT)});
    // None of the items is a default button, so Enter arrives as IDOK, for which the procedure
    // ends the dialog with 42.
    display.Script({KeyDown(VK_RETURN), KeyUp(VK_RETURN)});
    INT_PTR result = DialogBoxIndirectParamW(module, Template(b), owner, TestDialogProc, 0x1234);

    EXPECT_EQ(result, 42);
    EXPECT_EQ(log.initParam, 0x1234);
    EXPECT_EQ(log.initFocus, 10) << "the first tab stop";
    // Tab skips the disabled 12 and 13 (no tab stop) and wraps; Shift+Tab goes back.
    ASSERT_EQ(log.commands.size(), 2u);
    EXPECT_EQ(log.commands[0].first, IDCANCEL) << "Escape";
    EXPECT_EQ(log.commands[0].second, 10) << "after two Tabs";
    EXPECT_EQ(log.commands[1].first, IDOK) << "Enter";
    EXPECT_EQ(log.commands[1].second, 11) << "after Shift+Tab";
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again";
    EXPECT_EQ(GetActiveWindow(), owner);
    // The owner was made with the recording class, so a key that got past the dialog would stand
    // in this log.
    for (const Received& r : rec.log)
        EXPECT_FALSE(r.window == owner && (r.message == WM_KEYDOWN || r.message == WM_CHAR))
            << "the owner got a key while the dialog ran";
}

TEST_F(DialogTest, InitDialogFalseLeavesTheFocusOnNoControl) {
    log.initResult = FALSE;
    TemplateBuilder b = FourItems();
    log.hook = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        // The hook ends the dialog but returns 0, so the procedure goes on to record the command
        // together with the focus.
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, 5);
        return 0;
    };
    display.Script({KeyDown(VK_ESCAPE), KeyUp(VK_ESCAPE)});
    EXPECT_EQ(DialogBoxIndirectParamW(module, Template(b), nullptr, TestDialogProc, 0), 5);
    ASSERT_EQ(log.commands.size(), 1u);
    EXPECT_EQ(log.commands[0].second, 0) << "the focus was on a control";
}

TEST_F(DialogTest, CloseReachesTheProcedureAndUnhandledBecomesCancel) {
    TemplateBuilder b = FourItems();
    // Handled: the procedure ends the dialog itself.
    log.hook = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        // Posted rather than sent, so the close waits in the queue until the dialog's modal loop
        // takes it.
        if (message == WM_INITDIALOG)
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        if (message == WM_CLOSE) {
            EndDialog(dialog, 7);
            return TRUE;
        }
        return 0;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(module, Template(b), nullptr, TestDialogProc, 0), 7);
    // Left to the default: it comes back as IDCANCEL.
    log.hook = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG)
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        // The hook returns 0 for WM_CLOSE, so the default handling turns it into a WM_COMMAND with
        // IDCANCEL. The result 8 can come only from this branch.
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, 8);
        return 0;
    };
    // The first dialog logged a WM_CLOSE too. Without clearing, the search below would find that
    // one and prove nothing about the second dialog.
    log.messages.clear();
    EXPECT_EQ(DialogBoxIndirectParamW(module, Template(b), nullptr, TestDialogProc, 0), 8);
    EXPECT_NE(std::find(log.messages.begin(), log.messages.end(), WM_CLOSE), log.messages.end());
}

TEST_F(DialogTest, HandledMessagesAnswerWithMsgResultAndTheItemCallsFindControlsById) {
    log.hook = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_USER + 5) {
            // A dialog procedure's return value only says whether the message was handled. The
            // answer for the sender goes into DWL_MSGRESULT, set right before returning TRUE.
            SetWindowLongW(dialog, DWL_MSGRESULT, 77);
            return TRUE;
        }
        return 0;
    };
    TemplateBuilder b = FourItems();
    HWND dialog = CreateDialogIndirectParamW(module, Template(b), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendMessageW(dialog, WM_USER + 5, 0, 0), 77);
    // The procedure doesn't handle this message, so the sender gets 0 and not the 77 left over
    // from the message before.
    EXPECT_EQ(SendMessageW(dialog, WM_USER + 6, 0, 0), 0);

    HWND eleven = GetDlgItem(dialog, 11);
    ASSERT_NE(eleven, nullptr);
    EXPECT_EQ(GetDlgCtrlID(eleven), 11);
    EXPECT_EQ(GetParent(eleven), dialog);
    EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
    WCHAR text[32];
    // The count leaves out the terminator: "eleven" has six characters.
    EXPECT_EQ(GetDlgItemTextW(dialog, 11, text, 32), 6u);
    EXPECT_EQ(std::u16string(text), u"eleven");
    EXPECT_TRUE(SetDlgItemTextW(dialog, 11, u"changed"));
    GetDlgItemTextW(dialog, 11, text, 32);
    EXPECT_EQ(std::u16string(text), u"changed");
    EXPECT_EQ(GetDlgItemTextW(dialog, 99, text, 32), 0u);
    EXPECT_EQ(text[0], 0) << "a missing item gives an empty text";
    // Cleared so that the one WM_USER + 9 expected below is the one sent here.
    rec.log.clear();
    SendDlgItemMessageW(dialog, 13, WM_USER + 9, 3, 4);
    ASSERT_EQ(rec.Of(WM_USER + 9).size(), 1u);
    EXPECT_EQ(rec.Of(WM_USER + 9)[0].window, GetDlgItem(dialog, 13));
    EXPECT_EQ(SendDlgItemMessageW(dialog, 99, WM_USER + 9, 0, 0), 0);
    // The tab order wraps both ways and skips what is disabled or no tab stop.
    HWND ten = GetDlgItem(dialog, 10);
    // Only 10 and 11 can be reached, so the next and the previous stop are the same window.
    // Starting from null gives the first stop.
    EXPECT_EQ(GetNextDlgTabItem(dialog, ten, FALSE), eleven);
    EXPECT_EQ(GetNextDlgTabItem(dialog, eleven, FALSE), ten);
    EXPECT_EQ(GetNextDlgTabItem(dialog, ten, TRUE), eleven);
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), ten);
    EXPECT_TRUE(DestroyWindow(dialog));
}

// The base units of a font as the rule states them: the mean width of the 52 Latin letters,
// each measured alone, and the cell height.
struct Measured {
    // Kept unrounded, so that a test can check how the dialog manager rounds it.
    double meanWidth;
    int height;
};
// Letters are measured one at a time, so no spacing between pairs enters the sum, and dividing by
// 52.0 keeps the fraction. The old font is put back before the context is released, which leaves
// the caller free to delete the measured one.
Measured MeasureFont(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    int sum = 0;
    for (char16_t c : std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
        SIZE size{};
        GetTextExtentPoint32W(dc, &c, 1, &size);
        sum += size.cx;
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {sum / 52.0, static_cast<int>(metrics.tmHeight)};
}

TEST_F(DialogTest, AControlChildDialogSitsInItsParentAndJoinsItsTabOrder) {
    // A sheet with one button of its own, and a page made from a DS_CONTROL child template,
    // as a property sheet makes its pages: the page's controls come between the sheet's.
    TemplateBuilder sheet(WS_POPUP | WS_VISIBLE | DS_ABSALIGN, 0, 0, 20, 150, 150, u"Sheet", 8,
                          u"MS Shell Dlg");
    sheet.Item(kChild | WS_TABSTOP, 0, 5, 5, 40, 12, 20, Text(u"Recorder"), Text(u"before"));
    HWND outer = CreateDialogIndirectParamW(module, Template(sheet), nullptr, TestDialogProc, 0);
    ASSERT_NE(outer, nullptr);
    // WS_CHILD makes 10, 30 an offset within the sheet instead of a place on the screen.
    TemplateBuilder page(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 10, 30, 100, 80, u"Page", 8,
                         u"MS Shell Dlg");
    page.Item(kChild | WS_TABSTOP, 0, 5, 5, 40, 12, 30, Text(u"Recorder"), Text(u"first"));
    page.Item(kChild | WS_TABSTOP, 0, 5, 20, 40, 12, 31, Text(u"Recorder"), Text(u"second"));
    HWND inner = CreateDialogIndirectParamW(module, Template(page), outer, TestDialogProc, 7);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetParent(inner), outer);
    // Both dialogs write to the same log. The sheet was created with 0, so 7 shows that the page
    // had its own WM_INITDIALOG.
    EXPECT_EQ(log.initParam, 7);
    RECT o{}, i{};
    GetWindowRect(outer, &o);
    GetWindowRect(inner, &i);
    // Mapping 4 by 8 dialog units gives the base units themselves, since x is scaled by baseX / 4
    // and y by baseY / 8.
    RECT units{0, 0, 4, 8};
    MapDialogRect(inner, &units);
    EXPECT_EQ(i.left - o.left, 10 * units.right / 4) << "placed in its parent's coordinates";
    EXPECT_EQ(i.top - o.top, 30 * units.bottom / 8);
    HWND before = GetDlgItem(outer, 20), first = GetDlgItem(inner, 30),
         second = GetDlgItem(inner, 31);
    // The walk goes from the sheet's button into the page, through both of its controls, and back
    // out to the button. The container passed is the sheet each time, although two of the controls
    // are children of the page.
    EXPECT_EQ(GetNextDlgTabItem(outer, before, FALSE), first);
    EXPECT_EQ(GetNextDlgTabItem(outer, first, FALSE), second);
    EXPECT_EQ(GetNextDlgTabItem(outer, second, FALSE), before);
    EXPECT_EQ(GetNextDlgTabItem(outer, before, TRUE), second);
    DestroyWindow(outer);
    EXPECT_FALSE(IsWindow(inner)) << "the page goes with its sheet";
}

TEST_F(DialogTest, ItemsArePlacedInDialogUnitsOfTheDialogFontAtTheDisplayResolution) {
    // 8 points are 11 pixels at 96 dpi and 21 at 192 (8 * dpi / 72, rounded).
    for (auto [dpi, pixels] : {std::pair{96, 11}, std::pair{192, 21}}) {
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        // Set before the dialog is made, because the pixel height of its 8 point font depends on
        // the resolution.
        screen->SetDpi(dpi);
        TemplateBuilder b(WS_POPUP | DS_ABSALIGN, 0, 2, 3, 100, 50, u"", 8, u"MS Shell Dlg");
        b.Item(kChild, 0, 10, 20, 40, 8, 10, Text(u"Recorder"), Empty());
        HWND dialog = CreateDialogIndirectParamW(module, Template(b), nullptr, TestDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        LOGFONTW same{};
        // A negative height asks for the height of the characters without internal leading, which
        // is how point sizes are converted.
        same.lfHeight = -pixels;
        std::u16string face = u"MS Shell Dlg";
        // copy writes no terminator. The structure was zeroed and the 12 characters don't fill the
        // array, so the name still ends in a zero.
        face.copy(same.lfFaceName, face.size());
        HFONT reference = text::CreateDeviceFont(same);
        Measured m = MeasureFont(reference);
        auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(text::FontFamily(font), text::FontFamily(reference));

        RECT units{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dialog, &units));
        int baseX = units.right, baseY = units.bottom;
        // meanWidth has a fraction and baseX is whole, so half a pixel is the most that rounding
        // to the nearest can put between them.
        EXPECT_NEAR(baseX, m.meanWidth, 0.5) << "baseX is the letters' mean width, rounded";
        EXPECT_EQ(baseY, m.height);
        // Negative coordinates must scale like positive ones, with the division going toward zero:
        // with a baseX of 5, -10 * 5 / 4 is -12.
        RECT negative{-10, -10, -5, -5};
        MapDialogRect(dialog, &negative);
        EXPECT_EQ(negative.left, -10 * baseX / 4);
        EXPECT_EQ(negative.bottom, -5 * baseY / 8);

        RECT d{}, c{};
        GetWindowRect(dialog, &d);
        GetWindowRect(GetDlgItem(dialog, 10), &c);
        EXPECT_EQ(d.left, 2 * baseX / 4);
        EXPECT_EQ(d.top, 3 * baseY / 8);
        // The right edge is mapped from 2 + 100 = 102 units and the left from 2, and the width is
        // their difference. With a baseX of 6 that is 153 - 3 = 150 pixels. The item's far edges,
        // 10 + 40 = 50 and 20 + 8 = 28, are mapped the same way.
        EXPECT_EQ(d.right - d.left, 102 * baseX / 4 - 2 * baseX / 4);
        EXPECT_EQ(c.left - d.left, 10 * baseX / 4);
        EXPECT_EQ(c.top - d.top, 20 * baseY / 8);
        EXPECT_EQ(c.right - d.left, 50 * baseX / 4);
        EXPECT_EQ(c.bottom - d.top, 28 * baseY / 8);
        // The test's own font has to go before the count after the loop, which expects no live
        // font at all.
        DeleteObject(reference);
        DestroyWindow(dialog);
    }
    EXPECT_EQ(Handles().Live(Kind::Font), 0u) << "the dialog's font goes with it";
}

TEST_F(DialogTest, TemplatesCutShortOrNamingAMissingClassMakeNoDialogAndLeaveNothing) {
    TemplateBuilder b = FourItems();
    auto before = LiveCounts();
    const std::vector<uint8_t>& bytes = b.Bytes();
    // Tries every proper prefix, from no bytes up to one byte short of the whole. The span carries
    // the cut length, so the reader knows where its data ends although the rest still follows in
    // memory.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(user::CreateDialogFromBytes(module, std::span(bytes.data(), cut), nullptr,
                                              TestDialogProc, 0, false),
                  nullptr)
            << "cut to " << cut << " of " << bytes.size();
    EXPECT_TRUE(log.messages.empty()) << "no procedure is called for a refused template";
    TemplateBuilder missing(WS_POPUP, 0, 0, 0, 10, 10, u"", 8, u"MS Shell Dlg");
    // The good item comes first, so the failure appears only at the second, and whatever was made
    // up to then has to be taken back. The modal call reports this as -1.
    missing.Item(kChild, 0, 0, 0, 5, 5, 1, Text(u"Recorder"), Empty());
    missing.Item(kChild, 0, 0, 0, 5, 5, 2, Text(u"NoSuchClass"), Empty());
    EXPECT_EQ(DialogBoxIndirectParamW(module, Template(missing), nullptr, TestDialogProc, 0), -1);
    EXPECT_EQ(LiveCounts(), before);
}

TEST_F(DialogTest, ATemplateInAResourceIsReadNoFurtherThanItsResource) {
    TemplateBuilder b(WS_POPUP, 0, 0, 0, 10, 10, u"", 8, u"MS Shell Dlg");
    b.Item(kChild, 0, 0, 0, 5, 5, 1, Text(u"Recorder"), Text(u"label"));
    // Cut before the label's terminator: the zeros that follow the resource in the image
    // would end the label if the reader went on past the resource.
    std::vector<uint8_t> cut = b.Bytes();
    // The last item ends with its text's two-byte terminator and a two-byte size of creation data,
    // which are the four bytes removed.
    cut.resize(cut.size() - 4);
    ResImage image;
    image.Add(5, u"", 300, u"", 1033, cut);
    image.Add(5, u"", 301, u"", 1033, b.Bytes());
    image.Add(10, u"", 302, u"", 1033, std::vector<uint8_t>(16, 0));
    HINSTANCE extra = res::RegisterModule(image.Bytes().data(), image.Bytes().size());
    ASSERT_NE(extra, nullptr);
    // The pointer returned carries no length, so CreateDialogIndirectParamW has to find out for
    // itself where the resource ends.
    auto load = [&](int number) {
        HRSRC found = FindResourceW(extra, MAKEINTRESOURCEW(number), RT_DIALOG);
        return static_cast<LPCDLGTEMPLATEW>(LoadResource(extra, found));
    };
    ASSERT_NE(load(300), nullptr);
    EXPECT_EQ(CreateDialogIndirectParamW(extra, load(300), nullptr, TestDialogProc, 0), nullptr);
    // The counterpart of the refused one: it shows that 300 failed because of the cut and not
    // because of the module or the lookup.
    HWND whole = CreateDialogIndirectParamW(extra, load(301), nullptr, TestDialogProc, 0);
    ASSERT_NE(whole, nullptr) << "the same template whole is good";
    WCHAR text[8];
    GetDlgItemTextW(whole, 1, text, 8);
    EXPECT_EQ(std::u16string(text), u"label");
}

TEST_F(DialogTest, DeferredMovesLandTogetherAndEachWindowRepaintsOnce) {
    TemplateBuilder b = FourItems(WS_POPUP | WS_VISIBLE | DS_ABSALIGN);
    HWND dialog = CreateDialogIndirectParamW(module, Template(b), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    Pump();
    // Drops the messages from creating and first painting the dialog, so the counts at the end
    // come from the moves alone.
    rec.log.clear();
    HWND items[] = {GetDlgItem(dialog, 10), GetDlgItem(dialog, 11), GetDlgItem(dialog, 13)};
    HDWP deferral = BeginDeferWindowPos(3);
    ASSERT_NE(deferral, nullptr);
    for (int i = 0; i < 3; ++i) {
        // Each call may return a different handle, so the result replaces the old one.
        // SWP_NOZORDER makes the null insert-after window irrelevant.
        deferral =
            DeferWindowPos(deferral, items[i], nullptr, 100 + i * 20, 5, 15, 10 + i, SWP_NOZORDER);
        ASSERT_NE(deferral, nullptr);
    }
    EXPECT_TRUE(rec.log.empty()) << "nothing moves before the end";
    EXPECT_EQ(Handles().Live(Kind::Deferral), 1u);
    ASSERT_TRUE(EndDeferWindowPos(deferral));
    EXPECT_EQ(Handles().Live(Kind::Deferral), 0u);
    RECT d{};
    GetWindowRect(dialog, &d);
    for (int i = 0; i < 3; ++i) {
        RECT r{};
        GetWindowRect(items[i], &r);
        // The dialog has no caption or border style, so the distance between window corners equals
        // the client coordinates that were asked for: 100, 120 and 140. At 15 wide the items don't
        // overlap.
        EXPECT_EQ(r.left - d.left, 100 + i * 20);
        EXPECT_EQ(r.top - d.top, 5);
        EXPECT_EQ(r.right - r.left, 15);
        EXPECT_EQ(r.bottom - r.top, 10 + i);
    }
    Pump();
    for (HWND item : items) {
        int paints = 0, sizes = 0;
        for (const Received& r : rec.log) {
            paints += r.window == item && r.message == WM_PAINT;
            sizes += r.window == item && r.message == WM_SIZE;
        }
        EXPECT_EQ(paints, 1) << "control " << GetDlgCtrlID(item);
        EXPECT_EQ(sizes, 1) << "control " << GetDlgCtrlID(item);
    }
    EXPECT_EQ(DeferWindowPos(deferral, items[0], nullptr, 0, 0, 1, 1, SWP_NOZORDER), nullptr)
        << "the handle is spent";
    EXPECT_FALSE(EndDeferWindowPos(deferral));
    // After a failed DeferWindowPos the deferral is already gone, so EndDeferWindowPos must not be
    // called for it.
    HDWP failing = BeginDeferWindowPos(1);
    EXPECT_EQ(DeferWindowPos(failing, nullptr, nullptr, 0, 0, 1, 1, SWP_NOZORDER), nullptr);
    EXPECT_EQ(Handles().Live(Kind::Deferral), 0u) << "a failed move gives the deferral up";
}

TEST_F(DialogTest, ShellSetUpFillsTheScreenGivesACaptionOkAndAnEmptyMenuBar) {
    HWND owner = Make(0, 26, 240, 268);
    std::vector<std::pair<int, int>> sizes;
    HWND seen = nullptr;
    log.initResult = FALSE;
    log.hook = [&](HWND dialog, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            seen = dialog;
            SHINITDLGINFO info{SHIDIM_FLAGS, dialog, 0x2D};
            // The WM_SIZE is delivered while SHInitDialog is still running. It re-enters this hook
            // and adds to sizes, so one entry is there as soon as the call returns.
            EXPECT_TRUE(SHInitDialog(&info));
            EXPECT_EQ(sizes.size(), 1u) << "a size message follows the set-up";
        }
        if (message == WM_SIZE)
            sizes.emplace_back(LOWORD(lParam), HIWORD(lParam));
        return 0;
    };
    // The caption's OK button sits at the right end of the task bar strip.
    display.Script({Down(kWidth - 10, 13), Up(kWidth - 10, 13)});
    // Taken after the owner exists and before the dialog does, so the comparison at the end covers
    // just what the dialog made.
    auto before = LiveCounts();
    INT_PTR result = DialogBoxIndirectParamW(
        module, Template(FourItems()), owner,
        [](HWND d, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
            // The geometry, the menu bar and the pixels are checked on IDOK before the message is
            // passed on, because TestDialogProc then ends the dialog. The lambda has to convert to
            // a plain function pointer and so captures nothing, which is why the display is
            // fetched through CurrentScreen.
            if (m == WM_COMMAND && LOWORD(w) == IDOK) {
                RECT r{};
                GetWindowRect(d, &r);
                EXPECT_EQ(r.left, 0);
                EXPECT_EQ(r.top, 26);
                EXPECT_EQ(r.right, kWidth);
                EXPECT_EQ(r.bottom, kHeight - 26);
                EXPECT_TRUE(GetWindowLongW(d, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN);
                HWND bar = WindowFromPoint({5, kHeight - 5});
                EXPECT_EQ(GetWindow(bar, GW_OWNER), d) << "the dialog's own menu bar";
                // The strip's grey, and the OK button's white frame at its right end.
                pixman_image_t* screen = CurrentScreen()->Image();
                EXPECT_EQ(PixelAt(screen, 2, 13), 0x404040u);
                EXPECT_EQ(PixelAt(screen, kWidth - 35, 13), 0xFFFFFFu);
            }
            return TestDialogProc(d, m, w, l);
        },
        0);
    EXPECT_EQ(result, 42) << "the caption's OK gave IDOK";
    ASSERT_NE(seen, nullptr);
    ASSERT_FALSE(sizes.empty());
    // The client height is the display's less 26 rows above and 26 below. It equals the window's
    // height, so the caption takes nothing from the dialog itself.
    EXPECT_EQ(sizes.back(), std::make_pair(kWidth, kHeight - 52));
    EXPECT_EQ(LiveCounts(), before) << "the dialog's menu bar went with it";
}

TEST_F(DialogTest, ACaptionedDialogShowsItsCaptionOverAFullScreenOwnerUntilItCloses) {
    // The owner covers the whole display, and SHFullScreen hides the task bar, which is the state
    // the dialog must interrupt and then restore.
    HWND owner = Make(0, 0, 240, 320);
    SHFullScreen(owner, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
    ASSERT_FALSE(IsWindowVisible(user::TaskBar()));
    bool shownWhileOpen = false;
    log.hook = [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        // Sampled when Enter arrives as a command. The hook runs before the procedure calls
        // EndDialog, so the dialog is still open.
        if (message == WM_COMMAND)
            shownWhileOpen = IsWindowVisible(user::TaskBar());
        return 0;
    };
    display.Script({KeyDown(VK_RETURN), KeyUp(VK_RETURN)});
    EXPECT_EQ(DialogBoxIndirectParamW(module, Template(FourItems()), owner, TestDialogProc, 0), 42);
    EXPECT_TRUE(shownWhileOpen) << "the caption is in the task bar strip";
    EXPECT_FALSE(IsWindowVisible(user::TaskBar())) << "full screen again once the owner is back";
}

TEST_F(DialogTest, ModalDialogOverItsOwnerKeepsInputAwayAndLetsItRepaint) {
    HWND owner = Make(0, 26, 240, 268);
    Pump();
    auto before = LiveCounts();
    rec.log.clear();
    rec.paintRects.clear();
    // A tap and keys meant for the owner, then the dialog moves away (at its timer) and the
    // owner repaints what it uncovers, then Enter ends the dialog.
    log.hook = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG)
            SetTimer(dialog, 1, 100, nullptr);
        if (message == WM_TIMER) {
            // The timer would fire again every 100 ms, so it is stopped at the first message and
            // the dialog moves once.
            KillTimer(dialog, 1);
            MoveWindow(dialog, 150, 200, 80, 60, TRUE);
            return TRUE;
        }
        return 0;
    };
    // The tap at 230, 280 falls within the owner, which spans 0, 26 to 240, 294, and below the
    // dialog's later place, which ends at y = 260.
    display.Script({Down(230, 280), Up(230, 280), KeyDown(VK_SPACE), KeyUp(VK_SPACE)});
    // The wait of 200 ms outlasts the 100 ms timer, so the dialog has moved before Enter closes
    // it.
    display.Script({Wait(200), KeyDown(VK_RETURN), KeyUp(VK_RETURN)});
    TemplateBuilder b = FourItems(WS_POPUP | DS_ABSALIGN);
    EXPECT_EQ(DialogBoxIndirectParamW(module, Template(b), owner, TestDialogProc, 0), 42);
    bool ownerPainted = false;
    for (const Received& r : rec.log) {
        if (r.window != owner)
            continue;
        EXPECT_NE(r.message, WM_LBUTTONDOWN) << "the owner was tapped";
        EXPECT_NE(r.message, WM_KEYDOWN) << "the owner got a key";
        // The log was cleared before the dialog opened, so a WM_PAINT here is not the owner's
        // first one.
        ownerPainted = ownerPainted || r.message == WM_PAINT;
    }
    EXPECT_TRUE(ownerPainted) << "the owner repaints what the dialog uncovered";
    Pump();
    EXPECT_EQ(LiveCounts(), before) << "everything the dialog made is gone";
}

}  // namespace
}  // namespace qv::test
