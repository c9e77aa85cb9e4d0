// The Menu object behind an HMENU, shared by menus.cpp and popup_menu.cpp.
//
// Invariant: a menu with a parent is owned by it (reached through one of its items'
// popup) and is destroyed with it; only a menu without a parent is destroyed on its own.
#pragma once

#include <string>
#include <vector>

#include "platform/api/user.h"
#include "platform/core/handles.h"

namespace qv::user {

struct MenuItem {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, ... (never MF_END)
    UINT id = 0;
    std::u16string text;
    HMENU popup = nullptr;
};

struct Menu : Object {
    static constexpr Kind kKind = Kind::Menu;
    HMENU parent = nullptr;
    std::vector<MenuItem> items;
};

Menu* FindMenu(HMENU menu);
const MenuItem* FindItem(HMENU menu, UINT item, UINT flags);
// The text as shown: "&" marks dropped ("&&" gives "&"), what follows a tab left out.
std::u16string DisplayText(const std::u16string& text);

// The items of an open pop-up menu as it shows them (rectangles in the menu window's
// coordinates); false when the window is not an open pop-up menu.
struct ShownMenuItem {
    const MenuItem* item;
    RECT rect;
};
bool OpenMenuItems(HWND window, std::vector<ShownMenuItem>& items);
// Whether the window is an open pop-up menu.
bool IsPopupMenu(HWND window);

}  // namespace qv::user
