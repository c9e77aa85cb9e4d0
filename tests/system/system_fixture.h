// What the whole-program tests share: a temporary folder, the 240 x 320 screen image they
// start over, running the program in-process, and starting the built binaries as real
// processes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "shell/app_state.h"
#include "tests/support/in_process.h"
#include "tests/support/pixels.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"

namespace qv::testing {

namespace fs = std::filesystem;

using qv::test::PixelAt;
using qv::test::ReadWholeFile;

// A running program started by a test; ended (by its id) if the test did not wait for it.
struct Process {
    pid_t pid = -1;
    ~Process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit status, or -1 when it did not end normally; -2 (after a kill) when it had not
    // ended within `bound`, which guards against a hang and is not a timing.
    int WaitAtMost(std::chrono::milliseconds bound) {
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= giveUp)
                return -2;  // the destructor kills it
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The exit status, or -1 when it did not end normally.
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A program built beside the tests.
inline std::string Binary(const std::string& name) {
    return std::string(QV_BINARY_DIR) + "/" + name;
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        pixman_image_t* screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, 240, 320, nullptr, 0);
        headless::FillPattern(screen);
        std::string error;
        ASSERT_TRUE(headless::WritePng(screen, image_, error)) << error;
        pixman_image_unref(screen);
        appState = {};
    }
    void TearDown() override { appState = {}; }

    // In-process options over the 240 x 320 image with this script.
    host::Options Headless(const std::string& script) const {
        host::Options options = qv::test::HeadlessOptions(0, 0, config_, script, frames_);
        options.screenFile = image_;
        return options;
    }

    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::string path = dir_ / name;
        qv::test::WriteWholeFile(path, text);
        return path;
    }

    // Starts a program with the instance folder of this test and these variables set
    // ("NAME=value"); its output goes to files.
    Process Start(const std::vector<std::string>& args, const std::string& name,
                  const std::vector<std::string>& variables = {}) const {
        std::vector<std::string> env = variables;
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        Process process;
        process.pid = qv::test::Spawn(args, env, dir_ / (name + ".out"), dir_ / (name + ".err"));
        EXPECT_GT(process.pid, 0) << args[0] << " did not start";
        return process;
    }

    int RunProgram(const std::vector<std::string>& args, const std::string& name,
                   const std::vector<std::string>& variables = {}) const {
        Process process = Start(args, name, variables);
        return process.Wait();
    }

    std::string Stderr(const std::string& name) const {
        return ReadWholeFile(dir_ / (name + ".err"));
    }

    // The folder where headless instances over this config folder find each other.
    std::string InstanceFolder(const std::string& configDir) const {
        return headless::InstanceDirIn(runtime_ + "/quorvex-headless", configDir);
    }

    // Waits (a generous bound, not a timing assumption) until an instance listens.
    bool WaitForInstance(const std::string& configDir) const {
        std::string folder = InstanceFolder(configDir);
        for (int i = 0; i < 2000; ++i) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".sock")
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    const qv::test::TempDir dir_{"qv-system"};
    const std::string config_ = dir_ / "config";
    const std::string frames_ = dir_ / "frames";
    const std::string runtime_ = dir_ / "run";
    const std::string image_ = dir_ / "screen.png";
};

}  // namespace qv::testing
