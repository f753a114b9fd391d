/*
 * Runs the pause menu: it wires the grid's buttons to their actions, keeps the icons in step with
 * the settings, and leaves the pause by resuming, going home or restarting. Awake finds the
 * buttons and builds the audio switches, which OnEnable then uses each time the menu appears. The
 * run's distance display is hidden by OnEnable and brought back by OnDisable. Going home and
 * restarting both report the quit before GameEndProcess closes the run.
 */
#include "screens/run/PauseScreen.h"

#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "screens/hub/HubSprites.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "screens/run/CommonScreen.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PauseScreen, "PauseScreen");

namespace {
using Sound = AudioManager::SoundType;
void Select() { AudioManager::PlaySoundEffect(Sound::UI_Select); }
}  // namespace

// The keys differ from the member names ("soundOn" fills soundOnSprite); the layout knows the
// keys, so those must not change with a rename.
void PauseScreen::Describe(engine::Fields<PauseScreen>& f) {
    f.Field("soundOn", &PauseScreen::soundOnSprite);
    f.Field("soundOff", &PauseScreen::soundOffSprite);
    f.Field("musicOn", &PauseScreen::musicOnSprite);
    f.Field("musicOff", &PauseScreen::musicOffSprite);
    f.Field("cockpitIcon", &PauseScreen::cockpitSprite);
    f.Field("chaseIcon", &PauseScreen::chaseSprite);
}

void PauseScreen::Awake() {
    // Collected for EnableInteraction, which switches them together.
    for (auto* b : Owner().GetComponentsInChildren<engine::ui::Button>(true)) buttons.emplace_back(b);
    // Looks a button up under "Margins/Grid/" and subscribes the given method. A missing object or
    // button gives null and is left unwired. The handler keeps a plain this, so the component has
    // to live as long as the button.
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
    // Each switch is assigned before Bind, as the assignment replaces the whole object. The sprite
    // paths were filled from the layout or keep their defaults.
    soundSwitch = AudioSwitch(AudioSwitch::Kind::Sound, hub::LoadSprite(soundOnSprite), hub::LoadSprite(soundOffSprite));
    musicSwitch = AudioSwitch(AudioSwitch::Kind::Music, hub::LoadSprite(musicOnSprite), hub::LoadSprite(musicOffSprite));
    soundSwitch.Bind(Owner().Find("Margins/Grid/Sound"));
    musicSwitch.Bind(Owner().Find("Margins/Grid/Music"));
    cockpitIcon = hub::LoadSprite(cockpitSprite);
    chaseIcon = hub::LoadSprite(chaseSprite);
    if (engine::SceneObject* o = Owner().Find("Margins/Grid/Camera/Image")) cameraImage = o->GetComponent<engine::ui::Image>();
}

void PauseScreen::Start() {
    // Without a saved choice, or with a value other than 1, the chase icon is shown.
    ShowCamera(engine::Prefs::HasKey("CockpitView") && engine::Prefs::GetInt("CockpitView") == 1);
}

void PauseScreen::OnEnable() {
    // Resume is the button a controller starts on, hence the Ref kept by Awake.
    Gamepad::SetFirstButtonForNavigation(resumeButton.Get());
    // A pause an ad caused never stays.
    if (GameManager::Muted()) Resume();
    soundSwitch.Show();
    musicSwitch.Show();
    // The run's distance would sit behind the title; it comes back with the run.
    CommonScreen::ToggleDistances(false);
}

void PauseScreen::OnDisable() { CommonScreen::ToggleDistances(true); }

void PauseScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) || Gamepad::GetButtonDown(Gamepad::Button::MENU)) Resume();
}

// Pause is called only on a paused game, where it ends the pause; without the check, a late BACK
// press could begin a new one. The click sounds in either case.
void PauseScreen::Resume() {
    GameManager* m = GameManager::instance.Get();
    if (m && m->paused) m->Pause();
    Select();
}

// A run abandoned from this screen (home or restart) is reported, unless it was a replay watched.
void PauseScreen::ReportQuit() {
    // gameStarted is read at the time of the call. A run that challenges a replay is still
    // reported, with the flag set to true.
    if (!GruvelReplayManager::PlayingReplay(GameManager::gameStarted))
        Analytics::GameQuit(GruvelReplayManager::ChallengingReplay(GameManager::gameStarted));
}

void PauseScreen::OnHomePressed() {
    Select();
    ReportQuit();
    // The steps run once the fade-out is done, so the lambda captures nothing of this screen and
    // looks the manager up again. The world is cleaned up before the game ends and the scene
    // changes, and the fade-in comes last to hide the switch. With no manager the scene is still
    // loaded.
    Fader::FadeOut(0.25f, true, [] {
        GameManager* m = GameManager::instance.Get();
        if (m && m->worldBuilder.Get()) m->worldBuilder.Get()->CleanUpScene();
        if (m) m->GameEndProcess();
        engine::SceneManager::LoadScene("Customization");
        Fader::FadeIn(0.25f, true, {});
    });
}

void PauseScreen::Restart() {
    // Switched off first, so that a second press cannot end and restart the run again.
    EnableInteraction(false);
    Select();
    ReportQuit();
    if (GameManager* m = GameManager::instance.Get()) {
        m->GameEndProcess();
        m->Restart();
    }
}

void PauseScreen::ChangeCamera() {
    // ToggleView returns the view now in use, true for the cockpit, so the icon follows the camera
    // rather than a flag of its own.
    if (CameraManager* cameras = CameraManager::instance.Get()) ShowCamera(cameras->ToggleView());
    Select();
}

// With the image or the wanted sprite missing, the icon stays as it was. Otherwise only the alpha
// is forced to 1, which makes an image that was transparent in the layout visible while its tint
// is kept.
void PauseScreen::ShowCamera(bool cockpit) {
    engine::ui::Image* image = cameraImage.Get();
    const auto& sprite = cockpit ? cockpitIcon : chaseIcon;
    if (!image || !sprite) return;
    image->SetSprite(sprite);
    engine::Color c = image->GetColor();
    c.a = 1;
    image->SetColor(c);
}

void PauseScreen::ToggleSound() { soundSwitch.Press(); }

void PauseScreen::ToggleMusic() { musicSwitch.Press(); }

void PauseScreen::EnableInteraction(bool enable) {
    // A button destroyed since Awake is skipped.
    for (auto& b : buttons) {
        if (auto* button = b.Get()) button->SetInteractable(enable);
    }
}

}  // namespace vg
