/*
 * Switches the customization scene between its tabs, moves the camera to match, and hands over to
 * the game scene. Awake finds the canvas group, camera and popup and wires two buttons. Start sets
 * up the tab screens and then opens the state held in the static openTo, which a caller therefore
 * sets before the scene starts. SetState shows one setup and restarts the glide; Update then
 * carries the camera rig towards the chosen viewpoint a little each frame. An orientation notice
 * or a changed window shape restarts the same glide. Exit locks the canvas and leaves from the
 * fade's callback.
 */
#include "screens/menu/CustomizationManager.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "core/BridgeScene.h"
#include "core/RootPlatform.h"
#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/StartupServices.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/anim/Animator.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/garage/CarSelection.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/garage/GarageShowcase.h"
#include "screens/garage/ThemeScreen.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "services/Analytics.h"
#include "ui/DeviceMargin.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "world/WorldBuilder.h"
#include "world/look/SkyboxRenderer.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CustomizationManager, "CustomizationManager");

namespace {
const char* const kStateNames[] = {"Costumes", "Vehicles", "Themes"};
bool Landscape(ScreenOrientation o) {
    return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}
}  // namespace

void CustomizationManager::Setup::Describe(engine::Fields<Setup>& f) {
    f.Field("screen", &Setup::screen);
    f.Field("props", &Setup::props);
    f.Field("portraitTarget", &Setup::portraitTarget);
    f.Field("landscapeTarget", &Setup::landscapeTarget);
    f.Field("tab", &Setup::tab);
    f.Field("misc", &Setup::misc);
}

// Switches one state's objects together, skipping empty references. The tab goes the opposite way:
// with Vehicles open, the Vehicles tab is hidden while the Costumes and Themes tabs show.
void CustomizationManager::Setup::SetActive(bool on) const {
    if (auto* s = screen.Get()) s->SetActive(on);
    if (auto* p = props.Get()) p->SetActive(on);
    for (const auto& m : misc)
        if (auto* o = m.Get()) o->SetActive(on);
    if (auto* t = tab.Get()) t->Owner().SetActive(!on);
}

void CustomizationManager::Describe(engine::Fields<CustomizationManager>& f) {
    f.Field("setups", &CustomizationManager::setups);
    f.Field("cameraRoot", &CustomizationManager::cameraRoot);
    f.Field("transitionSpeed", &CustomizationManager::transitionSpeed);
    f.Field("landscapeFOVReference", &CustomizationManager::landscapeFOVReference);
    f.Field("portraitFOVReference", &CustomizationManager::portraitFOVReference);
    f.Field("backgroundTint", &CustomizationManager::backgroundTint);
    f.Field("canvasRoot", &CustomizationManager::canvasRoot);
    f.Field("vehicleScreen", &CustomizationManager::vehicleScreen);
    f.Field("costumeScreen", &CustomizationManager::costumeScreen);
    f.Field("themeScreen", &CustomizationManager::themeScreen);
    f.Field("carSelection", &CustomizationManager::carSelection);
    f.Operation("SetState", static_cast<void (CustomizationManager::*)(int)>(&CustomizationManager::SetState));
    f.Operation("OnDriverChanged", &CustomizationManager::OnDriverChanged);
    f.Operation("ResetTabs", &CustomizationManager::ResetTabs);
}

void CustomizationManager::ExitToGame() {
    GameManager::ConfigureNextScene(true);
    int memory = Global::SystemMemorySize();
    // A reading of zero or less takes the ordinary path: 512 enters the branch that frees things,
    // while 0 and 513 load the sky.
    if (memory > 0 && memory <= 512) {
        // A small device keeps only the next run's theme in memory.
        int theme = ThemeInfo::currentIndex();
        SkyboxRenderer::Unload(theme);
        WorldBuilder::ThemeTearDown();
        WorldBuilder::UnloadSectionMeshes(theme);
    } else {
        StartupServices::LoadSky(-1, true);
    }
    BridgeScene::LoadNext(1);
}

void CustomizationManager::LoadScene() {
    // When a GameManager exists it performs the change, and the return keeps the fade below from
    // starting a second change to the same scene.
    if (GameManager* m = GameManager::instance.Get()) {
        m->GoToScene(GameManager::SELECTION_SCENE);
        return;
    }
    Fader::FadeOut(0.15f, true, [] { BridgeScene::LoadNext(GameManager::SELECTION_SCENE); });
}

