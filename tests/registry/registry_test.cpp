// The registry store: values of every type through the .reg file and back, the platform's
// error codes and sizes, enumeration order, letter case, broken files, and writers in two
// handles or two processes that must not lose each other's values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/registry.h"
#include "platform/core/handles.h"
#include "platform/registry/registry_internal.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::test::WriteWholeFile;

using Bytes = std::vector<BYTE>;

Bytes TextBytes(std::u16string_view text, bool terminated = true) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

struct Queried {
    LONG result;
    DWORD type;
    Bytes data;
};

// Values up to 1024 bytes fit; a longer one comes back as an error with no data.
Queried Query(HKEY key, LPCWSTR name) {
    Queried out{0, 0, Bytes(1024)};
    DWORD size = static_cast<DWORD>(out.data.size());
    out.result = RegQueryValueExW(key, name, nullptr, &out.type, out.data.data(), &size);
    // On failure the data is emptied, so that the zeros of the untouched buffer are not mistaken
    // for a value.
    out.data.resize(out.result == ERROR_SUCCESS ? size : 0);
    return out;
}

// The size comes from the vector, so an empty one stores a value of no bytes, which is different
// from a missing value.
LONG Set(HKEY key, LPCWSTR name, DWORD type, const Bytes& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Low byte first, whatever the machine: Dword(10) is 0A 00 00 00.
Bytes Dword(DWORD value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

// Eight digits and the terminator fill the nine characters exactly: 1003 gives "000003eb".
std::string Hex8(int value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Walks the indexes from 0 until a call fails. An error other than the end of the list also stops
// it, so a name that does not fit would shorten the result.
std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[260];
        // The call overwrites the size with the length of the name, so it must be set to the full
        // capacity again for the next index.
        DWORD nameSize = 260;
        if (RegEnumValueW(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return names;
        names.emplace_back(name, nameSize);
    }
}

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n";
constexpr LPCWSTR kQuorvex = u"SOFTWARE\\Veltrane\\Quorvex";

// Gives each test a store in a temporary folder of its own and drops the registry's in-process
// state before and after it. Without the reset, a test could see keys cached by the one before.
class RegistryStore : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named but not made, so that tests can check how the store creates it. A
        // test that plants files makes it first.
        configDir = folder.path() + "/config";
        qv::registry::SetConfigDir(configDir);
        qv::registry::ResetState();
    }
    void TearDown() override {
        qv::registry::ResetState();
        // A test that leaves a key open fails here, even if its own checks passed.
        EXPECT_EQ(qv::Handles().Live(qv::Kind::Key), 0u);
    }

    // Returns the key open, and the caller must close it. The class name is a local array because
    // the parameter is not const. A failure is reported here, but the test goes on.
    HKEY Create(LPCWSTR path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        WCHAR noClass[] = u"";
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, noClass, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // Unlike Create, this reports a missing key as a failure, so it also proves that the path
    // exists.
    HKEY Open(LPCWSTR path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key), ERROR_SUCCESS);
        return key;
    }
    std::string UserFile() const { return configDir + "/user.reg"; }
    // The folder is made first because the store may not have saved anything yet.
    void WriteUserFile(const std::string& text) {
        std::filesystem::create_directories(configDir);
        WriteWholeFile(UserFile(), text);
    }

    // Destroyed with the fixture, after TearDown, so the final reset still runs with the folder in
    // the object's care.
    TempDir folder;
    std::string configDir;
};

