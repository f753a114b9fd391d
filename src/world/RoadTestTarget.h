#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"

namespace vg {

// Stands in for the driver until the run arrives: moves along +z at `speed`, starts the road
// from its position, arms the origin shift and follows it back when it happens.
class RoadTestTarget : public engine::Component {
public:
    static void Describe(engine::Fields<RoadTestTarget>& f);

    float speed = 25;
    bool armOriginShift = true;

protected:
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Subscription shiftSubscription;
};

}  // namespace vg
