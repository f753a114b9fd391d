/*
 * Steps the enabled animators from a copied list, giving each one scaled or real frame time, and
 * installs the system that does so.
 */
#include "engine/anim/AnimatorSystem.h"

#include <memory>

#include "engine/anim/AnimatedProperties.h"
#include "engine/anim/Animator.h"
#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace engine::anim {

void AnimatorSystem::Animate() {
    // A snapshot: animators enabled or disabled by events or curves take effect next frame.
    std::vector<Ref<Animator>> list = Animator::Active();
    for (const Ref<Animator>& ref : list) {
        Animator* a = ref.Get();
        // Tested again at each turn, because an animator evaluated earlier in this loop may have
        // destroyed or disabled this one.
        if (!a || !a->IsActiveAndEnabled()) continue;
        float dt = (a->updateMode == AnimatorUpdateMode::Unscaled ? Time::unscaledDeltaTime : Time::deltaTime) *
                   globalSpeed;
        Guarded("Animator", [&] { a->Evaluate(dt); });
    }
}

void Install() {
    AnimatedProperties::RegisterBuiltIns();
    // Without this check a second call would evaluate every animator twice a frame.
    if (!Engine::GetSystem<AnimatorSystem>()) Engine::AddSystem(std::make_shared<AnimatorSystem>());
}

}  // namespace engine::anim