// Every type and size reads back byte for byte from the file, in the line form stated.
TEST_F(RegistryStore, RoundTripsEveryTypeThroughTheFile) {
    struct Row {
        std::u16string name;
        DWORD type;
        Bytes data;
        std::string line;
    };
    // The short forms are used only where they lose nothing: dword for exactly 4 bytes, quoted
    // text for a terminated string without a line break. The rest becomes hex with the type in
    // brackets, itself in hexadecimal, so type 11 is hex(b). An 8-byte REG_DWORD thus becomes
    // hex(4), and an unterminated string stays unterminated.
    const Row rows[] = {
        {u"Number", REG_DWORD, Dword(10), "\"Number\"=dword:0000000a"},
        {u"Negative", REG_DWORD, Dword(0xFFFFFFFE), "\"Negative\"=dword:fffffffe"},
        {u"Text", REG_SZ, TextBytes(u"a\\b\"c \u00e9\U0001F600"),
         "\"Text\"=\"a\\\\b\\\"c \xC3\xA9\xF0\x9F\x98\x80\""},
        {u"Empty text", REG_SZ, TextBytes(u""), "\"Empty text\"=\"\""},
        {u"", REG_SZ, TextBytes(u"default"), "@=\"default\""},
        {u"Blob", REG_BINARY, {0x01, 0x02, 0xFF}, "\"Blob\"=hex:01,02,ff"},
        {u"No bytes", REG_BINARY, {}, "\"No bytes\"=hex:"},
        {u"Expand", REG_EXPAND_SZ, TextBytes(u"%H"), "\"Expand\"=hex(2):25,00,48,00,00,00"},
        {u"Multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}, "\"Multi\"=hex(7):61,00,00,00,00,00"},
        {u"None", REG_NONE, {}, "\"None\"=hex(0):"},
        {u"Long dword",
         REG_DWORD,
         {1, 2, 3, 4, 5, 6, 7, 8},
         "\"Long dword\"=hex(4):01,02,03,04,05,06,07,08"},
        {u"Unterminated", REG_SZ, TextBytes(u"ab", false), "\"Unterminated\"=hex(1):61,00,62,00"},
        {u"Two lines", REG_SZ, TextBytes(u"a\nb"), "\"Two lines\"=hex(1):61,00,0a,00,62,00,00,00"},
        {u"Qword", 11, {1, 0, 0, 0, 0, 0, 0, 0}, "\"Qword\"=hex(b):01,00,00,00,00,00,00,00"},
        {u"Quote\"name\\", REG_DWORD, Dword(1), "\"Quote\\\"name\\\\\"=dword:00000001"},
    };
    HKEY key = Create(kQuorvex);
    for (const Row& row : rows)
        ASSERT_EQ(Set(key, row.name.c_str(), row.type, row.data), ERROR_SUCCESS);
    // Closing the key is what saves its values, so this result must be checked before the file is
    // read.
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    std::string file = ReadWholeFile(UserFile());
    EXPECT_EQ(file.substr(0, std::string(kHeader).size()), kHeader);
    EXPECT_NE(file.find("\n[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"), std::string::npos)
        << file;
    // Without the reset the values could come from memory, and the reading half of the round trip
    // would go untested.
    qv::registry::ResetState();
    key = Open(kQuorvex);
    for (const Row& row : rows) {
        std::string name(row.line.substr(0, row.line.find('=')));
        // The line breaks on both sides make this match a whole line, so extra text after the
        // value would fail it.
        EXPECT_NE(file.find("\n" + row.line + "\n"), std::string::npos)
            << "line " << row.line << " missing from\n"
            << file;
        Queried got = Query(key, row.name.c_str());
        EXPECT_EQ(got.result, ERROR_SUCCESS) << name;
        EXPECT_EQ(got.type, row.type) << name;
        EXPECT_EQ(got.data, row.data) << name;
    }
    RegCloseKey(key);
}

TEST_F(RegistryStore, QueryFollowsThePlatformSizeRules) {
    HKEY key = Create(kQuorvex);
    Set(key, u"Text", REG_SZ, TextBytes(u"abc"));
    Set(key, u"Eight", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});

    DWORD type = 0, size = 0;
    // A null buffer with a size pointer asks for the type and the size alone, and that is success,
    // not ERROR_MORE_DATA.
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD{REG_SZ});
    EXPECT_EQ(size, 8u) << "UTF-16 bytes with the terminator";

    // A 4-byte buffer cannot receive a longer value: the needed size comes back, the buffer
    // is left alone.
    BYTE buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    size = 4;
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Eight", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, DWORD{REG_BINARY});
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(4, 0xAA));

    BYTE exact[8];
    // Exactly the 8 bytes of "abc" and its terminator, so a buffer with no room to spare must be
    // accepted. The type pointer may be null.
    size = 8;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, exact, &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(exact, exact + 8), TextBytes(u"abc"));

    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, buffer, &size),
              ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    // The key is closed by now, so the same calls that worked above must fail on the handle
    // itself, before they look at the value.
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, buffer, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(key, u"Text", 0, REG_DWORD, buffer, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // Starts as something other than null, so that the null check below proves that a failed open
    // clears the result.
    HKEY missing = HKEY_CURRENT_USER;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Nobody", 0, 0, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    // This root is not served by the store and fails as a bad handle. The next path has an empty
    // part between two backslashes and fails as a bad parameter.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"x", 0, 0, &missing), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\\\Veltrane", 0, 0, &missing),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryStore, EnumeratesInFileOrderAndAppendsNewValues) {
    WriteUserFile(std::string(kHeader) +
                  "\n[HKEY_CURRENT_USER\\Order]\n\"B\"=dword:00000001\n\"A\"=dword:00000002\n"
                  "\"C\"=dword:00000003\n");
    HKEY key = Open(u"Order");
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"B", u"A", u"C"}));
    // Writing an existing value changes it where it stands, while the new name goes to the end.
    // The 20 appears in the file as 14 in hexadecimal.
    Set(key, u"A", REG_DWORD, Dword(20));
    Set(key, u"D", REG_DWORD, Dword(4));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"B", u"A", u"C", u"D"}));
    RegCloseKey(key);
    // One search over four adjoining lines checks their order and that nothing stands between
    // them.
    EXPECT_NE(ReadWholeFile(UserFile())
                  .find("\"B\"=dword:00000001\n\"A\"=dword:00000014\n\"C\"=dword:00000003\n"
                        "\"D\"=dword:00000004\n"),
              std::string::npos)
        << ReadWholeFile(UserFile());
}

