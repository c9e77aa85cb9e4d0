// The options sheet driven by keys inside the whole program, headless: what each page
// stores when it is left (OK, a tab switch), "Set Default", the docking and shape rule, the
// colour depths, the lists' no-selection rule, and which pages are never applied. The sheet
// opens through ShowOptionsSheet; its keyboard is the dialog manager's (Tab moves through
// the tab strip and the page's controls, Left and Right switch tabs, Enter is OK).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/exits.h"
#include "platform/display/headless/headless_display.h"
#include "settings/options_sheet.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;
using Values = std::map<std::u16string, int32_t>;

constexpr LPCWSTR kKey = u"SOFTWARE\\Veltrane\\Quorvex";
const std::u16string kNames[] = {u"Horizontal", u"Vertical", u"Weight", u"Shape", u"Border",
                                 u"TapNHold",   u"Docking",  u"Button", u"Bits"};

void Store(const Values& values) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    for (const auto& [name, value] : values)
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
}

// The stored values; a missing one is absent from the map.
Values Stored() {
    Values values;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, 0, &key) != 0)
        return values;
    for (const std::u16string& name : kNames) {
        int32_t value;
        DWORD type, size = 4;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                             &size) == 0)
            values[name] = value;
    }
    RegCloseKey(key);
    return values;
}

// A test's program: started over a WxH pattern with `stored` in the store, then the sheet
// opened and driven by `keys` (script lines).
class SheetRun {
public:
    SheetRun(const TempDir& folder, int width, int height, const Values& stored)
        : session_(qv::test::HeadlessOptions(width, height, folder / "config")) {
        EXPECT_TRUE(session_.ok()) << session_.error();
        Store(stored);
        started_ = qv::test::StartWinMain(session_);
        EXPECT_TRUE(started_);
    }
    ~SheetRun() { appState = AppState{}; }

    // Each save of the settings replaces user.reg: its inode changes. Counted at every
    // present, which comes after every handled script line.
    void CountSaves(const std::string& userReg) {
        struct stat before {};
        stat(userReg.c_str(), &before);
        lastInode_ = before.st_ino;
        session_.Display()->SetPresentHook([this, userReg] {
            struct stat info {};
            if (stat(userReg.c_str(), &info) == 0 && info.st_ino != lastInode_) {
                lastInode_ = info.st_ino;
                saves.push_back(Stored());
            }
        });
    }

    void Run(const std::string& script) {
        if (!started_)
            return;
        std::vector<qv::headless::ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(qv::headless::ParseScript(script, "sheet", lines, error)) << error;
        session_.Display()->AppendScript(lines);
        try {
            ShowOptionsSheet();
        } catch (const qv::InputEnded&) {
            ADD_FAILURE() << "the sheet was still open when its keys ran out:\n" << script;
        }
    }

    std::vector<Values> saves;

private:
    qv::host::HeadlessSession session_;
    bool started_ = false;
    ino_t lastInode_ = 0;
};

std::string Keys(const std::string& key, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i)
        lines += "key " + key + "\n";
    return lines;
}

// Focus starts on the first trackbar ("V Max"); the Lens page's tab stops in order.
enum LensStop { kVMax, kHMax, kSetDefault, kWeight, kBorder, kShape, kDocking, kLensStops };

std::string LensFocus(LensStop stop) {
    return Keys("TAB", stop);
}

// From the first trackbar to the tab strip (after the last stop), then to the Control page.
std::string ToControlPage() {
    return LensFocus(kLensStops) + "key RIGHT\n";
}

class OptionsSheet : public testing::Test {
protected:
    TempDir folder{"qv-sheet"};
};

