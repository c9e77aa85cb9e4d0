// How headless instances find each other: each running main window is a Unix socket
// <folder>/<pid>-<n>.sock that answers two requests, one line each:
//   "query"    -> "class <class name>\ntitle <title>\n"
//   "activate" -> "ok\n" (the instance is asked to come to the front)
// A socket nobody listens on is left over from an ended instance and is removed.
//
// The folder stands for one device (one config folder). It is opened once and checked on
// its descriptor (this user's, private, no link on the way); sockets and the lock are
// reached through that descriptor, so a folder planted or swapped in by someone else is
// never used. Finding a peer takes the folder's lock and announcing releases it, so of two
// instances starting at once the second finds the first. Requests are answered without
// blocking: a peer that is slow or silent costs this instance nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace qv::headless {

class Instances {
public:
    explicit Instances(std::string folder);
    ~Instances();
    Instances(const Instances&) = delete;
    Instances& operator=(const Instances&) = delete;

    // Starts listening as a main window of this class and title; false when it cannot.
    // Releases the lock that Find took.
    bool Announce(const std::string& className, const std::string& title);
    void Withdraw();
    // Another instance's main window of exactly this class and title, if one answers. Takes
    // the folder's lock first and keeps it (until Announce, Withdraw or the end), so that an
    // instance starting meanwhile waits and then finds this one.
    PeerWindow Find(const std::string& className, const std::string& title);
    bool Activate(PeerWindow peer);
    // Answers the requests that arrive within timeoutMs (0: those already waiting); returns
    // early, true, when one asked this instance to come to the front. `onActivate` runs
    // before that request is answered, so the asking instance ends only after it was noted.
    bool Answer(int64_t timeoutMs, const std::function<void()>& onActivate);

private:
    using Clock = std::chrono::steady_clock;
    // A connection being answered: what it sent so far, and since when.
    struct Client {
        int fd;
        std::string request;
        Clock::time_point accepted;
    };

    bool OpenFolder();
    // A name in the folder as a path through its descriptor (short, whatever the folder's
    // own path is, so it always fits a socket address).
    std::string Entry(const std::string& name) const;
    std::string Request(uint64_t id, const std::string& line, Clock::time_point deadline);
    void Lock();
    void Unlock();
    void Serve(const std::function<void()>& onActivate, bool& activated);
    bool Crowded() const;
    // How long a connection is kept waiting for its request.
    static Clock::duration TimeFor(bool crowded);
    bool Answered(Client& client, Clock::duration time, const std::function<void()>& onActivate,
                  bool& activated);
    void DropClients();

    std::string folder_;
    int folderFd_ = -1;
    bool folderTried_ = false;
    int lockFd_ = -1;
    int listener_ = -1;
    uint64_t id_ = 0;
    std::string className_;
    std::string title_;
    std::vector<Client> clients_;
};

}  // namespace qv::headless
