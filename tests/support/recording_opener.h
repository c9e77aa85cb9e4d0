// A stand-in for the desktop's opener: a script named xdg-open, first on PATH while this
// object lives, that writes the argument vector of each start to a file of its own (named
// after its process id) and ends. Tests wait for those files instead of a browser.
// Header-only.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace qv::test {

// One start of a recording program: its process id and its arguments after argv[0].
struct Opening {
    long pid = 0;
    std::vector<std::string> args;
};

class RecordingOpener {
public:
    RecordingOpener() {
        // Arguments NUL-separated; written beside and renamed, so a file seen is complete.
        WriteProgram("xdg-open");
    }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // Another recording program of this name in the folder; its full path.
    std::string WriteProgram(const std::string& name) const {
        const std::string program = dir_ / name;
        WriteWholeFile(program,
                       "#!/bin/sh\n"
                       "out='" +
                           dir_.path() +
                           "/opened.'$$\n"
                           "printf '%s\\0' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        chmod(program.c_str(), 0755);
        return program;
    }

    // The folder, for files a test expects (or expects never) to appear beside the records.
    const TempDir& dir() const { return dir_; }

    // The starts recorded so far.
    std::vector<Opening> Openings() const {
        std::vector<Opening> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("opened.", 0) != 0 || name.find(".tmp") != std::string::npos)
                continue;
            Opening opening;
            opening.pid = std::stol(name.substr(7));
            const std::string bytes = ReadWholeFile(entry.path().string());
            size_t at = 0;
            while (at < bytes.size()) {
                size_t end = bytes.find('\0', at);
                opening.args.push_back(bytes.substr(at, end - at));
                at = end + 1;
            }
            found.push_back(opening);
        }
        return found;
    }

    // Waits (a generous bound, not a timing assumption) until `count` starts are recorded.
    std::vector<Opening> WaitFor(size_t count) const {
        for (int i = 0; i < 2000; ++i) {
            std::vector<Opening> found = Openings();
            if (found.size() >= count)
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Openings();
    }

private:
    static std::string PathAfter(const std::string& dir) {
        const char* path = getenv("PATH");
        return dir + ":" + (path ? path : "");
    }

    TempDir dir_{"qv-opener"};
    ScopedVariable path_{"PATH", PathAfter(dir_.path())};
};

// Whether the process has gone entirely (not left a zombie), waiting a generous bound.
inline bool ProcessGone(long pid) {
    const std::string entry = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        if (!std::filesystem::exists(entry, ec))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace qv::test
