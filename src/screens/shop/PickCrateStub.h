#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

// The after-run hub's prize-crate card: a crate for coins, or for a rewarded video, or the
// real-money shop when coins are short.
class PickCrateStub : public engine::Component {
public:
    static void Describe(engine::Fields<PickCrateStub>& f);

    engine::Ref<engine::ui::Button> coinBtn, adBtn;
    engine::Ref<engine::ui::Text> coinCostTxt;
    int cost = 0;  // read from the shop data before the first frame

    void OnCoinButtonPressed();
    void OnAdButtonPressed();
    void OnAdWatched(const std::string& rewardName, int rewardAmount);
    void OnAdClosed();
    void Refresh();

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;  // the video button follows the video's readiness
};

}  // namespace vg
