/*
 * Starts the ad network once per process and turns its rewarded-video events into answers for one
 * pending caller. _Init subscribes the callbacks, and initialisation leads to LoadAllAds.
 * ShowRewardedVideo stores the request in static fields; after that the network's reward, the
 * start time-out, the wait after a close and the touch escape compete to answer it, and the first
 * one empties the stored callback so the others find nothing to call. The touch escape is a single
 * slot on the component instance, shared with the interstitials, and works only while an instance
 * exists.
 */
#include "store/AdMediation.h"

#include "core/Global.h"
#include "core/TavrelConnectivity.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/routine/Routine.h"
#include "engine/scene/ComponentType.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/ads/AdNetwork.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/AgeEntry.h"
#include "store/BannerAd.h"

namespace vg {

void AdMediation::Describe(engine::Fields<AdMediation>& f) { f.Operation("ShowDebugger", &AdMediation::ShowDebugger); }

ENGINE_REGISTER_COMPONENT(AdMediation, "AdMediation");

namespace {
platform::AdNetwork& Network() { return platform::Services::Get<platform::AdNetwork>(); }
std::vector<engine::Subscription>& Subscriptions() {
    static std::vector<engine::Subscription> subscriptions;
    return subscriptions;
}
engine::RoutineHandle timeoutRoutine, lateRewardRoutine;
}  // namespace

void AdMediation::Awake() {
    instance = this;
    ++started;
    _Init();
}

void AdMediation::OnDestroy() {
    // A newer instance may have taken the slot in its Awake and must keep it.
    if (instance == this) instance = nullptr;
}

void AdMediation::_Init() {
    if (bNetworkStarted) return;
    // Set before the age check, so a restricted player counts as started too and later calls, such
    // as those from InterstitialAd::LoadAd, do not repeat the check.
    bNetworkStarted = true;
    // Players aged 1 to 15 get no ad network at all. Only the outcome is logged, never the age.
    if (AgeEntry::AdsRestricted()) {
        isAgeRestricted = true;
        AdConfiguration::isAgeRestricted = true;
        engine::LogInfo("ads: restricted for this player; no ad network started");
        return;
    }
    InterstitialAd::CallbacksSetup();
    SetupCallbacks();
    auto& network = Network();
    // Subscribed before Initialise is called, so the event cannot be missed. A network that is
    // already up will not announce it again, hence the direct call in the other branch.
    Subscriptions().push_back(network.onInitialised.Subscribe([] { LoadAllAds(); }));
    if (!network.IsInitialised()) network.Initialise();
    else LoadAllAds();
}

void AdMediation::SetupCallbacks() {
    auto& n = Network().rewarded;
    auto& subs = Subscriptions();
    subs.push_back(n.onDisplayed.Subscribe([](const platform::AdInfo&) {
        // On screen: the start time-out is over; a touch reaching the game later means the ad is
        // no longer on top.
        bShouldTimeOut = false;
        StartEmergencyAdOver([] {
            RewardVideoClosed();
            AnswerNoReward(nullptr);
        });
    }));
    subs.push_back(n.onReceivedReward.Subscribe([](const platform::AdInfo&, const platform::AdReward&) {
        // The caller's own reward, whatever the network reports; at most once per request.
        RewardAnswer answer = std::move(rewardVideoResultCallback);
        rewardVideoResultCallback = nullptr;
        if (answer) answer(_rewardName, _rewardAmount);
        Analytics::AdvertisingEvent("rewardVideo", std::string(kNetworkTag) + "Reward" + _rewardName +
                                                        std::to_string(_rewardAmount));
        Analytics::RewardAdSuccess(_placementName);
    }));
    subs.push_back(n.onHidden.Subscribe([](const platform::AdInfo&) {
        _LoadAd();
        RewardVideoClosed();
        // A reward that came before the close has already emptied the callback, so no wait is
        // needed. Otherwise the caller hears of the close now and gets its reward, or NoReward,
        // within the wait that follows.
        if (rewardVideoResultCallback && Global::instance) {
            Global::instance->StopRoutine(lateRewardRoutine);
            lateRewardRoutine = Global::instance->StartRoutine(WaitForVideoAdReward());
        }
    }));
    // The caller is not answered here. As long as onDisplayed has not cleared bShouldTimeOut,
    // ShowRewardAdTimeout still gives it the close and NoReward.
    subs.push_back(n.onDisplayFailed.Subscribe([](const platform::AdInfo&, const platform::AdError&) { _LoadAd(); }));
    subs.push_back(n.onLoadFailed.Subscribe([](const std::string&, const platform::AdError&) { RetryAdLoadAfterFailure(); }));
}

void AdMediation::LoadAllAds() {
    AdConfiguration::LoadInterstitial();
    _LoadAd();
    BannerAd::LoadAd();
}

void AdMediation::_LoadAd() {
    if (rewardedUnit.empty() || isAgeRestricted) return;
    Network().LoadRewarded(rewardedUnit);
}

// Checks AdConfiguration's age flag as well as this class's own; _Init sets both together.
bool AdMediation::IsRewardedVideoAvailable() { return AdConfiguration::IsEligibleForAds() && _IsRewardedVideoAvailable(); }

bool AdMediation::_IsRewardedVideoAvailable() {
    if (rewardedUnit.empty() || !bNetworkStarted || isAgeRestricted) return false;
    if (!Network().IsRewardedReady(rewardedUnit)) return false;
    // Seeing a ready ad is what ends the back-off, so this query also resets the retry step.
    retryTime = kRetryFirst;
    return true;
}

void AdMediation::ShowRewardedVideo(RewardAnswer onReward, CloseAnswer onClosed, const std::string& placementName,
                                    const std::string& rewardName, int rewardAmount) {
    if (isAgeRestricted || AdConfiguration::isAgeRestricted) {
        if (onClosed) onClosed();
        return;
    }
    // One request at a time: a second caller while one is pending is answered at once (closed,
    // no reward) and the first keeps its answers.
    if (rewardVideoResultCallback || rewardVideoClosedCallback) {
        if (onClosed) onClosed();
        if (onReward) onReward(kNoReward, 0);
        return;
    }
    rewardVideoResultCallback = std::move(onReward);
    rewardVideoClosedCallback = std::move(onClosed);
    _rewardAmount = rewardAmount;
    _rewardName = rewardName;
    _placementName = placementName;
    bShouldTimeOut = true;
    if (Global::instance) {
        // Routines of an earlier request act on the same static fields. An old time-out could cut
        // this request short, and an old late-reward wait could answer it with NoReward.
        Global::instance->StopRoutine(timeoutRoutine);
        Global::instance->StopRoutine(lateRewardRoutine);
        timeoutRoutine = Global::instance->StartRoutine(ShowRewardAdTimeout());
    }
    // With no ad ready nothing is shown and no error is returned; the time-out started above
    // answers the caller after about 8 s. The callbacks are stored before this call, so an event
    // raised during it finds them.
    if (_IsRewardedVideoAvailable()) Network().ShowRewarded(rewardedUnit, placementName);
}

engine::Routine AdMediation::ShowRewardAdTimeout() {
    co_await engine::RealSeconds{kStartTimeout};
    // One more frame gives an onDisplayed arriving just at the limit the chance to clear the flag.
    co_await engine::NextFrame{};
    if (!bShouldTimeOut) co_return;
    bShouldTimeOut = false;
    RewardVideoClosed();
    AnswerNoReward(kTimeoutTag);
}

engine::Routine AdMediation::WaitForVideoAdReward() {
    co_await engine::RealSeconds{kLateRewardWait};
    AnswerNoReward(kNetworkTag);
}

// Does nothing once the request has been answered, so each path that ends a video may call it. A
// null tag answers without an analytics event.
void AdMediation::AnswerNoReward(const char* tag) {
    RewardAnswer answer = std::move(rewardVideoResultCallback);
    rewardVideoResultCallback = nullptr;
    if (!answer) return;
    answer(kNoReward, 0);
    if (tag) Analytics::AdvertisingEvent("rewardVideo", std::string(tag) + kNoReward);
}

void AdMediation::RewardVideoClosed() {
    // The field is emptied before the call, so a second close signal finds nothing and the
    // callback may itself change the field. A moved-from std::function has no specified content,
    // hence the explicit nullptr.
    CloseAnswer answer = std::move(rewardVideoClosedCallback);
    rewardVideoClosedCallback = nullptr;
    if (answer) answer();
    EndEmergencyAdOver();
}

// A later call replaces the earlier action and restarts the delay.
void AdMediation::StartEmergencyAdOver(std::function<void()> onEmergency) {
    if (!instance) return;
    instance->OnEmergency = std::move(onEmergency);
    instance->inputCheck = true;
    instance->timeShouldCheckInput = engine::WallClock::UtcNow() + engine::TimeSpan::FromSeconds(kEscapeAfter);
}

void AdMediation::EndEmergencyAdOver() {
    // The stored action stays but cannot run, as Update returns while inputCheck is false.
    if (instance) instance->inputCheck = false;
}

void AdMediation::Update() {
    if (!inputCheck) return;
    // A touch, or a mouse press on the desktop, reaching the game: the ad is no longer on top.
    bool touched = engine::Input::TouchCount() > 0 || engine::Input::GetMouseButtonDown(0);
    // Touches during the first second are ignored: for an ad shown at 0 s, a tap at 0.5 s does
    // nothing and one at 1.2 s runs the action.
    if (timeShouldCheckInput < engine::WallClock::UtcNow() && touched) {
        // Taken out and disarmed before it runs, because the action calls back into
        // EndEmergencyAdOver and may lead to a new StartEmergencyAdOver, whose settings must not
        // be overwritten afterwards.
        std::function<void()> action = std::move(OnEmergency);
        OnEmergency = nullptr;
        inputCheck = false;
        if (action) action();
    }
}

void AdMediation::RetryAdLoadAfterFailure() {
    // Real seconds: the game's clock stands still while paused or muted around an ad.
    if (!TavrelConnectivity::Reachable()) {
        Global::After(engine::RealSeconds{static_cast<float>(kRetryMax)}, [] { _LoadAd(); });
        return;
    }
    TavrelConnectivity::PingTest([](bool ok) {
        // A failed ping waits the full 30 s yet still doubles the step: after two of them from 3,
        // the next online failure waits 12 s.
        int delay = ok ? retryTime : kRetryMax;
        retryTime = retryTime * 2 >= kRetryMax ? kRetryMax : retryTime * 2;
        Global::After(engine::RealSeconds{static_cast<float>(delay)}, [] { _LoadAd(); });
    });
}

void AdMediation::ShowDebugger() { Network().ShowDebugger(); }

void AdMediation::ResetForTests() {
    // Dropping the subscriptions also allows _Init to add them afresh. AdConfiguration keeps its
    // own age flag, which its own ResetForTests clears.
    Subscriptions().clear();
    instance = nullptr;
    started = 0;
    bNetworkStarted = false;
    isAgeRestricted = false;
    rewardVideoResultCallback = nullptr;
    rewardVideoClosedCallback = nullptr;
    _placementName.clear();
    _rewardName.clear();
    _rewardAmount = 0;
    bShouldTimeOut = false;
    retryTime = kRetryFirst;
    timeoutRoutine = {};
    lateRewardRoutine = {};
}

int GruvelAdUnits::GetCloudReward(const std::string& placement, int reward) {
    // The placement becomes part of the key: "powerup_duration" reads
    // "ads-rewards--powerup_duration".
    return CloudSettings::GetInt("ads-rewards--" + placement, reward);
}

}  // namespace vg
