// A stand-in for another running instance: a headless display announcing a main window of
// the given class and title in the given instance folder, answering until it is ended, and
// recording each activation as a line "activated" in <log folder>/events.log.
//   qv-fake_peer FOLDER CLASS TITLE LOG_FOLDER
#include <cstdio>

#include "platform/display/headless/headless_display.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: qv-fake_peer FOLDER CLASS TITLE LOG_FOLDER\n");
        return 2;
    }
    qv::headless::Config config;
    config.width = 1;
    config.height = 1;
    config.instanceDir = argv[1];
    config.framesDir = argv[4];
    std::string error;
    if (!qv::headless::ParseScript("sleep 600000\n", "peer", config.script, error))
        return 2;
    auto display = qv::headless::CreateDisplay(std::move(config));
    display->AnnounceMainWindow(argv[2], argv[3]);
    while (display->WaitInput(-1).kind != qv::InputKind::Ended) {
    }
    return 0;
}
