/*
 * Places its own object each LateUpdate: FindTarget resolves the target by name, then Place takes
 * the road-level point from Anchor, adds the offset, eases towards it and aims ahead of the
 * target. `placed` and `lastTarget` carry state between frames and decide whether Place eases or
 * snaps. The builder's shift event changes both the transform and `lastTarget`, so the two stay in
 * the same coordinates.
 */
#include "world/RoadCameraFollow.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::RoadCameraFollow, "RoadCameraFollow");

void RoadCameraFollow::Describe(engine::Fields<RoadCameraFollow>& f) {
    f.Field("targetName", &RoadCameraFollow::targetName);
    f.Field("offset", &RoadCameraFollow::offset);
    f.Field("lookAhead", &RoadCameraFollow::lookAhead);
    f.Field("smoothing", &RoadCameraFollow::smoothing);
    f.Field("followRoadHeight", &RoadCameraFollow::followRoadHeight);
    f.Field("snapDistance", &RoadCameraFollow::snapDistance);
}

void RoadCameraFollow::OnEnable() {
    placed = false;
    // The origin shift moves everything back by the same amount: go with it, no easing.
    shiftSubscription = WorldBuilder::OnZeroSections.Subscribe([this](float shift) {
        GetTransform().Translate({0, 0, -shift}, engine::Space::World);
        // Without this, Place would measure the whole shift as a jump of the target and, past
        // `snapDistance`, drop the easing.
        lastTarget.z -= shift;
    });
}

void RoadCameraFollow::OnDisable() { shiftSubscription.Reset(); }

engine::Transform* RoadCameraFollow::FindTarget() {
    if (engine::Transform* t = target.Get()) return t;
    if (engine::SceneObject* found = engine::SceneObject::FindByName(targetName)) {
        target = &found->GetTransform();
        // A newly found target makes the next Place snap, so the view does not glide over from
        // wherever it stood.
        placed = false;
    }
    return target.Get();
}

glm::vec3 RoadCameraFollow::Anchor(const glm::vec3& at) const {
    glm::vec3 base = at;
    if (!followRoadHeight || !WorldBuilder::instance) return base;
    WorldSection* section = WorldBuilder::instance->GetSectionAtWorldZ(at.z);
    if (!section || !section->HasMarkers()) return base;
    glm::vec3 a = section->GetStartPoint()->Position(), b = section->GetEndPoint()->Position();
    // The height is interpolated along growing z, so the markers are put in that order whichever
    // way the section runs.
    if (a.z > b.z) std::swap(a, b);
    float length = b.z - a.z;
    float t = length > 1e-3f ? std::clamp((at.z - a.z) / length, 0.0f, 1.0f) : 0.0f;
    // With markers at z 100, height 2 and z 140, height 6, a target at z 110 gives t = 0.25 and a
    // height of 2 + 4 * 0.25 + 0.5 = 3.5. Beyond the markers t is clamped, and a section of almost
    // no length uses the height of `a`.
    base.y = a.y + (b.y - a.y) * t + 0.5f;
    return base;
}

void RoadCameraFollow::Place(bool snap) {
    engine::Transform* t = target.Get();
    if (!t) return;
    glm::vec3 at = t->Position();
    if (glm::distance(at, lastTarget) > snapDistance) snap = true;
    lastTarget = at;
    glm::vec3 anchor = Anchor(at);
    glm::vec3 wanted = anchor + offset;
    engine::Transform& self = GetTransform();
    glm::vec3 position = wanted;
    if (!snap && smoothing > 0) {
        // Frame-rate independent easing towards the wanted point.
        float k = 1.0f - std::exp(-smoothing * engine::Time::deltaTime);
        // With `smoothing` 6 and a step of 0.1 s, k is 1 - e^-0.6, about 0.45 of the remaining
        // way; two steps of 0.05 s cover the same share.
        glm::vec3 current = self.Position();
        position = current + (wanted - current) * k;
        // Never fall behind along the road: the view keeps its distance at any speed.
        position.z = wanted.z;
    }
    self.SetPosition(position);
    self.LookAt(anchor + lookAhead);
}

void RoadCameraFollow::LateUpdate() {
    if (!FindTarget()) return;
    Place(!placed);
    placed = true;
}

}  // namespace vg
