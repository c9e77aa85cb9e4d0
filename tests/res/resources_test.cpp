// The compiled resources read back through the resource reader: strings, the menu bar,
// menus, accelerators, the icon, the high-resolution marker; then the reader's own rules
// (languages, names, malformed images) over small .res images built here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/api/shell.h"
#include "platform/api/user.h"
#include "platform/core/handles.h"
#include "platform/core/screen.h"
#include "platform/res/res_internal.h"
#include "tests/support/program_module.h"
#include "tests/support/res_image.h"

namespace {

using qv::test::ResImage;

// Copies with memcpy, so the bytes need no particular alignment. An odd last byte is dropped: five
// bytes give two words. A test that cares about the exact length must check it separately.
std::vector<uint16_t> Words(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

class Resources : public qv::test::ProgramModule {};

TEST_F(Resources, ProgramModuleIsTheFirstRegisteredAndOnlyOne) {
    EXPECT_EQ(GetModuleHandleW(nullptr), module);
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
}

TEST_F(Resources, StringsReadBackAsWritten) {
    struct Row {
        UINT id;
        std::u16string text;
    } rows[] = {{1, u"Quorvex"}, {2, u"QUORVEX"}, {103, u"OK"}, {104, u"HELP"}};
    for (const Row& row : rows) {
        WCHAR buffer[100];
        int length = LoadStringW(module, row.id, buffer, 100);
        EXPECT_EQ(std::u16string(buffer), row.text) << "string " << row.id;
        EXPECT_EQ(length, static_cast<int>(row.text.size())) << "string " << row.id;
        // A null instance stands for the program's own module, so it must give the same length as
        // the explicit handle.
        EXPECT_EQ(LoadStringW(nullptr, row.id, buffer, 100), length)
            << "string " << row.id << " from the program's module";
    }
}

TEST_F(Resources, LoadStringTruncatesToTheBufferAndTerminates) {
    WCHAR buffer[8];
    // Fills the buffer with a known character, so that any write beyond the size passed in shows
    // up.
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    // A size of 4 leaves room for three characters and the terminator, and the returned length
    // leaves the terminator out. With a size of 1 below, the terminator alone fits and the length
    // is 0.
    EXPECT_EQ(LoadStringW(module, 1, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Quo");
    EXPECT_EQ(buffer[4], u'x') << "nothing written past the buffer";
    EXPECT_EQ(LoadStringW(module, 1, buffer, 1), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(Resources, LoadStringWithSizeZeroGivesTheStringInPlace) {
    const WCHAR* text = nullptr;
    // With a size of 0 the buffer argument is taken as the address of a pointer, which receives
    // the string's place in the resource. Strings there are stored with a length and no
    // terminator, so `text` must be read together with `length`.
    int length = LoadStringW(module, 104, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(length, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, length), u"HELP");
    // The image size is in bytes and the pointers step in 2-byte characters, hence the division by
    // 2.
    auto* base = reinterpret_cast<const WCHAR*>(qv_resource_data);
    EXPECT_TRUE(text > base && text < base + qv_resource_size / 2) << "points into the image";
}

TEST_F(Resources, UnknownIdsFail) {
    // Starts with text in it, so the zero found in the first place afterwards must have been
    // written by the failed call.
    WCHAR buffer[10] = u"untouched";
    // Strings are stored in blocks of 16, numbered id / 16 + 1. Id 3 falls in block 1, beside
    // strings 1 and 2; 5000 falls in block 313.
    EXPECT_EQ(LoadStringW(module, 3, buffer, 10), 0) << "in a block that exists";
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadStringW(module, 5000, buffer, 10), 0) << "in a block that does not";
    const WCHAR* text = nullptr;
    EXPECT_EQ(LoadStringW(module, 5000, reinterpret_cast<LPWSTR>(&text), 0), 0);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(999), RT_MENU), nullptr);
    // Number 102 exists as a menu and as raw data but not as a dialog: a number counts only
    // together with its type.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
    EXPECT_EQ(LoadAcceleratorsW(module, MAKEINTRESOURCEW(3)), nullptr);
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(130)), nullptr);
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(1)), nullptr) << "an image is not a group";
    EXPECT_TRUE(qv::res::Find(module, RT_RCDATA, MAKEINTRESOURCEW(103)).empty());
    // The address of a local stands for a handle that FindResourceW never gave out. The calls must
    // refuse it rather than read through it; 0x1234 below does the same for a module handle.
    int bogus = 0;
    EXPECT_EQ(LoadResource(module, reinterpret_cast<HRSRC>(&bogus)), nullptr);
    EXPECT_EQ(SizeofResource(module, reinterpret_cast<HRSRC>(&bogus)), 0u);
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(0x1234), 1, buffer, 10), 0);
}

