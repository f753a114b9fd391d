#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"

namespace vg {

// The bridge scene (build index 2) between two scenes: it frees what the old scene left behind,
// then loads the target in the background.
class BridgeScene : public engine::Component {
public:
    static constexpr int kBuildIndex = 2;
    static inline int nextScene = 1;  // build index loaded after the bridge

    // Remembers `scene` and loads the bridge scene at once, replacing the current one.
    static void LoadNext(int scene);

protected:
    void Start() override;

private:
    engine::Routine Bridge();
};

}  // namespace vg
