#pragma once

#include <functional>

#include "engine/routine/Routine.h"

namespace vg {

// The full-screen black overlay used between scenes. Until the overlay itself is built this keeps
// only the level and the timing, so callers sequence their work the same way.
class Fader {
public:
    static inline float level = 0;  // 0 clear, 1 black

    // Fades from clear to black over `seconds` of unscaled time on the app root, then calls
    // `onComplete`. Without a root the level jumps and `onComplete` runs at once.
    static engine::RoutineHandle FadeOut(float seconds, bool fadeSound, std::function<void()> onComplete);
    // From black to clear.
    static engine::RoutineHandle FadeIn(float seconds, bool fadeSound, std::function<void()> onComplete);
    static void SetFadeLevel(float value) { level = value; }

private:
    static engine::Routine Run(float from, float to, float seconds, std::function<void()> onComplete);
    static inline engine::RoutineHandle running;
};

}  // namespace vg