TEST_F(Resources, MenuBarResourceHoldsTheButtonWords) {
    // Two header words and two buttons of seven words make 16 words, the 32 bytes that
    // SizeofResource reports in the next test.
    std::vector<uint16_t> expected = {
        102,    2,                                             // menu id, buttons
        0xFFFE, 40000, TBSTATE_ENABLED, 0x10, 103, 0, NOMENU,  // "OK"
        0xFFFE, 40001, TBSTATE_ENABLED, 0x18, 104, 0, 0,       // "HELP", pop-up 0 of menu 102
    };
    EXPECT_EQ(Words(qv::res::Find(module, RT_RCDATA, MAKEINTRESOURCEW(102))), expected);
}

TEST_F(Resources, RawResourceCallsAgreeWithFind) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(102), RT_RCDATA);
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module, found);
    std::span<const uint8_t> bytes = qv::res::Find(module, RT_RCDATA, MAKEINTRESOURCEW(102));
    // Compares addresses, not contents: both routes must lead to the same bytes in the image,
    // without a copy.
    EXPECT_EQ(LockResource(loaded), bytes.data());
    EXPECT_EQ(SizeofResource(module, found), 32u);
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(105), RT_DIALOG), nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(106), RT_DIALOG), nullptr);
}

// Prints a menu as "Help{32774 Options,-,32772 Content,40002 About}".
std::string Describe(const std::vector<qv::res::MenuItem>& items) {
    // Calls itself for a pop-up's items, so nested menus print as nested braces. A pop-up prints
    // without an id, and separators print as a dash whatever their id or text.
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += ",";
        std::string text(item.text.begin(), item.text.end());
        if (item.flags & MF_POPUP)
            out += text + "{" + Describe(item.items) + "}";
        else if (item.flags & MF_SEPARATOR)
            out += "-";
        else
            out += std::to_string(item.id) + " " + text;
    }
    return out;
}

TEST_F(Resources, MenusParseToTheirPopUps) {
    struct Row {
        int id;
        std::string expected;
    } rows[] = {
        {102, "Help{32774 Options,-,32772 Content,40002 About}"},
        {138, "Context{32775 Exit,-,32776 Capture Foreground,32777 Capture Background}"},
    };
    for (const Row& row : rows) {
        std::vector<qv::res::MenuItem> items;
        ASSERT_TRUE(
            qv::res::ParseMenu(qv::res::Find(module, RT_MENU, MAKEINTRESOURCEW(row.id)), items))
            << "menu " << row.id;
        EXPECT_EQ(Describe(items), row.expected) << "menu " << row.id;
    }
}

