// Fuzzes the .res reader: the entries of any image, the menu templates among them, and the
// strings, accelerator tables and icons loaded from it as a module, with every object given
// back at the end of each input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "module.h"
#include "platform/api/user.h"
#include "platform/core/handles.h"
#include "platform/res/res_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<qv::res::ResEntry> entries;
    if (!qv::res::ParseResFile(data, size, entries))
        return 0;
    for (const qv::res::ResEntry& entry : entries) {
        if (entry.type.ordinal == 4) {  // RT_MENU
            std::vector<qv::res::MenuItem> items;
            qv::res::ParseMenu(entry.data, items);
        }
    }
    HINSTANCE module = qv::res::RegisterModule(data, size);
    if (!module)
        abort();  // what parses registers
    for (const qv::res::ResEntry& entry : entries) {
        if (entry.name.ordinal == 0)
            continue;
        LPCWSTR name = MAKEINTRESOURCEW(entry.name.ordinal);
        switch (entry.type.ordinal) {
            case 6:  // RT_STRING: a block of 16 strings
                for (UINT k = 0; k < 16; ++k) {
                    WCHAR text[64];
                    LoadStringW(module, (entry.name.ordinal - 1u) * 16 + k, text, 64);
                }
                break;
            case 9:  // RT_ACCELERATOR
                if (HACCEL table = LoadAcceleratorsW(module, name))
                    DestroyAcceleratorTable(table);
                break;
            case 14:  // RT_GROUP_ICON
                LoadIconW(module, name);
                break;
        }
    }
    qv::res::ResetState();
    qv::Handles().Clear();
    return 0;
}
