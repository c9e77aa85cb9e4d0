// The hardware button assignment over a real machine.reg in a temporary folder: the seeded
// button keys, the list of names with its placeholders, which button the shell says holds
// the program, the give-back and the write of AssignAppButton, the hot-key passes, and the
// built-in modules they go through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/registry/registry_internal.h"
#include "platform/shell/shell_internal.h"
#include "settings/app_button.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;

// Gets the running executable's path from the /proc link. readlink adds no terminator, so the
// string is built from the returned length, and a failure (-1) gives an empty string.
std::u16string SelfPath() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return qv::ToUtf16(std::string(path, length > 0 ? static_cast<size_t>(length) : 0));
}

// The value as stored, or nothing.
struct Stored {
    // A default-made Stored, written {} in the expected lists, stands for a value that is absent.
    // This differs from an empty text, which is present and holds two zero bytes.
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
    // Type and bytes both count, so the same text stored as REG_SZ and as REG_EXPAND_SZ compares
    // unequal.
    bool operator==(const Stored&) const = default;
};

// Lays the text out as registry bytes: two per UTF-16 unit, then a two-byte terminator. For
// example u"ab" gives 6 bytes and u"" gives 2.
std::vector<BYTE> TextBytes(std::u16string_view text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.data());
    std::vector<BYTE> bytes(p, p + text.size() * 2);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

Stored Text(std::u16string_view text, DWORD type = REG_SZ) {
    return {true, type, TextBytes(text)};
}

// A combo box stand-in that keeps the texts added to it.
std::vector<std::u16string>* addedItems = nullptr;
// Answers CB_ADDSTRING with the index of the new item, as a real combo box does. addedItems must
// point at a live vector before that message arrives, which ListAll sees to.
LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CB_ADDSTRING) {
        addedItems->push_back(reinterpret_cast<LPCWSTR>(lParam));
        return static_cast<LRESULT>(addedItems->size() - 1);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test its own folder, session and machine.reg, with helpers that go through the
// registry calls, so that what the settings code wrote can be compared value by value.
class AppButton : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok()) << session.error();
        // appState is a global that outlives a test, so it is reset here to keep a Button set by
        // an earlier test from leaking into this one.
        appState = AppState{};
        appState.instance = session.Instance();
        appState.screenWidth = 240;
        appState.screenHeight = 320;
    }

    // The button number indexes appButtonKeys directly, 1 to 5. A missing key and a missing value
    // both come back as the default Stored, and so does the failed query of a value longer than
    // the buffer, as far as present and data go.
    static Stored Read(int button, LPCWSTR name) {
        HKEY key;
        Stored stored;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, appButtonKeys[button], 0, 0, &key) != 0)
            return stored;
        BYTE data[2048];
        DWORD size = sizeof data;
        if (RegQueryValueExW(key, name, nullptr, &stored.type, data, &size) == 0) {
            stored.present = true;
            stored.data.assign(data, data + size);
        }
        RegCloseKey(key);
        return stored;
    }

    // Creates the key when it is not there yet, so a test can write without listing first. An
    // existing value of that name is replaced, type included.
    static void Write(int button, LPCWSTR name, const Stored& value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, appButtonKeys[button], 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        RegSetValueExW(key, name, 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
        RegCloseKey(key);
    }

    // Needs the key to exist, but not the value: the result of the delete is ignored.
    static void Erase(int button, LPCWSTR name) {
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, appButtonKeys[button], 0, 0, &key), 0);
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }

    // Goes the way the program does: the choice is put into the settings first, because
    // AssignAppButton takes no argument and reads it from there.
    static void Assign(int32_t button) {
        appState.settings.Button = button;
        AssignAppButton();
    }

    // Each button's default value, 1..5.
    static std::vector<Stored> Commands() {
        std::vector<Stored> commands;
        // Buttons count from 1 but the vector from 0, so button 3's command is element 2 of the
        // expected lists.
        for (int button = 1; button <= 5; ++button)
            commands.push_back(Read(button, u""));
        return commands;
    }

    std::vector<std::u16string> ListAll() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ListProc;
        windowClass.lpszClassName = u"TestList";
        // The result is ignored because a test may call ListAll twice, and the class is then
        // already registered.
        RegisterClassW(&windowClass);
        HWND list = CreateWindowExW(0, u"TestList", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                    nullptr);
        std::vector<std::u16string> items;
        // Must be set before the first ListAppButton call, since ListProc appends through this
        // pointer. The vector belongs to this call, so the window is destroyed before it returns.
        addedItems = &items;
        for (int button = 1; button <= 5; ++button)
            ListAppButton(appButtonKeys[button], list);
        DestroyWindow(list);
        return items;
    }

    // Declared before session, which is built from its path. Members are destroyed in reverse
    // order, so the session ends while the folder object still exists.
    TempDir folder{"qv-buttons"};
    qv::host::HeadlessSession session{qv::test::HeadlessOptions(240, 320, folder / "config")};
    // Built from the test executable's own path, because that is the running module here. It
    // therefore differs from the quorvex commands that tests plant as already held.
    const Stored ourCommand = Text(u"\"" + SelfPath() + u"\"");
    // REG_EXPAND_SZ rather than REG_SZ, so a give-back that copied the bytes but not the type
    // would fail the comparison.
    const Stored factory = Text(u"/usr/bin/xcalc -geometry 100x100", REG_EXPAND_SZ);
};

