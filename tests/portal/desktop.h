// A real Wayland desktop for the tests, started and ended by them: headless sway with
// XWayland, a private session bus, pipewire and the desktop portal (or a fake portal), all
// one process group started by tests/portal/wayland-session. sway refuses to run as root
// and XWayland admits only the compositor's user, so under root the desktop and every
// client of it run as the unprivileged user nobody.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

namespace qv::wltest {

using qv::xtest::Child;
using qv::xtest::Picture;

// The portal's file is one for the whole machine: held, this lock keeps the Wayland tests and
// benchmarks of other runs on it (ctest's RESOURCE_LOCK orders those of one run) from removing or
// writing the file meanwhile.
class PortalFileLock {
public:
    PortalFileLock()
        : fd_(open("/tmp/qv-portal-file.lock", O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~PortalFileLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    PortalFileLock(const PortalFileLock&) = delete;
    PortalFileLock& operator=(const PortalFileLock&) = delete;

private:
    int fd_;
};

struct DesktopSetup {
    // One output per picture, side by side from the left, each of its picture's size and
    // showing it as its background.
    std::vector<Picture> outputs;
    // The outputs' scale: above 1 each shows its picture over fewer logical pixels.
    int scale = 1;
    // Empty: the real portal; {"none"}: no portal on the bus; else the arguments of
    // qv-fake_portal after its log file.
    std::vector<std::string> fakePortal;
};

class Desktop {
public:
    explicit Desktop(const DesktopSetup& setup);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ok() const { return ready_; }
    // Why not, when not ok: the session's own messages.
    std::string Failure() const;
    const qv::test::TempDir& dir() const { return dir_; }
    // A file the desktop's user may write, in a folder of its own.
    std::string Path(const std::string& name) const { return dir_ / name; }
    // The variables a client of this desktop needs.
    const std::vector<std::string>& Environment() const { return environment_; }
    // argv run as the desktop's user (as it is when not root).
    std::vector<std::string> AsUser(const std::vector<std::string>& argv) const;
    // A program built beside the tests, copied into the desktop's folder: the build folder
    // may lie where the desktop's user cannot reach (below /root in CI).
    std::string Program(const std::string& name) const;
    // Runs a command of the desktop's user to its end; its exit status.
    int Run(const std::vector<std::string>& argv, int timeoutMs = 10000) const;
    // grim's shot of the whole desktop.
    Picture Shot() const;
    // The pictures of the outputs side by side: what Shot shows of the desktop alone.
    const Picture& Background() const { return background_; }
    std::string PortalLog() const;

private:
    qv::test::TempDir dir_{"qv-wayland"};
    uid_t uid_;
    gid_t gid_;
    std::unique_ptr<Child> session_;
    std::vector<std::string> environment_;
    bool ready_ = false;
    Picture background_;
};

}  // namespace qv::wltest
