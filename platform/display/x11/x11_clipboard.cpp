// The CLIPBOARD selection, which must outlive Quorvex (it usually ends right after a copy):
// every copy is held by a small process of its own, the program itself started with
// --hold-clipboard. The copy's forms reach it through a memory file on its standard
// input; it takes the selection, says so with one byte on its standard output, and then
// serves TARGETS, TIMESTAMP and each form (INCR for forms larger than one chunk) until
// another client takes the selection (a later copy's holder, a clipboard manager, any
// program) or a day has passed. Where a clipboard manager runs (an owner of
// CLIPBOARD_MANAGER), it is asked at once to save the forms (SAVE_TARGETS); once it has,
// the holder ends. Start reading at HandOverClipboard, then RunClipboardHolder.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/x11/x11_display.h"
#include "x11_internal.h"

#include <X11/Xatom.h>

extern char** environ;

namespace qv::x11 {

namespace {

constexpr size_t kMaxBytes = size_t{256} << 20;  // all forms together: a bound on memory
constexpr int64_t kHoldSeconds = 24 * 60 * 60;   // and on time
constexpr size_t kChunk = 256 * 1024;            // INCR above this, in pieces of it
constexpr size_t kMaxTransfers = 16;             // INCR transfers at once
constexpr int kOwnedWaitMs = 5000;               // for the holder to take the selection

// ---- The forms on the holder's standard input: per form the type's length (4 bytes),
// the type, the bytes' length (8 bytes), the bytes; lengths little-endian; then the end. ----

void PutNumber(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i));
}

std::string Serialize(const std::vector<ClipboardItem>& items) {
    std::string out;
    for (const ClipboardItem& item : items) {
        PutNumber(out, item.type.size(), 4);
        out += item.type;
        PutNumber(out, item.bytes.size(), 8);
        out += item.bytes;
    }
    return out;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Exactly `size` bytes of standard input.
bool ReadExactly(char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(0, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadNumber(int bytes, uint64_t& value) {
    unsigned char buffer[8];
    if (!ReadExactly(reinterpret_cast<char*>(buffer), static_cast<size_t>(bytes)))
        return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t{buffer[i]} << (8 * i);
    return true;
}

// The forms from standard input, each read straight into its place: no more than kMaxBytes
// in all, and nothing held twice.
bool ReadForms(std::vector<ClipboardItem>& items) {
    size_t total = 0;
    uint64_t typeLength = 0;
    while (ReadNumber(4, typeLength)) {
        uint64_t length = 0;
        ClipboardItem item;
        if (typeLength == 0 || typeLength > 255)
            return false;
        item.type.resize(typeLength);
        if (!ReadExactly(item.type.data(), typeLength) || !ReadNumber(8, length) ||
            length > kMaxBytes - total)
            return false;
        total += length;
        item.bytes.resize(length);
        if (!ReadExactly(item.bytes.data(), length))
            return false;
        items.push_back(std::move(item));
    }
    return !items.empty();
}

// The running program's own file, to start it again as the holder.
std::string OwnProgram() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : "";
}

// ---- The holder ----

// A requestor that gets a large form piece by piece, each piece when it deleted the last.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    const std::string* bytes;
    size_t sent;
};

// Requestors may go away at any time: their errors are not ours to end on.
int IgnoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

class Holder {
public:
    Holder(::Display* display, std::vector<ClipboardItem> items)
        : display_(display), items_(std::move(items)) {
        const char* names[] = {"CLIPBOARD",    "TARGETS",           "TIMESTAMP",   "INCR",
                               "SAVE_TARGETS", "CLIPBOARD_MANAGER", "QUORVEX_SAVE"};
        Atom atoms[std::size(names)];
        XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False,
                     atoms);
        clipboard_ = atoms[0];
        targets_ = atoms[1];
        timestamp_ = atoms[2];
        incr_ = atoms[3];
        saveTargets_ = atoms[4];
        manager_ = atoms[5];
        saveProperty_ = atoms[6];
        for (const ClipboardItem& item : items_)
            types_.push_back(XInternAtom(display_, item.type.c_str(), False));
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
    }
    ~Holder() { XDestroyWindow(display_, window_); }

    // Takes the selection at a real server time (a property change on the own window
    // gives one, as selections require).
    bool TakeSelection() {
        XChangeProperty(display_, window_, saveProperty_, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        time_ = event.xproperty.time;
        XSetSelectionOwner(display_, clipboard_, window_, time_);
        return XGetSelectionOwner(display_, clipboard_) == window_;
    }

    // Asks a running clipboard manager to keep the forms.
    void AskManagerToSave() {
        if (XGetSelectionOwner(display_, manager_) != 0)
            XConvertSelection(display_, manager_, saveTargets_, saveProperty_, window_, time_);
    }

    // Serves until the selection is taken, the manager has saved the forms, or time is up.
    void Serve() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kHoldSeconds);
        const int fd = ConnectionNumber(display_);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (!Handle(event))
                    return;
            }
            XFlush(display_);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return;
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 60000))) < 0 &&
                errno != EINTR)
                return;
            if (wait.revents & (POLLERR | POLLHUP))
                return;
        }
    }

