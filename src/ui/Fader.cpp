#include "ui/Fader.h"

#include <algorithm>

#include "core/Global.h"
#include "engine/time/Time.h"

namespace vg {

engine::Routine Fader::Run(float from, float to, float seconds, std::function<void()> onComplete) {
    float elapsed = 0;
    level = from;
    while (elapsed < seconds) {
        co_await engine::NextFrame{};
        elapsed += engine::Time::unscaledDeltaTime;
        level = from + (to - from) * std::min(elapsed / seconds, 1.0f);
    }
    level = to;
    if (onComplete) onComplete();
}

engine::RoutineHandle Fader::FadeOut(float seconds, bool, std::function<void()> onComplete) {
    if (!Global::instance) {  // nothing to run it on: the overlay jumps
        level = 1;
        if (onComplete) onComplete();
        return {};
    }
    Global::instance->StopRoutine(running);
    running = Global::instance->StartRoutine(Run(0, 1, seconds, std::move(onComplete)));
    return running;
}

engine::RoutineHandle Fader::FadeIn(float seconds, bool, std::function<void()> onComplete) {
    if (!Global::instance) {
        level = 0;
        if (onComplete) onComplete();
        return {};
    }
    Global::instance->StopRoutine(running);
    running = Global::instance->StartRoutine(Run(1, 0, seconds, std::move(onComplete)));
    return running;
}

}  // namespace vg
