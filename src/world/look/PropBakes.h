#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::render {
class Light;
class Mesh;
class Material;
class MeshRenderer;
}  // namespace engine::render

namespace vg {

class VertexBakeConfig;

// A prop template that, when created, bakes the lighting of its meshes per bake group and level
// of detail for the current theme through the per-theme cache, removes its source renderers
// and shows the baked meshes ("<material>_LOD<i>" children). Without a level-of-detail group
// its active renderers form one level. A group over the vertex limit is baked in parts: its
// first part goes in the slot and the rest show as further children, so nothing vanishes.
class BakedPropMesh : public engine::Component {
public:
    static void Describe(engine::Fields<BakedPropMesh>& f);
    std::shared_ptr<VertexBakeConfig> bakeConfig;
    bool rulePropsGenerated = false;
    bool meshBaked = false;

    void BakeMesh();
    void GenerateRuleProps();
    engine::render::MeshRenderer* SetupBakedMeshRenderer(std::shared_ptr<engine::render::Mesh> mesh,
                                                         std::shared_ptr<engine::render::Material> material,
                                                         const std::string& name);
    std::string BakeName() const;

protected:
    void Awake() override { BakeMesh(); }
};

// Combines the meshes below it per bake group and recolours them with the given filter labels,
// without lighting or cache; the source renderers are only switched off.
class BakeVertexFilters : public engine::Component {
public:
    static void Describe(engine::Fields<BakeVertexFilters>& f);
    std::shared_ptr<VertexBakeConfig> bakeConfig;
    engine::Ref<engine::render::Light> bakeLight;  // not used by the filter bake
    std::vector<std::string> filterFlags, filterFlags2;

    void BakeLighting();

protected:
    void Start() override { BakeLighting(); }
};

// A bake set-up kept for looking at filters outside the game: a bake configuration, the light it
// would bake with and the meshes to show. Nothing in the game reads it.
class FilterPreview : public engine::Component {
public:
    static void Describe(engine::Fields<FilterPreview>& f);
    std::shared_ptr<VertexBakeConfig> bakeConfig;
    engine::Ref<engine::render::Light> bakeLight;
    std::vector<std::shared_ptr<engine::render::Mesh>> uberMeshs;
};

// Sorts the renderers below it into three levels of detail by a name suffix ("_LOD1", "_LOD2";
// anything else is level 0) and sizes the thresholds from the biggest one.
class LodFilter : public engine::Component {
public:
    static void Describe(engine::Fields<LodFilter>& f);
    static constexpr int numLods = 3;
    float rangeBias = 1;

    static bool IsLodMesh(const std::string& name);
    static int GetLodIndex(const std::string& name);
    void Apply();

protected:
    void Start() override { Apply(); }
};

}  // namespace vg