void CustomizationManager::Awake() {
    instance = this;
    GarageShowcase::Apply();
    if (auto* root = canvasRoot.Get()) canvasGroup = root->Object().GetComponent<engine::ui::CanvasGroup>();
    if (auto* rig = cameraRoot.Get()) cameraObj = rig->Object().GetComponentInChildren<engine::render::Camera>(true);
    for (const Setup& s : setups)
        if (auto* t = s.tab.Get()) t->GetTransform().SetLocalPosition(glm::vec3(0));
    if (auto* root = canvasRoot.Get()) {
        if (auto* driver = root->Object().Find("Main/Buttons/Driver"))
            if (auto* b = driver->GetComponent<engine::ui::Button>()) {
                // The click handler holds a Ref and looks it up at each click, because no
                // subscription handle is kept here to drop it by. A click that finds no manager
                // does nothing.
                engine::Ref<CustomizationManager> self(this);
                b->onClick.SubscribeForever([self] {
                    if (auto* m = self.Get()) m->OnDriverChanged();
                });
            }
    }
    ShowDriverIcons();
    // The power-up popup, with its shop, behind the Upgrade button.
    if (auto* root = canvasRoot.Get()) {
        if (auto* popup = root->Object().Find("PowerupSelectPopup")) powerupPopup = popup->GetComponent<PowerupSelectPopup>();
        if (PowerupSelectPopup* p = powerupPopup.Get()) p->shopEnabled = true;
        if (auto* upgrade = root->Object().Find("Main/Buttons/Upgrade"))
            if (auto* b = upgrade->GetComponent<engine::ui::Button>()) {
                engine::Ref<CustomizationManager> self(this);
                b->onClick.SubscribeForever([self] {
                    if (auto* m = self.Get()) m->OnUpgradeClicked();
                });
            }
    }
}

void CustomizationManager::OnUpgradeClicked() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    PowerupSelectPopup* p = powerupPopup.Get();
    if (!p) return;
    // A controller or the keys start on the popup's Done, and go back to the tab when it closes.
    p->Show();
}

bool CustomizationManager::HoldsBack() { return PowerupSelectPopup::HoldsBack(); }

// Reads the driver from GameData, so a caller that changes the driver must store it before calling
// this. Driver 0 or 1 shows one icon; another value hides both.
void CustomizationManager::ShowDriverIcons() {
    auto* root = canvasRoot.Get();
    if (!root) return;
    int driver = GameData::GetDriver();
    if (auto* o = root->Object().Find("Main/Buttons/Driver/BG/Icon - Orvik")) o->SetActive(driver == 0);
    if (auto* o = root->Object().Find("Main/Buttons/Driver/BG/Icon - Mirela")) o->SetActive(driver == 1);
}

void CustomizationManager::OnEnable() {
    orientationChanged = DeviceOrientation::onOrientationChanged.Subscribe(
        [this](ScreenOrientation o) { RestartGlide(o); });
    // The flag is static and outlives the scene, so without this reset the true left by the last
    // Exit would still stand when the scene opens again.
    exiting = false;
}

// The notice handler captures a bare this, so it must not stay subscribed past the manager's life.
// A turn that goes unheard while disabled is picked up by Update, which compares the screen's
// shape itself.
void CustomizationManager::OnDisable() { orientationChanged = {}; }

void CustomizationManager::Start() {
    // The screens are set up before SetState activates one of them, and the fade-in comes after
    // the state is chosen, so the picture appears with the right tab already open.
    if (auto* v = vehicleScreen.Get()) v->Setup();
    if (auto* c = costumeScreen.Get()) c->Setup();
    if (auto* t = themeScreen.Get()) t->Setup();
    if (auto* car = carSelection.Get()) car->SetFXActive(false);
    SetState(openTo);
    Fader::FadeIn(0.25f, true, {});
    GarageShowcase::Started(*this);
}

bool CustomizationManager::HasScreen(int state) const {
    // The order of the tests matters: a negative state is refused before the cast to size_t would
    // turn it into a huge number, and the bound is checked before the vector is indexed.
    return state >= 0 && size_t(state) < setups.size() && setups[size_t(state)].screen.Get();
}

void CustomizationManager::SetState(int screenIndex) {
    // A state whose tab is not in the scene opens the vehicle tab.
    if (!HasScreen(screenIndex)) screenIndex = int(State::Vehicles);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Goes through the whole list, so the previous state is switched off by the same pass that
    // switches the new one on, and no record of the old state is needed.
    for (size_t i = 0; i < setups.size(); ++i) setups[i].SetActive(int(i) == screenIndex);
    current = State(screenIndex);
    if (auto* tint = backgroundTint.Get()) tint->SetActive(current != State::Themes);
    // The screen's own shape decides (the orientation notice may not have come yet).
    RestartGlide(ScreenOrientation::AutoRotation);
    Analytics::OpenScreen(std::string(kStateNames[std::clamp(screenIndex, 0, 2)]) + " customization");
}

