// The drop-down combo box: its items and selection through the CB_ messages, the list that
// drops down in its own topmost window (opened by the button, F4 or Alt+Down; chosen in with
// the arrows or the stylus; closed by Enter, Escape or a tap outside), and typed text that
// selects the item it equals or none.
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

// The order matters: the tests name items by index (Triangle is 2, Diamond is 3) and count on four
// rows. The first letters differ too, which the typed "t" in the drop-down list test relies on.
const std::u16string kShapes[] = {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"};

class Combos : public ControlTest {
protected:
    // Leaves the combo box filled but with no selection, so a test that needs one sets it with
    // CB_SETCURSEL. The style has no CBS_SORT, hence the item indices stay those of kShapes.
    HWND MakeCombo(int id = 1007) {
        // The template's height is the room of the list: 86 dialog units in the options page.
        HWND combo = Control(u"COMBOBOX", nullptr, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP,
                             {50, 40, 170, 180}, id);
        for (const std::u16string& item : kShapes)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        // Handles what creation posted, so that the tests start from a settled window.
        Pump();
        return combo;
    }
    LRESULT Selection(HWND combo) { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }
    bool Dropped(HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
    // Finds the list by its class alone, whichever combo box it belongs to, so only one list may
    // be open in a test. A null result means that the window is gone, not merely closed up.
    HWND DropList() { return FindWindowW(u"ComboLBox", nullptr); }
    // The button sits at the right end of the field, and six pixels in from the edge falls on it.
    POINT ButtonCentre(HWND combo) {
        RECT r = OnScreen(combo);
        return POINT{r.right - 6, (r.top + r.bottom) / 2};
    }
    // Measures the line in the fixture's font, from which the expected heights are built. The font
    // must be selected first, or the metrics would be those of the screen DC's default font.
    int LineHeight() {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // The old font goes back before the DC is released, so that the shared font is not left
        // selected in it.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return metrics.tmHeight;
    }
};

TEST_F(Combos, ItemsAreAppendedInCallOrderAndReadBack) {
    HWND combo = MakeCombo();
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i) {
        WCHAR buffer[32];
        // The message returns the length without the terminator, which gives the size of the
        // string compared below.
        LRESULT n = SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
        EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), kShapes[i]);
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0),
                  static_cast<LRESULT>(kShapes[i].size()));
    }
    // Index 4 is one past the last item.
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 4, 0), CB_ERR);
    // A start of -1 searches from the first item. The match ignores case, so "TRIANGLE" finds item
    // 2.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"TRIANGLE")),
              2);
    // The exact search wants the whole text: the beginning of an item is not enough.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"Tri")),
              CB_ERR);
    // Neither adding items nor searching for them selects one.
    EXPECT_EQ(Selection(combo), -1);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(Selection(combo), 2);
    EXPECT_EQ(Text(combo), u"Triangle");
    // Clearing the selection answers CB_ERR although it succeeds, so the two checks after it look
    // at the state itself.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(Selection(combo), -1);
    EXPECT_EQ(Text(combo), u"");
    // A selection is made first so that the reset has one to drop along with the items.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Selection(combo), -1);
    // Three CB_SETCURSEL calls and a reset have told the parent nothing: changes made by message
    // are not notified.
    EXPECT_TRUE(Commands(combo).empty());
}

