// quorvex-keys on a private Xvfb, driven by xdotool: a button's key starts Quorvex and a
// second press raises it, a reassigned button moves the grab without a restart, a key that
// another client holds is reported while the others still work, one launcher serves a
// display, and a command line never reaches a shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/api/registry.h"
#include "platform/core/utf.h"
#include "platform/registry/registry_internal.h"
#include "platform/shell/shell_internal.h"
#include "tests/support/built_programs.h"
#include "tests/support/descriptors.h"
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
    // Grabs Super+Shift+key on the root; false when another client holds it.
    bool Grab(KeySym key) {
        refused = false;
        XGrabKey(display_, XKeysymToKeycode(display_, key), Mod4Mask | ShiftMask,
                 DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        return !refused;
    }
    void Ungrab(KeySym key) {
        XUngrabKey(display_, XKeysymToKeycode(display_, key), Mod4Mask | ShiftMask,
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
    // The process id on the launcher's window, or 0.
    long LauncherPid() {
        Window owner = XGetSelectionOwner(display_, XInternAtom(display_, "_QUORVEX_KEYS", False));
        long pid = 0;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (owner &&
            XGetWindowProperty(display_, owner, XInternAtom(display_, "_NET_WM_PID", False), 0, 1,
                               False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32 && count == 1)
            pid = *reinterpret_cast<const long*>(data);
        if (data)
            XFree(data);
        return pid;
    }
    bool HeldAre(const std::vector<long>& buttons) {
        return qv::xtest::WaitFor([&] { return Held() == buttons; }, kSettleMs);
    }
    // Whether Super+Shift+key is grabbed by another client now: a grab of our own is refused. Only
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

    // With no session bus unless `env` names one, so that no test reaches the desktop's.
    std::unique_ptr<Child> StartLauncher(const std::string& name,
                                         std::vector<std::string> env = {}) {
        env.insert(env.begin(), {server.DisplayEnv(), "XDG_CONFIG_HOME=" + dir / "cfg",
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir / "no-bus"});
        return std::make_unique<Child>(
            std::vector<std::string>{qv::test::BuiltProgram("quorvex-keys")}, EnvironmentOf(env),
            dir / (name + ".out"), dir / (name + ".err"));
    }
    // The later of two settings of a variable wins.
    static std::vector<std::string> EnvironmentOf(const std::vector<std::string>& env) {
        std::vector<std::string> last;
        for (const std::string& entry : env) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(last, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            last.push_back(entry);
        }
        return last;
    }

    // Button n's "Name" as the options sheet lists it.
    static std::u16string Name(int n) {
        qv::registry::ResetState();
        return qv::shell::ButtonText(n, u"Name");
    }

    int Xdotool(const std::vector<std::string>& args) { return qv::xtest::Xdotool(server, args); }

    // In the running Quorvex's sheet: HELP, Options, the tab strip, the Control page,
    // "Button 1", OK; once its window is listed and mapped, when a click reaches its menu bar.
    void AssignButtonOne() {
        XClient client(server.name());
        ASSERT_TRUE(qv::xtest::WaitFor(
            [&] {
                const auto listed = client.Instances();
                const auto stacking = client.Stacking();
                return listed.size() == 1 &&
                       std::find(stacking.begin(), stacking.end(), listed[0]) != stacking.end();
            },
            kSettleMs))
            << ReadWholeFile(dir / "q.err");
        ASSERT_EQ(Xdotool({"mousemove", "180", "307", "click", "1"}), 0);
        std::vector<std::string> keys = {"key", "Down", "Return"};
        for (int i = 0; i < 7; ++i)
            keys.insert(keys.end(), {"key", "Tab"});
        keys.insert(keys.end(), {"key", "Right", "key", "Down", "key", "Return"});
        ASSERT_EQ(Xdotool(keys), 0);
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
    ASSERT_EQ(Xdotool({"key", "super+shift+F1"}), 0);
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
    ASSERT_EQ(Xdotool({"key", "super+shift+F1"}), 0);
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

// A change of the store for one button leaves another's key held throughout: every change
// used to let all keys go and take them again, and a press in between reached the focused
// program (or another client took the key).
TEST_F(Launcher, a_change_for_one_button_keeps_the_others_key_held_throughout) {
    SetCommand(1, "/bin/true");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    int had = 0;
    for (int change = 0; change < 20; ++change) {
        const bool on = change % 2 == 0;
        SetCommand(2, on ? "/bin/true" : "");
        const std::vector<long> wanted = on ? std::vector<long>{1, 2} : std::vector<long>{1};
        // Until the launcher has taken the change in, button 1's key is tried back to back.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
        while (grabber.Held() != wanted && std::chrono::steady_clock::now() < deadline)
            had += !grabber.HeldElsewhere(XK_F1);
        ASSERT_EQ(grabber.Held(), wanted) << "change " << change << ReadWholeFile(dir / "keys.err");
    }
    EXPECT_EQ(had, 0) << "another client had button 1's key while button 2 changed";
    EXPECT_EQ(ReadWholeFile(dir / "keys.err"), "");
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
    EXPECT_NE(report.find("Super+Shift+F2"), std::string::npos) << report;

    ASSERT_EQ(Xdotool({"key", "super+shift+F1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return access((dir / "pressed").c_str(), F_OK) == 0; },
                                   kSettleMs));
    EXPECT_TRUE(launcher->Running());
}

TEST_F(Launcher, the_key_works_with_caps_lock_and_num_lock_on) {
    SetCommand(1, "/usr/bin/touch " + dir / "pressed");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    ASSERT_EQ(Xdotool({"key", "Caps_Lock", "key", "Num_Lock", "key", "super+shift+F1"}), 0);
    EXPECT_TRUE(qv::xtest::WaitFor([&] { return access((dir / "pressed").c_str(), F_OK) == 0; },
                                   kSettleMs));
}

// Through the real sheet: HELP, Options, the tab strip, the Control page, "Button 1", OK.
TEST_F(Launcher, quorvex_starts_the_launcher_when_a_button_is_assigned) {
    Child quorvex({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "q-config"},
                  {server.DisplayEnv()}, "/dev/null", dir / "q.err");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.Held().empty());
    AssignButtonOne();
    EXPECT_TRUE(grabber.HeldAre({1}))
        << ReadWholeFile(dir / "q.err") << ReadWholeFile(dir / "q-config/machine.reg");
    const std::string machine = ReadWholeFile(dir / "q-config/machine.reg");
    EXPECT_NE(machine.find("quorvex\\\""), std::string::npos) << machine;
}

// A second start says which process serves the display, and leaves it to that one.
TEST_F(Launcher, one_launcher_serves_a_display) {
    SetCommand(1, "/bin/true");
    auto first = StartLauncher("first");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    auto second = StartLauncher("second");
    EXPECT_EQ(second->Wait(kSettleMs), 0);
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(ReadWholeFile(dir / "second.err"),
              "quorvex-keys: another launcher (process " + std::to_string(first->pid()) +
                  ") serves display " + server.name() + "; leaving it to that one\n");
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
    ASSERT_EQ(Xdotool({"key", "super+shift+F1"}), 0);
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return access((folder + "/`id`|x").c_str(), F_OK) == 0; },
                                   kSettleMs));
    EXPECT_EQ(access((folder + "/a;b c").c_str(), F_OK), 0);
    EXPECT_EQ(access((folder + "/$(id)").c_str(), F_OK), 0);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 3);
}

// A private session bus with a stand-in notification service recording what it is told.
class SessionBus {
public:
    explicit SessionBus(const TempDir& dir)
        : socket_(dir / "bus"),
          record_(dir / "notifications"),
          daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=unix:path=" + socket_},
                  {}, "/dev/null", dir / "dbus.err") {
        qv::xtest::WaitFor([&] { return access(socket_.c_str(), F_OK) == 0; }, kSettleMs);
        service_ = std::make_unique<Child>(
            std::vector<std::string>{qv::test::BuiltProgram("qv-fake_notifications"), record_},
            std::vector<std::string>{Address()}, "/dev/null", dir / "service.err");
        qv::xtest::WaitFor([&] { return access((record_ + ".ready").c_str(), F_OK) == 0; },
                           kSettleMs);
    }
    bool ok() const { return access((record_ + ".ready").c_str(), F_OK) == 0; }
    std::string Address() const { return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket_; }
    std::string Notifications() const { return ReadWholeFile(record_); }

private:
    std::string socket_, record_;
    Child daemon_;
    std::unique_ptr<Child> service_;
};

