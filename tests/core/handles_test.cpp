// The handle table: kinds, staleness, live counts.
#include <gtest/gtest.h>

#include "platform/core/handles.h"

namespace {

// These tests drive the shared table behind qv::Handles() by adding Thing objects under the Pen
// kind, then looking them up, removing them and counting them. Each Thing adds one to a counter
// owned by the fixture when it is destroyed, which makes the moment of destruction visible. As the
// table outlives a test, TearDown empties it, and does so while the counter that the destructors
// write to still exists.
struct Thing : qv::Object {
    static constexpr qv::Kind kKind = qv::Kind::Pen;
    explicit Thing(int* destroyed) : destroyed(destroyed) {}
    ~Thing() override { ++*destroyed; }
    int* destroyed;
};

class HandleTable : public testing::Test {
protected:
    void TearDown() override { qv::Handles().Clear(); }
    int destroyed = 0;
};

TEST_F(HandleTable, FindsAnObjectOnlyUnderItsOwnKind) {
    void* h = reinterpret_cast<void*>(
        qv::Handles().Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed)));
    EXPECT_NE(qv::Lookup<Thing>(h), nullptr);
    EXPECT_EQ(qv::Handles().Find(h, qv::Kind::Brush), nullptr);
    EXPECT_EQ(qv::Handles().KindOf(h), qv::Kind::Pen);
    // Handle values are multiples of 4 and, by the next check, fit in 32 bits even where pointers
    // are wider.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) & 3, 0u);
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), uintptr_t{0xFFFFFFFF});
}

TEST_F(HandleTable, ARemovedHandleStaysStaleWhenItsSlotIsReused) {
    void* first = reinterpret_cast<void*>(
        qv::Handles().Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed)));
    // Dropping the result of Remove destroys the object at once, hence the count of 1.
    qv::Handles().Remove(first, qv::Kind::Pen);
    EXPECT_EQ(destroyed, 1);
    void* second = reinterpret_cast<void*>(
        qv::Handles().Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed)));
    EXPECT_NE(first, second);
    EXPECT_EQ(qv::Lookup<Thing>(first), nullptr);
    EXPECT_NE(qv::Lookup<Thing>(second), nullptr);
}

TEST_F(HandleTable, AStaleHandleStaysStaleThroughMoreReusesThanTheGenerationsHold) {
    // Each step frees the slot it took, as a drawing step does with its region; the 12-bit
    // generation runs out after 4095 reuses of one slot.
    void* first = reinterpret_cast<void*>(
        qv::Handles().Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed)));
    qv::Handles().Remove(first, qv::Kind::Pen);
    // 10000 reuses run past the 4095 limit more than twice, so a generation that merely wrapped
    // round would bring `first` back to life.
    for (int step = 0; step < 10000; ++step) {
        void* next = reinterpret_cast<void*>(
            qv::Handles().Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed)));
        ASSERT_NE(next, first) << "step " << step;
        ASSERT_EQ(qv::Lookup<Thing>(first), nullptr) << "step " << step;
        qv::Handles().Remove(next, qv::Kind::Pen);
    }
}

TEST_F(HandleTable, GarbageAndNullHandlesFindNothing) {
    // 4 is a well-aligned value, but nothing has been added in this test; 1 and 0x80000001 are not
    // multiples of 4.
    for (uintptr_t value :
         {uintptr_t{0}, uintptr_t{1}, uintptr_t{4}, uintptr_t{0x80000001}, ~uintptr_t{0}})
        EXPECT_EQ(qv::Handles().KindOf(reinterpret_cast<void*>(value)), qv::Kind::None) << value;
}

TEST_F(HandleTable, CountsLiveObjectsByKindButNotPermanentOnes) {
    auto& table = qv::Handles();
    void* a =
        reinterpret_cast<void*>(table.Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed)));
    table.Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed), /*permanent=*/true);
    EXPECT_EQ(table.Live(qv::Kind::Pen), 1u);
    // A Remove under the wrong kind returns null and must leave the pen alive and counted.
    EXPECT_EQ(table.Remove(a, qv::Kind::Brush), nullptr);
    EXPECT_EQ(table.Live(qv::Kind::Pen), 1u);
    table.Remove(a, qv::Kind::Pen);
    // The permanent pen is still in the table here, yet the total leaves it out.
    EXPECT_EQ(table.LiveTotal(), 0u);
}

TEST_F(HandleTable, ClearDestroysEverythingIncludingPermanentObjects) {
    void* p = reinterpret_cast<void*>(
        qv::Handles().Add(qv::Kind::Pen, std::make_unique<Thing>(&destroyed), true));
    qv::Handles().Clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(qv::Lookup<Thing>(p), nullptr);
}

}  // namespace
