#include "store/RewardedOffer.h"

#include "run/GameManager.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"

namespace vg {

bool RewardedOffer::IsAvailable() {
    if (available || show) return available && available() && show;
    return AdMediation::IsRewardedVideoAvailable();
}

bool RewardedOffer::Show(const std::string& placement, const std::string& rewardName, int amount, OnReward onReward,
                         std::function<void()> onClosed) {
    if (!IsAvailable()) return false;
    auto granted = std::make_shared<bool>(false);
    GameManager::MuteGame();
    auto play = show ? show
                     : [](const std::string& p, const std::string& r, int a, OnReward onR, std::function<void()> onC) {
                           AdMediation::ShowRewardedVideo(std::move(onR), std::move(onC), p, r, a);
                       };
    play(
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
