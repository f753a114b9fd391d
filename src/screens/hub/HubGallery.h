#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

class BannerSystem;
class HubPanel;
class PowerupSelectPopup;

// Drives the "HubGallery" scene for looking at the after-run hub: sample missions, then the
// missions, stats and prizes tabs and a purchase status, the power-up popup, the daily login
// calendar and the game-over banner slots in turn, 4 s each on a 28 s loop.
class HubGallery : public engine::Component {
public:
    static void Describe(engine::Fields<HubGallery>& f);
    engine::Ref<HubPanel> hub;
    engine::Ref<PowerupSelectPopup> popup;
    engine::Ref<BannerSystem> banners;
    float period = 28;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    int step = -1;
    double startedAt = 0;
};

}  // namespace vg
