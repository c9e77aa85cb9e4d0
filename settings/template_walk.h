// The walk over a dialog template's items that RelayoutDialog makes: the header skipped by
// the ordinal-or-string rule (menu, class, title, then with DS_SETFONT the point size and the
// face name), then each item at the next 4-byte boundary from the template's start, its
// class and title fields, and its end after the creation data. Plain data over the
// template's bytes and their size; nothing is read outside them.
#pragma once

#include "platform/api/dialogs.h"

struct TemplateWalk {
    const BYTE* bytes;
    DWORD size;
    DWORD offset;    // where the header ended or the last item taken ended
    WORD itemsLeft;  // items still to take
};

// One item as the walk finds it: its fixed part copied out, and where its class and title
// fields start in the template.
struct TemplateItem {
    DLGITEMTEMPLATE fixed;
    const BYTE* classField;
    const BYTE* titleField;
};

// A 16-bit little-endian unit of the template, wherever it stands.
WORD ReadTemplateWord(const BYTE* at);
// Skips the header; false when the template ends inside it.
bool BeginTemplateWalk(const BYTE* bytes, DWORD size, TemplateWalk* walk);
// Takes the next item; false when none is left or the template ends inside the item.
bool NextTemplateItem(TemplateWalk* walk, TemplateItem* item);
