/*
 * Runs a headless sway session for a test as one process group, and takes shots of it. The
 * constructor writes the backgrounds and the sway configuration into a temporary folder, starts
 * the session script there, reads the clients' variables from the env file that appears, and is
 * ready once a shot equals the expected background. Run and Shot pass those variables on, so they
 * depend on that file having been read. The session and later commands go through AsUser, which
 * drops root.
 */
#include "tests/portal/desktop.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/built_programs.h"

namespace qv::wltest {

Desktop::Desktop(const DesktopSetup& setup) : uid_(getuid()), gid_(getgid()) {
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        // A return from here on leaves ready_ false; before the session exists, it also leaves the
        // destructor nothing to end.
        if (!nobody)
            return;
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        if (chown(dir_.path().c_str(), uid_, gid_) != 0)
            return;
    }
    std::string config = "xwayland enable\n";
    int left = 0;
    background_ = Picture(0, 0);
    for (const Picture& p : setup.outputs) {
        background_.width += p.width;
        background_.height = std::max(background_.height, p.height);
    }
    // Below an output shorter than the tallest one the pixels stay 0.
    background_.pixels.assign(size_t(background_.width) * background_.height, 0);
    for (size_t i = 0; i < setup.outputs.size(); ++i) {
        const Picture& p = setup.outputs[i];
        const std::string file = dir_ / ("background" + std::to_string(i) + ".png");
        qv::test::WritePng(file, p);
        // Positions are in logical pixels, so the sum of the widths is divided by the scale: after
        // an output 640 wide at scale 2 the next one starts at 320.
        config += "output HEADLESS-" + std::to_string(i + 1) + " resolution " +
                  std::to_string(p.width) + "x" + std::to_string(p.height) + " scale " +
                  std::to_string(setup.scale) + " position " + std::to_string(left / setup.scale) +
                  " 0 bg " + file + " stretch\n";
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                background_.At(left + x, y) = p.At(x, y);
        left += p.width;
    }
    qv::test::WriteWholeFile(dir_ / "sway.conf", config);
    const std::string script = dir_ / "wayland-session";
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/tests/portal/wayland-session",
                               script);
    std::vector<std::string> argv = {script, dir_.path()};
    if (setup.fakePortal == std::vector<std::string>{"none"}) {
        argv.push_back("--no-portal");
    } else if (!setup.fakePortal.empty()) {
        argv.push_back("--fake-portal");
        argv.push_back(Program("qv-fake_portal"));
        argv.push_back(dir_ / "portal-calls.log");
        argv.insert(argv.end(), setup.fakePortal.begin(), setup.fakePortal.end());
    }
    // One process group, ended as one.
    argv = AsUser(argv);
    // The destructor signals the group by the child's pid: setsid makes its process the leader of
    // a new group, and the exec that follows keeps the pid.
    argv.insert(argv.begin(), "setsid");
    session_ = std::make_unique<Child>(
        argv,
        std::vector<std::string>{"WLR_HEADLESS_OUTPUTS=" + std::to_string(setup.outputs.size())},
        "/dev/null", dir_ / "session.err");
    ready_ = qv::xtest::WaitFor(
        [&] { return access((dir_ / "env").c_str(), F_OK) == 0 || !session_->Running(); }, 20000);
    // The wait also ends when the session dies, so the env file alone does not prove a running
    // desktop.
    ready_ = ready_ && session_->Running();
    if (!ready_)
        return;
    std::ifstream env(dir_ / "env");
    for (std::string line; std::getline(env, line);)
        environment_.push_back(line);
    // swaybg draws the backgrounds a moment after the outputs exist.
    ready_ = qv::xtest::WaitFor([&] { return Shot() == background_; }, 10000);
}

Desktop::~Desktop() {
    if (!session_ || !session_->started())
        return;
    kill(-session_->pid(), SIGTERM);
    if (!session_->Wait(3000)) {
        kill(-session_->pid(), SIGKILL);
        session_->Wait(3000);
    }
    // The others of the group may outlive the script by a moment.
    qv::xtest::WaitFor([&] { return kill(-session_->pid(), 0) != 0; }, 3000);
    // Reaches what ignored SIGTERM for the whole wait; for a group already gone the call just
    // fails.
    kill(-session_->pid(), SIGKILL);
}

std::string Desktop::Failure() const {
    std::string text = qv::test::ReadWholeFile(dir_ / "session.err");
    for (const char* log : {"sway.log", "dbus.log", "xdp.log", "xdpw.log", "portal.log"})
        text += "\n--- " + std::string(log) + "\n" + qv::test::ReadWholeFile(dir_ / log);
    return text;
}

std::string Desktop::Program(const std::string& name) const {
    const std::string copy = dir_ / name;
    std::error_code error;
    // A second call for the same program keeps the first copy, which may be running at that
    // moment.
    std::filesystem::copy_file(qv::test::BuiltProgram(name), copy,
                               std::filesystem::copy_options::skip_existing, error);
    return copy;
}

std::vector<std::string> Desktop::AsUser(const std::vector<std::string>& argv) const {
    std::vector<std::string> full;
    if (geteuid() == 0)
        full = {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                "--clear-groups"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

int Desktop::Run(const std::vector<std::string>& argv, int timeoutMs) const {
    return qv::xtest::RunCommand(AsUser(argv), environment_, timeoutMs);
}

Picture Desktop::Shot() const {
    const std::string file = dir_ / "grim.png";
    // Without this a failed grim would leave the previous shot to be read as the new one; now it
    // yields an empty Picture.
    unlink(file.c_str());
    Run({"grim", file});
    return qv::test::ReadPng(file).value_or(Picture{});
}

std::string Desktop::PortalLog() const {
    return qv::test::ReadWholeFile(dir_ / "portal-calls.log");
}

}  // namespace qv::wltest
