// The program's entry point: the host's options, then the run of the system's WinMain (see
// host.h).
#include <cstdio>
#include <string>

#include "platform/api/user.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
    qv::host::Options options;
    std::string error, output;
    bool exitNow = false;
    if (!qv::host::ParseOptions(argc, argv, options, error, exitNow, output)) {
        fprintf(stderr, "quorvex: %s\n", error.c_str());
        return qv::host::kExitUsage;
    }
    if (exitNow) {
        fputs(output.c_str(), stdout);
        return 0;
    }
    return qv::host::Run(options, WinMain);
}
