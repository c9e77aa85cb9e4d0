// The application buttons: which button starts a program (SHGetAppKeyAssoc), the hot keys a
// program registers for them, and the desktop's key launcher, which Quorvex starts when a
// button runs a command and none runs on the display. Start at SHGetAppKeyAssoc.
//
// A button's key under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shell\Keys\40Cn holds its
// command line as the default value; on the desktop, quorvex-keys runs it when the key
// named by the button's "Key" value is pressed.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/api/base.h"
#include "platform/api/shell.h"
#include "platform/display/display.h"
#include "platform/registry/registry_internal.h"
#include "platform/shell/shell_internal.h"

namespace qv::shell {

namespace {

constexpr BYTE kFirstAppKey = 0xC1;
constexpr BYTE kLastAppKey = 0xC5;
constexpr char16_t kKeysFolder[] = u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C";

struct State {
    std::vector<HotKey> hotKeys;
    pid_t launcher = 0;  // the launcher this process started, until it is reaped
};

State& Shell() {
    static State state;
    return state;
}

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A program file name without a final ".exe": the platform's program files all carry it,
// so "Quorvex.exe" and "quorvex" name the same program.
std::u16string_view WithoutExe(std::u16string_view name) {
    if (name.size() > 4 && SameText(name.substr(name.size() - 4), u".exe"))
        name.remove_suffix(4);
    return name;
}

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool AnyButtonHasCommand() {
    for (int n = 1; n <= kLastAppKey - kFirstAppKey + 1; ++n) {
        if (!SplitCommandLine(ButtonText(n, u"")).empty())
            return true;
    }
    return false;
}

bool LauncherStillRuns(State& state) {
    if (state.launcher <= 0)
        return false;
    if (waitpid(state.launcher, nullptr, WNOHANG) == 0)
        return true;
    state.launcher = 0;
    return false;
}

// In its own session, so that it outlives this program and its terminal; with this
// program's store folder.
void StartKeyLauncher() {
    State& state = Shell();
    qv::Display* display = qv::CurrentDisplay();
    if (!display || LauncherStillRuns(state) || !display->NeedsKeyLauncher() ||
        !AnyButtonHasCommand())
        return;
    std::string path = KeyLauncherPath();
    if (path.empty() || access(path.c_str(), X_OK) != 0)
        return;
    // The launcher reads the same machine.reg as this program wrote.
    pid_t pid = 0;
    if (SpawnProgram({path, "--config-dir", qv::registry::ConfigDir()}, pid) == 0)
        state.launcher = pid;
}

}  // namespace

bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

bool StartsWithText(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

const std::vector<HotKey>& HotKeys() {
    return Shell().hotKeys;
}

// The platform's rule: blanks separate arguments, double quotes group, 2n backslashes before
// a quote give n and the quote acts, 2n + 1 give n and a literal quote; other backslashes
// stand as they are.
std::u16string ButtonText(int n, LPCWSTR name) {
    std::u16string path = std::u16string(kKeysFolder) + static_cast<char16_t>(u'0' + n);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS)
        return {};
    std::u16string text;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
        std::u16string buffer(size / sizeof(WCHAR), u'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &size) == ERROR_SUCCESS)
            text.assign(buffer.c_str());
    }
    RegCloseKey(key);
    return text;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> pieces;
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::u16string piece;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsSpace(line[i]))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                piece.append(slashes / 2, u'\\');
                if (slashes % 2)
                    piece += u'"';
                else
                    quoted = !quoted;
                ++i;
            } else {
                piece.append(slashes, u'\\');
                if (i < line.size() && (quoted || !IsSpace(line[i])))
                    piece += line[i++];
            }
        }
        pieces.push_back(std::move(piece));
    }
    // A line whose program is empty names nothing to run.
    if (!pieces.empty() && pieces.front().empty())
        pieces.clear();
    return pieces;
}

std::u16string_view ProgramFileName(std::u16string_view program) {
    size_t slash = program.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? program : program.substr(slash + 1);
}

std::string KeyLauncherPath() {
    std::string folder = ExecutableFolder();
    return folder.empty() ? std::string() : folder + "quorvex-keys";
}

void ResetState() {
    Shell().hotKeys.clear();
}

}  // namespace qv::shell

BYTE SHGetAppKeyAssoc(LPCWSTR programFile) {
    if (!programFile)
        return 0;
    std::u16string_view wanted = qv::shell::WithoutExe(programFile);
    for (BYTE code = qv::shell::kFirstAppKey; code <= qv::shell::kLastAppKey; ++code) {
        std::vector<std::u16string> command = qv::shell::SplitCommandLine(
            qv::shell::ButtonText(code - qv::shell::kFirstAppKey + 1, u""));
        if (!command.empty() &&
            qv::shell::SameText(qv::shell::WithoutExe(qv::shell::ProgramFileName(command[0])),
                                wanted))
            return code;
    }
    return 0;
}

// Hot keys are kept for the program; on the desktop the keys themselves are grabbed by the
// key launcher, so registering an application key is where that launcher gets started.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
    std::vector<qv::shell::HotKey>& hotKeys = qv::shell::Shell().hotKeys;
    for (const qv::shell::HotKey& hotKey : hotKeys) {
        if ((hotKey.window == window && hotKey.id == id) ||
            (hotKey.modifiers == modifiers && hotKey.key == virtualKey))
            return FALSE;
    }
    hotKeys.push_back({window, id, modifiers, virtualKey});
    if (virtualKey >= qv::shell::kFirstAppKey && virtualKey <= qv::shell::kLastAppKey)
        qv::shell::StartKeyLauncher();
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
    return std::erase_if(qv::shell::Shell().hotKeys, [&](const qv::shell::HotKey& hotKey) {
               return hotKey.window == window && hotKey.id == id;
           }) > 0;
}

// Frees a key combination whoever registered it, so that RegisterHotKey can take it.
BOOL UnregisterFunc1(UINT modifiers, UINT key) {
    std::erase_if(qv::shell::Shell().hotKeys, [&](const qv::shell::HotKey& hotKey) {
        return hotKey.modifiers == modifiers && hotKey.key == key;
    });
    return TRUE;
}
