#pragma once

#include <optional>
#include <string>

#include "engine/scene/Component.h"

namespace vg {

// Stands in for the splash object's animator until animator clips are available: while enabled
// it counts game time, and when `length` seconds have passed it sends `endEvent` to its object,
// as the clip's end event would. Disabling it holds it; enabling it again starts from the top.
class SplashTimeline : public engine::Component {
public:
    static void Describe(engine::Fields<SplashTimeline>& f);

    float length = 2.5f;  // seconds of game time
    // When set, every timeline lasts this long instead (quick starts for benchmarks and tools).
    static inline std::optional<float> lengthOverride;
    std::string endEvent = "LoadNextScene";

    float Elapsed() const { return elapsed; }
    bool Finished() const { return finished; }

protected:
    void OnEnable() override;
    void Update() override;

private:
    float elapsed = 0;
    bool finished = false;
};

}  // namespace vg