void CustomizationManager::RestartGlide(ScreenOrientation orientation) {
    // SetState falls back to Vehicles (1) without checking that such a setup exists, so a list of
    // fewer than two setups ends here instead of being indexed out of range.
    if (size_t(current) >= setups.size()) return;
    const Setup& s = setups[size_t(current)];
    bool wide = Landscape(orientation);
    // AutoRotation serves as a request to measure the screen instead of trusting a given
    // orientation. Equal sides count as tall.
    if (orientation == ScreenOrientation::AutoRotation) wide = engine::Screen::Width() > engine::Screen::Height();
    currentCameraTarget = wide ? s.landscapeTarget : s.portraitTarget;
    glidingWide = wide;
    // Zero reopens the glide in Update, which rests once the value is past 1. The member starts at
    // 2, so the rig stays put until a state is set.
    cameraProgression = 0;
}

// Scales a reference angle by the screen's shape, with a factor of at least 0.4. At 1920 x 1080
// the factor is 1 - 0.5625 = 0.4375, giving about 30.6 degrees from 70. At 1080 x 1920 it is 0.5 x
// 0.5625 = 0.28, raised to 0.4, giving 36 degrees from 90. An empty size returns the landscape
// reference and avoids dividing by zero.
float CustomizationManager::FieldOfView(int w, int h) const {
    if (w <= 0 || h <= 0) return landscapeFOVReference;
    float f = w > h ? 1.0f - float(h) / float(w) : 0.5f * float(w) / float(h);
    f = std::max(f, 0.4f);
    return f * (w > h ? landscapeFOVReference : portraitFOVReference);
}

void CustomizationManager::Update() {
    if (auto* c = cameraObj.Get()) c->fieldOfView = FieldOfView(engine::Screen::Width(), engine::Screen::Height());
    // A window that turns between wide and tall acts as an orientation change.
    bool wide = engine::Screen::Width() > engine::Screen::Height();
    // The measured shape has the last word: if a notice chose the viewpoint for a shape the screen
    // does not have, this picks the other one at the next update.
    if (wide != glidingWide) RestartGlide(ScreenOrientation::AutoRotation);
    engine::Transform* target = currentCameraTarget.Get();
    engine::Transform* rig = cameraRoot.Get();
    if (cameraProgression > 1 || !target || !rig) return;
    // This only times the glide. At a speed of 0.12 it passes 1 after a little over eight seconds,
    // and the rig is then left alone.
    cameraProgression += engine::Time::deltaTime * transitionSpeed;
    glm::vec3 p = rig->Position();
    // Each frame covers a fixed share of the gap that remains, so the rig slows as it nears the
    // target. At 0.12 a gap of 10 becomes 8.8, then 7.74. The rotation closes in by the same
    // share.
    rig->SetPosition(p + transitionSpeed * (target->Position() - p));
    rig->SetRotation(glm::slerp(rig->Rotation(), target->Rotation(), transitionSpeed));
}

void CustomizationManager::EnableInteraction(bool on) {
    if (auto* g = canvasGroup.Get()) g->interactable = on;
}

void CustomizationManager::ResetTabs() {
    for (const Setup& s : setups) {
        engine::Animator* t = s.tab.Get();
        if (!t) break;
        if (t->Owner().ActiveInHierarchy()) t->GetTransform().SetLocalPosition(glm::vec3(0));
    }
}

void CustomizationManager::OnDriverChanged() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Driver 0 becomes 1 and any other value becomes 0. The new driver is stored before the icons
    // are refreshed, since they are chosen from the stored value.
    GameData::SetDriver(GameData::GetDriver() == 0 ? 1 : 0);
    ShowDriverIcons();
    if (auto* c = costumeScreen.Get()) c->GenerateData();
}

void CustomizationManager::Exit(bool quickStart) {
    // The canvas is locked before the fade starts, so its controls cannot start something else
    // while the scene is on its way out.
    EnableInteraction(false);
    exiting = true;
    // The callback captures only the flag and calls a static method, so it does not need the
    // manager to be alive. quickStart is written before ExitToGame begins loading the next scene.
    Fader::FadeOut(0.15f, true, [quickStart] {
        StartScreen::quickStart = quickStart;
        ExitToGame();
    });
}

}  // namespace vg