TEST_F(OptionsSheet, ok_at_once_applies_the_lens_page_only) {
    struct Case {
        int32_t horizontal;
        int32_t saved;
    };
    // On a 240-wide screen 100 shows position 100 * 100 / 240 = 41, saved as 41 * 240 / 100.
    for (Case c : {Case{100, 98}, Case{120, 120}, Case{240, 240}, Case{0, 0}}) {
        TempDir run{"qv-sheet"};
        SheetRun program(run, 240, 320,
                         {{u"Horizontal", c.horizontal}, {u"Bits", 16}, {u"Button", 3}});
        program.Run("key RETURN\n");
        Values stored = Stored();
        EXPECT_EQ(stored[u"Horizontal"], c.saved) << c.horizontal;
        EXPECT_EQ(stored[u"Vertical"], 160);
        // The Control page was never shown, so never applied: Bits stays 16 and no button
        // is assigned.
        EXPECT_EQ(stored[u"Bits"], 16);
        EXPECT_EQ(stored[u"Button"], 3);
        EXPECT_EQ(ReadWholeFile(run / "config/machine.reg").find("@="), std::string::npos);
    }
}

TEST_F(OptionsSheet, escape_closes_the_sheet_without_applying) {
    SheetRun program(folder, 240, 320, {{u"Horizontal", 100}});
    program.Run("key ESCAPE\n");
    EXPECT_EQ(Stored(), (Values{{u"Horizontal", 100}}));
}

TEST_F(OptionsSheet, set_default_fills_the_page_and_the_next_apply_saves_it) {
    struct Case {
        int width;
        int32_t horizontal;  // position width / 2 * 100 / width, saved back
    };
    for (Case c : {Case{240, 120}, Case{241, 118}}) {
        TempDir run{"qv-sheet"};
        SheetRun program(run, c.width, 320,
                         {{u"Weight", 4},
                          {u"Shape", 2},
                          {u"Border", 0},
                          {u"Docking", 1},
                          {u"TapNHold", 1},
                          {u"Button", 2},
                          {u"Bits", 8},
                          {u"Horizontal", 30},
                          {u"Vertical", 40}});
        // Enter on the focused button would press it again: the focus moves on first.
        program.Run(LensFocus(kSetDefault) + "key SPACE\nkey TAB\nkey RETURN\n");
        EXPECT_EQ(Stored(), (Values{{u"Horizontal", c.horizontal},
                                    {u"Vertical", 160},
                                    {u"Weight", 2},
                                    {u"Shape", 0},
                                    {u"Border", 1},
                                    {u"TapNHold", 0},
                                    {u"Docking", 9},
                                    {u"Button", 0},
                                    {u"Bits", 8}}))
            << c.width;
    }
}

TEST_F(OptionsSheet, set_default_writes_the_record_at_once_and_saves_nothing_by_itself) {
    SheetRun program(folder, 240, 320, {{u"Border", 0}, {u"Shape", 2}, {u"Bits", 8}});
    program.Run(LensFocus(kSetDefault) + "key SPACE\nkey ESCAPE\n");
    EXPECT_EQ(appState.settings.Border, 1);
    EXPECT_EQ(appState.settings.Shape, 0);
    EXPECT_EQ(appState.settings.Bits, 8);
    EXPECT_EQ(Stored(), (Values{{u"Border", 0}, {u"Shape", 2}, {u"Bits", 8}}));
}

