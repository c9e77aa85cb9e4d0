// Starting a program as a real process from a test: this process's environment with some
// variables set, stdin from /dev/null and the output into files. Header-only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

// This process's environment with each "NAME=value" of `variables` in place of its own NAME.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& variables) {
    const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& v : variables)
            replaced |= name(entry) == name(v);
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    return environment;
}

// Starts argv (argv[0] looked up on PATH unless it names a path) with these variables set;
// stdout and stderr go to the files, created or emptied. The process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& variables,
                   const std::string& outFile, const std::string& errFile) {
    const std::vector<std::string> environment = EnvironmentWith(variables);
    std::vector<char*> args, envs;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace qv::test
