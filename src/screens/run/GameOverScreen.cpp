#include "screens/run/GameOverScreen.h"

#include <cstdio>

#include "core/StartScreen.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplayManager.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/hub/HubPanel.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "ui/CoinBlinger.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameOverScreen, "GameOverScreen");

namespace {
using Sound = AudioManager::SoundType;
template <class T>
T* At(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
std::string Whole(float v) { return std::to_string(static_cast<long long>(v)); }
bool PopupOpen() { return PopupDialog::AnInstanceIsActive(); }
}  // namespace

void GameOverServices::Reset() {
    scheduleRevive = nullptr;
    restartScene = nullptr;
    showHub = nullptr;
    dailyLoginDue = dailyLoginOpen = nullptr;
}

void GameOverScreen::Describe(engine::Fields<GameOverScreen>& f) {
    f.Field("starsObjectTarget", &GameOverScreen::starsObjectTarget);
    f.Field("reviveScreen", &GameOverScreen::reviveScreen);
}

engine::SceneObject* GameOverScreen::StarsObjectTarget() {
    GameOverScreen* s = instance.Get();
    return s ? s->starsObjectTarget.Get() : nullptr;
}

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
    if (!playButton.Get()) playButton = At<engine::ui::Button>(hubPanel.Get(), "Right/Buttons/Play");  // the hub panel
    if (!reviveScreen.Get()) reviveScreen = At<ReviveScreen>(&Owner(), "ReviveScreen");
    if (auto* b = nextButton.Get()) {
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
            Restart();
            state = State::Hub;
        });
    }
    // The hub panel wires its own Play to PlayPressed.
    if (auto* b = playButton.Get(); b && !hubPanel.Get()->GetComponent<HubPanel>())
        b->onClick.SubscribeForever([this] { PlayPressed(); });
}

void GameOverScreen::PlayPressed() {
    if (state != State::Hub) return;
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    Analytics::StartNewRound(GameData::GetVehicle(), GameData::GetCostume(), "Gameover Screen");
    Restart();
}

void GameOverScreen::OnEnable() {
    if (hasBeenEnabled) return;
    onDisplayed.Raise();
    GameManager::gameOver = true;
}

void GameOverScreen::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void GameOverScreen::Update() {
    if (!PopupOpen() && Gamepad::GetButtonDown(Gamepad::Button::BACK)) Restart();
}

void GameOverScreen::EnableInteraction(bool enable) {
    if (auto* cg = GetComponent<engine::ui::CanvasGroup>()) {
        cg->interactable = enable;
        cg->blocksRaycasts = enable;
    }
}

void GameOverScreen::Restart() {
    finishedOnScreen = true;
    gameLoopLocked = GameManager::reviving() || GruvelReplayManager::nextReplay() || GruvelReplayManager::nextGhostReplay();
}

void GameOverScreen::Reset() {
    hasBeenEnabled = false;
    finishedOnScreen = false;
    GameManager::gameOver = false;
    if (auto* p = progressPanel.Get()) p->SetActive(true);
    if (auto* h = hubPanel.Get()) h->SetActive(false);
    EnableInteraction(true);
    CommonScreen::ToggleDimmer(true);
    CommonScreen::ToggleDistances(false);
}

bool GameOverScreen::ShouldOfferRevive() const {
    return CloudSettings::GetBoolean("revives", true) && AdMediation::IsRewardedVideoAvailable() &&
           GameData::travelledDistance >= CloudSettings::GetFloat("revives--min-distance-v1", 500) && !hasBeenEnabled &&
           !GruvelReplayManager::revived;
}

void GameOverScreen::ShowRevivePopup(float distance) {
    ReviveScreen* popup = reviveScreen.Get();
    if (!popup) return;
    engine::Ref<GameOverScreen> self = this;
    popup->Show([self, distance](int value) {
        Analytics::RevivePopup(value > 0);
        if (value <= 0) return;
        if (GameOverScreen* s = self.Get()) s->Revive(distance);
    });
}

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
    GruvelReplayManager::revived = true;
}

void GameOverScreen::ApplyResults() {
    CoinBlinger::Clear();
    CommonScreen::UpdateCoinDisplay();
    travelledDistanceLastRound = GameData::travelledDistance;
    coinsCollectedLastRound = static_cast<float>(GameData::coinsCollected);
    if (wasWatchingReplay) {
        if (auto replay = GruvelReplayManager::currentReplay())
            travelledDistanceLastRound = std::max(travelledDistanceLastRound, replay->distance);
    }
    if (auto* l = distanceLabel.Get()) l->SetText(Whole(travelledDistanceLastRound));
}

void GameOverScreen::SetupMain() {
    hasBeenEnabled = true;
    if (auto* l = distanceLabel.Get()) l->SetText(Whole(travelledDistanceLastRound));
    float best = GameData::IsLoaded() ? GameData::GetTravelledDistanceMax() : 0;
    if (auto* l = bestLabel.Get()) l->SetText(Whole(best));
    if (auto* l = coinsLabel.Get()) l->SetText(Whole(coinsCollectedLastRound));
    GameManager* m = GameManager::instance.Get();
    bool newBest = !skipToHub && !wasWatchingReplay && m && best > m->bestDistanceAtStart;
    if (auto* l = newBestLabel.Get()) l->Owner().SetActive(newBest);
}

