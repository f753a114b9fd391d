#pragma once

#include <functional>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/time/DateTime.h"

namespace platform {
struct AdInfo;
struct AdError;
struct AdReward;
}  // namespace platform

namespace vg {

// The single door to the ad-mediation network. Added to the app root's object once the age
// popup is closed, it starts the network (never for a player aged 1 to 15), asks every format to
// load and runs the rewarded videos of the whole game: a caller asks with its placement, reward
// name and amount and gets exactly that reward, or ("NoReward", 0), and a close answer, each at
// most once per request, whatever the network does (no ad ready, an ad that never shows, never
// ends or never rewards, a reward reported twice). Loads that fail are retried for ever, backing
// off 3, 6, 12, 24, 30 s while online and every 30 s offline.
class AdMediation : public engine::Component {
public:
    static void Describe(engine::Fields<AdMediation>& f);

    using RewardAnswer = std::function<void(const std::string& rewardName, int amount)>;
    using CloseAnswer = std::function<void()>;

    static constexpr float kStartTimeout = 8;      // real seconds for an ad to show up
    static constexpr float kEscapeAfter = 1;       // real seconds before a touch closes an ad
    static constexpr float kLateRewardWait = 1;    // real seconds a reward may follow the close
    static constexpr int kRetryFirst = 3, kRetryMax = 30;
    static constexpr const char* kNoReward = "NoReward";
    static constexpr const char* kNetworkTag = "VGM_";
    static constexpr const char* kTimeoutTag = "VGT_";

    static inline AdMediation* instance = nullptr;
    static inline int started = 0;  // how many times mediation was started in this process
    static inline bool bNetworkStarted = false;
    // Identifiers the start-up hands over from the settings (never logged). `rewardedUnit` is the
    // rewarded ad unit: while empty no rewarded ad is loaded or ready.
    static inline std::string sdkKey, rewardedUnit, secondNetworkAppKey, thirdNetworkGameId;
    static inline bool isAgeRestricted = false;

    // The request in progress.
    static inline RewardAnswer rewardVideoResultCallback;
    static inline CloseAnswer rewardVideoClosedCallback;
    static inline std::string _placementName, _rewardName;
    static inline int _rewardAmount = 0;
    static inline bool bShouldTimeOut = false;
    static inline int retryTime = kRetryFirst;

    // The touch escape.
    bool inputCheck = false;
    engine::DateTime timeShouldCheckInput;
    std::function<void()> OnEmergency;

    static bool IsRewardedVideoAvailable();
    static bool _IsRewardedVideoAvailable();
    static void ShowRewardedVideo(RewardAnswer onReward, CloseAnswer onClosed, const std::string& placementName,
                                  const std::string& rewardName, int rewardAmount);
    // The network may pay another amount per placement; this one pays what was asked.
    static int GetRewardAmount(const std::string& /*placementName*/, int expectedReward) { return expectedReward; }
    static void StartEmergencyAdOver(std::function<void()> onEmergency);
    static void EndEmergencyAdOver();
    static void _Init();
    static void LoadAllAds();
    static void _LoadAd();

    // Opens the mediation network's own debugger screen.
    void ShowDebugger();

    // Tests: a fresh process.
    static void ResetForTests();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    static void SetupCallbacks();
    static void RewardVideoClosed();
    static void AnswerNoReward(const char* tag);
    static void RetryAdLoadAfterFailure();
    static engine::Routine ShowRewardAdTimeout();
    static engine::Routine WaitForVideoAdReward();
};

// The placements, reward names and amounts of every rewarded video.
struct GruvelAdUnits {
    static constexpr const char* COIN_AD_PLACEMENT_NAME = "DefaultRewardedVideo";
    static constexpr const char* COIN_AD_REWARD_NAME = "Credits";
    static constexpr const char* COIN_AD_LOW_FUNDS = "LowFundsReward";
    static constexpr const char* COIN_AD_CAR_PRIZE = "CarPrizeReward";
    static constexpr const char* ARMOR_AD_PRIZE = "ArmorPrizeReward";
    static constexpr int ARMOR_AD_PRIZE_COUNT = 1;
    static constexpr const char* ROCKETS_AD_PRIZE = "RocketsPrizeReward";
    static constexpr const char* HEADSTART_AD_PRIZE = "HeadStartPrizeReward";
    static constexpr int HEADSTART_AD_PRIZE_COUNT = 750;
    static constexpr const char* TIMESLOW_AD_PRIZE = "TimeSlowPrizeReward";
    static constexpr const char* UPGRADE_AD_PRIZE = "UpgradePrizeReward";
    static constexpr const char* CRATE_AD_PRIZE = "PickACratePrizeReward";
    static constexpr const char* CRATE_AD_REWARD_NAME = "Crate";
    static constexpr int CRATE_AD_REWARD_COUNT = 1;
    static constexpr const char* COIN_AD_GAMEOVER_FREE = "GameOverFreeCoinsReward";
    static inline int COIN_AD_GAMEOVER_FREE_COUNT = 500;
    static constexpr const char* COIN_AD_GAMEOVER_DOUBLE = "GameOverDoubleCoinsReward";
    static constexpr const char* REVIVE_AD_PLACEMENT_NAME = "ReviveScreen";
    static constexpr const char* REVIVE_AD_REWARD_NAME = "Revive";
    static constexpr int REVIVE_AD_REWARD_COUNT = 1;
    static constexpr const char* MISSION_CANCEL_AD_PLACEMENT_NAME = "ReviveScreen";
    static constexpr const char* MISSION_CANCEL_AD_REWARD_NAME = "Revive";
    static constexpr int MISSION_CANCEL_AD_REWARD_COUNT = 1;
    static constexpr const char* PROGRESSION_AD_PLACEMENT_NAME = "ProgressionAd";
    static constexpr int PROGRESSION_AD_REWARD_COUNT = 1;
    static constexpr const char* REWARD_AD_PLACEMENT_NAME = "RewardAd";
    static constexpr int REWARD_AD_REWARD_COUNT = 1;
    static constexpr const char* POWERUP_PLACEMENT_NAME = "Home_Screen";
    static constexpr const char* POWERUP_AD_REWARD_NAME = "Seconds";
    static constexpr const char* TRIAL_AD_PLACEMENT_NAME = "IAP_Store";
    static constexpr const char* TRIAL_AD_REWARD_NAME = "Trial";
    static constexpr const char* TRIAL_EXTEND_REWARD_NAME = "TrialExtend";
    static constexpr int TRIAL_AD_REWARD_COUNT = 1;
    static constexpr const char* POPUP_AD_PLACEMENT_NAME = "distance_reward";
    static constexpr const char* POPUP_AD_REWARD_NAME = "distance_reward";
    static constexpr int POPUP_AD_REWARD_COUNT = 1;
    static constexpr const char* DAILY_REWARD_DOUBLE_PLACEMENT = "daily_reward_doubler";
    static constexpr const char* DAILY_REWARD_DOUBLE_REWARD = "doubler";
    static constexpr const char* COIN_AD_TRIPLER = "runs_coin_tripler";
    static constexpr const char* COIN_AD_CLOSE_CAR = "reward_coins_close_car";
    // The prize-crate cost, for coins when funds are low.
    static inline int COIN_AD_LOW_FUNDS_COUNT = 200;

    // The remote integer "ads-rewards--<placement>", `reward` when there is none.
    static int GetCloudReward(const std::string& placement, int reward);
    // Seconds of power-up time a power-up reward grants.
    static int POWERUP_AD_REWARD_COUNT() { return GetCloudReward("powerup_duration", 20); }
};

}  // namespace vg
