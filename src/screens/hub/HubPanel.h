#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/time/DateTime.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "missions/MissionsSystem.h"
#include "screens/hub/RankStub.h"
#include "screens/run/HUDManager.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
class Image;
class ScrollRect;
class Text;
}  // namespace engine::ui

namespace vg {

class BaseTween;
class MissionStub;

// The after-run hub: the place between two runs, the game-over screen's second panel. It shows
// the rank card, a body with the missions, stats and prizes tabs, Play and Back, the power-up
// popup, the real-money shop, the social links and settings, and sells the removal of ads.
// Parts are found under the panel's object by fixed child paths when it wakes.
//
// On the game-over screen Play is the screen's own exit (GameOverScreen::PlayPressed); each level
// reached on the rank card opens in the screen's mission dialog, its reward granted as it closes.
//
// Upgrade opens the HUD's power-up popup with its shop on; the free coins and revive offers play
// through the rewarded-video layer (RewardedOffer); the leaderboard tab stays hidden, as on the
// phone, until game services show it.
class HubPanel : public engine::Component {
public:
    static void Describe(engine::Fields<HubPanel>& f);

    enum class Tab { Missions, Stats, Prizes, Leaderboard };

    static inline engine::Ref<HubPanel> instance;

    // The product the hub sells.
    static constexpr const char* kRemoveAdsProduct = "gruvel.removeads";
    static constexpr double kPurchaseTimeoutSeconds = 10;
    static constexpr int kFreeCoinsAmount = 500;

    static inline bool isTransacting = false;  // a remove-ads purchase runs
    static inline bool timeout = false;        // its time-out is armed

    engine::Color prizesOn{1.0f, 0.71f, 0.15f, 1}, prizesOff{0.35f, 0.38f, 0.45f, 1};
    RankStub rankStub;

    // ---- tabs ----
    void MissionsPressed();
    void StatsPressed();
    void PrizesPressed();
    void LeaderboardsPressed();
    Tab CurrentTab() const { return tab; }

    // ---- missions ----
    void FillMissionsScreen();
    // One card per mission, in order (FillMissionsScreen gives the missions system's).
    void ShowMissions(const std::vector<missions::MissionDisplay>& displays);
    void DestroyMissions();
    void ChangedMissionsConfig();
    void UpdateMissionTimer();
    size_t MissionCount() const { return missions.size(); }
    // "{0:D2}:{1:D2}:{2:D2}" of the hours (0 to 23), minutes and seconds parts.
    static std::string TimerText(engine::TimeSpan left);

    // ---- prizes ----
    void UpdatePrizeButton();
    void GetExtraCoins();
    void GetExtraRevive();

    // ---- buttons ----
    void PlayPressed();
    void HomeButtonClicked();
    // The quick garage.
    void GaragePressed();
    void UpgradePressed();
    void IAPPressed();
    void FacebookPressed();
    void DiscordPressed();
    void SettingsPressed();
    static void ShowScreen(HUDManager::Screen screen, std::function<void()> action = {});

    // The hub's entry animation: the two halves, then the buttons right to left, each grown in
    // turn; SnapPanelScalers sets every one of them at its end at once.
    engine::Routine GrowPanelScalers();
    void SnapPanelScalers();
    std::vector<BaseTween*> EntryTweens();
    bool EntryPlayed() const { return entryPlayed; }
    bool EntryRunning() const { return entryRunning; }

    // ---- remove ads ----
    void BuyOutAds();
    void StartTransaction();
    void OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state);
    void TimeOut();
    void ShowFeedbackText(const std::string& key, bool autoDismiss);
    std::string FeedbackText() const;
    void EnableInteraction(bool enable);
    bool Interactable() const;

    // ---- rate-us ----
    static std::string MyEscapeURL(const std::string& text);

    // ---- level-up dialogs ----
    // One level reached on the rank card: its dialog in the game-over screen's mission dialog (the
    // HUD's message dialog for a hub elsewhere), one after another; each grants its reward when it
    // closes. Without a dialog the reward is granted at once.
    void ShowLevelUp(const RankStub::LevelReached& reached, std::function<void()> grant);
    size_t PendingLevelUps() const { return levelUps.size(); }
    static std::string FeedbackMailLink(const std::string& gameName, int rating);
    static void OpenMail(const std::string& gameName, int rating);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ApplyOrientation();
    bool portraitLayout = false;
    bool orientationApplied = false;  // the first frame lays out either orientation
    bool entryPlayed = false;
    bool entryRunning = false;
    void ShowTab(Tab which);
    void FinishTransaction();
    void ShowThanks();

    Tab tab = Tab::Missions;
    engine::Ref<engine::ui::Text> panelTitleTxt, missionTimerTxt, statusTxt;
    engine::Ref<engine::ui::Button> missionsBtn, statsBtn, prizesBtn;
    engine::Ref<engine::SceneObject> missionsRoot, newMissions, missionStubTemplate, statsRoot, prizesRoot;
    engine::Ref<engine::SceneObject> extraCoins, extraRevive, freeCrate, statusObj;
    std::vector<engine::Ref<MissionStub>> missions;
    std::vector<std::string> statsStrings;
    bool changingMissions = false;
    bool lateListener = false;  // the time-out fired: a late success still thanks the player
    double statusHideAt = -1;
    engine::Subscription transactionSub, missionsSub;
    engine::RoutineHandle timeoutRoutine;
    void ShowNextLevelUp();
    static void ShowLevelReward(engine::SceneObject* option, const RankStub::LevelReached& reached);
    engine::Routine NextLevelUpWhenClosed();
    std::vector<std::pair<RankStub::LevelReached, std::function<void()>>> levelUps;
    bool levelUpShown = false;
};

// The star row of the rate-us dialog.
class StarButton : public engine::Component {
public:
    static void Describe(engine::Fields<StarButton>& f);
    std::vector<engine::Ref<engine::SceneObject>> stars;
    engine::Ref<engine::SceneObject> sumbit;
    static inline int rating = 0;
    void selected(int value);

protected:
    void Update() override;
};

}  // namespace vg
