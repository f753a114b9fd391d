#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "core/Global.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/hub/RankStub.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class GameOverScreen;
class DynamicDialog;
class HubPanel;
class MilestonePopup;
class PostcardPopup;
class PurchaseDialog;
struct MapMilestone;
struct MapReward;
class ReviveScreen;
class TweenScale;
namespace GameOver {
class RewardScreen;
}
namespace missions {
struct CompletionRecord;
struct RewardRecord;
}  // namespace missions

// What the end of a run asks of its neighbours. Every slot holds the game's own call from the
// start (Reset restores them); a test replaces what it fakes.
struct GameOverServices {
    // Schedules the revive on the run manager (its revive record).
    static inline std::function<void()> scheduleRevive;
    // Reloads the game scene for the next run: keepTheme (a revive, a replay or a ghost race)
    // keeps the world and fades; otherwise the next world of the rotation, without a fade.
    static inline std::function<void(bool keepTheme)> restartScene;
    // Shows the hub panel when the machine reaches the hub (the layout's "HubPanel"); its Play
    // calls GameOverScreen::Restart.
    static inline std::function<void(GameOverScreen&)> showHub;
    // The daily login calendar: whether it is due after this run (the player has finished a
    // round, and a new login day came or today's tile is still unclaimed; a new day is recorded
    // as it is seen), its opening, and whether it is still open.
    static inline std::function<bool()> dailyLoginDue, dailyLoginOpen;
    static inline std::function<void()> dailyLoginShow;
    // The map: the current theme's location as a diorama on the progress panel (answers whether
    // one was made) and its removal when the panel closes; the run's distance folded into the
    // journey map's progress.
    static inline std::function<bool(GameOverScreen&)> showMapDiorama;
    static inline std::function<void()> hideMapDiorama, applyMapDistance;
    // Whether a prize crate can hold anything now (the prize screen's pool).
    static inline std::function<bool()> hasPrizePool;
    // The hub's tab: prizes (true) or missions, chosen when the hub opens.
    static inline std::function<void(GameOverScreen&, bool prizes)> selectHubTab;
    // Season presents: whether one is due after this run (a season with presents runs and the
    // save may collect it) and the gift screen that takes over the restart, answering whether it
    // did (the HUD's gift screen, GiftScreen::OpenDailyGift).
    static inline std::function<bool()> presentDue;
    static inline std::function<bool()> openGiftScreen;
    // Puts the game's own calls back in every slot.
    static void Reset();
};

// The game-over screen and the end of every run: one routine on the app root runs the revive
// offer, the results (the run's statistics and achievements into the save, the save, interstitial
// pacing), the offer slots, the daily calendar, the mission popups, the progress panel (distance,
// best, coins), the hub and the restart. The routine holds the screen only by a weak handle: when
// the screen goes with its scene the routine ends; hiding the screen does not end it.
//
// A run that was not driven (the hub opened from the start screen, a watched replay) counts no
// run, sends no run analytics and posts no score.
//
// Its neighbours are reached through GameOverServices: the run manager's revive and restarts,
// the daily calendar, the map diorama, the prize pool (the prizes tab and the first-crate
// tutorial, which points at the hub's "FreeCrate"), the hub's tab choice and the season's gift.
// The hub's "Leaderboard/SignedIn" and "Leaderboard/SignIn" images follow the sign-in when the
// hub layout has them.
//
// Entry points for the hub panel: `state` (set Hub / leave it), `Restart()` (Play), `onScreenReady`
// (the hub is up and waiting), `finishedOnScreen`, `EnableInteraction`, `GameOverServices::showHub`.
class GameOverScreen : public engine::Component {
public:
    static void Describe(engine::Fields<GameOverScreen>& f);

    enum class State : int32_t { None = 0, Revive = 1, PopupOffer1 = 2, DailyReward = 3, Progress = 4, Missions = 5,
                           Hub = 6, PopupOffer2 = 7, Finished = 8 };

    State state = State::None;
    bool finishedOnScreen = false;
    bool gameLoopLocked = false;
    bool hasBeenEnabled = false;
    bool wasRecordingReplay = false, wasWatchingReplay = false, wasChallengingReplay = false;
    float travelledDistanceLastRound = 0;
    float coinsCollectedLastRound = 0;
    float shownDistance = 0;  // the distance label: the run's, twice it after a doubler, or a watched replay's
    bool resultsApplied = false;  // the results step ran for this screen's run
    bool openedWithoutRun = false;  // the hub was opened from the start screen
    bool scoreReported = false;   // the run's score went to the leaderboard
    bool checkingMissions = false;
    bool allowingMissionStubs = false;

    static constexpr const char* LEADERBOARD_ID = "revevuduzovorazu";
    static constexpr float kRestartFade = 0.1f;

    // A completed mission or a rank-up waiting for the mission dialog. The missions engine grants
    // the rewards when it announces them; the dialog shows them.
    struct MissionSystemUpdateStub {
        std::string description;
        bool isMission = true;
        int tier = 0;
        std::vector<std::pair<std::string, int32_t>> rewards;  // reward id, amount
    };
    std::vector<MissionSystemUpdateStub> missionUpdateQueue;  // newest last, shown first

    static inline engine::RoutineHandle stateMachineCo;
    static inline bool skipToHub = false;
    static inline engine::Event<> onScreenReady;
    static inline engine::Event<> onRestart;

