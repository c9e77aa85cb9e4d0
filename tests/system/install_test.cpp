// Quorvex installed as desktop software: `cmake --install` into a temporary DESTDIR gives the
// executables, the menu entry and the launcher's autostart entry (both valid for
// desktop-file-validate), the theme's icons at their sizes, the help page with its icon and
// the man pages; the installed program opens its own installed help page; and an install
// under a prefix chosen when installing, with or without DESTDIR, starts the launcher of that
// prefix, writes nothing under /etc unless the prefix is the system's, and is stripped.
#include <regex>
#include <sstream>

#include "tests/support/built_programs.h"
#include "tests/support/programs.h"
#include "tests/support/recording_opener.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using qv::test::Opening;
using qv::test::RecordingOpener;

// The width and height a PNG file's header gives, or 0 x 0.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto word = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

// Where the autostart entry of an install under `prefix` goes, for a prefix outside $HOME.
std::string AutostartFolder(const std::string& prefix) {
    return prefix == "/usr" || prefix == "/usr/local" ? "/etc/xdg/autostart"
                                                      : prefix + "/etc/xdg/autostart";
}

class Installed : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        ASSERT_EQ(RunProgram({QV_CMAKE_COMMAND, "--install", QV_BINARY_DIR}, "install",
                             {"DESTDIR=" + destdir_, "HOME=" + dir_ / "home"}),
                  0)
            << Stderr("install");
    }
    std::string Path(const std::string& relative) const {
        return destdir_ + QV_INSTALL_PREFIX + "/" + relative;
    }
    const std::string destdir_ = dir_ / "destdir";
};

