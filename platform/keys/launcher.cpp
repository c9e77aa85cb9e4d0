// The launcher's loop: take the display's launcher selection (one launcher per display),
// grab the keys of the buttons that have a command, and on a press run that button's
// command line by posix_spawn with an argument vector, never through a shell. A change of
// machine.reg (seen through inotify) ungrabs everything and grabs again from the new
// values, which is how a reassigned button takes effect. Start reading at Run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/utf.h"
#include "platform/keys/launcher.h"
#include "platform/registry/registry_internal.h"
#include "platform/shell/shell_internal.h"

extern char** environ;

namespace qv::keys {

namespace {

constexpr int kButtons = 5;
constexpr char kSelection[] = "_QUORVEX_KEYS";
constexpr char kStoreFile[] = "machine.reg";
// On the selection owner's window: the numbers of the buttons whose keys are held (CARDINAL).
constexpr char kHeldProperty[] = "_QUORVEX_KEYS_HELD";

struct Button {
    int number = 0;       // 1..5
    std::string keyText;  // the "Key" value as written, for messages
    std::u16string command;
};

// The five buttons as machine.reg holds them now (the store seeds them on first use).
std::vector<Button> ReadButtons() {
    std::vector<Button> buttons;
    for (int number = 1; number <= kButtons; ++number)
        buttons.push_back({number, qv::ToUtf8(qv::shell::ButtonText(number, u"Key")),
                           qv::shell::ButtonText(number, u"")});
    return buttons;
}

// Protocol errors of the grabs, recorded instead of ending the program.
bool grabRefused = false;
int OnXError(::Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        grabRefused = true;
    return 0;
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

    bool TakeSelection();
    void Grab();
    int Loop();

private:
    struct Grabbed {
        KeyCode code;
        unsigned modifiers;
        int button;
    };

    void Ungrab();
    void GrabButton(const Button& button);
    void OnKeyPress(const XKeyEvent& event);
    void Start(const Button& button);
    bool OpenWatches();
    bool StoreChanged();
    void ReapChildren();

    ::Display* display_;
    Window root_;
    unsigned numLock_;
    unsigned super_;
    Window owner_ = 0;
    Atom selection_ = 0;
    std::vector<Grabbed> grabbed_;
    int inotify_ = -1;
    int children_ = -1;
};

// The selection is taken with the server grabbed, so two launchers starting together end
// with one: the other sees the owner and leaves.
bool Launcher::TakeSelection() {
    selection_ = XInternAtom(display_, kSelection, False);
    owner_ = XCreateSimpleWindow(display_, root_, -1, -1, 1, 1, 0, 0, 0);
    XGrabServer(display_);
    bool free = XGetSelectionOwner(display_, selection_) == 0;
    if (free)
        XSetSelectionOwner(display_, selection_, owner_, CurrentTime);
    XUngrabServer(display_);
    XSync(display_, False);
    return free && XGetSelectionOwner(display_, selection_) == owner_;
}

void Launcher::Ungrab() {
    const unsigned locks[] = {0, LockMask, numLock_, LockMask | numLock_};
    for (const Grabbed& grab : grabbed_) {
        for (unsigned lock : locks)
            XUngrabKey(display_, grab.code, grab.modifiers | lock, root_);
    }
    grabbed_.clear();
}

void Launcher::GrabButton(const Button& button) {
    KeyChord chord;
    if (!ParseKeyChord(button.keyText, chord)) {
        fprintf(stderr, "quorvex-keys: button %d: \"%s\" names no key\n", button.number,
                button.keyText.c_str());
        return;
    }
    KeySym symbol = XStringToKeysym(chord.key.c_str());
    if (symbol == NoSymbol && !chord.key.empty()) {
        std::string capital = chord.key;
        capital[0] = static_cast<char>(toupper(static_cast<unsigned char>(capital[0])));
        symbol = XStringToKeysym(capital.c_str());
    }
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (code == 0) {
        fprintf(stderr, "quorvex-keys: button %d: no key %s on this keyboard\n", button.number,
                button.keyText.c_str());
        return;
    }
    unsigned modifiers = 0;
    if (chord.modifiers & KeyChord::kShift)
        modifiers |= ShiftMask;
    if (chord.modifiers & KeyChord::kControl)
        modifiers |= ControlMask;
    if (chord.modifiers & KeyChord::kAlt)
        modifiers |= Mod1Mask;
    if (chord.modifiers & KeyChord::kSuper)
        modifiers |= super_;
    // The same key with Caps Lock or Num Lock on is the same key to the user.
    const unsigned locks[] = {0, LockMask, numLock_, LockMask | numLock_};
    grabRefused = false;
    for (unsigned lock : locks)
        XGrabKey(display_, code, modifiers | lock, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    if (grabRefused) {
        fprintf(stderr, "quorvex-keys: cannot grab %s for button %d: another program holds it\n",
                button.keyText.c_str(), button.number);
        for (unsigned lock : locks)
            XUngrabKey(display_, code, modifiers | lock, root_);
        XSync(display_, False);
        return;
    }
    grabbed_.push_back({code, modifiers, button.number});
}

// Only buttons with a command hold a key, so a free button leaves its key to the desktop.
// The buttons whose keys are held are then listed on the selection's window, for whoever
// wants to know (tests wait for it).
void Launcher::Grab() {
    Ungrab();
    for (const Button& button : ReadButtons()) {
        if (!qv::shell::SplitCommandLine(button.command).empty())
            GrabButton(button);
    }
    std::vector<long> held;
    for (const Grabbed& grab : grabbed_)
        held.push_back(grab.button);
    XChangeProperty(display_, owner_, XInternAtom(display_, kHeldProperty, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(held.data()),
                    static_cast<int>(held.size()));
    XSync(display_, False);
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
void Launcher::Start(const Button& button) {
    std::vector<std::string> pieces;
    for (const std::u16string& piece : qv::shell::SplitCommandLine(button.command))
        pieces.push_back(qv::ToUtf8(piece));
    if (pieces.empty())
        return;
    std::vector<char*> argv;
    for (std::string& piece : pieces)
        argv.push_back(piece.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (error != 0)
        fprintf(stderr, "quorvex-keys: button %d: cannot start %s: %s\n", button.number, argv[0],
                strerror(error));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

// The store's folder, for machine.reg replaced by rename; SIGCHLD as a descriptor, so
// that started programs are reaped in the same loop.
bool Launcher::OpenWatches() {
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0 ||
        inotify_add_watch(inotify_, qv::registry::ConfigDir().c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0) {
        fprintf(stderr, "quorvex-keys: cannot watch %s: %s\n", qv::registry::ConfigDir().c_str(),
                strerror(errno));
        return false;
    }
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);
    children_ = signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
    return children_ >= 0;
}

bool Launcher::StoreChanged() {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    ssize_t length;
    while ((length = read(inotify_, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->len > 0 && strcmp(event->name, kStoreFile) == 0)
                changed = true;
            p += sizeof(inotify_event) + event->len;
        }
    }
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
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            return 1;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return 1;
        if ((fds[1].revents & POLLIN) && StoreChanged())
            Grab();
        if (fds[2].revents & POLLIN)
            ReapChildren();
    }
}

}  // namespace

int Run(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--config-dir" && argv[2][0] != '\0') {
        qv::registry::SetConfigDir(argv[2]);
    } else if (argc != 1) {
        fprintf(stderr,
                "usage: quorvex-keys [--config-dir DIR]   (serves the display in $DISPLAY)\n");
        return 2;
    }
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = getenv("DISPLAY");
        fprintf(stderr, "quorvex-keys: cannot open display '%s'\n", name ? name : "");
        return 1;
    }
    XSetErrorHandler(OnXError);
    Launcher launcher(display);
    // Another launcher serves this display already: nothing to do.
    if (!launcher.TakeSelection()) {
        XCloseDisplay(display);
        return 0;
    }
    int status = launcher.Loop();
    XCloseDisplay(display);
    return status;
}

}  // namespace qv::keys
