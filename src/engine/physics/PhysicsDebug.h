#pragma once

#include <glm/vec3.hpp>
#include <vector>

#include "engine/math/Color.h"

namespace engine {

struct DebugLine {
    glm::vec3 from{0};
    glm::vec3 to{0};
    Color color;
};

// What the physics debug view draws over the scene: collider wireframes (static grey, dynamic
// green, sleeping blue, kinematic yellow, triggers magenta), contact points and normals (red) and
// wheel rays (cyan to the ground hit, white when the wheel is in the air). The renderer calls
// Collect once per frame while the view is on (the player's --physics-debug).
class PhysicsDebug {
public:
    static bool Enabled();
    static void SetEnabled(bool on);
    static void Collect(std::vector<DebugLine>& out);
};

}  // namespace engine