TEST_F(Combos, TheWindowIsAsHighAsItsFieldAndTheListTakesTheRest) {
    HWND combo = MakeCombo();
    RECT r = OnScreen(combo);
    // The control was created 140 high, from 40 to 180, but its window keeps only one text line
    // and six pixels. The remainder is the room that the list may fill.
    EXPECT_EQ(r.bottom - r.top, LineHeight() + 6);
    // The width is taken as given: 170 - 50.
    EXPECT_EQ(r.right - r.left, 120);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    HWND list = DropList();
    ASSERT_NE(list, nullptr);
    RECT l = OnScreen(list);
    // Four items fit in the room below the field, so the list is as high as they are.
    EXPECT_EQ(l.top, r.bottom);
    EXPECT_EQ(l.left, r.left);
    EXPECT_EQ(l.right, r.right);
    // Each row is a line and two pixels, and the border adds one pixel above and one below. With a
    // line of 14 that makes 4 * 16 + 2 = 66, well inside the room.
    EXPECT_EQ(l.bottom - l.top, 4 * (LineHeight() + 2) + 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    // The list stands in front of every window, the task bar included.
    EXPECT_EQ(GetWindow(list, GW_HWNDFIRST), list);
}

TEST_F(Combos, ATapOnTheButtonOpensTheListAndATapOnAnItemTakesIt) {
    HWND combo = MakeCombo();
    // With an item selected beforehand, the test can see that the list opens with its highlight
    // there.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    POINT b = ButtonCentre(combo);
    Play(Tap(b.x, b.y));
    ASSERT_TRUE(Dropped(combo));
    HWND list = DropList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // The height of a row in the list.
    int h = LineHeight() + 2;
    // The middle of the third row: the top border, two whole rows and half of one. With a line of
    // 14 this is 1 + 32 + 8 = 41 pixels down the list.
    POINT item = ScreenPoint(list, 30, 1 + 2 * h + h / 2);
    Play(Tap(item.x, item.y));
    EXPECT_FALSE(Dropped(combo));
    // The list window is destroyed on closing, not hidden, or it would still be found by its
    // class.
    EXPECT_EQ(DropList(), nullptr);
    EXPECT_EQ(Selection(combo), 2);
    EXPECT_EQ(Text(combo), u"Triangle");
    // The change is told before the acceptance, and the closing comes last. The CB_SETCURSEL above
    // has added nothing.
    EXPECT_EQ(Commands(combo),
              (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // The test never sets the focus: the tap brought it to the combo box, and the list did not
    // keep it.
    EXPECT_EQ(GetFocus(), combo);
}

TEST_F(Combos, TheKeysOpenChooseAndTake) {
    HWND combo = MakeCombo();
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SetFocus(combo);
    Play(Press(VK_F4));
    ASSERT_TRUE(Dropped(combo));
    // The highlight starts at the selected item, so two presses take it from 1 to 3.
    Play(Press(VK_DOWN) + Press(VK_DOWN));
    EXPECT_EQ(SendMessageW(DropList(), LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Selection(combo), 1);  // chosen, not yet taken
    Play(Press(VK_RETURN));
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Selection(combo), 3);
    EXPECT_EQ(Text(combo), u"Diamond");

    // Alt+Down opens the list as F4 does, where Down alone would step the selection.
    Play(Chord(VK_MENU, VK_DOWN));
    ASSERT_TRUE(Dropped(combo));
    // Up moves the highlight from 3 to 2, and Escape drops that choice, so the selection must
    // still be 3.
    Play(Press(VK_UP) + Press(VK_ESCAPE));
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Selection(combo), 3);
    EXPECT_EQ(DropList(), nullptr);
}

TEST_F(Combos, TheArrowsWithTheListClosedStepThroughTheItems) {
    HWND combo = MakeCombo();
    SetFocus(combo);
    // Nothing is selected yet, so the first Down lands on item 0 rather than on item 1.
    Play(Press(VK_DOWN));
    EXPECT_EQ(Selection(combo), 0);
    // From 0 the steps go to 1, to 2 and back to 1.
    Play(Press(VK_DOWN) + Press(VK_DOWN) + Press(VK_UP));
    EXPECT_EQ(Selection(combo), 1);
    EXPECT_EQ(Text(combo), u"Ellipse");
    // Each of the four presses moved the selection, so each is told once, the first one from no
    // selection included.
    EXPECT_EQ(Commands(combo), std::vector<WORD>(4, CBN_SELCHANGE));
    EXPECT_FALSE(Dropped(combo));
}

// One row of the table below: the starting selection, the keys played, and the state and
// notifications they must leave.
struct ComboKeyRun {
    // Names the run, so it must be unique and hold only letters, digits and underscores, as
    // googletest demands of test names.
    const char* what;
    // -1 starts with no item selected.
    int start;  // CB_SETCURSEL before
    std::vector<Step> steps;
    int selection;            // afterwards
    // In the order sent. An empty list means that the keys must tell the parent nothing.
    std::vector<WORD> codes;  // the notifications to the parent
};

// With the list open the keys move its highlight and tell nothing; Enter takes it (told as a
// change only when it is another item). With it closed, Up and Down step, told when they move.
// clang-format off
const std::vector<WORD> kTakenSame{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP};
// Differs from kTakenSame only by CBN_SELCHANGE, which comes before CBN_SELENDOK.
const std::vector<WORD> kTakenOther{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP};
// The rows pair each key at the end where it can't move with the same key where it can. From no
// selection, Up lands on item 0 just as Down does. A press that can't move is silent:
// "ClosedDownToTheBottom" presses Down twice from 2 but expects one CBN_SELCHANGE.
const ComboKeyRun kComboKeyRuns[] = {
    // what                    start steps                                             selection codes
    {"OpenUpAtTheTop",         0,    Press(VK_F4) + Press(VK_UP) + Press(VK_RETURN),    0,  kTakenSame},
    {"OpenDownAtTheBottom",    3,    Press(VK_F4) + Press(VK_DOWN) + Press(VK_RETURN),  3,  kTakenSame},
    {"OpenHomeAtTheTop",       0,    Press(VK_F4) + Press(VK_HOME) + Press(VK_RETURN),  0,  kTakenSame},
    {"OpenEndAtTheBottom",     3,    Press(VK_F4) + Press(VK_END) + Press(VK_RETURN),   3,  kTakenSame},
    {"OpenPgUpAtTheTop",       0,    Press(VK_F4) + Press(VK_PRIOR) + Press(VK_RETURN), 0,  kTakenSame},
    {"OpenPgDnAtTheBottom",    3,    Press(VK_F4) + Press(VK_NEXT) + Press(VK_RETURN),  3,  kTakenSame},
    {"OpenHomeFromTheBottom",  3,    Press(VK_F4) + Press(VK_HOME) + Press(VK_RETURN),  0,  kTakenOther},
    {"OpenEndFromTheTop",      0,    Press(VK_F4) + Press(VK_END) + Press(VK_RETURN),   3,  kTakenOther},
    // The list shows all four items: a page reaches the other end.
    {"OpenPgDnFromTheTop",     0,    Press(VK_F4) + Press(VK_NEXT) + Press(VK_RETURN),  3,  kTakenOther},
    {"OpenPgUpFromTheBottom",  3,    Press(VK_F4) + Press(VK_PRIOR) + Press(VK_RETURN), 0,  kTakenOther},
    {"OpenDownFromNone",       -1,   Press(VK_F4) + Press(VK_DOWN) + Press(VK_RETURN),  0,  kTakenOther},
    {"OpenUpFromNone",         -1,   Press(VK_F4) + Press(VK_UP) + Press(VK_RETURN),    0,  kTakenOther},
    {"OpenEndThenEscape",      1,    Press(VK_F4) + Press(VK_END) + Press(VK_ESCAPE),   1,
                                     {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}},
    {"ClosedUpAtTheTop",       0,    Press(VK_UP),                                      0,  {}},
    {"ClosedDownAtTheBottom",  3,    Press(VK_DOWN),                                    3,  {}},
    {"ClosedUpFromNone",       -1,   Press(VK_UP),                                      0,  {CBN_SELCHANGE}},
    {"ClosedDownToTheBottom",  2,    Press(VK_DOWN) + Press(VK_DOWN),                   3,  {CBN_SELCHANGE}},
};
// clang-format on

class ComboKeyRuns : public Combos, public ::testing::WithParamInterface<ComboKeyRun> {};

// Selection and focus are set before the keys, since the keys go to the focused window and the
// expected notifications count from the starting item.
TEST_P(ComboKeyRuns, MoveAndTakeTheSelection) {
    const ComboKeyRun& run = GetParam();
    HWND combo = MakeCombo();
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(run.start), 0);
    SetFocus(combo);
    Play(run.steps);
    // Every row ends with the list closed, either because its keys close it or because they never
    // open it.
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Selection(combo), run.selection);
    // The text must follow the selection. The condition keeps a row that ends with none from
    // indexing kShapes with -1.
    EXPECT_EQ(Text(combo), run.selection >= 0 ? kShapes[run.selection] : u"");
    EXPECT_EQ(Commands(combo), run.codes);
}

