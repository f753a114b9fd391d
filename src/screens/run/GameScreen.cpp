#include "screens/run/GameScreen.h"

#include "core/Translation.h"
#include "data/GruvelThemeInfo.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "run/GameManager.h"
#include "run/VehicleAbilityManager.h"
#include "services/Analytics.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameScreen, "GameScreen");

namespace {
using Sound = AudioManager::SoundType;
template <class T>
T* At(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
void TogglePause() {
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    if (GameManager* m = GameManager::instance.Get()) m->Pause();
}
}  // namespace

void GameScreen::Describe(engine::Fields<GameScreen>&) {}

void GameScreen::AbilityDisplay::SetEnabled(bool on) {
    if (auto* o = obj.Get()) o->SetActive(on);
    SetFill(1);
    SetInteractible(true);
}
void GameScreen::AbilityDisplay::SetFill(float t) {
    if (auto* f = fill.Get()) f->SetFillAmount(t);
}
void GameScreen::AbilityDisplay::SetInteractible(bool on) {
    if (auto* b = button.Get()) b->SetInteractable(on);
}
bool GameScreen::AbilityDisplay::active() const { return obj.Get() && obj.Get()->ActiveSelf(); }

void GameScreen::Awake() {
    instance = this;
    engine::SceneObject* margins = Owner().FindChild("Margins");
    root = margins ? margins->FindChild("Root") : nullptr;
    if (auto* label = At<engine::ui::Text>(root.Get(), "Location")) {
        locationLabel = label;
        auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
        // A theme whose name has no text yet shows no label rather than its key.
        std::optional<std::string> name = theme ? Translation::Lookup(theme->themeUIname) : std::nullopt;
        label->SetText(name.value_or(""));
        label->Owner().SetActive(name.has_value());
    }
    for (int i = 0; i < kAbilities; ++i) {
        AbilityDisplay& d = abilities[i];
        d.obj = root.Get() ? root.Get()->Find(abilityPaths[i]) : nullptr;
        d.fill = At<engine::ui::Image>(d.obj.Get(), "Fill");
        d.icon = At<engine::ui::Image>(d.obj.Get(), "Icon");
        d.button = d.obj.Get() ? d.obj.Get()->GetComponent<engine::ui::Button>() : nullptr;
        d.SetEnabled(false);
    }
    storedPickupHelper = root.Get() ? root.Get()->Find("PowerupHint") : nullptr;
    if (auto* hint = storedPickupHelper.Get()) hint->SetActive(false);
    pickupName = root.Get() ? root.Get()->Find("PickupName") : nullptr;
    pickupText = At<engine::ui::Text>(pickupName.Get(), "Text");
    pauseButton = At<engine::ui::Button>(margins, "Pause");
    screenshotButton = At<engine::ui::Button>(margins, "Screenshot");
    if (auto* b = pauseButton.Get()) b->onClick.SubscribeForever([] { TogglePause(); });
    if (auto* b = screenshotButton.Get()) {
        b->onClick.SubscribeForever([] {
            Analytics::ScreenshotRace();
            GameManager* m = GameManager::instance.Get();
            if (m && GameManager::gameStarted) {
                m->ScreenshotMode();
                AudioManager::PlaySoundEffect(Sound::UI_Select);
            } else {
                AudioManager::PlaySoundEffect(Sound::UI_Error);
            }
        });
    }
    // A run already under way when the screen is first shown (the run started it) shows at once.
    if (GameManager::gameStarted) EnableRoot();
}

void GameScreen::OnEnable() {
    onPickup = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability type, bool on) { PickupAbilityDisplayToggle(type, on); });
    onStarted = GameManager::onGameStarted.Subscribe([this] { EnableRoot(); });
}

void GameScreen::OnDisable() {
    onPickup = {};
    onStarted = {};
}

void GameScreen::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void GameScreen::EnableRoot() {
    if (auto* r = root.Get()) r->SetActive(true);
}
void GameScreen::ShowUI() { Owner().SetActive(true); }
void GameScreen::HideUI() { Owner().SetActive(false); }

void GameScreen::DisplayPickupText(const std::string& text) {
    GameScreen* screen = instance.Get();
    if (!screen) return;
    if (auto* t = screen->pickupText.Get()) t->SetText(text);
    if (auto* o = screen->pickupName.Get()) o->SetActive(true);
}

void GameScreen::PickupAbilityDisplayToggle(Vehicle::Ability type, bool isOn) {
    if (type < 0 || type >= kAbilities || type == Vehicle::Armor) return;
    AbilityDisplay& d = abilities[type];
    if (isOn) {
        if (d.active()) {
            if (auto* hint = storedPickupHelper.Get()) hint->SetActive(false);
        }
        DisplayPickupText(Translation::Get(abilityTranslationKeys[type]));
    }
    d.SetEnabled(isOn);
}

void GameScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) || Gamepad::GetButtonDown(Gamepad::Button::MENU)) TogglePause();
    if (Gamepad::GetButtonDown(Gamepad::Button::CAMERA)) AudioManager::PlaySoundEffect(Sound::UI_Select);
    if (Gamepad::GetButtonDown(Gamepad::Button::SCREENSHOT) && CameraManager::instance.Get()) {
        if (GameManager* m = GameManager::instance.Get()) m->ScreenshotMode();
        AudioManager::PlaySoundEffect(Sound::UI_Select);
    }
    bool pad = Gamepad::UsingGamepad();
    if (auto* b = pauseButton.Get(); b && b->Owner().ActiveSelf() == pad) b->Owner().SetActive(!pad);
    if (auto* b = screenshotButton.Get(); b && b->Owner().ActiveSelf() == pad) b->Owner().SetActive(!pad);
}

}  // namespace vg
