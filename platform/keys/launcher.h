// quorvex-keys, the desktop's launcher for the application buttons: it grabs the keys that
// machine.reg's button keys name in their "Key" values and runs a button's command when its
// key is pressed. One runs per X display. Start reading at Run in launcher.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::keys {

// A desktop key as a "Key" value names it: modifiers joined to a key name by '+', e.g.
// "Super+F1", "Ctrl+Alt+M". Modifier names ignore case.
struct KeyChord {
    enum : uint8_t { kShift = 1, kControl = 2, kAlt = 4, kSuper = 8 };
    uint8_t modifiers = 0;
    std::string key;  // an X key symbol name: "F1", "a", "Print"
};

// False when the text names no key or an unknown modifier.
bool ParseKeyChord(std::string_view text, KeyChord& chord);

// Shows a desktop notification (org.freedesktop.Notifications on the session bus) from
// "Quorvex"; false when no notification service took it. Never blocks for long.
bool NotifyDesktop(const std::string& summary, const std::string& body);

// The launcher's main loop on the display named by $DISPLAY, over the store in the folder
// given by --config-dir (else the default one); returns the exit status.
int Run(int argc, char** argv);

}  // namespace qv::keys
