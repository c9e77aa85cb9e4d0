// How instances on one display find each other: the ICCCM manager-selection way. The main
// window of the running instance owns the selection _QUORVEX_S<screen> and carries its class
// and title as _QUORVEX_CLASS and _QUORVEX_TITLE (UTF8_STRING). Taking a free selection is
// atomic on the server, so a search that finds no owner takes it at once (under a grab of two
// requests), and of two instances starting together the second finds the first; the owner
// goes when its window does, so nothing is left over. An owner counts as a peer only when its
// class and title match. A peer asked to come to the front answers (another _QUORVEX_ACTIVATE
// to the asker's window); one that does not is said on stderr, since the start ends anyway.
#include <X11/Xatom.h>

#include <poll.h>
#include <algorithm>
#include <cctype>

#include <chrono>
#include <cstdio>
#include <thread>

#include "x11_internal.h"

namespace qv::x11 {

std::string X11Display::ReadText(Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, property, 0, 1 << 16, False, atoms_.utf8String, &type,
                           &format, &items, &after, &data) == Success &&
        data && type == atoms_.utf8String && format == 8)
        text.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    return text;
}

// True when `window` still exists and carries an announcement; gives its class and title.
bool X11Display::IsAnnounced(Window window, std::string* className, std::string* title) {
    ErrorTrap trap(display_);
    std::string c = ReadText(window, atoms_.quorvexClass);
    std::string t = ReadText(window, atoms_.quorvexTitle);
    if (!trap.Ok() || c.empty())
        return false;
    if (className)
        *className = std::move(c);
    if (title)
        *title = std::move(t);
    return true;
}

// Takes the selection when nobody owns it; the owner as it stands then (this window when
// taken). The grab covers only the look and the take, so that no other start comes between.
Window X11Display::ClaimSelection() {
    XGrabServer(display_);
    Window owner = XGetSelectionOwner(display_, atoms_.quorvexSelection);
    if (owner == 0) {
        XSetSelectionOwner(display_, atoms_.quorvexSelection, window_, CurrentTime);
        owner = XGetSelectionOwner(display_, atoms_.quorvexSelection);
    }
    XUngrabServer(display_);
    XSync(display_, False);
    return owner;
}

