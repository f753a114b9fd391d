/*
 * Drives the time between the end of a run and the start of the next. StartStateMachine runs a
 * coroutine on Global, and its UpdateState walks `state` down through the revive offer, results,
 * daily calendar, mission popups, progress panel and hub, then restarts the scene or starts a run
 * in it. The buttons wired in Awake steer that walk by writing `state` or calling Restart, which
 * just raises flags for the coroutine to poll. The run's results are booked once, guarded by
 * runResultsOwed, either in the results step or by SettleEndedRun. Several calls into other
 * systems go through the GameOverServices hooks, which may be empty and are tested before use.
 */
#include "screens/run/GameOverScreen.h"

#include <algorithm>
#include <cstdio>

#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/SeasonsBase.h"
#include "data/GruvelThemeInfo.h"
#include "data/ShopItemDataSet.h"
#include "data/ThemeMapDatabase.h"
#include "engine/core/Log.h"
#include "engine/ui/Image.h"
#include "engine/device/Device.h"
#include "engine/input/Screen.h"
#include "engine/scene/Transform.h"
#include "missions/GruvelMissions.h"
#include "missions/MissionsSystem.h"
#include "services/GameServicesManager.h"
#include "services/Leaderboards.h"
#include "store/GruvelOffers.h"
#include "store/IAPPanel.h"
#include "store/PurchaseDialog.h"
#include "store/RewardedOffer.h"
#include "ui/DynamicDialog.h"
#include "ui/Fader.h"
#include "ui/HighlightElement.h"
#include "ui/PropertyTweens.h"
#include "data/GameData.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplayManager.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/hub/GiftScreen.h"
#include "screens/hub/HubPanel.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/items/CollectionScreen.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"
#include "screens/run/RewardScreen.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "screens/run/MapRewardPopups.h"
#include "screens/run/UIMapDiorama.h"
#include "ui/CoinBlinger.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameOverScreen, "GameOverScreen");

