// The options sheet of the real program as the window tree shows it: opened from the HELP
// menu, what the Lens page shows for the stored values and after "Set Default", a list after
// typed text that matches no item, and the Lens page following the screen through portrait,
// landscape and square with its tab caption unchanged.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/api/platform.h"
#include "platform/host/host.h"
#include "shell/main_window.h"
#include "tests/support/dialog_units.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_tree.h"

namespace {

using qv::test::FindItem;
using qv::test::TempDir;
using qv::test::TreeWindow;
using Values = std::map<std::u16string, int32_t>;

constexpr char kOpenOptions[] = "down 180 307\nup\nkey DOWN\nkey RETURN\n";

// A run of the program over a WxH pattern with `stored` in its store; its trees by name.
class ProgramRun {
public:
    ProgramRun(int width, int height, const Values& stored, const std::string& script) {
        qv::host::Options options =
            qv::test::HeadlessOptions(width, height, dir_ / "config", script, dir_ / "frames");
        {
            qv::host::HeadlessSession session(options);
            units = qv::test::DialogFontUnits();
            HKEY key;
            EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Veltrane\\Quorvex", 0, nullptr,
                                      0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      0);
            for (const auto& [name, value] : stored)
                RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&value), 4);
            RegCloseKey(key);
        }
        EXPECT_EQ(qv::host::Run(options, WinMain), qv::host::kExitScriptEnded);
        appState = AppState{};
    }
    std::vector<TreeWindow> Tree(const std::string& name) const {
        return qv::test::ReadTree(dir_ / ("frames/" + name + ".json"));
    }
    qv::test::DialogUnits units{};

private:
    TempDir dir_{"qv-sheet-tree"};
};

// The Lens page in a tree: the dialog titled "Lens".
const TreeWindow* LensPage(const std::vector<TreeWindow>& tree) {
    for (const TreeWindow& w : tree)
        if (w.className == "#32770" && w.text == "Lens")
            return &w;
    return nullptr;
}

long Position(const std::vector<TreeWindow>& tree, long id) {
    const TreeWindow* w = FindItem(tree, id);
    return w && w->hasPosition ? w->position : -999;
}

long Selection(const std::vector<TreeWindow>& tree, long id) {
    const TreeWindow* w = FindItem(tree, id);
    return w && w->hasSelection ? w->selection : -999;
}

TEST(OptionsSheetTree, the_lens_page_shows_the_stored_values_by_whole_number_division) {
    ProgramRun run(240, 320,
                   {{u"Horizontal", 100}, {u"Vertical", 319}, {u"Weight", 5}, {u"Shape", 3}},
                   std::string(kOpenOptions) + "tree open\nkey ESCAPE\n");
    auto tree = run.Tree("open");
    EXPECT_EQ(Position(tree, 1002), 41);  // 100 * 100 / 240
    EXPECT_EQ(Position(tree, 1001), 99);  // 319 * 100 / 320
    EXPECT_EQ(Selection(tree, 1005), 4);
    EXPECT_EQ(Selection(tree, 1007), 3);
    EXPECT_EQ(Selection(tree, 1008), 0);
    const TreeWindow* weights = FindItem(tree, 1005);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->items, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // The task bar carries the sheet's caption and OK, though the main window behind it was
    // painted (and so asked for full screen) after the sheet came up.
    bool taskBarShown = false;
    for (const TreeWindow& w : tree)
        taskBarShown |= w.className == "QvTaskBar" && w.visible;
    EXPECT_TRUE(taskBarShown);
    const TreeWindow* docking = FindItem(tree, 1008);
    ASSERT_NE(docking, nullptr);
    EXPECT_EQ(docking->items, (std::vector<std::string>{"None", "Top/Bottom", "Left/Right"}));
}

TEST(OptionsSheetTree, set_default_shows_half_the_screen_zoom_two_an_outline_and_no_docking) {
    for (int width : {240, 241}) {
        ProgramRun run(width, 320,
                       {{u"Horizontal", 10},
                        {u"Vertical", 10},
                        {u"Weight", 4},
                        {u"Shape", 2},
                        {u"Docking", 1}},
                       std::string(kOpenOptions) + "key TAB\nkey TAB\nkey SPACE\ntree defaults\n" +
                           "key ESCAPE\n");
        auto tree = run.Tree("defaults");
        EXPECT_EQ(Position(tree, 1001), 50) << width;
        EXPECT_EQ(Position(tree, 1002), width == 240 ? 50 : 49) << width;  // 120 * 100 / 241
        EXPECT_EQ(Selection(tree, 1005), 1) << width;                      // "2"
        const TreeWindow* border = FindItem(tree, 1006);
        ASSERT_NE(border, nullptr);
        EXPECT_TRUE(border->hasChecked && border->checked) << width;
        EXPECT_EQ(Selection(tree, 1007), 0) << width;  // "Rectangle"
        EXPECT_EQ(Selection(tree, 1008), 0) << width;  // "None"
    }
}

