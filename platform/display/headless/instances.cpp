// The sockets through which headless instances find and activate each other (the protocol
// is in instances.h). Start reading at Instances::Find.
#include "instances.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "files.h"

namespace qv::headless {

namespace {

using namespace std::chrono_literals;

// How long one whole exchange may take. A peer answers from its main loop, so asking may
// wait for a busy peer a while; answering keeps a connection as long as its asker waits,
// but only briefly while other connections wait for their turn, so that silent ones
// cannot keep a real asker out.
constexpr auto kRequestDeadline = 500ms;
constexpr auto kFindDeadline = 1500ms;
constexpr auto kAnswerDeadline = 50ms;
// The longest request ("activate\n" is 9 bytes) and the connections answered at once.
constexpr size_t kMaxRequest = 32;
constexpr size_t kMaxClients = 4;
// How long a start waits for another start that has the lock (it holds it only from its
// search to its announcement).
constexpr auto kLockWait = 5s;

uint64_t MakeId(uint64_t pid, uint64_t sequence) {
    return pid << 20 | sequence;
}

std::string NameOf(uint64_t id) {
    return std::to_string(id >> 20) + "-" + std::to_string(id & 0xFFFFF) + ".sock";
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

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Sends a short text on a non-blocking socket, waiting for room until the deadline.
bool SendBefore(int fd, const std::string& text, std::chrono::steady_clock::time_point deadline) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, MillisecondsUntil(deadline)) > 0)
                continue;
        }
        return false;
    }
    return true;
}

}  // namespace

Instances::Instances(std::string folder) : folder_(std::move(folder)) {}

Instances::~Instances() {
    Withdraw();
    Unlock();
    if (folderFd_ >= 0)
        close(folderFd_);
}

bool Instances::OpenFolder() {
    if (folderTried_)
        return folderFd_ >= 0;
    folderTried_ = true;
    std::string why;
    folderFd_ = OpenPrivateFolder(folder_, why);
    if (folderFd_ < 0)
        fprintf(stderr,
                "quorvex: not using the instance folder: %s; running as the only instance\n",
                why.c_str());
    return folderFd_ >= 0;
}

std::string Instances::Entry(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(folderFd_) + "/" + name;
}

void Instances::Lock() {
    if (lockFd_ >= 0 || !OpenFolder())
        return;
    int fd = openat(folderFd_, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const auto giveUp = Clock::now() + kLockWait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= giveUp) {
            close(fd);
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
    lockFd_ = fd;
}

void Instances::Unlock() {
    if (lockFd_ >= 0)
        close(lockFd_);
    lockFd_ = -1;
}

bool Instances::Announce(const std::string& className, const std::string& title) {
    Withdraw();
    if (!OpenFolder())
        return false;
    static uint64_t sequence = 0;  // several displays in one process (tests) stay apart
    uint64_t id = MakeId(static_cast<uint64_t>(getpid()), ++sequence & 0xFFFFF);
    sockaddr_un address;
    if (!FillAddress(Entry(NameOf(id)), address))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    unlinkat(folderFd_, NameOf(id).c_str(), 0);  // left by an ended process that had this number
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0) {
        fprintf(stderr,
                "quorvex: cannot listen in the instance folder '%s': %s; another start will not "
                "find this one\n",
                folder_.c_str(), strerror(errno));
        close(fd);
        return false;
    }
    listener_ = fd;
    id_ = id;
    className_ = className;
    title_ = title;
    Unlock();
    return true;
}

void Instances::Withdraw() {
    DropClients();
    if (listener_ < 0)
        return;
    close(listener_);
    unlinkat(folderFd_, NameOf(id_).c_str(), 0);
    listener_ = -1;
    id_ = 0;
}

PeerWindow Instances::Find(const std::string& className, const std::string& title) {
    Lock();
    if (!OpenFolder())
        return {};
    int copy = dup(folderFd_);
    DIR* folder = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!folder) {
        if (copy >= 0)
            close(copy);
        return {};
    }
    rewinddir(folder);  // the copy shares its place in the listing with the folder's own
    std::vector<uint64_t> ids;
    while (dirent* entry = readdir(folder)) {
        uint64_t id = IdOfName(entry->d_name);
        if (id != 0 && id != id_)
            ids.push_back(id);
    }
    closedir(folder);
    const std::string wanted = "class " + className + "\ntitle " + title + "\n";
    const auto giveUp = Clock::now() + kFindDeadline;
    for (uint64_t id : ids) {
        auto deadline = std::min(giveUp, Clock::now() + kRequestDeadline);
        if (Request(id, "query", deadline) == wanted)
            return PeerWindow{id};
    }
    return {};
}

