// The shell's services: full screen and the task bar, the menu bar's buttons and drop-down,
// the help and menu keys, and tap-and-hold recognition on the virtual clock.
#include "tests/support/row_name.h"
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using Shell = UserTest;

TEST_F(Shell, FullScreenHidesAndShowsTheTaskBarAndAskingTwiceChangesNothing) {
    HWND main = Make(0, 26, kWidth, kHeight - 26);
    Pump();
    screen->ClearDamage();
    EXPECT_TRUE(SHFullScreen(main, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON));
    Pump();
    EXPECT_FALSE(IsWindowVisible(user::TaskBar()));
    EXPECT_TRUE(AllPixels(RECT{0, 0, kWidth, 26}, kDesktop))
        << "the never-drawn task bar leaves the screen as it was";
    EXPECT_TRUE(AllPixels(RECT{0, 26, kWidth, kHeight}, Rgb(rec.paintColor)))
        << "nothing is painted over the window";
    EXPECT_EQ(display.fullScreenCalls, (std::vector<bool>{true}));

    // The window now covers the task bar's strip as well. Pumping and then clearing both the
    // damage and the log leaves the second request to be judged by its own effects alone.
    MoveWindow(main, 0, 0, kWidth, kHeight, TRUE);
    Pump();
    screen->ClearDamage();
    rec.log.clear();
    EXPECT_TRUE(SHFullScreen(main, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON));
    Pump();
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(screen->HasDamage());
    // The display was told only once although full screen was asked for twice. At the end of the
    // test four requests have led to two calls, one for each real change.
    EXPECT_EQ(display.fullScreenCalls.size(), 1u);

    EXPECT_TRUE(SHFullScreen(main, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON));
    Pump();
    EXPECT_TRUE(IsWindowVisible(user::TaskBar()));
    // The pixel lies in the strip that the enlarged window covered a moment ago, so the grey can
    // only be there if the task bar was drawn over that window.
    EXPECT_EQ(Pixel(kWidth - 2, 2), 0x404040u) << "shown again, the task bar paints itself";
    screen->ClearDamage();
    EXPECT_TRUE(SHFullScreen(main, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON));
    Pump();
    EXPECT_FALSE(screen->HasDamage());
    EXPECT_EQ(display.fullScreenCalls, (std::vector<bool>{true, false}));
}

TEST_F(Shell, TheMenuBarIsAStripAtTheBottomWhoseOkButtonSendsItsCommand) {
    HWND main = Make(0, 26, kWidth, kHeight - 52);
    // The fields in order are the size, the parent, the flags, the menu bar resource and the
    // module that holds it. The rest start as zero, and the call fills in hwndMB.
    SHMENUBARINFO info{sizeof(SHMENUBARINFO), main, 0, 102, module};
    ASSERT_TRUE(SHCreateMenuBar(&info));
    RECT r;
    GetWindowRect(info.hwndMB, &r);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{0, kHeight - 26, kWidth, kHeight}));
    EXPECT_TRUE(IsWindowVisible(info.hwndMB));
    // With kHeight at 320 the tap is on row 310, inside the bar's rows 294 to 319.
    display.Script({Down(30, kHeight - 10), Up(30, kHeight - 10)});
    MSG msg;
    // The log is tested before GetMessageW is called, so the loop stops as soon as the command is
    // there. One more call after the script has run out would throw InputEnded instead of
    // returning.
    while (rec.Of(WM_COMMAND).empty() && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    ASSERT_EQ(rec.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(rec.Of(WM_COMMAND)[0].wParam), 40000);
    EXPECT_EQ(rec.Of(WM_COMMAND)[0].window, main);

    ShowWindow(info.hwndMB, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(info.hwndMB));
    // This is the point that pressed the button above. The main window ends where the bar begins,
    // so with the bar hidden no window is left under it.
    POINT p{30, kHeight - 10};
    EXPECT_EQ(WindowFromPoint(p), nullptr) << "hidden, the bar takes no taps";
}

TEST_F(Shell, TheHelpButtonSendsItsCommandThenOpensTheHelpDropDownAboveItself) {
    HWND main = Make(0, 26, kWidth, kHeight - 52);
    SHMENUBARINFO info{sizeof(SHMENUBARINFO), main, 0, 102, module};
    ASSERT_TRUE(SHCreateMenuBar(&info));
    std::vector<UINT> dropDownIds;
    // WM_INITMENUPOPUP carries the menu in wParam and arrives before the drop-down is shown, so
    // the hook can read its items while it is certain to exist. The 0 in the expected list is an
    // entry that has no command id.
    rec.hook = [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_INITMENUPOPUP)
            for (int i = 0; i < GetMenuItemCount(reinterpret_cast<HMENU>(w)); ++i)
                dropDownIds.push_back(GetMenuItemID(reinterpret_cast<HMENU>(w), i));
        return 0;
    };
    // The drop-down's bottom right corner is at the bar's top right: 69 px high, so its
    // last item ("About") spans rows 274..293.
    display.Script({Down(200, kHeight - 10), Up(200, kHeight - 10), Down(200, 283), Up(200, 283)});
    MSG msg;
    // The button's own command arrives first and the chosen item's second. Stopping after one
    // would leave the tap on the item undelivered.
    while (rec.Of(WM_COMMAND).size() < 2 && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    auto commands = rec.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 40001);
    EXPECT_EQ(LOWORD(commands[1].wParam), 40002);
    EXPECT_EQ(dropDownIds, (std::vector<UINT>{32774, 0, 32772, 40002}));
}

