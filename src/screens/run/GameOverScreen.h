#pragma once

#include <functional>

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

class ReviveScreen;

// What the end of a run asks of its neighbours; each slot has a working default and is filled by
// its owner when it comes (the run manager's revive and restarts, the hub panel).
struct GameOverServices {
    // Schedules the revive on the run manager. Default: the run manager's revive record.
    static inline std::function<void()> scheduleRevive;
    // Reloads the game scene for the next run (keepTheme: a revive, a replay or a ghost race).
    // Default: the run manager's Restart.
    static inline std::function<void(bool keepTheme)> restartScene;
    // The hub panel: shown when the machine reaches the hub (default: the layout's "HubPanel"),
    // and its Play starting the next run (the panel calls GameOverScreen::Restart).
    static inline std::function<void(GameOverScreen&)> showHub;
    // The daily login calendar: open it when due and answer whether it is still open.
    static inline std::function<bool()> dailyLoginDue, dailyLoginOpen;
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
    bool resultsApplied = false;  // the results step ran for this screen's run

    static inline engine::RoutineHandle stateMachineCo;
    static inline bool skipToHub = false;
    static inline engine::Event<> onScreenReady;
    static inline engine::Event<> onRestart;

    engine::Ref<engine::SceneObject> progressPanel, hubPanel;
    engine::Ref<engine::ui::Text> distanceLabel, bestLabel, coinsLabel, newBestLabel;
    engine::Ref<engine::ui::Button> nextButton, quickPlayButton, playButton;
    engine::Ref<ReviveScreen> reviveScreen;

    static void StartStateMachine();
    void Restart();
    void ShowHub() { state = State::Hub; }
    // The hub's Play: from the hub, the next run.
    void PlayPressed();
    void EnableInteraction(bool enable);
    bool ShouldOfferRevive() const;
    void ShowRevivePopup(float distance);
    void Revive(float distance);
    void Reset();
    // The progress panel's labels for this run.
    void SetupMain();
    // Headless sessions: decline the revive, press Next on the progress panel and Play on the hub.
    static void AdvanceForAutopilot();

    static inline engine::Ref<GameOverScreen> instance;
    // Raised when the game-over screen has been displayed (the overlay plays its final score,
    // props fade their sounds out).
    static inline engine::Event<> onDisplayed;
    engine::Ref<engine::SceneObject> starsObjectTarget;  // the rank display's "Icon"
    RankStub rankStub;

    static engine::SceneObject* StarsObjectTarget();

    // The icon size of shop, garage and collection tiles, by the device's memory.
    static int SHOP_TILE_RENDER_SIZE() {
        int memory = Global::SystemMemorySize();
        return memory <= 512 ? 128 : memory <= 1024 ? 256 : 512;
    }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

private:
    static engine::Routine Machine();
    static engine::Routine UpdateState(engine::Ref<GameOverScreen> screen);
    void ApplyResults();
};

}  // namespace vg