TEST_F(RegistryStore, EnumerationReportsSizesAndRefusesSmallBuffers) {
    HKEY key = Create(kQuorvex);
    Set(key, u"Name", REG_SZ, TextBytes(u"Button 1"));
    // At 300 bytes it is larger than the 260-byte buffer below, which is what provokes
    // ERROR_MORE_DATA.
    Set(key, u"Big", REG_BINARY, Bytes(300, 7));

    WCHAR name[260];
    BYTE data[260];
    DWORD nameSize = 260, dataSize = 260, type = 0;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &nameSize, nullptr, &type, data, &dataSize),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Name");
    EXPECT_EQ(nameSize, 4u) << "characters, without the terminator";
    // "Button 1" has 8 characters; with the terminator that is 9 units of 2 bytes. The name's size
    // counts characters and leaves its terminator out, the data's size counts bytes and includes
    // it.
    EXPECT_EQ(dataSize, 18u);
    EXPECT_EQ(type, DWORD{REG_SZ});

    nameSize = 4;  // no room for the terminator
    dataSize = 260;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &nameSize, nullptr, &type, data, &dataSize),
              ERROR_MORE_DATA);

    // Both sizes are in-out, so they are set again before each call.
    nameSize = 260;
    dataSize = 260;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &nameSize, nullptr, &type, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 300u);

    nameSize = 260;
    // Without a data buffer the call only reports the size, so a capacity of 0 is no error here.
    dataSize = 0;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &nameSize, nullptr, &type, nullptr, &dataSize),
              ERROR_SUCCESS);
    EXPECT_EQ(dataSize, 300u);

    nameSize = 260;
    // The key has two values, so index 2 is the first past the end.
    EXPECT_EQ(RegEnumValueW(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryStore, IgnoresLetterCaseInKeyAndValueNames) {
    HKEY key = Create(u"Software\\Veltrane\\Quorvex");
    Set(key, u"Weight", REG_DWORD, Dword(2));
    RegCloseKey(key);

    DWORD disposition = 0;
    key = Create(u"SOFTWARE\\VELTRANE\\quorvex", &disposition);
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
    EXPECT_EQ(Query(key, u"WEIGHT").data, Dword(2));
    Set(key, u"weight", REG_DWORD, Dword(3));
    // The second write used another spelling but found the same value, so there is still one name,
    // spelled as it was first written. The file check below expects the same of the key's path.
    EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"Weight"});
    RegCloseKey(key);

    std::string file = ReadWholeFile(UserFile());
    EXPECT_NE(
        file.find("[HKEY_CURRENT_USER\\Software\\Veltrane\\Quorvex]\n\"Weight\"=dword:00000003"),
        std::string::npos)
        << file;
}

TEST_F(RegistryStore, CreatesMissingKeysWithTheirParentsInAPrivateFolder) {
    DWORD disposition = 0;
    HKEY key = Create(kQuorvex, &disposition);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    // The new key is in the file at once, empty, below its parents.
    EXPECT_EQ(ReadWholeFile(UserFile()),
              std::string(kHeader) +
                  "\n[HKEY_CURRENT_USER\\SOFTWARE]\n"
                  "\n[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane]\n"
                  "\n[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n");
    struct stat info;
    ASSERT_EQ(stat(configDir.c_str(), &info), 0);
    // The folder did not exist before, so this is the mode the store gives a folder it makes: the
    // owner's alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    RegCloseKey(key);

    HKEY parent = Open(u"SOFTWARE\\Veltrane");
    HKEY child = nullptr;
    // The path is taken relative to the open parent, not to the root.
    EXPECT_EQ(RegOpenKeyExW(parent, u"Quorvex", 0, 0, &child), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);
    // Each root has its own file, and work below HKEY_CURRENT_USER must not create the machine's.
    EXPECT_FALSE(std::filesystem::exists(configDir + "/machine.reg"));
}

