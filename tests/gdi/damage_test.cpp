// The screen's damage: the union of every region and rectangle added since the last clear,
// cut to the screen, whatever storage the unions and clears reuse.
#include <random>
#include <vector>

#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

using DamageTest = GdiTest;

TEST_F(DamageTest, IsWhatWasAddedSinceTheLastClearCutToTheScreen) {
    Screen& screen = DeviceScreen();
    std::vector<bool> want(kScreenWidth * kScreenHeight, false);
    std::mt19937 random(20);
    // Anywhere, or just at an edge, so that some additions reach one pixel past it.
    const auto coordinate = [&](int size) {
        const int edges[] = {-1, 0, size - 2, size - 1, size};
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
            return edges[std::uniform_int_distribution<int>(0, 4)(random)];
        return std::uniform_int_distribution<int>(-8, size + 8)(random);
    };
    // First regions of two boxes reaching one pixel past each edge, then random ones.
    const struct {
        int l, t, r, b;
    } pastEdges[] = {{60, 40, 65, 44}, {10, 44, 20, 49}, {-1, 3, 4, 8}, {30, -1, 33, 2}};
    // The same unions made by pixman, cut to the screen: the damage's boxes must be these.
    pixman_region32_t reference;
    pixman_region32_init(&reference);
    const auto join = [&](pixman_region32_t* added) {
        pixman_region32_t inside;
        pixman_region32_init(&inside);
        pixman_region32_intersect_rect(&inside, added, 0, 0, kScreenWidth, kScreenHeight);
        pixman_region32_union(&reference, &reference, &inside);
        pixman_region32_fini(&inside);
    };
    screen.ClearDamage();
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        if (step < 4) {
            const auto& e = pastEdges[step];
            pixman_region32_t added;
            pixman_region32_init_rect(&added, 20, 20, 2, 2);
            pixman_region32_union_rect(&added, &added, e.l, e.t, unsigned(e.r - e.l),
                                       unsigned(e.b - e.t));
            screen.AddDamage(&added);
            join(&added);
            pixman_region32_fini(&added);
            for (int y = std::max(e.t, 0); y < std::min(e.b, kScreenHeight); ++y)
                for (int x = std::max(e.l, 0); x < std::min(e.r, kScreenWidth); ++x)
                    want[y * kScreenWidth + x] = true;
            for (int y = 20; y < 22; ++y)
                for (int x = 20; x < 22; ++x)
                    want[y * kScreenWidth + x] = true;
        } else if (kind == 0) {
            screen.ClearDamage();
            pixman_region32_clear(&reference);
            want.assign(want.size(), false);
        } else {
            // A rectangle, a region of a few rectangles, or one of many rows (a figure's
            // outline, a lens's strips).
            const int parts = kind < 4   ? 1
                              : kind < 8 ? std::uniform_int_distribution<int>(2, 12)(random)
                                         : std::uniform_int_distribution<int>(20, 80)(random);
            pixman_region32_t added;
            pixman_region32_init(&added);
            int l = 0, t = 0, r = 0, b = 0;
            for (int i = 0; i < parts; ++i) {
                l = coordinate(kScreenWidth);
                t = coordinate(kScreenHeight);
                r = l + std::uniform_int_distribution<int>(1, kind < 7 ? 3 : 30)(random);
                b = t +
                    std::uniform_int_distribution<int>(1, kind < 7 || kind > 7 ? 2 : 20)(random);
                pixman_region32_union_rect(&added, &added, l, t, unsigned(r - l), unsigned(b - t));
                for (int y = std::max(t, 0); y < std::min(b, kScreenHeight); ++y)
                    for (int x = std::max(l, 0); x < std::min(r, kScreenWidth); ++x)
                        want[y * kScreenWidth + x] = true;
            }
            if (parts == 1)
                screen.AddDamage(l, t, r, b);
            else
                screen.AddDamage(&added);
            join(&added);
            pixman_region32_fini(&added);
        }
        auto* damage = const_cast<pixman_region32_t*>(screen.Damage());
        ASSERT_TRUE(pixman_region32_selfcheck(damage));
        bool any = false;
        for (int y = -2; y < kScreenHeight + 2; ++y)
            for (int x = -2; x < kScreenWidth + 2; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight;
                const bool expected = inside && want[y * kScreenWidth + x];
                ASSERT_EQ(expected, bool(pixman_region32_contains_point(damage, x, y, nullptr)))
                    << x << ", " << y;
                any |= expected;
            }
        ASSERT_EQ(any, screen.HasDamage());
        if (any) {
            ASSERT_TRUE(pixman_region32_equal(&reference, damage)) << "not pixman's boxes";
        }
        // What readers do with it: a copy into a new region is the same.
        pixman_region32_t copy;
        pixman_region32_init(&copy);
        ASSERT_TRUE(pixman_region32_copy(&copy, damage));
        ASSERT_TRUE(any ? pixman_region32_equal(&copy, damage) : !pixman_region32_not_empty(&copy));
        pixman_region32_fini(&copy);
        if (!any) {
            ASSERT_EQ(0, pixman_region32_n_rects(damage));
        }
    }
    pixman_region32_fini(&reference);
}

