// BeginDeferWindowPos, DeferWindowPos, EndDeferWindowPos: window moves collected in a
// deferral object and applied together at the end, so that what changed is repainted once
// and not once per window.
#include <algorithm>

#include "window.h"

namespace qv::user {

namespace {

// Reserved at most this many moves up front, whatever the count asked for.
constexpr int kMaxReserved = 1024;

struct Deferral : Object {
    static constexpr Kind kKind = Kind::Deferral;
    struct Move {
        HWND window;
        HWND after;
        int x, y, cx, cy;
        UINT flags;
    };
    std::vector<Move> moves;
};

}  // namespace

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

HDWP BeginDeferWindowPos(int count) {
    if (count < 0)
        return nullptr;
    auto deferral = std::make_unique<Deferral>();
    deferral->moves.reserve(static_cast<size_t>(std::min(count, kMaxReserved)));
    return MakeHandle<HDWP>(std::move(deferral));
}

// A failed move gives up the whole deferral, as on the platform: the handle is gone.
HDWP DeferWindowPos(HDWP deferral, HWND window, HWND after, int x, int y, int cx, int cy,
                    UINT flags) {
    Deferral* d = Lookup<Deferral>(deferral);
    if (!d)
        return nullptr;
    if (!Win(window)) {
        Handles().Remove(deferral, Kind::Deferral);
        return nullptr;
    }
    d->moves.push_back(Deferral::Move{window, after, x, y, cx, cy, flags});
    return deferral;
}

BOOL EndDeferWindowPos(HDWP deferral) {
    std::unique_ptr<Object> object = Handles().Remove(deferral, Kind::Deferral);
    if (!object)
        return FALSE;
    auto& d = static_cast<Deferral&>(*object);
    std::vector<std::pair<HWND, RECT>> moves;
    for (const Deferral::Move& m : d.moves) {
        Window* w = Win(m.window);
        if (!w)
            continue;
        RECT to = w->rect;
        if (!(m.flags & SWP_NOMOVE))
            to = RECT{m.x, m.y, m.x + (to.right - to.left), m.y + (to.bottom - to.top)};
        if (!(m.flags & SWP_NOSIZE))
            to = RECT{to.left, to.top, to.left + std::max(0, m.cx), to.top + std::max(0, m.cy)};
        moves.emplace_back(m.window, to);
    }
    RepositionTogether(moves);
    for (const Deferral::Move& m : d.moves) {
        if (!Win(m.window))
            continue;
        if (!(m.flags & SWP_NOZORDER))
            SetWindowPos(m.window, m.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (m.flags & SWP_HIDEWINDOW)
            ShowWindow(m.window, SW_HIDE);
        else if (m.flags & SWP_SHOWWINDOW)
            ShowWindow(m.window, (m.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    }
    return TRUE;
}
