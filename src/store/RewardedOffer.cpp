/*
 * Passes a request for a rewarded video to the `show` hook, wrapping the caller's callbacks so
 * that muting, the one-time reward and the interstitial delay are handled here.
 */
#include "store/RewardedOffer.h"

#include "run/GameManager.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"

namespace vg {

bool RewardedOffer::MediationHasVideo() { return AdMediation::IsRewardedVideoAvailable(); }

void RewardedOffer::MediationShow(const std::string& placement, const std::string& rewardName, int amount,
                                  OnReward onReward, std::function<void()> onClosed) {
    AdMediation::ShowRewardedVideo(std::move(onReward), std::move(onClosed), placement, rewardName, amount);
}

// An empty hook counts as no video, since calling an empty std::function would throw.
bool RewardedOffer::IsAvailable() { return available && show && available(); }

bool RewardedOffer::Show(const std::string& placement, const std::string& rewardName, int amount, OnReward onReward,
                         std::function<void()> onClosed) {
    if (!IsAvailable()) return false;
    // Shared on the heap because the reward callback may be copied and called after Show has
    // returned; the copies see the same flag.
    auto granted = std::make_shared<bool>(false);
    // Comes before `show`, which may call onClosed before it returns.
    GameManager::MuteGame();
    show(
        placement, rewardName, amount,
        [granted, onReward = std::move(onReward)](const std::string& name, int answered) {
            if (*granted || answered <= 0) return;
            *granted = true;
            AdConfiguration::DelayInterstitialAd();
            if (onReward) onReward(name, answered);
        },
        [onClosed = std::move(onClosed)] {
            GameManager::UnmuteGame();
            if (onClosed) onClosed();
        });
    return true;
}

}  // namespace vg
