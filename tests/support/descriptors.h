// The descriptors a running process holds, from /proc: for tests of what started programs
// inherit. Header-only.
#pragma once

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

}  // namespace qv::test
