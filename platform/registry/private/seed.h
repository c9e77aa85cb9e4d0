// The local machine's first contents: the shell's application-button keys.
#pragma once

#include "store.h"

namespace qv::registry {

// Adds the five button keys SOFTWARE\Microsoft\Shell\Keys\40C1..40C5 when the Keys folder
// is missing, each with "Key" "Super+Shift+Fk" (the desktop key that stands for the button),
// its "Name" (the key itself) and an empty "ResetCmd" (a desktop has no factory command).
// When the folder is there, a "Name" that no longer shows its button's "Key" is made again.
void SeedMachine(Store& machine);

}  // namespace qv::registry