namespace {
using Sound = AudioManager::SoundType;
// Gives null when the root is null, the path leads nowhere or the object lacks the component.
// Awake relies on this to look up parts of panels that may not exist, and leaves the refs empty.
template <class T>
T* At(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
// Cuts the fraction off instead of rounding, so 1234.9 is shown as "1234" and a label doesn't
// claim a metre that wasn't reached.
std::string Whole(float v) { return std::to_string(static_cast<long long>(v)); }
bool PopupOpen() { return PopupDialog::AnInstanceIsActive(); }
}  // namespace

// Puts the game's own functions into the hooks and clears runResultsOwed, so it also serves to
// undo replaced hooks. It first runs during static initialisation through servicesWired, which is
// why it may store functions but must not call into the game.
void GameOverServices::Reset() {
    scheduleRevive = [] {
        // Without a GameManager the revive data is made directly, so the request is still
        // recorded.
        if (GameManager* m = GameManager::instance.Get()) m->ScheduleRevive();
        else GameManager::revive = std::make_unique<GameManager::ReviveData>();
    };
    // UpdateState passes gameLoopLocked as keepTheme: true when a revive, a replay or a ghost run
    // was queued, false for an ordinary new run.
    restartScene = [](bool keepTheme) {
        GameManager* m = GameManager::instance.Get();
        if (!m) return;
        if (keepTheme) m->Restart(true, false, false);
        else m->Restart(true, true, true);
    };
    showHub = [](GameOverScreen& screen) {
        if (auto* h = screen.hubPanel.Get()) h->SetActive(true);
    };
    // The login day is consumed whenever a finished round lets the test reach it.
    dailyLoginDue = [] {
        // Before the first finished round, or without loaded data, neither question below is
        // asked. After that a new login is enough by itself, and once IsNewLogin answers false
        // HasReward alone decides.
        if (GruvelMissions::GetStat("rounds") < 1 || !GameData::IsLoaded()) return false;
        return GameData::IsNewLogin() || DailyLoginScreen::HasReward();
    };
    dailyLoginShow = [] { DailyLoginScreen::Show(); };
    dailyLoginOpen = [] { return DailyLoginScreen::IsActive(); };
    showMapDiorama = &UIMapDiorama::ShowForCurrentLocation;
    hideMapDiorama = &UIMapDiorama::HideCurrent;
    applyMapDistance = [] {
        if (GameData::IsLoaded()) ThemeMapDatabase::ApplyDistanceUpdate();
    };
    hasPrizePool = [] { return PrizeScreen::HasPrizePool(); };
    selectHubTab = [](GameOverScreen& screen, bool prizes) {
        engine::SceneObject* panel = screen.hubPanel.Get();
        HubPanel* hub = panel ? panel->GetComponent<HubPanel>() : nullptr;
        if (!hub) return;
        if (prizes) hub->PrizesPressed();
        else hub->MissionsPressed();
    };
    presentDue = [] { return SeasonsBase::usingPresents && GameData::IsLoaded() && GameData::EligibleForPresentForSeason(); };
    openGiftScreen = [] { return GiftScreen::OpenDailyGift(); };
    // The flag is static and outlives a single screen, so it is cleared here together with the
    // hooks.
    GameOverScreen::runResultsOwed = false;
}

namespace {
// The game's own wiring is in place before anything runs.
const bool servicesWired = (GameOverServices::Reset(), true);
}  // namespace

namespace {
bool PresentDue() { return GameOverServices::presentDue && GameOverServices::presentDue(); }
// The gift screen takes over the restart; false when there is none to take it (a HUD without a
// gift screen, a headless session), and the run restarts as usual.
bool OpenGiftScreen() { return GameOverServices::openGiftScreen && GameOverServices::openGiftScreen(); }
// The milestones passed are granted and the progress marked as shown in one step, saved together:
// each reward comes once, also when the process ends before its popup was seen.
std::vector<MapReward> ApplyMapDistance() {
    // The order matters: the rewards are collected while the shown progress is still the old one,
    // before applyMapDistance moves it on. The save comes last so that it holds both changes.
    std::vector<MapReward> reached = GrantMapRewards();
    if (GameOverServices::applyMapDistance) GameOverServices::applyMapDistance();
    if (GameData::IsLoaded()) GameData::Save(false);
    return reached;
}
template <class T>
engine::Ref<T> ScalerOf(engine::SceneObject* o) {
    // An object without the component gives an empty ref, which Awake's loops leave out of the
    // animation.
    return engine::Ref<T>(o ? o->GetComponent<T>() : nullptr);
}
}  // namespace

// Defined here because the unique_ptr members need the complete popup and dialog types to destroy
// them, and this file includes those types.
GameOverScreen::GameOverScreen() = default;
GameOverScreen::~GameOverScreen() = default;

void GameOverScreen::Describe(engine::Fields<GameOverScreen>& f) {
    f.Field("starsObjectTarget", &GameOverScreen::starsObjectTarget);
    f.Field("reviveScreen", &GameOverScreen::reviveScreen);
    f.Field("rewardScreen", &GameOverScreen::rewardScreen);
}

// An explicitly assigned target wins; otherwise the icon of the hub's rank card is used. The
// result is null when there is no screen or no hub, so callers have to test it.
engine::SceneObject* GameOverScreen::StarsObjectTarget() {
    GameOverScreen* s = instance.Get();
    if (!s) return nullptr;
    if (engine::SceneObject* target = s->starsObjectTarget.Get()) return target;
    HubPanel* hub = s->Hub();
    return hub ? hub->Owner().Find("Right/Body/UIRankStub/Icon") : nullptr;
}

// Looked up afresh at each call because hubPanel is a weak ref. Null also covers a plain panel
// that has no HubPanel component, for which Awake wires Play itself.
HubPanel* GameOverScreen::Hub() const {
    engine::SceneObject* panel = hubPanel.Get();
    return panel ? panel->GetComponent<HubPanel>() : nullptr;
}

// Points into the HubPanel component itself, so the pointer is good just as long as the hub is.
// Fetch it again after a co_await instead of keeping it.
RankStub* GameOverScreen::RankCard() const {
    HubPanel* hub = Hub();
    return hub ? &hub->rankStub : nullptr;
}

// Finds the screen's parts by path and wires the buttons. The two panels are searched below
// "Margins" when that child exists, while the popups and sub-screens are looked up directly below
// the owner. Parts that are not found leave their ref empty, and later code tests for that.
void GameOverScreen::Awake() {
    instance = this;
    engine::SceneObject* margins = Owner().FindChild("Margins");
    engine::SceneObject* root = margins ? margins : &Owner();
    progressPanel = root->Find("ProgressPanel");
    hubPanel = root->Find("HubPanel");
    distanceLabel = At<engine::ui::Text>(progressPanel.Get(), "Distance/Value");
    bestLabel = At<engine::ui::Text>(progressPanel.Get(), "Best/Value");
    coinsLabel = At<engine::ui::Text>(progressPanel.Get(), "Coins/Value");
    newBestLabel = At<engine::ui::Text>(progressPanel.Get(), "NewBest");
    nextButton = At<engine::ui::Button>(progressPanel.Get(), "Next");
    quickPlayButton = At<engine::ui::Button>(progressPanel.Get(), "QuickPlay");
    playButton = At<engine::ui::Button>(hubPanel.Get(), "Play");
    // Tried when the panel has no Play directly below it.
    if (!playButton.Get()) playButton = At<engine::ui::Button>(hubPanel.Get(), "Right/Buttons/Play");  // the hub panel
    watchReplayButton = At<engine::ui::Button>(progressPanel.Get(), "Replay");
    ghostButton = At<engine::ui::Button>(progressPanel.Get(), "GhostChallenge");
    if (progressPanel.Get()) doubleCoins = progressPanel.Get()->Find("DoubleCoins");
    if (progressPanel.Get()) locationCard = progressPanel.Get()->Find("Location");
    doubleCoinsButton = At<engine::ui::Button>(doubleCoins.Get(), "Button");
    if (auto* b = doubleCoinsButton.Get()) b->onClick.SubscribeForever([this] { GetDoubleCoins(); });
    updateLock = Owner().FindChild("UpdateLock");
    if (hubPanel.Get()) {
        leaderboardSignedIn = hubPanel.Get()->Find("Leaderboard/SignedIn");
        leaderboardSignIn = hubPanel.Get()->Find("Leaderboard/SignIn");
    }
    // The lookup by path fills just the refs that are still empty, so a reviveScreen or
    // rewardScreen set through Describe's fields keeps its value.
    if (!reviveScreen.Get()) reviveScreen = At<ReviveScreen>(&Owner(), "ReviveScreen");
    if (!rewardScreen.Get()) rewardScreen = At<GameOver::RewardScreen>(&Owner(), "RewardScreen");
    if (!purchaseDialog.Get()) purchaseDialog = At<PurchaseDialog>(&Owner(), "IAPPurchasePopup");
    if (engine::SceneObject* popup = Owner().FindChild("MissionCompletePopup")) {
        // Without this popup missionSystemDialog stays null, and ShowMissionSystemUpdate then
        // handles each update at once without showing it.
        missionPopup = popup;
        missionSystemDialog = std::make_unique<DynamicDialog>(*popup);
    }
    // Both popup wrappers are made even when their object is not found, so after Awake the
    // pointers are set. ShowMapRewards depends on that and uses them untested.
    milestonePopup = std::make_unique<MilestonePopup>(Owner().FindChild("MilestonePopup"));
    postcardPopup = std::make_unique<PostcardPopup>(Owner().FindChild("UnlockPopup"));
    milestonePopup->onEquipAction.SubscribeForever([this] { MilestoneEquipPressed(); });
    milestonePopup->onDoneAction.SubscribeForever([this](MapMilestone m) { MilestoneDonePressed(m); });
    // The entry animation's rows, then its buttons.
    engine::SceneObject* panel = progressPanel.Get();
    if (panel) {
        // The order of this list is the order in which GrowProgressionScalers lets the rows grow.
        for (const char* path : {"Location", "Distance", "Best", "Coins", "DoubleCoins"})
            if (auto t = ScalerOf<TweenScale>(panel->Find(path)); t.Get()) locationScalers.push_back(t);
        // This order counts just between buttons at the same x position, since SetupButtons sorts
        // the list by position afterwards.
        for (const char* path : {"QuickPlay", "Next", "GhostChallenge", "Replay"})
            if (auto t = ScalerOf<TweenScale>(panel->Find(path)); t.Get()) progressionButtons.push_back(t);
    }
    if (auto* b = watchReplayButton.Get()) {
        b->onClick.SubscribeForever([this] {
            if (state != State::Progress) return;
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            // UpdateState leaves this call out after a watched replay, so it is made here before
            // the previous replay is asked for.
            GruvelReplayManager::NotifyOnGameEnd();
            GruvelReplayManager::ViewThisReplayNext(GruvelReplayManager::previousReplay());
            // Must follow the queueing of the replay: Restart reads nextReplay to decide whether
            // the next run is fixed. Setting the state to Hub then ends the progress wait, and
            // because finishedOnScreen is already raised the hub itself is not opened.
            Restart();
            state = State::Hub;
        });
    }
    if (auto* b = ghostButton.Get()) {
        b->onClick.SubscribeForever([this] {
            if (state != State::Progress) return;
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            GruvelReplayManager::NotifyOnGameEnd();
            // After a recorded or watched run the ghost is that run; after a challenge it is the
            // best replay, so the player races the better one again. If none of the three applied,
            // no ghost is queued here.
            if (wasRecordingReplay || wasWatchingReplay)
                GruvelReplayManager::ChallengeThisReplayNext(GruvelReplayManager::previousReplay());
            else if (wasChallengingReplay)
                GruvelReplayManager::ChallengeThisReplayNext(GruvelReplayManager::previousBestReplay());
            // As with the replay button, the ghost has to be queued before this call.
            Restart();
            state = State::Hub;
        });
    }
    SetupButtons();
    if (auto* b = nextButton.Get()) {
        // Changes nothing but the state. finishedOnScreen stays down, so unlike Quick Play this
        // does open the hub.
        b->onClick.SubscribeForever([this] {
            if (state != State::Progress) return;
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            state = State::Hub;
        });
    }
    if (auto* b = quickPlayButton.Get()) {
        b->onClick.SubscribeForever([this] {
            if (state != State::Progress) return;
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            Analytics::StartNewRound(GameData::GetVehicle(), GameData::GetCostume(), "Gameover Screen");
            // Raises finishedOnScreen before the state moves to Hub, which makes UpdateState pass
            // the hub by and go on to the restart.
            Restart();
            state = State::Hub;
        });
    }
    // The hub panel wires its own Play to PlayPressed.
    if (auto* b = playButton.Get(); b && !hubPanel.Get()->GetComponent<HubPanel>())
        b->onClick.SubscribeForever([this] { PlayPressed(); });
}

// Accepted in the hub state alone. Restart ends the hub's wait in UpdateState, which then does the
// actual restarting.
void GameOverScreen::PlayPressed() {
    if (state != State::Hub) return;
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    Analytics::StartNewRound(GameData::GetVehicle(), GameData::GetCostume(), "Gameover Screen");
    Restart();
}

// The coin subscription is renewed at every enabling, as OnDisable drops it. The rest is skipped
// once SetupMain has set hasBeenEnabled, so hiding and showing the screen again during the same
// game over does not announce it twice; Reset clears the flag.
void GameOverScreen::OnEnable() {
    missionCoinsSub = GruvelMissions::onAddMissionCoins.Subscribe([this](int32_t n) { MissionCoinsAwarded(n); });
    if (hasBeenEnabled) return;
    // The diorama shows with the progress, a few frames on.
    if (GameOverServices::showMapDiorama) UIMapDiorama::ReadAheadForCurrentLocation();
    ProcessMissions();
    onDisplayed.Raise();
    GameManager::gameOver = true;
}

// Replacing the handle drops the subscription, so coins awarded while the screen is hidden spawn
// no bling here.
void GameOverScreen::OnDisable() { missionCoinsSub = {}; }

void GameOverScreen::OnDestroy() {
    // Takes this screen's callbacks out of the missions system, if they were set.
    SetAllowMissionStubs(false);
    signedInSub = {};
    // A screen that woke later may already have put itself into instance, and that entry must
    // stay.
    if (instance.Get() == this) instance = nullptr;
}

void GameOverScreen::SetupButtons() {
    // Right to left, by where the layout put them.
    std::stable_sort(progressionButtons.begin(), progressionButtons.end(), [](const auto& a, const auto& b) {
        // The larger x comes first: buttons at 100, 300 and 200 end up as 300, 200, 100. A lost
        // ref sorts behind the live ones, and two lost refs compare as equal, which keeps the
        // strict ordering that stable_sort demands.
        const TweenScale* ta = a.Get();
        const TweenScale* tb = b.Get();
        if (!ta || !tb) return ta != nullptr;
        return ta->Owner().GetTransform().Position().x > tb->Owner().GetTransform().Position().x;
    });
}

void GameOverScreen::Update() {
    // The overlay's final distance greets the revive offer; once the panels are up it would sit
    // behind their titles, and the panels show the distance themselves.
    if (state == State::Progress || state == State::Hub) CommonScreen::ToggleDistances(false);
    // The back button counts when no popup, purchase dialog, collection or powerup selection is in
    // front, as those have their own use for it. Even then Restart just raises the flag, and the
    // state machine acts on it at its next check.
    PurchaseDialog* dialog = purchaseDialog.Get();
    if (!PopupOpen() && !(dialog && dialog->IsActive()) && !GameOver::CollectionScreen::HoldsBack() &&
        !PowerupSelectPopup::HoldsBack() &&
        Gamepad::GetButtonDown(Gamepad::Button::BACK))
        Restart();
}

// Without a CanvasGroup on the owner this does nothing. Each call that disables needs one that
// enables again on all ways out, as in ShowAd.
void GameOverScreen::EnableInteraction(bool enable) {
    if (auto* cg = GetComponent<engine::ui::CanvasGroup>()) {
        cg->interactable = enable;
        cg->blocksRaycasts = enable;
    }
}

// Restarts nothing by itself: it raises finishedOnScreen and notes whether the next run is already
// fixed by a revive, a replay or a ghost. Queue those before calling, because the note is taken
// here. A locked restart skips the second offer slot, the fade, onRestart and the gift screen.
void GameOverScreen::Restart() {
    finishedOnScreen = true;
    gameLoopLocked = GameManager::reviving() || GruvelReplayManager::nextReplay() || GruvelReplayManager::nextGhostReplay();
}

// Brings the panels and flags back to the start of a game over. Machine calls it before each walk,
// and the hub calls it before starting a run in the same scene. It leaves `state` and
// gameLoopLocked alone, so a caller that needs a fresh walk on the same screen has to set the
// state to None.
void GameOverScreen::Reset() {
    hasBeenEnabled = false;
    finishedOnScreen = false;
    GameManager::gameOver = false;
    if (auto* p = progressPanel.Get()) p->SetActive(true);
    if (auto* h = hubPanel.Get()) h->SetActive(false);
    EnableInteraction(true);
    CommonScreen::ToggleDimmer(true);
    CommonScreen::ToggleDistances(false);
    // The replay and ghost buttons have something to offer just when the run was recorded, raced
    // against a ghost or watched.
    bool replays = GruvelReplayManager::RecordingReplay(false) || GruvelReplayManager::ChallengingReplay(false) ||
                   GruvelReplayManager::PlayingReplay(false);
    for (auto* b : {watchReplayButton.Get(), ghostButton.Get()})
        if (b) b->Owner().SetActive(replays);
    if (GameManager::gameVersionLocked) {
        if (engine::SceneObject* lock = updateLock.Get()) {
            if (auto* b = At<engine::ui::Button>(lock, "Button")) {
                // Reset can run more than once on the same screen; without clearing, each pass
                // would add one more trip to the store per press.
                b->onClick.Clear();
                b->onClick.SubscribeForever([] { Global::GoToStore(""); });
            }
            if (auto* t = At<engine::ui::Text>(lock, "Panel/version"))
                t->SetText(Translation::Format("common.version", engine::Device::AppVersion()));
            lock->SetActive(true);
        }
        Fader::SetFadeLevel(0);
        CommonScreen::HideUI();
    }
}

// All conditions must hold, among them a video ready to show and no earlier revive of this run.
// With the default minimum of 500 a distance of 499.9 gets no offer and 500 does. A free revive
// does not pass through here: UpdateState tests it separately.
bool GameOverScreen::ShouldOfferRevive() const {
    return CloudSettings::GetBoolean("revives", true) && AdMediation::IsRewardedVideoAvailable() &&
           GameData::travelledDistance >= CloudSettings::GetFloat("revives--min-distance-v1", 500) && !hasBeenEnabled &&
           !GruvelReplayManager::revived;
}

// Without a popup nothing is shown, and UpdateState goes straight on to the results. A value above
// zero accepts; zero or less declines and is still reported to the analytics.
void GameOverScreen::ShowRevivePopup(float distance) {
    ReviveScreen* popup = reviveScreen.Get();
    if (!popup) return;
    // The answer can come after the screen has gone, so it holds the screen weakly.
    engine::Ref<GameOverScreen> self = this;
    popup->Show([self, distance](int value) {
        Analytics::RevivePopup(value > 0);
        if (value <= 0) return;
        if (GameOverScreen* s = self.Get()) s->Revive(distance);
    });
}

// The revive has to be scheduled before Restart, which asks GameManager::reviving() to lock the
// next run. With finishedOnScreen raised, UpdateState then skips the results, so the interrupted
// run is not booked.
void GameOverScreen::Revive(float distance) {
    if (GameOverServices::scheduleRevive) GameOverServices::scheduleRevive();
    else GameManager::revive = std::make_unique<GameManager::ReviveData>();
    // The results of the interrupted run were never added, so nothing is taken back from the
    // total: the revived run adds its whole distance once at its own game over.
    GameData::lastRunDistanceAdded = 0;
    GameData::Revive(distance);
    GruvelReplayManager::NotifyOnGameEnd();
    GruvelReplayManager::DisableRecordingNextRun();
    Restart();
    // Makes ShouldOfferRevive refuse a second paid offer for the same run.
    GruvelReplayManager::revived = true;
}

// Copies the run's figures into the screen's own fields and fills the distance label. It books
// nothing into the save; ApplyRunResults does that afterwards.
void GameOverScreen::ApplyResults() {
    CoinBlinger::Clear();
    CommonScreen::UpdateCoinDisplay();
    travelledDistanceLastRound = GameData::travelledDistance;
    coinsCollectedLastRound = static_cast<float>(GameData::coinsCollected);
    if (wasWatchingReplay) {
        // Someone who leaves a replay of 1500 at 900 still gets 1500 here, the replay's own
        // distance.
        if (auto replay = GruvelReplayManager::currentReplay())
            travelledDistanceLastRound = std::max(travelledDistanceLastRound, replay->distance);
        shownDistance = travelledDistanceLastRound;
    } else if (GruvelOffers::haveDoubledDistance) {
        // Doubles just the shown figure: a run of 1200 shows 2400, while
        // travelledDistanceLastRound keeps 1200 for the leaderboard. The flag is used up, so the
        // next game over shows its plain distance.
        shownDistance = 2 * GameData::travelledDistance;
        GruvelOffers::haveDoubledDistance = false;
    } else {
        shownDistance = GameData::travelledDistance;
    }
    if (auto* l = distanceLabel.Get()) l->SetText(Whole(shownDistance));
}

// Books the ended run into statistics and achievements. Without loaded data the debt stays open
// for a later call; otherwise the flag falls before the booking starts, so a second call does
// nothing.
void GameOverScreen::ApplyRunResults() {
    if (!runResultsOwed || !GameData::IsLoaded()) return;
    runResultsOwed = false;
    Analytics::CoinsCollectedInRun(GameData::coinsCollected);
    Analytics::AddCoinsForRun(GameData::coinsCollected, GameData::piggybankOwned);
    // Doubled first and cut to a whole number after: 1000.6 is reported as 2001 with the doubler
    // and as 1000 without it.
    Analytics::AddDistanceForRun(static_cast<int>(GameData::travelledDistance * (GameData::distanceDoublerOwned ? 2 : 1)),
                                 GameData::distanceDoublerOwned);
    GameData::ApplySessionStats();
    GameData::ApplyAchievements();
}

// Covers leaving before UpdateState has reached its results step. Whichever of the two comes first
// clears runResultsOwed, and the other then finds nothing to do.
void GameOverScreen::SettleEndedRun() {
    if (!runResultsOwed) return;
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    if (!v || !(v->crashed || v->cliffed)) return;  // still under way (or revived): no ended run
    // Coins still count after the rider came to rest (a wreck rolling on), until the results.
    engine::LogInfo("the ended run's results are saved on the way out: " + std::to_string(GameData::coinsCollected) + " coins");
    // The round first: the missions read the run's counts before the save takes them in.
    if (!GruvelReplayManager::PlayingReplay(false)) GruvelMissions::EndRound();
    ApplyRunResults();
    // The missions are saved apart from GameData, so both saves are needed to keep the round and
    // its coins in step.
    if (auto* sys = GruvelMissions::System(); sys && sys->Usable()) sys->SaveNow();
    if (GameData::IsLoaded()) GameData::Save(true);
}

// True for a run the player drove: the hub was not opened without one, no replay was watched and
// the vehicle is no ghost. When there is no GameManager or vehicle to ask, the run is not taken
// for a ghost's.
bool GameOverScreen::DrivenRun() const {
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    return !skipToHub && !wasWatchingReplay && !(v && v->bGhost);
}

// Fills the progress panel once per game over. It is reached from the progress state, or from the
// results step when the hub was opened directly; hasBeenEnabled stops any repeat until Reset.
void GameOverScreen::SetupMain() {
    if (hasBeenEnabled) return;
    hasBeenEnabled = true;
    if (auto* l = distanceLabel.Get()) l->SetText(Whole(shownDistance));
    float best = GameData::IsLoaded() ? GameData::GetTravelledDistanceMax() : 0;
    if (auto* l = bestLabel.Get()) l->SetText(Whole(best));
    if (auto* l = coinsLabel.Get()) l->SetText(Whole(coinsCollectedLastRound));
    GameManager* m = GameManager::instance.Get();
    // The stored maximum is read after the results step and compared with the best noted at the
    // run's start. Equalling the old best does not count as a new one.
    bool newBest = !skipToHub && !wasWatchingReplay && m && best > m->bestDistanceAtStart;
    if (auto* l = newBestLabel.Get()) l->Owner().SetActive(newBest);

    engine::Ref<GameOverScreen> self = this;
    // Catches a sign-in that happens while the screen is up; a player already signed in is dealt
    // with just below. ReportScore's own flag keeps the two ways from sending the score twice.
    signedInSub = GameServicesManager::SignedInEvent.Subscribe([self](bool signedIn) {
        if (GameOverScreen* s = self.Get()) s->OnUserSignedIn(signedIn);
    });
    bool signedIn = GameServicesManager::UserSignedIn();
    // Only the player's own driven run goes to the board: not a watched replay (whose distance
    // may be another player's), not the hub opened without a run.
    if (signedIn) ReportScore(travelledDistanceLastRound);
    ShowLeaderboardState(signedIn);
    if (wasWatchingReplay) Analytics::GameReplay();
    else if (!skipToHub) Analytics::GameOver(travelledDistanceLastRound, wasChallengingReplay);
    if (newBest) Analytics::NewBest(best);
    if (engine::SceneObject* panel = Owner().FindChild("ReplayPanel")) panel->SetActive(false);
}

// The current theme's place on the map: its name, and its pin once loaded; hidden when the theme
// has no place.
void GameOverScreen::ShowPostcard() {
    engine::SceneObject* card = locationCard.Get();
    if (!card) return;
    auto db = ThemeMapDatabase::instance();
    auto theme = ThemeInfo::current();
    // -1 stands for no place, be it that the database is missing or that it does not know the
    // theme.
    int index = db ? db->GetMapIndex(dynamic_cast<const GruvelThemeInfo*>(theme.get())) : -1;
    card->SetActive(index >= 0);
    if (index < 0) return;
    MapLocation& location = db->content[static_cast<size_t>(index)];
    if (auto* t = At<engine::ui::Text>(card, "Name/Value")) t->SetText(location.name());
    engine::Ref<engine::SceneObject> target = card;
    // The callback keeps the id and not the location, since the database may have been replaced by
    // the time the pictures arrive. It looks the place up again and gives up when the place or the
    // card is gone.
    std::string id = location.id;
    location.LoadAssetsAsync([target, id] {
        auto now = ThemeMapDatabase::instance();
        int i = now ? now->GetMapIndex(id) : -1;
        engine::SceneObject* c = target.Get();
        if (!c || i < 0) return;
        if (auto* icon = At<engine::ui::Image>(c, "Icon")) icon->SetSprite(now->content[static_cast<size_t>(i)].iconSprite);
    });
}

// Shows the popups one after the other. The list is taken by value because the coroutine outlives
// the call that made it. ApplyMapDistance has already granted and saved the rewards, so ending
// early costs nothing but the popups.
engine::Routine GameOverScreen::ShowMapRewards(std::vector<MapReward> rewards) {
    engine::Ref<GameOverScreen> self = this;
    for (const MapReward& reward : rewards) {
        GameOverScreen* s = self.Get();
        if (!s) co_return;
        if (reward.milestone) {
            s->milestonePopup->Show(*reward.milestone);
        } else {
            auto db = ThemeMapDatabase::instance();
            int i = db ? db->GetMapIndex(reward.locationId) : -1;
            // A place the database doesn't know has nothing to show and is passed over without a
            // wait.
            if (i < 0) continue;
            s->postcardPopup->Show(db->content[static_cast<size_t>(i)]);
        }
        // Whether the popup is open is first asked a frame after Show, then once per frame until
        // it has closed.
        co_await engine::NextFrame{};
        while (self.Get() && self.Get()->MapPopupOpen()) co_await engine::NextFrame{};
        co_await engine::RealSeconds{0.15f};
    }
}

bool GameOverScreen::MapPopupOpen() const {
    return (milestonePopup && milestonePopup->Open()) || (postcardPopup && postcardPopup->Open());
}

// The coins themselves were granted before the popup opened; this spawns just the bling for them.
void GameOverScreen::MilestoneDonePressed(const MapMilestone& milestone) {
    if (milestone.type == MapMilestone::Type::Coins && milestone.Amount() > 0)
        CoinBlinger::SpawnBling(Owner().GetTransform().Position(), milestone.Amount(), false);
}

// A distance of 1234.5 becomes 1234500. Once the product passes 16777216, at a distance of about
// 16777, single precision can't hold every whole number, so computing in double would submit
// different scores for long runs.
int64_t GameOverScreen::LeaderboardScore(float distance) {
    float scaled = distance * 1000.0f;  // single precision, as the board has always been fed
    return static_cast<int64_t>(scaled);
}

void GameOverScreen::ReportScore(float distance) {
    // Called again by a late sign-in, so scoreReported lets a single report through. The distance
    // sent is the undoubled one.
    if (scoreReported || !DrivenRun()) return;
    Leaderboards::ReportScore(LEADERBOARD_ID, LeaderboardScore(distance), true);
    scoreReported = true;
}

void GameOverScreen::ShowLeaderboardState(bool signedIn) {
    if (auto* o = leaderboardSignedIn.Get()) o->SetActive(signedIn);
    if (auto* o = leaderboardSignIn.Get()) o->SetActive(!signedIn);
}

// A player who signs in on this screen still gets the run onto the board.
void GameOverScreen::OnUserSignedIn(bool signedIn) {
    if (signedIn) ReportScore(travelledDistanceLastRound);
    ShowLeaderboardState(signedIn);
}

engine::Routine GameOverScreen::GrowProgressionScalers() {
    // Done before the steps are collected, because inactive objects are left out of the animation
    // below.
    if (auto* b = nextButton.Get()) b->Owner().SetActive(true);
    if (auto* b = quickPlayButton.Get()) b->Owner().SetActive(false);
    engine::Ref<GameOverScreen> self = this;
    // Rows first, then the buttons from right to left. The refs are weak: up to the first wait
    // they are known to be live, after it each one is tested again.
    std::vector<engine::Ref<TweenScale>> steps;
    for (const auto& t : locationScalers)
        if (t.Get() && t.Get()->Owner().ActiveSelf()) steps.push_back(t);
    for (const auto& t : progressionButtons)
        if (t.Get() && t.Get()->Owner().ActiveSelf()) steps.push_back(t);
    // Everything starts small and grows in turn, each a little after the one before.
    for (const auto& t : steps) t.Get()->Reset(true);
    for (const auto& ref : steps) {
        TweenScale* t = ref.Get();
        if (!self.Get()) co_return;
        if (!t) continue;
        t->Play();
        AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
        // The next one starts at three tenths of this one's duration, so the movements overlap:
        // with a duration of 0.5 the gap is 0.15 seconds.
        co_await engine::Seconds{0.3f * t->duration};
    }
}

void GameOverScreen::GetDoubleCoins() {
    engine::Ref<GameOverScreen> self = this;
    // A run with 150 coins offers 300. The callback credits the amount it is handed and doesn't
    // use this variable.
    int amount = 2 * static_cast<int>(coinsCollectedLastRound);
    bool shown = RewardedOffer::Show(
        "GameOverDoubleCoinsReward", "Credits", amount,
        [self](const std::string& name, int answered) {
            // If the screen has gone by the time the video has been watched, the coins are
            // credited directly and just the bling and sound are missing.
            if (GameOverScreen* s = self.Get()) s->OnAdWatched(name, answered);
            else if (name == "Credits" && GameData::IsLoaded()) GameData::AddCoinsByAd(answered);
        },
        [self] {
            if (GameOverScreen* s = self.Get()) s->OnAdClosed();
        });
    // When no video could be shown the offer stays visible and can be pressed again; once one was
    // shown it disappears, so it is taken once.
    if (!shown) return;
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    if (auto* o = doubleCoins.Get()) o->SetActive(false);
}

// Nothing is paid for an amount of zero or less, or without loaded data. "Revive" puts a free
// revive aside, which UpdateState asks for with HasFreeRevive at its revive step.
void GameOverScreen::OnAdWatched(const std::string& rewardName, int rewardAmount) {
    if (rewardAmount <= 0 || !GameData::IsLoaded()) return;
    if (rewardName == "Credits") {
        GameData::AddCoinsByAd(rewardAmount);
        CoinBlinger::SpawnBling(Owner().GetTransform().Position(), rewardAmount, false);
    } else if (rewardName == "Revive") {
        GameData::ScheduleFreeRevive(true);
    }
    AudioManager::PlaySoundEffect(Sound::PresentAwardLarge);
}

// The rewarded layer already unmutes around every show; nothing more is owed here.
void GameOverScreen::OnAdClosed() {}

// ---------------------------------------------------------------- the reward screen

float GameOverScreen::RewardDistance() const {
    // Both doublers stack: 1000 becomes 2000 with either of them and 4000 with both.
    float distance = travelledDistanceLastRound;
    if (GameData::distanceDoublerOwned) distance *= 2;
    if (GameData::doubleMilesBonus) distance *= 2;
    return distance;
}

engine::Routine GameOverScreen::AnimateItemProgression() {
    GameOver::RewardScreen* screen = rewardScreen.Get();
    if (!screen) co_return;
    // Switched on before its animation is started. The raw pointer is not used again after the
    // wait.
    screen->Owner().SetActive(true);
    co_await screen->AnimateProgression(RewardDistance());
}

// Locks the screen while the video is up. Each of the three ways out unlocks it again: the reward,
// the closing and a video that could not be shown. The caller's callback runs even when the screen
// is gone, so it must not assume the screen still exists.
void GameOverScreen::ShowAd(const std::string& rewardName, int rewardAmount,
                            std::function<void(const std::string&, int)> callback) {
    engine::Ref<GameOverScreen> self = this;
    EnableInteraction(false);
    bool shown = RewardedOffer::Show(
        rewardName, rewardName, rewardAmount,
        [self, callback = std::move(callback)](const std::string& name, int amount) {
            if (GameOverScreen* s = self.Get()) s->EnableInteraction(true);
            if (callback) callback(name, amount);
        },
        [self] {
            if (GameOverScreen* s = self.Get()) {
                s->EnableInteraction(true);
                s->OnAdClosed();
            }
        });
    if (!shown) EnableInteraction(true);
}

// ---------------------------------------------------------------- mission popups

void GameOverScreen::ProcessMissions() {
    if (missions::MissionsSystem* sys = GruvelMissions::System(); sys && sys->Usable()) {
        // The refresh comes before the save, so that changes it marks are written too.
        sys->RefreshActiveMissions(true);
        sys->SaveIfMarked();
    }
}

bool GameOverScreen::MissionDialogOpen() const {
    return missionSystemDialog && missionSystemDialog->Active();
}

// Connects the missions system to the popups or cuts the connection. Asking for the current
// setting does nothing, so the callbacks aren't set twice and OnDestroy may call this in any
// state. showMissionPopups can block connecting but not disconnecting.
void GameOverScreen::SetAllowMissionStubs(bool allow) {
    if (allow && !showMissionPopups) return;
    if (allow == allowingMissionStubs) return;
    allowingMissionStubs = allow;
    missions::MissionsSystem* sys = GruvelMissions::System();
    if (!sys) return;
    if (!allow) {
        sys->onRankUp = nullptr;
        sys->onMissionCompleteNotification = nullptr;
        return;
    }
    // The missions system does not belong to this screen, so its callbacks hold the screen weakly.
    engine::Ref<GameOverScreen> self = this;
    sys->onRankUp = [self](const missions::CompletionRecord& r) {
        if (GameOverScreen* s = self.Get()) s->OnRankUp(r);
    };
    sys->onMissionCompleteNotification = [self](const missions::CompletionRecord& r) {
        if (GameOverScreen* s = self.Get()) s->MissionCompleted(r);
    };
    // What the run held back: the rank-ups first, then the missions.
    std::vector<missions::CompletionRecord> held = sys->TakeHeldBackRecords();
    for (const auto& r : held)
        if (r.kind == missions::CompletionRecord::Kind::Rank) OnRankUp(r);
    for (const auto& r : held)
        if (r.kind == missions::CompletionRecord::Kind::Mission) MissionCompleted(r);
}

namespace {
// Copies what the popup needs, because an update may wait in the queue long after the record is
// gone.
GameOverScreen::MissionSystemUpdateStub StubOf(const missions::CompletionRecord& r, bool isMission) {
    GameOverScreen::MissionSystemUpdateStub u;
    u.description = r.desc;
    u.isMission = isMission;
    u.tier = r.tier;
    for (const auto& reward : r.rewards) u.rewards.emplace_back(reward.rewardId, reward.qty);
    return u;
}
}  // namespace

void GameOverScreen::MissionCompleted(const missions::CompletionRecord& record) {
    // Keeps the missions step of UpdateState waiting until QueueNextMissionPopup clears it. A
    // rank-up doesn't set it; there the open dialog and the queue hold the step.
    checkingMissions = true;
    PushMissionUpdate(StubOf(record, true));
}

void GameOverScreen::OnRankUp(const missions::CompletionRecord& record) { PushMissionUpdate(StubOf(record, false)); }

// There is one dialog, so an update arriving while it is open has to wait its turn.
void GameOverScreen::PushMissionUpdate(MissionSystemUpdateStub update) {
    if (MissionDialogOpen()) missionUpdateQueue.push_back(std::move(update));
    else ShowMissionSystemUpdate(update);
}

void GameOverScreen::ShowMissionSystemUpdate(const MissionSystemUpdateStub& update) {
    // With no dialog to answer, the update is treated as answered at once, so the rank progress
    // still counts.
    if (!missionSystemDialog) {
        ProcessMissionResult(update);
        return;
    }
    engine::Ref<GameOverScreen> self = this;
    std::string header = Translation::Get(update.isMission ? "missions.missioncomplete" : "missions.rankup");
    // The rest of the handling waits for the answer. The callback owns a copy of the update, since
    // the caller's one is gone by then.
    missionSystemDialog->Show(header, update.description, [self, update](int) {
        if (GameOverScreen* s = self.Get()) s->ProcessMissionResult(update);
    }, {Translation::Get("popup.okay")});
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    // The option shows the rewards: the first line with the coin, one more line per reward. Lines
    // left from an earlier update go first.
    engine::SceneObject* option = missionPopup.Get() ? missionPopup.Get()->Find("Dialog/Options/Option0") : nullptr;
    if (!option) return;
    engine::SceneObject* plain = option->Find("Label");
    engine::SceneObject* reward = option->Find("Reward");
    // The plain label also stands in when there are rewards but no object to show them in.
    if (plain) plain->SetActive(update.rewards.empty() || !reward);
    if (!reward) return;
    reward->SetActive(!update.rewards.empty());
    engine::SceneObject* line = reward->Find("Text");
    if (!line) return;
    // Walks backwards because destroying a child moves the later ones up; the indices still to
    // come stay right. The template line and children with other names, such as the coin, are
    // kept.
    for (size_t i = reward->ChildCount(); i-- > 0;) {
        engine::SceneObject* c = reward->Child(i);
        if (c != line && c->Name() == "Text") engine::SceneObject::DestroyImmediate(c);
    }
    for (size_t i = 0; i < update.rewards.size(); ++i) {
        // The first reward uses the existing line and the others get copies of it: quantities 100
        // and 5 give "+100" and "+5".
        engine::SceneObject* target = i == 0 ? line : engine::Instantiate(*line, reward);
        if (!target) continue;
        // The sweep above finds leftover lines by this name, so the copies must carry it.
        target->SetName("Text");
        if (auto* t = target->GetComponent<engine::ui::Text>()) t->SetText("+" + std::to_string(update.rewards[i].second));
    }
}

void GameOverScreen::ProcessMissionResult(const MissionSystemUpdateStub& update) {
    // Counts from tier 0, so tier 0 adds 1 and tier 2 adds 3. The sum is shown when the hub calls
    // UpdateProgress on its rank card.
    if (update.isMission) RankStub::AddProgress(update.tier + 1);
    // The missions engine granted the rewards when it announced them; the popup celebrates.
    if (!update.rewards.empty()) AudioManager::PlaySoundEffect(Sound::PresentAwardLarge);
    StartRoutine(QueueNextMissionPopup());
}

engine::Routine GameOverScreen::QueueNextMissionPopup() {
    engine::Ref<GameOverScreen> self = this;
    // Puts the next Show outside the callback in which the dialog is still delivering its answer.
    co_await engine::NextFrame{};
    if (!self.Get()) co_return;
    if (!missionUpdateQueue.empty()) {
        // Taken from the back, so the latest arrival is shown first: if A is open while B and C
        // are queued, C follows A and B comes last.
        MissionSystemUpdateStub next = std::move(missionUpdateQueue.back());
        missionUpdateQueue.pop_back();
        ShowMissionSystemUpdate(next);
    }
    co_await engine::Seconds{1.0f};
    if (!self.Get()) co_return;
    // Cleared a second after the answer at the earliest, which gives the missions step that much
    // time before it moves on. With updates still queued it stays set, and the next answer settles
    // it.
    checkingMissions = !missionUpdateQueue.empty();
}

void GameOverScreen::MissionCoinsAwarded(int quantity) {
    if (quantity > 0) CoinBlinger::SpawnBling(Owner().GetTransform().Position(), quantity, false);
}

// Does at most one thing per call and is meant to be called repeatedly. What lies in front is
// dealt with first, and each such branch returns, so nothing behind an open popup gets pressed.
// Buttons are worked through onClick, which keeps the state checks in their handlers in force.
void GameOverScreen::AdvanceForAutopilot() {
    GameOverScreen* s = instance.Get();
    if (!s || !s->Owner().ActiveInHierarchy()) return;
    if (ReviveScreen* popup = s->reviveScreen.Get(); popup && popup->active) {
        // The offer is declined while its answer is pending; otherwise this call just waits for
        // the popup to go.
        if (popup->Pending()) popup->Cancel();
        return;
    }
    // The daily calendar: closed without a claim.
    if (s->state == State::DailyReward && DailyLoginScreen::IsActive()) {
        DailyLoginScreen::Close();
        return;
    }
    // The map's popups: Done, and Close on a postcard.
    if (s->milestonePopup && s->milestonePopup->Open()) {
        PopupDialog* p = s->milestonePopup->Popup();
        // Not pressed again while the popup is closing, or its Done would be handled twice.
        if (!p || !p->IsClosing()) s->milestonePopup->OnDonePressed();
        return;
    }
    if (s->postcardPopup && s->postcardPopup->Open()) {
        s->postcardPopup->Hide();
        return;
    }
    // A mission or rank popup: OK, once it has opened.
    if (s->MissionDialogOpen()) {
        if (PopupDialog* p = s->missionSystemDialog->Popup(); p && p->IsOpen() && !p->IsClosing()) p->DismissWithResult(0);
        return;
    }
    if (s->state == State::Progress) {
        if (auto* b = s->nextButton.Get()) b->onClick.Raise();
        else s->state = State::Hub;
    } else if (s->state == State::Hub && !s->finishedOnScreen && s->hubPanel.Get() && s->hubPanel.Get()->ActiveSelf()) {
        if (auto* b = s->playButton.Get()) b->onClick.Raise();
        else s->Restart();
    }
}

// Runs on Global, so the machine can be started before a screen exists and goes on while the
// screen is inactive. Any earlier machine is stopped first, so two don't drive the same screen.
void GameOverScreen::StartStateMachine() {
    if (!Global::instance) return;
    Global::instance->StopRoutine(stateMachineCo);
    stateMachineCo = Global::instance->StartRoutine(Machine());
}

engine::Routine GameOverScreen::Machine() {
    while (!instance.Get() || !instance.Get()->Owner().ActiveInHierarchy()) co_await engine::NextFrame{};
    // Fixed on the screen found now: if that one is destroyed the walk ends, and a newer screen is
    // not taken over by mistake.
    engine::Ref<GameOverScreen> screen = instance;
    screen.Get()->Reset();
    co_await UpdateState(screen);
}

// The machine holds its screen only weakly: each step after a wait looks it up again and ends
// when it is gone.
#define VG_SCREEN_OR_END                 \
    s = screen.Get();                    \
    if (!s) co_return;

// The states are a row of ifs and not a loop: each block sets the next state and the code below
// picks it up, so one call goes downwards once. The results step and the restart at the end stand
// outside the named states and are reached from several of them.
engine::Routine GameOverScreen::UpdateState(engine::Ref<GameOverScreen> screen) {
    GameOverScreen* s = screen.Get();
    if (!s) co_return;
    if (skipToHub) {
        s->state = State::Hub;
        // skipToHub is cleared when the hub opens, so this remembers for the restart that no run
        // came before.
        s->openedWithoutRun = true;
    }
    if (RankStub* card = s->RankCard()) card->Setup();
    if (s->state == State::None) {
        // Noted before NotifyOnGameEnd closes the run's replay, because the buttons, the results
        // and the analytics ask for them much later.
        s->wasRecordingReplay = GruvelReplayManager::RecordingReplay(false);
        s->wasWatchingReplay = GruvelReplayManager::PlayingReplay(false);
        s->wasChallengingReplay = GruvelReplayManager::ChallengingReplay(false);
        // After a watched replay the state stays at None, which passes the revive offer by and
        // goes on to the results.
        if (!s->wasWatchingReplay) {
            GruvelReplayManager::NotifyOnGameEnd();
            s->state = State::Revive;
        }
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }

    // The revive offer.
    if (s->state == State::Revive) {
        // A free revive opens the popup regardless of the distance, the video or the remote
        // setting.
        bool free = GameData::IsLoaded() && GameData::HasFreeRevive();
        if (free || s->ShouldOfferRevive()) {
            s->ShowRevivePopup(GameData::travelledDistance + GameData::CountedThrownDistance());
            while (true) {
                ReviveScreen* popup = s->reviveScreen.Get();
                if (!popup || !popup->active) break;
                co_await engine::Seconds{0.01f};
                VG_SCREEN_OR_END
            }
            // A video's reward may follow its close by up to a second.
            for (float waited = 0; s->reviveScreen.Get() && s->reviveScreen.Get()->Pending() && waited < 1.2f;
                 waited += 0.05f) {
                // Ends as soon as nothing is pending, or after about 24 of these short waits.
                co_await engine::RealSeconds{0.05f};
                VG_SCREEN_OR_END
            }
        }
        if (GameManager::reviving()) {
            co_await engine::Seconds{0.1f};
            VG_SCREEN_OR_END
        }
    }

    // The results.
    if (s->finishedOnScreen) {
        // An accepted revive has raised finishedOnScreen: the run goes on, so nothing is booked
        // and runResultsOwed stays as it was.
        s->state = State::Finished;
    } else {
        s->ApplyResults();
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
        while (PopupOpen()) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        // Only a run the player drove counts: not the hub opened without a run, not a watched
        // replay, not a ghost.
        if (!s->DrivenRun()) {
            // Drops the debt without booking anything, so that a later SettleEndedRun does not
            // count this run either.
            runResultsOwed = false;
        } else if (runResultsOwed && GameData::IsLoaded()) {
            ApplyRunResults();
            s->resultsApplied = true;
        }
        if (GameData::IsLoaded()) GameData::Save(false);
        if (!skipToHub) AdConfiguration::ProcessInterstitial(true, false);
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
        if (skipToHub) s->SetupMain();
        else s->state = State::PopupOffer1;
    }

    if (s->state == State::PopupOffer1) {
        s->state = State::DailyReward;
        co_await engine::NextFrame{};  // the offer slot shows nothing yet
        VG_SCREEN_OR_END
    }

    if (s->state == State::DailyReward) {
        // Asked once and kept, because the question can use up the login day; the loop below must
        // not ask it again.
        bool due = GameOverServices::dailyLoginDue && GameOverServices::dailyLoginDue() && !s->wasWatchingReplay;
        if (due && GameOverServices::dailyLoginShow) GameOverServices::dailyLoginShow();
        while (due && GameOverServices::dailyLoginOpen && GameOverServices::dailyLoginOpen()) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        s->state = State::Missions;
    }

    if (s->state == State::Missions) {
        missions::MissionsSystem* sys = GruvelMissions::System();
        if (sys && sys->Usable()) {
            // Connecting also delivers what was held back during the run, so the first mission
            // popup may open right here.
            s->SetAllowMissionStubs(true);
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
            do {
                // Waits at least once before testing, then until no update is being checked,
                // queued or shown and no other popup is open.
                co_await engine::RealSeconds{0.1f};
                VG_SCREEN_OR_END
            } while (s->checkingMissions || !s->missionUpdateQueue.empty() || s->MissionDialogOpen() || PopupOpen());
            // Disconnected before ProcessMissions refreshes the missions, so that the refresh
            // can't open a popup over the growing progress panel.
            s->SetAllowMissionStubs(false);
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
            ProcessMissions();
            if (GameData::IsLoaded()) GameData::Save(false);
        }
        while (PopupOpen()) {
            co_await engine::RealSeconds{0.1f};
            VG_SCREEN_OR_END
        }
        s->state = State::Progress;
    }

    if (s->state == State::Progress) {
        s->SetupMain();
        s->ShowPostcard();
        // The postcards of the places passed open after the progress has grown: their pictures
        // are decoded meanwhile.
        for (const MapLocation* place : PlacesPassed()) PostcardPopup::ReadPicturesAhead(*place);
        // Remembered so that the diorama is hidden again just when it was really shown.
        bool diorama = GameOverServices::showMapDiorama && GameOverServices::showMapDiorama(*s);
        co_await engine::Seconds{0.5f};
        VG_SCREEN_OR_END
        std::vector<engine::ui::Selectable*> row;
        // Inactive buttons are left out of the controller's row. The raw pointers are used up
        // before the next wait.
        for (auto* b : {s->quickPlayButton.Get(), s->nextButton.Get(), s->ghostButton.Get(), s->watchReplayButton.Get()})
            if (b && b->Owner().ActiveSelf()) row.push_back(b);
        Gamepad::LinkButtonsHorizontally(row);
        // Decided before the animation, which grows the offer's row along with the others if it is
        // active. Needs at least some coins from the run and a video to show.
        if (auto* o = s->doubleCoins.Get()) o->SetActive(s->coinsCollectedLastRound > 0 && RewardedOffer::IsAvailable());
        co_await s->GrowProgressionScalers();
        VG_SCREEN_OR_END
        co_await s->ShowMapRewards(ApplyMapDistance());
        VG_SCREEN_OR_END
        while (PopupOpen()) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        // With the restart already asked for and no Next button to press, the wait below is
        // skipped.
        if (s->finishedOnScreen && !s->nextButton.Get()) s->state = State::Hub;
        // Ends when a button handler, or the autopilot, writes another state.
        while (s->state == State::Progress) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        if (diorama && GameOverServices::hideMapDiorama) GameOverServices::hideMapDiorama();
        s->state = State::Hub;
        // The due interstitial, with the screen untouchable meanwhile.
        s->EnableInteraction(false);
        co_await AdConfiguration::TryShowInterstitial();
        VG_SCREEN_OR_END
        s->EnableInteraction(true);
    }

    if (s->state == State::Hub) {
        // Static, so it has to be used up here or the next real game over would jump to the hub as
        // well.
        skipToHub = false;
        // Quick Play and the replay buttons have already asked for the restart, so the hub stays
        // closed.
        if (s->finishedOnScreen) {
            s->state = State::Finished;
        } else {
            if (auto* p = s->progressPanel.Get()) p->SetActive(false);
            if (GameOverServices::showHub) GameOverServices::showHub(*s);
            else if (auto* h = s->hubPanel.Get()) h->SetActive(true);
            // The prizes tab opens when the player can afford a crate: with a crateCost of 100,
            // exactly 100 coins are enough. Otherwise the missions tab does.
            bool showPrizes = GameOverServices::hasPrizePool && GameOverServices::hasPrizePool() && GameData::IsLoaded() &&
                              ShopItemDataSet::instance() &&
                              GameData::GetTotalCoinCount() >= ShopItemDataSet::instance()->crateCost;
            if (GameOverServices::selectHubTab) GameOverServices::selectHubTab(*s, showPrizes);
            Gamepad::SetFirstButtonForNavigation(s->playButton.Get());
            // The stars the run's missions earned fly to the rank card once the hub has grown in.
            while (s->Hub() && s->Hub()->EntryRunning() && !s->finishedOnScreen) {
                co_await engine::NextFrame{};
                VG_SCREEN_OR_END
            }
            // Comes after the hub's entry animation, or right away when the player leaves during
            // it.
            if (RankStub* card = s->RankCard()) card->UpdateProgress();
            if (!s->finishedOnScreen) {
                onScreenReady.Raise();
                s->SetAllowMissionStubs(true);
                // The flag is kept in the save and set at the end of the tutorial, so one that was
                // broken off comes back.
                if (showPrizes && GameData::IsLoaded() && !GameData::GetFlag(GameData::FirstCrate)) {
                    co_await FirstCrateTutorial(screen);
                    VG_SCREEN_OR_END
                }
            }
            while (!s->finishedOnScreen) {
                co_await engine::NextFrame{};
                VG_SCREEN_OR_END
            }
            s->SetAllowMissionStubs(false);
            while (PopupOpen()) {
                co_await engine::NextFrame{};
                VG_SCREEN_OR_END
            }
            // Settles what is still unshown, as after opening the hub without the progress panel.
            // The returned list is dropped, so rewards found here are granted without a popup.
            ApplyMapDistance();
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            s->state = s->gameLoopLocked ? State::Finished : State::PopupOffer2;
        }
    }

    if (s->state == State::PopupOffer2) {
        s->state = State::Finished;
        int earnedBefore = GameData::IsLoaded() ? GameData::GetCoinEarnTotal() : 0;
        co_await engine::NextFrame{};  // the offer slot shows nothing yet
        VG_SCREEN_OR_END
        if (GameData::IsLoaded() && GameData::GetCoinEarnTotal() > earnedBefore) {
            co_await engine::Seconds{2.0f};
            VG_SCREEN_OR_END
        }
    }

    // The restart.
    s->EnableInteraction(false);
    bool locked = s->gameLoopLocked;
    GameManager* m = GameManager::instance.Get();
    // Needs all four: no game started, a GameManager, nothing queued and a hub opened without a
    // run. Everything else takes the scene restart below.
    if (!GameManager::gameStarted && m && !locked && s->openedWithoutRun) {
        // The hub opened from the start screen: its Play starts the run in this scene.
        auto faded = std::make_shared<bool>(false);
        // The flag is shared because this coroutine may end during the wait while the fade still
        // holds its callback.
        Fader::FadeOut(0.25f, true, [faded] { *faded = true; });
        while (!*faded) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        s->Reset();
        CommonScreen::ToggleDimmer(false);
        GameOver::IAPPanel::Preload();  // the offers panel's icons, as a first run's Play does
        HUDManager::GoToScreen(HUDManager::Game);
        // Fetched again, since frames have passed since `m` was read.
        if (GameManager* manager = GameManager::instance.Get()) manager->StartGameIntro();
        // Reset leaves the state alone; without this the next game over on this screen would not
        // begin with the revive offer.
        s->state = State::None;
        co_return;
    }
    if (m && GameManager::gameStarted) {
        // Called just for a game that was started.
        m->GameEndProcess();
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }
    StartScreen::quickStart = true;
    if (!locked) {
        auto faded = std::make_shared<bool>(false);
        Fader::FadeOut(kRestartFade, false, [faded] { *faded = true; });
        while (!*faded) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        CommonScreen::DisableDistanceLabel();
        if (AudioManager* audio = AudioManager::instance.Get())
            if (engine::SceneObject* ambience = audio->ambience.Get()) ambience->SetActive(false);
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
        onRestart.Raise();
        // The subscribers are for one restart. onRestart is emptied so they don't run again at the
        // next.
        onRestart.Clear();
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
        if (PresentDue() && OpenGiftScreen()) co_return;  // the gift screen restarts the run
    }
    // A locked restart arrives here without the fade and keeps the theme, as the revived or
    // replayed run needs it.
    if (GameOverServices::restartScene) GameOverServices::restartScene(locked);
}

// The first prize crate: a dialog points at the free crate, the hand stays on it until the prize
// screen opens, and the tutorial ends when the prize screen closes. Once per save.
engine::Routine GameOverScreen::FirstCrateTutorial(engine::Ref<GameOverScreen> screen) {
    GameOverScreen* s = screen.Get();
    if (!s) co_return;
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    if (s->missionSystemDialog) {
        // No callback, since any answer will do: the loop below just waits for the dialog to
        // close.
        s->missionSystemDialog->Show(Translation::Get("gameoverscreen.winaprize"), Translation::Get("popup.prizeavailable"),
                                     nullptr, {Translation::Get("popup.showme")});
        if (engine::SceneObject* popup = s->missionPopup.Get()) {
            // An earlier mission popup may have left this option with its rewards shown and its
            // label hidden, so both are set back.
            if (auto* o = popup->Find("Dialog/Options/Option0/Label")) o->SetActive(true);
            if (auto* o = popup->Find("Dialog/Options/Option0/Reward")) o->SetActive(false);
        }
        while (s->MissionDialogOpen()) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
    }
    // If the crate is not found there is no hand to show, but the waits below still run.
    engine::Ref<engine::SceneObject> target = s->hubPanel.Get() ? s->hubPanel.Get()->Find("Left/Body/Prizes/FreeCrate") : nullptr;
    if (target.Get()) HighlightElement::AddElement(target.Get(), 0, 0);
    auto prizeShown = [] {
        engine::SceneObject* prize = HUDManager::GetScreen(HUDManager::Prize);
        return prize && prize->ActiveInHierarchy();
    };
    // Pressing Play instead of opening the crate ends this wait as well, so the tutorial can't
    // hold the player in the hub.
    while (!prizeShown() && !s->finishedOnScreen) {
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }
    if (target.Get()) HighlightElement::RemoveElement(target.Get(), true);
    while (prizeShown()) {
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }
    // Marked as done just when the player did not leave the hub, so someone who pressed Play gets
    // the tutorial again next time.
    if (GameData::IsLoaded() && !s->finishedOnScreen) GameData::SetFlag(GameData::FirstCrate);
}

#undef VG_SCREEN_OR_END

}  // namespace vg
