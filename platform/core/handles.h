// The platform's handle table: every object the API hands out (contexts, bitmaps, regions,
// pens, windows, menus, registry keys, files, ...) lives here and is named by a small
// integer. Start reading at HandleTable.
//
// Invariants:
//   - A handle value is (generation << 18 | slot) << 2, so it fits 32 bits, is never 0 and
//     its two low bits are 0 (the platform's "handle OR 1" form stays distinguishable).
//   - A slot is either free or holds exactly one object of one Kind; its generation grows
//     on every reuse and a slot is retired when its generations run out, so a stale handle
//     never finds a newer object.
//   - Live counts by kind include every object but those marked permanent (stock objects),
//     so a test can prove that a drawing step gave back all it made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

enum class Kind : uint8_t {
    None,
    DC,
    Bitmap,
    Pen,
    Brush,
    Region,
    Font,
    Window,
    Menu,
    Accel,
    Icon,
    Module,
    Key,
    File,
    Resource,
    Memory,
    Process,
    Library,
    Deferral,
    Count
};

const char* KindName(Kind kind);

// Base of everything stored in the table. Each concrete type names its kind:
//   struct Region : Object { static constexpr Kind kKind = Kind::Region; ... };
struct Object {
    virtual ~Object() = default;
};

class HandleTable {
public:
    // Stores the object and returns its handle value.
    uintptr_t Add(Kind kind, std::unique_ptr<Object> object, bool permanent = false);
    // The object behind a handle if it is live and of that kind, else nullptr.
    Object* Find(const void* handle, Kind kind) const;
    Kind KindOf(const void* handle) const;
    // Takes the object out; the handle becomes stale. Permanent objects are not removed.
    std::unique_ptr<Object> Remove(const void* handle, Kind kind);
    bool IsPermanent(const void* handle) const;

    size_t Live(Kind kind) const { return live_[static_cast<size_t>(kind)]; }
    size_t LiveTotal() const;
    // Removes every object, permanent ones included (between in-process runs).
    void Clear();

private:
    struct Slot {
        std::unique_ptr<Object> object;
        Kind kind = Kind::None;
        uint16_t generation = 0;
        bool permanent = false;
    };
    const Slot* SlotOf(const void* handle) const;

    std::vector<Slot> slots_{1};  // slot 0 is never used: handle 0 means none
    std::vector<uint32_t> free_;
    std::array<size_t, static_cast<size_t>(Kind::Count)> live_{};
};

// The one table of the process.
HandleTable& Handles();

template <class T>
T* Lookup(const void* handle) {
    return static_cast<T*>(Handles().Find(handle, T::kKind));
}

template <class H, class T>
H MakeHandle(std::unique_ptr<T> object, bool permanent = false) {
    return reinterpret_cast<H>(Handles().Add(T::kKind, std::move(object), permanent));
}

}  // namespace qv
