/*
 * Picks the reward popup for a finished run and pays out what it grants. GetEligiblePopup lowers a
 * countdown for each entry the run qualifies for and returns a copy of the winner, which
 * ProcessReward turns into coins, distance and ability time. The countdowns are static, so they
 * belong to the program rather than to one loaded database.
 */
#include "store/PopUpBannerDatabase.h"

#include <glm/vec3.hpp>

#include "data/GameData.h"
#include "run/VehicleAbilityManager.h"
#include "store/AdConfiguration.h"
#include "ui/CoinBlinger.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(PopUpBannerDatabase, "PopUpBannerDatabase");

void PopUpBannerDatabase::PopupBanner::Describe(engine::Fields<PopupBanner>& f) {
    f.Field("label", &PopupBanner::label);
    f.Field("translationIDs", &PopupBanner::translationIDs);
    f.Field("translationIdIndex", &PopupBanner::translationIdIndex);
    f.Field("iconURL", &PopupBanner::iconURL);
    f.Field("priority", &PopupBanner::priority);
    f.Field("distanceGreater", &PopupBanner::distanceGreater);
    f.Field("distance", &PopupBanner::distance);
    f.Field("totalRuns", &PopupBanner::totalRuns);
    f.Field("inARow", &PopupBanner::inARow);
    f.Field("coins", &PopupBanner::coins);
    f.Field("rewardTypes", &PopupBanner::rewardTypes);
}

void PopUpBannerDatabase::Describe(engine::Fields<PopUpBannerDatabase>& f) { f.Field("data", &PopUpBannerDatabase::data); }

// Gives the starting counts in the order of the entries, because the tracker is matched to them by
// index.
std::vector<int> PopUpBannerDatabase::GetRewardConditions() const {
    std::vector<int> runs;
    runs.reserve(data.size());
    for (const PopupBanner& entry : data) runs.push_back(entry.totalRuns);
    return runs;
}

std::optional<PopUpBannerDatabase::PopupBanner> PopUpBannerDatabase::GetEligiblePopup(float runDistance) {
    // A database changed under the counters (a new asset) starts them again.
    if (popupTracker.size() != data.size()) popupTracker = GetRewardConditions();
    const PopupBanner* best = nullptr;
    for (size_t i = 0; i < data.size(); ++i) {
        const PopupBanner& entry = data[i];
        // Both comparisons include the limit: with a distance of 500, a run of exactly 500
        // qualifies either way.
        bool qualifies = entry.distanceGreater ? runDistance >= entry.distance : runDistance <= entry.distance;
        if (qualifies) {
            popupTracker[i] -= 1;
            if (popupTracker[i] <= 0) {
                // The count restarts even when an entry of smaller priority wins this run. With
                // totalRuns 3 an entry is due on its 3rd qualifying run; if it loses then, it is
                // next due on the 6th.
                popupTracker[i] = entry.totalRuns;
                if (!best || entry.priority < best->priority) best = &entry;
            }
        } else if (entry.inARow) {
            // Only inARow entries lose their progress on a run that does not qualify; the others
            // keep their count.
            popupTracker[i] = entry.totalRuns;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

void PopUpBannerDatabase::ProcessReward(const PopupBanner& reward) {
    AdConfiguration::DelayInterstitialAd();
    if (reward.coins > 0) {
        GameData::AddCoinsByAd(reward.coins);
        CoinBlinger::SpawnBling(glm::vec3(0), reward.coins, false);
    }
    for (RewardType type : reward.rewardTypes) {
        switch (type) {
            case DoubleDistance:
                // Reads the distance at the moment of the call, so the reward has to be granted
                // before travelledDistance changes for another run.
                GameData::AddDistanceFromAds(GameData::travelledDistance);
                haveDoubledDistance = true;
                break;
            case Armor: VehicleAbilityManager::SetAdDuration(Vehicle::Armor, ARMOR_AD_REWARD); break;
            case Shield: VehicleAbilityManager::SetAdDuration(Vehicle::Shield, POWERUP_AD_REWARD_COUNT); break;
            case LMG: VehicleAbilityManager::SetAdDuration(Vehicle::LMG, POWERUP_AD_REWARD_COUNT); break;
            case Missiles: VehicleAbilityManager::SetAdDuration(Vehicle::Missiles, POWERUP_AD_REWARD_COUNT); break;
        }
    }
}

}  // namespace vg
