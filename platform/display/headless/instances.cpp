// The sockets through which headless instances find and activate each other (the protocol
// is in instances.h). Start reading at Instances::Find.
#include "instances.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "files.h"

namespace qv::headless {

namespace {

// How long one side waits for the other's line before giving up on it.
constexpr int kReplyTimeoutMs = 2000;

uint64_t MakeId(uint64_t pid, uint64_t sequence) {
    return pid << 20 | sequence;
}

// "<pid>-<n>.sock" back to its id; 0 for any other name.
uint64_t IdOfName(const std::string& name) {
    uint64_t pid = 0, sequence = 0;
    size_t i = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 10)
        pid = pid * 10 + static_cast<uint64_t>(name[i++] - '0');
    if (i == 0 || i >= name.size() || name[i++] != '-')
        return 0;
    size_t start = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - start < 6)
        sequence = sequence * 10 + static_cast<uint64_t>(name[i++] - '0');
    if (i == start || name.substr(i) != ".sock" || sequence >= (1u << 20))
        return 0;
    return MakeId(pid, sequence);
}

void SetTimeouts(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool SendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the other side closes (or `stopAt` arrives), at most a few hundred bytes.
std::string ReceiveAll(int fd, char stopAt) {
    std::string text;
    char buffer[256];
    while (text.size() < 4096) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (stopAt && text.find(stopAt) != std::string::npos)
            break;
    }
    return text;
}

// Connects to a socket; a socket nobody listens on is a leftover and is removed.
int Connect(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(path, address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    SetTimeouts(fd, kReplyTimeoutMs);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED)
            unlink(path.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

std::string Request(const std::string& path, const std::string& line) {
    int fd = Connect(path);
    if (fd < 0)
        return {};
    std::string reply = SendAll(fd, line + "\n") ? ReceiveAll(fd, 0) : std::string();
    close(fd);
    return reply;
}

}  // namespace

Instances::Instances(std::string folder) : folder_(std::move(folder)) {}

Instances::~Instances() {
    Withdraw();
}

std::string Instances::SocketPath(uint64_t id) const {
    return folder_ + "/" + std::to_string(id >> 20) + "-" + std::to_string(id & 0xFFFFF) + ".sock";
}

bool Instances::Announce(const std::string& className, const std::string& title) {
    Withdraw();
    std::string why;
    if (!MakePrivateFolder(folder_, why))
        return false;
    static uint64_t sequence = 0;  // several displays in one process (tests) stay apart
    uint64_t id = MakeId(static_cast<uint64_t>(getpid()), ++sequence & 0xFFFFF);
    std::string path = SocketPath(id);
    sockaddr_un address;
    if (!FillAddress(path, address))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    unlink(path.c_str());  // left by an ended process that had this number
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return false;
    }
    listener_ = fd;
    id_ = id;
    className_ = className;
    title_ = title;
    return true;
}

void Instances::Withdraw() {
    if (listener_ < 0)
        return;
    close(listener_);
    unlink(SocketPath(id_).c_str());
    listener_ = -1;
    id_ = 0;
}

PeerWindow Instances::Find(const std::string& className, const std::string& title) {
    DIR* folder = opendir(folder_.c_str());
    if (!folder)
        return {};
    std::vector<uint64_t> ids;
    while (dirent* entry = readdir(folder)) {
        uint64_t id = IdOfName(entry->d_name);
        if (id != 0 && id != id_)
            ids.push_back(id);
    }
    closedir(folder);
    const std::string wanted = "class " + className + "\ntitle " + title + "\n";
    for (uint64_t id : ids)
        if (Request(SocketPath(id), "query") == wanted)
            return PeerWindow{id};
    return {};
}

bool Instances::Activate(PeerWindow peer) {
    if (peer.id == 0 || peer.id == id_)
        return false;
    return Request(SocketPath(peer.id), "activate") == "ok\n";
}

bool Instances::Answer(int64_t timeoutMs, const std::function<void()>& onActivate) {
    if (listener_ < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool activated = false;
    for (;;) {
        int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fds{listener_, POLLIN, 0};
        int ready = poll(&fds, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return activated;
        for (;;) {
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                break;
            AnswerOne(connection, onActivate, activated);
        }
        if (activated || left <= 0)
            return activated;
    }
}

void Instances::AnswerOne(int connection, const std::function<void()>& onActivate,
                          bool& activated) {
    SetTimeouts(connection, kReplyTimeoutMs);
    std::string request = ReceiveAll(connection, '\n');
    if (request == "query\n") {
        SendAll(connection, "class " + className_ + "\ntitle " + title_ + "\n");
    } else if (request == "activate\n") {
        if (!activated)
            onActivate();
        activated = true;
        SendAll(connection, "ok\n");
    }
    close(connection);
}

}  // namespace qv::headless
