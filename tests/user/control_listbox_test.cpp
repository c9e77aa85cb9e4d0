// The list box: items in call order, the selection moved by the keys and the stylus with
// LBN_SELCHANGE, the double tap, and scrolling when the items do not fit.
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

// Plays keys and taps at a LISTBOX control, then reads back its selection, its top index and the
// notifications its parent received. Each test makes its own ten-item list through MakeList. Where
// a result depends on how many rows fit, the tests work it out from ItemHeight, so the
// expectations follow the font. The array below is not in alphabetical order, so a list that
// sorted its items would fail the read-back. Its indices are written into the tests and the key
// table, so moving an item means changing those too.
const std::u16string kItems[] = {u"None",    u"Top/Bottom", u"Left/Right", u"Ellipse", u"Triangle",
                                 u"Diamond", u"1",          u"2",          u"3",       u"4"};

class ListTest : public ControlTest {
protected:
    // The default 62 pixels less the one-pixel frame at top and bottom leave 60 for rows. The
    // tests repeat this as (62 - 2) / ItemHeight(), so a change to the default height or to the
    // border has to be made there as well.
    HWND MakeList(DWORD style = LBS_NOTIFY | WS_BORDER | WS_VSCROLL, int height = 62) {
        HWND list = Control(u"LISTBOX", nullptr, style, {10, 40, 130, 40 + height}, 300);
        for (const std::u16string& item : kItems)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        Pump();
        return list;
    }
    // The height of one item: the pinned font's line and a pixel above and below.
    int ItemHeight() {
        HDC dc = GetDC(nullptr);
        // Text metrics describe the font selected into the DC, so the font goes in before the
        // measurement and the old one comes back before the release.
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return metrics.tmHeight + 2;
    }
    std::u16string ItemText(HWND list, int i) {
        // LB_GETTEXT is given no buffer size, so the buffer must hold the longest item and its
        // terminator. The longest here has 10 characters.
        WCHAR buffer[64];
        LRESULT n = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
        // LB_ERR is -1, which as a size_t would be a huge length. The marker text makes a failed
        // read show up as a plain mismatch.
        return n < 0 ? u"(err)" : std::u16string(buffer, static_cast<size_t>(n));
    }
};

TEST_F(ListTest, ItemsStayInCallOrderAndAreReadBack) {
    HWND list = MakeList();
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ItemText(list, i), kItems[i]);
        EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, i, 0), static_cast<LRESULT>(kItems[i].size()));
    }
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 10, reinterpret_cast<LPARAM>(u"")), LB_ERR);
    // A start of -1 searches from the first item, and the lower-case text must still find
    // "Ellipse" at index 3.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"ellipse")),
              3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 4, 0), 4);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
    // Clearing the selection also returns LB_ERR although it works, so the next line reads the
    // selection back to tell success from failure.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
    // Valid indices end at 9, so 10 is refused.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 10, 0), LB_ERR);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    // None of the messages above, the selection changes included, may notify the parent.
    EXPECT_TRUE(Commands(list).empty());
}

// One row of the key table. A page depends on the font, so a row gives a fixed index plus a number
// of pages, and the test turns the two into the expected index.
struct ListKeyRun {
    const char* what;
    int start;  // LB_SETCURSEL before
    std::vector<Step> steps;
    int selection;   // afterwards, plus `pages` times a page (the items that show, less one)
    size_t changes;  // LBN_SELCHANGE
    int pages = 0;
};

// clang-format off
const ListKeyRun kListKeyRuns[] = {
    // what               start steps                                      selection changes pages
    {"DownFromNone",      -1,   Press(VK_DOWN),                            0,        1},
    {"DownTwice",          2,   Press(VK_DOWN) + Press(VK_DOWN),           4,        2},
    {"UpAtTheTop",         0,   Press(VK_UP),                              0,        0},
    {"DownAtTheBottom",    9,   Press(VK_DOWN),                            9,        0},
    {"End",                1,   Press(VK_END),                             9,        1},
    {"Home",               7,   Press(VK_HOME),                            0,        1},
    {"TypedLetter",        0,   TypeText(u"d"),                            5,        1},
    // Every moving key at both ends of the list, and from no selection.
    {"UpFromNone",        -1,   Press(VK_UP),                              0,        1},
    {"HomeAtTheTop",       0,   Press(VK_HOME),                            0,        0},
    {"EndAtTheBottom",     9,   Press(VK_END),                             9,        0},
    {"PgUpAtTheTop",       0,   Press(VK_PRIOR),                           0,        0},
    {"PgDnAtTheBottom",    9,   Press(VK_NEXT),                            9,        0},
    {"PgUpNearTheTop",     1,   Press(VK_PRIOR),                           0,        1},
    {"PgDnNearTheBottom",  8,   Press(VK_NEXT),                            9,        1},
    {"PgUpFromTheBottom",  9,   Press(VK_PRIOR),                           9,        1,     -1},
    {"PgDnFromNone",      -1,   Press(VK_NEXT),                            0,        1,      1},
    {"PgUpFromNone",      -1,   Press(VK_PRIOR),                           0,        1},
    {"HomeFromNone",      -1,   Press(VK_HOME),                            0,        1},
    {"EndFromNone",       -1,   Press(VK_END),                             9,        1},
    {"EndThenDown",        3,   Press(VK_END) + Press(VK_DOWN),            9,        1},
    {"HomeThenUp",         6,   Press(VK_HOME) + Press(VK_UP),             0,        1},
};
// clang-format on

