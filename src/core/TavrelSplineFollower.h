#pragma once

#include "core/TavrelBezierSpline.h"
#include "engine/scene/Ref.h"

namespace vg {

// Moves its object along a spline at a set speed, wrapping to the start or stopping at the ends.
class TavrelSplineFollower : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelSplineFollower>& f);

    engine::Ref<TavrelBezierSpline> spline;
    float speed = 1;  // units per second of game time; negative walks backwards
    bool wrap = true;

    int Segment() const { return seg_i; }
    float SegmentT() const { return seg_t; }

protected:
    void Start() override;
    void Update() override;

private:
    void Place();
    int seg_i = 0;
    float seg_t = 0;
};

}  // namespace vg
