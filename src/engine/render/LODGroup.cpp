/*
 * Keeps one list of the enabled level-of-detail groups and, for a given screen height, picks the
 * level whose threshold it reaches.
 */
#include "engine/render/LODGroup.h"

#include <algorithm>

#include "engine/render/RenderSystem.h"

namespace engine::render {

namespace {
std::vector<LODGroup*>& List() {
    static std::vector<LODGroup*> list;
    return list;
}
}  // namespace

void LOD::Describe(Fields<LOD>& f) {
    f.Field("screenRelativeHeight", &LOD::screenRelativeHeight);
    f.Field("renderers", &LOD::renderers);
}

void LODGroup::Describe(Fields<LODGroup>& f) {
    f.Field("levels", &LODGroup::levels);
    f.Field("size", &LODGroup::size);
}

LODGroup::~LODGroup() { std::erase(List(), this); }
void LODGroup::OnEnable() {
    if (std::find(List().begin(), List().end(), this) == List().end()) List().push_back(this);
}
void LODGroup::OnDisable() { std::erase(List(), this); }
const std::vector<LODGroup*>& LODGroup::All() { return List(); }

int LODGroup::LevelFor(float screenHeight) const {
    float bias = 1;
    if (auto* rs = RenderSystem::Instance()) bias = std::max(rs->quality.lodBias, 1e-3f);
    float h = screenHeight * bias;
    // The first match wins, so levels must run from the highest threshold down: with thresholds
    // 0.5 and 0.1, a height of 0.2 at bias 2 becomes 0.4 and gives level 1.
    for (size_t i = 0; i < levels.size(); ++i)
        if (h >= levels[i].screenRelativeHeight) return int(i);
    return -1;
}

ENGINE_REGISTER_COMPONENT(LODGroup, "LODGroup");

}  // namespace engine::render