// Where the user looks: a desktop notification naming the button and its key (once, though
// the launcher reads the store again after writing the names), and the options sheet's list
// marking the taken key, while a free key of a button without a command stays unmarked.
TEST_F(Launcher, a_taken_key_is_told_in_a_notification_and_marked_in_the_list) {
    QV_REQUIRE_PROGRAMS("dbus-daemon");
    SessionBus bus(dir);
    ASSERT_TRUE(bus.ok()) << ReadWholeFile(dir / "dbus.err") << ReadWholeFile(dir / "service.err");
    Grabber holder(server.name());
    ASSERT_TRUE(holder.Grab(XK_F2));
    ASSERT_TRUE(holder.Grab(XK_F4));
    SetCommand(1, "/bin/true");
    SetCommand(2, "/bin/true");
    auto launcher = StartLauncher("keys", {bus.Address()});
    Grabber probe(server.name());
    ASSERT_TRUE(probe.HeldAre({1}));
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return Name(4) == u"Super+Shift+F4 (taken)"; }, kSettleMs))
        << qv::ToUtf8(Name(4));
    EXPECT_EQ(Name(1), u"Super+Shift+F1");
    EXPECT_EQ(Name(2), u"Super+Shift+F2 (taken)");
    EXPECT_EQ(Name(3), u"Super+Shift+F3");
    ASSERT_TRUE(qv::xtest::WaitFor([&] { return !bus.Notifications().empty(); }, kSettleMs));
    qv::xtest::SleepMs(500);
    const std::string told = bus.Notifications();
    EXPECT_EQ(told.find("Super+Shift+F2"), told.rfind("Super+Shift+F2")) << told;
    EXPECT_NE(told.find("Button 2: cannot grab Super+Shift+F2"), std::string::npos) << told;
    EXPECT_EQ(told.find("Super+Shift+F4"), std::string::npos)
        << "a button without a command is only marked: " << told;
    EXPECT_NE(told.find("machine.reg"), std::string::npos) << told;
    EXPECT_TRUE(launcher->Running());
}

