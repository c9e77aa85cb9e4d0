// The tab control of the property sheet: its items, the tabs along the bottom, and a change
// of tab by the stylus or the keys, asked (TCN_SELCHANGING, which may refuse) and told
// (TCN_SELCHANGE) as WM_NOTIFY.
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

// Checks a two-tab control through its messages and through the WM_NOTIFY traffic its parent
// receives. MakeTabs builds the control and installs a hook on the recorder that copies each
// notification header into `heard` and answers TCN_SELCHANGING from `refuse`. The tests then tap,
// press keys or send messages, and compare the current tab and the codes that Notifications
// returns. `heard` keeps growing during a test, so a test that checks a second action on its own
// must clear it first.
class Tabs : public ControlTest {
protected:
    HWND MakeTabs() {
        HWND tabs = Control(WC_TABCONTROLW, nullptr, WS_TABSTOP, {0, 26, 240, 294}, 12320);
        for (const char16_t* caption : {u"Lens", u"Control"}) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(caption);
            // The current item count is the index to insert at, so each caption goes to the end:
            // "Lens" at 0, "Control" at 1.
            SendMessageW(tabs, TCM_INSERTITEMW, SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0),
                         reinterpret_cast<LPARAM>(&item));
        }
        Pump();
        // The header lives only while the notification is sent: copied as it comes.
        rec.hook = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != WM_NOTIFY)
                return 0;
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The control's id comes both in wParam and in the header's idFrom; this checks the
            // first and Notifications the second.
            EXPECT_EQ(wParam, 12320u);
            heard.push_back(*header);
            // Only a nonzero answer to TCN_SELCHANGING refuses the change. `refuse` is read when
            // the notification arrives, so a test may set it after MakeTabs.
            return header->code == TCN_SELCHANGING && refuse;
        };
        return tabs;
    }
    // Returns the codes in the order they came, and checks on the way that each header names this
    // control as its sender.
    std::vector<UINT> Notifications(HWND tabs) {
        std::vector<UINT> codes;
        for (const NMHDR& header : heard) {
            EXPECT_EQ(header.hwndFrom, tabs);
            EXPECT_EQ(header.idFrom, 12320u);
            codes.push_back(header.code);
        }
        return codes;
    }
    RECT ItemRect(HWND tabs, int i) {
        RECT r{};
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
        return r;
    }

    std::vector<NMHDR> heard;
    bool refuse = false;  // the parent's answer to TCN_SELCHANGING
};

TEST_F(Tabs, ItemsAreCountedAndTheFirstIsCurrent) {
    HWND tabs = MakeTabs();
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    WCHAR buffer[16];
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    // The limit counts the terminator too; "Control" needs 8 of the 16.
    item.cchTextMax = 16;
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(buffer), u"Control");
    // TCM_SETCURSEL returns the tab that was current before, here 0. An index past the last tab
    // gives -1, and a change made by message sends no notification.
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 1, 0), 0);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 2, 0), -1);
    EXPECT_TRUE(Notifications(tabs).empty());
}

TEST_F(Tabs, TheTabsSitSideBySideAtTheBottomBelowTheDisplayArea) {
    HWND tabs = MakeTabs();
    RECT client = Client(tabs), lens = ItemRect(tabs, 0), control = ItemRect(tabs, 1);
    EXPECT_EQ(lens.bottom, client.bottom);
    EXPECT_EQ(control.bottom, client.bottom);
    EXPECT_EQ(lens.left, 0);
    // The tabs may share one border column: if "Lens" ended at 40, "Control" could start at 39.
    EXPECT_GE(control.left, lens.right - 1);
    EXPECT_GT(control.right - control.left, lens.right - lens.left);  // "Control" is longer
    RECT area = client;
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(area.bottom, lens.top);
    EXPECT_EQ(area.top, 0);
    // TRUE turns the conversion round, from display area to whole control, so the bottom edge must
    // return to where it began. For a control 268 high with tabs of 20, it goes from 268 to 248
    // and back.
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(area.bottom, client.bottom);
}

TEST_F(Tabs, ATapOnATabAsksThenTellsTheParent) {
    HWND tabs = MakeTabs();
    RECT r = ItemRect(tabs, 1);
    TapAt(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Notifications(tabs), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    // With the first change dropped, the second tap shows that the tab already current neither
    // asks nor tells.
    heard.clear();
    TapAt(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(Notifications(tabs).empty());
    TapAt(tabs, 100, 100);  // the display area
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(Tabs, TheParentMayRefuseTheChange) {
    HWND tabs = MakeTabs();
    refuse = true;
    RECT r = ItemRect(tabs, 1);
    TapAt(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    // A refused change ends with the question: no TCN_SELCHANGE follows.
    EXPECT_EQ(Notifications(tabs), std::vector<UINT>{TCN_SELCHANGING});
}

TEST_F(Tabs, LeftAndRightChangeTheTab) {
    HWND tabs = MakeTabs();
    SetFocus(tabs);
    Play(Press(VK_RIGHT) + Press(VK_RIGHT));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    Play(Press(VK_LEFT));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    // Three presses give only two pairs, because the second Right finds the last tab current and
    // neither wraps round nor notifies.
    EXPECT_EQ(Notifications(tabs),
              (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, TCN_SELCHANGING, TCN_SELCHANGE}));
}

}  // namespace
}  // namespace qv::test
