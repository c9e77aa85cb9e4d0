// The window tree: classes, creation and destruction, geometry and z-order, visibility,
// activation and focus, window values and text, finding windows (also other instances'),
// and the default window procedure. Start reading at CreateWindowExW.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <set>

#include "controls.h"
#include "platform/core/screen.h"
#include "platform/core/utf.h"
#include "platform/res/res_internal.h"
#include "platform/user/dialog.h"
#include "platform/user/user_internal.h"
#include "window.h"

namespace qv::user {

namespace {

// The single window manager state, shared by the functions here and reached from other files
// through S(). ResetState replaces it as a whole.
State state;

// A class can be named by its string, compared without case, or by its atom passed in place of the
// pointer; IS_INTRESOURCE tells the two apart.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    for (auto& c : state.classes) {
        if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                 : EqualNoCase(c->name, name))
            return c;
    }
    return nullptr;
}

// Gives the live list, front to back, that holds the window: its parent's children or the
// top-level list. Unlink erases from it, so no loop over this reference may run code that creates,
// destroys or raises windows.
std::vector<HWND>& SiblingsOf(const Window& w) {
    if (Window* p = Win(w.parent))
        return p->children;
    return state.topLevel;
}

// Where a new or raised top-level window goes: the front of its band.
size_t FrontOfBand(bool topmost) {
    // Topmost windows fill the start of the list and the others follow. With [T1, T2, A, B], a
    // topmost window goes in at 0 and an ordinary one at 2, in front of A. AssertTree checks this
    // order.
    if (topmost)
        return 0;
    size_t i = 0;
    while (i < state.topLevel.size()) {
        Window* w = Win(state.topLevel[i]);
        if (!w || !(w->exStyle & WS_EX_TOPMOST))
            break;
        ++i;
    }
    return i;
}