private:
    // False when the holder's work is done.
    bool Handle(const XEvent& event) {
        switch (event.type) {
            case SelectionClear:
                return event.xselectionclear.selection != clipboard_;
            case SelectionRequest:
                Answer(event.xselectionrequest);
                return true;
            case SelectionNotify:
                // The manager's answer: a property means it saved the forms.
                return !(event.xselection.selection == manager_ && event.xselection.property != 0);
            case PropertyNotify:
                if (event.xproperty.state == PropertyDelete)
                    SendNextPiece(event.xproperty.window, event.xproperty.atom);
                return true;
        }
        return true;
    }

    void Answer(const XSelectionRequestEvent& request) {
        // Obsolete clients name no property: the target is used.
        const Atom property = request.property != 0 ? request.property : request.target;
        bool given = false;
        if (request.selection == clipboard_ &&
            (request.time == CurrentTime || request.time >= time_))
            given = Give(request.requestor, property, request.target);
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = given ? property : 0;
        reply.xselection.time = request.time;
        XSendEvent(display_, request.requestor, False, 0, &reply);
    }

    bool Give(Window requestor, Atom property, Atom target) {
        if (target == targets_) {
            std::vector<Atom> offered = {targets_, timestamp_};
            offered.insert(offered.end(), types_.begin(), types_.end());
            XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
            return true;
        }
        if (target == timestamp_) {
            const long time = static_cast<long>(time_);
            XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        for (size_t i = 0; i < types_.size(); ++i) {
            if (types_[i] != target)
                continue;
            const std::string& bytes = items_[i].bytes;
            if (bytes.size() <= kChunk) {
                XChangeProperty(display_, requestor, property, target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
                return true;
            }
            if (transfers_.size() >= kMaxTransfers)
                transfers_.erase(transfers_.begin());
            XSelectInput(display_, requestor, PropertyChangeMask);
            const long size = static_cast<long>(bytes.size());
            XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers_.push_back({requestor, property, target, &bytes, 0});
            return true;
        }
        return false;
    }

    // The next piece of a transfer; an empty piece ends it.
    void SendNextPiece(Window requestor, Atom property) {
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            const size_t piece = std::min(kChunk, it->bytes->size() - it->sent);
            XChangeProperty(display_, requestor, property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->bytes->data() + it->sent),
                            static_cast<int>(piece));
            it->sent += piece;
            if (piece != 0)
                return;
            transfers_.erase(it);
            // The requestor's property changes matter no more once none of its transfers is left.
            for (const Transfer& other : transfers_)
                if (other.requestor == requestor)
                    return;
            XSelectInput(display_, requestor, NoEventMask);
            return;
        }
    }

    ::Display* display_;
    std::vector<ClipboardItem> items_;
    std::vector<Atom> types_;
    std::vector<Transfer> transfers_;
    Atom clipboard_, targets_, timestamp_, incr_, saveTargets_, manager_, saveProperty_;
    Window window_;
    Time time_ = CurrentTime;
};

}  // namespace

bool X11Display::SetClipboard(const std::vector<ClipboardItem>& items) {
    return HandOverClipboard(DisplayString(display_), items);
}

bool HandOverClipboard(const char* displayName, const std::vector<ClipboardItem>& items) {
    const std::string data = Serialize(items);
    const std::string program = OwnProgram();
    if (data.size() > kMaxBytes || program.empty())
        return false;
    const int memory = memfd_create("quorvex-clipboard", MFD_CLOEXEC);
    int status[2] = {-1, -1};
    bool ok = memory >= 0 && WriteAll(memory, data) && lseek(memory, 0, SEEK_SET) == 0 &&
              pipe2(status, O_CLOEXEC) == 0;
    pid_t child = -1;
    if (ok) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, memory, 0);
        posix_spawn_file_actions_adddup2(&actions, status[1], 1);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--hold-clipboard"),
                        const_cast<char*>(displayName), nullptr};
        ok = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    if (status[1] >= 0)
        close(status[1]);
    if (memory >= 0)
        close(memory);
    // The started process leaves its holder behind and ends at once.
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    char owned = 0;
    if (ok) {
        pollfd wait{status[0], POLLIN, 0};
        ok = poll(&wait, 1, kOwnedWaitMs) == 1 && read(status[0], &owned, 1) == 1 && owned == '1';
    }
    if (status[0] >= 0)
        close(status[0]);
    return ok;
}

int RunClipboardHolder(const char* displayName) {
    std::vector<ClipboardItem> items;
    if (!ReadForms(items))
        return 2;
    // The holder outlives the program that started it, in a session of its own.
    const pid_t holder = fork();
    if (holder < 0)
        return 1;
    if (holder > 0)
        _exit(0);
    setsid();
    XSetErrorHandler(IgnoreErrors);
    ::Display* display = XOpenDisplay(displayName);
    if (!display)
        return 1;
    int code = 1;
    {
        Holder held(display, std::move(items));
        if (held.TakeSelection()) {
            code = 0;
            const bool told = write(1, "1", 1) == 1;
            const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nowhere >= 0) {
                dup2(nowhere, 1);
                close(nowhere);
            }
            if (told) {
                held.AskManagerToSave();
                held.Serve();
            }
        }
    }
    XCloseDisplay(display);
    return code;
}

}  // namespace qv::x11