TEST_F(RegistryStore, FilesThatDoNotParseLoadEmpty) {
    // In order: a wrong header, an empty file, a value before any section, another root's section,
    // a dword of one digit, an unclosed quote, a hex byte of one digit, an unknown escape (a
    // backslash and the letter n), an empty path part, and a byte that is not UTF-8. Several hold
    // a good section Order before the bad line, so finding no such key shows that the whole file
    // was dropped, not one line.
    const char* const texts[] = {
        "garbage\n",
        "",
        "Windows Registry Editor Version 5.00\n\"Before\"=dword:00000001\n",
        "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Order]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Order]\n\"A\"=dword:1\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Order]\n\"A\"=\"open\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Order]\n\"A\"=hex:1,02\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Order]\n\"A\"=\"\\n\"\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\\Order]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Order]\n\"A\"=\"\xFF\"\n",
    };
    for (const char* text : texts) {
        // Each text needs a fresh start, or the state loaded from the previous one could answer
        // for it.
        qv::registry::ResetState();
        WriteUserFile(text);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Order", 0, 0, &key), ERROR_FILE_NOT_FOUND)
            << "file:\n"
            << text;
        RegCloseKey(key);
    }
}

TEST_F(RegistryStore, KeepsABrokenFileAsideBeforeWritingOverIt) {
    std::string broken = std::string(kHeader) + "[HKEY_CURRENT_USER\\Mine]\n\"A\"=oops\n";
    WriteUserFile(broken);
    DWORD disposition = 0;
    HKEY key = Create(kQuorvex, &disposition);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    RegCloseKey(key);

    std::vector<std::string> aside;
    // The ending after the fixed prefix is not known to the test, so the folder is searched. rfind
    // from position 0 is a plain "starts with".
    for (const auto& entry : std::filesystem::directory_iterator(configDir))
        if (entry.path().filename().string().rfind("user.reg.broken-", 0) == 0)
            aside.push_back(entry.path().string());
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadWholeFile(aside[0]), broken);

    qv::registry::ResetState();
    key = Open(kQuorvex);
    RegCloseKey(key);
}

// What the store cannot use is set aside with one notice naming it; a FIFO or device in
// its place used to hold the start for good, and an endless or huge file to be read whole.
TEST_F(RegistryStore, AStoreThatIsNotARegularFileOrTooLargeIsSetAsideWithANotice) {
    std::vector<std::string> notices;
    qv::registry::SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    // Each row plants one unusable thing under the store's name. The actions run later, inside the
    // loop, once the folder has been emptied for them.
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* why;
    } rows[] = {
        {"a FIFO", [&] { mkfifo(UserFile().c_str(), 0600); }, "not a regular file"},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", UserFile()); },
         "not a regular file"},
        {"a huge file",
         [&] {
             WriteUserFile(kHeader);
             // Grows the file to 3 GiB without writing the bytes, so on common file systems it
             // takes hardly any disk space. The header in front is valid, leaving the size as the
             // reason for refusal.
             std::filesystem::resize_file(UserFile(), 3ull << 30);
         },
         "larger than 8 MiB"},
        {"a file that does not parse", [&] { WriteUserFile("garbage\n"); }, "does not parse"},
    };
    for (const auto& row : rows) {
        // Removes a link itself and not what it points to, so the device behind the second row's
        // link is left alone.
        std::filesystem::remove_all(configDir);
        std::filesystem::create_directories(configDir);
        qv::registry::ResetState();
        notices.clear();
        row.plant();
        HKEY key = Create(kQuorvex);
        EXPECT_EQ(Set(key, u"Weight", REG_DWORD, Dword(3)), ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_EQ(notices.size(), 1u) << row.what;
        EXPECT_NE(notices[0].find(UserFile()), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find(row.why), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("defaults"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("user.reg.broken-"), std::string::npos) << notices[0];
        // symlink_status looks at the entry without following it, so a link still in place would
        // fail even if it led to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(UserFile())))
            << row.what;
        EXPECT_NE(ReadWholeFile(UserFile()).find("\"Weight\"=dword:00000003"), std::string::npos);
    }
    // The handler refers to the local vector, so it has to be removed before the vector goes away.
    qv::registry::SetNoticeHandler(nullptr);
}

// The platform's registry editor exports UTF-16 with a byte-order mark; such a file used to
// be set aside as broken.
TEST_F(RegistryStore, ReadsAUtf16FileWithAByteOrderMark) {
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\r\n"
        u"\"Weight\"=dword:00000004\r\n\"Name\"=\"caf\u00e9 \u20ac\"\r\n";
    // The same text in both byte orders: 'W' is 57 00 in little-endian and 00 57 in big-endian,
    // and the mark in front tells the reader which it is.
    for (bool bigEndian : {false, true}) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : text) {
            char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            // The braces build a string of exactly two characters. Half of most pairs is a zero
            // byte, which a C string would treat as its end.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        qv::registry::ResetState();
        WriteUserFile(bytes);
        HKEY key = Open(kQuorvex);
        EXPECT_EQ(Query(key, u"Weight").data, Dword(4)) << "big-endian " << bigEndian;
        EXPECT_EQ(Query(key, u"Name").data, TextBytes(u"caf\u00e9 \u20ac"));
        RegCloseKey(key);
    }
}

