#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/time/DateTime.h"

namespace vg::GameOver {

// The paid-offers clock of the end-of-run screens: each tile offers one paid vehicle or costume
// that changes on a fixed clock ("collection-iap-timer-period" seconds, shifted by
// "collection-iap-timer-offset"), skipping items the player has, with a countdown to the change.
//
// Open seam: the panel's tiles (the collection tiles) and its layout come with the collection
// book; this holds the rotation and the slots the tiles show.
class IAPPanel {
public:
    static constexpr double kDefaultPeriodSeconds = 86400;
    static constexpr double kDefaultOffsetSeconds = 12000;

    struct Slot {
        int index = -1;  // into the slot's item list; -1 out of stock
        engine::DateTime date = engine::DateTime::MaxValue();  // when it changes; max: no countdown
        bool HasCountdown() const { return date != engine::DateTime::MaxValue(); }
    };

    // One slot's rotation over `items` items at `now` (local time). An empty list is out of stock
    // without a countdown; a period of 0 or less and a negative offset take the defaults.
    static Slot FillIapTimer(engine::DateTime now, int items, double period, double periodOffset,
                             const std::function<bool(int)>& validateIndex);

    // Every tile's slot: vehicle tiles first (each over its own block of the paid vehicles), then
    // costume tiles over the driver-0 paid costumes. Indices are into the whole lists.
    static std::vector<Slot> UpdateIapTimers(engine::DateTime now, int vehicleSlots, int costumeSlots, int paidVehicles,
                                             int paidCostumes, double period, double offset,
                                             const std::function<bool(int)>& vehicleOwned,
                                             const std::function<bool(int)>& costumeOwned);

    // The remote clock settings, with the panel's defaults for values the rotation cannot use.
    static double PeriodSetting();
    static double OffsetSetting();
};

}  // namespace vg::GameOver
