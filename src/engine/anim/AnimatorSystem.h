#pragma once

#include "engine/app/EngineSystem.h"

namespace engine::anim {

// Evaluates every enabled animator once per frame, in the animation phase.
class AnimatorSystem : public EngineSystem {
public:
    void Animate() override;
};

// Adds the animator system to the engine (once per engine start) and registers the built-in
// animatable properties. Call after Engine::Init.
void Install();

}  // namespace engine::anim
