#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DataAssetInstance.h"
#include "engine/resources/DataAsset.h"

namespace vg {

// The daily-login rewards, one per day of the login calendar, with an icon per reward kind; and
// the one place that grants a reward of this kind (the calendar and the rank rewards use it).
class DailyLoginData : public engine::DataAsset {
public:
    enum RewardType {
        Coins = 0,
        HeadStart = 1,
        Missiles = 2,
        MachineGun = 3,
        Shield = 4,
        CoinDoubler = 5,
        Revive = 6,
        HamsterBall = 7,
        Jetpack = 8,
        LowGravity = 9,
        Crate = 10,
        Armor = 11,
        TimeSlow = 12,
        PowerupDuration = 13,
    };
    struct Reward {
        RewardType type = Coins;
        int amount = 0;
        static void Describe(engine::Fields<Reward>& f);
    };
    struct RewardIcon {
        RewardType type = Coins;
        std::string icon;  // sprite resource path
        static void Describe(engine::Fields<RewardIcon>& f);
    };

    static void Describe(engine::Fields<DailyLoginData>& f);

    std::vector<Reward> data;
    std::vector<RewardIcon> icons;

    static std::shared_ptr<DailyLoginData> Instance() { return published.Get(); }

    // The reward of a day of the table; none past its end.
    std::optional<Reward> GetData(int index) const;
    // The icon of the first entry of that type; empty when none.
    std::string GetIcon(RewardType type) const;
    // The type a spreadsheet text names; Shield for any text outside the table.
    static RewardType GetRewardFromString(const std::string& text);
    void UpdateRewardFromSheet(int index, const std::string& text, int amount);

    // Grants a reward; types outside the enumeration do nothing. Does not save.
    static void ApplyReward(RewardType type, int amount);

protected:
    void OnDestroy() override { published.Forget(this); }

private:
    static inline DataAssetInstance<DailyLoginData> published{"Collections/DailyLoginData"};
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::DailyLoginData::RewardType> {
    static constexpr std::array names{"Coins",      "HeadStart",   "Missiles",   "MachineGun", "Shield",
                                      "CoinDoubler", "Revive",     "HamsterBall", "Jetpack",   "LowGravity",
                                      "Crate",      "Armor",       "TimeSlow",   "PowerupDuration"};
};
