/*
 * Decides when an interstitial is due, shows it with the game muted, and keeps the next one
 * loading. ProcessInterstitial latches bAdNext from the counted runs and time; TryShowInterstitial
 * acts on that mark, calls InterstitialAd::ShowAd and then polls InterstitialAd::IsClosed until it
 * may unmute. Network callbacks record a close or failure in static flags, and IsClosed consumes
 * them on the next poll, so a close takes effect there and not in the callback. Setup installs the
 * hooks and pulls the remote limits, which are read again on each settings refresh.
 */
#include "store/AdConfiguration.h"

#include <cstdio>
#include <sstream>

#include "core/Global.h"
#include "core/TavrelConnectivity.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/ads/AdNetwork.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdMediation.h"
#include "store/AdsDebugger.h"
#include "store/BannerAd.h"

namespace vg {

namespace {
platform::AdNetwork& Network() { return platform::Services::Get<platform::AdNetwork>(); }
// Holds the interstitial callbacks' subscriptions for as long as they are wanted. An empty list
// also tells LoadAd that the callbacks are not set up yet.
std::vector<engine::Subscription>& Subscriptions() {
    static std::vector<engine::Subscription> subscriptions;
    return subscriptions;
}
engine::Subscription remoteUpdates;
// Until this is true lastAdTime holds no real moment, and subtracting it from the current time
// would add a meaningless span to timeSinceAd.
bool lastAdTimeSet = false;
engine::DateTime Now() { return engine::WallClock::UtcNow(); }
}  // namespace

void AdConfiguration::Setup(std::function<void()> mute, std::function<void()> unmute, std::function<bool()> hasPaid,
                            std::function<bool()> shouldProcess) {
    // A missing hook takes its default: nothing to mute, ads on, every ad processed.
    muteGame = mute ? std::move(mute) : [] {};
    unmuteGame = unmute ? std::move(unmute) : [] {};
    hasPaidToRemoveAds = hasPaid ? std::move(hasPaid) : [] { return false; };
    shouldProcessAd = shouldProcess ? std::move(shouldProcess) : [] { return true; };
    if (!lastAdTimeSet) {
        lastAdTime = Now();
        lastAdTimeSet = true;
    }
    // Subscribing covers later refreshes; the direct call after it applies the values the settings
    // hold now, without waiting for the next refresh.
    remoteUpdates = CloudSettings::onRefresh.Subscribe([] { HandleRemoteUpdate(); });
    HandleRemoteUpdate();
}

// Each current value is passed as its own fallback, so a key without a remote value leaves the
// setting as it was.
void AdConfiguration::HandleRemoteUpdate() {
    banners = CloudSettings::GetBoolean("ads-banners", banners);
    interstitials = CloudSettings::GetBoolean("ads-interstitials", interstitials);
    maximumGames = CloudSettings::GetInt("ads-maximum_games", maximumGames);
    maximumGamesFirstTime = CloudSettings::GetInt("ads-maximum_games_first_time", maximumGamesFirstTime);
    maximumSeconds = CloudSettings::GetInt("ads-maximum_seconds", maximumSeconds);
    maximumSecondsFirstTime = CloudSettings::GetInt("ads-maximum_seconds_first_time", maximumSecondsFirstTime);
    minimumGames = CloudSettings::GetInt("ads-minimum_games", minimumGames);
    minimumSeconds = CloudSettings::GetInt("ads-minimum_seconds", minimumSeconds);
    minimumMinutesOpenAd = CloudSettings::GetInt("ads-minimum_minutes_open_ad", minimumMinutesOpenAd);
    adRewardPercentage = CloudSettings::GetFloat("ads-ad_reward_percentage", adRewardPercentage);
    adInitialPercentage = CloudSettings::GetFloat("ads-ad_percentage", adInitialPercentage);
    russianAdNetworkAllowed = CloudSettings::GetBoolean("ads-russian_ad_network_allowed", russianAdNetworkAllowed);
    // Whole numbers separated by commas; anything else keeps the rounds as they are.
    std::string rounds = CloudSettings::GetString("popup_increments", "");
    if (!rounds.empty()) {
        std::vector<int> parsed;
        std::stringstream in(rounds);
        std::string part;
        bool ok = true;
        // The list is taken whole or not at all. "3, 5 ,8" gives 3, 5, 8, since stoi skips leading
        // blanks and the search from `used` allows trailing ones. "3,5x" fails on the x, while
        // "3,,5" and a number too large for int make stoi throw.
        while (ok && std::getline(in, part, ',')) {
            size_t used = 0;
            try {
                int v = std::stoi(part, &used);
                ok = used == part.size() || part.find_first_not_of(' ', used) == std::string::npos;
                parsed.push_back(v);
            } catch (...) {
                ok = false;
            }
        }
        if (ok && !parsed.empty()) ratePopUpRounds = parsed;
    }
    BannerAd::Refresh();
}

// Adds only the stretch since the last call and moves the mark on, so frequent calls never count a
// second twice: calls at 10 s and 25 s add 15 s the second time.
void AdConfiguration::CountTime() {
    if (!lastAdTimeSet) {
        lastAdTime = Now();
        lastAdTimeSet = true;
    }
    engine::DateTime now = Now();
    timeSinceAd = timeSinceAd + (now - lastAdTime);
    lastAdTime = now;
}

// Runs and time are counted even while ads are off or the ad is delayed, so the limits are
// measured from the last interstitial shown and not from the last check.
void AdConfiguration::ProcessInterstitial(bool bCompletedRun, bool forceNextAd) {
    if (bCompletedRun) ++gamesSinceAd;
    CountTime();
    // The first-time limits win over firstAd. With the defaults a new save waits for 3 runs or 90
    // s; otherwise the first ad has limits of 0, which any count meets, and later ones wait for 5
    // runs or 90 s.
    int games = firstTimePlayerAds ? maximumGamesFirstTime : firstAd ? 0 : maximumGames;
    int seconds = firstTimePlayerAds ? maximumSecondsFirstTime : firstAd ? 0 : maximumSeconds;
    if (AdsOff()) {
        bAdNext = false;
        return;
    }
    bool process = !shouldProcessAd || shouldProcessAd();
    double counted = static_cast<double>(timeSinceAd.ticks) / engine::TimeSpan::kTicksPerSecond;
    // Once set, the mark survives later calls until an ad shows or ads are off. A delay or a
    // refusing shouldProcessAd stops only the limits from setting it; forceNextAd passes both.
    bAdNext = bAdNext || forceNextAd || (!delayInterstitial && process && (gamesSinceAd >= games || counted >= seconds));
}

engine::Routine AdConfiguration::TryShowInterstitial() {
    if (isAgeRestricted) co_return;
    if (AdsOff()) bAdNext = false;
    // ShowAd runs only for a due, undelayed ad, so its skip analytics cover real attempts alone.
    // When nothing shows, bAdNext and the counters stay, and the next attempt tries again; only
    // the delay is used up.
    if (!bAdNext || delayInterstitial || !InterstitialAd::ShowAd()) {
        delayInterstitial = false;
        co_return;
    }
    firstAd = false;
    firstTimePlayerAds = false;
    bAdNext = false;
    gamesSinceAd = 0;
    timeSinceAd = {};
    if (muteGame) muteGame();
    // A close arriving during this wait is not lost: adClosed stays set until IsClosed reads it,
    // and if another caller reads it first, adShowing is already false and the loop still ends.
    co_await engine::RealSeconds{2};
    while (!InterstitialAd::IsClosed()) co_await engine::NextFrame{};
    if (unmuteGame) unmuteGame();
    delayInterstitial = false;
}

// Time in the background is left out. Pausing banks the time played so far, and resuming only
// moves the mark: 40 s of play, 10 minutes away and 5 s more count as 45 s.
void AdConfiguration::OnApplicationPause(bool pauseStatus) {
    if (pauseStatus) CountTime();
    lastAdTime = Now();
    lastAdTimeSet = true;
}

void AdConfiguration::LoadInterstitial() { InterstitialAd::LoadAd(); }

std::string AdConfiguration::GetAdsDebugText() {
    // Minutes wrap at the hour, as no hours are printed: 3725 s reads m2::s5.
    long long totalSeconds = timeSinceAd.ticks / engine::TimeSpan::kTicksPerSecond;
    return "runs = " + std::to_string(maximumGames) + "(" + std::to_string(maximumGamesFirstTime) + ")\n" +
           "gamesSinceAd = " + std::to_string(gamesSinceAd) + "\n" + "time = " + std::to_string(maximumSeconds) + "(" +
           std::to_string(maximumSecondsFirstTime) + ")\n" + "timeSinceAd = m" + std::to_string(totalSeconds / 60 % 60) +
           "::s" + std::to_string(totalSeconds % 60) + "\n" + "showAdNow = " + (bAdNext ? "True" : "False");
}

void AdConfiguration::ResetForTests() {
    remoteUpdates = {};
    banners = true;
    maximumSecondsFirstTime = 90;
    maximumGames = 5;
    maximumGamesFirstTime = 3;
    maximumSeconds = 90;
    minimumSeconds = minimumGames = 0;
    minimumMinutesOpenAd = 30;
    ratePopUpRounds.clear();
    // Empty hooks are valid here, because each use tests for one before calling it.
    muteGame = unmuteGame = nullptr;
    hasPaidToRemoveAds = shouldProcessAd = nullptr;
    isAgeRestricted = delayInterstitial = firstTimePlayerAds = bAdNext = false;
    firstAd = true;
    gamesSinceAd = 0;
    timeSinceAd = {};
    lastAdTime = Now();
    lastAdTimeSet = true;
    InterstitialAd::ResetForTests();
}

// ---- the interstitial format ----

void InterstitialAd::CallbacksSetup() {
    auto& n = Network().interstitial;
    auto& subs = Subscriptions();
    // Dropping the old subscriptions first keeps a repeated setup from handling every event twice.
    subs.clear();
    subs.push_back(n.onLoaded.Subscribe([](const platform::AdInfo&) {
        loadingAdAlready = false;
        retryTime = 3;
    }));
    subs.push_back(n.onLoadFailed.Subscribe([](const std::string&, const platform::AdError& e) {
        Failure(e.code);
        RetryAdLoadAfterFailure();
    }));
    subs.push_back(n.onDisplayFailed.Subscribe([](const platform::AdInfo&, const platform::AdError& e) {
        Failure(e.code);
        RetryAdLoadAfterFailure();
    }));
    subs.push_back(n.onHidden.Subscribe([](const platform::AdInfo&) {
        loadingAdAlready = false;
        autoLoadNextAd = true;
        // The next load starts right away, but loadingAdAlready must be cleared first or Request
        // would return without loading.
        Request();
        if (adShowing) adClosed = true;
        AdMediation::EndEmergencyAdOver();
    }));
}

void InterstitialAd::LoadAd() {
    // _Init leads back here through LoadAllAds once the network is initialised, so this call has
    // nothing more to do. _Init sets bNetworkStarted before that, which keeps the two from calling
    // each other endlessly.
    if (!AdMediation::bNetworkStarted) {
        AdMediation::_Init();
        return;
    }
    if (AdMediation::isAgeRestricted) return;
    if (Subscriptions().empty()) CallbacksSetup();
    if (IsClosed()) {
        if (IsLoaded()) return;
        failedToLoad = false;
        Request();
        return;
    }
    // An ad is still open; IsClosed does this load when it sees the close.
    autoLoadNextAd = true;
}

void InterstitialAd::Request() {
    if (loadingAdAlready || interstitialAdUnitId.empty()) return;
    Network().LoadInterstitial(interstitialAdUnitId);
    loadingAdAlready = true;
}

// Testing also changes state: the first call after a close signal ends the showing and starts a
// postponed load. The flags are cleared before LoadAd because LoadAd calls IsClosed again and must
// find nothing showing.
bool InterstitialAd::IsClosed() {
    if (!adShowing) return true;
    if (!adClosed) return false;
    adClosed = false;
    adShowing = false;
    failedToLoad = false;
    if (autoLoadNextAd) {
        autoLoadNextAd = false;
        LoadAd();
    }
    return true;
}

bool InterstitialAd::IsLoaded() {
    return !interstitialAdUnitId.empty() && AdMediation::bNetworkStarted && !AdMediation::isAgeRestricted &&
           Network().IsInterstitialReady(interstitialAdUnitId);
}

bool InterstitialAd::ShowAd() {
    // Both are evaluated up front so that the debug text can name both reasons. IsClosed goes
    // first, since it may finish the previous ad.
    bool closed = IsClosed();
    bool loaded = IsLoaded();
    if (closed && loaded) {
        // A close signalled while nothing showed (a failed load) belongs to no ad: this one
        // starts unclosed.
        adClosed = false;
        Network().ShowInterstitial(interstitialAdUnitId);
        AdMediation::StartEmergencyAdOver([] {
            Failure(-2);
            RetryAdLoadAfterFailure();
        });
        adShowing = true;
        Analytics::AdvertisingEvent("Interstitial", "Shown");
        Analytics::InterstitialAdSuccess();
        AdsDebugger::lastInterResult = "";
        return true;
    }
    std::string why = "ShowAd() skipped because ";
    if (!closed) why += "Ad already open ";
    if (!loaded) why += "Ad Not loaded";
    AdsDebugger::lastInterResult = why;
    std::string result = failedToLoad ? "LoadFailure (" + std::to_string(failedToLoadError) + ") " : "NotShown ";
    if (TavrelConnectivity::Reachable()) {
        // The result text is copied into the callback, which may run after this call has returned.
        TavrelConnectivity::PingTest([result](bool ok) {
            Analytics::AdvertisingEvent("Interstitial", result + (ok ? "Online" : "Offline"));
        });
    } else {
        Analytics::AdvertisingEvent("Interstitial", result + "Offline");
    }
    return false;
}

// Serves failed loads, failed displays and the touch escape alike. Clearing loadingAdAlready lets
// the retry send a new request.
void InterstitialAd::Failure(int error) {
    autoLoadNextAd = true;
    failedToLoad = true;
    loadingAdAlready = false;
    failedToLoadError = error;
    // Only an interstitial on screen is closed by a failure; a signal left from a failed load
    // would close the next one as soon as it shows.
    if (adShowing) adClosed = true;
    AdMediation::EndEmergencyAdOver();
}

void InterstitialAd::RetryAdLoadAfterFailure() {
    // Real seconds: the game's clock stands still while an ad mutes it.
    if (!TavrelConnectivity::Reachable()) {
        Global::After(engine::RealSeconds{30}, [] { LoadAd(); });
        return;
    }
    TavrelConnectivity::PingTest([](bool ok) {
        // Online the wait is the current step and the next one doubles: from 12 it waits 12 s and
        // stores 24, then waits 24 s and stores 30, as 48 passes the cap. A failed ping waits 30 s
        // but advances the step too. A successful load sets it back to 3.
        int delay = ok ? retryTime : 30;
        retryTime = retryTime * 2 >= 30 ? 30 : retryTime * 2;
        Global::After(engine::RealSeconds{static_cast<float>(delay)}, [] { LoadAd(); });
    });
}

void InterstitialAd::ResetForTests() {
    // The emptied list makes the next LoadAd subscribe the callbacks again.
    Subscriptions().clear();
    adShowing = adClosed = failedToLoad = autoLoadNextAd = loadingAdAlready = false;
    failedToLoadError = -1;
    retryTime = 3;
}

}  // namespace vg
