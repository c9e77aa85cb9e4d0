// How instances on one display find each other. An announced main window carries its class
// and title as _QUORVEX_CLASS and _QUORVEX_TITLE (UTF8_STRING), and is listed in the root
// window's _QUORVEX_INSTANCES. The list works with or without a window manager (which
// would reparent top-level windows away from the root); an entry whose window is gone or no
// longer announced is skipped, and dropped at the next change. Changes are made with the
// server grabbed, so two instances starting together do not lose each other's entries.
#include <X11/Xatom.h>

#include <algorithm>
#include <cctype>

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

std::vector<Window> X11Display::ListedInstances() {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display_, root_, atoms_.quorvexInstances, 0, 1 << 16, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);  // format 32: longs
        windows.assign(ids, ids + items);
    }
    if (data)
        XFree(data);
    return windows;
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

void X11Display::UpdateInstanceList(bool add) {
    XGrabServer(display_);
    std::vector<Window> kept;
    for (Window w : ListedInstances()) {
        if (w != window_ && IsAnnounced(w, nullptr, nullptr))
            kept.push_back(w);
    }
    if (add)
        kept.push_back(window_);
    std::vector<unsigned long> ids(kept.begin(), kept.end());
    XChangeProperty(display_, root_, atoms_.quorvexInstances, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ids.data()), int(ids.size()));
    XUngrabServer(display_);
    XSync(display_, False);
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
    UpdateInstanceList(true);
    announced_ = true;
}

void X11Display::WithdrawMainWindow() {
    if (!announced_)
        return;
    announced_ = false;
    XDeleteProperty(display_, window_, atoms_.quorvexClass);
    XDeleteProperty(display_, window_, atoms_.quorvexTitle);
    UpdateInstanceList(false);
}

bool X11Display::NeedsKeyLauncher() {
    return XGetSelectionOwner(display_, atoms_.quorvexKeys) == 0;
}

PeerWindow X11Display::FindPeer(const std::string& className, const std::string& title) {
    for (Window w : ListedInstances()) {
        std::string c, t;
        if (w != window_ && IsAnnounced(w, &c, &t) && c == className && t == title)
            return PeerWindow{w};
    }
    return PeerWindow{};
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
    event.xclient.data.l[0] = 0;
    event.xclient.data.l[1] = 0;
    // An empty event mask sends the event to the client that made the window.
    XSendEvent(display_, target, False, 0, &event);
    return trap.Ok();
}

}  // namespace qv::x11
