// Ctrl+C on the X11 desktop: the real program on a private Xvfb, driven by xdotool. What it
// copied is read back with xclip after the program has ended, as image/png and image/bmp
// (larger than one INCR piece at 640 x 480), and equals the screen as it was shown; a second
// copy's holder replaces the first one, which ends; another program taking the clipboard
// ends the holder; and where a clipboard manager runs (a small one here, following the
// freedesktop.org clipboard manager protocol) the copy is handed to it (SAVE_TARGETS) and
// no holder stays.
#include <gtest/gtest.h>
#include <signal.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/built_programs.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

// Last: Xlib's macros (None, Status) would spoil the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

// A clipboard manager as the protocol has it: it owns CLIPBOARD_MANAGER; asked to save
// (SAVE_TARGETS) it fetches the clipboard's image/png, takes CLIPBOARD itself and serves
// that, then answers the request. Runs on its own connection in a thread until stopped.
class ClipboardManager {
public:
    explicit ClipboardManager(const std::string& name) : thread_([this, name] { Run(name); }) {
        qv::xtest::WaitFor([this] { return ready_.load(); }, kSettleMs);
    }
    ~ClipboardManager() {
        stop_ = true;
        thread_.join();
    }
    bool ready() const { return ready_; }
    bool saved() const { return saved_; }

private:
    void Run(const std::string& name) {
        ::Display* d = XOpenDisplay(name.c_str());
        if (!d)
            return;
        const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
        const Atom saveTargets = XInternAtom(d, "SAVE_TARGETS", False);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom png = XInternAtom(d, "image/png", False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom data = XInternAtom(d, "TEST_MANAGER_DATA", False);
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, manager, w, CurrentTime);
        ready_ = XGetSelectionOwner(d, manager) == w;
        XSelectionRequestEvent asked{};
        std::string bytes;
        while (!stop_) {
            if (XPending(d) == 0) {
                pollfd wait{ConnectionNumber(d), POLLIN, 0};
                poll(&wait, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& r = event.xselectionrequest;
                XEvent reply{};
                reply.xselection = {SelectionNotify, 0,        True, d,     r.requestor,
                                    r.selection,     r.target, None, r.time};
                if (r.selection == manager && r.target == saveTargets) {
                    asked = r;
                    XConvertSelection(d, clipboard, png, data, w, CurrentTime);
                    continue;
                }
                if (r.selection == clipboard && saved_ && r.target == png) {
                    XChangeProperty(d, r.requestor, r.property, png, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
                    reply.xselection.property = r.property;
                } else if (r.selection == clipboard && saved_ && r.target == targets) {
                    const Atom offered[] = {targets, png};
                    XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered), 2);
                    reply.xselection.property = r.property;
                }
                XSendEvent(d, r.requestor, False, 0, &reply);
            } else if (event.type == SelectionNotify && event.xselection.property == data) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, left = 0;
                unsigned char* got = nullptr;
                XGetWindowProperty(d, w, data, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                                   &count, &left, &got);
                if (type == png && got)
                    bytes.assign(reinterpret_cast<char*>(got), count);
                if (got)
                    XFree(got);
                XSetSelectionOwner(d, clipboard, w, CurrentTime);
                saved_ = !bytes.empty();
                XEvent reply{};
                reply.xselection = {SelectionNotify,
                                    0,
                                    True,
                                    d,
                                    asked.requestor,
                                    asked.selection,
                                    asked.target,
                                    saved_ ? asked.property : None,
                                    asked.time};
                XSendEvent(d, asked.requestor, False, 0, &reply);
            }
            XFlush(d);
        }
        XCloseDisplay(d);
    }

    std::atomic<bool> ready_{false}, saved_{false}, stop_{false};
    std::thread thread_;
};

class ClipboardOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_PROGRAMS("Xvfb", "xdotool", "xclip", "convert");
        ASSERT_TRUE(qv::test::IsBuilt("quorvex")) << Binary() << " is not built";
        server = std::make_unique<XServer>(kWidth, kHeight);
        ASSERT_TRUE(server->ok());
        client = std::make_unique<XClient>(server->name());
        ASSERT_TRUE(client->ok());
        client->SetRootPicture(root);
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

    int Xdotool(const std::vector<std::string>& args) { return qv::xtest::Xdotool(*server, args); }

    // A run: the lens put at x, y by a tap, the screen as shown, Ctrl+C, then Esc ends it.
    Picture CopyAndQuit(int x, int y, const std::string& name) {
        Child quorvex({Binary(), "--config-dir", dir / "config"}, {server->DisplayEnv()},
                      dir / (name + ".out"), dir / (name + ".err"));
        const bool up = qv::xtest::WaitFor([&] { return client->InstanceOwner() != 0; }, kSettleMs);
        EXPECT_TRUE(up) << ReadWholeFile(dir / (name + ".err"));
        // The tap comes once the program shows its first frame.
        Picture before;
        qv::xtest::WaitFor(
            [&] {
                before = client->Screenshot();
                return !(before == root);
            },
            kSettleMs);
        EXPECT_EQ(Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
        // The lens is drawn when the screen, changed by the tap, stops changing.
        Picture shown, last = before;
        qv::xtest::WaitFor(
            [&] {
                shown = client->Screenshot();
                const bool still = shown == last;
                last = shown;
                return still && !(shown == root) && !(shown == before);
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

    Picture root = qv::xtest::Pattern(kWidth, kHeight);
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

TEST_F(ClipboardOnX11, WhereAClipboardManagerRunsTheCopyIsHandedToItAndNoHolderStays) {
    // A screen whose copy fits in one piece: this small manager reads it in one go.
    client.reset();
    server = std::make_unique<XServer>(240, 320);
    ASSERT_TRUE(server->ok());
    client = std::make_unique<XClient>(server->name());
    ASSERT_TRUE(client->ok());
    root = qv::xtest::Pattern(240, 320);
    client->SetRootPicture(root);
    ClipboardManager manager(server->name());
    ASSERT_TRUE(manager.ready());
    const Picture shown = CopyAndQuit(120, 160, "managed");
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return manager.saved(); }, kSettleMs));
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return Holders(server->name()).empty(); }, kSettleMs))
        << "the holder ends once the manager has the copy";
    const std::optional<Picture> pasted = Pasted("image/png", "managed-paste");
    ASSERT_TRUE(pasted) << ReadWholeFile(dir / "managed-paste.err");
    EXPECT_TRUE(qv::test::SamePicture("managed", shown, *pasted));
}

}  // namespace
