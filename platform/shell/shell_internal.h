// What the host, the key launcher and tests see of the shell's application keys: the hot
// keys registered, a button's values and the reading of its command line, and the start of
// the desktop key launcher; and what the shell's files share: names compared without case,
// and the running program's folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/api/user.h"

namespace qv::shell {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;
    UINT key;
};

// The hot keys registered by this process, in registration order.
const std::vector<HotKey>& HotKeys();

// The text value `name` of application button `n`'s key (1..5): u"" is its command line,
// u"Key" the desktop key that runs it. "" when the key or the value is missing or not text.
std::u16string ButtonText(int n, LPCWSTR name);

// A command line as the shell and CreateProcessW run it: the program (quoted when its path
// holds spaces), then the arguments, split at white space, a double-quoted stretch kept as
// one piece, and backslashes before a quote as the platform reads them. Nothing else in it
// is special: no shell ever sees it. Empty when the line names no program.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// The file name a program path ends with, after its last '/' or '\'.
std::u16string_view ProgramFileName(std::u16string_view program);

// Equal texts when ASCII letters are compared without regard to case, as the platform
// compares file, module and scheme names.
bool SameText(std::u16string_view a, std::u16string_view b);
bool StartsWithText(std::u16string_view text, std::u16string_view prefix);

// The folder of the running program's file, with its final '/'; "" when the path is unknown.
std::string ExecutableFolder();

// The launcher executable beside the running program; "" when the program's path is unknown.
std::string KeyLauncherPath();

// Starts argv[0] (looked up on PATH when it names no folder) in a session of its own, with
// the default signal dispositions and mask, stdin from /dev/null and only the descriptors 0,
// 1 and 2: nothing else this process holds reaches the program. Returns 0 or an errno; the
// caller reaps `pid`. Every program the platform starts is started here.
int SpawnProgram(const std::vector<std::string>& argv, pid_t& pid);

// Forgets the hot keys (between in-process runs).
void ResetState();

}  // namespace qv::shell
