#pragma once

#include <memory>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine {
class Template;
}
namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

// The offer to drive a locked vehicle for a few runs ("VehicleTrialScreen" of the game scene's
// HUD): the vehicle's name, Accept and Decline; the answer goes into the save and the game scene
// restarts. While it shows, the run's vehicle is hidden and the offer's display copy stands. Nothing
// in the game opens it yet; `SetupTrialOffer` picks what it would offer.
class VehicleTrialScreen : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleTrialScreen>& f);

    static inline int trialVehicle = -1;
    static inline engine::Event<> onTrialOpened;
    static inline engine::Event<> onTrialClosed;
    // The offered vehicle turns live through the scene's preview system; a scene without one (the
    // game scene) gets this rig, kept as long as the screen.
    std::shared_ptr<engine::Template> previewRigTemplate;

    // Picks a locked, ordinary vehicle sold in the store when there are enough of them.
    static bool SetupTrialOffer();
    void TrialResponse(bool accept);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::ui::Button> accept, decline;
    engine::Ref<engine::ui::Text> header, footer;
    engine::Ref<engine::SceneObject> previewRig;
};

}  // namespace vg
