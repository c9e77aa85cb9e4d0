// Menus: the Menu tree built from a menu template (parsed by the resource reader), the
// queries on it, and accelerator translation. Start reading at LoadMenuW; the pop-up that
// shows a menu is popup_menu.cpp.
#include <algorithm>
#include <set>

#include "menu.h"
#include "platform/res/res_internal.h"
#include "window.h"

namespace qv::user {

namespace {

// ResetMenus and DestroyMenu start from these roots. A sub-menu is never entered here, so it is
// freed once, through the item that holds it.
std::set<HMENU> topMenus;  // menus that own themselves; sub-menus belong to their parent

HMENU NewMenu(HMENU parent) {
    auto m = std::make_unique<Menu>();
    m->parent = parent;
    return MakeHandle<HMENU>(std::move(m));
}

// Frees depth first: the sub-menus go while this menu's items can still be read, then the handle
// itself. A null or stale handle ends the recursion, so items without a pop-up need no test. It
// leaves topMenus alone; the callers keep that set in step.
void FreeMenu(HMENU handle) {
    Menu* m = Lookup<Menu>(handle);
    if (!m)
        return;
    for (const MenuItem& item : m->items)
        FreeMenu(item.popup);
    Handles().Remove(handle, Kind::Menu);
}

// Builds the menu's items from the parsed template, pop-ups as owned sub-menus.
void Build(HMENU menu, const std::vector<res::MenuItem>& parsed) {
    for (const res::MenuItem& p : parsed) {
        MenuItem item;
        item.flags = p.flags;
        item.id = p.id;
        item.text = p.text;
        if (p.flags & MF_POPUP) {
            // The sub-menu gets its parent's handle before it is filled, because DestroyMenu
            // follows that link to find the item that shows it.
            item.popup = NewMenu(menu);
            Build(item.popup, p.items);
        }
        Lookup<Menu>(menu)->items.push_back(std::move(item));
    }
}

}  // namespace

Menu* FindMenu(HMENU menu) {
    return Lookup<Menu>(menu);
}

// By position, only this menu is looked at. By id, the search goes depth first through the
// pop-ups, and the first match in menu order wins; separators and items that open a pop-up never
// match by id. The result points into the menu's own item list, so it must not be kept across a
// change to the menu or its destruction.
const MenuItem* FindItem(HMENU menu, UINT item, UINT flags) {
    Menu* m = FindMenu(menu);
    if (!m)
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < m->items.size() ? &m->items[item] : nullptr;
    for (const MenuItem& i : m->items) {
        if (!i.popup && !(i.flags & MF_SEPARATOR) && i.id == item)
            return &i;
        if (const MenuItem* inner = i.popup ? FindItem(i.popup, item, flags) : nullptr)
            return inner;
    }
    return nullptr;
}

// Gives the text as drawn: "&Open\tCtrl+O" becomes "Open" and "A&&B" becomes "A&B". An ampersand
// at the very end has nothing to mark and is kept.
std::u16string DisplayText(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'\t')
            break;
        out += text[i];
    }
    return out;
}

void ResetMenus() {
    // FreeMenu does not change topMenus, so the set can be walked while its menus go.
    for (HMENU m : topMenus)
        FreeMenu(m);
    topMenus.clear();
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    std::vector<res::MenuItem> parsed;
    // Parsing comes first, so a missing or malformed template creates no handle that would need
    // freeing.
    if (!res::ParseMenu(res::Find(instance, RT_MENU, name), parsed))
        return nullptr;
    HMENU menu = NewMenu(nullptr);
    Build(menu, parsed);
    topMenus.insert(menu);
    return menu;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = FindMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& item = m->items[static_cast<size_t>(position)];
    return item.popup ? static_cast<UINT>(-1) : item.id;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
    const MenuItem* i = FindItem(menu, item, flags);
    if (!i)
        return 0;
    if (!buffer || size <= 0)
        return static_cast<int>(i->text.size());
    // One place is kept for the terminator: with size 5, "Save As" is cut to "Save" and 4 is
    // returned. The text is the raw one, with its ampersands and tab.
    size_t n = std::min(i->text.size(), static_cast<size_t>(size - 1));
    std::copy_n(i->text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    const MenuItem* i = FindItem(menu, item, flags);
    if (!i)
        return static_cast<UINT>(-1);
    // For a pop-up the item count goes above the low byte: three items and no other flags give
    // 0x310, where 0x10 is MF_POPUP.
    UINT state = i->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    if (i->popup)
        state |= static_cast<UINT>(GetMenuItemCount(i->popup)) << 8;
    return state;
}

BOOL DestroyMenu(HMENU menu) {
    Menu* m = FindMenu(menu);
    if (!m)
        return FALSE;
    // A sub-menu destroyed on its own leaves its parent's item without a pop-up.
    if (Menu* parent = FindMenu(m->parent))
        for (MenuItem& item : parent->items)
            if (item.popup == menu)
                item.popup = nullptr;
    // Does nothing for a sub-menu, which is not in the set.
    topMenus.erase(menu);
    FreeMenu(menu);
    return TRUE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message) {
    const std::vector<ACCEL>* entries = res::AcceleratorEntries(table);
    if (!entries || !message || !Win(window) ||
        (message->message != WM_KEYDOWN && message->message != WM_CHAR))
        return 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0,
         alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : *entries) {
        // Virtual keys match on WM_KEYDOWN and need all three modifiers exactly as the entry has
        // them, so Ctrl+S does not fire on Ctrl+Shift+S. Character entries match on WM_CHAR and
        // ignore the modifiers, since the character already reflects them.
        bool virtualKey = a.fVirt & FVIRTKEY;
        bool hit = virtualKey ? message->message == WM_KEYDOWN && a.key == message->wParam &&
                                    bool(a.fVirt & FCONTROL) == ctrl &&
                                    bool(a.fVirt & FSHIFT) == shift && bool(a.fVirt & FALT) == alt
                              : message->message == WM_CHAR && a.key == message->wParam;
        if (hit) {
            // The 1 in the high word tells the window that the command came from an accelerator; a
            // menu choice sends 0 there.
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}
