#pragma once

#include <memory>

#include "replay/GruvelReplay.h"
#include "world/WorldBuilderRecordingInfo.h"

namespace vg {

// A recorded run made without a scene, for tests, benchmarks and the inspection tool: `frames`
// frames about 0.1 s apart of a vehicle weaving along +z with sensor-like noise, a crash at
// `crashFrame` whose ragdoll of `limbs` limbs is recorded from there on, a night switch, two
// effects, spawned and claimed pickups, traffic seeds, a crash-effect pick and a head start.
class ReplaySample {
public:
    static std::shared_ptr<GruvelReplay> Make(const WorldBuilderRecordingInfo& road, int frames, int crashFrame,
                                              int limbs, int seed = 1);
};

}  // namespace vg
