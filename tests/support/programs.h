// Tests that need an outside program (desktop-file-validate, Xvfb): found on PATH, or the
// test is skipped, except under CI (CI=true), where a missing program is a failure.
// Header-only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qv::test {

inline bool HaveProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace qv::test

#define QV_REQUIRE_PROGRAM(name)                                                     \
    do {                                                                             \
        if (!qv::test::HaveProgramOnPath(name)) {                                    \
            if (qv::test::InCi())                                                    \
                FAIL() << (name) << " is needed for this (tools/setup installs it)"; \
            GTEST_SKIP() << (name) << " is needed for this";                         \
        }                                                                            \
    } while (0)