    engine::Ref<engine::SceneObject> progressPanel, hubPanel;
    engine::Ref<engine::ui::Text> distanceLabel, bestLabel, coinsLabel, newBestLabel;
    engine::Ref<engine::ui::Button> nextButton, quickPlayButton, playButton;
    engine::Ref<engine::ui::Button> watchReplayButton, ghostButton, doubleCoinsButton;
    engine::Ref<engine::SceneObject> locationCard;  // the postcard: "Icon", "Name/Value"
    engine::Ref<engine::SceneObject> doubleCoins, updateLock, missionPopup, leaderboardSignedIn, leaderboardSignIn;
    engine::Ref<ReviveScreen> reviveScreen;
    engine::Ref<PurchaseDialog> purchaseDialog;  // "IAPPurchasePopup": the hub's offer cards buy through it
    // The entry animation: the postcard, the three result rows and the double-coins offer, then
    // the panel's buttons right to left.
    std::vector<engine::Ref<TweenScale>> locationScalers, progressionButtons;
    std::unique_ptr<DynamicDialog> missionSystemDialog;

    static void StartStateMachine();
    void Restart();

    // A driven run whose results have not reached the save yet: set when the run launches (a
    // revive continues the same run and keeps it), cleared by the results step.
    static inline bool runResultsOwed = false;
    // The results step's work: the run's analytics, statistics, coins, distance and achievements
    // into the save, once per driven run (nothing when none is owed).
    static void ApplyRunResults();
    // For a process leaving between a run's crash and its results step (a quit, SIGTERM, a window
    // close, the end of a headless session): ends the missions round, applies the run's results
    // and writes both records. Nothing for a run still under way or whose results are in.
    static void SettleEndedRun();
    void ShowHub() { state = State::Hub; }
    // The hub's Play: from the hub, the next run.
    void PlayPressed();
    void EnableInteraction(bool enable);
    bool ShouldOfferRevive() const;
    void ShowRevivePopup(float distance);
    void Revive(float distance);
    void Reset();
    // The progress panel for this run (once): labels, the leaderboard report, analytics.
    void SetupMain();
    // The panel's entry animation, to its end.
    engine::Routine GrowProgressionScalers();
    // Sorts the panel's buttons right to left.
    void SetupButtons();
    // The double-coins offer and the rewarded answers every offer of the screen shares.
    void GetDoubleCoins();
    void OnAdWatched(const std::string& rewardName, int rewardAmount);
    void OnAdClosed();
    void OnUserSignedIn(bool signedIn);
    void ShowPostcard();
    // The map's reward popups, one after another once the panel has grown: each milestone the run
    // passed (its reward already granted) and each place it unlocked.
    std::unique_ptr<MilestonePopup> milestonePopup;
    std::unique_ptr<PostcardPopup> postcardPopup;
    engine::Routine ShowMapRewards(std::vector<MapReward> rewards);
    bool MapPopupOpen() const;
    void MilestoneDonePressed(const MapMilestone& milestone);
    void MilestoneEquipPressed() {}
    // The score of a driven run, to a thousandth of a metre.
    static int64_t LeaderboardScore(float distance);

    // The mission and rank popups, while listening to the missions engine.
    void SetAllowMissionStubs(bool allow);
    // Off in headless sessions: a popup that comes or not with the missions a session was
    // given would change how many frames the game over takes, and with them the next run.
    static inline bool showMissionPopups = true;

    // The reward screen ("RewardScreen"): shown with the collection reward track for this run's
    // distance (doubled with the distance doubler, again under double miles). The game-over flow
    // does not open it; this is its entry point.
    engine::Ref<GameOver::RewardScreen> rewardScreen;
    engine::Routine AnimateItemProgression();
    // The distance the reward track credits for this run.
    float RewardDistance() const;
    // A rewarded video for the reward screen's offers: the screen is untouchable while it plays;
    // the callback gets the reward (at most once), and a video closed without one gives the screen
    // back all the same.
    void ShowAd(const std::string& rewardName, int rewardAmount, std::function<void(const std::string&, int)> callback);
    void OnRankUp(const missions::CompletionRecord& record);
    void MissionCompleted(const missions::CompletionRecord& record);
    void PushMissionUpdate(MissionSystemUpdateStub update);
    void ShowMissionSystemUpdate(const MissionSystemUpdateStub& update);
    void ProcessMissionResult(const MissionSystemUpdateStub& update);
    engine::Routine QueueNextMissionPopup();
    void MissionCoinsAwarded(int quantity);
    bool MissionDialogOpen() const;
    static void ProcessMissions();
    // Headless sessions: decline the revive, close the daily calendar, OK the mission popups,
    // Done on the map's popups, press Next on the progress panel and Play on the hub.
    static void AdvanceForAutopilot();

    static inline engine::Ref<GameOverScreen> instance;
    // Raised when the game-over screen has been displayed (the overlay plays its final score,
    // props fade their sounds out).
    static inline engine::Event<> onDisplayed;
    engine::Ref<engine::SceneObject> starsObjectTarget;  // the rank card's "Icon" (the hub's, unless the layout names one)
    // The hub panel, and its rank card: the one card the screen's stars fly to and count on.
    HubPanel* Hub() const;
    RankStub* RankCard() const;

    static engine::SceneObject* StarsObjectTarget();

    // The icon size of shop, garage and collection tiles, by the device's memory.
    static int SHOP_TILE_RENDER_SIZE() {
        int memory = Global::SystemMemorySize();
        return memory <= 512 ? 128 : memory <= 1024 ? 256 : 512;
    }

    GameOverScreen();
    ~GameOverScreen() override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    static engine::Routine Machine();
    static engine::Routine UpdateState(engine::Ref<GameOverScreen> screen);
    static engine::Routine FirstCrateTutorial(engine::Ref<GameOverScreen> screen);
    void ApplyResults();
    bool DrivenRun() const;
    void ReportScore(float distance);
    void ShowLeaderboardState(bool signedIn);
    engine::Subscription signedInSub, missionCoinsSub;
};

}  // namespace vg
