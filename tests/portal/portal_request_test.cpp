// The Screenshot request in-process against a fake portal on a private session bus: the
// answers other than a picture, and the rules for the file an answer names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/display/portal/portal.h"
#include "portal_file.h"
#include "tests/support/built_programs.h"
#include "tests/support/environment.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/x_support.h"

namespace {

using qv::test::Picture;
using qv::xtest::Child;

bool Exists(const std::string& path) {
    // lstat looks at the name itself, so a symbolic link counts even when its target is gone.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Whether something listens on the Unix socket at `path`: dbus-daemon makes the file a
// moment before it listens, and a client that connects in between is refused.
bool Listening(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte, so one exactly as long as sun_path is already
    // too long.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool accepted =
        fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return accepted;
}

// A session bus's configuration without services to start on demand, so that nothing but
// the fake portal answers for the portal's name.
std::string BusConfig(const std::string& address) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>" +
           address +
           "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
           "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
           "own=\"*\"/></policy></busconfig>\n";
}

// dbus-daemon on a socket of its own, and the fake portal on it when given its arguments.
class PrivateBus {
public:
    // The order matters: the daemon must listen before the fake portal connects, and the address
    // must be in this process's environment before a test starts its request, which runs
    // in-process. Any wait that times out leaves ok_ false, so tests check ok() before asking.
    explicit PrivateBus(const std::vector<std::string>& portal) {
        const std::string address = "unix:path=" + dir_ / "bus";
        qv::test::WriteWholeFile(dir_ / "bus.conf", BusConfig(address));
        daemon_ = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + dir_ / "bus.conf",
                                     "--nofork", "--nopidfile"},
            std::vector<std::string>{});
        if (!qv::xtest::WaitFor([&] { return Listening(dir_ / "bus"); }, 10000))
            return;
        variable_ = std::make_unique<qv::test::ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", address);
        if (portal.empty()) {
            ok_ = true;
            return;
        }
        // The log's path comes first, then the mode and its arguments, such as "copy", the source
        // and the target.
        std::vector<std::string> argv = {qv::test::BuiltProgram("qv-fake_portal"), Log()};
        argv.insert(argv.end(), portal.begin(), portal.end());
        portal_ = std::make_unique<Child>(
            argv, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address});
        // The fake portal reports through its log, so the word "ready" there is the sign that a
        // request may be sent.
        ok_ = qv::xtest::WaitFor(
            [&] { return qv::test::ReadWholeFile(Log()).find("ready") != std::string::npos; },
            10000);
    }
    bool ok() const { return ok_; }
    std::string Log() const { return dir_ / "calls.log"; }

private:
    // Members are destroyed in reverse order: the fake portal first, then the variable, then the
    // daemon, and the folder with the socket and the log last.
    qv::test::TempDir dir_{"qv-bus"};
    std::unique_ptr<Child> daemon_;
    std::unique_ptr<qv::test::ScopedVariable> variable_;
    std::unique_ptr<Child> portal_;
    bool ok_ = false;
};

class PortalRequest : public ::testing::Test {
protected:
    void SetUp() override { QV_REQUIRE_PROGRAMS("dbus-daemon"); }
    // The request's answer: the picture, or nothing with `error` set.
    std::optional<Picture> Ask(int64_t timeoutMs, std::string& error) {
        auto request = qv::portal::ScreenshotRequest::Start(timeoutMs);
        // A null image means failure, with the reason in `error`. Otherwise the caller holds a
        // reference, which is released below once the Picture has been made.
        pixman_image_t* image = request->Wait(error);
        if (!image)
            return std::nullopt;
        Picture picture = qv::test::PictureOf(image);
        pixman_image_unref(image);
        return picture;
    }
    qv::test::TempDir dir_{"qv-portal"};
};