INSTANTIATE_TEST_SUITE_P(Runs, ComboKeyRuns, ::testing::ValuesIn(kComboKeyRuns), NameFromWhat());

TEST_F(Combos, TypedTextSelectsTheItemItEqualsOrNone) {
    HWND combo = MakeCombo();
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    // The item's text is all selected, so typing replaces it.
    Play(TypeText(u"Oval"));
    // The old text "Rectangle" is gone, and with it the selection, since no item equals "Oval".
    EXPECT_EQ(Text(combo), u"Oval");
    EXPECT_EQ(Selection(combo), -1);
    // One notification for each letter. Losing the selection by typing is not told as a
    // CBN_SELCHANGE.
    EXPECT_EQ(Commands(combo), std::vector<WORD>(4, CBN_EDITCHANGE));
    // Four Backspaces empty the field of "Oval". The item is then matched without regard to case,
    // so "diamond" selects "Diamond".
    Play(Times(4, Press(VK_BACK)) + TypeText(u"diamond"));
    EXPECT_EQ(Selection(combo), 3);
    // One letter short of the item is no longer equal to it, and the selection goes at once.
    Play(Press(VK_BACK));
    EXPECT_EQ(Selection(combo), -1);
    // The typed text stays as it was, in its own case: the match did not replace it with the
    // item's text, nor did losing the match clear it.
    EXPECT_EQ(Text(combo), u"diamon");
}

