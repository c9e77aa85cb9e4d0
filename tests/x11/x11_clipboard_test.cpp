// Ctrl+C on the X11 desktop: the real program on a private Xvfb, driven by xdotool. What it
// copied is read back with xclip after the program has ended, as image/png and image/bmp
// (both larger than one INCR piece at 640 x 480), and equals the screen as it was shown; a
// second copy's holder replaces the first one, which ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/built_programs.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

namespace {

namespace fs = std::filesystem;
using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::xtest::Child;
using qv::xtest::Picture;
using qv::xtest::XClient;
using qv::xtest::XServer;

constexpr int kSettleMs = 10000;
constexpr int kWidth = 640, kHeight = 480;

std::string Binary() {
    return qv::test::BuiltProgram("quorvex");
}

// The processes holding a copy for the display `name`, by their command lines.
std::vector<pid_t> Holders(const std::string& name) {
    const std::string wanted = Binary() + std::string("\0--hold-clipboard\0", 18) + name;
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line = ReadWholeFile(entry.path() / "cmdline");
        if (!line.empty() && line.back() == '\0')
            line.pop_back();
        if (line == wanted)
            pids.push_back(std::stoi(pid));
    }
    return pids;
}

class ClipboardOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_PROGRAMS("Xvfb", "xdotool", "xclip", "convert");
        ASSERT_TRUE(qv::test::IsBuilt("quorvex")) << Binary() << " is not built";
        server = std::make_unique<XServer>(kWidth, kHeight);
        ASSERT_TRUE(server->ok());
        client = std::make_unique<XClient>(server->name());
        ASSERT_TRUE(client->ok());
        client->SetRootPicture(qv::xtest::Pattern(kWidth, kHeight));
        fs::create_directories(dir / "config");
        std::ofstream(dir / "config/user.reg")
            << "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
               "\"TapNHold\"=dword:00000001\n";
    }
    void TearDown() override {
        if (server)
            for (pid_t holder : Holders(server->name()))
                kill(holder, SIGKILL);
    }

    int Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv::xtest::RunCommand(argv, {server->DisplayEnv()});
    }

    // A run: the lens put at x, y by a tap, the screen as shown, Ctrl+C, then Esc ends it.
    Picture CopyAndQuit(int x, int y, const std::string& name) {
        Child quorvex({Binary(), "--config-dir", dir / "config"}, {server->DisplayEnv()},
                      dir / (name + ".out"), dir / (name + ".err"));
        const bool up = qv::xtest::WaitFor([&] { return client->InstanceOwner() != 0; }, kSettleMs);
        EXPECT_TRUE(up) << ReadWholeFile(dir / (name + ".err"));
        EXPECT_EQ(Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
        // The lens is drawn when the screen stops changing.
        Picture shown, last = client->Screenshot();
        qv::xtest::WaitFor(
            [&] {
                shown = client->Screenshot();
                const bool still = shown == last;
                last = shown;
                return still && !(shown == qv::xtest::Pattern(kWidth, kHeight));
            },
            kSettleMs);
        EXPECT_EQ(Xdotool({"key", "ctrl+c"}), 0);
        EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
        EXPECT_EQ(quorvex.Wait(kSettleMs), 0) << ReadWholeFile(dir / (name + ".err"));
        return shown;
    }

    // The clipboard's form `type` by xclip, as a picture (through ImageMagick for a bitmap).
    std::optional<Picture> Pasted(const std::string& type, const std::string& name) {
        const std::string file = dir / name;
        Child xclip({"xclip", "-selection", "clipboard", "-t", type, "-o"}, {server->DisplayEnv()},
                    file, dir / (name + ".err"));
        if (xclip.Wait(kSettleMs) != 0)
            return std::nullopt;
        if (type == "image/png")
            return qv::test::ReadPng(file);
        if (qv::xtest::RunCommand({"convert", file, file + ".png"}, {}) != 0)
            return std::nullopt;
        return qv::test::ReadPng(file + ".png");
    }

    TempDir dir;
    std::unique_ptr<XServer> server;
    std::unique_ptr<XClient> client;
};

TEST_F(ClipboardOnX11, ACopyOutlivesTheProgramAndASecondCopyReplacesTheFirstHolder) {
    const Picture first = CopyAndQuit(200, 150, "first");
    const std::vector<pid_t> firstHolders = Holders(server->name());
    ASSERT_EQ(firstHolders.size(), 1u) << "one process holds the copy";
    for (const char* type : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(type);
        const std::optional<Picture> pasted = Pasted(type, "first-paste");
        ASSERT_TRUE(pasted) << ReadWholeFile(dir / "first-paste.err");
        EXPECT_TRUE(qv::test::SamePicture(std::string("first-") + (type + 6), first, *pasted));
    }

    const Picture second = CopyAndQuit(450, 330, "second");
    ASSERT_FALSE(first == second);
    EXPECT_TRUE(qv::xtest::WaitFor(
        [&] {
            const std::vector<pid_t> now = Holders(server->name());
            return now.size() == 1 && now[0] != firstHolders[0];
        },
        kSettleMs))
        << "the first holder ends when the second takes the clipboard";
    const std::optional<Picture> pasted = Pasted("image/png", "second-paste");
    ASSERT_TRUE(pasted) << ReadWholeFile(dir / "second-paste.err");
    EXPECT_TRUE(qv::test::SamePicture("second", second, *pasted));
}

TEST_F(ClipboardOnX11, TheHolderEndsWhenAnotherProgramTakesTheClipboard) {
    CopyAndQuit(200, 150, "copy");
    ASSERT_EQ(Holders(server->name()).size(), 1u);
    const std::string text = dir / "text.txt";
    std::ofstream(text) << "other";
    // xclip -i keeps the selection in a process of its own, as a holder does.
    Child other({"xclip", "-selection", "clipboard", "-i", text, "-loops", "1"},
                {server->DisplayEnv()});
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return Holders(server->name()).empty(); }, kSettleMs));
    Child paste({"xclip", "-selection", "clipboard", "-o"}, {server->DisplayEnv()},
                dir / "pasted.txt");
    EXPECT_EQ(paste.Wait(kSettleMs), 0);
    EXPECT_EQ(ReadWholeFile(dir / "pasted.txt"), "other");
}

}  // namespace
