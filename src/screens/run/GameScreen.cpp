/*
 * Runs the on-screen display during a run: power-up slots, the armour row, the location name, the
 * pickup text and the pause and screenshot buttons. Awake finds the widgets by path and keeps them
 * as handles that are tested at each use, so a layout may leave parts out. Power-up slots change
 * on events from the ability manager, and Update asks the same manager again each frame to fill
 * running slots and show stored ones. The armour row follows no event; it is eased toward the
 * current point count each frame. Slot clicks and the gamepad's action button both end in the
 * ability manager.
 */
#include "screens/run/GameScreen.h"

#include <algorithm>
#include <cmath>

#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/scene/RectTransform.h"
#include "engine/time/Time.h"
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
#include "store/BannerAd.h"
#include "ui/BaseTween.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameScreen, "GameScreen");

namespace {
using Sound = AudioManager::SoundType;
// A null root, an unknown path or a missing component all give null, so lookups can be chained
// without checks in between.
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

// Fill and clickability are restored when hiding as well as when showing, so a slot that was
// drained or locked by a click starts full and clickable the next time. The tween starts only
// after the object is active.
void GameScreen::AbilityDisplay::SetEnabled(bool on) {
    if (auto* o = obj.Get()) o->SetActive(on);
    if (auto* f = fill.Get()) f->SetFillAmount(1);
    SetInteractible(true);
    if (auto* t = tween.Get(); t && on) t->Play();
}
// A slot bobs from the moment it is shown. The first fill update of a running ability stops that
// and resets the tween; later frames find it stopped and only move the fill.
void GameScreen::AbilityDisplay::SetFill(float t) {
    if (auto* bob = tween.Get(); bob && bob->IsPlaying()) {
        bob->Stop();
        bob->Reset(true);
    }
    if (auto* f = fill.Get(); f && f->FillAmount() != t) f->SetFillAmount(t);
}
void GameScreen::AbilityDisplay::SetInteractible(bool on) {
    if (auto* b = button.Get()) b->SetInteractable(on);
}
// Looks at the slot's own flag, not its parents', so a slot counts as shown even while the root
// above it is hidden.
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
        d.tween = d.obj.Get() ? d.obj.Get()->GetComponent<BaseTween>() : nullptr;
        // The index is captured by value, so each button keeps its own slot number after the loop
        // ends.
        if (auto* b = d.button.Get()) b->onClick.SubscribeForever([this, i] { OnStoredAbilityButtonClicked(i); });
        d.SetEnabled(false);
    }
    armorRect = root.Get() ? root.Get()->Find("ArmorDisplay") : nullptr;
    for (int j = 0; j < 3; ++j) {
        const char* names[] = {"0", "1", "2"};
        armorIcons[j] = At<engine::ui::Image>(armorRect.Get(), names[j]);
        auto* icon = armorIcons[j].Get();
        if (!icon) continue;
        // The first icon's own alpha is the full opacity for all three icons. It has to be read
        // before the lines below set the alpha to 0.
        if (j == 0) armorIconAlpha = icon->GetColor().a;
        icon->Owner().SetActive(false);
        icon->Owner().GetTransform().SetLocalScale(glm::vec3(ARMOUR_ICON_SCALE_OUT));
        engine::Color c = icon->GetColor();
        c.a = 0;
        icon->SetColor(c);
    }
    // Half the spacing between two icons, scaled by the row. Moving the row by this much per
    // missing icon keeps the visible ones centred: with icons at 0, 100 and 200 and scale 1 the
    // gap is 50, so two icons shift to 50 and 150, and one shifts to 100.
    if (auto* a = armorIcons[0].Get(); a && armorIcons[1].Get() && armorRect.Get()) {
        float x0 = a->Owner().GetTransform().LocalPosition().x;
        float x1 = armorIcons[1].Get()->Owner().GetTransform().LocalPosition().x;
        armorRowGap = (x1 - x0) * armorRect.Get()->GetTransform().LocalScale().x * 0.5f;
    }
    storedPickupHelper = root.Get() ? root.Get()->Find("PowerupHint") : nullptr;
    if (auto* hint = storedPickupHelper.Get()) hint->SetActive(false);
    pickupName = root.Get() ? root.Get()->Find("PickupName") : nullptr;
    pickupText = At<engine::ui::Text>(pickupName.Get(), "Text");
    // These two buttons are looked up under the margins, not the root, so showing the root does
    // not affect them.
    pauseButton = At<engine::ui::Button>(margins, "Pause");
    screenshotButton = At<engine::ui::Button>(margins, "Screenshot");
    if (auto* b = pauseButton.Get()) b->onClick.SubscribeForever([] { TogglePause(); });
    if (auto* b = screenshotButton.Get()) {
        b->onClick.SubscribeForever([] {
            BannerAd::RemoveBanner();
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
    onStored = VehicleAbilityManager::onStoredPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability type, bool on) { StoredPickupAbilityDisplayToggle(type, on); });
    onStarted = GameManager::onGameStarted.Subscribe([this] { EnableRoot(); });
    // The launch raises the start before it brings this screen up: a screen shown during a run
    // shows its speedometer and power-ups at once.
    if (GameManager::gameStarted) EnableRoot();
}

