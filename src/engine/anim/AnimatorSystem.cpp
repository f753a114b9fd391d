#include "engine/anim/AnimatorSystem.h"

#include <memory>

#include "engine/anim/AnimatedProperties.h"
#include "engine/anim/Animator.h"
#include "engine/app/Engine.h"
#include "engine/core/KeptScratch.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace engine::anim {

void AnimatorSystem::Animate() {
    // A snapshot: animators enabled or disabled by events or curves take effect next frame. Its
    // storage is kept from frame to frame; it holds no handles between frames.
    static KeptScratch<std::vector<Ref<Animator>>> lists;
    const KeptScratch<std::vector<Ref<Animator>>>::Use use(lists);
    std::vector<Ref<Animator>>& list = *use;
    list.assign(Animator::Active().begin(), Animator::Active().end());
    for (const Ref<Animator>& ref : list) {
        Animator* a = ref.Get();
        if (!a || !a->IsActiveAndEnabled()) continue;
        float dt = (a->updateMode == AnimatorUpdateMode::Unscaled ? Time::unscaledDeltaTime : Time::deltaTime) *
                   globalSpeed;
        Guarded("Animator", [&] { a->Evaluate(dt); });
    }
    list.clear();
}

void Install() {
    AnimatedProperties::RegisterBuiltIns();
    // Without this check a second call would evaluate every animator twice a frame.
    if (!Engine::GetSystem<AnimatorSystem>()) Engine::AddSystem(std::make_shared<AnimatorSystem>());
}

}  // namespace engine::anim
