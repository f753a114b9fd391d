#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Button;
class Image;
}  // namespace engine::ui

namespace vg {

// The HUD while the run is paused: resume, home, the camera view and the sound toggle. The
// controller's BACK or MENU resumes; a pause begun under a full-screen ad resumes at once.
class PauseScreen : public engine::Component {
public:
    static void Describe(engine::Fields<PauseScreen>& f);

    std::vector<engine::Ref<engine::ui::Button>> buttons;
    engine::Ref<engine::ui::Button> resumeButton;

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

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    static void ReportQuit();
};

}  // namespace vg
