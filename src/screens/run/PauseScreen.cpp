#include "screens/run/PauseScreen.h"

#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PauseScreen, "PauseScreen");

namespace {
using Sound = AudioManager::SoundType;
void Select() { AudioManager::PlaySoundEffect(Sound::UI_Select); }
}  // namespace

void PauseScreen::Describe(engine::Fields<PauseScreen>&) {}

void PauseScreen::Awake() {
    for (auto* b : Owner().GetComponentsInChildren<engine::ui::Button>(true)) buttons.emplace_back(b);
    auto wire = [this](const char* path, void (PauseScreen::*fn)()) -> engine::ui::Button* {
        engine::SceneObject* o = Owner().Find(std::string("Margins/Grid/") + path);
        auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        if (b) b->onClick.SubscribeForever([this, fn] { (this->*fn)(); });
        return b;
    };
    resumeButton = wire("Resume", &PauseScreen::Resume);
    wire("Restart", &PauseScreen::OnHomePressed);
    wire("Camera", &PauseScreen::ChangeCamera);
    wire("Sound", &PauseScreen::ToggleSound);
    wire("Music", &PauseScreen::ToggleMusic);
    for (const char* debug : {"Button_Coin", "Button_Debug", "Button_God", "Button_Gifts"}) {
        if (engine::SceneObject* o = Owner().Find(std::string("Margins/Grid/") + debug)) o->SetActive(false);
    }
}

void PauseScreen::OnEnable() {
    Gamepad::SetFirstButtonForNavigation(resumeButton.Get());
    // A pause an ad caused never stays.
    if (GameManager::Muted()) Resume();
}

void PauseScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) || Gamepad::GetButtonDown(Gamepad::Button::MENU)) Resume();
}

void PauseScreen::Resume() {
    GameManager* m = GameManager::instance.Get();
    if (m && m->paused) m->Pause();
    Select();
}

// A run abandoned from this screen (home or restart) is reported, unless it was a replay watched.
void PauseScreen::ReportQuit() {
    if (!GruvelReplayManager::PlayingReplay(GameManager::gameStarted))
        Analytics::GameQuit(GruvelReplayManager::ChallengingReplay(GameManager::gameStarted));
}

void PauseScreen::OnHomePressed() {
    Select();
    ReportQuit();
    Fader::FadeOut(0.25f, true, [] {
        GameManager* m = GameManager::instance.Get();
        if (m && m->worldBuilder.Get()) m->worldBuilder.Get()->CleanUpScene();
        if (m) m->GameEndProcess();
        engine::SceneManager::LoadScene("Customization");
        Fader::FadeIn(0.25f, true, {});
    });
}

void PauseScreen::Restart() {
    EnableInteraction(false);
    Select();
    ReportQuit();
    if (GameManager* m = GameManager::instance.Get()) {
        m->GameEndProcess();
        m->Restart();
    }
}

void PauseScreen::ChangeCamera() {
    if (CameraManager* cameras = CameraManager::instance.Get()) cameras->ToggleView();
    Select();
}

void PauseScreen::ToggleSound() {
    // Open seam: AudioManager::EnableSound; until then the flag, or the setting it starts from.
    bool on = !AudioManager::IsSoundEnabled();
    if (AudioManager* audio = AudioManager::instance.Get()) audio->soundEnabled = on;
    else engine::Prefs::SetInt("sound_off", on ? 0 : 1);
    Select();
}

// Open seam: the music comes with the audio manager's music (AudioManager::ToggleMusic).
void PauseScreen::ToggleMusic() { Select(); }

void PauseScreen::EnableInteraction(bool enable) {
    for (auto& b : buttons) {
        if (auto* button = b.Get()) button->SetInteractable(enable);
    }
}

}  // namespace vg
