/*
 * Runs the prize crates: it offers a pool of vehicles and costumes, grants the one picked and
 * returns to the earlier screen. OnEnable creates the crate scene and hands it the pool through
 * ShowPrizes; the scene controller's events then call CollectPrize at the pick and DisplayText at
 * the reveal. Use and Back both end in OnBackPressed, which starts the closing routine.
 * `paidCoins` and `prizeCollected` tell OnDisable whether to refund: a grant clears the first and
 * sets the second.
 */
#include "screens/menu/PrizeScreen.h"

#include <algorithm>
#include <cctype>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "run/AudioFader.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/shop/PrizeScreenCameraController.h"
#include "services/Analytics.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PrizeScreen, "PrizeScreen");

namespace {
std::string Upper(std::string s) {
    // The unsigned char parameter matters: toupper is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}
std::string VehicleLabel(const VehicleInfo& v) { return v.label.empty() ? v.id : v.label; }
void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}
// The ambience loop and the player vehicle's engine of the scene, if there are any.
void MenuSounds(bool on) {
    GameManager* gm = GameManager::instance.Get();
    if (Vehicle* v = gm ? gm->playerVehicle.Get() : nullptr) v->SetEngineSoundPlaying(on);
    if (AudioManager* a = AudioManager::instance.Get()) SetActive(a->ambience.Get(), on);
}
}  // namespace

void PrizeScreen::Describe(engine::Fields<PrizeScreen>& f) {
    f.Field("prizeSystem", &PrizeScreen::prizeSystem);
    f.Operation("OnBackPressed", &PrizeScreen::OnBackPressed);
    f.Operation("UsePrize", &PrizeScreen::UsePrize);
}

// ---- the pool ----

bool PrizeScreen::HasPrizePool() {
    if (!GameData::IsLoaded()) return false;
    if (!GameData::GetCarsForCrates(0).empty() || !GameData::GetCostumesForCrates(0).empty()) return true;
    // More than a query: it moves the bundle id on. With id 1, bundle 2 empty and bundle 3 filled,
    // it bumps twice and returns true.
    for (int b = GameData::GetPrizeBundleID() + 1; b <= GameData::kPrizeBundleCount; ++b) {
        bool found = !GameData::GetCarsForCrates(b).empty() || !GameData::GetCostumesForCrates(b).empty();
        // Bumped before the result is tested, so the bundle that has prizes is counted too.
        GameData::BumpPrizeBundleID();
        if (found) return true;
    }
    return false;
}

void PrizeScreen::BuildPool(std::vector<const VehicleInfo*>& cars, std::vector<const CostumeItemInfo*>& costumes) {
    // Takes up to kPoolSize of each kind, then pads the shorter list with random picks from its
    // full list, repeats allowed. With 5 cars and 2 costumes, all within kPoolSize, 3 costumes are
    // drawn. A kind with no entries stays empty; without that test the padding would index an
    // empty list.
    auto allCars = GameData::GetCarsForCrates(0);
    auto allCostumes = GameData::GetCostumesForCrates(0);
    cars.assign(allCars.begin(), allCars.begin() + std::min<size_t>(allCars.size(), kPoolSize));
    costumes.assign(allCostumes.begin(), allCostumes.begin() + std::min<size_t>(allCostumes.size(), kPoolSize));
    while (costumes.size() < cars.size() && !allCostumes.empty())
        costumes.push_back(allCostumes[size_t(engine::Random::Range(0, int(allCostumes.size())))]);
    while (cars.size() < costumes.size() && !allCars.empty())
        cars.push_back(allCars[size_t(engine::Random::Range(0, int(allCars.size())))]);
}

// ---- life ----

void PrizeScreen::Awake() {
    engine::SceneObject& root = Owner();
    // Handlers hold a Ref instead of `this`, so a click or event that comes after the screen is
    // gone does nothing.
    engine::Ref<PrizeScreen> self(this);
    if (engine::SceneObject* b = root.Find("Back")) {
        backButton = b->GetComponent<engine::ui::Button>();
        if (auto* button = backButton.Get())
            button->onClick.SubscribeForever([self] {
                if (PrizeScreen* s = self.Get()) s->OnBackPressed();
            });
    }
    if (engine::SceneObject* u = root.Find("Use")) {
        useButton = u->GetComponent<engine::ui::Button>();
        if (auto* button = useButton.Get())
            button->onClick.SubscribeForever([self] {
                if (PrizeScreen* s = self.Get()) s->UsePrize();
            });
    }
    labelBanner = root.Find("BG");
    text_pick = root.Find("BG/Text_Pick");
    if (engine::SceneObject* t = text_pick.Get()) text_pickLabel = t->GetComponentInChildren<engine::ui::Text>(true);
    if (engine::SceneObject* t = root.Find("BG/Text_CarName")) text_carName = t->GetComponent<engine::ui::Text>();
    canvasGroup = root.GetComponent<engine::ui::CanvasGroup>();
    // With a parent's group, EnableInteraction affects everything under that parent.
    if (!canvasGroup) canvasGroup = root.GetComponentInParent<engine::ui::CanvasGroup>(true);
    // Loaded by path only if the described "prizeSystem" field has not been filled.
    if (!prizeSystem) {
        std::string path = Global::ResourceRoot().value_or("Gruvel") + "/UIPrizeSystem";
        prizeSystem = engine::Resources::Load<engine::Template>(path);
    }
}

