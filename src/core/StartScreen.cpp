/*
 * Runs the screen in front of the game scene from entry to the Play button, and holds the table of
 * replaceable calls it makes to the rest of the game. Awake fills the table, looks up the child
 * objects and wires the buttons; Start then either hands over to the driver choice or waits for
 * the ad operation and goes on to Begin. OnPlay branches on the round count read in Awake, while
 * Update handles the countdown, the back key and the lighting. The table is static, so it outlasts
 * a single screen.
 */
#include "core/StartScreen.h"

#include <cmath>

#include "core/Android.h"
#include "core/Global.h"
#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/core/SlowCalls.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/run/GameOverScreen.h"
#include "screens/menu/FirstRunScreens.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "store/AdConfiguration.h"
#include "store/IAPPanel.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(StartScreen, "StartScreen");

namespace {
constexpr const char* kAnalyticsLocation = "Start Screen";
}

// An emptied slot throws std::bad_function_call when called, so InstallDefaults has to run again
// before a screen uses the table.
void StartScreenServices::Reset() {
    goToScreen = nullptr;
    missionStat = nullptr;
    identitySelected = nullptr;
    showIdentitySelection = nullptr;
    tryShowInterstitial = nullptr;
    timeToNextPresent = nullptr;
    startGameIntro = nullptr;
    updateThemeLighting = nullptr;
    openHub = nullptr;
    preloadPurchasePanel = nullptr;
    hideCommonScreen = nullptr;
    playSelectSound = nullptr;
    startNewRound = nullptr;
    backPressed = nullptr;
}

namespace {

using S = StartScreenServices;

void GoToScreen(int screen) { S::goToScreen(screen); }

// The interstitial's chance, on the app root (this screen may go before the ad closes).
engine::Routine InterstitialThen(std::shared_ptr<engine::ManualOperation> done) {
    co_await AdConfiguration::TryShowInterstitial();
    // Completing the operation lets WaitForInterstitial go on to Begin; until then the screen
    // stays behind black.
    done->Complete();
}

}  // namespace

// A second screen finds the slots filled and leaves them as they are. The defaults hold no pointer
// to a screen and look up instances such as GameManager::instance at each call, so they stay
// usable after a scene reload.
void StartScreenServices::InstallDefaults() {
    if (!goToScreen) goToScreen = [](int screen) { HUDManager::GoToScreen(static_cast<HUDManager::Screen>(screen)); };
    if (!missionStat) missionStat = [](const std::string& stat) { return GruvelMissions::GetStat(stat); };
    if (!identitySelected) identitySelected = [] { return GameData::current && GameData::current->identitySelected; };
    if (!showIdentitySelection) {
        showIdentitySelection = [] {
            if (IdentitySelectionScreen* screen = IdentitySelectionScreen::Instance.Get()) screen->Show();
        };
    }
    if (!tryShowInterstitial) {
        tryShowInterstitial = []() -> Operation {
            // Without an app root nothing can run the routine; the null result makes the caller
            // skip the wait.
            if (!Global::instance) return nullptr;
            auto done = std::make_shared<engine::ManualOperation>();
            Global::instance->StartRoutine(InterstitialThen(done));
            return done;
        };
    }
    if (!timeToNextPresent) {
        // Without a save the zero span makes Update hide the present.
        timeToNextPresent = [] { return GameData::IsLoaded() ? GameData::TimeToNextPresent() : engine::TimeSpan(); };
    }
    if (!startGameIntro) {
        startGameIntro = [] {
            // Once the game has started, or outside the intro, the call has no effect.
            if (GameManager* m = GameManager::instance.Get(); m && !GameManager::gameStarted && GameManager::introMode)
                m->StartGameIntro();
        };
    }
    if (!updateThemeLighting) {
        updateThemeLighting = [] {
            if (GameManager* m = GameManager::instance.Get()) m->UpdateThemeLighting();
        };
    }
    if (!openHub) {
        openHub = [] {
            GameOverScreen::skipToHub = true;
            GameOverScreen::StartStateMachine();
        };
    }
    if (!preloadPurchasePanel) preloadPurchasePanel = [] { GameOver::IAPPanel::Preload(); };
    if (!hideCommonScreen) hideCommonScreen = [] { CommonScreen::HideUI(); };
    if (!playSelectSound) playSelectSound = [] { AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select); };
    if (!startNewRound) startNewRound = &Analytics::StartNewRound;
    if (!backPressed) backPressed = [] { return engine::Input::GetKeyDown(engine::KeyCode::Escape); };
}

