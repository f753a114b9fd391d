#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vg {

// Interstitial pacing. For now the settings and hooks the start-up writes, and what the app root
// calls every frame; the pacing rules come with the ads.
class AdConfiguration {
public:
    // Called every frame by the app root; the pacing has nothing to refresh per frame.
    static void Refresh() {}

    static inline int maximumSecondsFirstTime = 0, maximumGames = 0, maximumGamesFirstTime = 0, minimumSeconds = 0,
                      maximumSeconds = 0;
    static inline float adRewardPercentage = 0, adInitialPercentage = 0;
    static inline std::vector<int> ratePopUpRounds;

    static inline std::function<void()> muteGame, unmuteGame;
    static inline std::function<bool()> hasPaidToRemoveAds;
    static inline std::function<bool()> shouldProcessAd;
    static void Setup(std::function<void()> mute, std::function<void()> unmute, std::function<bool()> hasPaid,
                      std::function<bool()> shouldProcess) {
        muteGame = std::move(mute);
        unmuteGame = std::move(unmute);
        hasPaidToRemoveAds = std::move(hasPaid);
        shouldProcessAd = std::move(shouldProcess);
    }
    // No interstitial follows at the next show attempt (after a rewarded video, an app-open ad or
    // an ad reward). Counted until the pacing takes the request.
    static inline int delayRequests = 0;
    static void DelayInterstitialAd() { ++delayRequests; }

    // The ad overlay's text.
    static std::string GetAdsDebugText() { return "ads: pacing " + std::to_string(maximumGames) + " games"; }
};

}  // namespace vg
