// The handle table: slots with generations, live counts by kind.
#include "platform/core/handles.h"

#include <cassert>

namespace qv {

namespace {

// Encode packs a slot index and a generation into a handle; SlotOf undoes that and is the one
// check behind Find, KindOf, IsPermanent and Remove. Add takes the slot freed last before it grows
// the vector, while Remove and Clear feed that free list and leave the generation in the slot for
// Add to raise. Growing can move the slots, so a Slot pointer must not be kept across an Add; the
// objects themselves stay where they are.
constexpr uintptr_t kSlotBits = 18;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
constexpr uintptr_t kGenerationMask = 0xFFF;

uintptr_t Encode(uint32_t slot, uint16_t generation) {
    // Slot 5 with generation 2 gives (2 << 18 | 5) << 2 = 0x200014.
    return ((uintptr_t{generation} & kGenerationMask) << kSlotBits | slot) << 2;
}

}  // namespace

const char* KindName(Kind kind) {
    // Indexed by Kind, so the names must keep the enum's order; the assert below catches a wrong
    // count but not two names swapped.
    static const char* const names[] = {"none",   "dc",      "bitmap",  "pen",     "brush",
                                        "region", "font",    "window",  "menu",    "accel",
                                        "icon",   "module",  "key",     "file",    "resource",
                                        "memory", "process", "library", "deferral"};
    static_assert(std::size(names) == static_cast<size_t>(Kind::Count));
    return names[static_cast<size_t>(kind)];
}

uintptr_t HandleTable::Add(Kind kind, std::unique_ptr<Object> object, bool permanent) {
    assert(kind != Kind::None && object);
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        // An index must fit 18 bits, so the vector stops at 262144 slots, slot 0 included. The
        // caller then gets 0, and the object is destroyed with the parameter.
        if (slots_.size() > kSlotMask)
            return 0;
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object = std::move(object);
    slot.kind = kind;
    ++slot.generation;  // free slots are below the last generation, so this never wraps
    slot.permanent = permanent;
    if (!permanent)
        ++live_[static_cast<size_t>(kind)];
    return Encode(index, slot.generation);
}

const HandleTable::Slot* HandleTable::SlotOf(const void* handle) const {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || (value & 3) != 0)
        return nullptr;
    value >>= 2;
    uintptr_t index = value & kSlotMask;
    uintptr_t generation = value >> kSlotBits;
    if (index == 0 || index >= slots_.size())
        return nullptr;
    const Slot& slot = slots_[index];
    // An emptied slot keeps its generation, so it is the object test that refuses a handle just
    // removed; the generation test refuses it once the slot is in use again.
    if (!slot.object || slot.generation != generation)
        return nullptr;
    return &slot;
}

Object* HandleTable::Find(const void* handle, Kind kind) const {
    const Slot* slot = SlotOf(handle);
    return slot && slot->kind == kind ? slot->object.get() : nullptr;
}

Kind HandleTable::KindOf(const void* handle) const {
    const Slot* slot = SlotOf(handle);
    return slot ? slot->kind : Kind::None;
}

bool HandleTable::IsPermanent(const void* handle) const {
    const Slot* slot = SlotOf(handle);
    return slot && slot->permanent;
}

std::unique_ptr<Object> HandleTable::Remove(const void* handle, Kind kind) {
    const Slot* found = SlotOf(handle);
    if (!found || found->kind != kind || found->permanent)
        return nullptr;
    // SlotOf gives only a const slot, so the index is decoded again to reach it for writing.
    auto index = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(handle) >> 2) & kSlotMask);
    Slot& slot = slots_[index];
    --live_[static_cast<size_t>(kind)];
    slot.kind = Kind::None;
    // A slot whose generations are used up is retired: reusing it would bring an old handle
    // back to life.
    if (slot.generation < kGenerationMask)
        free_.push_back(index);
    return std::move(slot.object);
}

size_t HandleTable::LiveTotal() const {
    size_t total = 0;
    for (size_t n : live_)
        total += n;
    return total;
}

void HandleTable::Clear() {
    // Generations are kept, so a handle from before the clear stays stale. Objects are moved
    // out first, so a destructor that looks a handle up finds nothing half-destroyed.
    std::vector<std::unique_ptr<Object>> doomed;
    free_.clear();
    // Slot 0 is always there, so size - 1 cannot wrap. Going down leaves the lowest reusable slot
    // at the back of the list, where Add takes it first.
    for (uint32_t index = static_cast<uint32_t>(slots_.size()) - 1; index >= 1; --index) {
        Slot& slot = slots_[index];
        if (slot.object)
            doomed.push_back(std::move(slot.object));
        slot.kind = Kind::None;
        slot.permanent = false;
        if (slot.generation < kGenerationMask)
            free_.push_back(index);
    }
    live_.fill(0);
    doomed.clear();
}

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace qv
