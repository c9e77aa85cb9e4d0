// Writes every dialog template of the program's compiled resources to DIR/dialog-N, as the
// fuzz target's seeds: qv-dialog_seeds DIR.
#include <cstdio>
#include <string>

#include "platform/api/user.h"
#include "platform/res/res_internal.h"

// Registers the compiled resources, then probes the numeric ids 1 to 999 and writes the raw bytes
// of each dialog template found. Exit code 2 means wrong usage, 1 a failed write or no template at
// all.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qv-dialog_seeds DIR\n");
        return 2;
    }
    qv::res::RegisterModule(qv_resource_data, qv_resource_size);
    int written = 0;
    // Templates named by a string are not reached.
    for (int number = 1; number < 1000; ++number) {
        std::span<const uint8_t> bytes =
            qv::res::Find(nullptr, RT_DIALOG, MAKEINTRESOURCEW(number));
        if (bytes.empty())
            continue;
        // DIR must already exist, as fopen creates no directories.
        std::string path = std::string(argv[1]) + "/dialog-" + std::to_string(number);
        FILE* file = fopen(path.c_str(), "wb");
        if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            fprintf(stderr, "qv-dialog_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        fclose(file);
        ++written;
    }
    qv::res::ResetState();
    return written > 0 ? 0 : 1;
}
