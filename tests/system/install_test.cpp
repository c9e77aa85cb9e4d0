// Quorvex installed as desktop software: `cmake --install` into a temporary DESTDIR gives the
// executables, the menu entry and the launcher's autostart entry (both valid for
// desktop-file-validate), the theme's icons at their sizes, the help page with its icon and
// the man page; and the installed program opens its own installed help page.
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

class Installed : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        ASSERT_EQ(RunProgram({QV_CMAKE_COMMAND, "--install", QV_BINARY_DIR}, "install",
                             {"DESTDIR=" + destdir_}),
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
        ReadWholeFile(destdir_ + QV_AUTOSTART_DIR + "/quorvex-keys.desktop");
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
    const std::string manual = ReadWholeFile(Path("share/man/man1/quorvex.1"));
    for (const char* section :
         {".SH OPTIONS", ".SH EXIT STATUS", ".SH SCRIPT LANGUAGE", ".SH FILES"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
}

TEST_F(Installed, TheMenuAndAutostartEntriesPassDesktopFileValidate) {
    QV_REQUIRE_PROGRAMS("desktop-file-validate");
    for (const std::string& entry : {Path("share/applications/quorvex.desktop"),
                                     destdir_ + QV_AUTOSTART_DIR + "/quorvex-keys.desktop"}) {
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
