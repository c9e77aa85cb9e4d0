// The monitors of the X screen, and the one Quorvex takes as its device screen: the one under
// the pointer at start. RandR 1.5 monitors are asked first, Xinerama heads when RandR has no
// monitor list, and the whole root stands for a screen where neither reports more than one.
// Before the X headers, whose None would break InputKind::None.
#include "x11_internal.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace qv::x11 {

namespace {

std::vector<Monitor> RandrMonitors(::Display* display, Window root) {
    std::vector<Monitor> list;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105)
        return list;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (!monitors)
        return list;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        list.push_back(Monitor{m.x, m.y, m.width, m.height, i, m.mwidth, m.mheight, m.name});
    }
    XRRFreeMonitors(monitors);
    return list;
}

std::vector<Monitor> XineramaHeads(::Display* display) {
    std::vector<Monitor> list;
    int event = 0, error = 0;
    if (!XineramaQueryExtension(display, &event, &error) || !XineramaIsActive(display))
        return list;
    int count = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
    if (!heads)
        return list;
    for (int i = 0; i < count; ++i)
        list.push_back(Monitor{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height, i});
    XFree(heads);
    return list;
}

bool Contains(const Monitor& m, int x, int y) {
    return x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height;
}

Monitor WholeRoot(::Display* display, int screen) {
    Monitor whole;
    whole.width = DisplayWidth(display, screen);
    whole.height = DisplayHeight(display, screen);
    whole.mmWidth = DisplayWidthMM(display, screen);
    whole.mmHeight = DisplayHeightMM(display, screen);
    return whole;
}

}  // namespace

std::vector<Monitor> ListMonitors(::Display* display, Window root) {
    std::vector<Monitor> list = RandrMonitors(display, root);
    if (list.size() <= 1)
        list = XineramaHeads(display);
    return list;
}

Monitor PickMonitor(const std::vector<Monitor>& monitors, const Monitor& whole, int x, int y) {
    if (monitors.size() <= 1)
        return whole;
    // Monitors may overlap (a mirrored pair, or one defined over the others): the first in
    // the server's order that holds the point wins.
    for (const Monitor& m : monitors) {
        if (m.width > 0 && m.height > 0 && Contains(m, x, y))
            return m;
    }
    for (const Monitor& m : monitors) {
        if (m.width > 0 && m.height > 0)
            return m;
    }
    return whole;
}

Monitor MonitorUnderPointer(::Display* display, int screen) {
    const Window root = RootWindow(display, screen);
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer(display, root, &rootReturn, &child, &x, &y, &windowX, &windowY, &buttons);
    return PickMonitor(ListMonitors(display, root), WholeRoot(display, screen), x, y);
}

// A change of the screen's size or of its monitors. The device screen stays the monitor it
// was, found again by its name (or its place, for monitors without one); the window follows
// it when it moved, and a new size is the device screen's new size.
void X11Display::OnScreenChange(XEvent& event) {
    XRRUpdateConfiguration(&event);
    const std::vector<Monitor> monitors = ListMonitors(display_, root_);
    Monitor now = WholeRoot(display_, screenNumber_);
    if (monitors.size() > 1) {
        now = PickMonitor(monitors, now, monitor_.x, monitor_.y);
        for (const Monitor& m : monitors) {
            if (monitor_.name != 0 ? m.name == monitor_.name : m.index == monitor_.index)
                now = m;
        }
    }
    const bool moved = now.x != monitor_.x || now.y != monitor_.y;
    const bool resized = now.width != width_ || now.height != height_;
    monitor_ = now;
    width_ = now.width;
    height_ = now.height;
    if ((moved || resized) && window_ && !WindowManagerRunning()) {
        XMoveResizeWindow(display_, window_, monitor_.x, monitor_.y, unsigned(width_),
                          unsigned(height_));
        XFlush(display_);
    }
    if (resized) {
        shown_.surface = 0;
        InputEvent change;
        change.kind = InputKind::ScreenSize;
        change.x = width_;
        change.y = height_;
        pending_.push_back(change);
    }
}

}  // namespace qv::x11
