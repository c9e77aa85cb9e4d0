// Menus from the compiled resources and the pop-up menu's modal loop: chosen by a tap or
// by the keys, closed by Escape or a tap outside, the screen under it restored.
#include "tests/support/row_name.h"
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using Menus = UserTest;

std::u16string Text(HMENU menu, int position) {
    WCHAR buffer[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), buffer, 64, MF_BYPOSITION);
    return buffer;
}

TEST_F(Menus, TheContextMenuTemplateBecomesAPopupWithASeparator) {
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(138));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(Text(menu, 0), u"Context");
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1));
    HMENU context = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(context), 4);
    EXPECT_EQ((std::vector<UINT>{GetMenuItemID(context, 0), GetMenuItemID(context, 2),
                                 GetMenuItemID(context, 3)}),
              (std::vector<UINT>{32775, 32776, 32777}));
    EXPECT_EQ((std::vector<std::u16string>{Text(context, 0), Text(context, 2), Text(context, 3)}),
              (std::vector<std::u16string>{u"Exit", u"Capture Foreground", u"Capture Background"}));
    EXPECT_TRUE(GetMenuState(context, 1, MF_BYPOSITION) & MF_SEPARATOR);
    WCHAR buffer[32] = {};
    EXPECT_EQ(GetMenuStringW(menu, 32777, buffer, 32, MF_BYCOMMAND), 18);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(Handles().Live(Kind::Menu), 0u) << "a menu takes its sub-menus along";
    EXPECT_EQ(GetMenuItemCount(context), -1);
    EXPECT_EQ(LoadMenuW(module, MAKEINTRESOURCEW(999)), nullptr);
}

// The context pop-up opened at (50, 60): frame 1 px, items 20 px, the separator 7 px, so
// the item rows start at y = 61 (Exit), 88 (Capture Foreground) and 108 (Capture Background).
struct PopupRow {
    const char* what;
    std::vector<Step> script;
    UINT chosen;  // 0: closed without a choice
};

class PopupMenu : public UserTest, public ::testing::WithParamInterface<PopupRow> {};

TEST_P(PopupMenu, ClosesAndPostsTheChoiceAfterwardsWithTheScreenBelowRestored) {
    HWND owner = Make(0, 0, kWidth, kHeight);
    Pump();
    ASSERT_TRUE(AllPixels(RECT{0, 26, kWidth, kHeight}, Rgb(rec.paintColor)));
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(138));
    display.Script(GetParam().script);
    rec.log.clear();
    EXPECT_TRUE(TrackPopupMenuEx(GetSubMenu(menu, 0), 0, 50, 60, owner, nullptr));
    EXPECT_TRUE(rec.Of(WM_COMMAND).empty()) << "the choice arrives after the menu has closed";
    Pump();
    auto commands = rec.Of(WM_COMMAND);
    if (GetParam().chosen) {
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(GetParam().chosen, 0));
    } else {
        EXPECT_TRUE(commands.empty());
    }
    EXPECT_TRUE(AllPixels(RECT{40, 50, 200, 140}, Rgb(rec.paintColor)));
    // The rest of the script (what followed the tap that closed the menu) goes to the loop.
    auto run = [] {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0))
            DispatchMessageW(&msg);
    };
    EXPECT_THROW(run(), InputEnded);
    EXPECT_TRUE(rec.Of(WM_LBUTTONDOWN).empty() && rec.Of(WM_MOUSEMOVE).empty() &&
                rec.Of(WM_LBUTTONUP).empty())
        << "no stylus message of the menu's gesture reaches the window below";
    DestroyMenu(menu);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PopupMenu,
    ::testing::Values(
        PopupRow{"tap on an item", {Down(60, 95), Up(60, 95)}, 32776},
        PopupRow{
            "slide from one item to another", {Down(60, 70), Move(60, 115), Up(60, 115)}, 32777},
        PopupRow{
            "lift of the opening hold, then a tap", {Up(50, 60), Down(60, 70), Up(60, 70)}, 32775},
        PopupRow{"down past the separator, return",
                 {KeyDown(VK_DOWN), KeyDown(VK_DOWN), KeyDown(VK_RETURN)},
                 32776},
        PopupRow{"up wraps to the last item", {KeyDown(VK_UP), KeyDown(VK_RETURN)}, 32777},
        PopupRow{"escape", {KeyDown(VK_DOWN), KeyDown(VK_ESCAPE)}, 0},
        // A mouse over the menu highlights the item under it without a button held.
        PopupRow{"hover, then return",
                 {Step{InputEvent{InputKind::Hover, 60, 95}}, KeyDown(VK_RETURN)},
                 32776},
        PopupRow{"tap outside", {Down(5, 300), Move(6, 300), Up(6, 300)}, 0},
        PopupRow{"tap on the separator, then escape",
                 {Down(60, 84), Up(60, 84), KeyDown(VK_ESCAPE)},
                 0}),
    NameFromWhat());

TEST_F(Menus, ReturnCmdGivesTheChoiceInsteadOfPostingIt) {
    HWND owner = Make(0, 0, kWidth, kHeight);
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(138));
    display.Script({KeyDown(VK_DOWN), KeyDown(VK_RETURN)});
    EXPECT_EQ(TrackPopupMenuEx(GetSubMenu(menu, 0), TPM_RETURNCMD, 50, 60, owner, nullptr), 32775);
    Pump();
    EXPECT_TRUE(rec.Of(WM_COMMAND).empty());
    DestroyMenu(menu);
}

TEST_F(Menus, APopupThatWouldFallOffTheScreenIsMovedInside) {
    HWND owner = Make(0, 0, kWidth, kHeight);
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(138));
    RECT seen{};
    // The owner paints while the pop-up's loop runs; the frontmost window at the screen's
    // corner is the pop-up then.
    rec.hook = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_PAINT && seen.right == 0)
            if (HWND popup = WindowFromPoint(POINT{kWidth - 1, kHeight - 1});
                popup && popup != owner)
                GetWindowRect(popup, &seen);
        return 0;
    };
    display.Script({KeyDown(VK_ESCAPE)});
    TrackPopupMenuEx(GetSubMenu(menu, 0), 0, kWidth - 5, kHeight - 5, owner, nullptr);
    EXPECT_EQ(seen.right, kWidth);
    EXPECT_EQ(seen.bottom, kHeight);
    EXPECT_GT(seen.right - seen.left, 60);
    EXPECT_EQ(seen.bottom - seen.top, 1 + 20 + 7 + 20 + 20 + 1);
    DestroyMenu(menu);
}

}  // namespace
}  // namespace qv::test
