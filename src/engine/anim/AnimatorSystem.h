#pragma once

#include "engine/app/EngineSystem.h"

namespace engine::anim {

// Evaluates every enabled animator once per frame, in the animation phase.
class AnimatorSystem : public EngineSystem {
public:
    void Animate() override;
    // Multiplies every animator's time (the player's --animation-speed, for quick start-up runs).
    static inline float globalSpeed = 1.0f;
};

// Adds the animator system to the engine (once per engine start) and registers the built-in
// animatable properties. Call after Engine::Init.
void Install();

}  // namespace engine::anim
