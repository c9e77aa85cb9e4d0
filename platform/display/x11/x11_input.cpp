// X events as the platform's input: the left button (or a touch, which the server turns into
// the core pointer's first button) is the stylus, keys become virtual-key codes and typed
// text, Expose repaints from the device screen, another instance's request to come to the
// front becomes Activate, and the keyboard coming back from another window InFront. Start at
// X11Display::Handle.
#include <X11/keysym.h>

#include "platform/api/user.h"
#include "x11_internal.h"

#include <X11/extensions/Xrandr.h>

namespace qv::x11 {

namespace {

// Key symbols and the virtual-key codes they give. Letters and digits are in VirtualKeyOf.
struct KeyRow {
    KeySym symbol;
    uint32_t key;
};
// clang-format off
// symbol            virtual key
const KeyRow kKeys[] = {
    {XK_Return, VK_RETURN},     {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE},
    {XK_Left, VK_LEFT},         {XK_Up, VK_UP},           {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},         {XK_KP_Left, VK_LEFT},    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},    {XK_KP_Down, VK_DOWN},    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},  {XK_space, VK_SPACE},     {XK_BackSpace, VK_BACK},
    {XK_Delete, VK_DELETE},     {XK_Home, VK_HOME},       {XK_End, VK_END},
    {XK_Prior, VK_PRIOR},       {XK_Next, VK_NEXT},       {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL}, {XK_Shift_L, VK_SHIFT},   {XK_Shift_R, VK_SHIFT},
    {XK_Alt_L, VK_MENU},        {XK_Alt_R, VK_MENU},      {XK_F1, VK_F1},
    {XK_F2, VK_F1 + 1},         {XK_F3, VK_F1 + 2},       {XK_F4, VK_F1 + 3},
    {XK_F5, VK_F1 + 4},         {XK_F6, VK_F1 + 5},       {XK_F7, VK_F1 + 6},
    {XK_F8, VK_F1 + 7},         {XK_F9, VK_F1 + 8},       {XK_F10, VK_F1 + 9},
    {XK_F11, VK_F1 + 10},       {XK_F12, VK_F1 + 11},
    {XK_equal, VK_OEM_PLUS},    {XK_plus, VK_OEM_PLUS},   {XK_minus, VK_OEM_MINUS},
    {XK_KP_Add, VK_ADD},        {XK_KP_Subtract, VK_SUBTRACT},
};
// clang-format on

InputEvent Event(InputKind kind, int x = 0, int y = 0) {
    InputEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    return event;
}

// Whether a focus event says the keyboard went between our window and another one, not
// along with the pointer (no window manager), through a grab or within our own window.
bool FocusChangedWindows(const XFocusChangeEvent& focus) {
    return focus.mode == NotifyNormal &&
           (focus.detail == NotifyAncestor || focus.detail == NotifyVirtual ||
            focus.detail == NotifyNonlinear || focus.detail == NotifyNonlinearVirtual);
}

}  // namespace

uint32_t VirtualKeyOf(KeySym symbol) {
    if (symbol >= XK_a && symbol <= XK_z)
        return uint32_t('A' + (symbol - XK_a));
    if (symbol >= XK_A && symbol <= XK_Z)
        return uint32_t(symbol);
    if (symbol >= XK_0 && symbol <= XK_9)
        return uint32_t(symbol);
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9)
        return uint32_t('0' + (symbol - XK_KP_0));
    for (const KeyRow& row : kKeys) {
        if (row.symbol == symbol)
            return row.key;
    }
    return 0;
}

char32_t CharacterOf(KeySym symbol) {
    if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
        return char32_t(symbol);  // Latin-1 symbols are their own code points
    if ((symbol & 0xff000000) == 0x01000000)
        return char32_t(symbol & 0x00ffffff);  // Unicode symbols
    return 0;
}

void X11Display::Handle(XEvent& event) {
    if (XFilterEvent(&event, 0))
        return;
    if (randrEvent_ >= 0 && event.type == randrEvent_ + RRScreenChangeNotify) {
        OnScreenChange(event);
        return;
    }
    switch (event.type) {
        case ButtonPress:
            // Buttons 4 and 5 are the wheel's notches away from and towards the user.
            if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
                InputEvent wheel = Event(InputKind::Wheel, event.xbutton.x, event.xbutton.y);
                wheel.wheel = event.xbutton.button == Button4 ? 1 : -1;
                pending_.push_back(wheel);
                break;
            }
            if (event.xbutton.button != Button1)
                break;
            // The click that brings the window back from behind another program's is the
            // desktop's, not a stylus touch: it activates and is otherwise dropped.
            if (focusLost_) {
                focusLost_ = false;
                activationClick_ = true;
                ComeToFront();
                pending_.push_back(Event(InputKind::InFront));
                break;
            }
            pending_.push_back(Event(InputKind::StylusDown, event.xbutton.x, event.xbutton.y));
            break;
        case ButtonRelease:
            if (event.xbutton.button != Button1)
                break;
            if (activationClick_) {
                activationClick_ = false;
                break;
            }
            pending_.push_back(Event(InputKind::StylusUp, event.xbutton.x, event.xbutton.y));
            break;
        case MotionNotify:
            OnMotion(event.xmotion);
            break;
        case KeyPress:
            OnKey(event.xkey, true);
            break;
        case KeyRelease:
            OnKey(event.xkey, false);
            break;
        case Expose:
            OnExpose(event.xexpose);
            break;
        case ClientMessage:
            OnClientMessage(event.xclient);
            break;
        case SelectionRequest:
            OnSelectionRequest(event.xselectionrequest);
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        case FocusIn:
            if (inputContext_)
                XSetICFocus(inputContext_);
            // Back from another window; focus moves by grabs, within the window or along with
            // the pointer do not count.
            if (focusLost_ && FocusChangedWindows(event.xfocus)) {
                focusLost_ = false;
                pending_.push_back(Event(InputKind::InFront));
            }
            break;
        case FocusOut:
            if (inputContext_)
                XUnsetICFocus(inputContext_);
            if (FocusChangedWindows(event.xfocus))
                focusLost_ = true;
            if (event.xfocus.detail != NotifyInferior)
                ReleaseHeldKeys();
            break;
    }
}

