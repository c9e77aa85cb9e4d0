// The program's entry point: the host's options, then the run of the system's WinMain (see
// host.h).
#include <cstdio>
#include <string>

#include "platform/api/user.h"
#include "platform/display/x11/x11_display.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
    // The program started again by itself to keep a copy on the X clipboard.
    if (argc == 3 && std::string(argv[1]) == "--hold-clipboard")
        return qv::x11::RunClipboardHolder(argv[2]);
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
    const int code = qv::host::Run(options, WinMain);
    if (code == qv::host::kExitScriptEnded && options.headless && options.scriptFile.empty())
        fputs("quorvex: no input: a headless run reads its input from --script FILE\n", stderr);
    return code;
}
