#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

class CoinPresentScreen;
class GiftScreen;

// Drives the "PresentGallery" scene for looking at the present screens: the coin present closed,
// opened with its reward banner, then the Christmas gift closed and opened (the Santa costume of
// the second day), on a `period` loop of unscaled seconds.
class PresentGallery : public engine::Component {
public:
    static void Describe(engine::Fields<PresentGallery>& f);
    engine::Ref<engine::SceneObject> coinScreen, giftScreen;
    float period = 16;
    int giftStreak = 2;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    int step = -1;
    double startedAt = 0;
};

}  // namespace vg
