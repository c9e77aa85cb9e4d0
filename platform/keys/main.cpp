// quorvex-keys: the launcher for the application buttons (see launcher.h).
#include "platform/keys/launcher.h"

int main(int argc, char** argv) {
    return qv::keys::Run(argc, argv);
}
