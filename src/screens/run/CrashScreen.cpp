/*
 * Runs the crash HUD's two buttons and their controller counterparts. Awake finds both buttons by
 * child path and wires their clicks; one that the layout lacks stays null and is skipped when
 * interaction is switched. The End click and BACK share OnEndClicked, which leaves for the results
 * and locks both buttons, and OnEnable unlocks them for the next crash. Update polls the
 * controller every frame.
 */
#include "screens/run/CrashScreen.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "run/GameManager.h"
#include "screens/run/HUDManager.h"
#include "screens/run/TimeControlButton.h"
#include "services/Analytics.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CrashScreen, "CrashScreen");

namespace {
using Sound = AudioManager::SoundType;
engine::ui::Button* ButtonAt(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}
void EnterPhotoMode() {
    if (GameManager* manager = GameManager::instance.Get()) manager->ScreenshotMode();
}
}  // namespace

void CrashScreen::Describe(engine::Fields<CrashScreen>&) {}

void CrashScreen::Awake() {
    endButton = ButtonAt(Owner(), "Margins/EndButton");
    screenshotButton = ButtonAt(Owner(), "Margins/Screenshot");
    if (auto* end = endButton.Get()) end->onClick.SubscribeForever([this] { OnEndClicked(); });
    if (auto* shot = screenshotButton.Get()) {
        shot->onClick.SubscribeForever([] {
            Analytics::ScreenshotCrash();
            EnterPhotoMode();
            AudioManager::PlaySoundEffect(Sound::UI_Select);
        });
    }
}

// The buttons may still be locked from the last time the screen was left, so they are unlocked
// each time it is shown.
void CrashScreen::OnEnable() {
    EnableInteraction(true);
    Gamepad::SetFirstButtonForNavigation(endButton.Get());
}

void CrashScreen::EnableInteraction(bool enable) {
    if (auto* b = endButton.Get()) b->SetInteractable(enable);
    if (auto* b = screenshotButton.Get()) b->SetInteractable(enable);
}

void CrashScreen::OnEndClicked() {
    // A second tap (or BACK after End) finds the screen left already.
    if (HUDManager::CurrentScreen() != HUDManager::Crashed) return;
    // Locks the photo button too, so neither takes a click while the screen is being left.
    EnableInteraction(false);
    HUDManager::GoToEndScreen();
    AudioManager::PlaySoundEffect(Sound::UI_Select);
}

void CrashScreen::Update() {
    // An open popup keeps BACK from also ending the run. The photo and time controls below are not
    // held back by it.
    if (!PopupDialog::AnInstanceIsActive() && Gamepad::GetButtonDown(Gamepad::Button::BACK)) OnEndClicked();
    if (Gamepad::GetButtonDown(Gamepad::Button::SCREENSHOT) && CameraManager::instance.Get()) {
        EnterPhotoMode();
        AudioManager::PlaySoundEffect(Sound::UI_Select);
    }
    TimeControlButton::DriveFromController();
}

}  // namespace vg