TEST_F(Shell, F10OpensTheHelpDropDownF1IsTheHelpRequestAndF2AnOrdinaryKey) {
    HWND main = Make(0, 26, kWidth, kHeight - 52);
    SHMENUBARINFO info{sizeof(SHMENUBARINFO), main, 0, 102, module};
    ASSERT_TRUE(SHCreateMenuBar(&info));
    // This used to press "OK" on F1, so asking for help ended the magnifier.
    // F10 opens the drop-down with its first item, "Options", highlighted.
    display.Script({KeyDown(VK_F1), KeyDown(VK_F2), KeyDown(VK_F10), KeyDown(VK_RETURN)});
    MSG msg;
    while (rec.Of(WM_COMMAND).size() < 2 && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    // The ids are kept in order of arrival, because the button's command has to come before that
    // of the item chosen with Return.
    std::vector<WORD> ids;
    for (const Received& r : rec.Of(WM_COMMAND))
        ids.push_back(LOWORD(r.wParam));
    EXPECT_EQ(ids, (std::vector<WORD>{40001, 32774})) << "HELP's command, then Options";
    ASSERT_EQ(rec.Of(WM_HELP).size(), 1u);
    EXPECT_EQ(rec.Of(WM_HELP)[0].window, main);
    std::vector<WPARAM> keys;
    // Return is missing from the list as well as F1 and F10, since the open drop-down takes it to
    // choose the highlighted item.
    for (const Received& r : rec.Of(WM_KEYDOWN))
        keys.push_back(r.wParam);
    EXPECT_EQ(keys, (std::vector<WPARAM>{VK_F2})) << "F1 and F10 are not key-downs of the window";
}

TEST_F(Shell, TheHelpRequestOfAChildReachesItsParentWithTheChildInItsRecord) {
    HWND main = Make(0, 26, kWidth, kHeight - 52);
    HWND child = CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, main,
                                 reinterpret_cast<HMENU>(7), module, nullptr);
    ASSERT_NE(child, nullptr);
    // Key input goes to the window with the focus, so the help request starts at the child and not
    // at the main window.
    SetFocus(child);
    HELPINFO seen{};
    // The record behind lParam is only good while the message is being handled, so it is copied
    // here. Only the copy that reaches the main window is kept, which shows that the child is
    // still named after the request was passed up.
    rec.hook = [&](HWND window, UINT m, WPARAM, LPARAM lParam) -> LRESULT {
        if (m == WM_HELP && window == main)
            seen = *reinterpret_cast<const HELPINFO*>(lParam);
        return 0;
    };
    display.Script({KeyDown(VK_F1)});
    MSG msg;
    while (rec.Of(WM_HELP).size() < 2 && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    std::vector<HWND> reached;
    for (const Received& r : rec.Of(WM_HELP))
        reached.push_back(r.window);
    EXPECT_EQ(reached, (std::vector<HWND>{child, main}));
    EXPECT_EQ(seen.cbSize, sizeof(HELPINFO));
    EXPECT_EQ(seen.iContextType, HELPINFO_WINDOW);
    // This is the 7 given as the menu argument when the child was created.
    EXPECT_EQ(seen.iCtrlId, 7);
    EXPECT_EQ(seen.hItemHandle, child);
}

TEST_F(Shell, TheEmptyBarHasNoButtons) {
    HWND main = Make(0, 26, kWidth, kHeight - 52);
    SHMENUBARINFO info{sizeof(SHMENUBARINFO), main, SHCMBF_EMPTYBAR, 0, module};
    ASSERT_TRUE(SHCreateMenuBar(&info));
    display.Script({Down(30, kHeight - 10), Up(30, kHeight - 10), KeyDown(VK_F10)});
    MSG msg;
    // No message ends this loop. It runs until the script is used up and GetMessageW throws
    // InputEnded, which proves that the tap and F10 were both handled before the log is checked.
    auto run = [&] {
        while (GetMessageW(&msg, nullptr, 0, 0))
            DispatchMessageW(&msg);
    };
    EXPECT_THROW(run(), InputEnded);
    EXPECT_TRUE(rec.Of(WM_COMMAND).empty());
}

// Each row says what the stylus does after it went down at 100, 100, what the recognizer must
// answer, and which stylus message it must leave for the caller.
struct GestureRow {
    const char* what;
    std::vector<Step> script;
    // GN_CONTEXTMENU for a completed hold, or 0 when the stylus was lifted or moved away first.
    DWORD result;
    UINT left;      // the stylus message left in the queue (0: none)
    LPARAM leftAt;  // its point in window coordinates
};

class Gesture : public UserTest, public ::testing::WithParamInterface<GestureRow> {};

TEST_P(Gesture, HoldIsAContextMenuAndALiftOrMoveAwayStaysInTheQueue) {
    HWND w = Make(0, 0, kWidth, kHeight);
    // The down is queued directly and taken out again before the script is set, so the recognizer
    // starts as it would in a window's button handler, with the stylus already down.
    user::QueueInput(InputEvent{InputKind::StylusDown, 100, 100});
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN));
    display.Script(GetParam().script);
    uint64_t start = display.Now();
    SHRGINFO info{sizeof(SHRGINFO), w, POINT{100, 100}, SHRG_RETURNCMD};
    EXPECT_EQ(SHRecognizeGesture(&info), GetParam().result);
    if (GetParam().result == GN_CONTEXTMENU) {
        // The hold is reported after exactly 500 ms of virtual time, though the rows wait for 600.
        // In the row with small moves, 200 ms pass before the move and only 300 after it, so a
        // small move does not start the time again.
        EXPECT_EQ(display.Now() - start, 500u);
    }
    // The range takes in moves, downs and ups. The rows that end in a hold expect nothing here, so
    // their small moves must have been taken from the queue by then.
    bool left = user::NextMessage(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP, true);
    EXPECT_EQ(left ? msg.message : 0, GetParam().left);
    if (left) {
        EXPECT_EQ(msg.lParam, GetParam().leftAt);
    }
}