TEST_F(Installed, TheTreeHoldsTheProgramItsMenuEntryIconsHelpAndManPage) {
    EXPECT_EQ(access(Path("bin/quorvex").c_str(), X_OK), 0);
    EXPECT_EQ(access(Path("bin/quorvex-keys").c_str(), X_OK), 0);
    const std::string autostart =
        ReadWholeFile(destdir_ + AutostartFolder(QV_INSTALL_PREFIX) + "/quorvex-keys.desktop");
    EXPECT_NE(autostart.find("Exec=" QV_INSTALL_PREFIX "/bin/quorvex-keys\n"), std::string::npos)
        << "the launcher's autostart entry starts the installed launcher";
    for (uint32_t size : {16u, 32u, 48u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(Path("share/icons/hicolor/" + name + "/apps/quorvex.png")),
                  std::make_pair(size, size))
            << name;
    }
    const std::string entry = ReadWholeFile(Path("share/applications/quorvex.desktop"));
    for (const char* line : {"Name=Quorvex\n", "GenericName=Screen Magnifier\n", "Exec=quorvex\n",
                             "Icon=quorvex\n", "Categories=Utility;Accessibility;\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(entry.find("\nComment="), std::string::npos);
    // The X11 window's class is the main window's class name, string 2 of the resources.
    EXPECT_NE(entry.find("StartupWMClass=QUORVEX\n"), std::string::npos);

    const std::string page = ReadWholeFile(Path("share/quorvex/Quorvex.htm"));
    EXPECT_NE(page.find("<img src=\"quorvex.png\""), std::string::npos);
    EXPECT_GT(PngSize(Path("share/quorvex/quorvex.png")).first, 0u) << "the page's icon";
    EXPECT_NE(ReadWholeFile(Path("share/man/man1/quorvex-keys.1")).find(".SH KEYS"),
              std::string::npos);
    const std::string manual = ReadWholeFile(Path("share/man/man1/quorvex.1"));
    for (const char* section :
         {".SH OPTIONS", ".SH EXIT STATUS", ".SH SCRIPT LANGUAGE", ".SH FILES"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
}

TEST_F(Installed, TheMenuAndAutostartEntriesPassDesktopFileValidate) {
    QV_REQUIRE_PROGRAMS("desktop-file-validate");
    for (const std::string& entry :
         {Path("share/applications/quorvex.desktop"),
          destdir_ + AutostartFolder(QV_INSTALL_PREFIX) + "/quorvex-keys.desktop"}) {
        EXPECT_EQ(RunProgram({"desktop-file-validate", entry}, "validate"), 0)
            << entry << ": " << ReadWholeFile(dir_ / "validate.out") << Stderr("validate");
        EXPECT_EQ(ReadWholeFile(dir_ / "validate.out"), "") << entry << ": no hints or warnings";
    }
}

TEST_F(Installed, TheInstalledProgramOpensTheInstalledHelpPage) {
    RecordingOpener opener;
    // HELP, then "Content" (past "Options" and the separator), then Ctrl+Q.
    const std::string script = WriteFile(
        "content.script", "down 200 307\nup\nkey DOWN\nkey DOWN\nkey RETURN\nkey ctrl+Q\n");
    EXPECT_EQ(RunProgram({Path("bin/quorvex"), "--headless", "--screen", image_, "--script", script,
                          "--config-dir", config_},
                         "run"),
              0)
        << Stderr("run");
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].args,
              std::vector<std::string>{fs::canonical(Path("share/quorvex/Quorvex.htm")).string()});
}

// `cmake --install build --prefix DIR --strip`, as a user runs it, with $HOME a folder of the
// test's own: the entry's Exec is DIR's launcher wherever the entry goes, and the files
// written are all under DESTDIR, the prefix and (for a prefix in $HOME) the user's
// autostart folder: none under /etc but for a system prefix.
TEST_F(SystemTest, AnInstallUnderAPrefixChosenThenStartsThatPrefixsLauncher) {
    const std::string home = dir_ / "home";
    struct Row {
        const char* what;
        std::string prefix;
        bool destdir;
        std::string folder;  // of the autostart entry, before DESTDIR
    };
    const Row rows[] = {
        {"own prefix", dir_ / "opt", false, dir_ / "opt/etc/xdg/autostart"},
        {"own prefix, DESTDIR", "/opt/quorvex", true, "/opt/quorvex/etc/xdg/autostart"},
        {"per-user prefix", home + "/.local", false, home + "/.config/autostart"},
        {"per-user prefix, DESTDIR", home + "/.local", true, home + "/.config/autostart"},
        {"system prefix, DESTDIR", "/usr", true, "/etc/xdg/autostart"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "install-" + std::to_string(n++);
        const std::string destdir = row.destdir ? dir_ / (name + "-root") : "";
        ASSERT_EQ(RunProgram({QV_CMAKE_COMMAND, "--install", QV_BINARY_DIR, "--prefix", row.prefix,
                              "--strip"},
                             name, {"DESTDIR=" + destdir, "HOME=" + home, "XDG_CONFIG_HOME="}),
                  0)
            << Stderr(name);
        const std::string entry = ReadWholeFile(destdir + row.folder + "/quorvex-keys.desktop");
        EXPECT_NE(entry.find("\nExec=" + row.prefix + "/bin/quorvex-keys\n"), std::string::npos)
            << entry;
        EXPECT_EQ(access((destdir + row.prefix + "/bin/quorvex-keys").c_str(), X_OK), 0);
        std::istringstream said(ReadWholeFile(dir_ / (name + ".out")));
        for (std::string line; std::getline(said, line);) {
            const size_t colon = line.find(": ");
            if (line.rfind("-- Installing: ", 0) != 0 && line.rfind("-- Up-to-date: ", 0) != 0)
                continue;
            const std::string path = line.substr(colon + 2);
            const bool inside = (!destdir.empty() && path.rfind(destdir + "/", 0) == 0) ||
                                path.rfind(row.prefix + "/", 0) == 0 ||
                                path.rfind(row.folder + "/", 0) == 0;
            EXPECT_TRUE(inside) << path;
            EXPECT_NE(path.rfind("/etc/", 0), 0u) << path;
        }
        std::remove((destdir + row.folder + "/quorvex-keys.desktop").c_str());
    }
}

// The installed programs carry no symbol table or debug information with --strip, as the
// README's install line uses it.
TEST_F(SystemTest, AStrippedInstallCarriesNoSymbolsOrDebugInformation) {
    QV_REQUIRE_PROGRAMS("readelf");
    ASSERT_EQ(RunProgram(
                  {QV_CMAKE_COMMAND, "--install", QV_BINARY_DIR, "--prefix", dir_ / "p", "--strip"},
                  "install", {"HOME=" + dir_ / "home"}),
              0)
        << Stderr("install");
    for (const char* program : {"quorvex", "quorvex-keys"}) {
        ASSERT_EQ(
            RunProgram({"readelf", "-S", dir_ / ("p/bin/" + std::string(program))}, "readelf"), 0);
        const std::string sections = ReadWholeFile(dir_ / "readelf.out");
        EXPECT_NE(sections.find(".text"), std::string::npos) << program;
        EXPECT_EQ(sections.find(".symtab"), std::string::npos) << program;
        EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << program;
    }
    const std::string readme = ReadWholeFile(std::string(QV_SOURCE_DIR) + "/README.md");
    EXPECT_NE(readme.find("cmake --install build --strip"), std::string::npos);
}

// Each man page's OPTIONS section has every option its program's --help names, and
// quorvex(1) lists the keys.
TEST_F(SystemTest, TheManPagesListEveryOptionAndTheKeys) {
    for (const char* program : {"quorvex", "quorvex-keys"}) {
        SCOPED_TRACE(program);
        ASSERT_EQ(RunProgram({qv::test::BuiltProgram(program), "--help"}, "help"), 0);
        const std::string help = ReadWholeFile(dir_ / "help.out");
        std::string page =
            ReadWholeFile(std::string(QV_SOURCE_DIR) + "/resources/" + program + ".1");
        for (size_t at; (at = page.find("\\-")) != std::string::npos;)
            page.replace(at, 2, "-");
        const size_t options = page.find(".SH OPTIONS");
        ASSERT_NE(options, std::string::npos);
        const std::string section = page.substr(options, page.find(".SH ", options + 1) - options);
        const std::regex option("--[a-z][a-z-]*");
        int found = 0;
        for (std::sregex_iterator m(help.begin(), help.end(), option), end; m != end; ++m, ++found)
            EXPECT_TRUE(section.find(".B " + m->str()) != std::string::npos ||
                        section.find(".BI " + m->str()) != std::string::npos)
                << m->str() << " is missing from " << program << "(1)";
        EXPECT_GE(found, 3);
    }
    std::string page = ReadWholeFile(std::string(QV_SOURCE_DIR) + "/resources/quorvex.1");
    const size_t keys = page.find(".SH KEYS");
    ASSERT_NE(keys, std::string::npos);
    const std::string section = page.substr(keys, page.find(".SH ", keys + 1) - keys);
    for (const char* key : {"F1", "F10", "Ctrl+Q", "Ctrl+A", "Enter", "Super+Shift+F1"})
        EXPECT_NE(section.find(key), std::string::npos) << key;
}

// The page is the user's guide: every option of both pages and every command by its label.
TEST(HelpPage, NamesEveryOptionAndCommandAndRunsNoScript) {
    const std::string page = ReadWholeFile(std::string(QV_SOURCE_DIR) + "/resources/Quorvex.htm");
    for (const char* label : {"Shape",
                              "Border",
                              "Weight Factor",
                              "Docking",
                              "V Max",
                              "H Max",
                              "Set Default",
                              "Hardware Button",
                              "Bitmap color",
                              "Use Tap N Hold to Exit",
                              "Rectangle",
                              "Ellipse",
                              "Triangle",
                              "Diamond",
                              "Top/Bottom",
                              "Left/Right",
                              "Black &amp; White",
                              "16 Colors",
                              "256 Colors",
                              "True Color",
                              "Exit",
                              "Capture Foreground",
                              "Capture Background",
                              "Options",
                              "Content",
                              "About",
                              "F1",
                              "F10",
                              "Ctrl</kbd>+<kbd>Q",
                              "Ctrl</kbd>+<kbd>A",
                              "user.reg",
                              "machine.reg",
                              "https://veltrane.example",
                              "help@veltrane.example"})
        EXPECT_NE(page.find(label), std::string::npos) << label;
    for (const char* active : {"<script", "javascript:", "onload=", "onclick="})
        EXPECT_EQ(page.find(active), std::string::npos) << active;
}

}  // namespace
}  // namespace qv::testing
