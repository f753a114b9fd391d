#pragma once

#include "core/TavrelBezierSpline.h"

namespace vg {

// Marks the editing object of a spline node; a child of the spline's object.
class TavrelBezierSplineHandle : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelBezierSplineHandle>& f);

    int index = -1;
    float forwardHandleLength = 0;
    float backwardHandleLength = 0;

    // The spline on the parent object.
    TavrelBezierSpline* GetSpline() const;
    // Names the object "SplineNode[i]" with i = index / 2.
    void RefreshName();
};

}  // namespace vg