void GameOverScreen::AdvanceForAutopilot() {
    GameOverScreen* s = instance.Get();
    if (!s || !s->Owner().ActiveInHierarchy()) return;
    if (ReviveScreen* popup = s->reviveScreen.Get(); popup && popup->active) {
        if (popup->Pending()) popup->Cancel();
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

void GameOverScreen::StartStateMachine() {
    if (!Global::instance) return;
    Global::instance->StopRoutine(stateMachineCo);
    stateMachineCo = Global::instance->StartRoutine(Machine());
}

engine::Routine GameOverScreen::Machine() {
    while (!instance.Get() || !instance.Get()->Owner().ActiveInHierarchy()) co_await engine::NextFrame{};
    engine::Ref<GameOverScreen> screen = instance;
    screen.Get()->Reset();
    co_await UpdateState(screen);
}

// The machine holds its screen only weakly: each step after a wait looks it up again and ends
// when it is gone.
#define VG_SCREEN_OR_END                 \
    s = screen.Get();                    \
    if (!s) co_return;

engine::Routine GameOverScreen::UpdateState(engine::Ref<GameOverScreen> screen) {
    GameOverScreen* s = screen.Get();
    if (!s) co_return;
    if (skipToHub) s->state = State::Hub;
    if (s->state == State::None) {
        s->wasRecordingReplay = GruvelReplayManager::RecordingReplay(false);
        s->wasWatchingReplay = GruvelReplayManager::PlayingReplay(false);
        s->wasChallengingReplay = GruvelReplayManager::ChallengingReplay(false);
        if (!s->wasWatchingReplay) {
            GruvelReplayManager::NotifyOnGameEnd();
            s->state = State::Revive;
        }
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }

    // The revive offer.
    if (s->state == State::Revive) {
        bool free = GameData::IsLoaded() && GameData::HasFreeRevive();
        if (free || s->ShouldOfferRevive()) {
            s->ShowRevivePopup(GameData::travelledDistance + GameData::thrownDistance);
            while (true) {
                ReviveScreen* popup = s->reviveScreen.Get();
                if (!popup || !popup->active) break;
                co_await engine::Seconds{0.01f};
                VG_SCREEN_OR_END
            }
            // A video's reward may follow its close by up to a second.
            for (float waited = 0; s->reviveScreen.Get() && s->reviveScreen.Get()->Pending() && waited < 1.2f;
                 waited += 0.05f) {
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
        GameManager* m = GameManager::instance.Get();
        Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
        bool drove = !skipToHub && !s->wasWatchingReplay && !(v && v->bGhost);
        if (drove && GameData::IsLoaded()) {
            Analytics::CoinsCollectedInRun(GameData::coinsCollected);
            Analytics::AddCoinsForRun(GameData::coinsCollected, GameData::piggybankOwned);
            Analytics::AddDistanceForRun(
                static_cast<int>(GameData::travelledDistance * (GameData::distanceDoublerOwned ? 2 : 1)),
                GameData::distanceDoublerOwned);
            GameData::ApplySessionStats();
            GameData::ApplyAchievements();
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
        bool due = !s->wasWatchingReplay && GameOverServices::dailyLoginDue && GameOverServices::dailyLoginDue();
        while (due && GameOverServices::dailyLoginOpen && GameOverServices::dailyLoginOpen()) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        s->state = State::Missions;
    }

    if (s->state == State::Missions) {
        while (PopupOpen()) {
            co_await engine::RealSeconds{0.1f};
            VG_SCREEN_OR_END
        }
        s->state = State::Progress;
    }

    if (s->state == State::Progress) {
        s->SetupMain();
        if (s->finishedOnScreen && !s->nextButton.Get()) s->state = State::Hub;
        while (s->state == State::Progress) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
    }

    if (s->state == State::Hub) {
        skipToHub = false;
        if (!s->finishedOnScreen) {
            // The due interstitial before the hub, with the screen untouchable meanwhile.
            s->EnableInteraction(false);
            co_await AdConfiguration::TryShowInterstitial();
            VG_SCREEN_OR_END
            s->EnableInteraction(true);
            if (auto* p = s->progressPanel.Get()) p->SetActive(false);
            if (GameOverServices::showHub) GameOverServices::showHub(*s);
            else if (auto* h = s->hubPanel.Get()) h->SetActive(true);
            Gamepad::SetFirstButtonForNavigation(s->playButton.Get());
            onScreenReady.Raise();
        }
        while (!s->finishedOnScreen) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        while (PopupOpen()) {
            co_await engine::NextFrame{};
            VG_SCREEN_OR_END
        }
        if (GameData::IsLoaded()) GameData::Save(false);
        s->state = s->gameLoopLocked ? State::Finished : State::PopupOffer2;
    }

    if (s->state == State::PopupOffer2) {
        s->state = State::Finished;
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }

    // The restart.
    s->EnableInteraction(false);
    bool locked = s->gameLoopLocked;
    GameManager* m = GameManager::instance.Get();
    if (m && GameManager::gameStarted) {
        m->GameEndProcess();
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
    }
    StartScreen::quickStart = true;
    if (!locked) {
        CommonScreen::DisableDistanceLabel();
        co_await engine::NextFrame{};
        VG_SCREEN_OR_END
        onRestart.Raise();
        onRestart.Clear();
    }
    if (GameOverServices::restartScene) GameOverServices::restartScene(locked);
    else if (GameManager* manager = GameManager::instance.Get()) manager->Restart();
}

#undef VG_SCREEN_OR_END

}  // namespace vg
