// How headless instances find each other: each running main window is a Unix socket
// <folder>/<pid>-<n>.sock that answers two requests, one line each:
//   "query"    -> "class <class name>\ntitle <title>\n"
//   "activate" -> "ok\n" (the instance is asked to come to the front)
// A socket nobody listens on is left over from an ended instance and is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/display/display.h"

namespace qv::headless {

class Instances {
public:
    explicit Instances(std::string folder);
    ~Instances();
    Instances(const Instances&) = delete;
    Instances& operator=(const Instances&) = delete;

    // Starts listening as a main window of this class and title; false when it cannot.
    bool Announce(const std::string& className, const std::string& title);
    void Withdraw();
    // Another instance's main window of exactly this class and title, if one answers.
    PeerWindow Find(const std::string& className, const std::string& title);
    bool Activate(PeerWindow peer);
    // Answers the requests that arrive within timeoutMs (0: those already waiting); returns
    // early, true, when one asked this instance to come to the front. `onActivate` runs
    // before that request is answered, so the asking instance ends only after it was noted.
    bool Answer(int64_t timeoutMs, const std::function<void()>& onActivate);

private:
    std::string SocketPath(uint64_t id) const;
    void AnswerOne(int connection, const std::function<void()>& onActivate, bool& activated);

    std::string folder_;
    int listener_ = -1;
    uint64_t id_ = 0;
    std::string className_;
    std::string title_;
};

}  // namespace qv::headless
