/*
 * Carries an object along a spline by keeping a segment index and a parameter within it. Start
 * places the object at the beginning, and each Update advances that pair by speed times frame time
 * before Place writes the transform. Without a spline or segments, nothing moves.
 */
#include "core/TavrelSplineFollower.h"

#include "engine/scene/RefFields.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace vg {

void TavrelSplineFollower::Describe(engine::Fields<TavrelSplineFollower>& f) {
    f.Field("spline", &TavrelSplineFollower::spline);
    f.Field("speed", &TavrelSplineFollower::speed);
    f.Field("wrap", &TavrelSplineFollower::wrap);
}

ENGINE_REGISTER_COMPONENT(TavrelSplineFollower, "TavrelSplineFollower");

void TavrelSplineFollower::Start() {
    seg_i = 0;
    seg_t = 0;
    Place();
}

void TavrelSplineFollower::Update() {
    TavrelBezierSpline* s = spline.Get();
    if (!s || s->GetSegmentCount() <= 0) return;
    seg_i = s->GetSegmentAtDistance(speed * engine::Time::deltaTime, seg_t, wrap, seg_i, seg_t);
    Place();
}

void TavrelSplineFollower::Place() {
    TavrelBezierSpline* s = spline.Get();
    if (!s || s->GetSegmentCount() <= 0) return;
    // The smoothed value is used for this placement and not stored, so the next step continues
    // from seg_t itself.
    float smooth = s->GetSmoothT(seg_i, seg_t);
    GetTransform().SetPosition(s->GetPosition(seg_i, smooth));
    GetTransform().SetLocalRotation(s->GetLocalRotation(seg_i, smooth, s->GetRollAngle(seg_i, seg_t)));
}

}  // namespace vg
