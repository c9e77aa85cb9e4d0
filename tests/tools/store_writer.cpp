// qv-store_writer: saves the settings in a tight loop so that a test can kill it mid-save.
//   qv-store_writer CONFIG_DIR OLD[9] NEW[9]
// The nine numbers of each set are in LensSettings order. The sets are saved in turn, new
// first, and one byte goes to stdout after every completed save.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/registry/registry_internal.h"
#include "settings/settings.h"

static void Fill(LensSettings& settings, char** numbers) {
    int32_t* fields[] = {&settings.Vertical, &settings.Horizontal, &settings.Weight,
                         &settings.Shape,    &settings.Border,     &settings.Button,
                         &settings.Docking,  &settings.TapNHold,   &settings.Bits};
    for (int i = 0; i < 9; ++i)
        *fields[i] = static_cast<int32_t>(std::strtol(numbers[i], nullptr, 10));
}

int main(int argc, char** argv) {
    if (argc != 20) {
        std::fprintf(stderr, "usage: qv-store_writer CONFIG_DIR OLD[9] NEW[9]\n");
        return 2;
    }
    qv::registry::SetConfigDir(argv[1]);
    LensSettings sets[2];
    Fill(sets[0], argv + 11);
    Fill(sets[1], argv + 2);
    for (unsigned long round = 0;; ++round) {
        appState.settings = sets[round % 2];
        SaveSettings();
        if (write(STDOUT_FILENO, "s", 1) != 1)
            return 1;
    }
}