// The store's folder removed and made again: the launcher watches the new one.
TEST_F(Launcher, a_config_folder_removed_and_made_again_is_watched_again) {
    SetCommand(1, "/bin/true");
    auto launcher = StartLauncher("keys");
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    const std::string machine = ReadWholeFile(dir / "cfg/quorvex/machine.reg");
    std::filesystem::remove_all(dir / "cfg/quorvex");
    ASSERT_TRUE(grabber.HeldAre({}));
    ASSERT_EQ(mkdir((dir / "cfg/quorvex").c_str(), 0700), 0);
    qv::registry::ResetState();
    qv::test::WriteWholeFile(dir / "cfg/quorvex/machine.reg", machine);
    ASSERT_TRUE(grabber.HeldAre({1}));
    SetCommand(1, "");
    SetCommand(3, "/bin/true");
    EXPECT_TRUE(grabber.HeldAre({3})) << ReadWholeFile(dir / "keys.err");
    EXPECT_TRUE(launcher->Running());
}

// Descriptors the launcher was given (as a shell may leave them) do not reach a button's
// command: it has 0, 1 and 2 only.
TEST_F(Launcher, a_started_command_gets_only_the_standard_descriptors) {
    ASSERT_TRUE(qv::test::IsBuilt("qv-list_fds"));
    qv::test::ExtraDescriptor extra(dir / "marker");
    ASSERT_TRUE(extra.held());
    SetCommand(1, "\"" + qv::test::BuiltProgram("qv-list_fds") + "\"");
    auto launcher = StartLauncher("keys", {"QV_FD_LIST=" + dir / "fds"});
    extra.Release();
    Grabber grabber(server.name());
    ASSERT_TRUE(grabber.HeldAre({1}));
    ASSERT_EQ(Xdotool({"key", "super+shift+F1"}), 0);
    ASSERT_TRUE(
        qv::xtest::WaitFor([&] { return access((dir / "fds").c_str(), F_OK) == 0; }, kSettleMs));
    EXPECT_EQ(ReadWholeFile(dir / "fds"), "0\n1\n2\n");
}

