// quorvex-keys on a private Xvfb, driven by xdotool: a button's key starts Quorvex and a
// second press raises it, a reassigned button moves the grab without a restart, a key that
// another client holds is reported while the others still work, one launcher serves a
// display, and a command line never reaches a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/api/registry.h"
#include "platform/core/utf.h"
#include "platform/registry/registry_internal.h"
#include "tests/support/built_programs.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

// Xlib last: its None and Bool macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::xtest::Child;
using qv::xtest::XClient;
using qv::xtest::XServer;

constexpr int kSettleMs = 10000;

#define REQUIRE_TOOLS()                                                \
    do {                                                               \
        QV_REQUIRE_PROGRAMS("Xvfb", "xdotool");                        \
        ASSERT_TRUE(qv::test::IsBuilt("quorvex-keys")) << "not built"; \
    } while (0)

// An own Xlib connection for what the launcher's grabs look like from another client.
class Grabber {
public:
    explicit Grabber(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        XSetErrorHandler([](::Display*, XErrorEvent* e) {
            refused = refused || e->error_code == BadAccess;
            return 0;
        });
    }
    ~Grabber() {
        if (display_)
            XCloseDisplay(display_);
    }
    // Grabs Super+key on the root; false when another client holds it.
    bool Grab(KeySym key) {
        refused = false;
        XGrabKey(display_, XKeysymToKeycode(display_, key), Mod4Mask, DefaultRootWindow(display_),
                 False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        return !refused;
    }
    void Ungrab(KeySym key) {
        XUngrabKey(display_, XKeysymToKeycode(display_, key), Mod4Mask,
                   DefaultRootWindow(display_));
        XSync(display_, False);
    }
    // The buttons whose keys the display's launcher holds, as it lists them once it has
    // grabbed them; empty while none runs.
    std::vector<long> Held() {
        Window owner = XGetSelectionOwner(display_, XInternAtom(display_, "_QUORVEX_KEYS", False));
        std::vector<long> held;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (owner &&
            XGetWindowProperty(display_, owner, XInternAtom(display_, "_QUORVEX_KEYS_HELD", False),
                               0, 16, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            held.assign(values, values + count);
        }
        if (data)
            XFree(data);
        return held;
    }
    bool HeldAre(const std::vector<long>& buttons) {
        return qv::xtest::WaitFor([&] { return Held() == buttons; }, kSettleMs);
    }
    // Whether Super+key is grabbed by another client now: a grab of our own is refused. Only
    // while the launcher is not grabbing, or the two grabs race.
    bool HeldElsewhere(KeySym key) {
        if (!Grab(key))
            return true;
        Ungrab(key);
        return false;
    }

private:
    static inline bool refused = false;
    ::Display* display_;
};

class Launcher : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS();
        ASSERT_TRUE(server.ok());
        qv::registry::SetConfigDir(dir / "cfg/quorvex");
        qv::registry::ResetState();
    }
    void TearDown() override { qv::registry::ResetState(); }

    // Button n's command line, as AssignAppButton writes it.
    static void SetCommand(int n, const std::string& command) {
        std::u16string path = u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C" +
                              std::u16string(1, static_cast<char16_t>(u'0' + n));
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key), 0);
        std::u16string text = qv::ToUtf16(command);
        RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
        RegCloseKey(key);
    }

    std::unique_ptr<Child> StartLauncher(const std::string& name) {
        return std::make_unique<Child>(
            std::vector<std::string>{qv::test::BuiltProgram("quorvex-keys")},
            std::vector<std::string>{server.DisplayEnv(), "XDG_CONFIG_HOME=" + dir / "cfg"},
            dir / (name + ".out"), dir / (name + ".err"));
    }

    int Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv::xtest::RunCommand(argv, {server.DisplayEnv()});
    }

    TempDir dir{"qv-keys"};
    XServer server{240, 320};
};

