// What every control class answers alike: its code for the dialog manager, the font it is
// given, and the disabled look (grey, no black anywhere).
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

// One row makes one control and is run through each TEST_P of EveryControl, so a new control class
// needs only a new row, plus an item in Make() if it draws nothing black without one.
struct ControlRow {
    const char* what;
    const char16_t* className;
    DWORD style;
    // Null makes the control without a title; its window text is then expected to read back as
    // empty.
    const char16_t* text;
    // Compared for equality, so an extra flag fails the test just as a missing one does.
    LRESULT dialogCode;  // WM_GETDLGCODE
};

// clang-format off
const ControlRow kControlRows[] = {
    // what            class                 style                                   text       dialog code
    {"Static",         u"Static",            SS_LEFT,                                u"V Max",  DLGC_STATIC},
    {"PushButton",     u"Button",            BS_PUSHBUTTON | WS_TABSTOP,             u"Set",    DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
    {"DefPushButton",  u"Button",            BS_DEFPUSHBUTTON | WS_TABSTOP,          u"OK",     DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
    {"CheckBox",       u"Button",            BS_AUTOCHECKBOX | BS_LEFTTEXT,          u"Border", DLGC_BUTTON},
    {"Edit",           u"Edit",              WS_BORDER | WS_TABSTOP,                 u"text",   DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
    {"ListBox",        u"ListBox",           WS_BORDER | LBS_NOTIFY,                 nullptr,   DLGC_WANTARROWS | DLGC_WANTCHARS},
    {"ComboBox",       u"ComboBox",          CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, nullptr,   DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL},
    {"Trackbar",       u"msctls_trackbar32", TBS_AUTOTICKS | TBS_NOTICKS,            nullptr,   DLGC_WANTARROWS},
    {"Tab",            u"SysTabControl32",   0,                                      nullptr,   DLGC_WANTARROWS},
};
// clang-format on

class EveryControl : public ControlTest, public ::testing::WithParamInterface<ControlRow> {
protected:
    // Hides the fixture's Make, which makes plain windows; ControlTest::SetUp still calls that
    // one, since names are looked up in its own class. The list box and the tab control get an
    // item here so that they have black text to show, which the disabled-look test needs.
    HWND Make() {
        const ControlRow& row = GetParam();
        HWND control = Control(row.className, row.text, row.style, {20, 60, 140, 100});
        // Wrapping the literal in a string compares the characters; two bare pointers would
        // compare addresses.
        if (row.className == std::u16string(u"ListBox"))
            SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Item"));
        if (row.className == std::u16string(u"SysTabControl32")) {
            TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(u"Lens")};
            SendMessageW(control, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Control() pumped before the item was added, so the item needs a second round to be
        // painted before pixels are read.
        Pump();
        return control;
    }
};

TEST_P(EveryControl, AnswersTheDialogManagerAsItsKindDoes) {
    EXPECT_EQ(SendMessageW(Make(), WM_GETDLGCODE, 0, 0), GetParam().dialogCode);
}

TEST_P(EveryControl, KeepsTheFontItIsGiven) {
    HWND control = Make();
    // Control() has already sent WM_SETFONT with the pinned font.
    EXPECT_EQ(SendMessageW(control, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // A null font is stored like any other: the control must then report 0 and not the handle it
    // had.
    SendMessageW(control, WM_SETFONT, 0, TRUE);
    EXPECT_EQ(SendMessageW(control, WM_GETFONT, 0, 0), 0);
}

TEST_P(EveryControl, IsDrawnWithoutBlackWhenDisabled) {
    HWND control = Make();
    // Without this check a control that draws nothing at all would pass the disabled one below.
    EXPECT_TRUE(AnyPixel(OnScreen(control), 0));
    EnableWindow(control, FALSE);
    Pump();
    EXPECT_FALSE(AnyPixel(OnScreen(control), 0));
    EnableWindow(control, TRUE);
    Pump();
    EXPECT_TRUE(AnyPixel(OnScreen(control), 0));
}

TEST_P(EveryControl, GivesBackItsTextThroughGetText) {
    HWND control = Make();
    const char16_t* text = GetParam().text;
    // The item that Make() adds to a list box or tab control is not window text, so those rows
    // still expect an empty string.
    EXPECT_EQ(Text(control), text ? std::u16string(text) : std::u16string());
    SetWindowTextW(control, u"Other");
    EXPECT_EQ(Text(control), u"Other");
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryControl, ::testing::ValuesIn(kControlRows), NameFromWhat());

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

using Scaling = ControlTest;

TEST_F(Scaling, TheCheckBoxGrowsWithAFontForADesktopOfTwiceTheResolution) {
    LOGFONTW description{};
    // 8 * 192 / 72 is 21.3, rounded to 21, against the 11 pixels of the pinned font. The minus
    // sign asks for character height, not cell height.
    description.lfHeight = -21;  // 8 points at 192 dpi
    std::u16string face = u"DejaVu Sans";
    // The copy writes no terminator; the zeroed description supplies it.
    std::copy(face.begin(), face.end(), description.lfFaceName);
    HFONT large = CreateFontIndirectW(&description);
    HWND small = Control(u"Button", u"Border", BS_AUTOCHECKBOX, {10, 40, 200, 80});
    HWND big = Control(u"Button", u"Border", BS_AUTOCHECKBOX, {10, 100, 200, 140});
    SendMessageW(big, WM_SETFONT, reinterpret_cast<WPARAM>(large), TRUE);
    Pump();
    // The box's frame: the longest run of black pixels down the control's first column.
    auto boxHeight = [&](HWND w) {
        // Without BS_LEFTTEXT the box stands at the left edge, so this column crosses its frame
        // and not the label. The run starts again at 0 on each pixel that is not black.
        RECT r = OnScreen(w);
        int best = 0;
        for (int y = r.top, run = 0; y < r.bottom; ++y) {
            run = Pixel(r.left, y) == 0 ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    };
    int smallBox = boxHeight(small), bigBox = boxHeight(big);
    EXPECT_EQ(smallBox, 11);
    // Two pixels are allowed for rounding: with a small box of 11 the big one must be at least 20.
    EXPECT_GE(bigBox, 2 * smallBox - 2);
    // The window goes first because it still holds the large font.
    DestroyWindow(big);
    DeleteObject(large);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The item messages of a list box and of a combo box, which keep their items alike.
struct ItemMessages {
    const char* what;
    const char16_t* className;
    // Only the sorting test adds the sorted bit to the style.
    DWORD style, sorted;
    // The rows fill these by position and all are UINT, so two swapped messages would still
    // compile.
    UINT add, insert, remove, setSel, getSel, getText, getLength, setData, getData;
};

// clang-format off
const ItemMessages kItemClasses[] = {
    {"ListBox",  u"ListBox",  WS_BORDER,    LBS_SORT, LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_SETITEMDATA, LB_GETITEMDATA},
    {"ComboBox", u"ComboBox", CBS_DROPDOWN, CBS_SORT, CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_SETITEMDATA, CB_GETITEMDATA},
};
// clang-format on

class ItemLists : public ControlTest, public ::testing::WithParamInterface<ItemMessages> {
protected:
    // The text parameter also carries the buffer for getText, which the control writes through;
    // such a buffer must not be const.
    LRESULT Send(HWND control, UINT message, WPARAM index, LPCWSTR text = nullptr) {
        return SendMessageW(control, message, index, reinterpret_cast<LPARAM>(text));
    }
    // The zeroed buffer holds up to 31 characters and the terminator, so item texts in these tests
    // must stay shorter than that.
    std::u16string Selected(HWND control) {
        const ItemMessages& m = GetParam();
        WCHAR buffer[32] = {};
        Send(control, m.getText, static_cast<WPARAM>(Send(control, m.getSel, 0)), buffer);
        return buffer;
    }
};

// The list starts as Rectangle, Ellipse, Triangle with Ellipse selected at 1. Diamond at 0 pushes
// it to 2, and removing Diamond brings it back to 1; changes behind it leave the index alone.
TEST_P(ItemLists, TheSelectionStaysOnItsItemAsOthersComeAndGo) {
    const ItemMessages& m = GetParam();
    HWND control = Control(m.className, nullptr, m.style, {20, 60, 140, 160});
    for (LPCWSTR shape : {u"Rectangle", u"Ellipse", u"Triangle"})
        Send(control, m.add, 0, shape);
    Send(control, m.setSel, 1);
    Send(control, m.insert, 0, u"Diamond");  // before it
    EXPECT_EQ(Send(control, m.getSel, 0), 2);
    EXPECT_EQ(Selected(control), u"Ellipse");
    // For an insert, index -1 means the end of the list, even a sorted one.
    Send(control, m.insert, static_cast<WPARAM>(-1), u"Star");  // after it, at the end
    EXPECT_EQ(Send(control, m.getSel, 0), 2);
    Send(control, m.remove, 0);  // before it
    EXPECT_EQ(Send(control, m.getSel, 0), 1);
    EXPECT_EQ(Selected(control), u"Ellipse");
    Send(control, m.remove, 2);  // after it
    EXPECT_EQ(Send(control, m.getSel, 0), 1);
    Send(control, m.remove, 1);  // itself
    // Removing the selected item leaves no selection; it does not pass to Triangle's successor or
    // any neighbour.
    EXPECT_EQ(Send(control, m.getSel, 0), -1);
}

// Each item keeps its data with it; an index past the items is an error (-1) for every item
// message, and a text buffer is not written then.
TEST_P(ItemLists, ItemsKeepTheirDataAndAnIndexPastThemIsAnError) {
    const ItemMessages& m = GetParam();
    HWND control = Control(m.className, nullptr, m.style, {20, 60, 140, 160});
    Send(control, m.add, 0, u"Rectangle");
    Send(control, m.add, 0, u"Ellipse");
    EXPECT_EQ(SendMessageW(control, m.setData, 1, 0x5150), TRUE);
    Send(control, m.insert, 0, u"Diamond");
    // Diamond at 0 moved Ellipse from 1 to 2, and its data went along; Rectangle, now at 1, never
    // had any set and reads 0.
    EXPECT_EQ(Send(control, m.getData, 2), 0x5150);
    EXPECT_EQ(Send(control, m.getData, 1), 0);
    // The length of "Ellipse", without the terminator.
    EXPECT_EQ(Send(control, m.getLength, 2), 7);
    WCHAR buffer[32] = u"kept";
    // With three items, 3 is the first index past the end.
    EXPECT_EQ(Send(control, m.getText, 3, buffer), -1);
    EXPECT_EQ(std::u16string(buffer), u"kept");
    EXPECT_EQ(Send(control, m.getLength, 3), -1);
    EXPECT_EQ(SendMessageW(control, m.setData, 3, 1), -1);
    EXPECT_EQ(Send(control, m.getData, static_cast<WPARAM>(-1)), -1);
}

// Sorted, an item goes in case-insensitive order, after the items it equals so folded;
// inserting at an index still puts it there.
TEST_P(ItemLists, ASortedListAddsInOrderWithoutRegardToCase) {
    const ItemMessages& m = GetParam();
    HWND control = Control(m.className, nullptr, m.style | m.sorted, {20, 60, 140, 160});
    // Both pairs differing only in case arrive with another item between them, so the order within
    // a pair shows that an equal item goes in after the earlier one.
    for (LPCWSTR shape : {u"triangle", u"Ellipse", u"diamond", u"Triangle", u"ellipse"})
        Send(control, m.add, 0, shape);
    // Sorting would put Star between ellipse and triangle; the explicit index wins.
    EXPECT_EQ(Send(control, m.insert, 0, u"Star"), 0);
    std::vector<std::u16string> items;
    for (WPARAM i = 0; i < 6; ++i) {
        WCHAR buffer[32] = {};
        Send(control, m.getText, i, buffer);
        items.emplace_back(buffer);
    }
    EXPECT_EQ(items, (std::vector<std::u16string>{u"Star", u"diamond", u"Ellipse", u"ellipse",
                                                  u"triangle", u"Triangle"}));
}

INSTANTIATE_TEST_SUITE_P(Classes, ItemLists, ::testing::ValuesIn(kItemClasses), NameFromWhat());

}  // namespace
}  // namespace qv::test
