// What the whole-program tests share: a temporary folder, the 240 x 320 screen image they
// start over, running the program in-process, and starting the built binaries as real
// processes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "shell/app_state.h"

extern char** environ;

namespace qv::testing {

namespace fs = std::filesystem;

inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline uint32_t PixelAt(pixman_image_t* image, int x, int y) {
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
    return reinterpret_cast<uint32_t*>(bits + y * pixman_image_get_stride(image))[x] & 0xFFFFFF;
}

// A running program started by a test; ended (by its id) if the test did not wait for it.
struct Process {
    pid_t pid = -1;
    ~Process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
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
        char pattern[] = "/tmp/qv-system-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        config_ = dir_ + "/config";
        frames_ = dir_ + "/frames";
        runtime_ = dir_ + "/run";
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        image_ = dir_ + "/screen.png";
        pixman_image_t* screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, 240, 320, nullptr, 0);
        headless::FillPattern(screen);
        std::string error;
        ASSERT_TRUE(headless::WritePng(screen, image_, error)) << error;
        pixman_image_unref(screen);
        appState = {};
    }
    void TearDown() override {
        appState = {};
        fs::remove_all(dir_);
    }

    // In-process options over the 240 x 320 image with this script.
    host::Options Headless(const std::string& script) const {
        host::Options options;
        options.headless = true;
        options.screenFile = image_;
        options.scriptText = script;
        options.framesDir = frames_;
        options.configDir = config_;
        return options;
    }

    std::string WriteFile(const std::string& name, const std::string& text) const {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Starts a program with the instance folder of this test and these variables set
    // ("NAME=value"); its output goes to files.
    Process Start(const std::vector<std::string>& args, const std::string& name,
                  const std::vector<std::string>& variables = {}) const {
        std::vector<std::string> env = variables;
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const std::string& v : env)
                replaced |= entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/" + name + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/" + name + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Process process;
        EXPECT_EQ(posix_spawn(&process.pid, argv[0], &actions, nullptr, argv.data(), envp.data()),
                  0)
            << argv[0];
        posix_spawn_file_actions_destroy(&actions);
        return process;
    }

    int RunProgram(const std::vector<std::string>& args, const std::string& name,
                   const std::vector<std::string>& variables = {}) const {
        Process process = Start(args, name, variables);
        return process.Wait();
    }

    std::string Stderr(const std::string& name) const {
        return ReadText(dir_ + "/" + name + ".err");
    }

    // Waits (a generous bound, not a timing assumption) until an instance listens.
    bool WaitForInstance() const {
        std::string folder = runtime_ + "/quorvex-headless";
        for (int i = 0; i < 2000; ++i) {
            std::error_code ec;
            if (fs::exists(folder, ec) && !fs::is_empty(folder, ec))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string dir_;
    std::string config_;
    std::string frames_;
    std::string runtime_;
    std::string image_;
};

}  // namespace qv::testing
