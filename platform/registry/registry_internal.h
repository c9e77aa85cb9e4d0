// What the host needs of the registry store: where its files live, and the start state.
#pragma once

#include <functional>
#include <string>

namespace qv::registry {

// Folder of user.reg and machine.reg; made on first write. The host sets it before WinMain.
void SetConfigDir(const std::string& dir);
// $XDG_CONFIG_HOME/quorvex, else ~/.config/quorvex with the home from the user database
// when $HOME is unset.
std::string DefaultConfigDir();
const std::string& ConfigDir();
// Receives one line when a store file could not be used and was set aside, so the host can
// tell the user why the settings are the defaults; none by default.
// It also receives one line when settings could not be saved (the lock stayed held, a link
// at the lock's name, a folder that cannot be written), once until a save succeeds again.
void SetNoticeHandler(std::function<void(const std::string&)> handler);
// The line about the last save that failed since the previous call, or "" when none did;
// the property sheet shows it to the user whose changes it concerns.
std::string TakeFailedSave();
// Closes every open key and forgets cached state; between in-process runs.
void ResetState();

}  // namespace qv::registry
