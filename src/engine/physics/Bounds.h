#pragma once

#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace engine {

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 center{0};
    glm::vec3 extents{0};  // half the size

    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    bool Contains(const glm::vec3& p) const { return glm::all(glm::lessThanEqual(glm::abs(p - center), extents)); }
    glm::vec3 ClosestPoint(const glm::vec3& p) const { return glm::clamp(p, Min(), Max()); }
};

}  // namespace engine