// Takes the window out of its list only; the object and its handle live on until Free.
void Unlink(Window& w) {
    auto& list = SiblingsOf(w);
    list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// Whether `h` owns the window, directly or through its owners.
bool OwnedBy(const Window& w, HWND h) {
    // The walk starts at the window's own owner, so a window does not count as owned by itself. It
    // ends at a window without an owner or at an owner that no longer exists.
    for (const Window* o = &w; o && o->owner; o = Win(o->owner))
        if (o->owner == h)
            return true;
    return false;
}

bool EqualRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The window's top-level ancestor.
Window* TopLevelOf(Window* w) {
    // Null in gives null out, and so does a chain whose parent is gone, so callers can pass the
    // result of Win unchecked.
    while (w && w->parent)
        w = Win(w->parent);
    return w;
}

// Raises a top-level window to the front of its band; children keep their place. Only the part
// that was covered before and now shows is invalidated, because the rest of the window already has
// its pixels on the screen.
void RaiseOne(Window& w) {
    if (w.parent)
        return;
    Region before = VisibleRegion(w, false);
    Unlink(w);
    state.topLevel.insert(state.topLevel.begin() + FrontOfBand(w.exStyle & WS_EX_TOPMOST),
                          w.handle);
    // A hidden window still changes its place in the order, but there is nothing to paint.
    if (!IsShown(w))
        return;
    Region after = VisibleRegion(w, false);
    after.Subtract(before);
    InvalidateArea(after);
}

// Takes a handle and copies of the rectangles, not a Window, because the WM_MOVE handler may
// destroy the window; Send then does nothing for the WM_SIZE. Positions are relative to the
// parent.
void SendMoveAndSize(HWND h, const RECT& from, const RECT& to) {
    bool moved = from.left != to.left || from.top != to.top;
    int width = to.right - to.left, height = to.bottom - to.top;
    if (moved)
        Send(h, WM_MOVE, 0, MAKELPARAM(to.left, to.top));
    if (width != from.right - from.left || height != from.bottom - from.top)
        Send(h, WM_SIZE, 0, MAKELPARAM(width, height));
}

// Moves or sizes a window; the same rectangle changes nothing.
void Reposition(Window& w, const RECT& to, bool repaint) {
    if (EqualRect(w.rect, to))
        return;
    HWND h = w.handle;
    bool shown = IsShown(w);
    RECT from = w.rect;
    // Measured before the rectangle changes, since VisibleRegion works from the current one.
    Region before = shown ? VisibleRegion(w, false) : Region();
    w.rect = to;
    bool moved = from.left != to.left || from.top != to.top;
    int width = to.right - to.left, height = to.bottom - to.top;
    bool wider = width != from.right - from.left, taller = height != from.bottom - from.top;
    // What was invalid beyond a smaller window is no longer part of it.
    w.invalid.Intersect(RECT{0, 0, width, height});
    if (shown) {
        Region after = VisibleRegion(w, false);
        // What the window showed before and no longer does must be painted by whatever lies
        // behind. A window 100 wide moved 10 to the right leaves a strip 10 wide at its old left
        // edge.
        Region uncovered = before;
        uncovered.Subtract(after);
        InvalidateArea(uncovered);
        UINT classStyle = w.windowClass ? w.windowClass->style : 0;
        // A window that only grew paints just the added part, unless its class asks with
        // CS_HREDRAW or CS_VREDRAW for a full repaint when that side changes.
        bool whole =
            moved || (wider && (classStyle & CS_HREDRAW)) || (taller && (classStyle & CS_VREDRAW));
        // Without repaint the window's own area is left alone, but the area it uncovered has been
        // invalidated above all the same.
        if (repaint) {
            // Nothing is copied along on a move, so a moved window repaints all of itself.
            if (!whole)
                after.Subtract(before);
            InvalidateArea(after);
        }
    }
    // Comes last because the handlers may move or destroy the window; `w` must not be used after
    // this.
    SendMoveAndSize(h, from, to);
}

// The class icon as the display wants it: opaque colours, transparent where the mask says.
void ShowClassIcon(Display& display, HICON icon) {
    const res::IconImage* image = res::IconImageOf(icon);
    if (!image)
        return;
    // The display gets 32-bit pixels with alpha in the top byte. Where the mask is set the pixel
    // is 0, fully transparent; elsewhere the colour gets alpha 0xFF, so 0x00FF0000 becomes
    // 0xFFFF0000.
    std::vector<uint32_t> argb(image->colour.size());
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = image->mask[i] ? 0 : 0xFF000000 | (image->colour[i] & 0xFFFFFF);
    display.SetIcon(image->width, image->height, argb);
}

// The first top-level window that is not the platform's becomes the main window and stays so until
// it is destroyed. After that the next one created takes its place, since DestroyTree clears
// state.mainWindow.
void AnnounceIfMain(Window& w) {
    if (state.mainWindow || w.parent || (w.windowClass && w.windowClass->platform))
        return;
    // Recorded even when there is no display, because the task bar title and SetWindowTextW go by
    // it.
    state.mainWindow = w.handle;
    Display* d = CurrentDisplay();
    if (!d)
        return;
    d->AnnounceMainWindow(ToUtf8(w.windowClass->name), ToUtf8(w.text));
    if (w.windowClass->icon)
        ShowClassIcon(*d, w.windowClass->icon);
}

// What a window and the top-level windows it owns (a dialog's menu bar) show: all of it is
// uncovered when the window goes, since its owned windows go with it.
Region CoveredWithOwned(const Window& w) {
    // Has to run before the windows are destroyed, as a window that is gone has no visible region.
    // Each call adds the directly owned windows and recursion brings in what those own.
    Region covered = VisibleRegion(w, false);
    for (HWND other : WindowsInZOrder())
        if (Window* o = Win(other); o && o->owner == w.handle && !o->parent && o != &w)
            covered.Union(CoveredWithOwned(*o));
    return covered;
}

// Ends the Window object and the extension it carries. It does not touch the sibling lists or the
// handles kept in `state`, so those are cleared first, as in DestroyTree, or reset afterwards, as
// in ResetState.
void Free(HWND h) {
    Handles().Remove(h, Kind::Window);
}

// Takes a window down in a fixed order: owned windows, WM_DESTROY, children, WM_NCDESTROY, then
// the handles in `state`, queued messages, timers, the list entry and the object. Repainting is
// left to DestroyWindow.
void DestroyTree(HWND h) {
    Window* w = Win(h);
    if (!w || w->destroying)
        return;
    // Set before any message goes out, so a handler that calls DestroyWindow on the same window
    // gets FALSE and does not start a second teardown.
    w->destroying = true;
    // Owned windows (dialogs, the menu bar) go first, as on the platform.
    for (HWND other : WindowsInZOrder()) {
        // The loop runs over a copy of the handles and looks each one up, because destroying one
        // window may already have taken others with it.
        Window* o = Win(other);
        if (o && o->owner == h && !o->parent)
            DestroyTree(other);
    }
    Send(h, WM_DESTROY, 0, 0);
    // The handler can run any code, so the pointer from before the message is not trusted and the
    // window is looked up again.
    if ((w = Win(h)) == nullptr)
        return;
    // A copy, because each child takes itself out of w->children when it goes.
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        DestroyTree(c);
    Send(h, WM_NCDESTROY, 0, 0);
    if ((w = Win(h)) == nullptr)
        return;
    // The focus may be on the window or on something inside it, and IsAncestor covers both. This
    // has to happen while the handle is still valid.
    if (state.focus && IsAncestor(h, state.focus))
        state.focus = nullptr;
    if (state.capture == h)
        state.capture = nullptr;
    if (state.stylusOwner == h)
        state.stylusOwner = nullptr;
    if (state.active == h)
        state.active = nullptr;
    if (state.taskBar == h)
        state.taskBar = nullptr;
    // The display is told that the program has no main window now; the next suitable window
    // created is announced afresh.
    if (state.mainWindow == h) {
        state.mainWindow = nullptr;
        if (Display* d = CurrentDisplay())
            d->WithdrawMainWindow();
    }
    // Nothing queued may outlive the window, or a message or timer would be delivered for a handle
    // that no longer names it.
    DropMessagesFor(h);
    DropTimersFor(h);
    // Unlink reads the object to find its list, so it comes before Free.
    Unlink(*w);
    Free(h);
}

// Makes a local handle that stands for a window of another running instance. Win refuses such
// handles, so most calls treat them as no window; IsWindow, SetForegroundWindow and DestroyWindow
// look them up directly. The handle lasts until DestroyWindow or ResetState.
HWND ForeignWindow(const PeerWindow& peer) {
    auto w = std::make_unique<Window>();
    w->foreign = true;
    w->creating = false;
    w->peer = peer;
    HWND h = MakeHandle<HWND>(std::move(w));
    state.foreignWindows.push_back(h);
    return h;
}

// Searches front to back, so the frontmost match wins. A null class or title matches anything; the
// class is compared without case, the title exactly. Windows still being created or destroyed are
// passed over.
HWND FindLocal(LPCWSTR className, LPCWSTR title) {
    for (HWND h : state.topLevel) {
        Window* w = Win(h);
        if (!w || w->creating || w->destroying)
            continue;
        bool classMatches =
            !className ||
            (IS_INTRESOURCE(className)
                 ? w->windowClass->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                 : EqualNoCase(w->windowClass->name, className));
        bool titleMatches = !title || w->text == std::u16string(title, Length(title));
        if (classMatches && titleMatches)
            return h;
    }
    return nullptr;
}

// Gives each window procedure a number that fits a LONG: the first gets 0x7FFF0000, the second
// 0x7FFF0001, and asking again for the same procedure returns the same number. ProcOf turns it
// back.
LONG CookieOf(WNDPROC proc) {
    for (auto& [p, cookie] : state.procCookies)
        if (p == proc)
            return cookie;
    LONG cookie = 0x7FFF0000 + static_cast<LONG>(state.procCookies.size());
    state.procCookies.emplace_back(proc, cookie);
    return cookie;
}

// Null means the value was not handed out by CookieOf. SetWindowLongW then refuses it, while
// CallWindowProcW uses the value as it came.
WNDPROC ProcOf(LONG cookie) {
    for (auto& [p, c] : state.procCookies)
        if (c == cookie)
            return p;
    return nullptr;
}

}  // namespace

