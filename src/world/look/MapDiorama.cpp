/*
 * Merges the source meshes of a map diorama into at most one vertex-lit mesh per bake group and
 * shows those as children. BakeLighting places the rule props, looks up the bakes, switches the
 * source renderers off, bakes if a group was missing, and adds the new renderers last. The vectors
 * indexed by bake group (cached meshes, keyed instances) tie these steps together, so their order
 * must match the configuration's group list. MapDecalsLoader is separate and supplies just a path
 * pattern.
 */
#include "world/look/MapDiorama.h"

#include <algorithm>

#include "core/Global.h"
#include "data/ThemeInfo.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/TextUtil.h"
#include "world/RuleProp.h"
#include "world/look/BakeSources.h"
#include "world/look/SectionBake.h"
#include "world/look/VertexBakeConfig.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(MapDiorama, "MapDiorama");
ENGINE_REGISTER_COMPONENT(MapDecalsLoader, "MapDecalsLoader");

namespace {

// A diorama is lit by one light shining along the world's forward axis (the map camera's view
// direction, so the faces the camera sees are lit) in the theme's colour, over the theme's
// gradient ambient and shading model as the road's sections are.
LightBakeParams DioramaParams(const ThemeInfo& theme) {
    // No light is passed, as the Set call below replaces the direction and colour in either case.
    // What remains from the section parameters is the ambient gradient, the lighting model and the
    // Gooch colours.
    LightBakeParams p = SectionBake::SectionParams(theme, nullptr);
    const engine::Color& c = theme.lightColor;
    p.Set(glm::vec3(0, 0, -1), glm::vec4(c.r, c.g, c.b, c.a) * theme.lightIntensity);  // towards the light
    return p;
}

}  // namespace

void MapDiorama::Describe(engine::Fields<MapDiorama>& f) { f.Field("themeInfo", &MapDiorama::themeInfo); }

std::string MapDiorama::DioramaName() const {
    std::string name = Owner().Name();
    constexpr std::string_view kClone = "(Clone)";
    // The size test comes first because the subtraction is unsigned and would wrap on a shorter
    // name. "Hill(Clone)" has 11 characters, so the comparison starts at 4 and "Hill" is left. One
    // suffix is removed per call.
    if (name.size() >= kClone.size() && name.compare(name.size() - kClone.size(), kClone.size(), kClone) == 0)
        name.erase(name.size() - kClone.size());
    return name;
}

void MapDiorama::GenerateRuleProps() {
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->Generate();
}

engine::SceneObject* MapDiorama::SetupBakedMeshRenderer(std::shared_ptr<engine::render::Mesh> mesh,
                                                        std::shared_ptr<engine::render::Material> renderMaterial,
                                                        const std::string& name) {
    // Passes false where a road section passes its target's shadows flag.
    return AddBakedRenderer(Owner(), std::move(mesh), std::move(renderMaterial), false, name);
}