TEST_F(OptionsSheet, a_docked_choice_makes_the_lens_rectangular_and_none_keeps_the_shape) {
    struct Case {
        const char* name;
        int32_t docking, shape;  // stored before
        const char* keys;        // in the docking list
        int32_t storedDocking, storedShape;
    };
    // clang-format off
    const Case cases[] = {
        {"Top/Bottom with Ellipse",    9, 1, "key DOWN\n",            0, 0},
        {"Left/Right with Ellipse",    9, 1, "key DOWN\nkey DOWN\n",  1, 0},
        {"None keeps the Triangle",    0, 2, "key UP\n",              9, 2},
        {"None kept with the Diamond", 9, 3, "",                      9, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        TempDir run{"qv-sheet"};
        SheetRun program(run, 240, 320, {{u"Docking", c.docking}, {u"Shape", c.shape}});
        program.Run(LensFocus(kDocking) + c.keys + "key RETURN\n");
        Values stored = Stored();
        EXPECT_EQ(stored[u"Docking"], c.storedDocking) << c.name;
        EXPECT_EQ(stored[u"Shape"], c.storedShape) << c.name;
    }
}

TEST_F(OptionsSheet, control_page_maps_colour_depths_and_stores_other_depths_as_true_color) {
    struct Case {
        int32_t bits;
        const char* keys;  // in the colour list, from the item shown
        int32_t stored;
    };
    // clang-format off
    const Case cases[] = {
        {16, "",                    24},   // shown as "True Color"
        {24, "key UP\n",            8},
        {1,  "",                    1},
        {4,  "key DOWN\n",          8},
        {8,  "key UP\nkey UP\n",    1},
    };
    // clang-format on
    for (const Case& c : cases) {
        TempDir run{"qv-sheet"};
        SheetRun program(run, 240, 320, {{u"Bits", c.bits}});
        // The Control page's focus starts on the button list; the colour list is next.
        program.Run(ToControlPage() + "key TAB\n" + c.keys + "key RETURN\n");
        EXPECT_EQ(Stored()[u"Bits"], c.stored) << c.bits;
    }
}

TEST_F(OptionsSheet, a_tab_switch_saves_once_and_switching_back_saves_again_and_assigns) {
    SheetRun program(folder, 240, 320, {{u"Horizontal", 100}, {u"Button", 0}});
    program.CountSaves(folder / "config/user.reg");
    // To the Control page; choose "Button 2"; back to the Lens page; cancel.
    program.Run(ToControlPage() + "key DOWN\nkey DOWN\n" + Keys("TAB", 3) +
                "key LEFT\nkey ESCAPE\n");
    ASSERT_EQ(program.saves.size(), 2u);
    EXPECT_EQ(program.saves[0][u"Horizontal"], 98);  // the Lens page, applied on leaving it
    EXPECT_EQ(program.saves[0][u"Button"], 0);
    EXPECT_EQ(program.saves[1][u"Button"], 2);  // the Control page, applied on leaving it
    const std::string machine = ReadWholeFile(folder / "config/machine.reg");
    size_t button2 = machine.find("\\40C2]");
    ASSERT_NE(button2, std::string::npos) << machine;
    EXPECT_NE(machine.find("@=\"\\\"", button2), std::string::npos) << machine;
    EXPECT_EQ(machine.find("@="), machine.find("@=", button2)) << machine;
}

// A list with no selection keeps the record's value: typed text that matches no item, or a
// stored number outside the list; a zoom outside 1..5 becomes 2, so the lens never divides
// by less than 1.
TEST_F(OptionsSheet, a_list_without_a_selection_keeps_the_stored_value) {
    struct Case {
        const char* name;
        Values stored;
        std::string keys;
        std::u16string field;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"typed zoom", {{u"Weight", 3}}, LensFocus(kWeight) + "type 9\n", u"Weight", 3},
        {"stored zoom 0", {{u"Weight", 0}}, "", u"Weight", 2},
        {"stored zoom 9", {{u"Weight", 9}}, "", u"Weight", 2},
        {"typed shape", {{u"Shape", 2}}, LensFocus(kShape) + "type Hexagon\n", u"Shape", 2},
        {"stored shape 7", {{u"Shape", 7}}, "", u"Shape", 7},
        {"typed docking",
         {{u"Docking", 9}, {u"Shape", 3}},
         LensFocus(kDocking) + "type Middle\n",
         u"Docking",
         9},
        {"stored docking 4", {{u"Docking", 4}}, "", u"Docking", 4},
        {"typed button", {{u"Button", 4}}, ToControlPage() + "type Nowhere\n", u"Button", 4},
    };
    for (const Case& c : cases) {
        TempDir run{"qv-sheet"};
        SheetRun program(run, 240, 320, c.stored);
        program.Run(c.keys + "key RETURN\n");
        EXPECT_EQ(Stored()[c.field], c.expected) << c.name;
    }
}

}  // namespace