TEST_F(AppButton, machine_store_is_seeded_with_five_named_buttons_on_first_use) {
    EXPECT_EQ(ListAll(),
              (std::vector<std::u16string>{u"Super+Shift+F1", u"Super+Shift+F2", u"Super+Shift+F3",
                                           u"Super+Shift+F4", u"Super+Shift+F5"}));
    for (int button = 1; button <= 5; ++button) {
        // The digit is added as a character: button 3 gives u'0' + 3, hence "Super+Shift+F3".
        std::u16string key =
            u"Super+Shift+F" + std::u16string(1, static_cast<char16_t>(u'0' + button));
        EXPECT_EQ(Read(button, u"Key"), Text(key)) << button;
        // ResetCmd is seeded as a present, empty text, while the default value below is not
        // created at all.
        EXPECT_EQ(Read(button, u"ResetCmd"), Text(u"")) << button;
        EXPECT_FALSE(Read(button, u"").present) << button;
    }
    const std::string file = ReadWholeFile(folder / "config/machine.reg");
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C5]"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("\"Key\"=\"Super+Shift+F5\""), std::string::npos) << file;
}

TEST_F(AppButton, a_user_edit_of_the_keys_survives_and_is_not_seeded_again) {
    Write(2, u"Key", Text(u"Ctrl+Alt+M"));
    Erase(4, u"Name");
    // Drops the loaded state, so the reads below come from the file again. That shows the edits
    // were saved and that seeding does not fill the gap left by the erased "Name".
    qv::registry::ResetState();
    EXPECT_EQ(Read(2, u"Key"), Text(u"Ctrl+Alt+M"));
    EXPECT_FALSE(Read(4, u"Name").present);
}

// The list shows each button's key as it is now: a name the platform made follows a changed
// "Key" (losing a mark made for the old key), keeps the launcher's mark while the key stays,
// and a name of the user's own stays as it is.
TEST_F(AppButton, names_follow_a_changed_key_and_keep_a_mark_for_the_same_key) {
    struct Case {
        // nameBefore and key are written to the store, and nameAfter is the text the list must
        // then show. Button 4 covers the form "Button 4 (Super+F4)", which shrinks to the bare key
        // even though the key is the same.
        std::u16string nameBefore;
        std::u16string key;
        std::u16string nameAfter;
    };
    // clang-format off
    const Case cases[] = {
        {u"Super+Shift+F1",            u"Ctrl+Alt+M",     u"Ctrl+Alt+M"},
        {u"Super+Shift+F2 (taken)",    u"Ctrl+Alt+N",     u"Ctrl+Alt+N"},
        {u"Super+Shift+F3 (taken)",    u"Super+Shift+F3", u"Super+Shift+F3 (taken)"},
        {u"Button 4 (Super+F4)",       u"Super+F4",       u"Super+F4"},
        {u"Magnifier",                 u"Ctrl+Alt+Q",     u"Magnifier"},
    };
    // clang-format on
    ListAll();  // seeds the store
    for (int button = 1; button <= 5; ++button) {
        Write(button, u"Name", Text(cases[button - 1].nameBefore));
        Write(button, u"Key", Text(cases[button - 1].key));
    }
    qv::registry::ResetState();
    std::vector<std::u16string> expected;
    for (const Case& c : cases)
        expected.push_back(c.nameAfter);
    EXPECT_EQ(ListAll(), expected);
}

