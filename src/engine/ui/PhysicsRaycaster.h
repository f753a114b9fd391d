#pragma once

#include "engine/render/RenderTypes.h"
#include "engine/ui/GraphicRaycaster.h"

namespace engine::ui {

// Hits the 3D colliders under the pointer, seen through the camera on its object, nearest first,
// so that press, release and drag reach a component of a collider's object or of its parents
// (a turntable in a menu scene). The canvases' hits always come before its own: a button drawn
// over a collider takes the pointer. Colliders on the "Ignore Raycast" layer are never hit.
class PhysicsRaycaster : public BaseRaycaster {
public:
    static void Describe(Fields<PhysicsRaycaster>& f);
    render::LayerMask eventMask;
    int SortOrderPriority() const override;
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) override;
};

}  // namespace engine::ui