// The handlers capture this screen, so they are dropped while it is disabled. A stored pickup
// gained meanwhile is picked up by the check in Update.
void GameScreen::OnDisable() {
    onPickup = {};
    onStored = {};
    onStarted = {};
}

void GameScreen::OnDestroy() {
    // Another screen may already have taken over the instance in its Awake; only the current
    // holder clears it.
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

// Armour is left out because its points are shown by the armour row. Turning an ability off hides
// its slot even if another of the kind is stored; the next Update then shows it again as stored.
void GameScreen::PickupAbilityDisplayToggle(Vehicle::Ability type, bool isOn) {
    if (type < 0 || type >= kAbilities || type == Vehicle::Armor) return;
    AbilityDisplay& d = abilities[type];
    if (isOn) {
        // A slot already visible when its ability starts was showing a stored pickup, so the hint
        // pointing at stored pickups goes away.
        if (d.active()) {
            if (auto* hint = storedPickupHelper.Get()) hint->SetActive(false);
        }
        DisplayPickupText(Translation::Get(abilityTranslationKeys[type]));
    }
    d.SetEnabled(isOn);
}

void GameScreen::StoredPickupAbilityDisplayToggle(Vehicle::Ability type, bool isOn) {
    if (type < 0 || type >= kAbilities) return;
    AbilityDisplay& d = abilities[type];
    if (!isOn) {
        d.SetEnabled(false);
        return;
    }
    // Leaving a visible slot alone keeps a repeated call from refilling it or restarting its
    // tween.
    if (d.active()) return;
    d.SetEnabled(true);
    auto* hint = storedPickupHelper.Get();
    if (!bShouldDisplayStoredPickupHelper || !hint || !d.obj.Get()) return;
    hint->SetActive(true);
    if (auto* rect = dynamic_cast<engine::RectTransform*>(&d.obj.Get()->GetTransform())) {
        glm::vec3 centre{0};
        // Averages the four corners, a quarter each, so the hint lands on the middle of the slot
        // wherever its pivot is: corner x values of 0, 0, 100 and 100 give 50.
        for (const glm::vec3& corner : rect->GetWorldCorners()) centre += corner * 0.25f;
        hint->GetTransform().SetPosition(centre);
    }
}

void GameScreen::HideHint() {
    if (auto* hint = storedPickupHelper.Get()) hint->SetActive(false);
}

// Ignores a click while the same ability is running, so a stored one is not spent on top of it.
void GameScreen::OnStoredAbilityButtonClicked(int index) {
    if (index < 0 || index >= kAbilities) return;
    auto type = static_cast<Vehicle::Ability>(index);
    if (VehicleAbilityManager::IsActive(type)) return;
    AbilityDisplay& d = abilities[index];
    d.SetInteractible(false);
    // The armour slot is hidden here because PickupAbilityDisplayToggle returns early for armour
    // and would not do it.
    if (type == Vehicle::Armor) {
        if (auto* o = d.obj.Get()) o->SetActive(false);
    }
    if (auto* m = VehicleAbilityManager::instance.Get()) m->UseStoredAbility(index);
    if (GameData::IsLoaded() && GameData::HasFreePowerup() == index) GameData::ScheduleFreePowerup(-2, 0);
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    DisplayPickupText(Translation::Get(abilityTranslationKeys[index]));
    // With this flag down, StoredPickupAbilityDisplayToggle returns before it places the hint
    // again.
    bShouldDisplayStoredPickupHelper = false;
    HideHint();
}

void GameScreen::UpdateArmour(float dt) {
    auto* manager = VehicleAbilityManager::instance.Get();
    int points = manager ? manager->GetCurrentArmorPoints() : 0;
    if (auto* row = armorRect.Get()) {
        if (auto* rect = dynamic_cast<engine::RectTransform*>(&row->GetTransform())) {
            glm::vec2 at = rect->AnchoredPosition();
            // Three points give no shift, two give one gap, one gives two. Zero counts as one, so
            // the last icon fades out where it stands instead of sliding away.
            float target = armorRowGap * static_cast<float>(3 - std::max(points, 1));
            float step = kArmourRowSpeed * dt;
            if (at.x != target) {
                // Moves at constant speed and snaps to the target once it is nearer than one step,
                // so it cannot overshoot and swing back: from 0 to 100 in steps of 30 it goes 30,
                // 60, 90, 100.
                at.x = std::abs(target - at.x) < step ? target : at.x + std::copysign(step, target - at.x);
                rect->SetAnchoredPosition(at);
            }
        }
    }
    for (int j = 0; j < 3; ++j) {
        auto* icon = armorIcons[j].Get();
        if (!icon) continue;
        float goal = j < points ? 1.0f : 0.0f;
        float& state = armorIconStates[j];
        // An icon whose point is lost is still handled until its state is back to 0; the pass that
        // reaches 0 also hides it, and later passes skip it.
        bool wanted = j < points || state > 0;
        if (!wanted && !icon->Owner().ActiveSelf()) continue;
        float step = dt / kArmourIconTime;
        // The state moves linearly and stops exactly at 0 or 1; a full change takes
        // kArmourIconTime seconds.
        state = goal > state ? std::min(goal, state + step) : std::max(goal, state - step);
        icon->Owner().SetActive(j < points || state > 0);
        engine::Color c = icon->GetColor();
        c.a = armorIconAlpha * state;
        icon->SetColor(c);
        // The icon shrinks as it fades in, ending 0.5 below its starting scale; at state 0.5 it is
        // 0.25 below.
        float scale = state < 0 ? ARMOUR_ICON_SCALE_OUT : ARMOUR_ICON_SCALE_OUT - 0.5f * std::min(state, 1.0f);
        icon->Owner().GetTransform().SetLocalScale(glm::vec3(scale));
    }
}

void GameScreen::Update() {
    auto* manager = VehicleAbilityManager::instance.Get();
    for (int i = 0; i < kAbilities; ++i) {
        if (i == Vehicle::Armor) continue;
        AbilityDisplay& d = abilities[i];
        // A running ability drains its fill; a stored one stays full and keeps bobbing.
        if (d.active()) {
            if (manager && manager->IsAbilityActive(static_cast<Vehicle::Ability>(i)))
                d.SetFill(manager->GetNormalizedTimeRemaining(static_cast<Vehicle::Ability>(i)));
        } else if (manager && manager->HasStoredAbility(i)) {
            StoredPickupAbilityDisplayToggle(static_cast<Vehicle::Ability>(i), true);
        }
    }
    // The loop skips armour because its slot has no time left to display; only its stored state is
    // checked.
    if (!abilities[Vehicle::Armor].active() && manager && manager->HasStoredAbility(Vehicle::Armor))
        StoredPickupAbilityDisplayToggle(Vehicle::Armor, true);
    // Unscaled time keeps the armour animation moving when game time is slowed or stopped.
    UpdateArmour(engine::Time::unscaledDeltaTime);

    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) || Gamepad::GetButtonDown(Gamepad::Button::MENU)) TogglePause();
    if (Gamepad::GetButtonDown(Gamepad::Button::ACTION) && GameManager::gameStarted && GameData::travelledDistance > 5) {
        AudioManager::PlaySoundEffect(Sound::UI_Select);
        bShouldDisplayStoredPickupHelper = false;
        HideHint();
        // The action button first tries to use what is stored; if the manager is absent or answers
        // false, the same press pauses the game instead.
        if (!manager || !manager->UseStoredAbilities()) {
            if (GameManager* m = GameManager::instance.Get()) m->Pause();
        }
    }
    if (Gamepad::GetButtonDown(Gamepad::Button::CAMERA)) AudioManager::PlaySoundEffect(Sound::UI_Select);
    if (Gamepad::GetButtonDown(Gamepad::Button::SCREENSHOT) && CameraManager::instance.Get()) {
        if (GameManager* m = GameManager::instance.Get()) m->ScreenshotMode();
        AudioManager::PlaySoundEffect(Sound::UI_Select);
    }
    bool pad = Gamepad::UsingGamepad();
    // The touch buttons should show exactly when no gamepad is in use. Their active flag equalling
    // pad means they are in the wrong state, so SetActive is called only on a change.
    if (auto* b = pauseButton.Get(); b && b->Owner().ActiveSelf() == pad) b->Owner().SetActive(!pad);
    if (auto* b = screenshotButton.Get(); b && b->Owner().ActiveSelf() == pad) b->Owner().SetActive(!pad);
}

}  // namespace vg
