#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "screens/run/AudioSwitch.h"

namespace engine::ui {
class Button;
class Image;
class Sprite;
}  // namespace engine::ui

namespace vg {

// The HUD while the run is paused: resume, home, the camera view and the sound and music
// switches (the settings screen's own, AudioSwitch), each showing its state on its icon. The
// controller's BACK or MENU resumes; a pause begun under a full-screen ad resumes at once.
class PauseScreen : public engine::Component {
public:
    static void Describe(engine::Fields<PauseScreen>& f);

    std::vector<engine::Ref<engine::ui::Button>> buttons;
    engine::Ref<engine::ui::Button> resumeButton;
    engine::Ref<engine::ui::Image> cameraImage;  // "Grid/Camera/Image": cockpit or chase view
    // The icons' sprites by path, from the layout.
    std::string soundOnSprite = "UI/Sprites/IconSoundOn", soundOffSprite = "UI/Sprites/IconSoundOff";
    std::string musicOnSprite = "UI/Sprites/IconMusicOn", musicOffSprite = "UI/Sprites/IconMusicOff";
    std::string cockpitSprite = "UI/Sprites/IconCockpit", chaseSprite = "UI/Sprites/IconChaseCamera";
    AudioSwitch soundSwitch, musicSwitch;

    void Resume();
    // "Grid/Restart": home to the customization scene (it does not restart the run); the run
    // counts as quit.
    void OnHomePressed();
    // Quits the run and starts a new one; no button is wired to it.
    void Restart();
    void ChangeCamera();
    void ToggleSound();
    void ToggleMusic();
    void EnableInteraction(bool enable);

private:
    void ShowCamera(bool cockpit);
    std::shared_ptr<engine::ui::Sprite> cockpitIcon, chaseIcon;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    static void ReportQuit();
};

}  // namespace vg
