/*
 * Handles what a new player meets first: the choice of driver, and a reduced start screen until
 * some distance has been driven. The start screen reaches the choice through a hook in
 * StartScreenServices, which calls Show; a button then leads through Choose to Close, whose fade
 * callback restores sound and ambience and moves the HUD on. LandingScreen works apart from this
 * and adjusts its own child objects when it is enabled.
 */
#include "screens/menu/FirstRunScreens.h"

#include "core/StartScreen.h"
#include "core/TavrelExtensions.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/HUDManager.h"
#include "ui/PropertyTweens.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(IdentitySelectionScreen, "IdentitySelectionScreen");
ENGINE_REGISTER_COMPONENT(LandingScreen, "LandingScreen");

namespace {
using X = TavrelExtensions;

Vehicle* PlayerVehicle() {
    GameManager* game = GameManager::instance.Get();
    return game ? game->playerVehicle.Get() : nullptr;
}
}  // namespace

// ---- driver choice ----

void IdentitySelectionScreen::Describe(engine::Fields<IdentitySelectionScreen>& f) {
    f.Field("m_active", &IdentitySelectionScreen::m_active);
    f.Field("ambience", &IdentitySelectionScreen::ambience);
    f.Field("m_orvikButton", &IdentitySelectionScreen::m_orvikButton);
    f.Field("m_mirelaButton", &IdentitySelectionScreen::m_mirelaButton);
}

void IdentitySelectionScreen::Awake() {
    Instance = this;
    // The hook is filled only if nobody has set it yet. It captures nothing and looks up Instance
    // when called, so one installed by an earlier screen also serves the screen of a later scene.
    if (!StartScreenServices::showIdentitySelection) {
        StartScreenServices::showIdentitySelection = [] {
            if (IdentitySelectionScreen* screen = Instance.Get()) screen->Show();
        };
    }
    if (auto* b = m_orvikButton.Get()) b->onClick.SubscribeForever([this] { Choose(0); });
    if (auto* b = m_mirelaButton.Get()) b->onClick.SubscribeForever([this] { Choose(1); });
}

void IdentitySelectionScreen::OnDestroy() {
    // The comparison matters when another screen has already taken over Instance: destroying the
    // old one must not clear the new one's entry.
    if (Instance.Get() == this) Instance = nullptr;
}

bool IdentitySelectionScreen::Showing() const {
    auto* panel = m_active.Get();
    return panel && panel->ActiveSelf();
}

void IdentitySelectionScreen::Show() {
    if (auto* panel = m_active.Get()) panel->SetActive(true);
    // Close leaves both buttons locked, so they are unlocked again here for a panel that is shown
    // a second time.
    for (auto* b : {m_orvikButton.Get(), m_mirelaButton.Get()})
        if (b) b->SetInteractable(true);
    if (Vehicle* v = PlayerVehicle()) v->SetEngineSoundPlaying(false);
    if (auto* a = ambience.Get()) a->SetActive(false);
}

void IdentitySelectionScreen::Choose(int index) {
    // A choice that arrives while the panel is hidden is ignored, so it cannot overwrite the saved
    // driver.
    if (!Showing()) return;
    GameData::IdentitySelected(index);
    // The choice is asked once per install: it is on disk before the screen moves on.
    GameData::Save(false);
    if (Vehicle* v = PlayerVehicle()) v->SetDriverIndex(index);
    Close();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
}

void IdentitySelectionScreen::Close() {
    // The panel stays active until the fade calls back, so Showing is still true during it.
    // Locking the buttons is what keeps a second tap from recording another driver.
    for (auto* b : {m_orvikButton.Get(), m_mirelaButton.Get()})
        if (b) b->SetInteractable(false);
    engine::Ref<IdentitySelectionScreen> self = this;
    Fader::FadeOut(kFadeSeconds, true, [self] {
        IdentitySelectionScreen* screen = self.Get();
        if (!screen) return;
        if (auto* a = screen->ambience.Get()) a->SetActive(true);
        if (Vehicle* v = PlayerVehicle()) v->SetEngineSoundPlaying(true);
        // The HUD changes screen before the panel is hidden, and both happen before the fade-in,
        // so the swap stays behind the black.
        HUDManager::GoToScreen(HUDManager::Start);
        if (auto* panel = screen->m_active.Get()) panel->SetActive(false);
        Fader::FadeIn(kFadeSeconds, true, {});
    });
}

// ---- first-run layout ----

void LandingScreen::Describe(engine::Fields<LandingScreen>& f) { f.Field("setup", &LandingScreen::setup); }

void LandingScreen::OnEnable() {
    // Leaving early does not set the flag, so if no save was loaded yet, a later enable tries
    // again.
    if (setup || !GameData::current || GameData::GetTravelledDistanceTotal() > 0) return;
    engine::SceneObject& root = Owner();
    if (auto* o = root.Find("ButtonRow/Customization")) o->SetActive(false);
    if (auto* empty = root.Find("ButtonRow/Start/Empty")) {
        auto tweens = empty->GetComponentsInChildren<TweenColor>(true);
        // The colour tween is stopped before the icon is dimmed to half opacity, since a running
        // tween could write over the colour set here.
        if (!tweens.empty()) tweens.front()->SetEnabled(false);
        if (auto* icon = X::Get<engine::ui::Image>(*empty, "Icon")) icon->SetColor({1, 1, 1, 0.5f});
    }
    for (const char* path : {"ButtonRow/Start/Empty", "ButtonRow/Start/Add"})
        if (auto* b = X::Get<engine::ui::Button>(root, path)) b->SetInteractable(false);
    if (auto* hand = root.Find("ButtonRow/Start/Play/TutorialHand")) hand->SetActive(true);
    // The tray takes no taps: its group stops interaction below it.
    if (auto* tray = root.Find("NotificationArea")) {
        auto* group = tray->GetComponent<engine::ui::CanvasGroup>();
        // A tray without a CanvasGroup is given one, so that both flags below have something to
        // act on.
        if (!group) group = &tray->AddComponent<engine::ui::CanvasGroup>();
        group->interactable = false;
        group->blocksRaycasts = false;
    }
    setup = true;
}

}  // namespace vg
