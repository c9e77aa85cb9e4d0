// The window tree as JSON, for tests and for anyone automating the program: every window of
// the device screen, front to back, each before its children, one object a line. A control's
// own state is asked for with its messages, as a program would ask (BM_GETCHECK, CB_GETCURSEL,
// TBM_GETPOS, ...); an open pop-up menu lists its items. Start reading at WindowTreeJson.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "menu.h"
#include "platform/api/commctrl.h"
#include "platform/core/replacing_file.h"
#include "platform/core/utf.h"
#include "window.h"

namespace qv::user {

namespace {

// The text is turned into UTF-8 first and escaped byte by byte. Bytes from 0x80 up are copied as
// they are, since no byte of a multi-byte UTF-8 sequence can look like a quote, a backslash or a
// control character.
void AppendString(std::string& out, std::u16string_view text) {
    out += '"';
    for (char c : ToUtf8(text)) {
        // Plain char may be signed; without this cast a byte such as 0xC3 would be negative, pass
        // the test below 0x20 and be escaped as a control character.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendRect(std::string& out, const RECT& r) {
    out += "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "]";
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// The text is asked for with messages instead of read from the Window, so a control or a
// subclassed window answers with what its own procedure reports.
std::u16string TextOf(HWND window) {
    auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0)
        return {};
    // One unit more than the length, for the terminator: for a text of 5 units the buffer and the
    // size passed are 6, and the expected answer is 5.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    auto got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // The answer comes from a window procedure, so it is held between 0 and the length first
    // reported; this also cuts the terminator off.
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min<LRESULT>(got, length))));
    return text;
}

// Item texts by index: a length message, then a text message into a buffer of that size.
std::vector<std::u16string> ItemTexts(HWND window, UINT count, UINT lengthOf, UINT textOf) {
    std::vector<std::u16string> items;
    LRESULT n = SendMessageW(window, count, 0, 0);
    // A negative answer to the count message runs the loop zero times and gives an empty list.
    for (LRESULT i = 0; i < n; ++i) {
        LRESULT length = SendMessageW(window, lengthOf, i, 0);
        // The text message carries no buffer size, so the buffer depends on the length answered
        // just before. A negative length still leaves room for a terminator, and the entry stays
        // in the list as an empty text, which keeps the indexes in step with the control's.
        std::u16string text(static_cast<size_t>(std::max<LRESULT>(0, length)) + 1, u'\0');
        LRESULT got = SendMessageW(window, textOf, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min(got, length))));
        items.push_back(text);
    }
    return items;
}

// Tabs have no message for the text length, so each is read into a fixed buffer whose size is
// passed in cchTextMax.
std::vector<std::u16string> TabTexts(HWND window) {
    std::vector<std::u16string> items;
    LRESULT n = SendMessageW(window, TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // Zeroed for each tab, so one whose text is not filled in gives an empty string and not
        // the text of the tab before.
        WCHAR buffer[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 256;
        SendMessageW(window, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        items.emplace_back(buffer);
    }
    return items;
}

// Continues an object that already has a field, hence the leading comma.
void AppendItems(std::string& out, const std::vector<std::u16string>& items) {
    out += ", \"items\": [";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        AppendString(out, items[i]);
    }
    out += "]";
}

// Button types are numbers in the low style bits, not separate flags, so the style is masked and
// compared as a whole. Push buttons and group boxes give false and get no "checked" field.
bool IsCheckable(DWORD style) {
    switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case 5:  // BS_3STATE
        case 6:  // BS_AUTO3STATE
        case BS_AUTORADIOBUTTON:
            return true;
        default:
            return false;
    }
}