void X11Display::AnnounceMainWindow(const std::string& className, const std::string& title) {
    EnsureWindow();
    auto text = [](const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.data());
    };
    // WM_NAME is Latin-1 text by convention; a title beyond ASCII goes as UTF8_STRING, which
    // window managers read as well.
    const bool ascii = std::all_of(title.begin(), title.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    XChangeProperty(display_, window_, XA_WM_NAME, ascii ? XA_STRING : atoms_.utf8String, 8,
                    PropModeReplace, text(title), int(title.size()));
    XChangeProperty(display_, window_, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                    text(title), int(title.size()));
    std::string instanceName = className;
    std::transform(instanceName.begin(), instanceName.end(), instanceName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    XClassHint hint{};
    hint.res_name = instanceName.data();
    hint.res_class = const_cast<char*>(className.c_str());
    XSetClassHint(display_, window_, &hint);
    XChangeProperty(display_, window_, atoms_.quorvexClass, atoms_.utf8String, 8, PropModeReplace,
                    text(className), int(className.size()));
    XChangeProperty(display_, window_, atoms_.quorvexTitle, atoms_.utf8String, 8, PropModeReplace,
                    text(title), int(title.size()));
    ClaimSelection();
    announced_ = true;
}

void X11Display::WithdrawMainWindow() {
    if (!announced_)
        return;
    announced_ = false;
    XDeleteProperty(display_, window_, atoms_.quorvexClass);
    XDeleteProperty(display_, window_, atoms_.quorvexTitle);
    if (XGetSelectionOwner(display_, atoms_.quorvexSelection) == window_)
        XSetSelectionOwner(display_, atoms_.quorvexSelection, 0, CurrentTime);
    XSync(display_, False);
}

bool X11Display::NeedsKeyLauncher() {
    return XGetSelectionOwner(display_, atoms_.quorvexKeys) == 0;
}

// An owner that took the selection in its own search announces itself right after; it is
// waited for that long, and an owner that is gone meanwhile leaves the selection free again.
PeerWindow X11Display::FindPeer(const std::string& className, const std::string& title) {
    EnsureWindow();
    constexpr auto kAnnouncementWait = std::chrono::seconds(3);
    const auto giveUp = std::chrono::steady_clock::now() + kAnnouncementWait;
    for (;;) {
        const Window owner = ClaimSelection();
        if (owner == window_ || owner == 0)
            return PeerWindow{};
        std::string c, t;
        if (IsAnnounced(owner, &c, &t))
            return c == className && t == title ? PeerWindow{owner} : PeerWindow{};
        if (std::chrono::steady_clock::now() >= giveUp)
            return PeerWindow{};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Raises the peer's window here as well (it may be busy), asks the window manager to
// activate it, and tells the peer, whose WaitInput then gives Activate.
bool X11Display::ActivatePeer(PeerWindow peer) {
    if (peer.id == 0)
        return false;
    const auto target = Window(peer.id);
    ErrorTrap trap(display_);
    XRaiseWindow(display_, target);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    if (WindowManagerRunning()) {
        event.xclient.window = target;
        event.xclient.message_type = atoms_.netActiveWindow;
        event.xclient.data.l[0] = 2;  // from a pager: a user's request
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    event.xclient.window = target;
    event.xclient.message_type = atoms_.quorvexActivate;
    event.xclient.data.l[0] = kActivateRequest;
    event.xclient.data.l[1] = 0;
    event.xclient.data.l[2] = static_cast<long>(window_);  // where the answer goes
    // An empty event mask sends the event to the client that made the window.
    XSendEvent(display_, target, False, 0, &event);
    if (!trap.Ok())
        return false;
    if (!AwaitAnswer(target)) {
        const long pid = ReadPid(target);
        std::fprintf(stderr,
                     "quorvex: the instance that holds display %s (window 0x%lx%s) did not "
                     "answer as Quorvex does; this start ends without showing anything\n",
                     DisplayString(display_), static_cast<unsigned long>(target),
                     pid > 0 ? (", process " + std::to_string(pid)).c_str() : ", no process named");
    }
    return true;
}

long X11Display::ReadPid(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    ErrorTrap trap(display_);
    if (XGetWindowProperty(display_, window, atoms_.netWmPid, 0, 1, False, XA_CARDINAL, &type,
                           &format, &items, &after, &data) == Success &&
        data && format == 32 && items == 1)
        pid = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    return trap.Ok() ? pid : 0;
}

bool X11Display::AwaitAnswer(Window peer) {
    constexpr auto kAnswerWait = std::chrono::seconds(3);
    const auto giveUp = std::chrono::steady_clock::now() + kAnswerWait;
    struct Wanted {
        Window window;
        Window peer;
        Atom type;
    } wanted{window_, peer, atoms_.quorvexActivate};
    auto isAnswer = [](::Display*, XEvent* event, XPointer arg) -> Bool {
        const auto* w = reinterpret_cast<const Wanted*>(arg);
        return event->type == ClientMessage && event->xclient.window == w->window &&
               event->xclient.message_type == w->type &&
               event->xclient.data.l[0] == kActivateAnswer &&
               static_cast<Window>(event->xclient.data.l[1]) == w->peer;
    };
    XFlush(display_);
    while (std::chrono::steady_clock::now() < giveUp) {
        XEvent answer;
        if (XCheckIfEvent(display_, &answer, isAnswer, reinterpret_cast<XPointer>(&wanted)))
            return true;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, 20);
    }
    return false;
}

}  // namespace qv::x11
