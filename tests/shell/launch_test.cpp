// Launching other programs, against a recording opener on PATH: the browser and the mail
// program get their text as one argument whatever it holds, the help viewer opens the help
// page found beside the executable, other programs start with their command line split as
// the platform splits it, nothing goes through a shell, and every child is reaped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/api/platform.h"
#include "platform/core/utf.h"
#include "tests/support/built_programs.h"
#include "tests/support/descriptors.h"
#include "tests/support/recording_opener.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

BOOL Execute(LPCWSTR file, LPCWSTR parameters, int show = SW_SHOWNORMAL) {
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = show;
    return ShellExecuteEx(&info);
}

BOOL Create(LPCWSTR application, std::u16string commandLine) {
    return CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, nullptr, nullptr);
}

struct TextRow {
    const char* what;
    const char16_t* text;
};

// Texts that a shell would split, unquote or run; the marker files must never appear.
class TheBrowser : public ::testing::TestWithParam<TextRow> {
protected:
    RecordingOpener opener;
};

TEST_P(TheBrowser, GetsTheAddressAsOneArgumentAndNothingRuns) {
    std::u16string text = GetParam().text;
    const std::u16string marker = ToUtf16(opener.dir() / "ran");
    for (size_t at; (at = text.find(u"MARK")) != std::u16string::npos;)
        text.replace(at, 4, marker);
    ASSERT_TRUE(Execute(u":MSPIE", text.c_str()));
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].args, std::vector<std::string>{ToUtf8(text)});
    EXPECT_FALSE(fs::exists(ToUtf8(marker))) << "a part of the text was run as a command";
    EXPECT_TRUE(ProcessGone(openings[0].pid)) << "the ended opener is reaped, not a zombie";
}

// clang-format off
//                what                   text given to the browser
const TextRow kTexts[] = {
    {"plain",      u"https://veltrane.example"},
    {"spaces",     u"https://example.test/a b  c"},
    {"quotes",     u"https://example.test/'a\"b\\\"c'"},
    {"semicolon",  u"https://example.test/;touch MARK;"},
    {"dollar",     u"https://example.test/$(touch MARK)"},
    {"backquote",  u"https://example.test/`touch MARK`"},
    {"non_ascii",  u"https://example.test/gr\u00fc\u00dfe"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Texts, TheBrowser, ::testing::ValuesIn(kTexts),
                         [](const auto& row) { return std::string(row.param.what); });

TEST(TheMailProgram, OpensAMailtoTextAsOneArgumentAndRefusesAnythingElse) {
    RecordingOpener opener;
    const char16_t* mail = u"mailto:help@veltrane.example?subject=Quorvex2 $(x); 'y'";
    EXPECT_FALSE(Execute(u":MSINBOX", u"/etc/passwd", SW_SHOW)) << "not a new mail";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(Execute(u":MSINBOX", mail, SW_SHOW));
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].args, std::vector<std::string>{ToUtf8(mail)});
}

TEST(TheLauncher, RefusesOtherNamesAndMissingParametersAndStartsNothing) {
    RecordingOpener opener;
    EXPECT_FALSE(Execute(u"notepad.exe", u"x"));
    EXPECT_FALSE(Execute(u":MSPIE", nullptr));
    EXPECT_FALSE(Execute(u":MSPIE", u""));
    EXPECT_FALSE(Execute(u":MSPIE", u"--version")) << "the opener would take it as an option";
    SHELLEXECUTEINFO wrongSize{};
    wrongSize.cbSize = 60;
    wrongSize.lpFile = u":MSPIE";
    wrongSize.lpParameters = u"https://example.test/";
    EXPECT_FALSE(ShellExecuteEx(&wrongSize));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(opener.Openings().empty());
}