void PrizeScreen::OnEnable() {
    instance = this;
    // The same component is enabled for each opening, so the last one's result is cleared.
    // `paidCoins` is left alone, as it holds what the opener charged for this one.
    prizeCollected = false;
    closing = false;
    prizeWon = {};
    engine::Ref<PrizeScreen> self(this);
    // Subscribed before the crate scene is created, so no event from it can be missed.
    onRevealed = PrizeScreenCameraController::onPrizeRevealed.Subscribe([self] {
        if (PrizeScreen* s = self.Get()) s->DisplayText();
    });
    onSelected = PrizeScreenCameraController::onPrizeSelected.Subscribe([self](const PrizeInfo& p) {
        if (PrizeScreen* s = self.Get()) s->CollectPrize(p);
    });
    if (prizeSystem) {
        engine::SceneObject* scene = engine::Instantiate(*prizeSystem, glm::vec3(0), glm::quat(1, 0, 0, 0));
        crateScene = scene;
        prizeScreenSystem = scene ? scene->GetComponent<PrizeScreenCameraController>() : nullptr;
        if (scene && !prizeScreenSystem) prizeScreenSystem = scene->GetComponentInChildren<PrizeScreenCameraController>(true);
    }
    SetActive(labelBanner.Get(), true);
    SetActive(text_pick.Get(), true);
    if (auto* t = text_pickLabel.Get()) t->SetText(Translation::Get("prizescreen.pickacar"));
    // Name, Use and Back stay hidden until DisplayText, so these buttons cannot be used before the
    // reveal.
    if (auto* t = text_carName.Get()) t->Owner().SetActive(false);
    if (auto* b = useButton.Get()) b->Owner().SetActive(false);
    if (auto* b = backButton.Get()) b->Owner().SetActive(false);
    onPrizeScreenOpened();
    MenuSounds(false);
    CommonScreen::ToggleDistances(false);
    ShowPrizes();
    // An empty pool makes ShowPrizes start closing at once; enabling here regardless would undo
    // the lock OnBackPressed has just set.
    if (!closing) EnableInteraction(true);
}

void PrizeScreen::OnDisable() {
    // A screen left before its crate was picked (or before the routine that closes it ran) gives
    // back what its opener charged.
    if (!prizeCollected && paidCoins > 0 && GameData::IsLoaded()) {
        // Display and save follow only a refund that went through.
        if (GameData::RefundCoinsSpentOnPrize(paidCoins)) {
            CommonScreen::UpdateCoinDisplay();
            GameData::Save(false);
        }
    }
    // Reset so that a further disable cannot refund the same coins again.
    paidCoins = 0;
    prizeCollected = false;
    isDebug = false;
    onRevealed = {};
    onSelected = {};
    // Covers a screen disabled from outside; after the closing routine the Ref is already null.
    if (engine::SceneObject* scene = crateScene.Get()) engine::SceneObject::Destroy(scene);
    crateScene = nullptr;
    onPrizeScreenClosed();
    if (!GameManager::gameStarted) MenuSounds(true);
}

void PrizeScreen::OnDestroy() {
    // Unlike a disable, destruction clears `instance`, so it stays set while the screen is merely
    // hidden.
    if (instance.Get() == this) instance = nullptr;
}

void PrizeScreen::ShowPrizes() {
    std::vector<const VehicleInfo*> cars;
    std::vector<const CostumeItemInfo*> costumes;
    BuildPool(cars, costumes);
    // Nothing to pick: the screen closes itself, and OnDisable gives back any coins paid.
    if (cars.empty() && costumes.empty()) {
        OnBackPressed();
        return;
    }
    if (PrizeScreenCameraController* system = prizeScreenSystem.Get()) system->Init(cars, costumes);
}

void PrizeScreen::EnableInteraction(bool on) {
    if (auto* g = canvasGroup.Get()) g->interactable = on;
}

// ---- the pick and the reveal ----