// A pop-up has flags and text but no id word; an ordinary item has its id between the two. MF_END,
// 0x80, marks the last item of its level, so in `good` the pop-up closes the bar and item 7 closes
// the pop-up.
TEST(ParseMenu, RejectsTruncatedAndUnendedTemplates) {
    // Header, then pop-up "A" (MF_POPUP | MF_END) holding one item 7 "B" (MF_END).
    std::vector<uint16_t> good = {0, 0, 0x90, u'A', 0, 0x80, 7, u'B', 0};
    std::vector<qv::res::MenuItem> items;
    // The span borrows the vector's memory, so the vector must outlive the parse call that uses
    // it.
    auto bytes = [](const std::vector<uint16_t>& w) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(w.data()), w.size() * 2);
    };
    ASSERT_TRUE(qv::res::ParseMenu(bytes(good), items));
    EXPECT_EQ(Describe(items), "A{7 B}");
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint16_t> shorter(good.begin(), good.begin() + cut);
        EXPECT_FALSE(qv::res::ParseMenu(bytes(shorter), items)) << "cut to " << cut << " words";
        // `items` still holds the menu from the successful parse on the first round, so this shows
        // that a refused template clears the output.
        EXPECT_TRUE(items.empty());
    }
    // The same words without either 0x80 mark: the reader keeps expecting another item and runs
    // into the end.
    std::vector<uint16_t> unended = {0, 0, 0x10, u'A', 0, 0x00, 7, u'B', 0};
    EXPECT_FALSE(qv::res::ParseMenu(bytes(unended), items));
}

// Our own desktop keys sit in a table of their own, so that table 2 stays as it is.
TEST_F(Resources, TheDesktopKeysTableMapsEscCtrlCIAndThePlusAndMinusKeys) {
    // `v` is 1 | 2 = 3, the flags common to all eight keys, and `end` marks the last entry, whose
    // flags become 0x83. An entry is four words: flags, key, command, padding. Modifiers must
    // match exactly, so = and + need an entry each though they share key 0xBB.
    const uint16_t v = FVIRTKEY | FNOINVERT, end = 0x80;
    // clang-format off
    std::vector<uint16_t> expected = {
        // flags               key   command
        v,                     0x1B, 40000, 0,  // Esc: CMD_OK, as Ctrl+Q
        v | FCONTROL,          'C',  40100, 0,  // Ctrl+C: copy
        v,                     'I',  40101, 0,  // I: invert
        v,                     0xBB, 40102, 0,  // =: zoom in
        v | FSHIFT,            0xBB, 40102, 0,  // +: zoom in
        v,                     0x6B, 40102, 0,  // keypad +
        v,                     0xBD, 40103, 0,  // -: zoom out
        uint16_t(v | end),     0x6D, 40103, 0,  // keypad -
    };
    // clang-format on
    EXPECT_EQ(Words(qv::res::Find(module, RT_ACCELERATOR, MAKEINTRESOURCEW(140))), expected);
}

TEST_F(Resources, AcceleratorsKeepTheirFlagsWithTheEndMark) {
    std::vector<uint16_t> raw = Words(qv::res::Find(module, RT_ACCELERATOR, MAKEINTRESOURCEW(2)));
    // 0x0B is FVIRTKEY 1, FNOINVERT 2 and FCONTROL 8; 0x8B adds the end mark 0x80.
    std::vector<uint16_t> expected = {0x0B, 0x41, 40002, 0, 0x8B, 0x51, 40000, 0};
    EXPECT_EQ(raw, expected) << "8-byte entries: flags, key, id, padding";

    HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(2));
    const std::vector<ACCEL>* entries = qv::res::AcceleratorEntries(table);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].fVirt, FVIRTKEY | FNOINVERT | FCONTROL);
    EXPECT_EQ((*entries)[0].key, 0x41);
    EXPECT_EQ((*entries)[0].cmd, 40002);
    // The end mark stays in `fVirt` after loading, so code comparing flags has to allow for 0x80
    // on the last entry.
    EXPECT_EQ((*entries)[1].fVirt, 0x80 | FVIRTKEY | FNOINVERT | FCONTROL);
    EXPECT_EQ((*entries)[1].key, 0x51);
    EXPECT_EQ((*entries)[1].cmd, 40000);
    // Counted while the table is alive, so destroying it must lower the number by exactly one. The
    // handle is stale from then on, and a second destroy must fail.
    size_t live = qv::Handles().Live(qv::Kind::Accel);
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_EQ(qv::Handles().Live(qv::Kind::Accel), live - 1);
    EXPECT_EQ(qv::res::AcceleratorEntries(table), nullptr);
    EXPECT_FALSE(DestroyAcceleratorTable(table)) << "a stale table";
}