// The rows fix that 4 px still counts as holding and 20 px as moving away, but not where the limit
// lies between them. In the last row the move to 103, 101 is used up and only the one to 120, 100
// is left.
INSTANTIATE_TEST_SUITE_P(
    Rows, Gesture,
    ::testing::Values(
        GestureRow{"held still", {Wait(600)}, GN_CONTEXTMENU, 0, 0},
        GestureRow{
            "held with small moves", {Wait(200), Move(104, 97), Wait(400)}, GN_CONTEXTMENU, 0, 0},
        GestureRow{
            "lifted early", {Wait(100), Up(100, 100)}, 0, WM_LBUTTONUP, MAKELPARAM(100, 100)},
        GestureRow{"moved away",
                   {Wait(100), Move(103, 101), Move(120, 100)},
                   0,
                   WM_MOUSEMOVE,
                   MAKELPARAM(120, 100)}),
    NameFromWhat());

TEST_F(Shell, SmallMovesDuringAHoldReachTheWindow) {
    HWND w = Make(0, 0, kWidth, kHeight);
    user::QueueInput(InputEvent{InputKind::StylusDown, 100, 100});
    MSG msg;
    GetMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN);
    display.Script({Wait(100), Move(102, 102), Wait(500)});
    SHRGINFO info{sizeof(SHRGINFO), w, POINT{100, 100}, SHRG_RETURNCMD};
    // The test itself dispatches nothing, so the WM_MOUSEMOVE in the log was delivered by the
    // recognizer while it waited.
    EXPECT_EQ(SHRecognizeGesture(&info), static_cast<DWORD>(GN_CONTEXTMENU));
    ASSERT_EQ(rec.Of(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(rec.Of(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(102, 102));
}

TEST_F(Shell, ExtraControlsAndTheActivationRecord) {
    EXPECT_TRUE(SHInitExtraControls());
    // A second call must succeed like the first.
    EXPECT_TRUE(SHInitExtraControls());
    HWND main = Make(0, 26, 100, 100);
    HWND sip = CreateWindowExW(0, u"SIPPREF", u"", WS_CHILD | WS_VISIBLE, -10, -10, 5, 5, main,
                               nullptr, module, nullptr);
    ASSERT_NE(sip, nullptr);
    // The place off the parent's corner does not explain this, because IsWindowVisible looks at
    // the visible style of a window and its ancestors, not at its position. The control is hidden
    // although WS_VISIBLE was asked for.
    EXPECT_FALSE(IsWindowVisible(sip));
    // The size is given as the number 12, and both calls must accept the record and leave that
    // size alone.
    SHACTIVATEINFO activate{12};
    EXPECT_TRUE(SHHandleWMActivate(main, WA_ACTIVE, 0, &activate, 0));
    EXPECT_TRUE(SHHandleWMSettingChange(main, 0, 0, &activate));
    EXPECT_EQ(activate.cbSize, 12u);
}

}  // namespace
}  // namespace qv::test
