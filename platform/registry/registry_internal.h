// What the host needs of the registry store: where its files live, and the start state.
#pragma once

#include <string>

namespace qv::registry {

// Folder of user.reg and machine.reg; made on first write. The host sets it before WinMain.
void SetConfigDir(const std::string& dir);
const std::string& ConfigDir();
// Closes every open key and forgets cached state; between in-process runs.
void ResetState();

}  // namespace qv::registry
