// Dialogs as cards on a screen larger than a handheld's: a dialog that SHInitDialog sizes to
// the screen keeps its own size instead, centred on the screen over what the screen showed
// (the frozen screen and the lens), dimmed (a scrim the dialog owns), with the task bar's caption
// strip along its top and its menu bar strip along its bottom. The dialog is sized as the card's
// body, so its WM_SIZE says the card's size; GetSystemMetrics still says the screen's. Start at
// FitCard.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/image.h"
#include "platform/core/region.h"
#include "platform/core/screen.h"
#include "platform/user/dialog.h"
#include "platform/user/window_manager.h"
#include "window.h"

namespace qv::user {

namespace {

constexpr WCHAR kScrimClass[] = u"QvScrim";
constexpr WCHAR kMenuBarClass[] = u"QvMenuBar";
// How much of the frozen screen shows through the scrim: half its brightness.
constexpr uint16_t kDimAlpha = 0x8000;

bool IsOfClass(const Window& w, const WCHAR* name) {
    return w.windowClass && w.windowClass->name == name;
}

// What the screen showed when the card came (the lens included), kept so that every paint
// dims the same pixels. Without it (the screen has since changed size) the frozen screen is
// what shows through.
struct ScrimState : WindowExtension {
    pixman_image_t* shown = nullptr;
    ~ScrimState() override {
        if (shown)
            pixman_image_unref(shown);
    }
};

// A copy of the whole screen as the program's windows show it now; pixels that the display
// drew itself are brought into the image first. Where the platform's own strips and menus
// stand, or stood and wait to be painted over, the frozen screen: they belong to the card
// now, or are gone.
pixman_image_t* CopyOfShownScreen(Screen& screen) {
    pixman_image_t* copy = CreateScreenFormatImage(screen.Width(), screen.Height());
    if (!copy)
        return nullptr;
    Region whole(RECT{0, 0, screen.Width(), screen.Height()});
    screen.Refresh(whole.get());
    pixman_image_composite32(PIXMAN_OP_SRC, screen.Image(), nullptr, copy, 0, 0, 0, 0, 0, 0,
                             screen.Width(), screen.Height());
    if (!S().desktop)
        return copy;
    auto isPlatform = [](const Window& w) { return w.windowClass && w.windowClass->platform; };
    Region strips, frozen;
    for (HWND h : S().topLevel)
        if (const Window* w = Win(h); w && isPlatform(*w)) {
            strips.Union(Region(ScreenRect(*w)));
            if (IsShown(*w))
                frozen.Union(VisibleRegion(*w, false));
        }
    for (HWND h : S().topLevel) {
        const Window* w = Win(h);
        if (!w || isPlatform(*w) || !IsShown(*w))
            continue;
        const RECT r = ScreenRect(*w);
        Region stale = w->invalid;
        stale.Translate(r.left, r.top);
        stale.Intersect(strips);
        stale.Intersect(VisibleRegion(*w, false));
        frozen.Union(stale);
    }
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(frozen.get(), &count);
    for (int i = 0; i < count; ++i)
        pixman_image_composite32(PIXMAN_OP_SRC, S().desktop, nullptr, copy, boxes[i].x1,
                                 boxes[i].y1, 0, 0, boxes[i].x1, boxes[i].y1,
                                 boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    return copy;
}

// The scrim paints what was shown, dimmed, straight into the device screen (what of it
// shows: the card and the strips stand in front of it).
LRESULT CALLBACK ScrimProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Win(window);
    Screen* screen = CurrentScreen();
    if (message != WM_PAINT || !w || !screen)
        return DefWindowProcW(window, message, wParam, lParam);
    ScrimState* state = Extension<ScrimState>(window);
    pixman_image_t* source = state && state->shown ? state->shown : S().desktop;
    RECT r = ScreenRect(*w);
    Region update = w->invalid;
    update.Translate(r.left, r.top);
    update.Intersect(VisibleRegion(*w));
    ClearInvalid(*w);
    const pixman_color_t shade{0, 0, 0, kDimAlpha};
    pixman_image_t* dim = pixman_image_create_solid_fill(&shade);
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(update.get()), &count);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        const int bw = b.x2 - b.x1, bh = b.y2 - b.y1;
        if (source)
            pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, screen->Image(), b.x1, b.y1, 0,
                                     0, b.x1, b.y1, bw, bh);
        if (dim)
            pixman_image_composite32(PIXMAN_OP_OVER, dim, nullptr, screen->Image(), 0, 0, 0, 0,
                                     b.x1, b.y1, bw, bh);
    }
    if (dim)
        pixman_image_unref(dim);
    screen->AddDamage(update.get());
    return 0;
}

