// Headless instances finding each other through their sockets: only an exact class and
// title match counts, activation reaches the running instance as an event and is recorded,
// left-over sockets are cleared, and a display without a folder stays alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/display/headless/headless_display.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using qv::InputKind;
using qv::headless::Config;
using qv::headless::HeadlessDisplay;

namespace {

class Instances : public testing::Test {
protected:
    std::unique_ptr<HeadlessDisplay> Make(const std::string& script,
                                          const std::string& frames = "") {
        Config config;
        config.width = 4;
        config.height = 4;
        config.instanceDir = folder_;
        config.framesDir = frames;
        std::string error;
        EXPECT_TRUE(qv::headless::ParseScript(script, "t", config.script, error)) << error;
        return qv::headless::CreateDisplay(std::move(config));
    }
    // A raw connection to the socket announced in the folder, as another start makes it;
    // -1 when there is none.
    int Connect() const {
        std::string path;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".sock")
                path = entry.path();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof address.sun_path)
            return -1;
        strcpy(address.sun_path, path.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    const qv::test::TempDir root_{"qv-inst"};
    const std::string folder_ = root_ / "sockets";
};

TEST_F(Instances, OnlyAnExactClassAndTitleMatchIsFoundAndActivationArrivesAsAnEvent) {
    auto first = Make("sleep 20000\n", root_.path());
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);

    // The first instance answers while it sleeps, on a thread of its own here.
    InputKind firstGot = InputKind::None;
    std::thread running([&] { firstGot = first->WaitInput(-1).kind; });

    auto second = Make("");
    const struct {
        const char* className;
        const char* title;
        bool found;
    } rows[] = {
        {"QUORVEX", "Other", false},    {"OTHER", "Quorvex", false},  {"quorvex", "Quorvex", false},
        {"QUORVEX", "Quorvex ", false}, {"QUORVEX", "Quorvex", true},
    };
    qv::PeerWindow peer;
    for (const auto& row : rows) {
        qv::PeerWindow found = second->FindPeer(row.className, row.title);
        EXPECT_EQ(found.id != 0, row.found) << row.className << " / " << row.title;
        if (found.id)
            peer = found;
    }
    ASSERT_NE(peer.id, 0u);
    EXPECT_TRUE(second->ActivatePeer(peer));
    running.join();
    EXPECT_EQ(firstGot, InputKind::Activate);
    EXPECT_EQ(first->ActivationCount(), 1);
    std::ifstream log(root_ / "events.log");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "activated");
    EXPECT_LT(first->Now(), HeadlessDisplay::kClockStart + 20000) << "the sleep ended early";
}

int Sockets(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() == ".sock";
    return count;
}

TEST_F(Instances, AWithdrawnWindowIsNoLongerFoundAndItsSocketIsGone) {
    auto first = Make("");
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    EXPECT_EQ(Sockets(folder_), 1);
    first->WithdrawMainWindow();
    EXPECT_EQ(Sockets(folder_), 0);
    auto second = Make("");
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u);
}