void StartScreen::Describe(engine::Fields<StartScreen>&) {}

engine::SceneObject* StartScreen::Child(const char* path) const { return Owner().Find(path); }

void StartScreen::Awake() {
    // Must come first: missionStat is called further down, and an empty slot would throw.
    StartScreenServices::InstallDefaults();
    canvas = Owner().GetComponentInParent<engine::ui::Canvas>(true);
    splash = Child("Splash");
    if (splash) splash->SetActive(true);

    // The cross-promotion popup is never shown; its button opens an empty address.
    if (auto* promo = Child("WayfellPopup/Margins/Dialog/Content/Play")) {
        if (auto* button = promo->GetComponent<engine::ui::Button>()) {
            promoClicked = button->onClick.Subscribe([] { RootPlatform::Current().OpenURL(""); });
        }
    }

    // Read once per screen, the count decides two things. With 0 rounds the present is hidden and
    // Play starts a run; with 1 the present shows and Play still starts a run; from 2 on Play
    // opens the hub.
    int rounds = S::missionStat("rounds");
    present = Child("Splash/Present");
    if (auto* text = Child("Splash/Present/Text")) presentText = text->GetComponent<engine::ui::Text>();
    if (present) present->SetActive(rounds > 0);

    landing = Child("GruvelLanding");
    if (landing) landing->SetActive(true);
    if (auto* tap = Child("Splash/TapIcon")) tap->SetActive(false);
    firstRuns = rounds < 2;
    if (auto* play = Child("GruvelLanding/Play")) {
        if (auto* button = play->GetComponent<engine::ui::Button>()) {
            playClicked = button->onClick.Subscribe([this] { OnPlay(); });
        }
    }
    if (auto* play = Child("ButtonRow/Start/Play")) {
        if (auto* button = play->GetComponent<engine::ui::Button>()) {
            rowPlayClicked = button->onClick.Subscribe([this] { OnPlay(); });
        }
    }
    if (auto* garage = Child("ButtonRow/Customization")) {
        if (auto* button = garage->GetComponent<engine::ui::Button>()) {
            // Captures nothing of the screen, so no subscription has to be kept in a member.
            button->onClick.SubscribeForever([] {
                S::playSelectSound();
                if (GameManager* game = GameManager::instance.Get()) game->GoToScene(GameManager::SELECTION_SCENE);
            });
        }
    }
    for (const char* slot : {"ButtonRow/Start/Empty", "ButtonRow/Start/Add"}) {
        auto* o = Child(slot);
        auto* button = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        if (!button) continue;
        button->onClick.SubscribeForever([] {
            S::playSelectSound();
            if (PowerupSelectPopup* popup = PowerupSelectPopup::InHud()) {
                popup->shopEnabled = true;
                popup->Show();
            }
        });
    }

    updateLock = Child("UpdateLock");
    // The lock is read only while the screen is created; one set later does not bring up the panel
    // from here.
    if (GameManager::gameVersionLocked && updateLock) {
        if (auto* button = updateLock->GetComponent<engine::ui::Button>()) {
            storeClicked = button->onClick.Subscribe([] { Global::GoToStore(""); });
        }
        if (auto* v = Child("UpdateLock/version")) {
            if (auto* text = v->GetComponent<engine::ui::Text>()) {
                text->SetText(Translation::Format("common.version", engine::Device::AppVersion()));
            }
        }
        updateLock->SetActive(true);
        Fader::SetFadeLevel(0);
        S::hideCommonScreen();
    }
}

