// What the save-file dialog makes of folders and typed names, apart from its window: the
// folder it starts in, the folders listed at a place, and a typed name turned into the path
// the caller gets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::user {

// The home folder: $HOME, else the password database's entry.
std::string HomeFolder();

// The user's Pictures folder as `xdg-user-dir PICTURES` reports it: XDG_PICTURES_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else from the environment, else the
// home folder; a folder that does not exist gives the home folder.
std::string PicturesFolder();

// The value of a user-dirs.dirs line `XDG_<name>_DIR="..."` for `name`, with a leading
// $HOME replaced and backslash escapes undone; false when the line is not that setting.
bool UserDirsValue(std::string_view line, std::string_view name, const std::string& home,
                   std::string& value);

// The names of the folders in `folder`, sorted without regard to case, hidden ones left out.
std::vector<std::string> SubfoldersOf(const std::string& folder);
// The names of the plain files in `folder` that match one of `patterns` (a filter's
// pattern string such as "*.bmp" or "*.bmp;*.dib", compared without regard to case), sorted
// and without hidden ones as above.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& patterns);

// A typed name made into a path: relative to `folder`, absolute, or from the home folder
// with "~/"; "." and ".." folded away; `extension` (without its dot, may be empty) added when
// the last part has none. Empty when nothing was typed.
std::string PathFromTypedName(const std::string& typed, const std::string& folder,
                              const std::string& home, const std::string& extension);

// The folder holding `path`, and whether `path` names an existing folder.
std::string FolderOf(const std::string& path);
bool IsFolder(const std::string& path);

}  // namespace qv::user
