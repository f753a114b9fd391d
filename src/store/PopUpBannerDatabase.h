#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DataAssetInstance.h"
#include "engine/resources/DataAsset.h"

namespace vg {

// The after-run reward popups: each entry says for which run distances and after how many such
// runs it may appear, its priority, and what it grants (coins, the run's distance again, next-run
// power-up time). The database picks the entry to show after a run and grants an entry's reward.
// No screen of the game shows the chosen entry (nothing calls GetEligiblePopup); a presenter would
// call it after each run and ProcessReward when the player takes it.
class PopUpBannerDatabase : public engine::DataAsset {
public:
    enum RewardType { DoubleDistance = 0, Armor = 1, Shield = 2, LMG = 3, Missiles = 4 };

    struct PopupBanner {
        std::string label;
        std::vector<std::string> translationIDs;
        int translationIdIndex = 0;
        std::string iconURL;
        int priority = 0;  // smaller wins
        bool distanceGreater = true;
        float distance = 0;
        int totalRuns = 1;
        bool inARow = false;
        int coins = 0;
        std::vector<RewardType> rewardTypes;
        static void Describe(engine::Fields<PopupBanner>& f);
    };

    static void Describe(engine::Fields<PopUpBannerDatabase>& f);

    std::vector<PopupBanner> data;
    // A reward doubled the run's distance.
    static inline bool haveDoubledDistance = false;
    // Qualifying runs still needed per entry; made from the entries on first use.
    static inline std::vector<int> popupTracker;

    static std::shared_ptr<PopUpBannerDatabase> Instance() { return published.Get(); }
    static void Publish(const std::shared_ptr<PopUpBannerDatabase>& asset) { published.Set(asset); }

    // Counts the run against every entry and answers the eligible entry of smallest priority
    // (the first among equals), or none.
    std::optional<PopupBanner> GetEligiblePopup(float runDistance);
    std::vector<int> GetRewardConditions() const;
    // Grants an entry's reward for the run just ended. Does not save.
    static void ProcessReward(const PopupBanner& reward);

    // The power-up seconds of an ad reward.
    static constexpr int POWERUP_AD_REWARD_COUNT = 20;
    static constexpr int ARMOR_AD_REWARD = 3;

protected:
    void OnDestroy() override { published.Forget(this); }

private:
    static inline DataAssetInstance<PopUpBannerDatabase> published{"PopupDatabase"};
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::PopUpBannerDatabase::RewardType> {
    static constexpr std::array names{"DoubleDistance", "Armor", "Shield", "LMG", "Missiles"};
};