void StartScreen::OnEnable() { S::hideCommonScreen(); }

void StartScreen::Start() {
    if (S::identitySelected()) {
        // Black goes on before the routine starts, because with no ad operation the routine has
        // nothing to wait for before Begin's fade-in, which this level must not overwrite.
        Fader::SetFadeLevel(1);
        StartRoutine(WaitForInterstitial());
        // What the scene before left goes on this frame, the scene's first and slow anyway: on a
        // restart the run launches at the next, which is busy enough with the road.
        engine::Resources::DropUnusedAssetsNowFreeLater();
    } else {
        settled = true;
        S::showIdentitySelection();
        // The HUD's first frame opens no screen over the choice (it may not have run yet, and a
        // switch to no screen while none shows changes nothing).
        HUDManager::goToScreen = HUDManager::None;
        GoToScreen(HUDManager::None);
    }
}

engine::Routine StartScreen::WaitForInterstitial() {
    if (auto ad = S::tryShowInterstitial()) co_await ad;
    Begin();
}

void StartScreen::Begin() {
    settled = true;
    // The flag is static and so survives the scene reload before a restart. The switch to the game
    // comes before the fade-in, so the fade reveals the run and not the start screen.
    if (quickStart) {
        GoToScreen(HUDManager::Game);
        S::startGameIntro();
        quickStart = false;
    }
    Fader::FadeIn(kFadeInSeconds, true, {});
}

void StartScreen::OnPlay() {
    S::playSelectSound();
    if (firstRuns) {
        int vehicle = GameData::current ? GameData::current->vehicleIndex : 0;
        // The driver index is clamped to the two entries read here: 3 takes entry 1 and -1 takes
        // entry 0. Without a save both values are 0.
        int costume = GameData::current ? GameData::current->costumeIndex[static_cast<size_t>(
                                              std::clamp(GameData::current->driverIndex, 0, 1))]
                                        : 0;
        S::startNewRound(vehicle, costume, kAnalyticsLocation);
        // The switch is left to the fader's callback, which captures nothing and so does not
        // depend on this screen. Inside it the game screen is requested before the intro starts.
        Fader::FadeOut(kPlayFadeOutSeconds, true, [] {
            S::preloadPurchasePanel();
            GoToScreen(HUDManager::Game);
            S::startGameIntro();
        });
    } else {
        // The hub is the game-over screen's last state: its machine starts there and waits until
        // the screen shows.
        S::openHub();
        GoToScreen(HUDManager::GameOver);
    }
}

void StartScreen::Update() {
    // While a quick start is pending, the countdown, back key and lighting are left alone until
    // Begin clears the flag.
    if (quickStart) return;
    if (present && present->ActiveSelf()) {
        engine::SlowCalls::Time("present countdown", [] { return std::string("Start"); }, [&] {
            engine::TimeSpan left = S::timeToNextPresent();
            if (left.ticks <= 0) {
                present->SetActive(false);
            } else if (presentText) {
                // Whole days are folded into the hours: 1 day, 2 hours and 5 minutes gives "26h
                // 5m", and 90 minutes gives floor(1.5) = 1 and "1h 30m". Under a minute it reads
                // "0h 0m" until the span reaches zero.
                int hours = static_cast<int>(std::floor(left.TotalHours()));
                presentText->SetText(engine::Format(kPresentPattern, hours, left.Minutes()));
            }
        });
    }
    if (S::backPressed()) {
        try {
            // A standard exception here must not keep the lighting call below from running.
            android::app::Activity::current().exitToHome();
        } catch (const std::exception&) {
            // Nothing to go home to: the frame goes on.
        }
    }
    engine::SlowCalls::Time("theme lighting", [] { return std::string("Start"); }, [] { S::updateThemeLighting(); });
}

}  // namespace vg
