#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

// The offer to drive a locked vehicle for a few runs ("VehicleTrialScreen" of the game scene's
// HUD): the vehicle's name, Accept and Decline; the answer goes into the save and the game scene
// restarts. Nothing in the game opens it yet; `SetupTrialOffer` picks what it would offer.
class VehicleTrialScreen : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleTrialScreen>&) {}

    static inline int trialVehicle = -1;
    static inline engine::Event<> onTrialOpened;
    static inline engine::Event<> onTrialClosed;

    // Picks a locked, ordinary vehicle sold in the store when there are enough of them.
    static bool SetupTrialOffer();
    void TrialResponse(bool accept);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    engine::Ref<engine::ui::Button> accept, decline;
    engine::Ref<engine::ui::Text> header, footer;
};

}  // namespace vg