TEST_F(Resources, IconGroupHoldsThree24BitImagesAndAn8BitOne) {
    std::span<const uint8_t> group = qv::res::Find(module, RT_GROUP_ICON, MAKEINTRESOURCEW(129));
    // A 6-byte header and four entries of 14 bytes are 62 bytes; the loop below reads that far, so
    // a shorter group must stop the test.
    ASSERT_GE(group.size(), 6u + 4 * 14);
    std::vector<uint16_t> header = Words(group.first(6));
    EXPECT_EQ(header, (std::vector<uint16_t>{0, 1, 4})) << "reserved, type icon, count";
    std::vector<std::string> images;
    for (int i = 0; i < 4; ++i) {
        // In an entry, width and height are bytes 0 and 1, the bit depth is the word at 6 and the
        // id of the RT_ICON resource the word at 12. Entry 1 starts at 6 + 14 = 20.
        const uint8_t* e = group.data() + 6 + i * 14;
        uint16_t bits, id;
        std::memcpy(&bits, e + 6, 2);
        std::memcpy(&id, e + 12, 2);
        images.push_back(std::to_string(e[0]) + "x" + std::to_string(e[1]) + "x" +
                         std::to_string(bits));
        EXPECT_FALSE(qv::res::Find(module, RT_ICON, MAKEINTRESOURCEW(id)).empty())
            << "image " << id << " of the group";
    }
    EXPECT_EQ(images, (std::vector<std::string>{"64x64x24", "48x48x24", "32x32x24", "16x16x8"}));
}

// The icon keeps its size to the eye: 32 pixels at 96 dpi, 32 * dpi / 96 on other screens,
// or the nearest image the group has (the larger of two as near).
TEST_F(Resources, TheIconsSizeFollowsTheScreensResolution) {
    struct Row {
        int dpi;
        int size;
    } rows[] = {{96, 32}, {120, 48}, {144, 48}, {168, 64}, {192, 64}, {288, 64}, {48, 16}};
    // At 120 dpi the wanted size is 32 * 120 / 96 = 40, as far from 32 as from 48, so 48 wins; at
    // 168 it is 56, between 48 and 64, and 64 wins. At 288 it is 96, beyond the largest image,
    // which is 64.
    for (const Row& row : rows) {
        qv::Screen screen(8, 8);
        screen.SetDpi(row.dpi);
        qv::SetCurrentScreen(&screen);
        // Without the reset the icon decoded for the previous resolution would be found again. The
        // reset also drops the module, so it is registered anew and `module` takes the new handle.
        qv::res::ResetState();  // icons are kept per module
        module = qv::res::RegisterModule(qv_resource_data, qv_resource_size);
        const qv::res::IconImage* image =
            qv::res::IconImageOf(LoadIconW(module, MAKEINTRESOURCEW(129)));
        ASSERT_NE(image, nullptr) << row.dpi;
        EXPECT_EQ(image->width, row.size) << row.dpi << " dpi";
        EXPECT_EQ(image->height, row.size) << row.dpi << " dpi";
        // `screen` ends with this round of the loop, so the global pointer to it must be cleared
        // first.
        qv::SetCurrentScreen(nullptr);
    }
}

TEST_F(Resources, LoadIconDecodesTheLargeImageWithItsMask) {
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(129));
    const qv::res::IconImage* image = qv::res::IconImageOf(icon);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 32);
    ASSERT_EQ(image->height, 32);
    // Mask and colours are stored row by row from the top, so (13, 3) is element 3 * 32 + 13 =
    // 109.
    auto at = [&](int x, int y) { return size_t(y) * 32 + x; };
    EXPECT_TRUE(image->mask[at(0, 0)]) << "rounded corners are transparent";
    EXPECT_TRUE(image->mask[at(31, 31)]);
    EXPECT_FALSE(image->mask[at(16, 0)]) << "the background square is not";
    EXPECT_FALSE(image->mask[at(13, 13)]);
    // The glass is lighter than the ring that surrounds it.
    auto brightness = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
    EXPECT_GT(brightness(image->colour[at(13, 13)]), 600u);
    EXPECT_LT(brightness(image->colour[at(13, 3)]), 300u) << "the ring, above the centre";
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(129)), icon) << "icons are shared";
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_NE(qv::res::IconImageOf(icon), nullptr) << "a shared icon outlives DestroyIcon";
}

