// Programs on $PATH that a test needs (Xvfb, xdotool, the independent image readers), and the
// output of a command line. Without one the test skips, except in CI (CI=true), where a
// missing program is a failure: there tools/setup has installed everything the tests need.
// Header-only.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace qv::test {

inline bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The names of those not on $PATH, joined by ", "; "" when all are there.
inline std::string MissingPrograms(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* name : names)
        if (!HaveProgram(name))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

// The whole output of a command line run by the shell (the test's own paths only).
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

inline bool InCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace qv::test

// At the start of a test: skips it (fails it in CI) when a program it needs is missing.
#define QV_REQUIRE_PROGRAMS(...)                                                         \
    do {                                                                                 \
        const std::string missing_ = qv::test::MissingPrograms({__VA_ARGS__});           \
        if (!missing_.empty()) {                                                         \
            if (qv::test::InCI())                                                        \
                FAIL() << "missing " << missing_ << ", which this test needs (CI=true)"; \
            GTEST_SKIP() << "missing " << missing_ << ", which this test needs";         \
        }                                                                                \
    } while (0)