// The pop-up of `owner` that last had the activation: the frontmost shown dialog it owns,
// followed down to the dialog that one owns in turn; the owner itself when it has none.
HWND LastActivePopup(HWND owner) {
    // The list is front to back, so the first match is the frontmost dialog.
    for (HWND h : state.topLevel)
        if (Window* o = Win(h); o && o->owner == owner && IsShown(*o) && DialogOf(h))
            return LastActivePopup(h);
    return owner;
}

// Other files of the window manager reach the shared state through this.
State& S() {
    return state;
}

// Moves several windows as one step: one invalidation covers their old and new places, and no
// handler runs before all of them have their new rectangles. Windows that are gone or already in
// place are left out and get no messages.
void RepositionTogether(const std::vector<std::pair<HWND, RECT>>& moves) {
    struct Move {
        HWND window;
        RECT from;
        RECT to;
    };
    std::vector<Move> done;
    Region changed;
    for (const auto& [h, to] : moves) {
        Window* w = Win(h);
        if (!w || EqualRect(w->rect, to))
            continue;
        changed.Union(VisibleRegion(*w, false));
        done.push_back(Move{h, w->rect, to});
    }
    // A pass of its own, because a rectangle changed in the first loop would alter what the
    // windows after it were showing before the move.
    for (const Move& m : done) {
        if (Window* w = Win(m.window)) {
            w->rect = m.to;
            // What was invalid beyond a smaller window is no longer part of it.
            w->invalid.Intersect(RECT{0, 0, m.to.right - m.to.left, m.to.bottom - m.to.top});
        }
    }
    // Measured only when all rectangles are new, so the windows hide each other as they will in
    // the final layout.
    for (const Move& m : done)
        if (Window* w = Win(m.window))
            changed.Union(VisibleRegion(*w, false));
    InvalidateArea(changed);
    // A handler may destroy a window later in the list, hence the lookup before each one.
    for (const Move& m : done)
        if (Win(m.window))
            SendMoveAndSize(m.window, m.from, m.to);
}

// ---- Tree queries --------------------------------------------------------------------

#ifndef NDEBUG
namespace {

// Checks that no window appears twice in the tree, that invalid areas lie inside their window,
// that hidden windows have none, and that children and parents name each other. The insert inside
// the assert is fine because this function exists only in debug builds.
void AssertSubtree(const Window& w, std::set<HWND>& seen) {
    assert(seen.insert(w.handle).second);
    Region outside = w.invalid;
    outside.Subtract(RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top});
    assert(outside.Empty());
    assert(IsShown(w) || w.invalid.Empty());
    for (HWND h : w.children) {
        const Window* child = Win(h);
        assert(child && child->parent == w.handle);
        AssertSubtree(*child, seen);
    }
}

}  // namespace
#endif

// Called after operations that change the tree; it does nothing when NDEBUG is defined.
void AssertTree() {
#ifndef NDEBUG
    std::set<HWND> seen;
    bool pastTopmost = false;
    for (HWND h : state.topLevel) {
        const Window* w = Win(h);
        assert(w && !w->parent);
        const bool topmost = w->exStyle & WS_EX_TOPMOST;
        // Once an ordinary window has been seen, no topmost one may follow: [T, A, T] fails at the
        // third entry.
        assert(!topmost || !pastTopmost);
        pastTopmost = pastTopmost || !topmost;
        AssertSubtree(*w, seen);
    }
#endif
}

// Null for a handle that names no window and for a window of another instance. The pointer is good
// only until code runs that may destroy the window, so callers look it up again after sending
// messages.
Window* Win(HWND window) {
    Window* w = Lookup<Window>(window);
    return w && !w->foreign ? w : nullptr;
}

// The window and each of its ancestors must have WS_VISIBLE and be past creation. A parent that
// cannot be found makes the answer false.
bool IsShown(const Window& window) {
    const Window* w = &window;
    while (w) {
        if (!(w->style & WS_VISIBLE) || w->creating)
            return false;
        if (!w->parent)
            return true;
        w = Win(w->parent);
    }
    return false;
}

