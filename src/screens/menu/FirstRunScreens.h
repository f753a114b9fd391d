#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
}
namespace engine::ui {
class Button;
}

namespace vg {

// The first launch's driver choice: the start screen opens it while the save has no chosen
// driver (and shows no HUD screen meanwhile). Either button records the driver, seats it in the
// player's vehicle and goes on to the Start screen through a black fade.
//
// Layout: the panel `m_active` holding the two buttons `m_orvikButton` (driver 0) and
// `m_mirelaButton` (driver 1); `ambience` is the scene's ambience object, hidden while choosing.
class IdentitySelectionScreen : public engine::Component {
public:
    static void Describe(engine::Fields<IdentitySelectionScreen>& f);

    static constexpr float kFadeSeconds = 0.25f;
    static inline engine::Ref<IdentitySelectionScreen> Instance;

    engine::Ref<engine::SceneObject> m_active, ambience;
    engine::Ref<engine::ui::Button> m_orvikButton, m_mirelaButton;

    void Show();
    void Choose(int index);
    bool Showing() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Close();
};

// The start screen's layout for a player who has never driven: until any distance has been
// travelled the customization button is hidden, the start row is locked, the tray takes no taps
// and a hand points at Play. Applied at most once per scene; the next game scene builds the
// normal layout once a run has counted distance.
//
// Layout (child paths): "ButtonRow/Customization", "ButtonRow/Start/Empty" (with its "Icon"),
// "ButtonRow/Start/Add", "ButtonRow/Start/Play/TutorialHand", "NotificationArea".
class LandingScreen : public engine::Component {
public:
    static void Describe(engine::Fields<LandingScreen>& f);

    bool setup = false;

protected:
    void OnEnable() override;
};

}  // namespace vg
