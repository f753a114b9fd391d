#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vg {

// The convention every rewarded-video caller follows, in one place: the ad is offered only while
// a video is available, the game is muted just before it shows and unmuted when it closes, the
// reward is granted only for an amount above 0 and at most once per show, and a granted reward
// holds back the next interstitial.
//
// The videos come from AdMediation; tests and tools may answer through `available` and `show`
// instead.
class RewardedOffer {
public:
    using OnReward = std::function<void(const std::string& rewardName, int amount)>;

    // Ad mediation's own answers.
    static bool MediationHasVideo();
    static void MediationShow(const std::string& placement, const std::string& rewardName, int amount, OnReward onReward,
                              std::function<void()> onClosed);

    static inline std::function<bool()> available = &RewardedOffer::MediationHasVideo;
    static inline std::function<void(const std::string& placement, const std::string& rewardName, int amount,
                                      OnReward onReward, std::function<void()> onClosed)>
        show = &RewardedOffer::MediationShow;

    static bool IsAvailable();
    // False (and nothing happens) when no video is available.
    static bool Show(const std::string& placement, const std::string& rewardName, int amount, OnReward onReward,
                     std::function<void()> onClosed = {});

    static void ResetForTests() {
        available = &RewardedOffer::MediationHasVideo;
        show = &RewardedOffer::MediationShow;
    }
};

}  // namespace vg