// Item k stands for button k even when a key is missing or has no readable "Name".
TEST_F(AppButton, list_gives_every_button_an_item_at_its_own_position) {
    // Written in capitals on purpose: it replaces the seeded "Name", as value names ignore case,
    // and the list shows "Calendar".
    Write(1, u"NAME", Text(u"Calendar"));
    Erase(2, u"Name");
    Write(2, u"Junk", {true, REG_BINARY, std::vector<BYTE>(300, 0x41)});  // over-long, first
    // Comes after the 300-byte value in the key, and the expected item is still the placeholder
    // "Button 2", not this text.
    Write(2, u"Name", Text(u"Never seen"));
    Erase(5, u"Name");
    // The type is not what makes a name readable: terminated text stored as REG_BINARY is listed
    // like any other.
    Write(3, u"Name", {true, REG_BINARY, TextBytes(u"Binary name")});
    // Key 40C4 missing altogether: only a file without it can show that.
    std::string file = ReadWholeFile(folder / "config/machine.reg");
    size_t start = file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C4]");
    ASSERT_NE(start, std::string::npos);
    // The section runs up to the next header. If it were the last one, find would give npos and
    // the erase would run to the end of the file.
    size_t end = file.find("[", start + 1);
    file.erase(start, end - start);
    qv::test::WriteWholeFile(folder / "config/machine.reg", file);
    qv::registry::ResetState();

    EXPECT_EQ(ListAll(), (std::vector<std::u16string>{u"Calendar", u"Button 2", u"Binary name",
                                                      u"Button 4", u"Button 5"}));
}

TEST_F(AppButton, shell_finds_the_button_whose_program_file_is_quorvex) {
    struct Case {
        std::u16string command;
        // The answer is the key code 0xC0 plus the button number, so 0xC3 is button 3, and 0 means
        // no button. The cases show that only the program's file name counts, with case, folder
        // and an .exe ending ignored and arguments left out.
        BYTE expected;
    };
    // clang-format off
    const Case cases[] = {
        {u"\"/usr/local/bin/quorvex\"",        0xC3},
        {u"/opt/Quorvex.EXE --x",              0xC3},
        {u"\"/home/a b/QUORVEX\" -v",          0xC3},
        {u"quorvex",                           0xC3},
        {u"\\Windows\\Quorvex.exe",            0xC3},
        {u"\"/usr/bin/quorvex-keys\"",         0},
        {u"/usr/bin/xterm quorvex",            0},
        {u"/usr/bin/notquorvex",               0},
        {u"\"\" quorvex",                      0},
        {u"",                                  0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case overwrites button 3 while the other buttons hold no command, so the answer
        // depends on this text alone.
        Write(3, u"", Text(c.command));
        EXPECT_EQ(SHGetAppKeyAssoc(u"Quorvex.exe"), c.expected) << qv::ToUtf8(c.command);
    }
    Write(3, u"", Text(u"/usr/bin/xterm"));
    Write(5, u"", Text(u"/usr/bin/quorvex"));
    EXPECT_EQ(SHGetAppKeyAssoc(u"Quorvex.exe"), 0xC5);
}

TEST_F(AppButton, held_by_two_and_set_to_none_gives_button_two_its_factory_command) {
    Write(2, u"ResetCmd", factory);
    Write(2, u"", Text(u"\"/usr/local/bin/quorvex\""));
    Write(4, u"", Text(u"/usr/bin/xterm"));
    Assign(0);
    // Button 4 keeps xterm, because a give-back touches the button that holds the program and no
    // other.
    EXPECT_EQ(Commands(), (std::vector<Stored>{{}, factory, {}, Text(u"/usr/bin/xterm"), {}}));
    EXPECT_EQ(qv::shell::HotKeys().size(), 15u);  // both passes still ran
}

// Only the five button keys count: a sixth key holding the program is not the shell's
// answer, so nothing is given back.
TEST_F(AppButton, a_key_beyond_the_five_is_not_an_answer) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C6", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // This command would match on one of the five buttons, as the case table above shows, so the
    // key's number is all that rules it out.
    const std::vector<BYTE> held = TextBytes(u"quorvex");
    RegSetValueExW(key, u"", 0, REG_SZ, held.data(), static_cast<DWORD>(held.size()));
    RegSetValueExW(key, u"ResetCmd", 0, REG_SZ, factory.data.data(),
                   static_cast<DWORD>(factory.data.size()));
    RegCloseKey(key);
    EXPECT_EQ(SHGetAppKeyAssoc(u"Quorvex.exe"), 0);
    Assign(0);
    EXPECT_EQ(Commands(), (std::vector<Stored>{{}, {}, {}, {}, {}}));
}

