/*
 * Freezes the game, counts three seconds down on unscaled time, then hands the run back in a fixed
 * order: game screen, time scale, HUD buttons, the completion event and last the shield. Start
 * arms the countdown, and `running` lets Update finish it once. What Start pauses and hides, the
 * end of Update undoes, so the two must be changed together.
 */
#include "screens/run/ReviveStartScreen.h"

#include <cmath>
#include <string>

#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/TimeScaleController.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "screens/run/HUDManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ReviveStartScreen, "ReviveStartScreen");

void ReviveStartScreen::Describe(engine::Fields<ReviveStartScreen>& f) { f.Field("text", &ReviveStartScreen::text); }

void ReviveStartScreen::Awake() {
    if (!text.Get()) {
        if (engine::SceneObject* label = Owner().Find("Margins/Count")) text = label->GetComponent<engine::ui::Text>();
    }
}

void ReviveStartScreen::Start() {
    // Without a controller the global scale is set directly; the countdown moves on either way,
    // because Update reads unscaled time.
    if (auto* time = TimeScaleController::instance.Get()) time->Pause();
    else engine::Time::timeScale = 0;
    timeRemaining = kSeconds;
    lastTimeSet = static_cast<int>(kSeconds);
    if (auto* label = text.Get()) label->SetText(std::to_string(lastTimeSet));
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    ShowGameButtons(false);
    running = true;
}

void ReviveStartScreen::ShowGameButtons(bool show) {
    // The buttons belong to the game screen, not to this one, so they are looked up by path and a
    // missing one is passed over.
    engine::SceneObject* game = HUDManager::GetScreen(HUDManager::Game);
    if (!game) return;
    for (const char* path : {"Margins/Pause", "Margins/Screenshot"}) {
        if (engine::SceneObject* o = game->Find(path)) o->SetActive(show);
    }
}

void ReviveStartScreen::Update() {
    if (!running) return;
    float dt = engine::Time::unscaledDeltaTime;
    if (dt > kLongestFrame) return;
    timeRemaining -= dt;
    // Rounding up keeps a number on show for its whole second: 2.4 left still reads 3, and 2.0
    // turns to 2. Start has already shown and sounded the 3, so lastTimeSet stops it from ticking
    // twice.
    int shown = static_cast<int>(std::ceil(timeRemaining));
    if (timeRemaining > 0 && shown != lastTimeSet) {
        lastTimeSet = shown;
        if (auto* label = text.Get()) label->SetText(std::to_string(shown));
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    }
    if (timeRemaining > 0) return;
    running = false;
    HUDManager::GoToScreen(HUDManager::Game);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::PressPedal);
    if (auto* time = TimeScaleController::instance.Get()) time->UnPause();
    else engine::Time::timeScale = 1;
    ShowGameButtons(true);
    // The run manager hears the end of the countdown through onCompleted, or is told directly.
    if (onCompleted.HasListeners()) onCompleted.Raise();
    else if (GameManager* manager = GameManager::instance.Get()) manager->OnReviveCompleted();
    // The revived run starts under a shield for its normal duration, given once the run has
    // started again (the start resets the run's abilities).
    if (GameManager* manager = GameManager::instance.Get()) {
        Vehicle* vehicle = manager->playerVehicle.Get();
        if (VehicleAbilityManager* abilities = vehicle ? vehicle->abilityManager.Get() : nullptr)
            abilities->ActivateAbility(Vehicle::Shield, 0);
    }
}

}  // namespace vg