bool Instances::Activate(PeerWindow peer) {
    if (peer.id == 0 || peer.id == id_ || !OpenFolder())
        return false;
    return Request(peer.id, "activate", Clock::now() + kRequestDeadline) == "ok\n";
}

// Asks one instance; its whole reply, or "" when it does not answer in time. A socket
// nobody listens on is a leftover and is removed.
std::string Instances::Request(uint64_t id, const std::string& line, Clock::time_point deadline) {
    sockaddr_un address;
    if (!FillAddress(Entry(NameOf(id)), address))
        return {};
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED)
            unlinkat(folderFd_, NameOf(id).c_str(), 0);
        close(fd);
        return {};
    }
    std::string reply;
    if (SendBefore(fd, line + "\n", deadline)) {
        char buffer[256];
        while (reply.size() < 4096) {
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                reply.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            pollfd p{fd, POLLIN, 0};
            if (errno != EAGAIN || poll(&p, 1, MillisecondsUntil(deadline)) <= 0) {
                reply.clear();
                break;
            }
        }
    }
    close(fd);
    return reply;
}

bool Instances::Answer(int64_t timeoutMs, const std::function<void()>& onActivate) {
    if (listener_ < 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool activated = false;
    for (;;) {
        Serve(onActivate, activated);
        if (activated)
            return true;
        int left = MillisecondsUntil(deadline);
        if (left <= 0)
            return false;
        // While every place is taken and others wait, a connection has its short time, and
        // the listener is left out of the wait (it would end it at once).
        const bool crowded = Crowded();
        std::vector<pollfd> fds;
        if (!crowded)
            fds.push_back(pollfd{listener_, POLLIN, 0});
        for (const Client& client : clients_) {
            fds.push_back(pollfd{client.fd, POLLIN, 0});
            left = std::min(left, MillisecondsUntil(client.accepted + TimeFor(crowded)) + 1);
        }
        if (poll(fds.data(), fds.size(), left) < 0 && errno != EINTR)
            return false;
    }
}

// Whether every place is taken and more connections wait behind them.
bool Instances::Crowded() const {
    if (clients_.size() < kMaxClients)
        return false;
    pollfd p{listener_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

Instances::Clock::duration Instances::TimeFor(bool crowded) {
    return crowded ? Clock::duration(kAnswerDeadline) : Clock::duration(kRequestDeadline);
}

// One pass: takes on a few waiting connections, reads what has arrived on each, answers the
// complete requests and drops those that are malformed, too long or out of time.
void Instances::Serve(const std::function<void()>& onActivate, bool& activated) {
    while (clients_.size() < kMaxClients) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            break;
        clients_.push_back(Client{fd, {}, Clock::now()});
    }
    const Clock::duration time = TimeFor(Crowded());
    for (size_t i = 0; i < clients_.size();) {
        if (Answered(clients_[i], time, onActivate, activated)) {
            close(clients_[i].fd);
            clients_.erase(clients_.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// True when the client is done with: answered, refused or out of its `time`.
bool Instances::Answered(Client& client, Clock::duration time,
                         const std::function<void()>& onActivate, bool& activated) {
    char buffer[kMaxRequest];
    for (;;) {
        ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return Clock::now() >= client.accepted + time;
        if (n <= 0)
            return true;
        client.request.append(buffer, static_cast<size_t>(n));
        if (client.request.find('\n') != std::string::npos)
            break;
        if (client.request.size() >= kMaxRequest)
            return true;
    }
    const auto deadline = Clock::now() + kAnswerDeadline;
    if (client.request == "query\n") {
        SendBefore(client.fd, "class " + className_ + "\ntitle " + title_ + "\n", deadline);
    } else if (client.request == "activate\n") {
        if (!activated)
            onActivate();
        activated = true;
        SendBefore(client.fd, "ok\n", deadline);
    }
    return true;
}

void Instances::DropClients() {
    for (const Client& client : clients_)
        close(client.fd);
    clients_.clear();
}

}  // namespace qv::headless
