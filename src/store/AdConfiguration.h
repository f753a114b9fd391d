#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/time/DateTime.h"

namespace vg {

// Interstitial pacing: after each finished run the runs and the playing time since the last
// interstitial are counted against remotely tuned limits (stricter for a new save, none for the
// first interstitial of a process); the hub and the start screen then show a due interstitial
// with the game muted around it. Also the remote ad settings other ad parts read.
//
// A delay mark (a paid rewarded video, an app-open ad) cancels exactly one show attempt. The
// ads-off hook is asked both when an interstitial becomes due and again just before one shows,
// so a player who removed ads meanwhile sees none.
class AdConfiguration {
public:
    // Called every frame by the app root; the pacing has nothing to refresh per frame.
    static void Refresh() {}

    static inline bool banners = true;
    static inline int maximumSecondsFirstTime = 90, maximumGames = 5, maximumGamesFirstTime = 3, minimumSeconds = 0,
                      maximumSeconds = 90, minimumGames = 0, minimumMinutesOpenAd = 30;
    static inline bool interstitials = true, russianAdNetworkAllowed = true;
    static inline float adRewardPercentage = 0.25f, adInitialPercentage = 0.15f;
    static inline std::vector<int> ratePopUpRounds;

    // Hooks from the app root; Setup gives a missing one its default (nothing, ads on, process).
    static inline std::function<void()> muteGame, unmuteGame;
    static inline std::function<bool()> hasPaidToRemoveAds;  // the ads-off hook
    static inline std::function<bool()> shouldProcessAd;
    static void Setup(std::function<void()> mute, std::function<void()> unmute, std::function<bool()> hasPaid,
                      std::function<bool()> shouldProcess);
    static void HandleRemoteUpdate();

    // Pacing state.
    static inline bool isAgeRestricted = false;
    static inline bool delayInterstitial = false;
    static inline int gamesSinceAd = 0;
    static inline engine::TimeSpan timeSinceAd{};
    static inline engine::DateTime lastAdTime{};
    static inline bool firstAd = true;
    static inline bool firstTimePlayerAds = false;
    static inline bool bAdNext = false;

    static void SetFirstTimePlayerAds() { firstTimePlayerAds = true; }
    // How many delays were asked for in this process (the after-run popups' tests count them).
    static inline int delayRequests = 0;
    static void DelayInterstitialAd() {
        delayInterstitial = true;
        ++delayRequests;
    }
    static bool IsEligibleForAds() { return !isAgeRestricted; }
    static void ProcessInterstitial(bool bCompletedRun, bool forceNextAd);
    // Shows a due interstitial, muted, and ends when it has closed (at least 2 s of real time).
    static engine::Routine TryShowInterstitial();
    static void OnApplicationPause(bool pauseStatus);
    // Starts the interstitial loads (the network's start-up calls it).
    static void LoadInterstitial();

    // The ad overlay's text.
    static std::string GetAdsDebugText();

    static void ResetForTests();

private:
    static bool AdsOff() { return hasPaidToRemoveAds && hasPaidToRemoveAds(); }
    static void CountTime();
};

// The interstitial format of the ad network: load, show, the close signal and the retries.
class InterstitialAd {
public:
    static inline std::string interstitialAdUnitId;
    static inline bool adShowing = false;
    static inline bool adClosed = false;  // the close signal (auto-reset when tested)
    static inline bool failedToLoad = false;
    static inline int failedToLoadError = -1;
    static inline bool autoLoadNextAd = false;
    static inline bool loadingAdAlready = false;
    static inline int retryTime = 3;

    static void CallbacksSetup();
    static void LoadAd();
    static bool IsClosed();
    static bool IsLoaded();
    static bool ShowAd();
    static void CleanUp() {}
    static void ResetForTests();

private:
    static void Request();
    static void Failure(int error);
    static void RetryAdLoadAfterFailure();
};

}  // namespace vg
