// The paid-offers clock: which item a tile shows, skipping owned ones, its countdown, and the
// shapes of catalogue and settings that leave nothing to divide.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "store/IAPPanel.h"

using vg::GameOver::IAPPanel;

namespace {

// Feeds fixed moments to IAPPanel's static clock functions, so the results depend on no panel,
// store or real time. FillIapTimer is checked for a single tile, and UpdateIapTimers for a whole
// row, with the vehicle tiles first and the costume tiles after them. Both answer with slots: an
// index, which is -1 when the tile has nothing to sell, and a date that the tests read as the
// moment of the next change.
constexpr double P = 86400;

// A moment whose seconds since the clock's origin (year 1 plus the offset) are `t`.
engine::DateTime At(double t, double offset = 0) { return engine::DateTime(0).AddSeconds(offset + t); }

double SecondsLeft(const IAPPanel::Slot& s, engine::DateTime now) { return (s.date - now).TotalSeconds(); }

TEST(OffersPanelClock, ATileSkipsOwnedItemsAndCountsDownToItsChange) {
    engine::DateTime now = At(432000.0 * 1000 + 100000);
    // Five items of one day make a cycle of 432000 s, so the thousand whole cycles drop out and
    // 100000 s remain. That is 1.16 periods, so item 1 is due until 172800, which is 72800 s away.
    // The predicate answers true for an item that can still be sold.
    auto none = IAPPanel::FillIapTimer(now, 5, P, 0, [](int) { return true; });
    EXPECT_EQ(none.index, 1);
    EXPECT_NEAR(SecondsLeft(none, now), 72800, 1e-3);
    auto owned1 = IAPPanel::FillIapTimer(now, 5, P, 0, [](int i) { return i != 1; });
    // With item 1 taken, item 2 shows early but keeps its own end: 259200 - 100000 = 159200.
    EXPECT_EQ(owned1.index, 2);
    EXPECT_NEAR(SecondsLeft(owned1, now), 159200, 1e-3);
    auto wraps = IAPPanel::FillIapTimer(now, 5, P, 0, [](int i) { return i == 0 || i == 4; });
    EXPECT_EQ(wraps.index, 4);
}

TEST(OffersPanelClock, OneItemLeftHasNoCountdownAndAllOwnedIsOutOfStock) {
    engine::DateTime now = At(123456);
    auto last = IAPPanel::FillIapTimer(now, 4, P, 0, [](int i) { return i == 3; });
    EXPECT_EQ(last.index, 3);
    EXPECT_FALSE(last.HasCountdown());
    auto all = IAPPanel::FillIapTimer(now, 4, P, 0, [](int) { return false; });
    EXPECT_EQ(all.index, -1);
    ASSERT_TRUE(all.HasCountdown());
    // 123456 s lies 37056 s into its day, so the wait is 5 * 86400 - 37056 = 394944 s.
    double u = std::fmod(123456.0, P) / P;
    EXPECT_NEAR(SecondsLeft(all, now), 5 * P - u * P, 1e-3) << "(n + 1) periods less the part gone";
}

TEST(OffersPanelClock, CataloguesAndSettingsWithNothingToDivideGiveOutOfStockAndNoNaN) {
    engine::DateTime now = At(987654321);
    struct Case {
        const char* what;
        int vehicleSlots, costumeSlots, vehicles, costumes;
        double period, offset;
    } cases[] = {
        {"no paid vehicles", 1, 1, 0, 6, P, 12000},
        {"fewer vehicles than slots", 3, 1, 2, 6, P, 12000},
        {"no costumes", 1, 1, 5, 0, P, 12000},
        {"a zero period", 1, 1, 5, 6, 0, 12000},
        {"a negative period", 1, 1, 5, 6, -50, 12000},
        {"a NaN period", 1, 1, 5, 6, std::nan(""), 12000},
        {"a negative offset", 1, 1, 5, 6, P, -1},
        {"two costume tiles over one item", 1, 2, 5, 1, P, 12000},
    };
    for (const Case& c : cases) {
        // The empty predicates stand for a player who owns nothing, so an index of -1 here comes
        // from the counts or settings alone.
        auto slots = IAPPanel::UpdateIapTimers(now, c.vehicleSlots, c.costumeSlots, c.vehicles, c.costumes, c.period,
                                               c.offset, {}, {});
        ASSERT_EQ(slots.size(), static_cast<size_t>(c.vehicleSlots + c.costumeSlots)) << c.what;
        for (size_t i = 0; i < slots.size(); ++i) {
            const auto& s = slots[i];
            int limit = static_cast<int>(i) < c.vehicleSlots ? c.vehicles : c.costumes;
            EXPECT_TRUE(s.index == -1 || (s.index >= 0 && s.index < limit)) << c.what << " tile " << i << " " << s.index;
            if (s.HasCountdown()) {
                double left = SecondsLeft(s, now);
                EXPECT_TRUE(std::isfinite(left) && left > 0) << c.what << " tile " << i;
            }
            // An empty catalogue has no countdown, unlike a catalogue that is fully owned, which
            // gives -1 with one.
            if (limit == 0) {
                EXPECT_EQ(s.index, -1) << c.what;
                EXPECT_FALSE(s.HasCountdown()) << c.what;
            }
        }
    }
}

TEST(OffersPanelClock, VehicleTilesRotateOverTheirOwnBlocksAndEveryItemComesRound) {
    std::set<int> seen0, seen1;
    for (int day = 0; day < 6; ++day) {
        // Six vehicles over two tiles give blocks of three, so six days take each tile through its
        // block twice. The extra 100 s keep each sample clear of the moment of change.
        engine::DateTime now = At(day * P + 100, 12000);
        auto slots = IAPPanel::UpdateIapTimers(now, 2, 1, 6, 4, P, 12000, {}, {});
        ASSERT_EQ(slots.size(), 3u);
        seen0.insert(slots[0].index);
        seen1.insert(slots[1].index);
        EXPECT_GE(slots[2].index, 0);
    }
    EXPECT_EQ(seen0, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(seen1, (std::set<int>{3, 4, 5}));
}

}  // namespace
