#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace vg {

// Quadratic Bezier segment math on points p0, p1 (control) and p2, with t in [0, 1].
struct TavrelBezier {
    static glm::vec3 Compute(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, float t) {
        float u = 1 - t;
        return u * u * p0 + 2 * u * t * p1 + t * t * p2;
    }
    static glm::vec3 Derivative(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, float t) {
        return 2 * (1 - t) * (p1 - p0) + 2 * t * (p2 - p1);
    }
    // The closed-form arc length; not finite for a straight segment whose control point is
    // its midpoint (the caller falls back to the straight distance).
    static float Length(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2);
    // (p1 - p0) x (p2 - p0), not normalised.
    static glm::vec3 Binormal(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
        return glm::cross(p1 - p0, p2 - p0);
    }
};

}  // namespace vg