// A user.reg kept as a link (by a dotfile manager) used to be replaced by a file of mode 0644.
TEST_F(RegistryStore, AStoreThatIsALinkIsWrittenThroughToItsTargetKeepingItsMode) {
    std::filesystem::create_directories(configDir);
    const std::string target = folder.path() + "/dotfiles-user.reg";
    WriteWholeFile(target, kHeader);
    // Differs from the 0600 of a new store, so the check below can tell a kept mode from a fresh
    // one.
    chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, UserFile());
    HKEY key = Create(kQuorvex);
    EXPECT_EQ(Set(key, u"Weight", REG_DWORD, Dword(5)), ERROR_SUCCESS);
    RegCloseKey(key);
    // A save that renamed a new file over the name would have replaced the link, and the target
    // would have stayed as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(UserFile()));
    EXPECT_NE(ReadWholeFile(target).find("\"Weight\"=dword:00000005"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A new store is the user's alone.
    std::filesystem::remove(UserFile());
    // Only the link was removed, so the target remains. The reset drops what was loaded through
    // it, and the next Create starts a store from nothing.
    qv::registry::ResetState();
    // The key is closed at once: creating it already writes the file.
    RegCloseKey(Create(kQuorvex));
    ASSERT_EQ(stat(UserFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The lock used to be opened through a planted link, creating the link's target.
TEST_F(RegistryStore, ALinkPlantedAtTheLocksNameIsNotFollowed) {
    std::filesystem::create_directories(configDir);
    const std::string elsewhere = folder.path() + "/elsewhere";
    // The target does not exist yet, so its presence afterwards would show that the link was
    // followed.
    std::filesystem::create_symlink(elsewhere, UserFile() + ".lock");
    HKEY key = nullptr;
    WCHAR noClass[] = u"";
    // The result is left unchecked because this test is only about the link's target; the refusal
    // and its notice have a test of their own further down.
    RegCreateKeyExW(HKEY_CURRENT_USER, kQuorvex, 0, noClass, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegCloseKey(key);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

// Another process's hold on the store's lock, through a descriptor of its own (flock locks
// of two open files conflict within one process as between two).
class HeldLock {
public:
    // Opening creates the lock file but not its folder, so a store must have been saved or the
    // folder made before. LOCK_NB turns a lock that is still held into a failed check instead of a
    // hanging test.
    explicit HeldLock(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor of this open file releases the lock.
    ~HeldLock() { close(fd_); }

private:
    int fd_ = -1;
};

// The lines the registry says, for one test.
class Notices {
public:
    Notices() {
        // The handler keeps a pointer to this object, so it must stay where it is until the
        // destructor removes the handler.
        qv::registry::SetNoticeHandler([this](const std::string& line) { lines.push_back(line); });
    }
    ~Notices() { qv::registry::SetNoticeHandler(nullptr); }
    std::vector<std::string> lines;
};

// A save under a lock that another process kept used to wait for ever. Now it gives up
// after a few seconds, says so once however many saves fail meanwhile, keeps the changes
// queued so that the next save that can be made writes them all, and says a new failure
// again after a success.
TEST_F(RegistryStore, ASaveUnderAHeldLockGivesUpSaysSoOnceAndLosesNothing) {
    Notices notices;
    // This first save makes the folder and the file before the lock is taken, so the later opens
    // find an existing key and need not save one.
    HKEY key = Create(kQuorvex);
    Set(key, u"A", REG_DWORD, Dword(1));
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    {
        HeldLock held(UserFile() + ".lock");
        const auto start = std::chrono::steady_clock::now();
        key = Open(kQuorvex);
        Set(key, u"B", REG_DWORD, Dword(2));
        // Set only queues the change; the close tries to write it, waits for the lock and returns
        // the failure. The handle is released all the same, and the test opens the key anew.
        EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS);
        key = Open(kQuorvex);
        Set(key, u"C", REG_DWORD, Dword(3));
        EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS);
        // Two bounded waits; a generous guard against a wait for ever, not a timing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        key = Open(kQuorvex);
        EXPECT_EQ(Query(key, u"C").data, Dword(3)) << "the process still sees its changes";
        RegCloseKey(key);
    }
    ASSERT_EQ(notices.lines.size(), 1u);
    EXPECT_NE(notices.lines[0].find("could not be saved in '" + UserFile() + "'"),
              std::string::npos)
        << notices.lines[0];
    EXPECT_NE(notices.lines[0].find("held its lock '" + UserFile() + ".lock'"), std::string::npos)
        << notices.lines[0];
    // Taking the message also clears it, so the second call returns an empty string. It is the
    // same text that the handler received.
    EXPECT_EQ(qv::registry::TakeFailedSave(), notices.lines[0]);
    EXPECT_EQ(qv::registry::TakeFailedSave(), "");

    // The lock is free again. Only D is new here, but its save must also write B and C, which were
    // left queued by the two failed closes.
    key = Open(kQuorvex);
    Set(key, u"D", REG_DWORD, Dword(4));
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string file = ReadWholeFile(UserFile());
    for (const char* line : {"\"A\"=dword:00000001", "\"B\"=dword:00000002", "\"C\"=dword:00000003",
                             "\"D\"=dword:00000004"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;

    // Held until the test ends. The save of D succeeded in between, so this failure must be
    // announced anew and not counted with the earlier ones.
    HeldLock again(UserFile() + ".lock");
    key = Open(kQuorvex);
    Set(key, u"E", REG_DWORD, Dword(5));
    EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(notices.lines.size(), 2u) << "a new failure after a success is said again";
}

// A link at the lock's name used to make every save fail with no word. The first start,
// which creates the key, fails at once and says why.
TEST_F(RegistryStore, ALinkAtTheLocksNameFailsTheSaveAndSaysWhy) {
    Notices notices;
    std::filesystem::create_directories(configDir);
    std::filesystem::create_symlink(folder.path() + "/elsewhere", UserFile() + ".lock");
    HKEY key = nullptr;
    WCHAR noClass[] = u"";
    // Creating a key saves it at once, so the refusal shows here and not at a later close.
    EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, kQuorvex, 0, noClass, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(notices.lines.size(), 1u);
    EXPECT_NE(notices.lines[0].find("its lock '" + UserFile() + ".lock' is not a regular file"),
              std::string::npos)
        << notices.lines[0];
    // Without the lock nothing may be written, not even a first, empty store.
    EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

// A temporary file left by a killed writer used to stay until the next write.
TEST_F(RegistryStore, AStaleTemporaryFileIsRemovedAtTheFirstLook) {
    WriteUserFile(std::string(kHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n");
    const std::string stale = configDir + "/.user.reg.qvtmp-4711ab";
    WriteWholeFile(stale, "half a file");
    // The key is already in the file and nothing is changed, so the stale file has to go on a mere
    // look, without a save.
    HKEY key = Open(kQuorvex);
    RegCloseKey(key);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(RegistryStore, ReadsHandWrittenFiles) {
    // Covers what other writers produce: a UTF-8 byte-order mark, the older header, CRLF line
    // ends, a comment, blank lines, and a hex value continued on an indented line after a
    // backslash.
    WriteUserFile(
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "; a comment\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C1]\r\n"
        "@=\"\\\"\\\\Windows\\\\calendar.exe\\\"\"\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Name\"=\"Button 1\"\r\n");
    HKEY key = Open(u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C1");
    EXPECT_EQ(Query(key, u"").data, TextBytes(u"\"\\Windows\\calendar.exe\""));
    // A null name and an empty one both mean the default value, which the file writes as @. It is
    // listed below with an empty name.
    EXPECT_EQ(Query(key, nullptr).data, TextBytes(u"\"\\Windows\\calendar.exe\""));
    EXPECT_EQ(Query(key, u"Blob").data, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"", u"Blob", u"Name"}));
    RegCloseKey(key);
}

// Keys many levels deep: each is found by its own path, letter case aside; parts of the same
// name below different parents are different keys; a key's unlisted parents exist, empty, and
// nothing exists below the deepest key.
TEST_F(RegistryStore, ReadsDeeplyNestedKeysAndTheirUnlistedParents) {
    constexpr int kDepth = 300;
    std::string text = kHeader;
    // Two chains with the same part names below different parents. Their levels are numbered from
    // 1 and from 1001, so a lookup that strayed into the other chain would return the wrong
    // number.
    std::string chainA = "A", chainB = "B";
    for (int k = 1; k <= kDepth; ++k) {
        chainA += "\\Part";
        chainB += "\\Part";
        // Levels 1 and 2 get no section, level 3 does, and so on to 300, which is listed and is
        // the deepest key of its chain.
        if (k % 3 != 0)  // every third level is left for its children to imply
            continue;
        text += "\n[HKEY_CURRENT_USER\\" + chainA + "]\n\"Level\"=dword:" + Hex8(k) + "\n";
        text += "\n[HKEY_CURRENT_USER\\" + chainB + "]\n\"Level\"=dword:" + Hex8(1000 + k) + "\n";
    }
    WriteUserFile(text);

    std::u16string pathA = u"a", pathB = u"B";
    for (int k = 1; k <= kDepth; ++k) {
        // Alternates the case and starts from a small "a", so this path is never spelled as in the
        // file. The other one keeps the file's spelling for comparison.
        pathA += k % 2 ? u"\\PART" : u"\\part";
        pathB += u"\\Part";
        for (const auto& [path, level] : {std::pair{pathA, k}, std::pair{pathB, 1000 + k}}) {
            SCOPED_TRACE(k);
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, 0, &key), ERROR_SUCCESS);
            // Level 6 must hold 6 in one chain and 1006 in the other. Level 7 opens as well, being
            // a parent of level 9, but has no value.
            if (k % 3 == 0)
                EXPECT_EQ(Query(key, u"Level").data, Dword(static_cast<DWORD>(level)));
            else
                EXPECT_EQ(Query(key, u"Level").result, ERROR_FILE_NOT_FOUND);
            RegCloseKey(key);
        }
    }
    HKEY key = nullptr;
    // One level below the 300th. The next two lines check that a part must match whole, not just
    // by its beginning, and that a part's name alone is no path from the root.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (pathA + u"\\Part").c_str(), 0, 0, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\Part\\Par", 0, 0, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Part", 0, 0, &key), ERROR_FILE_NOT_FOUND);

    // Creating an unlisted parent opens it and writes nothing; creating below the deepest key
    // adds, below the keys that were there, the unlisted parents of the new key, then the key.
    DWORD disposition = 0;
    RegCloseKey(Create(u"A\\Part", &disposition));
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
    // The file must be the same to the byte, so opening an implied parent may neither add its
    // section nor rewrite the others.
    EXPECT_EQ(ReadWholeFile(UserFile()), text);
    RegCloseKey(Create((pathB + u"\\New").c_str(), &disposition));
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    std::string added, parent = "B";
    // Rebuilds the sections that Ensure has to add: B itself at k = 0, then the levels with 1, 2,
    // 4, 5 and so on parts. Multiples of 3 are skipped because they were in the file already. The
    // parent grows after the test, so at step k it has k parts below B.
    for (int k = 0; k <= kDepth; parent += "\\Part", ++k)
        if (k == 0 || k % 3 != 0)
            added += "\n[HKEY_CURRENT_USER\\" + parent + "]\n";
    added += "\n[HKEY_CURRENT_USER\\" + chainB + "\\New]\n";
    std::string file = ReadWholeFile(UserFile());
    // The old text must stand unchanged in front, with the additions behind it in order, parents
    // first.
    EXPECT_EQ(file.substr(0, text.size()), text);
    EXPECT_EQ(file.substr(text.size()), added);
}

TEST_F(RegistryStore, DeletesValues) {
    HKEY key = Create(kQuorvex);
    Set(key, u"A", REG_DWORD, Dword(1));
    Set(key, u"B", REG_DWORD, Dword(2));
    // Deletion also ignores letter case, and the second attempt shows that the value was gone
    // before the key was closed.
    EXPECT_EQ(RegDeleteValueW(key, u"a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"A"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    std::string file = ReadWholeFile(UserFile());
    EXPECT_EQ(file.find("\"A\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"B\"=dword:00000002"), std::string::npos) << file;
}

TEST_F(RegistryStore, RootValuesAndRootKeysOfBothFiles) {
    // A root serves as a key without being opened.
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, u"Direct", REG_DWORD, Dword(5)), ERROR_SUCCESS);
    // Nothing closes a root, so its values are written at once.
    EXPECT_NE(ReadWholeFile(configDir + "/machine.reg")
                  .find("[HKEY_LOCAL_MACHINE]\n\"Direct\"=dword:00000005"),
              std::string::npos);
    // The same value name under the other root is not found, so the two files are kept apart.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Direct").result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// Two handles, or a handle and another writer of the file, each keep what the other wrote:
// a change is applied to the file as it stands when it is written.
TEST_F(RegistryStore, MergesWithWhatOthersWroteMeanwhile) {
    HKEY first = Create(kQuorvex);
    HKEY second = Open(kQuorvex);
    Set(first, u"First", REG_DWORD, Dword(1));
    Set(second, u"Second", REG_DWORD, Dword(2));
    // Neither handle has been closed, so this value comes from the changes still waiting in the
    // process and not from the file.
    EXPECT_EQ(Query(second, u"First").data, Dword(1)) << "one process sees one registry";
    RegCloseKey(first);
    RegCloseKey(second);

    HKEY key = Open(kQuorvex);
    Set(key, u"Mine", REG_DWORD, Dword(3));
    // Another program rewrites the file while the key is open.
    std::string file = ReadWholeFile(UserFile());
    // The line is added at the end of the file and so falls into its last section, which is this
    // key's. "Mine" is not in the file yet.
    WriteUserFile(file + "\"Theirs\"=dword:00000004\n");
    // The open key must notice that the file has changed and read it again, without losing its own
    // waiting change.
    EXPECT_EQ(Query(key, u"Theirs").data, Dword(4));
    RegCloseKey(key);

    qv::registry::ResetState();
    key = Open(kQuorvex);
    // "Theirs" comes before "Mine" because the waiting change was applied at the close, to the
    // newer file. Writing back an older copy would have dropped "Theirs".
    EXPECT_EQ(ValueNames(key),
              (std::vector<std::u16string>{u"First", u"Second", u"Theirs", u"Mine"}));
    RegCloseKey(key);
}

TEST_F(RegistryStore, TwoProcessesWritingTheSameKeyLoseNothing) {
    // The key is made before the fork, so both processes start from the same file and compete over
    // values alone.
    HKEY key = Create(kQuorvex);
    RegCloseKey(key);
    constexpr int kValues = 40;
    // Each value gets its own open, set and close, so each process makes 40 separate saves and the
    // two have many chances to overlap. A save that read the file before taking the lock would
    // lose values of the other process.
    auto writeValues = [&](const std::u16string& prefix) {
        for (int i = 0; i < kValues; ++i) {
            HKEY k = nullptr;
            WCHAR noClass[] = u"";
            RegCreateKeyExW(HKEY_CURRENT_USER, kQuorvex, 0, noClass, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr);
            std::u16string name = prefix;
            for (char c : std::to_string(i))
                name += static_cast<char16_t>(c);
            Set(k, name.c_str(), REG_DWORD, Dword(static_cast<DWORD>(i)));
            RegCloseKey(k);
        }
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits a copy of the parent's registry state and drops it, to behave like a
        // process that started by itself.
        qv::registry::ResetState();
        writeValues(u"Child");
        // Leaves without running destructors or the rest of the test program, which would
        // otherwise tear down the fixture that the parent still uses.
        _exit(0);
    }
    writeValues(u"Parent");
    int status = 0;
    // The parent reads the result only after the child has ended, when no more writes can follow.
    // The status check below catches a child that crashed midway.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    qv::registry::ResetState();
    key = Open(kQuorvex);
    std::vector<std::u16string> names = ValueNames(key);
    // 40 names from each process make 80. The loop below also checks the values, since a count
    // alone would not show that a number went to the wrong name.
    EXPECT_EQ(names.size(), size_t{2 * kValues});
    for (int i = 0; i < kValues; ++i) {
        std::u16string number;
        for (char c : std::to_string(i))
            number += static_cast<char16_t>(c);
        EXPECT_EQ(Query(key, (u"Child" + number).c_str()).data, Dword(static_cast<DWORD>(i)));
        EXPECT_EQ(Query(key, (u"Parent" + number).c_str()).data, Dword(static_cast<DWORD>(i)));
    }
    RegCloseKey(key);
}

}  // namespace
