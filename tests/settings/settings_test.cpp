// LoadSettings and SaveSettings over a real store in a temporary folder: defaults, which
// stored values count as read, the save's nine values, and a writer killed mid-save.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry/registry_internal.h"
#include "settings/settings.h"
#include "tests/support/temp_dir.h"

// Checks loading and saving of the lens settings through the real registry code, over a store file
// in a temporary folder. The fixture points the registry at that folder and sets a 240 x 320
// screen; a test then plants values or fills appState.settings, runs LoadSettings or SaveSettings,
// and compares the record, the enumerated values or the text of user.reg. Registry state and
// appState are global, so ResetState stands between writing and loading where the load has to come
// from the file. The last test lets a separate process do the writing and kills it.
extern char** environ;

// Stands outside the unnamed namespace so that gtest's templates find it by the argument type. A
// field added to LensSettings has to be added here too, or a difference in it goes unnoticed.
bool operator==(const LensSettings& a, const LensSettings& b) {
    return a.Vertical == b.Vertical && a.Horizontal == b.Horizontal && a.Weight == b.Weight &&
           a.Shape == b.Shape && a.Border == b.Border && a.Button == b.Button &&
           a.Docking == b.Docking && a.TapNHold == b.TapNHold && a.Bits == b.Bits;
}

std::ostream& operator<<(std::ostream& out, const LensSettings& s) {
    return out << "{Vertical " << s.Vertical << ", Horizontal " << s.Horizontal << ", Weight "
               << s.Weight << ", Shape " << s.Shape << ", Border " << s.Border << ", Button "
               << s.Button << ", Docking " << s.Docking << ", TapNHold " << s.TapNHold << ", Bits "
               << s.Bits << "}";
}

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::test::WriteWholeFile;

using Bytes = std::vector<BYTE>;

