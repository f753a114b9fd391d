#pragma once

#include "engine/scene/Component.h"

namespace vg {

// A scene for looking at the shop, a few seconds a step on a profile with coins to spend: the
// vehicle tab, the special vehicle beside each vehicle ability's diorama, the costume tab and the
// costumes with crash effects, the pack tab, the vehicle tab under a few other world themes (each
// with its sky-ring backdrop), then a prize crate picked, opening and revealed.
class ShopGallery : public engine::Component {
public:
    static void Describe(engine::Fields<ShopGallery>& f);
    float secondsEach = 4;

protected:
    void Start() override;
    void Update() override;

private:
    void Show(int next);
    float elapsed = 0;
    int step = -1;
};

}  // namespace vg
