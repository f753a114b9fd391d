/*
 * Bakes the lighting of road sections into merged meshes and shares them through the per-theme
 * cache. Awake publishes the component and installs the world hooks, by which the world code
 * reaches the static methods; OnDestroy takes both back. BakeLighting gathers the sources per bake
 * group, sorts them by depth, cuts them into slices and bakes each slice, unless the cache already
 * holds all groups. RestoreBakedMeshes goes straight from the cache to the renderers. MapDiorama
 * reuses the configuration, the naming and the theme parameters found here.
 */
#include "world/look/SectionBake.h"

#include <algorithm>
#include <cmath>

#include "data/ThemeInfo.h"
#include "engine/core/Log.h"
#include "engine/math/Maths.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/TextUtil.h"
#include "world/RuleProp.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"
#include "world/WorldSection.h"
#include "world/look/BakeSources.h"
#include "world/look/VertexBakeConfig.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::SectionBake, "SectionBake");

namespace {

using engine::render::MeshFilter;
using engine::render::MeshRenderer;

glm::vec4 Vec(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

const engine::render::Light* BakeLight() {
    // The light assigned to the component wins over the scene's main light.
    if (SectionBake::instance && SectionBake::instance->bakeLight) return SectionBake::instance->bakeLight.Get();
    return engine::render::Light::Main();
}

}  // namespace

// Null while no component is alive, which callers take to mean that there is no baking.
VertexBakeConfig* SectionBake::Config() { return instance ? instance->bakeConfig.get() : nullptr; }

void SectionBake::Describe(engine::Fields<SectionBake>& f) {
    f.Field("bakeConfig", &SectionBake::bakeConfig);
    f.Field("bakeLight", &SectionBake::bakeLight);
}

void SectionBake::Awake() {
    instance = this;
    // The hooks capture nothing and look up the instance when called, so they do not hold a
    // pointer to this component.
    WorldHooks::bakeLighting = [](WorldSection& s, bool force) { BakeLighting(s, force); };
    WorldHooks::hasCachedBakes = [](WorldSection& s) { return HasCachedBakes(s); };
    WorldHooks::restoreBakedMeshes = [](WorldSection& s) { RestoreBakedMeshes(s); };
    WorldHooks::saveAllBakes = [] { VertexBakeConfig::SaveAllBakes(); };
}

void SectionBake::OnDestroy() {
    // If a newer component has taken over, the hooks are its own, and the older one must not clear
    // them as it goes.
    if (instance != this) return;
    instance = nullptr;
    VertexBakeConfig::SaveAllBakes();
    WorldHooks::bakeLighting = {};
    WorldHooks::hasCachedBakes = {};
    WorldHooks::restoreBakedMeshes = {};
    WorldHooks::saveAllBakes = {};
}

std::string SectionBake::BakeName(const std::string& templateName, const BakeTarget& target) {
    // A template "Straight" with the target material "Road" becomes "Straight.Road", which gives
    // each group its own cache entry.
    return templateName + "." + target.MaterialName();
}

LightBakeParams SectionBake::SectionParams(const ThemeInfo& theme, const engine::render::Light* bakeLight) {
    LightBakeParams p;
    // Converted to linear here because CalcLighting blends these three and applies Gamma to the
    // result.
    p.ambientTop = Vec(theme.ambientSkyColor.Linear());
    p.ambientMid = Vec(theme.ambientEquatorColor.Linear());
    p.ambientBot = Vec(theme.ambientGroundColor.Linear());
    if (theme.overrideLighting) {
        // Points towards the light, the opposite of the rotated forward axis.
        p.lightDir = engine::Maths::Euler(theme.lightRotation) * glm::vec3(0, 0, -1);
        p.lightColor = Vec(theme.lightColor) * theme.lightIntensity;
    } else if (bakeLight) {
        p.lightDir = -bakeLight->Direction();
        // Takes just the direction from the light; its own colour and intensity are not used. With
        // neither an override nor a light, the parameters keep their initial light.
        p.lightColor = glm::vec4(1.03f);
    }
    p.lightingModel = theme.lightingModel();
    p.goochWarm = Vec(theme.goochWarmColor);
    p.goochCool = Vec(theme.goochCoolColor);
    return p;
}

engine::SceneObject* SectionBake::SetupBakedMeshRenderer(WorldSection& section,
                                                         std::shared_ptr<engine::render::Mesh> mesh,
                                                         const BakeTarget& target, const std::string& name) {
    return AddBakedRenderer(section.Owner(), std::move(mesh), target.material, target.shadows, name);
}

bool SectionBake::HasCachedBakes(WorldSection& section) {
    VertexBakeConfig* config = Config();
    auto theme = ThemeInfo::current();
    // Without a configuration or theme nothing could be baked, so the section does not count as
    // missing its bakes.
    if (!config || !theme) return true;
    const std::string name = section.BaseName();
    for (const BakeGroup& group : config->bakeGroups) {
        VertexBakeConfig::MeshArray meshes;
        // One missing group is enough, because BakeLighting then bakes all groups again.
        if (!config->TryGetMeshes(theme->Name(), BakeName(name, group.target), meshes)) return false;
    }
    return true;
}

// Call it once HasCachedBakes has returned true: the sources are switched off before the lookups,
// and the result of a lookup is not tested.
void SectionBake::RestoreBakedMeshes(WorldSection& section) {
    VertexBakeConfig* config = Config();
    auto theme = ThemeInfo::current();
    if (!config || !theme) return;
    const std::string name = section.BaseName();
    for (const BakeSourceRenderer& c : CollectBakeSources(section.Owner(), *config, true)) c.renderer->SetEnabled(false);
    int n = 0;
    for (const BakeGroup& group : config->bakeGroups) {
        VertexBakeConfig::MeshArray meshes;
        config->TryGetMeshes(theme->Name(), BakeName(name, group.target), meshes);
        for (auto& mesh : meshes) SetupBakedMeshRenderer(section, mesh, group.target, "Bake_" + std::to_string(n++));
    }
}

void SectionBake::BakeLighting(WorldSection& section, bool force) {
    VertexBakeConfig* config = Config();
    if (!WorldBuilder::instance || !config) return;
    // A forced call bakes again even if the section is already marked.
    if (section.lightingBaked && !force) return;
    auto theme = ThemeInfo::current();
    if (!theme) return;
    // Set only once a configuration and a theme are known, so an earlier call that returned can be
    // repeated.
    section.lightingBaked = true;
    // Must come before the sources are collected, or the meshes the props place would be left out.
    section.GenerateRuleProps();

    const std::string templateName = section.BaseName();
    const std::string& themeName = theme->Name();
    const size_t groups = config->bakeGroups.size();
    std::vector<VertexBakeConfig::MeshArray> meshes(groups);
    bool allCached = true;
    // Looks up each group even after a miss, so that meshes already in the cache can be rebuilt in
    // place below.
    for (size_t g = 0; g < groups; ++g)
        allCached &= config->TryGetMeshes(themeName, BakeName(templateName, config->bakeGroups[g].target), meshes[g]);
    const bool rebake = force || !allCached;

    // Instances per group with their far depth along the section.
    using Keyed = DepthKeyedInstance;
    std::vector<std::vector<Keyed>> perGroup(groups);
    const glm::mat4 toLocal = section.GetTransform().WorldToLocalMatrix();
    for (const BakeSourceRenderer& c : CollectBakeSources(section.Owner(), *config, force)) {
        // Hidden with or without a new bake, since baked meshes take their place either way.
        c.renderer->SetEnabled(false);
        if (!rebake) continue;
        if (auto keyed = KeyByDepth(toLocal, c, "section " + templateName)) perGroup[size_t(c.group)].push_back(*keyed);
    }

    if (rebake) {
        const engine::render::Light* light = BakeLight();
        LightBakeParams params1 = SectionParams(*theme, light);
        std::optional<LightBakeParams> params2;
        if (theme->alternateTheme) params2 = SectionParams(*theme->alternateTheme, light);
        const int32_t state1 = VertexFilter::GetFlags(theme->stateFlags);
        // With no alternate theme the second state is 0 and the second parameters are passed as
        // null.
        const int32_t state2 = theme->alternateTheme ? VertexFilter::GetFlags(theme->alternateTheme->stateFlags) : 0;

        for (size_t g = 0; g < groups; ++g) {
            const BakeGroup& group = config->bakeGroups[g];
            const std::string bakeName = BakeName(templateName, group.target);
            auto& list = perGroup[g];
            if (list.empty()) {
                // The cache is written only if a group was missing; a forced bake over a full
                // cache does not enter its results again.
                if (!allCached) config->AddMeshes(themeName, bakeName, nullptr, nullptr);
                meshes[g].clear();
                continue;
            }
            // Stable: equal depths keep the renderers' order, so bakes and cache files repeat.
            std::stable_sort(list.begin(), list.end(), [](const Keyed& a, const Keyed& b) { return a.depth < b.depth; });
            const float span = list.back().depth - list.front().depth;
            // A span of 0, as with a single instance, would give 0 slices, hence the minimum of 1.
            const size_t count = std::max<size_t>(1, size_t(std::ceil(span / WorldSection::zSplitDistance)));
            const size_t n = list.size();
            // Divides rounding up, so slices hold equal numbers of instances and not equal lengths
            // of road. 10 instances in 4 slices give (10 + 3) / 4 = 3 each, split as 3, 3, 3 and
            // 1. With 5 in 4 slices it is 2 each, and the fourth slice is empty.
            const size_t per = (n + count - 1) / count;

            std::vector<std::optional<VertexFilteredMeshInfo>> records;
            for (size_t k = 0; k < count; ++k) {
                std::vector<BakeInstance> slice;
                for (size_t i = k * per; i < std::min((k + 1) * per, n); ++i) slice.push_back(list[i].instance);
                if (slice.empty()) {
                    records.emplace_back();  // an empty slice is an empty slot, not an empty mesh
                    continue;
                }
                std::vector<size_t> tooLarge;
                auto parts = VertexFilter::BakeMeshParts(slice, group.sources, group.GetOutputChannels(), state1,
                                                         state2, &params1, params2 ? &*params2 : nullptr, &tooLarge);
                // The indices count within the slice. With 3 per slice, index 1 of slice 2 is
                // list[2 * 3 + 1], or entry 7 of the group.
                for (size_t big : tooLarge) list[k * per + big].renderer->SetEnabled(true);
                // A slice may yield several parts, so there can be more records than slices, and
                // the mesh array below is sized by the records.
                for (auto& part : parts) records.push_back(std::move(part));
            }
            VertexBakeConfig::MeshArray baked(records.size());
            for (size_t k = 0; k < records.size(); ++k) {
                // An empty record leaves a null mesh in its slot, which keeps the later slots at
                // their index.
                if (!records[k]) continue;
                records[k]->name = bakeName + "_" + std::to_string(k);
                // Reuse needs equal slot counts; with a different number, slot k could stand for
                // another stretch of the section.
                if (k < meshes[g].size() && meshes[g][k] && meshes[g].size() == records.size()) {
                    // A cached mesh other copies already show: rebuilt in place.
                    meshes[g][k]->Clear();
                    records[k]->Apply(*meshes[g][k], true);
                    baked[k] = meshes[g][k];
                } else {
                    baked[k] = records[k]->ToMesh(true);
                }
            }
            meshes[g] = std::move(baked);
            if (!allCached) config->AddMeshes(themeName, bakeName, &records, &meshes[g]);
        }
    }

    // Children from an earlier run stay, so baking again does not add a second set.
    if (section.Owner().FindChild("Bake_0")) return;
    int n = 0;
    for (size_t g = 0; g < groups; ++g)
        for (auto& mesh : meshes[g])
            SetupBakedMeshRenderer(section, mesh, config->bakeGroups[g].target, "Bake_" + std::to_string(n++));
}

}  // namespace vg