// Two instances starting at once both used to find nobody and both stay up: the search
// holds the folder's lock until the announcement, so the second search waits for it.
TEST_F(Instances, ASearchMadeWhileAnotherStartIsBetweenItsSearchAndItsAnnouncementFindsIt) {
    auto first = Make("sleep 20000\n");
    ASSERT_EQ(first->FindPeer("QUORVEX", "Quorvex").id, 0u);
    std::atomic<bool> searched{false};
    qv::PeerWindow found;
    std::thread secondStart([&] {
        auto second = Make("");
        found = second->FindPeer("QUORVEX", "Quorvex");
        searched = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(searched) << "the second search did not wait for the first start";
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    while (!searched)
        first->WaitInput(0);  // answers the query
    secondStart.join();
    EXPECT_NE(found.id, 0u);
}

// A connection that never sends, or sends a byte now and then, used to hold the answering
// instance for seconds each (ten of them kept a peer from being answered at all).
TEST_F(Instances, SilentAndSlowAskersDoNotKeepARealOneFromBeingAnswered) {
    auto first = Make("sleep 20000\n");
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    std::vector<int> askers;
    for (int i = 0; i < 11; ++i) {
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        askers.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread slow([&] {
        for (int i = 0; i < 40 && !done; ++i) {
            send(askers.back(), "q", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    InputKind firstGot = InputKind::None;
    std::thread running([&] { firstGot = first->WaitInput(-1).kind; });
    auto second = Make("");
    qv::PeerWindow peer = second->FindPeer("QUORVEX", "Quorvex");
    EXPECT_NE(peer.id, 0u);
    EXPECT_TRUE(second->ActivatePeer(peer));
    done = true;
    running.join();
    slow.join();
    EXPECT_EQ(firstGot, InputKind::Activate);
    for (int fd : askers)
        close(fd);
}

// A start that the machine keeps busy between its connect and its request is still
// answered: each connection used to have 50 ms from its accept, and such a start found
// nobody and ran as a second instance.
TEST_F(Instances, ARequestThatComesLateOnItsConnectionIsStillAnswered) {
    auto first = Make("sleep 20000\n");
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    InputKind firstGot = InputKind::None;
    std::thread running([&] { firstGot = first->WaitInput(-1).kind; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the asker's late request
    EXPECT_EQ(send(fd, "query\n", 6, MSG_NOSIGNAL), 6);
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char buffer[256];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, size_t(n));
    close(fd);
    EXPECT_EQ(reply, "class QUORVEX\ntitle Quorvex\n");
    auto second = Make("");
    EXPECT_TRUE(second->ActivatePeer(second->FindPeer("QUORVEX", "Quorvex")));
    running.join();
    EXPECT_EQ(firstGot, InputKind::Activate);
}

// A search used to wait 2 s for each instance that took its request and never answered
// (a stopped process, say); now each gets half a second and the whole search 1.5 s.
TEST_F(Instances, ASearchDoesNotWaitLongForInstancesThatNeverAnswer) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    std::vector<int> listeners;
    for (int i = 1; i <= 8; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = folder_ + "/" + std::to_string(900000 + i) + "-1.sock";
        strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(fd, 4), 0);  // connections wait in the queue, never answered
        listeners.push_back(fd);
    }
    auto second = Make("");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    for (int fd : listeners)
        close(fd);
}

// A socket path is limited to 107 bytes; the sockets are reached through the folder's
// descriptor, so a folder of any length serves.
TEST(InstancesLong, AFolderWithALongPathServesAsWell) {
    const qv::test::TempDir root{"qv-inst"};
    std::string folder = root.path();
    while (folder.size() < 200)
        folder += "/a-rather-long-folder-name";
    auto make = [&](const char* script) {
        Config config;
        config.width = 4;
        config.height = 4;
        config.instanceDir = folder;
        std::string error;
        EXPECT_TRUE(qv::headless::ParseScript(script, "t", config.script, error)) << error;
        return qv::headless::CreateDisplay(std::move(config));
    };
    auto first = make("sleep 20000\n");
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    std::thread running([&] { first->WaitInput(-1); });
    auto second = make("");
    qv::PeerWindow peer = second->FindPeer("QUORVEX", "Quorvex");
    EXPECT_NE(peer.id, 0u);
    EXPECT_TRUE(second->ActivatePeer(peer));
    running.join();
}

TEST_F(Instances, ALeftOverSocketIsIgnoredAndRemoved) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    std::string path = folder_ + "/999999-1.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // bound, never listening: what a killed instance leaves
    ASSERT_TRUE(fs::exists(path));
    auto second = Make("");
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u);
    EXPECT_FALSE(fs::exists(path));
}

// Answers like an instance from a socket in `folder`, whatever the folder is: what a
// hostile user's process would plant.
class PlantedPeer {
public:
    explicit PlantedPeer(const std::string& folder) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = folder + "/1-1.sock";
        strcpy(address.sun_path, path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 8) == 0;
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                char buffer[64];
                ssize_t n = recv(c, buffer, sizeof buffer, 0);
                std::string request(buffer, n > 0 ? static_cast<size_t>(n) : 0);
                std::string reply =
                    request == "query\n" ? "class QUORVEX\ntitle Quorvex\n" : "ok\n";
                send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    ~PlantedPeer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
    std::thread thread_;
};

// A folder that others can write to, a link to another folder, or a link on the way to it
// used to be searched like the real one, so a planted socket ended every start at once.
TEST_F(Instances, APlantedFolderIsNotSearchedAndSaysSoInOneLine) {
    const std::string elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere + "/sockets");
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::permissions(elsewhere + "/sockets", fs::perms::owner_all);
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string peerFolder;
    } rows[] = {
        {"a folder anyone can write to",
         [&] {
             fs::create_directories(folder_);
             fs::permissions(folder_, fs::perms::all);
         },
         folder_},
        {"a folder others can read",
         [&] {
             fs::create_directories(folder_);
             fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
         },
         folder_},
        {"a link to another folder",
         [&] { fs::create_directory_symlink(elsewhere + "/sockets", folder_); },
         elsewhere + "/sockets"},
    };
    for (const auto& row : rows) {
        fs::remove_all(folder_);
        row.plant();
        PlantedPeer planted(row.peerFolder);
        ASSERT_TRUE(planted.bound()) << row.what;
        auto second = Make("");
        testing::internal::CaptureStderr();
        EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u) << row.what;
        second->AnnounceMainWindow("QUORVEX", "Quorvex");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << row.what << ": " << err;
        EXPECT_NE(err.find("only instance"), std::string::npos) << row.what << ": " << err;
        EXPECT_EQ(Sockets(row.peerFolder), 1) << row.what << ": nothing is announced there";
    }
    // A link on the way to the folder.
    fs::remove_all(folder_);
    fs::create_directory_symlink(elsewhere, root_ / "via");
    Config config;
    config.width = 4;
    config.height = 4;
    config.instanceDir = root_ / "via/sockets";
    PlantedPeer planted(elsewhere + "/sockets");
    auto display = qv::headless::CreateDisplay(std::move(config));
    testing::internal::CaptureStderr();
    EXPECT_EQ(display->FindPeer("QUORVEX", "Quorvex").id, 0u);
    testing::internal::GetCapturedStderr();
}

TEST(InstancesOff, ADisplayWithoutAFolderNeitherAnnouncesNorFinds) {
    Config config;
    config.width = 4;
    config.height = 4;
    auto display = qv::headless::CreateDisplay(std::move(config));
    display->AnnounceMainWindow("QUORVEX", "Quorvex");
    EXPECT_EQ(display->FindPeer("QUORVEX", "Quorvex").id, 0u);
    EXPECT_FALSE(display->ActivatePeer(qv::PeerWindow{1}));
}

TEST(InstancesOff, TheStandardFolderFollowsXdgRuntimeDirAndIsOnePerConfigFolder) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(qv::headless::InstanceBaseDir(), "/run/user/4242/quorvex-headless");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(qv::headless::InstanceBaseDir(),
              "/tmp/quorvex-" + std::to_string(getuid()) + "/quorvex-headless");
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);

    // The same config folder, however it is named, is the same device; another is not.
    const qv::test::TempDir root{"qv-inst"};
    fs::create_directory(root / "config");
    fs::create_directory_symlink(root / "config", root / "link");
    const std::string a = qv::headless::DefaultInstanceDir(root / "config");
    EXPECT_EQ(a.rfind(qv::headless::InstanceBaseDir() + "/", 0), 0u) << a;
    EXPECT_EQ(qv::headless::DefaultInstanceDir(root / "config/"), a);
    EXPECT_EQ(qv::headless::DefaultInstanceDir(root / "link"), a);
    EXPECT_EQ(qv::headless::DefaultInstanceDir(root / "./config"), a);
    EXPECT_NE(qv::headless::DefaultInstanceDir(root / "other"), a);
}

}  // namespace
