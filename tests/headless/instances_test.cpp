// Headless instances finding each other through their sockets: only an exact class and
// title match counts, activation reaches the running instance as an event and is recorded,
// left-over sockets are cleared, and a display without a folder stays alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

TEST_F(Instances, AWithdrawnWindowIsNoLongerFoundAndItsSocketIsGone) {
    auto first = Make("");
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    first->WithdrawMainWindow();
    EXPECT_TRUE(fs::is_empty(folder_));
    auto second = Make("");
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u);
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

TEST_F(Instances, AFolderOthersCanWriteToIsNotUsed) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::all);
    auto first = Make("");
    first->AnnounceMainWindow("QUORVEX", "Quorvex");
    EXPECT_TRUE(fs::is_empty(folder_));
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

TEST(InstancesOff, TheStandardFolderFollowsXdgRuntimeDir) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(qv::headless::DefaultInstanceDir(), "/run/user/4242/quorvex-headless");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(qv::headless::DefaultInstanceDir(),
              "/tmp/quorvex-" + std::to_string(getuid()) + "/quorvex-headless");
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
