// The launcher's loop: take the display's launcher selection (one launcher per display),
// grab the keys of the buttons that have a command, and on a press run that button's
// command line by posix_spawn with an argument vector, never through a shell. A change of
// machine.reg (seen through inotify) grabs again from the new values, keeping the keys
// that stay, which is how a reassigned button takes effect. A key that cannot be had is said
// on stderr and in a desktop notification, and the button's "Name" says so in the options
// sheet's list. Start reading at Run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/api/registry.h"
#include "platform/core/utf.h"
#include "platform/keys/launcher.h"
#include "platform/registry/registry_internal.h"
#include "platform/shell/shell_internal.h"

namespace qv::keys {

namespace {

constexpr int kButtons = 5;
constexpr char kSelection[] = "_QUORVEX_KEYS";
constexpr char kStoreFile[] = "machine.reg";
// On the selection owner's window: the numbers of the buttons whose keys are held (CARDINAL).
constexpr char kHeldProperty[] = "_QUORVEX_KEYS_HELD";
// While the store's folder (or the folder above it) is missing, how often to look again.
constexpr int kRearmMs = 1000;

constexpr char kUsage[] =
    "usage: quorvex-keys [--config-dir DIR]\n"
    "Grabs the desktop keys of Quorvex's application buttons on the X display in $DISPLAY and\n"
    "starts a button's command when its key is pressed. The keys and commands are read from\n"
    "machine.reg in DIR (default $XDG_CONFIG_HOME/quorvex, else ~/.config/quorvex) and read\n"
    "again whenever it changes. One launcher serves a display.\n"
    "  --config-dir DIR  the folder of machine.reg\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "exit status: 0 when another launcher serves the display or the launcher was replaced,\n"
    "1 when the X display went away or the store cannot be watched, 2 for bad options.\n";

void Say(const std::string& text) {
    fprintf(stderr, "quorvex-keys: %s\n", text.c_str());
}

struct Button {
    int number = 0;       // 1..5
    std::string keyText;  // the "Key" value as written
    std::u16string command;
    bool operator==(const Button&) const = default;
};

// The five buttons as machine.reg holds them now (the store seeds them on first use).
std::vector<Button> ReadButtons() {
    std::vector<Button> buttons;
    for (int number = 1; number <= kButtons; ++number)
        buttons.push_back({number, qv::ToUtf8(qv::shell::ButtonText(number, u"Key")),
                           qv::shell::ButtonText(number, u"")});
    return buttons;
}

// Button `number`'s "Name" made to show its key and `state`. Only a name that is there and
// that the platform made is changed, and only when it differs, so a pass over unchanged
// keys writes nothing.
void ShowKeyState(const Button& button, qv::registry::KeyState state) {
    std::u16string path = u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C" +
                          std::u16string(1, static_cast<char16_t>(u'0' + button.number));
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS)
        return;
    const std::u16string keyText = qv::ToUtf16(button.keyText);
    const std::u16string wanted = qv::registry::ButtonName(keyText, state);
    const std::u16string shown = qv::shell::ButtonText(button.number, u"Name");
    if (shown != wanted && qv::registry::IsButtonName(shown, keyText)) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
            RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(wanted.c_str()),
                           static_cast<DWORD>((wanted.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
}

// Protocol errors of the grabs, recorded instead of ending the program.
bool grabRefused = false;
int OnXError(::Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        grabRefused = true;
    return 0;
}

// Xlib does not let this handler return: the launcher ends with one line, like Quorvex.
int OnConnectionLost(::Display* display) {
    fprintf(stderr, "quorvex-keys: lost the connection to the X display %s\n",
            DisplayString(display));
    _exit(1);
}

// The modifier bit that carries a key symbol (Num_Lock, Super_L), or `fallback`.
unsigned ModifierOf(::Display* display, KeySym symbol, unsigned fallback) {
    KeyCode code = XKeysymToKeycode(display, symbol);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = fallback;
    for (int modifier = 0; map && code && modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == code)
                mask = 1u << modifier;
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

class Launcher {
public:
    explicit Launcher(::Display* display)
        : display_(display),
          root_(DefaultRootWindow(display)),
          numLock_(ModifierOf(display, XK_Num_Lock, Mod2Mask)),
          super_(ModifierOf(display, XK_Super_L, Mod4Mask)) {}

    // The selection's owner after the attempt: this launcher's window when it was free.
    Window TakeSelection();
    bool Owns(Window owner) const { return owner == owner_; }
    // The process id that another owner's window announces, or 0.
    long OwnerPid(Window owner);
    int Loop();

private:
    struct Grabbed {
        KeyCode code;
        unsigned modifiers;
        int button;
    };
    // A key found unusable for a button with a command, as said once until it changes.
    struct Problem {
        int button;
        std::string key;
        qv::registry::KeyState state;
        bool operator<(const Problem& other) const {
            return std::tie(button, key, state) < std::tie(other.button, other.key, other.state);
        }
    };

    // The same key with Caps Lock or Num Lock on is the same key to the user.
    std::array<unsigned, 4> Locks() const { return {0, LockMask, numLock_, LockMask | numLock_}; }
    void Grab();
    qv::registry::KeyState TryButton(const Button& button, bool hold,
                                     std::vector<Grabbed>& previous);
    bool GrabKey(KeyCode code, unsigned modifiers);
    void UngrabKey(KeyCode code, unsigned modifiers);
    void Report(const std::set<Problem>& problems);
    void OnKeyPress(const XKeyEvent& event);
    void Start(const Button& button);
    bool OpenWatches();
    bool Arm();
    bool StoreChanged();
    void ReapChildren();

    ::Display* display_;
    Window root_;
    unsigned numLock_;
    unsigned super_;
    Window owner_ = 0;
    Atom selection_ = 0;
    std::vector<Grabbed> grabbed_;
    std::optional<std::vector<Button>> grabbedFor_;  // the buttons as the last Grab read them
    std::set<Problem> reported_;
    int inotify_ = -1;
    int folderWatch_ = -1;  // the store's folder, -1 while it is missing
    int parentWatch_ = -1;  // the folder above it, where a removed folder is made again
    int children_ = -1;
};

// The selection is taken with the server grabbed, so two launchers starting together end
// with one: the other sees the owner and leaves.
Window Launcher::TakeSelection() {
    selection_ = XInternAtom(display_, kSelection, False);
    owner_ = XCreateSimpleWindow(display_, root_, -1, -1, 1, 1, 0, 0, 0);
    const long pid = getpid();
    XChangeProperty(display_, owner_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XGrabServer(display_);
    if (XGetSelectionOwner(display_, selection_) == 0)
        XSetSelectionOwner(display_, selection_, owner_, CurrentTime);
    Window owner = XGetSelectionOwner(display_, selection_);
    XUngrabServer(display_);
    XSync(display_, False);
    return owner;
}

long Launcher::OwnerPid(Window owner) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display_, owner, XInternAtom(display_, "_NET_WM_PID", False), 0, 1,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    XSync(display_, False);
    return pid;
}

bool Launcher::GrabKey(KeyCode code, unsigned modifiers) {
    grabRefused = false;
    for (unsigned lock : Locks())
        XGrabKey(display_, code, modifiers | lock, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    if (grabRefused)
        UngrabKey(code, modifiers);
    return !grabRefused;
}

void Launcher::UngrabKey(KeyCode code, unsigned modifiers) {
    for (unsigned lock : Locks())
        XUngrabKey(display_, code, modifiers | lock, root_);
    XSync(display_, False);
}

// Grabs the button's key and, with `hold`, keeps it; without, lets it go at once, which
// tells whether it is free for the day the button gets a command. A key of `previous` (held
// before the store changed) that is to be held again is taken over from it as it is.
qv::registry::KeyState Launcher::TryButton(const Button& button, bool hold,
                                           std::vector<Grabbed>& previous) {
    KeyChord chord;
    if (!ParseKeyChord(button.keyText, chord))
        return qv::registry::KeyState::NoSuchKey;
    KeySym symbol = XStringToKeysym(chord.key.c_str());
    if (symbol == NoSymbol) {
        std::string capital = chord.key;
        capital[0] = static_cast<char>(toupper(static_cast<unsigned char>(capital[0])));
        symbol = XStringToKeysym(capital.c_str());
    }
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (code == 0)
        return qv::registry::KeyState::NoSuchKey;
    unsigned modifiers = 0;
    if (chord.modifiers & KeyChord::kShift)
        modifiers |= ShiftMask;
    if (chord.modifiers & KeyChord::kControl)
        modifiers |= ControlMask;
    if (chord.modifiers & KeyChord::kAlt)
        modifiers |= Mod1Mask;
    if (chord.modifiers & KeyChord::kSuper)
        modifiers |= super_;
    // A key this launcher holds for another button is not taken by someone else.
    for (const Grabbed& grab : grabbed_) {
        if (grab.code == code && grab.modifiers == modifiers)
            return qv::registry::KeyState::Free;
    }
    for (auto kept = previous.begin(); hold && kept != previous.end(); ++kept) {
        if (kept->code == code && kept->modifiers == modifiers) {
            previous.erase(kept);
            grabbed_.push_back({code, modifiers, button.number});
            return qv::registry::KeyState::Free;
        }
    }
    if (!GrabKey(code, modifiers))
        return qv::registry::KeyState::Taken;
    if (hold)
        grabbed_.push_back({code, modifiers, button.number});
    else
        UngrabKey(code, modifiers);
    return qv::registry::KeyState::Free;
}

// Only buttons with a command hold a key, so a free button leaves its key to the desktop;
// the others' keys are only tried. Each button's name then shows what was found, and the
// buttons whose keys are held are listed on the selection's window, for whoever wants to
// know (tests wait for it). A key that stays with a button stays held throughout: let go
// and taken again, a press in between would reach another program, and another client
// could take the key. A rewrite that leaves every key and command as it was (a name this
// launcher wrote, another value) changes nothing, unless a key was unusable.
void Launcher::Grab() {
    std::vector<Button> buttons = ReadButtons();
    if (grabbedFor_ == buttons && reported_.empty())
        return;
    grabbedFor_ = buttons;
    std::vector<Grabbed> previous = std::move(grabbed_);
    grabbed_.clear();
    std::vector<qv::registry::KeyState> states(buttons.size());
    std::set<Problem> problems;
    for (int pass = 0; pass < 2; ++pass) {
        // The keys no longer held, let go before the others are tried.
        if (pass == 1) {
            for (const Grabbed& grab : previous)
                UngrabKey(grab.code, grab.modifiers);
            previous.clear();
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            const bool hasCommand = !qv::shell::SplitCommandLine(buttons[i].command).empty();
            if (hasCommand != (pass == 0))
                continue;
            states[i] = TryButton(buttons[i], hasCommand, previous);
            if (hasCommand && states[i] != qv::registry::KeyState::Free)
                problems.insert({buttons[i].number, buttons[i].keyText, states[i]});
        }
    }
    for (size_t i = 0; i < buttons.size(); ++i)
        ShowKeyState(buttons[i], states[i]);
    Report(problems);
    std::vector<long> held;
    for (const Grabbed& grab : grabbed_)
        held.push_back(grab.button);
    XChangeProperty(display_, owner_, XInternAtom(display_, kHeldProperty, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(held.data()),
                    static_cast<int>(held.size()));
    XSync(display_, False);
}

// Each problem is said once, on stderr and in one desktop notification, until it goes away:
// the store is read again after every change, and the names this launcher writes are one.
void Launcher::Report(const std::set<Problem>& problems) {
    std::string body;
    for (const Problem& problem : problems) {
        if (reported_.count(problem))
            continue;
        const std::string key = qv::QuotedForMessage(problem.key);
        const std::string number = std::to_string(problem.button);
        const std::string what = problem.state == qv::registry::KeyState::Taken
                                     ? "cannot grab " + key + ": another program holds it"
                                     : "\"" + key + "\" names no key of this keyboard";
        Say("button " + number + ": " + what);
        body += std::string(body.empty() ? "" : "\n") + "Button " + number + ": " + what;
    }
    reported_ = problems;
    if (!body.empty()) {
        body += "\nChoose another \"Key\" for the button in " +
                qv::QuotedForMessage(qv::registry::ConfigDir()) + "/" + kStoreFile + ".";
        NotifyDesktop("Quorvex: a launch key cannot be used", body);
    }
}

void Launcher::OnKeyPress(const XKeyEvent& event) {
    unsigned modifiers = event.state & ~(LockMask | numLock_);
    for (const Grabbed& grab : grabbed_) {
        if (grab.code != event.keycode || grab.modifiers != modifiers)
            continue;
        // The command as stored now, not as it was at the last grab.
        for (const Button& button : ReadButtons()) {
            if (button.number == grab.button)
                Start(button);
        }
        return;
    }
}

// Quoted program path, then the arguments, as the argument vector itself: nothing in the
// line is interpreted by a shell. A program named without a folder is looked up on $PATH.
// The child is reaped through the SIGCHLD descriptor.
void Launcher::Start(const Button& button) {
    std::vector<std::string> argv;
    for (const std::u16string& piece : qv::shell::SplitCommandLine(button.command))
        argv.push_back(qv::ToUtf8(piece));
    if (argv.empty())
        return;
    pid_t pid = 0;
    int error = qv::shell::SpawnProgram(argv, pid);
    if (error != 0)
        Say("button " + std::to_string(button.number) + ": cannot start " +
            qv::QuotedForMessage(argv[0]) + ": " + strerror(error));
}

// Watches the store's folder, and the folder above it so that a folder removed and made
// again is watched again. True when the store's folder is watched now and was not before.
bool Launcher::Arm() {
    const std::string folder = qv::registry::ConfigDir();
    const size_t slash = folder.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : folder.substr(0, slash);
    parentWatch_ = inotify_add_watch(inotify_, parent.c_str(),
                                     IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
    if (folderWatch_ >= 0)
        return false;
    folderWatch_ = inotify_add_watch(inotify_, folder.c_str(),
                                     IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                         IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF);
    return folderWatch_ >= 0;
}

// SIGCHLD as a descriptor, so that started programs are reaped in the same loop.
bool Launcher::OpenWatches() {
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) {
        Say(std::string("cannot watch the store: ") + strerror(errno));
        return false;
    }
    Arm();
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);
    children_ = signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
    return children_ >= 0;
}

// Whether machine.reg may have changed: it was written or replaced, or its folder went or
// came back.
bool Launcher::StoreChanged() {
    const std::string folder = qv::registry::ConfigDir();
    const std::string name = folder.substr(folder.find_last_of('/') + 1);
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    ssize_t length;
    while ((length = read(inotify_, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->wd == folderWatch_) {
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    inotify_rm_watch(inotify_, folderWatch_);
                    folderWatch_ = -1;
                    changed = true;
                } else if (event->len > 0 && strcmp(event->name, kStoreFile) == 0) {
                    changed = true;
                }
            } else if (event->wd == parentWatch_ && event->len > 0 && name == event->name) {
                changed = true;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    if (Arm())
        changed = true;
    return changed;
}

void Launcher::ReapChildren() {
    signalfd_siginfo info;
    while (read(children_, &info, sizeof info) == sizeof info) {
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

int Launcher::Loop() {
    if (!OpenWatches())
        return 1;
    XSelectInput(display_, owner_, PropertyChangeMask);
    Grab();
    for (;;) {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress)
                OnKeyPress(event.xkey);
            else if (event.type == SelectionClear)
                return 0;  // another launcher took over the display
        }
        pollfd fds[] = {
            {ConnectionNumber(display_), POLLIN, 0}, {inotify_, POLLIN, 0}, {children_, POLLIN, 0}};
        const int ready = poll(fds, 3, folderWatch_ < 0 ? kRearmMs : -1);
        if (ready < 0 && errno != EINTR)
            return 1;
        if (fds[0].revents & (POLLERR | POLLHUP))
            OnConnectionLost(display_);
        if ((fds[1].revents & POLLIN || ready == 0) && StoreChanged())
            Grab();
        if (fds[2].revents & POLLIN)
            ReapChildren();
    }
}

}  // namespace

int Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            fputs("quorvex-keys 2.0 (build 2065)\n", stdout);
            return 0;
        }
        if (option == "--config-dir" && i + 1 < argc && argv[i + 1][0] != '\0') {
            qv::registry::SetConfigDir(argv[++i]);
            continue;
        }
        Say(option == "--config-dir" ? "--config-dir needs a folder"
                                     : "unknown option '" + qv::QuotedForMessage(option) +
                                           "' (see quorvex-keys --help)");
        return 2;
    }
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = getenv("DISPLAY");
        Say("cannot open the X display '" + qv::QuotedForMessage(name ? name : "") + "'");
        return 1;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnConnectionLost);
    Launcher launcher(display);
    const Window owner = launcher.TakeSelection();
    if (!launcher.Owns(owner)) {
        const long pid = launcher.OwnerPid(owner);
        Say(pid > 0 ? "another launcher (process " + std::to_string(pid) + ") serves display " +
                          DisplayString(display) + "; leaving it to that one"
                    : std::string("another client holds the launcher selection of display ") +
                          DisplayString(display) + "; leaving the keys to it");
        XCloseDisplay(display);
        return 0;
    }
    int status = launcher.Loop();
    XCloseDisplay(display);
    return status;
}

}  // namespace qv::keys
