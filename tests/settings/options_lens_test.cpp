// A change made in the options sheet shows in the lens at the next stylus move: the real
// program opens the sheet from its HELP menu, the keys change the Lens page, OK closes it,
// and the frame after the next stylus move equals the frame of a program started with the
// same values already stored (and differs from the frame before the change).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/api/registry.h"
#include "platform/host/host.h"
#include "shell/main_window.h"
#include "tests/support/in_process.h"
#include "tests/support/picture.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::Picture;
using qv::test::TempDir;
using Values = std::map<std::u16string, int32_t>;

// The Options item: the HELP button of the menu bar, then the first item of its drop-down.
constexpr char kOpenOptions[] = "down 180 307\nup\nkey DOWN\nkey RETURN\n";
constexpr char kStylus[] = "down 100 150\nmove 130 170\nframe lens\n";

// The frame after the stylus move of a run of `script` with `stored` in a fresh store.
Picture LensFrame(const Values& stored, const std::string& script) {
    TempDir run{"qv-sheet-lens"};
    qv::host::Options options =
        qv::test::HeadlessOptions(240, 320, run / "config", script, run / "frames");
    {
        // The store is written through the registry of a session of its own.
        qv::host::HeadlessSession session(options);
        HKEY key;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Veltrane\\Quorvex", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        for (const auto& [name, value] : stored)
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           4);
        RegCloseKey(key);
    }
    EXPECT_EQ(qv::host::Run(options, WinMain), qv::host::kExitScriptEnded);
    appState = AppState{};
    auto frame = qv::test::ReadPng(run / "frames/lens.png");
    EXPECT_TRUE(frame) << "no frame";
    return frame ? *frame : Picture{};
}

TEST(OptionsSheetLens, a_change_in_the_sheet_shows_at_the_next_stylus_move) {
    struct Case {
        const char* name;
        std::string keys;  // on the Lens page, from the first trackbar
        Values stored;     // what the change stores
    };
    const Case cases[] = {
        {"diamond, zoom 3, outline",
         "key TAB\nkey TAB\nkey TAB\nkey DOWN\nkey TAB\nkey SPACE\nkey TAB\nkey DOWN\nkey DOWN\n",
         {{u"Weight", 3}, {u"Border", 1}, {u"Shape", 3}}},
        {"docked top and bottom",
         "key TAB\nkey TAB\nkey TAB\nkey TAB\nkey TAB\nkey TAB\nkey DOWN\n",
         {{u"Docking", 0}, {u"Shape", 0}}},
    };
    const Picture before = LensFrame({}, kStylus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture changed = LensFrame({}, kOpenOptions + c.keys + "key RETURN\n" + kStylus);
        const Picture expected = LensFrame(c.stored, kStylus);
        EXPECT_EQ(qv::test::FirstDifference(expected, changed), "");
        EXPECT_NE(qv::test::FirstDifference(before, changed), "");
    }
}

}  // namespace