// So does the launcher that Quorvex starts: the descriptor Quorvex was given stays behind.
TEST_F(Launcher, the_launcher_quorvex_starts_gets_only_the_standard_descriptors) {
    qv::test::ExtraDescriptor extra(dir / "marker");
    ASSERT_TRUE(extra.held());
    Child quorvex({qv::test::BuiltProgram("quorvex"), "--config-dir", dir / "q-config"},
                  {server.DisplayEnv(), "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir / "no-bus"},
                  "/dev/null", dir / "q.err");
    extra.Release();
    ASSERT_EQ(qv::test::OpenDescriptors(quorvex.pid()).count(qv::test::kExtraDescriptor), 1u);
    Grabber grabber(server.name());
    AssignButtonOne();
    ASSERT_TRUE(grabber.HeldAre({1})) << ReadWholeFile(dir / "q.err");
    const long keys = grabber.LauncherPid();
    ASSERT_GT(keys, 0);
    EXPECT_EQ(qv::test::OpenDescriptors(keys).count(qv::test::kExtraDescriptor), 0u);
}

TEST_F(Launcher, help_and_bad_options_and_a_lost_display_each_say_one_line) {
    Child help({qv::test::BuiltProgram("quorvex-keys"), "--help"}, {}, dir / "help.out",
               dir / "help.err");
    EXPECT_EQ(help.Wait(kSettleMs), 0);
    EXPECT_EQ(ReadWholeFile(dir / "help.out").rfind("usage: quorvex-keys [--config-dir DIR]", 0),
              0u)
        << ReadWholeFile(dir / "help.out");
    EXPECT_EQ(ReadWholeFile(dir / "help.err"), "");

    Child bad({qv::test::BuiltProgram("quorvex-keys"), std::string("--colour\x1b[31m")}, {},
              dir / "bad.out", dir / "bad.err");
    EXPECT_EQ(bad.Wait(kSettleMs), 2);
    EXPECT_EQ(ReadWholeFile(dir / "bad.err"),
              "quorvex-keys: unknown option '--colour\\x1b[31m' (see quorvex-keys --help)\n");

    SetCommand(1, "/bin/true");
    auto launcher = StartLauncher("keys");
    {
        Grabber grabber(server.name());
        ASSERT_TRUE(grabber.HeldAre({1}));
    }
    server.Kill(SIGKILL);
    EXPECT_EQ(launcher->Wait(kSettleMs), 1);
    EXPECT_EQ(ReadWholeFile(dir / "keys.err"),
              "quorvex-keys: lost the connection to the X display " + server.name() + "\n");
}

// A key name of control bytes and great length is said escaped and shortened, on one line.
TEST_F(Launcher, a_strange_key_name_is_said_escaped_and_short) {
    const std::string key = "Super+\x1b]0;owned\x07" + std::string(100000, 'x');
    HKEY handle;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C1", 0, 0, &handle),
        0);
    const std::u16string text = qv::ToUtf16(key);
    RegSetValueExW(handle, u"Key", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(handle);
    SetCommand(1, "/bin/true");
    auto launcher = StartLauncher("keys");
    ASSERT_TRUE(qv::xtest::WaitFor(
        [&] { return ReadWholeFile(dir / "keys.err").find('\n') != std::string::npos; },
        kSettleMs));
    const std::string said = ReadWholeFile(dir / "keys.err");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_NE(said.find("Super+\\x1b]0;owned\\x07xxx"), std::string::npos) << said;
    EXPECT_LT(said.size(), 300u) << said;
}

// An owner of the launcher's selection that is no launcher (it names no process) is said to
// be another client; the start leaves the keys to it.
TEST_F(Launcher, an_owner_of_the_selection_that_is_no_launcher_is_named_as_such) {
    ::Display* impostor = XOpenDisplay(server.name().c_str());
    ASSERT_NE(impostor, nullptr);
    Window window = XCreateSimpleWindow(impostor, DefaultRootWindow(impostor), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(impostor, XInternAtom(impostor, "_QUORVEX_KEYS", False), window,
                       CurrentTime);
    XSync(impostor, False);
    auto third = StartLauncher("third");
    EXPECT_EQ(third->Wait(kSettleMs), 0);
    EXPECT_EQ(ReadWholeFile(dir / "third.err"),
              "quorvex-keys: another client holds the launcher selection of display " +
                  server.name() + "; leaving the keys to it\n");
    XCloseDisplay(impostor);
}

}  // namespace