// What a control of a known class reports through its messages.
void AppendControlState(std::string& out, const Window& w) {
    HWND h = w.handle;
    const std::u16string& name = w.windowClass->name;
    // Class names are compared without regard to case, as FindClass does when a window is created.
    auto is = [&](LPCWSTR className) { return EqualNoCase(name, className); };
    if (is(u"Button") && IsCheckable(w.style)) {
        out += std::string(", \"checked\": ") +
               Bool(SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED);
    } else if (is(u"ComboBox")) {
        // The selection is written as the control answers it, so -1 stands for nothing selected.
        out += ", \"selection\": " + std::to_string(SendMessageW(h, CB_GETCURSEL, 0, 0));
        AppendItems(out, ItemTexts(h, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT));
    } else if (is(u"ListBox") || is(u"ComboLBox")) {
        out += ", \"selection\": " + std::to_string(SendMessageW(h, LB_GETCURSEL, 0, 0));
        AppendItems(out, ItemTexts(h, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT));
    } else if (is(TRACKBAR_CLASSW)) {
        out += ", \"position\": " + std::to_string(SendMessageW(h, TBM_GETPOS, 0, 0));
        out += ", \"range\": [" + std::to_string(SendMessageW(h, TBM_GETRANGEMIN, 0, 0)) + ", " +
               std::to_string(SendMessageW(h, TBM_GETRANGEMAX, 0, 0)) + "]";
    } else if (is(WC_TABCONTROLW)) {
        out += ", \"selection\": " + std::to_string(SendMessageW(h, TCM_GETCURSEL, 0, 0));
        AppendItems(out, TabTexts(h));
    }
}

void AppendMenuItems(std::string& out, const Window& w) {
    std::vector<ShownMenuItem> items;
    if (!OpenMenuItems(w.handle, items))
        return;
    RECT origin = ScreenRect(w);
    out += ", \"items\": [";
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = *items[i].item;
        RECT r = items[i].rect;
        // Item rectangles are relative to the menu's window, while the tree gives screen
        // positions: an item with top 20 in a menu at top 100 is written with top 120.
        r = RECT{r.left + origin.left, r.top + origin.top, r.right + origin.left,
                 r.bottom + origin.top};
        out += i ? ", {" : "{";
        out += "\"text\": ";
        AppendString(out, DisplayText(item.text));
        out += ", \"id\": " + std::to_string(item.id) + ", \"rect\": ";
        AppendRect(out, r);
        // A separator counts as not enabled, so a reader looking for items to choose can go by
        // this one field.
        bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
        out += std::string(", \"enabled\": ") + Bool(enabled) +
               ", \"checked\": " + Bool(item.flags & MF_CHECKED) +
               ", \"separator\": " + Bool(item.flags & MF_SEPARATOR) + "}";
    }
    out += "]";
}

}  // namespace

// The handles are gathered first and then written in the same order, so a window's place in
// `order` is also its place in the JSON array, and "parent" can refer to it by number.
std::string WindowTreeJson() {
    std::vector<HWND> order;
    // Windows without a class are left out here and not while writing, since an object dropped
    // later would shift the numbers that "parent" uses.
    for (HWND h : WindowsInZOrder())
        if (Window* w = Win(h); w && w->windowClass)
            order.push_back(h);
    auto indexOf = [&](HWND h) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == h)
                return static_cast<long>(i);
        return -1L;
    };
    std::string out = "[\n";
    bool first = true;
    for (HWND h : order) {
        Window* w = Win(h);
        out += first ? "  {" : ",\n  {";
        first = false;
        out += "\"class\": ";
        AppendString(out, w->windowClass->name);
        out += ", \"id\": " + std::to_string(w->id) + ", \"text\": ";
        AppendString(out, TextOf(h));
        out += ", \"rect\": ";
        AppendRect(out, ScreenRect(*w));
        out += std::string(", \"visible\": ") + Bool(IsShown(*w)) +
               ", \"enabled\": " + Bool(!(w->style & WS_DISABLED)) +
               ", \"focused\": " + Bool(GetFocus() == h) +
               ", \"style\": " + std::to_string(w->style) + ", \"parent\": ";
        // Only a real parent is given. A top-level window gets null even if it has an owner, as
        // does a child whose parent is not in the list.
        long parent = w->parent ? indexOf(w->parent) : -1;
        out += parent >= 0 ? std::to_string(parent) : "null";
        if ((w = Win(h)) != nullptr) {
            AppendControlState(out, *w);
            AppendMenuItems(out, *w);
        }
        out += "}";
    }
    // The newline after the last object is written here because each comma goes in front of an
    // object. With no windows the result is an opening and a closing bracket on two lines.
    out += first ? "]\n" : "\n]\n";
    return out;
}

// A frames folder may be shared: the temporary is never a name another user could plant a
// link or a FIFO at.
bool WriteWindowTree(const std::string& path) {
    // The text is complete before the file is touched, and a result of 0 from ReplaceFileWith
    // means success.
    std::string json = WindowTreeJson();
    return ReplaceFileWith(path, json.data(), json.size()) == 0;
}

}  // namespace qv::user
