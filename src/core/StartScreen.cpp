#include "core/StartScreen.h"

#include <cmath>

#include "core/Android.h"
#include "core/Global.h"
#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "run/GameManager.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/run/HUDManager.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(StartScreen, "StartScreen");

namespace {
constexpr const char* kAnalyticsLocation = "Start Screen";
}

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

void GoToScreen(int screen) {
    if (S::goToScreen) S::goToScreen(screen);
}
void Call(const std::function<void()>& slot) {
    if (slot) slot();
}
bool IdentitySelected() {
    if (S::identitySelected) return S::identitySelected();
    return GameData::current && GameData::current->identitySelected;
}
bool BackPressed() {
    if (S::backPressed) return S::backPressed();
    return engine::Input::GetKeyDown(engine::KeyCode::Escape);
}

}  // namespace

void StartScreen::Describe(engine::Fields<StartScreen>&) {}

engine::SceneObject* StartScreen::Child(const char* path) const { return Owner().Find(path); }

void StartScreen::Awake() {
    canvas = Owner().GetComponentInParent<engine::ui::Canvas>(true);
    splash = Child("Splash");
    if (splash) splash->SetActive(true);

    // The cross-promotion popup is never shown; its button opens an empty address.
    if (auto* promo = Child("WayfellPopup/Margins/Dialog/Content/Play")) {
        if (auto* button = promo->GetComponent<engine::ui::Button>()) {
            promoClicked = button->onClick.Subscribe([] { RootPlatform::Current().OpenURL(""); });
        }
    }

    int rounds = S::missionStat ? S::missionStat("rounds") : 0;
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
            button->onClick.SubscribeForever([] {
                Call(S::playSelectSound);
                if (GameManager* game = GameManager::instance.Get()) game->GoToScene(GameManager::SELECTION_SCENE);
            });
        }
    }
    for (const char* slot : {"ButtonRow/Start/Empty", "ButtonRow/Start/Add"}) {
        auto* o = Child(slot);
        auto* button = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        if (!button) continue;
        button->onClick.SubscribeForever([] {
            Call(S::playSelectSound);
            if (PowerupSelectPopup* popup = PowerupSelectPopup::InHud()) {
                popup->shopEnabled = true;
                popup->Show();
            }
        });
    }

    updateLock = Child("UpdateLock");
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
        Call(S::hideCommonScreen);
    }
}

void StartScreen::OnEnable() { Call(S::hideCommonScreen); }

void StartScreen::Start() {
    if (IdentitySelected()) {
        Fader::SetFadeLevel(1);
        StartRoutine(WaitForInterstitial());
        engine::Resources::UnloadUnusedAssets();
    } else {
        Call(S::showIdentitySelection);
        // The HUD's first frame opens no screen over the choice (it may not have run yet, and a
        // switch to no screen while none shows changes nothing).
        HUDManager::goToScreen = HUDManager::None;
        GoToScreen(HUDManager::None);
    }
}

engine::Routine StartScreen::WaitForInterstitial() {
    if (S::tryShowInterstitial) {
        if (auto ad = S::tryShowInterstitial()) co_await ad;
    }
    Begin();
}

void StartScreen::Begin() {
    if (quickStart) {
        GoToScreen(HUDManager::Game);
        Call(S::startGameIntro);
        quickStart = false;
    }
    Fader::FadeIn(kFadeInSeconds, true, {});
}

void StartScreen::OnPlay() {
    Call(S::playSelectSound);
    if (firstRuns) {
        if (S::startNewRound) {
            int vehicle = GameData::current ? GameData::current->vehicleIndex : 0;
            int costume = GameData::current ? GameData::current->costumeIndex[static_cast<size_t>(
                                                  std::clamp(GameData::current->driverIndex, 0, 1))]
                                            : 0;
            S::startNewRound(vehicle, costume, kAnalyticsLocation);
        }
        Fader::FadeOut(kPlayFadeOutSeconds, true, [] {
            Call(S::preloadPurchasePanel);
            GoToScreen(HUDManager::Game);
            Call(S::startGameIntro);
        });
    } else {
        Call(S::openHub);
        GoToScreen(HUDManager::GameOver);
    }
}

void StartScreen::Update() {
    if (quickStart) return;
    if (present && present->ActiveSelf()) {
        engine::TimeSpan left = S::timeToNextPresent ? S::timeToNextPresent() : engine::TimeSpan();
        if (left.ticks <= 0) {
            present->SetActive(false);
        } else if (presentText) {
            int hours = static_cast<int>(std::floor(left.TotalHours()));
            presentText->SetText(engine::Format(kPresentPattern, hours, left.Minutes()));
        }
    }
    if (BackPressed()) {
        try {
            android::app::Activity::current().exitToHome();
        } catch (const std::exception&) {
            // Nothing to go home to: the frame goes on.
        }
    }
    Call(S::updateThemeLighting);
}

}  // namespace vg