// A region added over damage that holds all of it already (a lens's inner outline over the
// stretch) leaves the damage as the union does, as does one reaching a pixel past it: taller
// boxes that run on over several of the damage's bands, or over a gap between them.
TEST_F(DamageTest, ARegionTheDamageHoldsOrAlmostHoldsLeavesItAsTheUnion) {
    Screen& screen = DeviceScreen();
    std::mt19937 random(7);
    const auto in = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    int held = 0, notHeld = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Damage of one-row boxes (a curved lens's strips) and taller ones.
        pixman_region32_t damage, added, want;
        pixman_region32_init(&damage);
        pixman_region32_init(&added);
        pixman_region32_init(&want);
        for (int i = in(1, 12); i > 0; --i)
            pixman_region32_union_rect(&damage, &damage, in(0, 50), in(0, 40), unsigned(in(1, 14)),
                                       unsigned(in(0, 1) ? 1 : in(1, 8)));
        // Parts of the damage's boxes, joined (so that they run over several bands), and
        // sometimes one of them a pixel larger on one side.
        int count = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(&damage, &count);
        for (int i = in(1, 6); i > 0; --i) {
            const pixman_box32_t& b = boxes[in(0, count - 1)];
            int x1 = in(b.x1, b.x2 - 1), y1 = in(b.y1, b.y2 - 1);
            int x2 = in(x1 + 1, b.x2), y2 = in(y1 + 1, b.y2);
            if (i == 1 && in(0, 1)) {
                const int side = in(0, 3);
                x1 -= side == 0;
                y1 -= side == 1;
                x2 += side == 2;
                y2 += side == 3;
            }
            pixman_region32_union_rect(&added, &added, x1, y1, unsigned(x2 - x1),
                                       unsigned(y2 - y1));
        }
        pixman_region32_intersect_rect(&want, &damage, 0, 0, kScreenWidth, kScreenHeight);
        pixman_region32_t inside;
        pixman_region32_init(&inside);
        pixman_region32_intersect_rect(&inside, &added, 0, 0, kScreenWidth, kScreenHeight);
        pixman_region32_t before;
        pixman_region32_init(&before);
        pixman_region32_copy(&before, &want);
        pixman_region32_union(&want, &want, &inside);
        (pixman_region32_equal(&before, &want) ? held : notHeld) += 1;
        screen.ClearDamage();
        screen.AddDamage(&damage);
        screen.AddDamage(&added);
        auto* got = const_cast<pixman_region32_t*>(screen.Damage());
        ASSERT_TRUE(pixman_region32_selfcheck(got));
        ASSERT_TRUE(pixman_region32_equal(&want, got));
        for (pixman_region32_t* r : {&damage, &added, &want, &inside, &before})
            pixman_region32_fini(r);
    }
    // Both outcomes were met often.
    EXPECT_GT(held, 500);
    EXPECT_GT(notHeld, 500);
}

}  // namespace
}  // namespace qv::gdi::test
