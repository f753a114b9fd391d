#pragma once

#include "engine/scene/Component.h"

namespace vg {

// A scene for looking at the shop: the vehicle tab, the costume tab, the pack tab and a prize
// crate opening, a few seconds each, on a profile with coins to spend.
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