TEST_F(Launcher, button_key_starts_quorvex_and_a_second_press_raises_it) {
    SetCommand(1, "\"" + qv::test::BuiltProgram("quorvex") + "\"");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1})) << ReadWholeFile(dir / "keys.err");

    XClient client(server.name());
    ASSERT_EQ(Xdotool({"key", "super+F1"}), 0);
    std::vector<uint64_t> windows;
    ASSERT_TRUE(qv::xtest::WaitFor(
        [&] {
            windows = client.Instances();
            return windows.size() == 1;
        },
        kSettleMs));
    const uint64_t window = windows[0];
    ASSERT_TRUE(qv::xtest::WaitFor(
        [&] {
            auto stacking = client.Stacking();
            return !stacking.empty() && stacking.back() == window;
        },
        kSettleMs));

    const uint64_t cover = client.MapWindow(0, 0, 240, 320, 0x00ff00);
    ASSERT_EQ(client.Stacking().back(), cover);
    ASSERT_EQ(Xdotool({"key", "super+F1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return client.Stacking().back() == window; }, kSettleMs))
        << "the running instance did not come to the front";
    qv::xtest::SleepMs(300);
    EXPECT_EQ(client.Instances(), std::vector<uint64_t>{window});

    client.UnmapWindow(cover);
    ASSERT_EQ(Xdotool({"mousemove", "60", "60", "click", "1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return client.Instances().empty(); }, kSettleMs))
        << "a release did not end it";
    EXPECT_TRUE(launcher->Running());
    EXPECT_EQ(ReadWholeFile(dir / "keys.err"), "");
}

TEST_F(Launcher, reassigning_moves_the_grab_without_a_restart) {
    SetCommand(1, "/bin/true");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));  // a button without a command holds no key
    EXPECT_TRUE(grabber.HeldElsewhere(XK_F1));
    EXPECT_FALSE(grabber.HeldElsewhere(XK_F2));

    SetCommand(1, "");
    SetCommand(2, "/bin/true");
    ASSERT_TRUE(grabber.HeldAre({2}));
    EXPECT_TRUE(grabber.HeldElsewhere(XK_F2));
    EXPECT_FALSE(grabber.HeldElsewhere(XK_F1));
    EXPECT_TRUE(launcher->Running());
}

TEST_F(Launcher, a_key_held_by_another_client_is_reported_and_the_others_still_work) {
    Grabber holder(server.name());
    ASSERT_TRUE(holder.Grab(XK_F2));
    SetCommand(1, "/usr/bin/touch " + dir / "pressed");
    SetCommand(2, "/bin/true");
    auto launcher = StartLauncher("keys");
    Grabber probe(server.name());
    ASSERT_TRUE(probe.HeldAre({1}));
    ASSERT_TRUE(qv::xtest::WaitFor(
        [&] { return ReadWholeFile(dir / "keys.err").find('\n') != std::string::npos; },
        kSettleMs));
    const std::string report = ReadWholeFile(dir / "keys.err");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    EXPECT_NE(report.find("Super+F2"), std::string::npos) << report;

    ASSERT_EQ(Xdotool({"key", "super+F1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return access((dir / "pressed").c_str(), F_OK) == 0; },
                                   kSettleMs));
    EXPECT_TRUE(launcher->Running());
}

TEST_F(Launcher, the_key_works_with_caps_lock_and_num_lock_on) {
    SetCommand(1, "/usr/bin/touch " + dir / "pressed");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    ASSERT_EQ(Xdotool({"key", "Caps_Lock", "key", "Num_Lock", "key", "super+F1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return access((dir / "pressed").c_str(), F_OK) == 0; },
                                   kSettleMs));
}

// Through the real sheet: HELP, Options, the tab strip, the Control page, "Button 1", OK.
TEST_F(Launcher, quorvex_starts_the_launcher_when_a_button_is_assigned) {
    XClient client(server.name());
    Child quorvex({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "q-config"},
                  {server.DisplayEnv()}, "/dev/null", dir / "q.err");
    // Listed and mapped: only then does a click reach its menu bar.
    ASSERT_TRUE(qv::xtest::WaitFor(
        [&] {
            const auto listed = client.Instances();
            const auto stacking = client.Stacking();
            return listed.size() == 1 &&
                   std::find(stacking.begin(), stacking.end(), listed[0]) != stacking.end();
        },
        kSettleMs))
        << ReadWholeFile(dir / "q.err");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.Held().empty());
    ASSERT_EQ(Xdotool({"mousemove", "180", "307", "click", "1"}), 0);
    std::vector<std::string> keys = {"key", "Down", "Return"};
    for (int i = 0; i < 7; ++i)
        keys.insert(keys.end(), {"key", "Tab"});
    keys.insert(keys.end(), {"key", "Right", "key", "Down", "key", "Return"});
    ASSERT_EQ(Xdotool(keys), 0);
    EXPECT_TRUE(grabber.HeldAre({1}))
        << ReadWholeFile(dir / "q.err") << ReadWholeFile(dir / "q-config/machine.reg");
    const std::string machine = ReadWholeFile(dir / "q-config/machine.reg");
    EXPECT_NE(machine.find("quorvex\\\""), std::string::npos) << machine;
}

TEST_F(Launcher, one_launcher_serves_a_display) {
    SetCommand(1, "/bin/true");
    auto first = StartLauncher("first");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    auto second = StartLauncher("second");
    EXPECT_EQ(second->Wait(kSettleMs), 0);
    EXPECT_TRUE(first->Running());
}

// Shell syntax in a command is plain text in the arguments: touch makes files of exactly
// those names, and nothing runs `id`.
TEST_F(Launcher, a_command_line_never_reaches_a_shell) {
    const std::string folder = dir / "out";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    SetCommand(
        1, "/usr/bin/touch \"" + folder + "/a;b c\" " + folder + "/$(id) " + folder + "/`id`|x");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    ASSERT_EQ(Xdotool({"key", "super+F1"}), 0);
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return access((folder + "/`id`|x").c_str(), F_OK) == 0; },
                                   kSettleMs));
    EXPECT_EQ(access((folder + "/a;b c").c_str(), F_OK), 0);
    EXPECT_EQ(access((folder + "/$(id)").c_str(), F_OK), 0);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 3);
}

}  // namespace
