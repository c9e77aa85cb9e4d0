// LoadAcceleratorsW and the accelerator table object. A compiled table (RT_ACCELERATOR) is
// a run of 8-byte entries: flags, key, command, padding; the last entry's flags carry 0x80.
#include <cstring>

#include "module.h"
#include "platform/res/res_internal.h"

namespace qv::res {

namespace {

struct Accel : Object {
    static constexpr Kind kKind = Kind::Accel;
    std::vector<ACCEL> entries;
};

constexpr uint16_t kLastEntry = 0x80;

}  // namespace

const std::vector<ACCEL>* AcceleratorEntries(HACCEL table) {
    Accel* accel = Lookup<Accel>(table);
    return accel ? &accel->entries : nullptr;
}

}  // namespace qv::res

// Flags are kept as stored, the end mark on the last entry included.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    std::span<const uint8_t> data = qv::res::Find(instance, RT_ACCELERATOR, name);
    auto table = std::make_unique<qv::res::Accel>();
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        uint16_t words[4];
        std::memcpy(words, data.data() + at, 8);
        table->entries.push_back({static_cast<BYTE>(words[0]), words[1], words[2]});
        if (words[0] & qv::res::kLastEntry)
            break;
    }
    if (table->entries.empty())
        return nullptr;
    return qv::MakeHandle<HACCEL>(std::move(table));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return qv::Handles().Remove(table, qv::Kind::Accel) ? TRUE : FALSE;
}
