#pragma once

#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/RefFields.h"

namespace engine::render {

// One level: shown while the object's screen height (a fraction of the view's height) is at
// least `screenRelativeHeight`.
struct LOD {
    float screenRelativeHeight = 0;
    std::vector<Ref<Renderer>> renderers;
    static void Describe(Fields<LOD>& f);
};

// Levels of detail, highest first. Below the last level's height nothing is drawn.
class LODGroup : public Component {
public:
    static void Describe(Fields<LODGroup>& f);
    ~LODGroup() override;

    std::vector<LOD> levels;
    float size = 1;  // world size of the object, for the screen height

    // The level a camera at that distance would show (-1: culled). Scales with the LOD bias.
    int LevelFor(float screenHeight) const;
    static const std::vector<LODGroup*>& All();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine::render