// Each rectangle is relative to its parent, so the origins of the ancestors are added up: a child
// at (10, 20) in a parent at (100, 50) is at (110, 70) on the screen. The result is not clipped to
// the parent or the screen.
RECT ScreenRect(const Window& window) {
    RECT r = window.rect;
    for (Window* p = Win(window.parent); p; p = Win(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    return r;
}

// A window counts as its own ancestor, which the focus checks rely on to cover a window and its
// contents together.
bool IsAncestor(HWND ancestor, HWND window) {
    for (Window* w = Win(window); w; w = Win(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

// Each window comes before its children, front to back. The result is a copy of handles, so
// callers may destroy windows while going through it if they look each one up.
std::vector<HWND> WindowsInZOrder() {
    std::vector<HWND> out;
    // A lambda cannot name itself, so it is passed to itself as `self` to recurse.
    auto visit = [&](auto&& self, HWND h) -> void {
        out.push_back(h);
        if (Window* w = Win(h))
            for (HWND c : w->children)
                self(self, c);
    };
    for (HWND h : state.topLevel)
        visit(visit, h);
    return out;
}

namespace {

// The part of a window's rectangle that shows: one rectangle until something cut into it
// (as for a window nothing covers, which every lens move draws into), a region from then on.
class VisiblePart {
public:
    explicit VisiblePart(const RECT& rect) : rect_(rect) {}
    void Subtract(const RECT& r) {
        // While the part is still one rectangle, an `r` that misses it changes nothing and no
        // region is built. Touching edges do not overlap: a right edge of 100 against a left edge
        // of 100 is a miss.
        if (!cut_) {
            if (std::max(rect_.left, r.left) >= std::min(rect_.right, r.right) ||
                std::max(rect_.top, r.top) >= std::min(rect_.bottom, r.bottom))
                return;
            cut_ = true;
            region_ = Region(rect_);
        }
        region_.Subtract(r);
    }
    void Intersect(const RECT& r) {
        // Two rectangles meet in a rectangle, so clipping alone never needs a region.
        if (cut_)
            region_.Intersect(r);
        else
            rect_ = RECT{std::max(rect_.left, r.left), std::max(rect_.top, r.top),
                         std::min(rect_.right, r.right), std::min(rect_.bottom, r.bottom)};
    }
    // Moves the region out, so the object is used up after this call.
    Region Take() { return cut_ ? std::move(region_) : Region(rect_); }

private:
    RECT rect_;
    bool cut_ = false;
    Region region_;
};

}  // namespace

// The part of the window that shows, in screen coordinates. From the window up to its top-level
// ancestor, each level takes away the shown siblings in front and clips to the parent; at the end
// the screen's edges cut it. With clipChildren the window's own shown children are cut out too.
Region VisibleRegion(const Window& window, bool clipChildren) {
    if (!IsShown(window))
        return Region();
    VisiblePart visible(ScreenRect(window));
    const Window* cur = &window;
    while (cur) {
        for (HWND s : SiblingsOf(*cur)) {
            // Siblings are listed front to back, so those from here on are behind and hide
            // nothing.
            if (s == cur->handle)
                break;
            if (Window* above = Win(s); above && IsShown(*above))
                visible.Subtract(ScreenRect(*above));
        }
        Window* parent = Win(cur->parent);
        if (parent)
            visible.Intersect(ScreenRect(*parent));
        cur = parent;
    }
    if (clipChildren)
        for (HWND c : window.children)
            if (Window* child = Win(c); child && IsShown(*child))
                visible.Subtract(ScreenRect(*child));
    // Without a screen the result is not clipped at this point.
    if (Screen* screen = CurrentScreen())
        visible.Intersect(RECT{0, 0, screen->Width(), screen->Height()});
    return visible.Take();
}

HWND MainWindow() {
    return state.mainWindow;
}

HWND TaskBar() {
    return state.taskBar;
}

void SetSoftKeyWindow(HWND window) {
    if (Window* w = Win(window))
        w->softKeys = true;
}

ATOM RegisterPlatformClass(const WNDCLASSW& windowClass) {
    // RegisterClassW returns 0 for a name already taken, so a known class is answered here; this
    // lets setup run again without harm.
    if (auto known = FindClass(windowClass.lpszClassName))
        return known->atom;
    ATOM atom = RegisterClassW(&windowClass);
    // WNDCLASSW has no field for this, so the mark is set afterwards. It must be there before a
    // window of the class is created, because AnnounceIfMain would otherwise take that window for
    // the program's.
    if (auto c = FindClass(windowClass.lpszClassName))
        c->platform = true;
    return atom;
}

// An earlier extension is destroyed by the assignment; if the window does not exist, the one
// passed in is destroyed on return.
void SetExtension(HWND window, std::unique_ptr<WindowExtension> extension) {
    if (Window* w = Win(window))
        w->extension = std::move(extension);
}

WindowExtension* GetExtension(HWND window) {
    Window* w = Win(window);
    return w ? w->extension.get() : nullptr;
}

// Calls the window's procedure at once, without the queue. A dead handle gives 0, so callers may
// send to a window that an earlier handler destroyed. After the call, Window pointers held by the
// caller may be stale.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Win(window);
    if (!w || !w->proc)
        return 0;
    return w->proc(window, message, wParam, lParam);
}

// ---- Host entry points ---------------------------------------------------------------

void Startup() {
    if (Screen* screen = CurrentScreen()) {
        // The display's resolution, which the platform's sizes and every font follow.
        if (Display* display = CurrentDisplay())
            screen->SetDpi(display->Dpi());
        // The state holds one reference to the desktop image, so an earlier one is released before
        // the pointer is replaced.
        if (state.desktop)
            pixman_image_unref(state.desktop);
        state.desktop = screen->KeepCapture();
    }
    // Comes after the resolution is set, because the bar's height is scaled by it.
    SetupTaskBar();
    RegisterControlClasses();
}

void EndProgramWindows() {
    // The procedures are all replaced before the first window is destroyed, so the messages of the
    // teardown reach none of the program's code, even for windows destroyed along with another.
    // Platform windows go back to their class's procedure, which also undoes any subclassing by
    // the program.
    for (HWND h : WindowsInZOrder())
        if (Window* w = Win(h))
            w->proc =
                w->windowClass && w->windowClass->platform ? w->windowClass->proc : DefWindowProcW;
    // The program's top-level windows, with the windows they own and their children; the
    // shell's own (the task bar) stay.
    for (HWND h : WindowsInZOrder())
        if (Window* w = Win(h);
            w && !w->parent && !w->owner && w->windowClass && !w->windowClass->platform)
            DestroyWindow(h);
}

void ResetState() {
    // Silently: no procedure of a previous run is called.
    for (HWND h : WindowsInZOrder())
        Free(h);
    // These handles are not in the window tree, so the loop above does not reach them.
    for (HWND h : state.foreignWindows)
        Free(h);
    if (state.desktop)
        pixman_image_unref(state.desktop);
    // Fresh lists, cookies and atoms. Handles and the desktop image are released before this, as
    // the new state no longer knows of them.
    state = State();
    ResetMenus();
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

// ---- Classes -------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    // A class needs a name given as a string, a procedure and a name not yet registered; otherwise
    // the result is 0.
    if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) ||
        !windowClass->lpfnWndProc || FindClass(windowClass->lpszClassName))
        return 0;
    // Shared between the class list and the windows made from it.
    auto c = std::make_shared<WindowClass>();
    c->name.assign(windowClass->lpszClassName, Length(windowClass->lpszClassName));
    c->atom = state.nextAtom++;
    c->style = windowClass->style;
    c->proc = windowClass->lpfnWndProc;
    // A negative count becomes 0, since CreateWindowExW uses it as the size of a byte array.
    c->windowExtra = std::max(0, windowClass->cbWndExtra);
    c->instance = windowClass->hInstance;
    c->background = windowClass->hbrBackground;
    c->icon = windowClass->hIcon;
    state.classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    auto c = FindClass(className);
    if (!c)
        return FALSE;
    // As on the platform, a class in use by a window stays.
    for (HWND h : WindowsInZOrder())
        if (Window* w = Win(h); w && w->windowClass == c)
            return FALSE;
    state.classes.erase(std::remove(state.classes.begin(), state.classes.end(), c),
                        state.classes.end());
    return TRUE;
}

// ---- Creation and destruction ----------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    // Creation goes in steps: check the class and parent, build the object, give it a handle, link
    // it into the tree, then send WM_CREATE, WM_SIZE and WM_MOVE, and show it last. Null is
    // returned if a check fails or the window does not survive its own messages.
    auto c = FindClass(className);
    if (!c)
        return nullptr;
    bool child = style & WS_CHILD;
    if (child && !Win(parent))
        return nullptr;
    Screen* screen = CurrentScreen();
    int screenWidth = screen ? screen->Width() : 0, screenHeight = screen ? screen->Height() : 0;
    // CW_USEDEFAULT in x decides for y too, and in width for height. On a 240 by 320 screen with a
    // bar of 26 pixels, a top-level window gets y 26 and height 294, just the area below the bar.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = child ? 0 : TaskBarHeight();
    }
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : screenWidth;
        height = child ? 0 : screenHeight - TaskBarHeight();
    }
    auto object = std::make_unique<Window>();
    Window* w = object.get();
    w->windowClass = c;
    w->proc = c->proc;
    w->style = style;
    w->exStyle = exStyle;
    // A title that is an ordinal names an image (a static's icon), not a text.
    if (title && !IS_INTRESOURCE(title))
        w->text.assign(title, Length(title));
    // Negative sizes become 0, so right and bottom are not less than left and top.
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->extra.assign(static_cast<size_t>(c->windowExtra), 0);
    if (child) {
        w->parent = parent;
        // For a child window the menu argument carries its control id.
        w->id = static_cast<LONG>(reinterpret_cast<intptr_t>(menu));
    } else if (Window* o = Win(parent)) {
        // The owner is kept as a top-level window: if a child is passed as the parent, its
        // top-level ancestor becomes the owner.
        w->owner = TopLevelOf(o)->handle;
    }
    HWND h = MakeHandle<HWND>(std::move(object));
    // The handle exists only after the object has moved into the handle table, and the tree
    // functions identify a window by this field, so it is set before linking.
    w->handle = h;
    // A new child goes behind its earlier siblings, a new top-level window to the front of its
    // band.
    if (child)
        Win(parent)->children.push_back(h);
    else
        state.topLevel.insert(state.topLevel.begin() + FrontOfBand(exStyle & WS_EX_TOPMOST), h);
    AnnounceIfMain(*w);

    // The fields follow the order of CREATESTRUCTW, in which height comes before width and y
    // before x.
    CREATESTRUCTW create{param,
                         instance,
                         menu,
                         parent,
                         w->rect.bottom - w->rect.top,
                         w->rect.right - w->rect.left,
                         w->rect.top,
                         w->rect.left,
                         static_cast<LONG>(style),
                         title,
                         className,
                         exStyle};
    // Answering -1 to WM_CREATE refuses the window, which is then taken down like any other.
    if (Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if ((w = Win(h)) == nullptr)
        return nullptr;
    Send(h, WM_SIZE, 0, MAKELPARAM(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top));
    Send(h, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if ((w = Win(h)) == nullptr)
        return nullptr;
    // Until now IsShown was false, so nothing of the window or its children was painted while its
    // handlers were still setting it up.
    w->creating = false;
    if (w->style & WS_VISIBLE) {
        // Cleared so that ShowWindow sees a change from hidden to visible; with the bit set it
        // would skip WM_SHOWWINDOW and the invalidation.
        w->style &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    AssertTree();
    // Showing and activating run handlers too, so the window may be gone by now.
    return Win(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND window) {
    // A window of another instance is only forgotten here; the real one is not affected.
    if (Window* foreign = Lookup<Window>(window); foreign && foreign->foreign) {
        auto& list = state.foreignWindows;
        list.erase(std::remove(list.begin(), list.end(), window), list.end());
        Free(window);
        return TRUE;
    }
    Window* w = Win(window);
    if (!w || w->destroying)
        return FALSE;
    // Taken while the windows still show and invalidated after they are gone, so that the repaint
    // falls to what was behind them.
    Region covered = CoveredWithOwned(*w);
    DestroyTree(window);
    InvalidateArea(covered);
    AssertTree();
    RefreshTaskBar();  // the caption of a dialog that was active goes with it
    return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Win(window);
    if (!w)
        return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // Nothing is drawn, but the begin and end pair marks the window as painted; without it
            // WM_PAINT would keep coming.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            // Without a class brush the answer is 0, which says that the background was not
            // erased.
            HBRUSH brush = w->windowClass ? w->windowClass->background : nullptr;
            if (!brush)
                return 0;
            RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case WM_SETTEXT: {
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            w->text = text ? std::u16string(text, Length(text)) : std::u16string();
            return TRUE;
        }
        case WM_GETTEXT: {
            auto buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            // wParam counts the terminator: with a size of 4, "hello" gives "hel" and a result of
            // 3.
            size_t n = std::min<size_t>(w->text.size(), wParam - 1);
            std::copy_n(w->text.data(), n, buffer);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_HELP:
            // Passed up to the parent, and from a top-level window to its owner.
            if (HWND up = w->parent ? w->parent : w->owner)
                return Send(up, WM_HELP, wParam, lParam);
            return 0;
        case WM_ACTIVATE:
            // A window being activated takes the focus itself only if neither it nor anything
            // inside it has it, so a control that already has the focus keeps it.
            if (LOWORD(wParam) != WA_INACTIVE && !(state.focus && IsAncestor(window, state.focus)))
                SetFocus(window);
            return 0;
        default:
            return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A procedure read back through GetWindowLongW is a cookie (a LONG cannot hold a pointer).
    auto value = reinterpret_cast<uintptr_t>(proc);
    // Cookies fit in 32 bits, so a larger value can only be a real pointer. A small value that is
    // no known cookie is called as it is.
    if (value <= 0xFFFFFFFFu)
        if (WNDPROC real = ProcOf(static_cast<LONG>(value)))
            proc = real;
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// A window stays a window through WM_DESTROY and WM_NCDESTROY, as on the platform: the
// main window's WM_DESTROY still shows the task bar again through it.
BOOL IsWindow(HWND window) {
    // Looks the handle up directly, so it is also true for a window of another instance.
    return Lookup<Window>(window) != nullptr;
}

BOOL IsWindowVisible(HWND window) {
    Window* w = Win(window);
    return w && IsShown(*w);
}

// ---- Visibility, geometry, z-order ---------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    // The window's own bit is what counts and what is returned; a visible child of a hidden parent
    // still counts as visible here.
    bool was = w->style & WS_VISIBLE;
    if (command == SW_HIDE) {
        if (!was)
            return FALSE;
        // Measured before the bit is cleared, since a hidden window has no visible region.
        Region covered = VisibleRegion(*w, false);
        w->style &= ~WS_VISIBLE;
        // Hidden windows must not keep invalid areas, which AssertTree checks, so the window and
        // everything inside it are cleared.
        for (HWND h : WindowsInZOrder())
            if (IsAncestor(window, h))
                ClearInvalid(*Win(h));
        Send(window, WM_SHOWWINDOW, FALSE, 0);
        InvalidateArea(covered);
        if (state.focus && IsAncestor(window, state.focus))
            state.focus = nullptr;
        if (state.active == window) {
            // Cleared before the message, so a handler that asks for the active window does not
            // get the one being hidden. No other window is activated in its place.
            state.active = nullptr;
            Send(window, WM_ACTIVATE, WA_INACTIVE, 0);
        }
        AssertTree();
        return TRUE;
    }
    if (!was) {
        w->style |= WS_VISIBLE;
        Send(window, WM_SHOWWINDOW, TRUE, 0);
        if ((w = Win(window)) == nullptr)
            return FALSE;
        InvalidateArea(VisibleRegion(*w, false));
    }
    // Platform strips (task bar, menu bar, pop-up menus) never take the activation; dialogs do.
    bool platform = w->windowClass && w->windowClass->platform && !DialogOf(window);
    // This also applies to a window that was already visible, so showing it again activates it.
    bool activates = command != SW_SHOWNA && !w->parent && !platform;
    if (activates)
        SetActiveWindow(window);
    AssertTree();
    return was;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    Reposition(*w, RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, repaint);
    AssertTree();
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    // The target starts from the current rectangle: a move keeps the size, then a resize keeps the
    // position, so either flag can be left out on its own.
    RECT to = w->rect;
    if (!(flags & SWP_NOMOVE))
        to = RECT{x, y, x + (to.right - to.left), y + (to.bottom - to.top)};
    if (!(flags & SWP_NOSIZE))
        to = RECT{to.left, to.top, to.left + std::max(0, cx), to.top + std::max(0, cy)};
    if (!(flags & SWP_NOZORDER) && !w->parent) {
        // Set before RaiseOne, which picks the band from this bit.
        if (after == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        if (after == HWND_TOP || after == HWND_TOPMOST)
            RaiseOne(*w);
    }
    Reposition(*w, to, TRUE);
    // Reposition sends WM_MOVE and WM_SIZE, whose handlers may destroy the window.
    if ((w = Win(window)) == nullptr)
        return FALSE;
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    else if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    AssertTree();
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    Window* w = Win(window);
    if (!w || !rect)
        return FALSE;
    *rect = ScreenRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    Window* w = Win(window);
    if (!w || !rect)
        return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    Window* w = Win(window);
    if (!w || !point)
        return FALSE;
    // Windows here have no frame of their own, so the client area starts at the window's top left
    // corner.
    RECT r = ScreenRect(*w);
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    Window* w = Win(window);
    if (!w || !point)
        return FALSE;
    RECT r = ScreenRect(*w);
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

HWND GetParent(HWND window) {
    Window* w = Win(window);
    // For a top-level window this gives the owner, or null if it has none.
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

HWND GetWindow(HWND window, UINT relation) {
    Window* w = Win(window);
    if (!w)
        return nullptr;
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_OWNER)
        return w->owner;
    auto& list = SiblingsOf(*w);
    auto at = std::find(list.begin(), list.end(), window);
    switch (relation) {
        case GW_HWNDFIRST:
            return list.front();
        case GW_HWNDLAST:
            return list.back();
        // Lists run front to back, so "next" is the window just behind and "prev" the one just in
        // front.
        case GW_HWNDNEXT:
            return at + 1 < list.end() ? *(at + 1) : nullptr;
        case GW_HWNDPREV:
            return at > list.begin() ? *(at - 1) : nullptr;
        default:
            return nullptr;
    }
}

HWND WindowFromPoint(POINT point) {
    auto inside = [&](const Window& w) {
        RECT r = ScreenRect(w);
        // Left and top edges belong to the window, right and bottom do not, so windows side by
        // side never both claim a point.
        return IsShown(w) && point.x >= r.left && point.x < r.right && point.y >= r.top &&
               point.y < r.bottom;
    };
    // A disabled child is passed over and the point goes to a sibling behind it or to the parent.
    // A disabled top-level window is still returned; the caller has to check.
    for (HWND h : state.topLevel) {
        Window* w = Win(h);
        if (!w || !inside(*w))
            continue;
        // Down to the frontmost enabled child under the point.
        for (bool descended = true; descended;) {
            descended = false;
            for (HWND c : w->children) {
                Window* child = Win(c);
                if (child && inside(*child) && !(child->style & WS_DISABLED)) {
                    w = child;
                    descended = true;
                    break;
                }
            }
        }
        return w->handle;
    }
    return nullptr;
}

// ---- Window values and text ----------------------------------------------------------

LONG GetWindowLongW(HWND window, int index) {
    Window* w = Win(window);
    if (!w)
        return 0;
    switch (index) {
        case GWL_WNDPROC:
            return CookieOf(w->proc);
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWL_USERDATA:
            return w->userData;
        case GWL_ID:
            return w->id;
        default:
            // Other indexes are byte offsets into the extra bytes of the class, and a whole LONG
            // must fit: with 8 extra bytes, 4 is the last valid offset and 5 gives 0.
            if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size())
                return 0;
            LONG value;
            // Copied bytewise because the offset need not be a multiple of four.
            std::memcpy(&value, w->extra.data() + index, sizeof value);
            return value;
    }
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    Window* w = Win(window);
    if (!w)
        return 0;
    // Read before the change. For GWL_WNDPROC this makes a cookie for the current procedure, which
    // the program can later set again or pass to CallWindowProcW.
    LONG old = GetWindowLongW(window, index);
    switch (index) {
        case GWL_WNDPROC:
            if (WNDPROC proc = ProcOf(value))
                w->proc = proc;
            else
                return 0;
            break;
        case GWL_STYLE:
            w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWL_USERDATA:
            w->userData = value;
            break;
        case GWL_ID:
            w->id = value;
            break;
        default:
            if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size())
                return 0;
            std::memcpy(w->extra.data() + index, &value, sizeof value);
    }
    return old;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
    if (!Win(window) || !buffer || size <= 0)
        return 0;
    // Goes through the window's procedure, so a control that keeps its own text can answer.
    return static_cast<int>(
        Send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// The class name as registered, cut to the buffer and terminated; 0 for no window.
int GetClassNameW(HWND window, LPWSTR buffer, int size) {
    Window* w = Win(window);
    if (!w || !buffer || size <= 0)
        return 0;
    const std::u16string& name = w->windowClass->name;
    // One place is kept for the terminator: a size of 4 leaves room for 3 units.
    const size_t length = std::min(name.size(), static_cast<size_t>(size - 1));
    name.copy(buffer, length);
    buffer[length] = 0;
    return static_cast<int>(length);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    BOOL done = static_cast<BOOL>(Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
    // The display is told the new title of the main window; the window is looked up again as
    // WM_SETTEXT ran its procedure.
    if ((w = Win(window)) && window == state.mainWindow)
        if (Display* d = CurrentDisplay())
            d->AnnounceMainWindow(ToUtf8(w->windowClass->name), ToUtf8(w->text));
    // While a dialog is active the task bar shows its caption, so it has to follow the new text.
    if (window == state.active)
        RefreshTaskBar();
    return done;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = Win(window);
    if (!w)
        return FALSE;
    bool wasDisabled = w->style & WS_DISABLED;
    // Nothing changes if the window is already in the wanted state, and no WM_ENABLE is sent. The
    // result says whether the window was disabled before the call.
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // A disabled window must not go on receiving keys, and neither must anything inside it.
    if (!enable && state.focus && IsAncestor(window, state.focus))
        state.focus = nullptr;
    Send(window, WM_ENABLE, enable, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    Window* w = Win(window);
    // Only the window's own bit is tested, not that of its parents.
    return w && !(w->style & WS_DISABLED);
}

// ---- Finding windows, activation, focus, capture -------------------------------------

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
    // This program's windows come first; other instances are asked only when none matches.
    if (HWND local = FindLocal(className, title))
        return local;
    Display* d = CurrentDisplay();
    // A peer is looked for by both class and title as strings. An atom cannot be used, as it has a
    // meaning only in this instance's class list.
    if (!d || !className || !title || IS_INTRESOURCE(className))
        return nullptr;
    PeerWindow peer = d->FindPeer(ToUtf8(std::u16string(className, Length(className))),
                                  ToUtf8(std::u16string(title, Length(title))));
    return peer.id ? ForeignWindow(peer) : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
    // Owned windows always come along. The platform's "handle OR 1" form also gives the
    // activation to the window's last active pop-up (an open dialog) instead of the window.
    const bool lastPopup = reinterpret_cast<uintptr_t>(window) & 1;
    // The low bit is a flag and not part of the handle, so it is removed before the first lookup.
    window = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) & ~uintptr_t{1});
    if (Window* foreign = Lookup<Window>(window); foreign && foreign->foreign) {
        Display* d = CurrentDisplay();
        return d && d->ActivatePeer(foreign->peer);
    }
    // A child stands for its top-level window, which is what is raised and activated.
    Window* top = TopLevelOf(Win(window));
    if (!top)
        return FALSE;
    HWND h = top->handle;
    RaiseOne(*top);
    // Back to front, so that they keep their order: what the window owns, and what that owns
    // in turn (a dialog's menu bar, a card's scrim).
    for (HWND other : std::vector<HWND>(state.topLevel.rbegin(), state.topLevel.rend()))
        if (Window* o = Win(other); o && OwnedBy(*o, h))
            RaiseOne(*o);
    SetActiveWindow(lastPopup ? LastActivePopup(h) : h);
    return TRUE;
}

HWND GetForegroundWindow() {
    return state.active;
}

HWND SetActiveWindow(HWND window) {
    Window* top = TopLevelOf(Win(window));
    HWND old = state.active;
    // Activating the window that is already active sends nothing, which also ends the recursion
    // when a WM_ACTIVATE handler calls this again.
    if (!top || top->handle == old)
        return old;
    HWND h = top->handle;
    // Set before the messages, so a handler that asks already sees the new active window. The old
    // window hears first, then the new one.
    state.active = h;
    if (Win(old))
        Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
    Send(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    RefreshTaskBar();
    return old;
}

HWND GetActiveWindow() {
    return state.active;
}

HWND SetFocus(HWND window) {
    HWND old = state.focus;
    // A null window is allowed and takes the focus away from all windows; a handle that names none
    // changes nothing.
    if (window && !Win(window))
        return nullptr;
    if (window == old)
        return old;
    state.focus = window;
    if (Win(old))
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere; this window is then not told
    // that it has it.
    if (window && state.focus == window)
        Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return Win(old) ? old : nullptr;
}

HWND GetFocus() {
    return state.focus;
}

HWND SetCapture(HWND window) {
    HWND old = state.capture;
    // A handle that names no window clears the capture.
    state.capture = Win(window) ? window : nullptr;
    return old;
}

BOOL ReleaseCapture() {
    state.capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    // Without an explicit capture the answer is the stylus owner, so this can differ from what
    // SetCapture returns as the old one.
    return state.capture ? state.capture : state.stylusOwner;
}

bool qv::user::LargeScreen() {
    Screen* screen = CurrentScreen();
    // One side is enough and the limit itself is not large: 640 by 480 gives false, 800 by 480
    // true.
    return screen && (screen->Width() > kHandheldSide || screen->Height() > kHandheldSide);
}

int GetSystemMetrics(int index) {
    Screen* screen = CurrentScreen();
    if (!screen)
        return 0;
    switch (index) {
        case SM_CXSCREEN:
            return screen->Width();
        case SM_CYSCREEN:
            return screen->Height();
        default:
            return 0;
    }
}
