#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Button;
}

namespace vg {

// The HUD from the crash until the results: End goes to the results at once, the photo button
// enters photo mode, and with a controller the slow and fast buttons work the time.
class CrashScreen : public engine::Component {
public:
    static void Describe(engine::Fields<CrashScreen>& f);

    engine::Ref<engine::ui::Button> endButton, screenshotButton;

    // The End button and the controller's BACK.
    void OnEndClicked();
    void EnableInteraction(bool enable);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
};

}  // namespace vg
