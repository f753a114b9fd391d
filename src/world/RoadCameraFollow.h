#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
}

namespace vg {

// A chase view of the road: keeps its object at `offset` from the object named `targetName`
// (found once it exists), eased by `smoothing` (per second; 0 snaps), and looks at a point
// `lookAhead` in front of the target. With `followRoadHeight` the height comes from the road
// section under the target, so the view rides down hills even when the target does not.
// Jumps of the target (the world's origin shift, a respawn) move the view with it at once.
class RoadCameraFollow : public engine::Component {
public:
    static void Describe(engine::Fields<RoadCameraFollow>& f);
    static constexpr int executionOrder = 200;  // after the target and the road builder

    std::string targetName = "RoadTarget";
    glm::vec3 offset{0, 4.5f, -9.0f};
    glm::vec3 lookAhead{0, 0.5f, 14.0f};
    float smoothing = 6.0f;
    bool followRoadHeight = true;
    float snapDistance = 40.0f;

    // The point the view is kept at for a target standing at `at` (road height applied).
    glm::vec3 Anchor(const glm::vec3& at) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    engine::Transform* FindTarget();
    void Place(bool snap);

    engine::Ref<engine::Transform> target;
    glm::vec3 lastTarget{0};
    bool placed = false;
    engine::Subscription shiftSubscription;
};

}  // namespace vg