TEST_F(AppButton, held_by_three_and_set_to_three_ends_with_our_command_on_three) {
    Write(3, u"ResetCmd", factory);
    Write(3, u"", Text(u"\"/usr/local/bin/quorvex\""));
    // The give-back has to come before the write. In the other order the factory command would
    // overwrite ours on button 3.
    Assign(3);
    EXPECT_EQ(Commands(), (std::vector<Stored>{{}, {}, ourCommand, {}, {}}));
}

TEST_F(AppButton, held_by_none_and_set_to_one_writes_only_button_one) {
    // Button 2 has a factory command ready but runs another program, so it must not be reset.
    Write(2, u"ResetCmd", factory);
    Write(2, u"", Text(u"/usr/bin/xterm"));
    Assign(1);
    EXPECT_EQ(Commands(), (std::vector<Stored>{ourCommand, Text(u"/usr/bin/xterm"), {}, {}, {}}));
    // Exactly a quote, the path and a quote, terminated, as REG_SZ.
    std::vector<BYTE> expected = TextBytes(u"\"" + SelfPath() + u"\"");
    EXPECT_EQ(Read(1, u"").data, expected);
    EXPECT_EQ(Read(1, u"").type, static_cast<DWORD>(REG_SZ));
}

TEST_F(AppButton, a_button_number_out_of_range_writes_nothing_and_still_gives_back) {
    Write(1, u"ResetCmd", factory);
    Write(1, u"", Text(u"quorvex"));
    // The first round gives button 1 back. The later rounds find no holder, so the factory command
    // must simply stay.
    for (int32_t button : {-1, 6, 9}) {
        Assign(button);
        EXPECT_EQ(Commands(), (std::vector<Stored>{factory, {}, {}, {}, {}})) << button;
    }
}

TEST_F(AppButton, a_factory_command_that_cannot_be_read_leaves_the_button_as_it_was) {
    Erase(2, u"ResetCmd");
    Write(2, u"", Text(u"quorvex"));
    Assign(4);
    // With no ResetCmd to copy, button 2 keeps its command, and the failed give-back does not stop
    // the write to button 4.
    EXPECT_EQ(Commands(), (std::vector<Stored>{{}, Text(u"quorvex"), {}, ourCommand, {}}));
}

