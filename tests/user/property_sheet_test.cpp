// PropertySheetW over the program's page templates 134 and 135, with page procedures that
// log what they get: the callback's two calls, which pages are made and when, the order of
// PSN_SETACTIVE, PSN_KILLACTIVE and PSN_APPLY or PSN_RESET, a page that refuses to be left,
// the tab captions from the templates' titles, where the pages and the tab strip sit, and
// the refused headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/user/controls_fixture.h"

namespace {

using qv::test::Chord;
using qv::test::Press;
using qv::test::Step;

// One entry in the log that PageProc writes. The defaulted operator== lets a test compare a whole
// run as one vector, so an extra, missing or swapped notification fails the comparison.
struct Event {
    int page;
    UINT message;  // WM_INITDIALOG, or the notification code of a WM_NOTIFY
    bool operator==(const Event&) const = default;
};

// Globals, because page procedures and the sheet callback are plain functions with no way to reach
// the fixture. SetUp empties both logs and resets refuseLeaving before a test runs.
std::vector<Event> events;
std::vector<std::pair<HWND, UINT>> callbacks;
bool refuseLeaving = false;
// Filled by Measure and not reset in SetUp, so a test must run a sheet before it reads these.
RECT pageRect{}, sheetRect{}, stripRect{};
std::u16string captions;

// Records where the page, its sheet and the tab strip sit, together with the tab captions. It
// looks for the strip among the sheet's children by behaviour rather than by id: a sibling of the
// page that reports a tab count other than zero.
void Measure(HWND page) {
    HWND sheet = GetParent(page);
    GetWindowRect(page, &pageRect);
    GetWindowRect(sheet, &sheetRect);
    captions.clear();
    for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == page || SendMessageW(child, TCM_GETITEMCOUNT, 0, 0) == 0)
            continue;
        GetWindowRect(child, &stripRect);
        for (int i = 0; i < SendMessageW(child, TCM_GETITEMCOUNT, 0, 0); ++i) {
            WCHAR text[32] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 32;
            SendMessageW(child, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            // The semicolon follows each caption, so tabs titled Lens and Control give
            // "Lens;Control;". The order and the number of tabs are checked along with the text.
            captions += std::u16string(text) + u";";
        }
    }
}

// Shared body of both page procedures; `page` is the index of the page in the header's array, 0 or
// 1. Messages other than WM_INITDIALOG and WM_NOTIFY are left to the dialog manager by returning
// FALSE.
INT_PTR PageProc(int page, HWND window, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        events.push_back({page, WM_INITDIALOG});
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    events.push_back({page, code});
    // Measured while the page is being shown, because the windows no longer exist once
    // PropertySheetW returns. After a tab switch the figures are those of the page shown last.
    if (code == PSN_SETACTIVE)
        Measure(window);
    if (code == PSN_KILLACTIVE && refuseLeaving) {
        // A dialog procedure's return value says just whether the message was handled. The answer
        // itself goes through DWL_MSGRESULT, where TRUE for PSN_KILLACTIVE keeps the page current,
        // so both this line and the TRUE below are needed.
        SetWindowLongW(window, DWL_MSGRESULT, TRUE);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK FirstPage(HWND w, UINT m, WPARAM, LPARAM l) {
    return PageProc(0, w, m, l);
}
INT_PTR CALLBACK SecondPage(HWND w, UINT m, WPARAM, LPARAM l) {
    return PageProc(1, w, m, l);
}
int CALLBACK Callback(HWND window, UINT message, LPARAM) {
    callbacks.push_back({window, message});
    return message == PSCB_GETVERSION ? 0x20E : 0;
}

class PropertySheet : public qv::test::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        events.clear();
        callbacks.clear();
        refuseLeaving = false;
        pages[0] = Record(134, FirstPage);
        pages[1] = Record(135, SecondPage);
        header.dwSize = sizeof header;
        // PSH_PROPSHEETPAGE makes ppsp count as an array of page records, and PSH_USECALLBACK
        // makes pfnCallback count at all.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_MAXIMIZE;
        header.hwndParent = parent;
        header.hInstance = module;
        header.pszCaption = u"Options";
        header.nPages = 2;
        header.ppsp = pages;
        header.pfnCallback = Callback;
    }
    // The zeroed record leaves dwFlags at 0, so pszTemplate is taken as a resource in `module` and
    // not as a template in memory.
    PROPSHEETPAGEW Record(WORD id, DLGPROC proc) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCEW(id);
        page.pfnDlgProc = proc;
        return page;
    }
    // PropertySheetW is modal, so the whole input has to be scripted before the call and must
    // contain a key that closes the sheet.
    INT_PTR Run(const std::vector<Step>& keys) {
        display.Script(keys);
        return PropertySheetW(&header);
    }

    PROPSHEETPAGEW pages[2];
    PROPSHEETHEADERW header{};
};

