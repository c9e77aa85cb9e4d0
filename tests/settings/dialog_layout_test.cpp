// The orientation-aware layout: ClassifyScreen by the screen's sides; the "Lens" page made
// from template 134 and set up to fill the screen, laid out again at every size change, with
// the screen rotated under it by `screen W H` lines and read back through `tree` lines: the
// twelve controls go to each template's places, combo selections (and no selection) stay,
// labels take the template's texts; the About box's version line by the screen's shape.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/handles.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "settings/dialog_layout.h"
#include "tests/support/dialog_units.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_tree.h"

namespace {

using qv::test::FindItem;
using qv::test::ReadTree;
using qv::test::TreeWindow;

TEST(ClassifyScreen, TheHeightDecidesFirstThenTheWidth) {
    struct Row {
        int width, height;
        ScreenLayout expected;
    } rows[] = {{240, 320, Portrait}, {320, 240, Landscape}, {240, 240, Square},
                {480, 640, Portrait}, {640, 480, Portrait},  {241, 240, Landscape},
                {240, 241, Portrait}, {100, 100, Square}};
    for (const Row& row : rows) {
        qv::host::HeadlessSession session(qv::test::HeadlessOptions(row.width, row.height, ""));
        ASSERT_TRUE(session.ok()) << session.error();
        EXPECT_EQ(ClassifyScreen(), row.expected) << row.width << " x " << row.height;
    }
}

// The template each layout takes, as the first options page chooses it.
int LensTemplate() {
    switch (ClassifyScreen()) {
        case Portrait:
            return 134;
        case Square:
            return 137;
        case Landscape:
            return 136;
    }
    return 134;
}

HINSTANCE instance = nullptr;

// A page like the "Lens" page: filled at start (label 204 given a text of its own, which the
// first relayout takes back to the template's), set up to fill the screen, and laid out again
// at every size change. Escape ends it.
INT_PTR CALLBACK LensLikeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            for (const char16_t* item : {u"1", u"2", u"3", u"4", u"5"})
                SendDlgItemMessageW(dialog, 1005, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendDlgItemMessageW(dialog, 1005, CB_SETCURSEL, 1, 0);
            for (const char16_t* item : {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"})
                SendDlgItemMessageW(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendDlgItemMessageW(dialog, 1007, CB_SETCURSEL, 2, 0);
            for (const char16_t* item : {u"None", u"Top/Bottom", u"Left/Right"})
                SendDlgItemMessageW(dialog, 1008, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendDlgItemMessageW(dialog, 1001, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
            SendDlgItemMessageW(dialog, 1001, TBM_SETPOS, TRUE, 41);
            SendDlgItemMessageW(dialog, 1006, BM_SETCHECK, BST_CHECKED, 0);
            SetDlgItemTextW(dialog, 204, u"Not the template's");
            SHINITDLGINFO info{SHIDIM_FLAGS, dialog, 0x2D};
            SHInitDialog(&info);
            return FALSE;
        }
        case WM_SIZE:
            RelayoutDialog(instance, dialog, LensTemplate());
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)
                EndDialog(dialog, LOWORD(wParam));
            return TRUE;
    }
    return FALSE;
}

// Where the twelve controls go, in dialog units, by template (the options page's tables).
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
const char* const kLabels[][2] = {{"204", "V Max"},
                                  {"205", "H Max"},
                                  {"208", "Weight Factor"},
                                  {"210", "Shape"},
                                  {"209", "Docking"}};

class Relayout : public testing::Test {
protected:
    // Runs the page over a 240 x 320 screen with the script, writing trees into the folder.
    void Run(const std::string& script, LPCWSTR templateNumber, DLGPROC proc, int width = 240,
             int height = 320) {
        qv::host::Options options =
            qv::test::HeadlessOptions(width, height, dir_ / "config", script, frames_);
        qv::host::HeadlessSession session(options);
        ASSERT_TRUE(session.ok()) << session.error();
        instance = session.Instance();
        units_ = qv::test::DialogFontUnits();
        SHInitExtraControls();
        HRSRC found = FindResourceW(instance, templateNumber, RT_DIALOG);
        auto bytes = static_cast<LPCDLGTEMPLATEW>(LoadResource(instance, found));
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(DialogBoxIndirectParamW(instance, bytes, nullptr, proc, 0), IDCANCEL);
        EXPECT_EQ(qv::Handles().Live(qv::Kind::Window), liveWindowsAfter_)
            << "only the task bar is left";
    }
    std::vector<TreeWindow> Tree(const std::string& name) const {
        return ReadTree(frames_ + "/" + name + ".json");
    }
    // Every control at the places of the layout (index into kPlaces), within the dialog.
    void ExpectPlaces(const std::vector<TreeWindow>& tree, int layout) const {
        const TreeWindow* dialog = nullptr;
        for (const TreeWindow& w : tree)
            if (w.className == "#32770")
                dialog = &w;
        ASSERT_NE(dialog, nullptr);
        for (const Place& p : kPlaces[layout]) {
            const TreeWindow* w = FindItem(tree, p.id);
            ASSERT_NE(w, nullptr) << "control " << p.id;
            long left = dialog->rect[0] + p.x * units_.x / 4;
            long top = dialog->rect[1] + p.y * units_.y / 8;
            long right = dialog->rect[0] + (p.x + p.cx) * units_.x / 4;
            long bottom = dialog->rect[1] + (p.y + p.cy) * units_.y / 8;
            EXPECT_EQ(w->rect[0], left) << w->line;
            EXPECT_EQ(w->rect[1], top) << w->line;
            EXPECT_EQ(w->rect[2], right) << w->line;
            // A combo box keeps the height of its field; the template's height is its list's.
            if (w->className != "ComboBox") {
                EXPECT_EQ(w->rect[3], bottom) << w->line;
            }
        }
    }

    const qv::test::TempDir dir_{"qv-layout"};
    const std::string frames_ = dir_ / "frames";
    qv::test::DialogUnits units_{};
    size_t liveWindowsAfter_ = 1;
};

TEST_F(Relayout, TheLensPageFollowsTheScreenThroughEveryLayoutKeepingSelectionsAndTexts) {
    Run("tree portrait\nscreen 320 240\ntree landscape\nscreen 240 240\ntree square\n"
        "screen 240 320\ntree back\nkey ESCAPE\n",
        MAKEINTRESOURCEW(134), LensLikeProc);
    struct Stage {
        const char* tree;
        int layout;
        int width, height;
    } stages[] = {{"portrait", 0, 240, 320},
                  {"landscape", 2, 320, 240},
                  {"square", 1, 240, 240},
                  {"back", 0, 240, 320}};
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.tree);
        std::vector<TreeWindow> tree = Tree(stage.tree);
        ASSERT_FALSE(tree.empty());
        ExpectPlaces(tree, stage.layout);
        const TreeWindow* dialog = nullptr;
        for (const TreeWindow& w : tree)
            if (w.className == "#32770")
                dialog = &w;
        ASSERT_NE(dialog, nullptr);
        // Filling the screen below the task bar and above the dialog's empty menu bar.
        EXPECT_EQ(dialog->rect[0], 0);
        EXPECT_EQ(dialog->rect[1], 26);
        EXPECT_EQ(dialog->rect[2], stage.width);
        EXPECT_EQ(dialog->rect[3], stage.height - 26);
        EXPECT_EQ(FindItem(tree, 1005)->selection, 1);
        EXPECT_EQ(FindItem(tree, 1007)->selection, 2);
        EXPECT_EQ(FindItem(tree, 1008)->selection, -1) << "no selection stays none";
        EXPECT_EQ(FindItem(tree, 1007)->items,
                  (std::vector<std::string>{"Rectangle", "Ellipse", "Triangle", "Diamond"}));
        EXPECT_EQ(FindItem(tree, 1001)->position, 41);
        EXPECT_TRUE(FindItem(tree, 1006)->checked);
        for (auto [id, text] : kLabels)
            EXPECT_EQ(FindItem(tree, std::stol(id))->text, text) << "label " << id;
    }
}

// The About box's rule: the landscape template when the screen is less high than wide.
INT_PTR CALLBACK AboutLikeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SHINITDLGINFO info{SHIDIM_FLAGS, dialog, 0x2D};
            SHInitDialog(&info);
            return FALSE;
        }
        case WM_SIZE:
            RelayoutDialog(
                instance, dialog,
                GetSystemMetrics(SM_CYSCREEN) < GetSystemMetrics(SM_CXSCREEN) ? 106 : 105);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL)
                EndDialog(dialog, IDCANCEL);
            return TRUE;
    }
    return FALSE;
}

TEST_F(Relayout, TheAboutBoxTakesItsTemplateByTheScreensShape) {
    struct Row {
        int width, height;
        const char* version;
        int x, y;  // the version line's place in dialog units
    } rows[] = {{240, 320, "Quorvex 2.0 (build 2065)", 41, 8},
                {320, 240, "Quorvex 2.0 build 2065", 44, 13},
                {240, 240, "Quorvex 2.0 (build 2065)", 41, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        Run("tree about\nkey ESCAPE\n", MAKEINTRESOURCEW(105), AboutLikeProc, row.width,
            row.height);
        std::vector<TreeWindow> tree = Tree("about");
        const TreeWindow* version = FindItem(tree, 202);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text, row.version);
        EXPECT_EQ(version->rect[0], row.x * units_.x / 4);
        EXPECT_EQ(version->rect[1], 26 + row.y * units_.y / 8);
    }
}

}  // namespace