// One row of the table below: the fake portal's arguments and a part of the error text they must
// lead to.
struct FailedAnswer {
    const char* name;
    std::vector<std::string> portal;  // empty: no portal on the bus
    const char* says;
};

TEST_F(PortalRequest, AnswersOtherThanAPictureSayWhatHappened) {
    const FailedAnswer answers[] = {
        {"refused", {"refuse"}, "the desktop refused the screenshot"},
        {"failed", {"fail"}, "could not take the screenshot (answer 2)"},
        {"no portal", {}, "no desktop portal on the session bus"},
        {"no file", {"answer", "https://example.org/shot.png"}, "is not a local file"},
        {"never", {"silent"}, "no answer from the desktop portal within 1 s"},
    };
    for (const FailedAnswer& answer : answers) {
        SCOPED_TRACE(answer.name);
        // Each answer gets a new bus and a new log, so calls of an earlier case cannot satisfy the
        // checks of a later one.
        PrivateBus bus(answer.portal);
        ASSERT_TRUE(bus.ok());
        std::string error;
        EXPECT_FALSE(Ask(1000, error));
        EXPECT_NE(error.find(answer.says), std::string::npos) << error;
        // The message must stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // With no fake portal there is no log to look into.
        if (!answer.portal.empty()) {
            const std::string calls = qv::test::ReadWholeFile(bus.Log());
            EXPECT_NE(calls.find("screenshot interactive=0 token=quorvex"), std::string::npos)
                << calls;
            // A request left unanswered is closed, so that no dialog stays up for it; the
            // close is sent without waiting for its reply.
            const bool closed = qv::xtest::WaitFor(
                [&] {
                    return qv::test::ReadWholeFile(bus.Log()).find(
                               "close /org/freedesktop/portal/desktop/request/") !=
                           std::string::npos;
                },
                answer.portal[0] == "silent" ? 3000 : 200);
            // Checks both directions: the silent portal must see a close within 3000 ms, while for
            // "refuse", "fail" and "answer" the wait runs its 200 ms out without one.
            EXPECT_EQ(closed, answer.portal[0] == "silent") << qv::test::ReadWholeFile(bus.Log());
        }
    }
}

TEST_F(PortalRequest, NoSessionBusIsSaid) {
    // Nothing creates this socket in the test's folder, so the connection to the bus fails
    // whatever bus the machine itself has.
    qv::test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_ / "no-bus");
    std::string error;
    EXPECT_FALSE(Ask(1000, error));
    EXPECT_NE(error.find("no session bus"), std::string::npos) << error;
}

// The portal writes the picture where it likes; what stood there before is kept.
TEST_F(PortalRequest, TheFileIsReadOnceAndRemovedWhenTheRequestMadeIt) {
    const Picture picture = qv::xtest::Pattern(64, 48);
    ASSERT_TRUE(qv::test::WritePng(dir_ / "source.png", picture));
    const std::string made = dir_ / "made.png";
    const std::string stood = dir_ / "stood.png";
    qv::test::WriteWholeFile(stood, "older picture");
    // The portal copies the same source to both targets. Before the request made.png does not
    // exist, while stood.png holds other content.
    for (const std::string& target : {made, stood}) {
        SCOPED_TRACE(target);
        PrivateBus bus({"copy", dir_ / "source.png", target});
        ASSERT_TRUE(bus.ok());
        std::string error;
        const std::optional<Picture> got = Ask(5000, error);
        ASSERT_TRUE(got) << error;
        // For stood.png this also shows that the new picture was read and not the older content.
        EXPECT_EQ(*got, picture);
        // Expects made.png to be gone and stood.png to be still there.
        EXPECT_EQ(Exists(target), target == stood);
    }
}

struct RefusedFile {
    const char* name;
    const char* says;
};