TEST_F(AppButton, both_passes_register_the_fifteen_key_codes_with_the_windows_key) {
    // A registration of one code held elsewhere is taken over through UnregisterFunc1.
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_WIN, 0xC4));
    Assign(2);
    std::vector<int> ids;
    for (const qv::shell::HotKey& hotKey : qv::shell::HotKeys()) {
        EXPECT_EQ(hotKey.window, nullptr);
        EXPECT_EQ(hotKey.modifiers, static_cast<UINT>(MOD_WIN));
        EXPECT_EQ(hotKey.key, static_cast<UINT>(hotKey.id));
        ids.push_back(hotKey.id);
    }
    std::vector<int> expected;
    // 193 to 207 is 0xC1 to 0xCF, fifteen codes. Comparing whole vectors also checks the order and
    // catches a code registered twice.
    for (int code = 193; code <= 207; ++code)
        expected.push_back(code);
    EXPECT_EQ(ids, expected);
    // Any library handle opened during the passes must have been freed by now.
    EXPECT_EQ(qv::Handles().Live(qv::Kind::Library), 0u);
}

TEST_F(AppButton, core_library_is_built_in_and_names_its_entry) {
    // Module names ignore case and may leave out ".dll", as the second load below shows, but a
    // partial ending such as "coredll.dl" is refused.
    HMODULE core = LoadLibraryW(u"COREDLL.DLL");
    ASSERT_NE(core, nullptr);
    EXPECT_NE(GetProcAddressW(core, u"UnregisterFunc1"), nullptr);
    EXPECT_EQ(GetProcAddressW(core, u"unregisterfunc1"), nullptr);  // entries keep their case
    EXPECT_EQ(GetProcAddressW(core, u"RegisterFunc1"), nullptr);
    HMODULE again = LoadLibraryW(u"coredll");
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(LoadLibraryW(u"ole32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"coredll.dl"), nullptr);
    EXPECT_TRUE(FreeLibrary(core));
    // Each load gives a handle of its own that can be freed once. Freeing core ends its lookups
    // but leaves again valid, which is why the last FreeLibrary still succeeds.
    EXPECT_FALSE(FreeLibrary(core));
    EXPECT_EQ(GetProcAddressW(core, u"UnregisterFunc1"), nullptr);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(AppButton, module_file_name_is_the_running_executable_and_a_short_buffer_cuts_it) {
    const std::u16string self = SelfPath();
    WCHAR buffer[MAX_PATH];
    // A longer path would be cut, and the full-length checks below would then say nothing about
    // the function.
    ASSERT_LT(self.size(), static_cast<size_t>(MAX_PATH));
    EXPECT_EQ(GetModuleFileNameW(appState.instance, buffer, MAX_PATH), self.size());
    EXPECT_EQ(std::u16string(buffer), self);
    // A null module means the running executable as well. With room for 5 units the call returns
    // 5, the buffer size, and stores 4 characters and the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(std::u16string(buffer), self.substr(0, 4));
}

// Blanks separate pieces and runs of them collapse, while quotes hold a piece together. Shell
// characters such as ; and $( ) stay plain text. A backslash escapes a quote or another backslash,
// so a\"b gives a"b, yet those in \Windows\Calc.exe are kept. An empty program name gives no
// pieces, even with an argument after it.
TEST(CommandLine, splits_a_quoted_program_then_plain_arguments) {
    using Pieces = std::vector<std::u16string>;
    struct Case {
        std::u16string line;
        Pieces pieces;
    };
    // clang-format off
    const Case cases[] = {
        {u"\"/opt/my apps/quorvex\"",          {u"/opt/my apps/quorvex"}},
        {u"  /usr/bin/xterm  -e   top ",       {u"/usr/bin/xterm", u"-e", u"top"}},
        {u"/bin/echo \"a b\" c;d $(id) `x`",   {u"/bin/echo", u"a b", u"c;d", u"$(id)", u"`x`"}},
        {u"\\Windows\\Calc.exe",               {u"\\Windows\\Calc.exe"}},
        {u"/bin/echo a\\\"b \"c\\\\\" d",        {u"/bin/echo", u"a\"b", u"c\\", u"d"}},
        {u"",                                  {}},
        {u"   ",                               {}},
        {u"\"\" arg",                          {}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(qv::shell::SplitCommandLine(c.line), c.pieces) << qv::ToUtf8(c.line);
}

}  // namespace