// The menu bar strips the dialog owns (SHInitDialog's empty bar, its pages' bars).
std::vector<HWND> MenuBarsOf(HWND dialog) {
    std::vector<HWND> bars;
    for (HWND h : S().topLevel)
        if (Window* w = Win(h); w && w->owner == dialog && IsOfClass(*w, kMenuBarClass))
            bars.push_back(h);
    return bars;
}

void MakeScrim(HWND dialog, DialogState& d) {
    Screen* screen = CurrentScreen();
    if (!screen)
        return;
    if (Win(d.scrim)) {
        // On a new size what was shown no longer fits.
        ScrimState* state = Extension<ScrimState>(d.scrim);
        if (state && state->shown &&
            (pixman_image_get_width(state->shown) != screen->Width() ||
             pixman_image_get_height(state->shown) != screen->Height())) {
            pixman_image_unref(state->shown);
            state->shown = nullptr;
        }
        MoveWindow(d.scrim, 0, 0, screen->Width(), screen->Height(), TRUE);
        return;
    }
    // Taken before the scrim or the card has drawn anything.
    auto state = std::make_unique<ScrimState>();
    state->shown = CopyOfShownScreen(*screen);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ScrimProc;
    windowClass.lpszClassName = kScrimClass;
    RegisterPlatformClass(windowClass);
    d.scrim = CreateWindowExW(WS_EX_TOPMOST, kScrimClass, nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                              screen->Width(), screen->Height(), dialog, nullptr, nullptr, nullptr);
    if (d.scrim)
        SetExtension(d.scrim, std::move(state));
    // The card stands in front of its scrim, and so in the topmost band.
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

bool IsCard(HWND dialog) {
    DialogState* d = DialogOf(dialog);
    return d && Win(d->scrim);
}

RECT CardBody(const DialogState& d, ScreenFit fit) {
    Screen* screen = CurrentScreen();
    const int sw = screen ? screen->Width() : 0, sh = screen ? screen->Height() : 0;
    const SIZE size = d.cardSize.cx > 0 ? d.cardSize : d.templateSize;
    const int above = TaskBarHeight();
    const int below = fit == ScreenFit::BetweenTaskBarAndMenuBar ? MenuBarHeight() : 0;
    const int width = std::clamp(static_cast<int>(size.cx), 0, sw);
    const int height = std::clamp(static_cast<int>(size.cy), 0, std::max(0, sh - above - below));
    const int left = (sw - width) / 2;
    const int top = (sh - (above + height + below)) / 2 + above;
    return RECT{left, top, left + width, top + height};
}

void FitCard(HWND dialog, DialogState& d, const RECT& body) {
    MakeScrim(dialog, d);
    for (HWND bar : MenuBarsOf(dialog))
        SetWindowPos(bar, HWND_TOP, body.left, body.bottom, body.right - body.left, MenuBarHeight(),
                     0);
    RefreshTaskBar();
}

RECT MenuBarStripRect(HWND owner) {
    Screen* screen = CurrentScreen();
    const int sw = screen ? screen->Width() : 0, sh = screen ? screen->Height() : 0;
    Window* w = Win(owner);
    while (w && w->parent)
        w = Win(w->parent);
    if (!w || !IsCard(w->handle))
        return RECT{0, sh - MenuBarHeight(), sw, sh};
    return RECT{w->rect.left, w->rect.bottom, w->rect.right, w->rect.bottom + MenuBarHeight()};
}

void DropCard(HWND dialog, DialogState& d) {
    if (!Win(d.scrim))
        return;
    DestroyWindow(d.scrim);
    d.scrim = nullptr;
    // Back along the screen's bottom, as on a handheld.
    for (HWND bar : MenuBarsOf(dialog)) {
        RECT strip = MenuBarStripRect(dialog);
        MoveWindow(bar, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top,
                   TRUE);
    }
}

RECT CaptionStripRect(HWND dialog) {
    Screen* screen = CurrentScreen();
    Window* w = Win(dialog);
    if (!w || !IsCard(dialog))
        return RECT{0, 0, screen ? screen->Width() : 0, TaskBarHeight()};
    return RECT{w->rect.left, w->rect.top - TaskBarHeight(), w->rect.right, w->rect.top};
}

}  // namespace qv::user
