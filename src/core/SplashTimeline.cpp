/*
 * Adds up frame time and, once the limit is reached, messages its own object by name.
 */
#include "core/SplashTimeline.h"

#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace vg {

void SplashTimeline::Describe(engine::Fields<SplashTimeline>& f) {
    f.Field("length", &SplashTimeline::length);
    f.Field("endEvent", &SplashTimeline::endEvent);
}

ENGINE_REGISTER_COMPONENT(SplashTimeline, "SplashTimeline");

void SplashTimeline::OnEnable() {
    elapsed = 0;
    finished = false;
}

void SplashTimeline::Update() {
    if (finished) return;
    elapsed += engine::Time::deltaTime;
    if (elapsed >= lengthOverride.value_or(length)) {
        // Set before sending, so each enabling sends the event at most once until OnEnable clears
        // it.
        finished = true;
        Owner().SendMessage(endEvent);
    }
}

}  // namespace vg
