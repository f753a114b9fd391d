#include "store/IAPPanel.h"

#include <cmath>

#include "services/CloudSettings.h"

namespace vg::GameOver {

IAPPanel::Slot IAPPanel::FillIapTimer(engine::DateTime now, int items, double period, double periodOffset,
                                       const std::function<bool(int)>& validateIndex) {
    Slot slot;
    if (items <= 0) return slot;
    if (!(period > 0) || !std::isfinite(period)) period = kDefaultPeriodSeconds;
    if (!(periodOffset >= 0) || !std::isfinite(periodOffset)) periodOffset = kDefaultOffsetSeconds;

    engine::DateTime origin = engine::DateTime(0).AddSeconds(std::trunc(periodOffset));
    double t = (now - origin).TotalSeconds();
    double a = std::max(0.0, t / (items * period));
    double x = (a - std::floor(a)) * items;
    int c = std::min(static_cast<int>(std::floor(x)), items - 1);
    double u = x - c;

    int valid = 0;
    for (int i = 0; i < items; ++i)
        if (!validateIndex || validateIndex(i)) ++valid;

    int passed = 0;
    int found = -1;
    for (int k = 0; k < items; ++k) {
        int i = (c + k) % items;
        if (!validateIndex || validateIndex(i)) {
            found = i;
            break;
        }
        ++passed;
    }
    slot.index = found;
    if (valid == 1) return slot;  // the only item left: no countdown
    slot.date = now.AddSeconds(period * (1 + passed) - u * period);
    return slot;
}

std::vector<IAPPanel::Slot> IAPPanel::UpdateIapTimers(engine::DateTime now, int vehicleSlots, int costumeSlots,
                                                      int paidVehicles, int paidCostumes, double period, double offset,
                                                      const std::function<bool(int)>& vehicleOwned,
                                                      const std::function<bool(int)>& costumeOwned) {
    if (!(offset >= 0) || !std::isfinite(offset)) offset = kDefaultOffsetSeconds;
    std::vector<Slot> slots;
    int block = vehicleSlots > 0 ? paidVehicles / vehicleSlots : 0;
    for (int i = 0; i < vehicleSlots; ++i) {
        int first = i * block;
        Slot s = FillIapTimer(now, block, period, offset * (i + 1),
                              [&](int k) { return !(vehicleOwned && vehicleOwned(first + k)); });
        if (s.index >= 0) s.index += first;
        if (s.index >= paidVehicles) s.index = -1;
        slots.push_back(s);
    }
    for (int j = 0; j < costumeSlots; ++j) {
        Slot s = FillIapTimer(now, paidCostumes, period, offset * (vehicleSlots + j + 1),
                              [&](int k) { return !(costumeOwned && costumeOwned(k)); });
        if (s.index >= 0) s.index += j * (2 / costumeSlots);
        if (s.index >= paidCostumes) s.index = -1;  // the shift can pass the list's end
        slots.push_back(s);
    }
    return slots;
}

double IAPPanel::PeriodSetting() {
    double p = CloudSettings::GetFloat("collection-iap-timer-period", static_cast<float>(kDefaultPeriodSeconds));
    return p > 0 ? p : kDefaultPeriodSeconds;
}

double IAPPanel::OffsetSetting() {
    double o = CloudSettings::GetFloat("collection-iap-timer-offset", static_cast<float>(kDefaultOffsetSeconds));
    return o >= 0 ? o : kDefaultOffsetSeconds;
}

}  // namespace vg::GameOver