// The field takes the edit control's selection and limit messages: CB_SETEDITSEL with -1 as
// the end selects to the end, -1 as the start removes the selection; CB_LIMITTEXT stops
// typing at the limit.
TEST_F(Combos, TheFieldSelectsAndLimitsAsAnEditDoes) {
    HWND combo = MakeCombo();
    SendMessageW(combo, CB_SETCURSEL, 1, 0);  // "Ellipse"
    // Start and end share lParam, start in the low word and end in the high one; wParam stays 0.
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(2, -1));
    // With no pointers given, the answer is packed the same way. "Ellipse" has seven characters,
    // so the selection runs from 2 to 7.
    EXPECT_EQ(SendMessageW(combo, CB_GETEDITSEL, 0, 0), MAKELONG(2, 7));
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
    DWORD start = 0, end = 0;
    // With pointers given, the two ends are also written to them.
    SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    // The limit is set while the field holds seven characters, which is more than it allows.
    SendMessageW(combo, CB_LIMITTEXT, 3, 0);
    // Everything is selected so that the typing replaces the long text. Of the six letters the
    // first three then fit and the others are refused.
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    SetFocus(combo);
    Play(TypeText(u"abcdef"));
    EXPECT_EQ(Text(combo), u"abc");
}

TEST_F(Combos, ATapOutsideTheOpenListClosesItAndIsUsedUp) {
    HWND combo = MakeCombo();
    // The button lies at 250, below the room of the list, which ends at 180, so the tap on it is
    // surely outside the list.
    HWND button = Control(u"BUTTON", u"Set Default", BS_PUSHBUTTON, {10, 250, 100, 270}, 1003);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    ASSERT_TRUE(Dropped(combo));
    RECT r = OnScreen(button);
    Play(Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Selection(combo), 2);
    // The tap only closed the list: the button under it got no click and sent no command.
    EXPECT_TRUE(Commands(button).empty());
}

TEST_F(Combos, NothingOfTheListIsLeftWhenTheComboGoesWhileItIsOpen) {
    // Counted before the combo box is made, so that the end of the test can ask for exactly this
    // number again.
    size_t before = Handles().Live(Kind::Window);
    HWND combo = MakeCombo();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    // The combo box and its list. The text field and the drop-down button are not windows of their
    // own.
    EXPECT_EQ(Handles().Live(Kind::Window), before + 2);
    DestroyWindow(combo);
    Pump();
    EXPECT_EQ(Handles().Live(Kind::Window), before);
    // The capture must not stay with a window that no longer exists, or later stylus input would
    // be lost.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Combos, ADialogClosedWhileTheListIsOpenTakesTheListAlong) {
    // A top-level window of its own stands in for the dialog, so that it can be destroyed without
    // the fixture's parent.
    HWND owner = CreateWindowExW(0, u"Recorder", u"Owner", WS_POPUP | WS_VISIBLE, 0, 26, 240, 200,
                                 nullptr, nullptr, module, nullptr);
    HWND combo = CreateWindowExW(0, u"ComboBox", nullptr, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10,
                                 10, 100, 100, owner, nullptr, module, nullptr);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"One"));
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_NE(DropList(), nullptr);
    // Counted with the owner, the combo box and the list all alive.
    size_t open = Handles().Live(Kind::Window);
    // The list is owned by the top-level window, so it goes first, before the combo box.
    DestroyWindow(owner);
    // Those three are gone when DestroyWindow returns, with no messages pumped in between.
    EXPECT_EQ(Handles().Live(Kind::Window), open - 3);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Combos, TheListOpensAboveTheFieldWhenItWouldRunOffTheScreen) {
    // The field lies 250 pixels lower than the one of MakeCombo, so the four rows no longer fit
    // below it.
    HWND combo = Control(u"ComboBox", nullptr, CBS_DROPDOWN | WS_VSCROLL, {50, 290, 170, 400});
    for (const std::u16string& item : kShapes)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    RECT l = OnScreen(DropList()), r = OnScreen(combo);
    // Opened upwards, the list touches the field with its bottom edge, as it does with its top
    // edge when it opens below.
    EXPECT_EQ(l.bottom, r.top);
}

TEST_F(Combos, ADropDownListOpensOnATapAnywhereAndTakesNoText) {
    HWND combo = Control(u"ComboBox", nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, {50, 40, 170, 180});
    for (const std::u16string& item : kShapes)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SetFocus(combo);
    // There is no field to type into, so a letter selects the item that begins with it, in either
    // case: "t" gives Triangle.
    Play(TypeText(u"t"));
    EXPECT_EQ(Selection(combo), 2);
    EXPECT_EQ(Text(combo), u"Triangle");
    // Backspace has no text to shorten, and no item begins with "x", so both leave the selection
    // alone.
    Play(Press(VK_BACK) + TypeText(u"x"));
    EXPECT_EQ(Text(combo), u"Triangle");
    RECT r = OnScreen(combo);
    // Near the left edge, far from the button: with this style the whole field opens the list.
    Play(Tap(r.left + 5, r.top + 5));
    EXPECT_TRUE(Dropped(combo));
}

}  // namespace
}  // namespace qv::test
