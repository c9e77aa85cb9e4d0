// BeginTemplateWalk and NextTemplateItem: every field is measured against the template's
// size before it is read. Start reading at BeginTemplateWalk.
#include "settings/template_walk.h"

#include <cstring>

static const DWORD headerSize = 18;
static const DWORD itemFixedSize = 18;

WORD ReadTemplateWord(const BYTE* at) {
    WORD value;
    memcpy(&value, at, sizeof value);
    return value;
}

// The end of the ordinal-or-string field at `offset`: 4 bytes for an ordinal, 2 for an
// empty field, else past the string's terminating unit. False when the template ends first.
static bool SkipField(const TemplateWalk* walk, DWORD offset, DWORD* end) {
    if (offset > walk->size || walk->size - offset < 2)
        return false;
    WORD first = ReadTemplateWord(walk->bytes + offset);
    if (first == 0xFFFF) {
        if (walk->size - offset < 4)
            return false;
        *end = offset + 4;
        return true;
    }
    for (DWORD at = offset; walk->size - at >= 2; at += 2)
        if (ReadTemplateWord(walk->bytes + at) == 0) {
            *end = at + 2;
            return true;
        }
    return false;
}

bool BeginTemplateWalk(const BYTE* bytes, DWORD size, TemplateWalk* walk) {
    walk->bytes = bytes;
    walk->size = size;
    walk->offset = 0;
    walk->itemsLeft = 0;
    if (!bytes || size < headerSize)
        return false;
    DLGTEMPLATE header;
    memcpy(&header, bytes, sizeof header);
    DWORD at = headerSize;
    for (int field = 0; field < 3; ++field)  // menu, class, title
        if (!SkipField(walk, at, &at))
            return false;
    if (header.style & DS_SETFONT) {
        if (size - at < 2)
            return false;
        if (!SkipField(walk, at + 2, &at))  // the point size, then the face name
            return false;
    }
    walk->offset = at;
    walk->itemsLeft = header.cdit;
    return true;
}

bool NextTemplateItem(TemplateWalk* walk, TemplateItem* item) {
    if (walk->itemsLeft == 0)
        return false;
    DWORD start = (walk->offset + 3) & ~DWORD{3};
    if (start < walk->offset || start > walk->size || walk->size - start < itemFixedSize)
        return false;
    memcpy(&item->fixed, walk->bytes + start, sizeof item->fixed);
    DWORD classAt = start + itemFixedSize, titleAt, dataAt;
    if (!SkipField(walk, classAt, &titleAt) || !SkipField(walk, titleAt, &dataAt))
        return false;
    if (walk->size - dataAt < 2)
        return false;
    // The creation-data unit counts the bytes from its own start, itself included.
    WORD dataSize = ReadTemplateWord(walk->bytes + dataAt);
    DWORD end = dataAt + (dataSize == 0 ? 2 : dataSize);
    if (dataSize == 1 || end > walk->size)
        return false;
    item->classField = walk->bytes + classAt;
    item->titleField = walk->bytes + titleAt;
    walk->offset = end;
    --walk->itemsLeft;
    return true;
}
