// Starting other programs: the shell's launcher (ShellExecuteEx with ":MSPIE" for the web
// browser and ":MSINBOX" for the mail program) and CreateProcessW, whose help viewer opens
// the installed help page. The browser, the mail program and the help viewer are all the
// desktop's opener, xdg-open. Every start is one posix_spawn with an argument vector, never
// a shell, so no text reaches a command line; nothing is waited for, and each child is
// reaped by a small thread of its own so that none is left a zombie. Start reading at
// ShellExecuteEx.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/api/base.h"
#include "platform/api/shell.h"
#include "platform/base/base_internal.h"
#include "platform/core/utf.h"
#include "platform/shell/shell_internal.h"
#include "platform/user/window_manager.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kOpener[] = "xdg-open";
constexpr char16_t kBrowser[] = u":MSPIE";
constexpr char16_t kMailProgram[] = u":MSINBOX";
constexpr char16_t kHelpViewer[] = u"\\Windows\\PegHelp.exe";
constexpr char16_t kHelpPrefix[] = u"file:";
constexpr char16_t kMailPrefix[] = u"mailto:";

// Where the help pages are kept, relative to the folder of the running executable: an
// installed tree (bin/ beside share/) first, then a build tree (the executable beside share/).
const char* const kHelpFolders[] = {
    "../share/quorvex",
    "../share/doc/quorvex",
    "share/quorvex",
    "share/doc/quorvex",
};

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Starts the program and reaps it when it ends. Returns 0 or an errno.
int Spawn(const std::vector<std::string>& argv) {
    pid_t pid = -1;
    int error = qv::shell::SpawnProgram(argv, pid);
    if (error != 0)
        return error;
    // Waits for this one child only, so other waits of the process are not disturbed.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

// The started program comes in front of this one; one that fails to start leaves this
// program's windows as they were, out of its way, as well.
bool Start(const std::vector<std::string>& argv) {
    qv::user::OtherProgramInFront();
    int error = Spawn(argv);
    return error == 0 || Fail(qv::base::ErrorFromErrno(error));
}

// The installed help page of that file name, or an empty path. Only a plain file name is
// looked up, so a command line cannot reach a file outside the help folders.
fs::path FindHelpPage(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return {};
    fs::path folder = qv::shell::ExecutableFolder();
    if (folder.empty())
        return {};
    for (const char* help : kHelpFolders) {
        std::error_code ec;
        fs::path page = fs::weakly_canonical(folder / help / name, ec);
        if (!ec && fs::is_regular_file(page, ec))
            return page;
    }
    return {};
}

// The help viewer's command line is "file:NAME": the page opens in the desktop's opener.
bool StartHelpViewer(std::u16string_view commandLine) {
    if (!qv::shell::StartsWithText(commandLine, kHelpPrefix))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string name;
    if (!qv::Utf16ToUtf8(commandLine.substr(std::size(kHelpPrefix) - 1), name))
        return Fail(ERROR_INVALID_PARAMETER);
    fs::path page = FindHelpPage(name);
    if (page.empty())
        return Fail(ERROR_FILE_NOT_FOUND);
    return Start({kOpener, page.string()});
}

// Any other program: the application named (or, with none, the command line's first
// argument) with the command line's arguments.
bool StartProgram(LPCWSTR application, std::u16string_view commandLine) {
    std::vector<std::u16string> words = qv::shell::SplitCommandLine(commandLine);
    if (application && *application)
        words.insert(words.begin(), application);
    if (words.empty() || words[0].empty())
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::string> argv;
    for (const std::u16string& w : words) {
        std::string word;
        if (!qv::Utf16ToUtf8(w, word))
            return Fail(ERROR_INVALID_PARAMETER);
        argv.push_back(word);
    }
    return Start(argv);
}

}  // namespace

int qv::shell::SpawnProgram(const std::vector<std::string>& argv, pid_t& pid) {
    if (argv.empty())
        return EINVAL;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (!info || info->cbSize != sizeof *info || !info->lpFile)
        return Fail(ERROR_INVALID_PARAMETER);
    std::u16string_view file = info->lpFile;
    std::u16string_view parameters = info->lpParameters ? info->lpParameters : u"";
    info->hProcess = nullptr;  // differs from the platform: the started opener is not tracked
    // The opener has no end of its options: a text starting with '-' would be read as one.
    std::string text;
    if (parameters.empty() || parameters[0] == u'-' || !qv::Utf16ToUtf8(parameters, text))
        return Fail(ERROR_INVALID_PARAMETER);
    if (file == kBrowser)
        return Start({kOpener, text});
    // The mail program takes a "mailto:" text only: anything else would open something other
    // than a new mail.
    if (file == kMailProgram && qv::shell::StartsWithText(parameters, kMailPrefix))
        return Start({kOpener, text});
    return Fail(file == kMailProgram ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
}

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, SECURITY_ATTRIBUTES* process,
                    SECURITY_ATTRIBUTES* thread, BOOL inherit, DWORD flags, LPVOID environment,
                    LPCWSTR directory, void* startup, PROCESS_INFORMATION* info) {
    std::u16string_view line = commandLine ? commandLine : u"";
    bool started = application && std::u16string_view(application) == kHelpViewer
                       ? StartHelpViewer(line)
                       : StartProgram(application, line);
    // Differs from the platform: no process or thread handle is made for a started program.
    if (info)
        *info = PROCESS_INFORMATION{};
    return started;
}
