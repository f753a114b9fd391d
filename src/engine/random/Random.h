#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {

// The engine's unseeded generator for visual variation (main thread only). Reseedable so that
// a scene can start from a known state; not meant to be reproducible across versions.
class Random {
public:
    static void InitState(int seed);

    static int Range(int minInclusive, int maxExclusive);      // min when max <= min
    static float Range(float minInclusive, float maxInclusive); // both ends can come out
    static float Value();                                       // [0, 1], both ends included

    static glm::vec3 InsideUnitSphere();
    static glm::vec2 InsideUnitCircle();
    static glm::vec3 OnUnitSphere();
    static glm::quat Rotation();  // uniformly distributed unit quaternion

    // Numbers drawn since the process started (traces of seeded sessions compare it).
    static uint64_t Draws();
};

}  // namespace engine
