/*
 * Links a spline node's editing object to the spline on its parent and names the object after its
 * node.
 */
#include "core/TavrelBezierSplineHandle.h"

#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"

namespace vg {

void TavrelBezierSplineHandle::Describe(engine::Fields<TavrelBezierSplineHandle>& f) {
    f.Field("index", &TavrelBezierSplineHandle::index);
    f.Field("forwardHandleLength", &TavrelBezierSplineHandle::forwardHandleLength);
    f.Field("backwardHandleLength", &TavrelBezierSplineHandle::backwardHandleLength);
}

ENGINE_REGISTER_COMPONENT(TavrelBezierSplineHandle, "TavrelBezierSplineHandle");

TavrelBezierSpline* TavrelBezierSplineHandle::GetSpline() const {
    // An object without a parent gives null, so callers must check the result.
    engine::SceneObject* parent = Owner().Parent();
    return parent ? parent->GetComponent<TavrelBezierSpline>() : nullptr;
}

// Integer division lets two indices share a number: 4 and 5 both give SplineNode[2].
void TavrelBezierSplineHandle::RefreshName() { Owner().SetName(engine::Format("SplineNode[{0}]", index / 2)); }

}  // namespace vg