void MapDiorama::BakeLighting() {
    // Has to run before the sources are collected, so that the meshes the props place are merged
    // too.
    GenerateRuleProps();
    VertexBakeConfig* config = SectionBake::Config();
    if (!config) return;  // no road builder: the diorama shows its source renderers

    const std::string dioramaName = DioramaName();
    const size_t groups = config->bakeGroups.size();
    std::vector<VertexBakeConfig::MeshArray> meshes(groups);
    bool cached = true;
    for (size_t g = 0; g < groups; ++g) {
        const std::string bakeName = SectionBake::BakeName(dioramaName, config->bakeGroups[g].target);
        // The &= does not short-circuit, so the lookup runs for each group even after a miss and
        // fills its entry in meshes. A single miss makes all groups bake again.
        cached &= config->TryGetMeshes(kCacheTheme, bakeName, meshes[g]);
    }

    std::vector<std::vector<DepthKeyedInstance>> perGroup(groups);
    // Instances are keyed relative to the diorama, which lets copies standing elsewhere share one
    // bake.
    const glm::mat4 toLocal = Owner().GetTransform().WorldToLocalMatrix();
    for (const BakeSourceRenderer& source : CollectBakeSources(Owner(), *config, true)) {
        // Comes before the cached test because the sources must be hidden in both cases; with a
        // full cache there is nothing to gather for a bake.
        source.renderer->SetEnabled(false);
        if (cached) continue;
        if (auto keyed = KeyByDepth(toLocal, source, "diorama " + dioramaName)) perGroup[size_t(source.group)].push_back(*keyed);
    }

    if (!cached) {
        // Without a theme both parameter sets stay empty and both states 0, so the bake below gets
        // null for its lights. The second set also stays empty when the theme has no alternate.
        std::optional<LightBakeParams> params1, params2;
        int32_t state1 = 0, state2 = 0;
        if (themeInfo) {
            params1 = DioramaParams(*themeInfo);
            state1 = VertexFilter::GetFlags(themeInfo->stateFlags);
            if (themeInfo->alternateTheme) {
                params2 = DioramaParams(*themeInfo->alternateTheme);
                state2 = VertexFilter::GetFlags(themeInfo->alternateTheme->stateFlags);
            }
        }
        for (size_t g = 0; g < groups; ++g) {
            const BakeGroup& group = config->bakeGroups[g];
            const std::string bakeName = SectionBake::BakeName(dioramaName, group.target);
            auto& list = perGroup[g];
            if (list.empty()) {
                // An empty group is still entered in the cache, since the lookup above counts the
                // diorama as cached only when all its groups are found.
                config->AddMeshes(kCacheTheme, bakeName, nullptr, nullptr);
                meshes[g].clear();
                continue;
            }
            // Stable: equal depths keep the renderers' order, so the bake and its cache repeat.
            std::stable_sort(list.begin(), list.end(),
                             [](const DepthKeyedInstance& a, const DepthKeyedInstance& b) { return a.depth < b.depth; });
            std::vector<BakeInstance> instances;
            instances.reserve(list.size());
            for (const auto& k : list) instances.push_back(k.instance);
            std::vector<std::optional<VertexFilteredMeshInfo>> records;
            records.push_back(VertexFilter::BakeMesh(instances, group.sources, group.GetOutputChannels(), state1, state2,
                                                     params1 ? &*params1 : nullptr, params2 ? &*params2 : nullptr));
            VertexBakeConfig::MeshArray baked(1);
            if (records[0]) {
                records[0]->name = bakeName + "_0";
                if (!meshes[g].empty() && meshes[g][0]) {
                    // A cached mesh other copies already show: rebuilt in place.
                    meshes[g][0]->Clear();
                    records[0]->Apply(*meshes[g][0], true);
                    // Keeps the same mesh object, so renderers that already hold it show the new
                    // bake.
                    baked[0] = meshes[g][0];
                } else {
                    baked[0] = records[0]->ToMesh(true);
                }
            } else {
                // Too large to merge: the sources stay on, nothing is shown in their place.
                for (const auto& k : list) k.renderer->SetEnabled(true);
                baked.clear();
                records.clear();
            }
            meshes[g] = std::move(baked);
            config->AddMeshes(kCacheTheme, bakeName, &records, &meshes[g]);
        }
    }

    // Stops a second run from adding duplicate children. The check works because numbers are
    // handed out to non-null meshes only, so Bake_0 exists as soon as one mesh has been shown.
    if (Owner().FindChild("Bake_0")) return;
    int n = 0;
    for (size_t g = 0; g < groups; ++g)
        for (auto& mesh : meshes[g])
            if (mesh) SetupBakedMeshRenderer(mesh, config->bakeGroups[g].target.material, "Bake_" + std::to_string(n++));
}

std::optional<std::string> MapDecalsLoader::GetResourceFormat() {
    // The {0} stands for the picture's name. With no resource root the pattern begins at "/Map".
    return Global::ResourceRoot().value_or("") + "/Map/Images/{0}.png";
}

}  // namespace vg
