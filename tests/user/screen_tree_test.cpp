// A change of the screen's size under running windows, and the window tree: windows front to
// back with their parents, and an open pop-up menu's items while its loop runs.
#include "platform/user/dialog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_tree.h"
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using ScreenTreeTest = UserTest;

TEST_F(ScreenTreeTest, ARotationMovesTheStripsAndFilledDialogsButNotOtherWindows) {
    // The main window's 268 rows from row 26 end at row 294, which leaves the last 26 rows of a
    // 320 px high screen to the menu bar.
    HWND main = Make(0, 26, 240, 268);
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = main;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    ASSERT_TRUE(SHCreateMenuBar(&bar));
    HWND dialog = CreateWindowExW(0, u"Recorder", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                  nullptr, module, nullptr);
    ASSERT_NE(dialog, nullptr);
    // The paints due from creation are delivered here, so that the WM_PAINT looked for at the end
    // can only come from the change of size.
    Pump();
    user::ChangeScreenSize(320, 240);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    RECT r{};
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right - r.left, 240) << "the main window keeps its size";
    EXPECT_EQ(r.bottom - r.top, 268);
    GetWindowRect(user::TaskBar(), &r);
    EXPECT_EQ(r.right, 320) << "the task bar spans the new width";
    GetWindowRect(bar.hwndMB, &r);
    EXPECT_EQ(r.top, 240 - 26) << "the menu bar stays along the bottom";
    EXPECT_EQ(r.right, 320);
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.right, 10) << "a window not set to fill the screen stays";
    rec.log.clear();
    Pump();
    EXPECT_FALSE(rec.Of(WM_PAINT).empty()) << "everything is repainted";
}

TEST_F(ScreenTreeTest, TheTreeListsWindowsFrontToBackAndAnOpenMenusItems) {
    TempDir dir("qv-tree");
    std::string path = dir / "menu.json";
    // The quotation marks test the escaping in the written tree, and the title serves below to
    // find this window again.
    HWND main = Make(0, 26, 240, 268, WS_VISIBLE, u"Main \"quoted\"");
    // For a child window the menu argument is its control id, so 77 is what the tree must report
    // as its id.
    HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE | WS_DISABLED, 5,
                                 6, 20, 10, main, reinterpret_cast<HMENU>(77), module, nullptr);
    ASSERT_NE(child, nullptr);
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(138));
    InputEvent tree{InputKind::Tree};
    tree.detail = path;
    // The tree request goes through the script because TrackPopupMenuEx runs its own loop until
    // the menu closes. It has to come before Escape, or the menu would be gone when the tree is
    // written.
    display.Script({{tree}, KeyDown(VK_ESCAPE), KeyUp(VK_ESCAPE)});
    TrackPopupMenuEx(GetSubMenu(menu, 0), TPM_RETURNCMD, 50, 60, main, nullptr);
    DestroyMenu(menu);

    std::vector<TreeWindow> windows = ReadTree(path);
    ASSERT_GE(windows.size(), 4u);
    EXPECT_EQ(windows[0].className, "QvPopupMenu") << "the menu is in front";
    EXPECT_EQ(windows[0].rect[0], 50);
    EXPECT_EQ(windows[0].rect[1], 60);
    const TreeWindow* m = nullptr;
    const TreeWindow* c = nullptr;
    for (const TreeWindow& w : windows) {
        if (w.text == "Main \"quoted\"")
            m = &w;
        if (w.id == 77)
            c = &w;
    }
    ASSERT_NE(m, nullptr) << "texts are escaped and read back";
    ASSERT_NE(c, nullptr);
    // A window's parent is given as an index into the same list, so the check compares addresses
    // within the vector.
    EXPECT_EQ(&windows[c->parent], m);
    EXPECT_FALSE(c->enabled);
    EXPECT_EQ(c->rect[0], 5);
    // The child sits at 5, 6 in a parent whose corner is at 0, 26, which gives 5, 32 on the
    // screen.
    EXPECT_EQ(c->rect[1], 26 + 6) << "rectangles are in screen pixels";
    const std::string& line = windows[0].line;
    // The items are looked for in the raw line of the menu's entry, each on its own, so a failure
    // names the one that is missing.
    for (const char* item : {R"("text": "Exit", "id": 32775)", R"("text": "Capture Foreground")",
                             R"("text": "Capture Background")", R"("separator": true)"})
        EXPECT_NE(line.find(item), std::string::npos) << item << " in " << line;
}

}  // namespace
}  // namespace qv::test
