// Fuzz target: the dialog template reader of the dialog manager and the template walk of the
// orientation-aware layout over the same bytes. Neither may read outside the bytes (the
// sanitizers watch), and both must agree: the reader takes a template exactly when the walk
// gets through all of its items, and then both see the same items.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/res/dialog_template.h"
#include "settings/template_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::res::DialogTemplate parsed;
    bool read = qv::res::ParseDialogTemplate(std::span<const uint8_t>(data, size), parsed);

    TemplateWalk walk;
    bool begun = BeginTemplateWalk(data, static_cast<DWORD>(size), &walk);
    size_t walked = 0;
    TemplateItem item;
    while (begun && NextTemplateItem(&walk, &item)) {
        if (read) {
            const qv::res::DialogItem& same = parsed.items.at(walked);
            if (same.id != item.fixed.id || same.x != item.fixed.x || same.y != item.fixed.y ||
                same.cx != item.fixed.cx || same.cy != item.fixed.cy ||
                same.style != item.fixed.style)
                __builtin_trap();
            if (same.windowClass.isOrdinal != (ReadTemplateWord(item.classField) == 0xFFFF))
                __builtin_trap();
        }
        ++walked;
    }
    bool walkedAll = begun && walk.itemsLeft == 0;
    if (read != walkedAll || (read && walked != parsed.items.size()))
        __builtin_trap();
    return 0;
}
