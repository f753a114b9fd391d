#pragma once

#include <cstdint>

namespace vg {

// A condition on state bits: every required bit present, no excluded bit present.
struct ConditionFlags {
    int32_t requirements = 0;
    int32_t exclusions = 0;

    bool SatisfiedBy(int32_t state) const { return (requirements & ~state) == 0 && (state & exclusions) == 0; }
    bool operator==(const ConditionFlags&) const = default;
};

}  // namespace vg
