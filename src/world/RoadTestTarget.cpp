/*
 * Moves its object along +z at a constant speed and, on Start, gives its transform to the world
 * builder, if there is one, to build the road from. While enabled it follows the builder's shift
 * event back, keeping its place relative to the road.
 */
#include "world/RoadTestTarget.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::RoadTestTarget, "RoadTestTarget");

void RoadTestTarget::Describe(engine::Fields<RoadTestTarget>& f) {
    f.Field("speed", &RoadTestTarget::speed);
    f.Field("armOriginShift", &RoadTestTarget::armOriginShift);
}

void RoadTestTarget::OnEnable() {
    shiftSubscription = WorldBuilder::OnZeroSections.Subscribe([this](float shift) {
        GetTransform().Translate({0, 0, -shift}, engine::Space::World);
    });
}

void RoadTestTarget::OnDisable() { shiftSubscription.Reset(); }

void RoadTestTarget::Start() {
    if (WorldBuilder* builder = WorldBuilder::instance) {
        // Set before StartBuild, so the build starts with the choice already made.
        builder->shouldZeroSections = armOriginShift;
        builder->StartBuild(&GetTransform());
    }
}

void RoadTestTarget::Update() {
    GetTransform().Translate({0, 0, speed * engine::Time::deltaTime}, engine::Space::World);
}

}  // namespace vg
