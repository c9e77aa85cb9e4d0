// The local machine's first contents: the shell's application-button keys.
#pragma once

#include "store.h"

namespace qv::registry {

// Adds the five button keys SOFTWARE\Microsoft\Shell\Keys\40C1..40C5 when the Keys folder
// is missing, each with "Name" "Button k (Super+Fk)", an empty "ResetCmd" (a desktop has no
// factory command) and "Key" "Super+Fk", the desktop key that stands for the button.
void SeedMachine(Store& machine);

}  // namespace qv::registry