// Lowest byte first, as a REG_DWORD lies in memory: 110 becomes 6E 00 00 00.
Bytes Dword(uint32_t value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

constexpr LPCWSTR kKey = u"SOFTWARE\\Veltrane\\Quorvex";
const char16_t* const kOrder[] = {u"Horizontal", u"Vertical", u"Weight", u"Shape", u"Border",
                                  u"TapNHold",   u"Docking",  u"Button", u"Bits"};

// Start-up defaults on a 240 x 320 screen, in LensSettings order.
constexpr LensSettings kDefaults = {160, 120, 2, 1, 0, 0, 9, 0, 24};

class Settings : public testing::Test {
protected:
    void SetUp() override {
        configDir = folder.path() + "/quorvex";
        qv::registry::SetConfigDir(configDir);
        qv::registry::ResetState();
        // The start-up position of the lens is derived from the screen size, so it has to be set
        // before a test calls LoadSettings.
        appState.screenWidth = 240;
        appState.screenHeight = 320;
    }
    // The registry state outlives the fixture; without this the next test could see the keys of
    // this one.
    void TearDown() override { qv::registry::ResetState(); }

    // Writes one raw value with any type and length, which SaveSettings cannot do. A failed ASSERT
    // leaves only this function; the test itself goes on.
    void Store(LPCWSTR name, DWORD type, const Bytes& data) {
        HKEY key = nullptr;
        WCHAR noClass[] = u"";
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, noClass, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    std::string UserFile() const { return configDir + "/user.reg"; }
    // Drops both the state in memory and the files, so the next load is a first run again.
    void ForgetStore() {
        qv::registry::ResetState();
        std::filesystem::remove_all(configDir);
    }
    // The names and numbers of the key's values, in the order the store keeps them.
    std::vector<std::pair<std::u16string, uint32_t>> StoredValues() {
        std::vector<std::pair<std::u16string, uint32_t>> values;
        HKEY key = nullptr;
        // A missing key gives an empty list, not a failure.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, 0, &key) != ERROR_SUCCESS)
            return values;
        for (DWORD index = 0;; ++index) {
            WCHAR name[260];
            BYTE data[260];
            // Both sizes are in-out: the call replaces them with the actual lengths, so they are
            // set to the full buffer again for each value.
            DWORD nameSize = 260, dataSize = 260, type = 0;
            if (RegEnumValueW(key, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
                ERROR_SUCCESS)
                break;
            EXPECT_EQ(type, DWORD{REG_DWORD});
            EXPECT_EQ(dataSize, 4u);
            // nameSize now counts the characters without the terminator. The top byte is widened
            // to unsigned first, because shifting it as an int could reach the sign bit.
            values.emplace_back(
                std::u16string(name, nameSize),
                data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
        }
        RegCloseKey(key);
        return values;
    }

    TempDir folder;
    std::string configDir;
};

TEST_F(Settings, FirstRunKeepsTheDefaultsAndCreatesTheKeyEmpty) {
    // No default set equals all sevens, so a field that LoadSettings fails to set shows up.
    appState.settings = LensSettings{7, 7, 7, 7, 7, 7, 7, 7, 7};
    LoadSettings();
    EXPECT_EQ(appState.settings, kDefaults);
    // Each parent key has a section of its own, and the last section has no values: loading
    // creates the key but does not store the defaults.
    EXPECT_EQ(ReadWholeFile(UserFile()),
              "Windows Registry Editor Version 5.00\n"
              "\n[HKEY_CURRENT_USER\\SOFTWARE]\n"
              "\n[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane]\n"
              "\n[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n");
}

TEST_F(Settings, TheLensStartsAtHalfTheScreen) {
    struct Row {
        int32_t width, height, horizontal, vertical;
    };
    // Halves are cut to whole numbers: 241 x 321 gives 120 and 160, and a 1 x 1 screen gives 0 and
    // 0.
    const Row rows[] = {{240, 320, 120, 160},
                        {320, 240, 160, 120},
                        {241, 321, 120, 160},
                        {480, 640, 240, 320},
                        {1, 1, 0, 0}};
    for (const Row& row : rows) {
        ForgetStore();
        appState.screenWidth = row.width;
        appState.screenHeight = row.height;
        LoadSettings();
        EXPECT_EQ(appState.settings.Horizontal, row.horizontal) << row.width << "x" << row.height;
        EXPECT_EQ(appState.settings.Vertical, row.vertical) << row.width << "x" << row.height;
    }
}

// Only a 4-byte REG_DWORD counts as read; flags become 0 or 1; every other number is taken
// as it stands, in range or not, and a value that is not read leaves the rest readable.
TEST_F(Settings, ReadsOnlyFourByteDwordsAndTakesThemAsTheyStand) {
    struct Stored {
        LPCWSTR name;
        DWORD type;
        Bytes data;
    };
    struct Row {
        const char* label;
        std::vector<Stored> stored;
        // The whole record is compared, so a stored value that disturbs another field fails the
        // row as well.
        LensSettings expected;
    };
    // The first two rows have the right length and the wrong type; the 8-byte and 2-byte dwords
    // have the right type and the wrong length. The docked ellipse keeps Shape 1, so loading does
    // not apply the sheet's rule that docking makes the lens rectangular. 0xFFFFFFFB is read as
    // signed and gives Horizontal -5.
    const Row rows[] = {
        {"Weight as the text 3", {{u"Weight", REG_SZ, {'3', 0, 0, 0}}}, kDefaults},
        {"Weight as 4 binary bytes", {{u"Weight", REG_BINARY, Dword(3)}}, kDefaults},
        {"Weight as 8 binary bytes", {{u"Weight", REG_BINARY, Bytes(8, 3)}}, kDefaults},
        {"Weight as an 8-byte dword", {{u"Weight", REG_DWORD, Bytes(8, 3)}}, kDefaults},
        {"Weight as a 2-byte dword", {{u"Weight", REG_DWORD, {3, 0}}}, kDefaults},
        {"Border 7", {{u"Border", REG_DWORD, Dword(7)}}, {160, 120, 2, 1, 1, 0, 9, 0, 24}},
        {"Border -1",
         {{u"Border", REG_DWORD, Dword(0xFFFFFFFF)}},
         {160, 120, 2, 1, 1, 0, 9, 0, 24}},
        {"TapNHold 0", {{u"TapNHold", REG_DWORD, Dword(0)}}, kDefaults},
        {"TapNHold 2", {{u"TapNHold", REG_DWORD, Dword(2)}}, {160, 120, 2, 1, 0, 0, 9, 1, 24}},
        {"docked ellipse",
         {{u"Docking", REG_DWORD, Dword(0)}, {u"Shape", REG_DWORD, Dword(1)}},
         {160, 120, 2, 1, 0, 0, 0, 0, 24}},
        {"Shape 3 and Bits 8",
         {{u"Shape", REG_DWORD, Dword(3)}, {u"Bits", REG_DWORD, Dword(8)}},
         {160, 120, 2, 3, 0, 0, 9, 0, 8}},
        {"out of range",
         {{u"Weight", REG_DWORD, Dword(9)},
          {u"Shape", REG_DWORD, Dword(7)},
          {u"Docking", REG_DWORD, Dword(4)},
          {u"Bits", REG_DWORD, Dword(16)},
          {u"Horizontal", REG_DWORD, Dword(0xFFFFFFFB)},
          {u"Button", REG_DWORD, Dword(6)}},
         {160, -5, 9, 7, 0, 6, 4, 0, 16}},
        {"Weight 0", {{u"Weight", REG_DWORD, Dword(0)}}, {160, 120, 0, 1, 0, 0, 9, 0, 24}},
        {"a bad value among good ones",
         {{u"Vertical", REG_DWORD, Dword(50)},
          {u"Weight", REG_SZ, {'3', 0, 0, 0}},
          {u"Bits", REG_DWORD, Dword(1)}},
         {50, 120, 2, 1, 0, 0, 9, 0, 1}},
        {"names in another case",
         {{u"wEIGHT", REG_DWORD, Dword(4)}},
         {160, 120, 4, 1, 0, 0, 9, 0, 24}},
    };
    for (const Row& row : rows) {
        ForgetStore();
        for (const Stored& stored : row.stored)
            Store(stored.name, stored.type, stored.data);
        // Makes the load read the planted values back from the file.
        qv::registry::ResetState();
        LoadSettings();
        EXPECT_EQ(appState.settings, row.expected) << row.label;
    }
}

TEST_F(Settings, ASaveRewritesAllNineValuesInOrder) {
    // Record order puts Vertical first, while the store puts Horizontal first; the different
    // numbers 100 and 110 would reveal a swap.
    const LensSettings saved = {100, 110, 3, 2, 1, 4, 0, 1, 8};
    appState.settings = saved;
    SaveSettings();
    const std::vector<std::pair<std::u16string, uint32_t>> expected = {
        {u"Horizontal", 110}, {u"Vertical", 100}, {u"Weight", 3}, {u"Shape", 2}, {u"Border", 1},
        {u"TapNHold", 1},     {u"Docking", 0},    {u"Button", 4}, {u"Bits", 8}};
    EXPECT_EQ(StoredValues(), expected);
    EXPECT_NE(ReadWholeFile(UserFile())
                  .find("[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
                        "\"Horizontal\"=dword:0000006e\n\"Vertical\"=dword:00000064\n"
                        "\"Weight\"=dword:00000003\n\"Shape\"=dword:00000002\n"
                        "\"Border\"=dword:00000001\n\"TapNHold\"=dword:00000001\n"
                        "\"Docking\"=dword:00000000\n\"Button\"=dword:00000004\n"
                        "\"Bits\"=dword:00000008\n"),
              std::string::npos)
        << ReadWholeFile(UserFile());

    // A value changed behind the system's back is written again by a save that changes
    // nothing in the record.
    Store(u"Weight", REG_DWORD, Dword(5));
    SaveSettings();
    EXPECT_EQ(StoredValues(), expected);

    qv::registry::ResetState();
    // Without this the record would still hold the saved values, and a load that did nothing would
    // pass.
    appState.settings = kDefaults;
    LoadSettings();
    EXPECT_EQ(appState.settings, saved);
}

TEST_F(Settings, AStoreThatCannotBeOpenedLeavesTheDefaultsAndWritesNothing) {
    // A plain file stands where a parent folder is needed, so no folder can be created below it.
    std::string blocked = folder.path() + "/not-a-folder";
    WriteWholeFile(blocked, "x");
    qv::registry::SetConfigDir(blocked + "/quorvex");
    LoadSettings();
    EXPECT_EQ(appState.settings, kDefaults);
    // Gives the save a value that differs from the defaults.
    appState.settings.Weight = 5;
    SaveSettings();
    EXPECT_EQ(ReadWholeFile(blocked), "x");
}

// A writer killed at any moment leaves a store that reads whole: the nine values of the
// save before or of the save it was in, never a mix and never a broken file.
TEST_F(Settings, AWriterKilledWhileSavingLeavesTheOldOrTheNewValues) {
    // The two sets differ in all nine fields, so a record mixed from both equals neither.
    const LensSettings oldValues = {100, 110, 3, 2, 1, 4, 0, 1, 8};
    const LensSettings newValues = {200, 210, 5, 3, 0, 2, 1, 0, 4};
    appState.settings = oldValues;
    SaveSettings();

    // The environment variable takes precedence over the folder compiled in.
    const char* binaryDir = std::getenv("QV_BINARY_DIR");
    std::string writer = std::string(binaryDir ? binaryDir : QV_BINARY_DIR) + "/qv-store_writer";
    ASSERT_EQ(access(writer.c_str(), X_OK), 0) << writer << " is missing";
    auto numbers = [](const LensSettings& s) {
        return std::vector<std::string>{
            std::to_string(s.Vertical), std::to_string(s.Horizontal), std::to_string(s.Weight),
            std::to_string(s.Shape),    std::to_string(s.Border),     std::to_string(s.Button),
            std::to_string(s.Docking),  std::to_string(s.TapNHold),   std::to_string(s.Bits)};
    };
    // The arguments are the writer's path, the config folder, then nine old and nine new numbers,
    // each set in LensSettings order.
    std::vector<std::string> args = {writer, configDir};
    for (const auto& set : {oldValues, newValues})
        for (const std::string& n : numbers(set))
            args.push_back(n);
    // These point into the strings of args, so args must be complete before this and stay
    // unchanged until the last spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    for (int round = 0; round < 8; ++round) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, writer.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go, or read would never report the end of the
        // pipe once the writer has exited.
        close(out[1]);
        // The kill lands after a growing number of completed saves, somewhere in the next.
        char byte;
        int saves = 0;
        // Each byte read counts as one completed save. Round 0 waits for 1, round 1 for 4 and
        // round 7 for 22; an early end of the pipe stops the loop with a lower count, which the
        // check below reports.
        while (saves < 1 + round * 3 && read(out[0], &byte, 1) == 1)
            ++saves;
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the writer is really gone, so nothing changes the store while it is read,
        // and no zombie remains.
        waitpid(child, &status, 0);
        close(out[0]);
        EXPECT_EQ(saves, 1 + round * 3) << "the writer stopped on its own";

        qv::registry::ResetState();
        // The defaults equal neither set, so a load that reads nothing fails the check.
        appState.settings = kDefaults;
        LoadSettings();
        EXPECT_TRUE(appState.settings == oldValues || appState.settings == newValues)
            << "round " << round << ": " << appState.settings;
        // A missing value would be hidden by its default in the record, so the stored values are
        // counted too.
        EXPECT_EQ(StoredValues().size(), 9u) << "round " << round;
    }
    for (const auto& entry : std::filesystem::directory_iterator(configDir))
        EXPECT_EQ(entry.path().filename().string().find("broken"), std::string::npos)
            << entry.path();

    // The next save clears what a killed writer left behind.
    SaveSettings();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(configDir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"user.reg", "user.reg.lock"}));
}

}  // namespace