TEST(OptionsSheetTree, typed_text_that_matches_no_item_leaves_the_list_without_a_selection) {
    ProgramRun run(240, 320, {{u"Weight", 3}},
                   std::string(kOpenOptions) + "key TAB\nkey TAB\nkey TAB\ntype 9\ntree typed\n" +
                       "key RETURN\n" + kOpenOptions + "tree again\nkey ESCAPE\n");
    EXPECT_EQ(Selection(run.Tree("typed"), 1005), -1);
    EXPECT_EQ(Selection(run.Tree("again"), 1005), 2);  // Weight 3 kept and shown again
}

// Where the twelve controls go, in dialog units, by layout (the options page's tables).
struct Place {
    long id;
    int x, y, cx, cy;
};
// clang-format off
const std::vector<Place> kPlaces[] = {
    // 134 portrait
    {{204, 91, 76, 26, 10}, {205, 91, 89, 26, 10}, {1001, 18, 77, 72, 11}, {1002, 18, 90, 72, 11},
     {1003, 21, 106, 43, 11}, {1005, 101, 32, 23, 65}, {208, 47, 33, 50, 11}, {1006, 52, 20, 72, 9},
     {210, 19, 7, 23, 11}, {1007, 52, 6, 72, 86}, {209, 19, 52, 29, 11}, {1008, 52, 48, 72, 69}},
    // 137 square
    {{204, 82, 78, 26, 10}, {205, 82, 91, 26, 10}, {1001, 8, 79, 72, 11}, {1002, 8, 91, 72, 11},
     {1003, 81, 60, 43, 13}, {1005, 92, 9, 32, 65}, {208, 35, 10, 50, 11}, {1006, 50, 23, 74, 9},
     {210, 15, 36, 23, 11}, {1007, 50, 32, 74, 86}, {209, 15, 50, 29, 11}, {1008, 50, 45, 74, 61}},
    // 136 landscape
    {{204, 91, 58, 26, 10}, {205, 91, 71, 26, 10}, {1001, 17, 58, 72, 11}, {1002, 17, 71, 72, 11},
     {1003, 122, 70, 43, 11}, {1005, 149, 22, 25, 65}, {208, 92, 24, 50, 11}, {1006, 138, 9, 36, 9},
     {210, 31, 8, 23, 11}, {1007, 58, 7, 72, 86}, {209, 31, 39, 29, 11}, {1008, 72, 37, 102, 51}},
};
// clang-format on

TEST(OptionsSheetTree, rotating_moves_the_lens_page_to_each_layout_and_keeps_its_tab_caption) {
    ProgramRun run(
        240, 320, {{u"Shape", 2}},
        std::string(kOpenOptions) +
            "tree portrait\nscreen 320 240\ntree landscape\nscreen 240 240\ntree square\n"
            "screen 240 320\ntree back\nkey ESCAPE\n");
    struct Stage {
        const char* tree;
        int layout;  // into kPlaces
        int width, height;
    };
    const Stage stages[] = {{"portrait", 0, 240, 320},
                            {"landscape", 2, 320, 240},
                            {"square", 1, 240, 240},
                            {"back", 0, 240, 320}};
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.tree);
        auto tree = run.Tree(stage.tree);
        const TreeWindow* page = LensPage(tree);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->rect[2], stage.width);  // the page follows the screen's width
        for (const Place& p : kPlaces[stage.layout]) {
            const TreeWindow* w = FindItem(tree, p.id);
            ASSERT_NE(w, nullptr) << "control " << p.id;
            EXPECT_EQ(w->rect[0], page->rect[0] + p.x * run.units.x / 4) << w->line;
            EXPECT_EQ(w->rect[1], page->rect[1] + p.y * run.units.y / 8) << w->line;
            EXPECT_EQ(w->rect[2], page->rect[0] + (p.x + p.cx) * run.units.x / 4) << w->line;
        }
        EXPECT_EQ(Selection(tree, 1007), 2);  // the selection stays
        for (const TreeWindow& w : tree) {
            if (w.className == "SysTabControl32") {
                EXPECT_EQ(w.items, (std::vector<std::string>{"Lens", "Control"}));
                EXPECT_EQ(w.selection, 0);
                EXPECT_EQ(w.rect[2], stage.width);
            }
        }
    }
}

}  // namespace