void PrizeScreen::CollectPrize(const PrizeInfo& prize) {
    SetActive(text_pick.Get(), false);
    // A debug opening grants and saves nothing, and `prizeCollected` stays false.
    if (isDebug) return;
    std::string name;
    // The costume comes first: "Pilot" with vehicle "Jeep" reads "PILOT + JEEP". The text is set
    // now but stays hidden until DisplayText.
    if (prize.costume && prize.vehicle) name = Upper(prize.costume->label()) + " + " + Upper(VehicleLabel(*prize.vehicle));
    else if (prize.costume) name = Upper(prize.costume->label());
    else if (prize.vehicle) name = Upper(VehicleLabel(*prize.vehicle));
    if (auto* t = text_carName.Get()) t->SetText(name);
    // Granted and saved before the crate even opens: a paid crate is never lost.
    if (prize.vehicle) GameData::SetVehicleUnlocked(prize.vehicle->index);
    if (prize.costume) {
        GameData::SetCostumeUnlocked(prize.costume->index);
        GameData::UnlockBundleAlternateCostume(prize.costume->id);
    }
    GameData::AddPrizeCollected();
    GameData::Save(true);
    // Cleared after the grant is saved; from here OnDisable has nothing to refund.
    paidCoins = 0;
    onCoinsChanged();
    AudioManager::DipMusic();
    if (auto* b = useButton.Get()) Gamepad::SetFirstButtonForNavigation(b);
    // Kept for UsePrize, which runs after this event's argument has gone.
    prizeWon = PrizeInfo(prize.costume, prize.vehicle);
    prizeCollected = true;
}

void PrizeScreen::DisplayText() {
    if (auto* t = text_carName.Get()) t->Owner().SetActive(true);
    if (auto* b = useButton.Get()) b->Owner().SetActive(true);
    if (auto* b = backButton.Get()) b->Owner().SetActive(true);
}

void PrizeScreen::UsePrize() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Both are copied before closing starts, because OnDisable resets `isDebug` and the next
    // OnEnable resets `prizeWon`.
    PrizeInfo won = prizeWon;
    bool debug = isDebug;
    OnBackPressed();
    if (debug || !GameData::IsLoaded()) return;
    if (won.vehicle) {
        GameData::CancelTrial();
        GameData::SetVehicle(won.vehicle->index);
        Analytics::VehicleSelected(won.vehicle->index);
        Analytics::PrizeAwarded(won.vehicle->index, true);
    }
    if (won.costume) {
        GameData::SetCostume(won.costume->driver, won.costume->index);
        // A costume belongs to a driver, so using it also selects that driver.
        GameData::SetDriver(won.costume->driver);
        Analytics::CostumeSelected(won.costume->index);
        Analytics::PrizeCostumeAwarded(won.costume->index, true);
    }
    Analytics::PrizeCollected(ThemeInfo::currentIndex());
    GameData::Save(false);
}

void PrizeScreen::OnBackPressed() {
    // Use, Back and an empty pool can each ask to close; the first request starts the routine and
    // the rest are ignored until the next OnEnable.
    if (closing) return;
    closing = true;
    EnableInteraction(false);
    StartRoutine(FadeMusicAndClose());
}

engine::Routine PrizeScreen::FadeMusicAndClose() {
    PrizeScreenCameraController* system = prizeScreenSystem.Get();
    if (AudioFader* fader = system ? system->musicFader.Get() : nullptr) {
        fader->FadeVolume(false);
        // The fader can be destroyed during the wait, so the Ref is tested again on each frame.
        engine::Ref<AudioFader> ref(fader);
        while (ref && ref->IsFading()) co_await engine::NextFrame{};
    } else {
        co_await engine::NextFrame{};  // never inside the call that asked to close
    }
    // Destroyed after the fade-out, so the music is not cut off. Clearing the Ref keeps OnDisable
    // from destroying the scene twice.
    if (engine::SceneObject* scene = crateScene.Get()) engine::SceneObject::Destroy(scene);
    crateScene = nullptr;
    prizeScreenSystem = nullptr;
    SetActive(labelBanner.Get(), false);
    SetActive(text_pick.Get(), true);
    if (auto* t = text_carName.Get()) t->Owner().SetActive(false);
    if (auto* b = useButton.Get()) b->Owner().SetActive(false);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Button_Back);
    AudioManager::DipMusic();
    if (GameManager* gm = GameManager::instance.Get()) gm->HideUIVehicle();
    // Saved across the calls below and restored just before the switch, so that OnDisable judges
    // the refund by the real result.
    bool collected = prizeCollected;
    Fader::SetFadeLevel(0);
    DailyLoginScreen::Close();
    CommonScreen::ToggleDimmer(true);
    prizeCollected = collected;  // the switch below disables the screen, which refunds an empty opening
    // The game-over screen the crates were opened from; a HUD without one (the shop scene's)
    // goes back to where the prize screen was opened.
    HUDManager::Screen back = HUDManager::GetScreen(HUDManager::GameOver) || HUDManager::LastScreen() == HUDManager::None
                                  ? HUDManager::GameOver
                                  : HUDManager::LastScreen();
    // Must come last: it disables this screen, and OnDisable relies on the state set above.
    HUDManager::GoToScreen(back);
}

std::string PrizeScreen::NameText() const { return text_carName ? text_carName->GetText() : std::string(); }
// Reads the object's own switch, so it can be true while a parent is hidden.
bool PrizeScreen::NameShown() const { return text_carName && text_carName->Owner().ActiveSelf(); }
bool PrizeScreen::UseShown() const { return useButton && useButton->Owner().ActiveSelf(); }

}  // namespace vg
