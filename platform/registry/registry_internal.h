// What the host needs of the registry store: where its files live, and the start state.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
// The application buttons' default desktop keys are this prefix and the button's number,
// "Super+Shift+F1".."Super+Shift+F5": keys that the stock key bindings of openbox, Xfce,
// GNOME, KDE and i3 leave free.
inline constexpr char16_t kDefaultKeyPrefix[] = u"Super+Shift+F";
// What the key launcher found of a button's key: free (or not tried yet), held by another
// program, or naming no key of the keyboard.
enum class KeyState { Free, Taken, NoSuchKey };
// A button key's "Name", shown in the options sheet's list: its "Key", and a mark when the
// key cannot be had.
std::u16string ButtonName(std::u16string_view key, KeyState state);
// Whether a "Name" is one the platform made, for `key` or an earlier key (a key with
// modifiers, with or without a mark, or the "Button k (...)" names of earlier versions);
// a name of the user's own is never replaced.
bool IsButtonName(std::u16string_view shown, std::u16string_view key);
// Closes every open key and forgets cached state; between in-process runs.
void ResetState();

}  // namespace qv::registry
