#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

class ItemPopup;
class InsufficientCoinsPopup;

// A scene for looking at the garage panel and its popups: the vehicle carousel, the costume
// carousel, the item popup for a vehicle and for a costume, then the too-few-coins popup, each
// for `secondsEach` of game time.
class GarageGallery : public engine::Component {
public:
    static void Describe(engine::Fields<GarageGallery>& f);
    engine::Ref<ItemPopup> itemPopup;
    engine::Ref<InsufficientCoinsPopup> coinsPopup;
    float secondsEach = 4;
    int Step() const { return step; }

protected:
    void Update() override;

private:
    void Show(int next);
    int step = -1;
    float elapsed = 0;
};

}  // namespace vg