TEST(TheLauncher, FailsQuietlyWhenThereIsNoOpener) {
    const char* path = getenv("PATH");
    const std::string old = path ? path : "";
    TempDir empty("qv-no-opener");
    setenv("PATH", empty.path().c_str(), 1);
    SetLastError(0);
    BOOL started = Execute(u":MSPIE", u"https://example.test/");
    DWORD error = GetLastError();
    setenv("PATH", old.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(TheHelpViewer, OpensTheHelpPageOfTheBuildTreeBesideTheExecutable) {
    RecordingOpener opener;
    ASSERT_TRUE(Create(u"\\Windows\\PegHelp.exe", u"file:Quorvex.htm"));
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    const fs::path page = fs::canonical(fs::path(QV_BINARY_DIR) / "share/quorvex/Quorvex.htm");
    EXPECT_EQ(openings[0].args, std::vector<std::string>{page.string()});
}

// Scheme names ignore letter case, so "MAILTO:" is a new mail and "FILE:" a help page.
TEST(TheLauncher, ReadsTheSchemesWithoutRegardToCase) {
    {
        RecordingOpener opener;
        ASSERT_TRUE(Execute(u":MSINBOX", u"MAILTO:someone@example.test", SW_SHOW));
        std::vector<Opening> openings = opener.WaitFor(1);
        ASSERT_EQ(openings.size(), 1u);
        EXPECT_EQ(openings[0].args, std::vector<std::string>{"MAILTO:someone@example.test"});
    }
    RecordingOpener opener;
    ASSERT_TRUE(Create(u"\\Windows\\PegHelp.exe", u"FiLe:Quorvex.htm"));
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    const fs::path page = fs::canonical(fs::path(QV_BINARY_DIR) / "share/quorvex/Quorvex.htm");
    EXPECT_EQ(openings[0].args, std::vector<std::string>{page.string()});
}

TEST(TheHelpViewer, OpensOnlyAPageOfTheHelpFolders) {
    RecordingOpener opener;
    // clang-format off
    const char16_t* const kRefused[] = {
        u"file:Missing.htm",          // no such page
        u"file:../CMakeCache.txt",    // a file outside the help folders
        u"file:/etc/passwd",          // a path, not a page name
        u"file:",                     // no name
        u"Quorvex.htm",               // not the viewer's form
    };
    // clang-format on
    for (const char16_t* line : kRefused)
        EXPECT_FALSE(Create(u"\\Windows\\PegHelp.exe", line)) << ToUtf8(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(opener.Openings().empty());
}

TEST(CreateProcess, StartsAnotherProgramWithItsCommandLineSplitAsThePlatformSplitsIt) {
    RecordingOpener opener;
    const std::u16string program = ToUtf16(opener.WriteProgram("program"));
    PROCESS_INFORMATION info{reinterpret_cast<HANDLE>(1), reinterpret_cast<HANDLE>(2), 3, 4};
    std::u16string line = u"one \"two  three\" four\\\"five a\\\\\"b c\" d\\e $(x);y";
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &info));
    EXPECT_EQ(info.hProcess, nullptr);
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].args, (std::vector<std::string>{"one", "two  three", "four\"five",
                                                          "a\\b c", "d\\e", "$(x);y"}));
    EXPECT_TRUE(ProcessGone(openings[0].pid));
}

TEST(CreateProcess, WithNoApplicationTakesTheProgramFromTheCommandLine) {
    RecordingOpener opener;
    const std::string program = opener.WriteProgram("my program");
    std::u16string line = u"\"" + ToUtf16(program) + u"\" x";
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, nullptr));
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].args, std::vector<std::string>{"x"});
    EXPECT_FALSE(Create(u"/nonexistent/program", u""));
    EXPECT_FALSE(Create(nullptr, u"   "));
}

// Every start hands the program 0, 1 and 2 only, whatever else this process holds without
// close-on-exec (a descriptor at 251, as a shell may leave one): the browser, the help viewer
// and another program, each through a stand-in that lists what it was started with.
TEST(EveryStart, GivesTheProgramOnlyTheStandardDescriptors) {
    ASSERT_TRUE(IsBuilt("qv-list_fds"));
    TempDir dir{"qv-fds"};
    fs::create_symlink(BuiltProgram("qv-list_fds"), dir / "xdg-open");
    const char* path = getenv("PATH");
    ScopedVariable opener("PATH", dir.path() + ":" + (path ? path : ""));
    qv::test::ExtraDescriptor extra(dir / "marker");
    ASSERT_TRUE(extra.held());
    const std::u16string program = ToUtf16(BuiltProgram("qv-list_fds"));
    const struct {
        const char* what;
        std::function<BOOL()> start;
    } starts[] = {
        {"browser", [] { return Execute(u":MSPIE", u"https://www.veltrane.example/quorvex"); }},
        {"help viewer", [] { return Create(u"\\Windows\\PegHelp.exe", u"file:Quorvex.htm"); }},
        {"program", [&] { return Create(program.c_str(), u"x"); }},
    };
    for (const auto& start : starts) {
        const std::string list = dir / (std::string(start.what) + ".fds");
        ScopedVariable record("QV_FD_LIST", list);
        ASSERT_TRUE(start.start()) << start.what;
        for (int i = 0; i < 2000 && !fs::exists(list); ++i)
            usleep(5000);
        EXPECT_EQ(ReadWholeFile(list), "0\n1\n2\n") << start.what;
    }
}

}  // namespace
}  // namespace qv::test
