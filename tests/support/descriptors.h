// The descriptors a running process holds, from /proc: for tests of what started programs
// inherit. Header-only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace qv::test {

inline std::set<int> OpenDescriptors(long pid) {
    std::set<int> open;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        open.insert(std::stoi(entry.path().filename().string()));
    return open;
}

// A descriptor this process holds without close-on-exec, as a shell may leave one to the
// programs it starts: `file` open at number kExtraDescriptor while the object lives.
constexpr int kExtraDescriptor = 251;
class ExtraDescriptor {
public:
    explicit ExtraDescriptor(const std::string& file) {
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        held_ = fd >= 0 && dup2(fd, kExtraDescriptor) == kExtraDescriptor;
        if (fd >= 0)
            close(fd);
    }
    ~ExtraDescriptor() { Release(); }
    ExtraDescriptor(const ExtraDescriptor&) = delete;
    ExtraDescriptor& operator=(const ExtraDescriptor&) = delete;
    bool held() const { return held_; }
    void Release() {
        if (held_)
            close(kExtraDescriptor);
        held_ = false;
    }

private:
    bool held_ = false;
};

}  // namespace qv::test