TEST_F(Resources, HighResolutionMarkerIsOneWordOfOne) {
    std::span<const uint8_t> marker = qv::res::Find(module, u"CEUX", u"HI_RES_AWARE");
    EXPECT_EQ(Words(marker), std::vector<uint16_t>{1});
    EXPECT_EQ(marker.size(), 2u);
    // Equal addresses show that the other spelling finds the very same resource.
    EXPECT_EQ(qv::res::Find(module, u"ceux", u"Hi_Res_Aware").data(), marker.data())
        << "names match without regard to case";
}

// Resource 5 has its 1033 entry second, so taking the first would give 1 instead of 2. Resource 6
// has no 1033 entry, so its first, 3, is the answer. A name such as "#5" means the number 5. The
// single data byte tells which entry was found.
TEST(ResReader, PrefersLanguage1033ElseTakesTheFirst) {
    qv::res::ResetState();
    ResImage image;
    image.Add(10, u"", 5, u"", 1031, {1});
    image.Add(10, u"", 5, u"", 1033, {2});
    image.Add(10, u"", 6, u"", 1031, {3});
    image.Add(10, u"", 6, u"", 1036, {4});
    image.Add(10, u"", 0, u"NAMED", 1033, {5});
    HINSTANCE module = qv::res::RegisterModule(image.Bytes().data(), image.Bytes().size());
    ASSERT_NE(module, nullptr);
    struct Row {
        LPCWSTR name;
        int expected;
    } rows[] = {{MAKEINTRESOURCEW(5), 2},
                {MAKEINTRESOURCEW(6), 3},
                {u"#5", 2},
                {u"named", 5},
                {u"NAMED", 5},
                {u"#6", 3}};
    for (const Row& row : rows) {
        std::span<const uint8_t> found = qv::res::Find(module, RT_RCDATA, row.name);
        ASSERT_EQ(found.size(), 1u) << "row expecting " << row.expected;
        EXPECT_EQ(found[0], row.expected);
    }
    qv::res::ResetState();
}

TEST(ResReader, RejectsMalformedImages) {
    qv::res::ResetState();
    ResImage image;
    image.Add(10, u"", 5, u"", 1033, {1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> good = image.Bytes();
    ASSERT_NE(qv::res::RegisterModule(good.data(), good.size()), nullptr);
    // Every cut inside the second entry leaves a header or data that runs past the end.
    for (size_t cut = 33; cut < good.size() - 2; ++cut)
        EXPECT_EQ(qv::res::RegisterModule(good.data(), cut), nullptr) << "cut to " << cut;
    std::vector<uint8_t> huge = good;
    // The size is stored low byte first, so 6 turns into 0x7F0000FF.
    huge[32] = 0xFF;  // data size of the second entry far past the end
    huge[35] = 0x7F;
    EXPECT_EQ(qv::res::RegisterModule(huge.data(), huge.size()), nullptr);
    // One spare byte lets the same content start at an odd address, so the address is the one
    // thing that differs from the image accepted above.
    std::vector<uint8_t> unaligned(good.size() + 1);
    std::memcpy(unaligned.data() + 1, good.data(), good.size());
    EXPECT_EQ(qv::res::RegisterModule(unaligned.data() + 1, good.size()), nullptr)
        << "strings are handed out in place, so the image must be aligned";
    qv::res::ResetState();
    // After the reset there is no program module left for a null name to stand for.
    EXPECT_EQ(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