// Only the latest of the movements already received counts; a stylus does not hover, so a
// movement with the button up is not delivered.
void X11Display::OnMotion(XMotionEvent& motion) {
    XEvent next;
    while (XEventsQueued(display_, QueuedAlready) > 0) {
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != motion.window ||
            next.xmotion.state != motion.state)
            break;
        XNextEvent(display_, &next);
        motion = next.xmotion;
    }
    if ((motion.state & Button1Mask) && !activationClick_)
        pending_.push_back(Event(InputKind::StylusMove, motion.x, motion.y));
    else if (hover_ && !(motion.state & Button1Mask))
        pending_.push_back(Event(InputKind::Hover, motion.x, motion.y));
}

void X11Display::OnKey(XKeyEvent& key, bool down) {
    const uint32_t code = VirtualKeyOf(XLookupKeysym(&key, 0));
    if (code) {
        InputEvent event = Event(down ? InputKind::KeyDown : InputKind::KeyUp);
        event.key = code;
        pending_.push_back(event);
        const auto held = std::find(heldKeys_.begin(), heldKeys_.end(), code);
        if (down && held == heldKeys_.end())
            heldKeys_.push_back(code);
        else if (!down && held != heldKeys_.end())
            heldKeys_.erase(held);
    }
    if (!down)
        return;
    char text[64];
    KeySym symbol = 0;
    std::u16string typed;
    if (inputContext_) {
        Status status = 0;
        const int n = Xutf8LookupString(inputContext_, &key, text, sizeof text, &symbol, &status);
        if (status == XLookupChars || status == XLookupBoth)
            typed = ToUtf16(std::string_view(text, size_t(n)));
    } else {
        const int n = XLookupString(&key, text, sizeof text, &symbol, nullptr);
        if (n == 1 && static_cast<unsigned char>(text[0]) < 0x20)
            typed = ToUtf16(std::string_view(text, 1));  // control characters: Enter, Ctrl+A
        else if (char32_t c = CharacterOf(symbol))
            AppendUtf16(c, typed);
    }
    for (char16_t unit : typed) {
        InputEvent event = Event(InputKind::Char);
        event.ch = unit;
        pending_.push_back(event);
    }
}

void X11Display::ReleaseHeldKeys() {
    for (uint32_t code : heldKeys_) {
        InputEvent event = Event(InputKind::KeyUp);
        event.key = code;
        pending_.push_back(event);
    }
    heldKeys_.clear();
}

// The parts of the window that were covered are shown again from the device screen once
// the last Expose of a run has come.
void X11Display::OnExpose(XExposeEvent& expose) {
    if (expose.window != window_)
        return;
    pixman_region32_union_rect(&exposed_, &exposed_, expose.x, expose.y, expose.width,
                               expose.height);
    if (expose.count > 0)
        return;
    int rects = 0;
    qv::Region sent;
    const uint64_t bytes = PutRegion(&exposed_, true, rects, sent);
    pixman_region32_clear(&exposed_);
    if (bytes)
        Sent("expose", bytes, rects, true);
    counters_.exposeBytes += bytes;
}

void X11Display::OnClientMessage(XClientMessageEvent& message) {
    if (message.window != window_)
        return;
    if (message.message_type == atoms_.wmProtocols && message.format == 32 &&
        static_cast<Atom>(message.data.l[0]) == atoms_.wmDeleteWindow) {
        pending_.push_back(Event(InputKind::Close));
        return;
    }
    if (message.message_type != atoms_.quorvexActivate || message.data.l[0] != kActivateRequest)
        return;
    if (const auto asker = static_cast<Window>(message.data.l[2])) {
        XEvent answer{};
        answer.xclient.type = ClientMessage;
        answer.xclient.format = 32;
        answer.xclient.window = asker;
        answer.xclient.message_type = atoms_.quorvexActivate;
        answer.xclient.data.l[0] = kActivateAnswer;
        answer.xclient.data.l[1] = static_cast<long>(window_);
        ErrorTrap trap(display_);  // the asker may be gone already
        XSendEvent(display_, asker, False, 0, &answer);
    }
    ComeToFront();
    pending_.push_back(Event(InputKind::Activate));
}

// The instance selection carries no data: a request to convert it is refused at once, so
// that the asker does not wait.
void X11Display::OnSelectionRequest(XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = 0;
    reply.xselection.time = request.time;
    ErrorTrap trap(display_);
    XSendEvent(display_, request.requestor, False, 0, &reply);
}

}  // namespace qv::x11