// Pages are made when they are first shown. Enter chooses OK while page 0 is up, so page 1 gets no
// WM_INITDIALOG and no PSN_APPLY.
TEST_F(PropertySheet, ok_at_once_makes_and_leaves_the_first_page_only) {
    EXPECT_EQ(Run(Press(VK_RETURN)), 1);
    EXPECT_EQ(events,
              (std::vector<Event>{
                  {0, WM_INITDIALOG}, {0, PSN_SETACTIVE}, {0, PSN_KILLACTIVE}, {0, PSN_APPLY}}));
    ASSERT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(callbacks[0], (std::pair<HWND, UINT>{nullptr, PSCB_GETVERSION}));
    EXPECT_EQ(callbacks[1].second, static_cast<UINT>(PSCB_INITIALIZED));
    EXPECT_NE(callbacks[1].first, nullptr);
    EXPECT_FALSE(IsWindow(callbacks[1].first));  // the sheet is gone with its pages
}

// Page 0 must agree to be left before page 1 is created. Cancelling then sends PSN_RESET to both
// pages, since both exist by now, and gives 0.
TEST_F(PropertySheet, a_tab_switch_leaves_one_page_and_makes_the_other) {
    // From the page's first control back to the tab strip, then the next tab; Escape.
    EXPECT_EQ(Run(Chord(VK_SHIFT, VK_TAB) + Press(VK_RIGHT) + Press(VK_ESCAPE)), 0);
    EXPECT_EQ(events, (std::vector<Event>{{0, WM_INITDIALOG},
                                          {0, PSN_SETACTIVE},
                                          {0, PSN_KILLACTIVE},
                                          {1, WM_INITDIALOG},
                                          {1, PSN_SETACTIVE},
                                          {0, PSN_RESET},
                                          {1, PSN_RESET}}));
}

// A refused switch does not create page 1, and a refused OK sends no PSN_APPLY and leaves the
// sheet open. Escape does not ask with PSN_KILLACTIVE, so it still closes the sheet with 0.
TEST_F(PropertySheet, a_page_that_refuses_to_be_left_stays_current) {
    refuseLeaving = true;
    EXPECT_EQ(Run(Chord(VK_SHIFT, VK_TAB) + Press(VK_RIGHT) + Press(VK_RETURN) + Press(VK_ESCAPE)),
              0);
    EXPECT_EQ(events, (std::vector<Event>{{0, WM_INITDIALOG},
                                          {0, PSN_SETACTIVE},
                                          {0, PSN_KILLACTIVE},  // the tab switch, refused
                                          {0, PSN_KILLACTIVE},  // OK, refused
                                          {0, PSN_RESET}}));
}

TEST_F(PropertySheet, pages_fill_the_sheet_above_the_tab_strip_which_carries_their_titles) {
    Run(Press(VK_RETURN));
    EXPECT_EQ(captions, u"Lens;Control;");
    // Below the task bar, above the menu bar strip, the screen's width.
    EXPECT_EQ(sheetRect.left, 0);
    EXPECT_EQ(sheetRect.top, qv::user::kTaskBarHeight);
    EXPECT_EQ(sheetRect.right, qv::test::kWidth);
    EXPECT_EQ(sheetRect.bottom, qv::test::kHeight - 26);
    EXPECT_EQ(stripRect.bottom, sheetRect.bottom);
    EXPECT_GT(stripRect.bottom - stripRect.top, 0);
    EXPECT_EQ(pageRect.top, sheetRect.top);
    EXPECT_EQ(pageRect.bottom, stripRect.top);
    EXPECT_EQ(pageRect.left, 0);
    EXPECT_EQ(pageRect.right, qv::test::kWidth);
}

TEST_F(PropertySheet, refuses_headers_it_cannot_run) {
    EXPECT_EQ(PropertySheetW(nullptr), -1);
    struct Case {
        const char* name;
        void (*change)(PROPSHEETHEADERW&, PROPSHEETPAGEW*);
    };
    const Case cases[] = {
        {"no page records", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.dwFlags = 0; }},
        {"modeless", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.dwFlags |= PSH_MODELESS; }},
        {"no pages", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.nPages = 0; }},
        {"small header", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.dwSize = 40; }},
        {"missing template",
         [](PROPSHEETHEADERW&, PROPSHEETPAGEW* p) { p[1].pszTemplate = MAKEINTRESOURCEW(999); }},
        {"template in memory",
         [](PROPSHEETHEADERW&, PROPSHEETPAGEW* p) { p[0].dwFlags = PSP_DLGINDIRECT; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from reaching the next. ppsp has to point at
        // the copied pages, or the cases that change a page record would have no effect.
        PROPSHEETHEADERW h = header;
        PROPSHEETPAGEW p[2] = {pages[0], pages[1]};
        h.ppsp = p;
        c.change(h, p);
        EXPECT_EQ(PropertySheetW(&h), -1) << c.name;
    }
    // Page 0 is valid in the missing template case, where page 1 is the bad one. The empty log
    // shows that the refusal comes before any page is made.
    EXPECT_TRUE(events.empty());
}

}  // namespace