TEST_F(PortalRequest, FilesThatAreNotTheAnswerAreRefusedAndKept) {
    const Picture picture = qv::xtest::Pattern(8, 8);
    ASSERT_TRUE(qv::test::WritePng(dir_ / "real.png", picture));
    const std::string link = dir_ / "link.png";
    // The link leads to a valid picture written just now, so only its being a link can be the
    // reason to refuse it.
    ASSERT_EQ(symlink((dir_ / "real.png").c_str(), link.c_str()), 0);
    const std::string fifo = dir_ / "fifo.png";
    // No process writes to this FIFO, so an ordinary blocking open for reading would hang here
    // instead of reporting an error.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Older than the request: a picture of some other moment.
    const std::string stale = dir_ / "stale.png";
    ASSERT_TRUE(qv::test::WritePng(stale, picture));
    // The two entries are the access and the modification time, each in seconds and nanoseconds,
    // and both lie years before the request.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), past, 0), 0);
    std::vector<std::pair<std::string, RefusedFile>> cases = {
        {link, {"a link", "symbolic link"}},
        {fifo, {"a FIFO", "not a regular file"}},
        {stale, {"an old file", "not written for this request"}},
    };
    // Root can make a file of another user; in CI the tests run as root.
    if (geteuid() == 0) {
        // Like the others this is a valid picture, written just now, so that the owner is the only
        // thing wrong with it.
        const std::string other = dir_ / "other.png";
        ASSERT_TRUE(qv::test::WritePng(other, picture));
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
        cases.push_back({other, {"another user's file", "belongs to another user"}});
    }
    for (const auto& [path, refused] : cases) {
        SCOPED_TRACE(refused.name);
        // "answer" only names the file, where "copy" would write it, so each file reaches the
        // request just as it was prepared above.
        PrivateBus bus({"answer", "file://" + path});
        ASSERT_TRUE(bus.ok());
        std::string error;
        EXPECT_FALSE(Ask(5000, error));
        EXPECT_NE(error.find(refused.says), std::string::npos) << error;
        // A refused file is not the request's to remove, so it must still be there after the
        // error.
        EXPECT_TRUE(Exists(path));
    }
    // The link's target must survive too: neither refusing nor cleaning up may follow the link.
    EXPECT_TRUE(Exists(dir_ / "real.png"));
}

// The target does not exist before the request, so it counts as made by it and is removed even
// though its content cannot be decoded.
TEST_F(PortalRequest, AFileThatIsNoPictureIsSaidAndStillRemoved) {
    qv::test::WriteWholeFile(dir_ / "text.txt", "not a picture");
    const std::string target = dir_ / "shot.png";
    PrivateBus bus({"copy", dir_ / "text.txt", target});
    ASSERT_TRUE(bus.ok());
    std::string error;
    EXPECT_FALSE(Ask(5000, error));
    EXPECT_NE(error.find("not a usable picture"), std::string::npos) << error;
    EXPECT_FALSE(Exists(target));
}

// An empty path stands for "not a local file". The host may be empty or localhost, and a plain
// path without a scheme is refused. Escapes are decoded, so "My%20Pictures" becomes "My Pictures"
// and "%2D" becomes "-". The cut-off "%2" is refused, and so is "%00": decoded, its zero byte
// would end the C string early, and "/tmp/a%00b" would name /tmp/a.
TEST(PortalUri, OnlyLocalFilesAreFiles) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///tmp/out.png", "/tmp/out.png"},
        {"file://localhost/home/a/Screenshot.png", "/home/a/Screenshot.png"},
        {"file:///home/a/My%20Pictures/Screenshot%2D1.png", "/home/a/My Pictures/Screenshot-1.png"},
        {"file://otherhost/tmp/out.png", ""},
        {"https://example.org/out.png", ""},
        {"file:///tmp/a%2", ""},
        {"file:///tmp/a%00b", ""},
        {"/tmp/out.png", ""},
    };
    for (const auto& [uri, path] : cases)
        EXPECT_EQ(qv::portal::PathOfUri(uri), path) << uri;
}

}  // namespace
