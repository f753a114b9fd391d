#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
}
namespace engine::render {
class Material;
class Mesh;
class MeshRenderer;
}  // namespace engine::render

namespace vg {

// The small still props a field placed (grass tufts, flowers) drawn as one mesh per material
// instead of one draw each. Only props made of nothing but meshes and their renderers (and a
// prop bake) join: anything with a collider, a trigger, a level-of-detail group, a
// breakable or an animation keeps drawing on its own. The joined props' renderers are switched
// off while the batch shows their meshes, combined in the holder's space, as children
// "PropBatch_0", "PropBatch_1"... of the holder; a pooled holder keeps its batch objects (their
// meshes' memory and drawn copies given back) and refills their meshes at its next placement.
class PropBatch {
public:
    // Whether a placed prop may join a batch.
    static bool Joins(const engine::SceneObject& prop);
    // Made of nothing but meshes, their renderers and a prop bake, through every child (active
    // or not): nothing collides with it or runs on it.
    static bool OnlyStill(const engine::SceneObject& prop);

    // Gathers the props that join, switches their renderers off and shows the batches below
    // `holder`. Releases any previous batch first.
    void Build(engine::SceneObject& holder, const std::vector<engine::Ref<engine::SceneObject>>& props);
    // Switches the joined props' renderers back on and hides the batches (before the props go
    // back to their pool).
    void Release();

    // The batch renderers showing now.
    std::vector<engine::render::MeshRenderer*> Renderers() const;
    size_t JoinedRenderers() const { return hidden.size(); }
    // The props drawn through the batches now.
    bool Joined(const engine::SceneObject* prop) const;

private:
    struct Batch {
        engine::Ref<engine::SceneObject> object;
        engine::Ref<engine::render::MeshRenderer> renderer;
        std::shared_ptr<engine::render::Mesh> mesh;
    };
    std::vector<Batch> batches;
    std::vector<engine::Ref<engine::render::MeshRenderer>> hidden;
    std::vector<engine::Ref<engine::SceneObject>> joined;
};

}  // namespace vg