class ListKeyRuns : public ListTest, public ::testing::WithParamInterface<ListKeyRun> {};

TEST_P(ListKeyRuns, MoveTheSelection) {
    const ListKeyRun& run = GetParam();
    HWND list = MakeList();
    // The division drops a row that shows only in part: items 14 pixels high would give 60 / 14 =
    // 4.
    const int visible = (62 - 2) / ItemHeight();
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(run.start), 0);
    SetFocus(list);
    Play(run.steps);
    // With 4 rows showing, a page is 3 items: PgUpFromTheBottom expects 9 - 3 = 6, and
    // PgDnFromNone expects 0 + 3 = 3.
    const int selection = run.selection + run.pages * (visible - 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), selection);
    // The parentheses make run.changes copies of the code, so a row with 0 expects silence. It
    // also means that setting the start selection must not notify.
    EXPECT_EQ(Commands(list), std::vector<WORD>(run.changes, LBN_SELCHANGE));
    // The selected item is in view.
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    EXPECT_LE(top, selection);
    // The rows in view run from top to top + visible - 1, so the selection must lie strictly below
    // top + visible.
    EXPECT_GT(top + visible, selection);
}

INSTANTIATE_TEST_SUITE_P(Runs, ListKeyRuns, ::testing::ValuesIn(kListKeyRuns), NameFromWhat());

// With 4 rows showing, the selection goes 0, 3, 6 and back to 3. The second step needs 2 *
// (visible - 1) to be at most 9, so the list may show no more than 5 rows.
TEST_F(ListTest, PageDownMovesByTheItemsThatShow) {
    HWND list = MakeList();
    int visible = (62 - 2) / ItemHeight();
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SetFocus(list);
    Play(Press(VK_NEXT));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), visible - 1);
    Play(Press(VK_NEXT));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2 * (visible - 1));
    Play(Press(VK_PRIOR));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), visible - 1);
}

TEST_F(ListTest, ATapSelectsTheItemUnderItAndADoubleTapTellsTheParent) {
    HWND list = MakeList();
    int h = ItemHeight();
    // The third row, inside the one-pixel frame.
    TapAt(list, 20, 1 + 2 * h + h / 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetFocus(), list);
    // The pause keeps the next tap from being paired with the one above as a double tap.
    Play({Wait(600)});
    rec.log.clear();
    POINT p = ScreenPoint(list, 20, 1 + h / 2);
    // The first tap moves the selection from 2 to 0 and gives LBN_SELCHANGE; the second finds item
    // 0 already selected and gives only LBN_DBLCLK.
    Play(Tap(p.x, p.y) + std::vector<Step>{Wait(100)} + Tap(p.x, p.y));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Commands(list), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
    rec.log.clear();
    // After the longer pause this is a single tap on the selected item, which changes nothing and
    // so reports nothing.
    Play(std::vector<Step>{Wait(600)} + Tap(p.x, p.y));
    EXPECT_TRUE(Commands(list).empty());
}

TEST_F(ListTest, WithoutLbsNotifyTheParentHearsNothing) {
    HWND list = MakeList(WS_BORDER);
    SetFocus(list);
    Play(Press(VK_DOWN) + Press(VK_DOWN));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Commands(list).empty());
}

TEST_F(ListTest, TheListScrollsToKeepTheSelectionInView) {
    HWND list = MakeList();
    int visible = (62 - 2) / ItemHeight();
    // If all ten items fitted, nothing would scroll and the checks below would prove nothing.
    ASSERT_LT(visible, 10);
    SetFocus(list);
    Play(Press(VK_END));
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 10 - visible);
    Play(Press(VK_HOME));
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    SendMessageW(list, LB_SETCURSEL, 6, 0);
    // Setting the selection by message scrolls too, and only far enough to make item 6 the last
    // row: with 4 rows showing, the top is 3.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6 - visible + 1);
}

TEST_F(ListTest, ATapOnTheScrollBarBelowItsThumbPagesDown) {
    HWND list = MakeList();
    int visible = (62 - 2) / ItemHeight();
    RECT r = Client(list);
    TapAt(list, r.right - 4, r.bottom - 3);
    // The scroll bar pages by all the visible rows, one more than the page keys move. The top
    // index cannot pass 10 - visible: 4 rows give min(4, 6) = 4, while 6 rows would give min(6, 4)
    // = 4.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), std::min(visible, 10 - visible));
    // Scrolling by the bar leaves the list without a selection.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
    TapAt(list, r.right - 4, 2);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
}

}  // namespace
}  // namespace qv::test
