/*
 * Bakes props into merged vertex-coloured meshes and sorts renderers into levels of detail.
 * BakedPropMesh places its rule props, asks the cache, removes the sources and then shows either
 * the cached meshes or fresh ones. Its records and meshes lie in one flat array, with the groups
 * of level 0 first, then those of level 1; baking and showing both depend on that layout.
 * BakeVertexFilters is a simpler path with no cache, lights or levels, which keeps its sources but
 * disables them. LodFilter works on its own, from object names and bounds.
 */
#include "world/look/PropBakes.h"

#include <algorithm>
#include <optional>

#include "data/ThemeInfo.h"
#include "engine/core/Log.h"
#include "engine/math/Maths.h"
#include "engine/physics/Colliders.h"
#include "engine/render/LODGroup.h"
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
#include "world/look/VertexBakeConfig.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::BakedPropMesh, "BakedPropMesh");
ENGINE_REGISTER_COMPONENT(vg::BakeVertexFilters, "BakeVertexFilters");
ENGINE_REGISTER_COMPONENT(vg::LodFilter, "LodFilter");
ENGINE_REGISTER_COMPONENT(vg::FilterPreview, "FilterPreview");

namespace {

using engine::render::Light;
using engine::render::MeshFilter;
using engine::render::MeshRenderer;

glm::vec4 Vec(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

std::string WithoutClone(const std::string& name) {
    constexpr std::string_view clone = "(Clone)";
    return engine::EndsWith(name, clone) ? name.substr(0, name.size() - clone.size()) : name;
}

// The scene's directional lights, brightest first.
std::vector<const Light*> LightsByBrightness() {
    std::vector<const Light*> lights;
    for (Light* l : Light::Directional()) lights.push_back(l);
    auto brightness = [](const Light* l) {
        // Intensity is applied before the conversion to linear, so the ranking uses the light's
        // effective colour and not its plain one.
        engine::Color c = engine::Color(l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity).Linear();
        return c.r + c.g + c.b;
    };
    // Stable, so equally bright lights keep the order in which Light::Directional lists them and
    // the same two are picked each time.
    std::stable_sort(lights.begin(), lights.end(), [&](const Light* a, const Light* b) { return brightness(a) > brightness(b); });
    return lights;
}

// Starts from the scene's ambient, which stays unless the theme overrides the lighting and
// replaceAmbient is set. Without an override the light comes from the scene as well.
LightBakeParams PropParams(const ThemeInfo& theme, bool replaceAmbient) {
    LightBakeParams p;
    p.UseCurrentAmbient();
    if (theme.overrideLighting) {
        // Rotates the backward axis to get the direction towards the light; with no rotation it
        // stays (0, 0, -1). Set stores it as given, without the negation it applies to a Light.
        p.Set(engine::Maths::Euler(theme.lightRotation) * glm::vec3(0, 0, -1), Vec(theme.lightColor) * theme.lightIntensity);
        if (replaceAmbient) {
            p.ambientTop = Vec(theme.ambientSkyColor);
            p.ambientMid = Vec(theme.ambientEquatorColor);
            p.ambientBot = Vec(theme.ambientGroundColor);
        }
    } else {
        // Set reads the first two entries, so the two brightest lights count. With no lights the
        // parameters keep their initial light values.
        p.Set(LightsByBrightness());
    }
    p.lightingModel = theme.lightingModel();
    p.goochWarm = Vec(theme.goochWarmColor);
    p.goochCool = Vec(theme.goochCoolColor);
    return p;
}

// Takes a baked source out: its renderer (and mesh filter, unless a collider needs the mesh),
// or the whole object when that is all it holds, and then every parent left empty.
void RemoveSource(MeshRenderer& renderer, engine::SceneObject& stopAt) {
    engine::SceneObject& object = renderer.Owner();
    // Three components are the transform, the mesh filter and the renderer, so nothing else would
    // be lost with the object.
    const bool bare = object.ChildCount() == 0 && object.Components().size() == 3 && object.GetComponent<MeshFilter>();
    // The prop's own object is never destroyed here, as it carries the component that is running
    // the bake.
    if (!bare || &object == &stopAt) {
        engine::SceneObject::DestroyImmediate(&renderer);
        if (!object.GetComponent<engine::MeshCollider>())
            if (auto* filter = object.GetComponent<MeshFilter>()) engine::SceneObject::DestroyImmediate(filter);
        return;
    }
    engine::SceneObject* parent = object.Parent();
    // Detached before it is destroyed, so that the parent's child count has already dropped when
    // the loop below tests it.
    object.SetParent(nullptr, true);
    engine::SceneObject::DestroyImmediate(&object);
    // A single component is just the transform. The climb ends at the first parent that still
    // holds something, or at stopAt.
    while (parent && parent != &stopAt && parent->ChildCount() == 0 && parent->Components().size() == 1) {
        engine::SceneObject* up = parent->Parent();
        parent->SetParent(nullptr, true);
        engine::SceneObject::DestroyImmediate(parent);
        parent = up;
    }
}

}  // namespace

// ---- baked props ----

void BakedPropMesh::Describe(engine::Fields<BakedPropMesh>& f) { f.Field("bakeConfig", &BakedPropMesh::bakeConfig); }

// Copies of one template get the same name and therefore share its cache entry.
std::string BakedPropMesh::BakeName() const { return WithoutClone(Owner().Name()); }

void BakedPropMesh::GenerateRuleProps() {
    // The flag makes this safe to call both from outside and from BakeMesh: the props are
    // generated once.
    if (rulePropsGenerated) return;
    rulePropsGenerated = true;
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->Generate();
}

MeshRenderer* BakedPropMesh::SetupBakedMeshRenderer(std::shared_ptr<engine::render::Mesh> mesh,
                                                    std::shared_ptr<engine::render::Material> material,
                                                    const std::string& name) {
    engine::SceneObject* object = engine::SceneObject::Create(name, &Owner());
    object->SetLayer(Owner().Layer());
    // The vertices are baked in the prop's own space, so the child sits at its origin.
    object->GetTransform().SetLocalPosition(glm::vec3(0));
    object->AddComponent<MeshFilter>().mesh = std::move(mesh);
    auto& renderer = object->AddComponent<MeshRenderer>();
    renderer.materials = {std::move(material)};
    renderer.castShadows = false;
    renderer.lightProbes = renderer.reflectionProbes = renderer.motionVectors = false;
    return &renderer;
}

void BakedPropMesh::BakeMesh() {
    // A missing configuration returns before the flag is set, so a later call can still bake. Once
    // the flag is set the bake is not tried again, even if there is no current theme.
    if (meshBaked || !bakeConfig) return;
    meshBaked = true;
    // Comes before the renderers are listed, so that those of the placed props are included.
    GenerateRuleProps();
    auto theme = ThemeInfo::current();
    if (!theme) return;
    VertexBakeConfig& config = *bakeConfig;
    const std::string bakeName = BakeName();
    VertexBakeConfig::MeshArray cached;
    const bool isCached = config.TryGetMeshes(theme->Name(), bakeName, cached);
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->isBaked = true;

    auto* lodGroup = Owner().GetComponent<engine::render::LODGroup>();
    std::vector<std::vector<MeshRenderer*>> levels;
    if (lodGroup) {
        for (const auto& lod : lodGroup->levels) {
            levels.emplace_back();
            // References that are empty or hold another kind of renderer fail the cast and are
            // left out of the bake.
            for (const auto& r : lod.renderers)
                if (auto* mr = dynamic_cast<MeshRenderer*>(r.Get())) levels.back().push_back(mr);
        }
    } else {
        levels.push_back(Owner().GetComponentsInChildren<MeshRenderer>(false));
    }

    // The theme's own ambient may replace the scene's for the first colour set. The alternate
    // theme's set passes false and keeps the scene's ambient.
    const LightBakeParams params1 = PropParams(*theme, true);
    std::optional<LightBakeParams> params2;
    if (theme->alternateTheme) params2 = PropParams(*theme->alternateTheme, false);
    // With a cache hit no mesh is filtered, so the flags are not looked up.
    const int32_t state1 = isCached ? 0 : VertexFilter::GetFlags(theme->stateFlags);
    const int32_t state2 = isCached || !theme->alternateTheme ? 0 : VertexFilter::GetFlags(theme->alternateTheme->stateFlags);

    const size_t groups = config.bakeGroups.size();
    std::vector<std::optional<VertexFilteredMeshInfo>> records;
    VertexBakeConfig::MeshArray meshes = isCached ? cached : VertexBakeConfig::MeshArray{};
    // Parts beyond the first of an oversized group: shown, not cached.
    std::vector<std::pair<size_t, std::shared_ptr<engine::render::Mesh>>> extra;
    // Taken once, before any source is removed; it brings the vertices from world space into the
    // prop's space.
    const glm::mat4 toLocal = GetTransform().WorldToLocalMatrix();
    std::vector<std::shared_ptr<engine::render::Mesh>> keepAlive;
    for (size_t i = 0; i < levels.size(); ++i) {
        std::vector<std::vector<BakeInstance>> perGroup(groups);
        for (MeshRenderer* r : levels[i]) {
            int32_t g = -1, s = -1;
            config.GetBakeSource(r->SharedMaterial().get(), g, s);
            // A material outside all bake groups leaves its renderer untouched.
            if (g < 0) continue;
            auto* filter = r->Owner().GetComponent<MeshFilter>();
            if (!filter) {
                engine::LogError("prop \"" + bakeName + "\": renderer \"" + r->Owner().Name() + "\" has no mesh filter");
                continue;
            }
            if (!isCached && filter->mesh) {
                keepAlive.push_back(filter->mesh);  // the source object goes before the bake
                // The instance holds a raw mesh pointer, and keepAlive owns the mesh until the
                // bake is done. The matrix must also be read here, because the next step may
                // destroy the object.
                perGroup[size_t(g)].push_back({filter->mesh.get(), toLocal * filter->Owner().GetTransform().LocalToWorldMatrix(), s});
            }
            // Also runs on a cache hit, where the cached meshes take the place of the sources.
            RemoveSource(*r, Owner());
        }
        if (isCached) continue;
        for (size_t j = 0; j < groups; ++j) {
            if (perGroup[j].empty()) continue;
            const BakeGroup& group = config.bakeGroups[j];
            auto parts = VertexFilter::BakeMeshParts(perGroup[j], group.sources, group.GetOutputChannels(), state1,
                                                     state2, &params1, params2 ? &*params2 : nullptr);
            // Sized at the first group that has instances, so an empty array afterwards means that
            // no level had anything to bake.
            if (records.empty()) {
                records.resize(groups * levels.size());
                meshes.resize(groups * levels.size());
            }
            for (size_t p = 0; p < parts.size(); ++p) {
                if (!parts[p]) continue;
                // The second part of a group at level 1 is named like "Tree_Bark_LOD1_1", while
                // the first part has no trailing number.
                parts[p]->name = bakeName + "_" + group.target.MaterialName() + "_LOD" + std::to_string(i) +
                                 (p ? "_" + std::to_string(p) : "");
                if (p == 0) {
                    // With 3 groups, group 2 of level 1 goes to slot 2 + 1 * 3 = 5.
                    records[j + i * groups] = parts[p];
                    meshes[j + i * groups] = parts[p]->ToMesh(true);
                } else {
                    extra.emplace_back(j + i * groups, parts[p]->ToMesh(true));
                }
            }
        }
    }
    // Null pointers tell the cache that this prop has no bakes for the theme.
    if (!isCached) config.AddMeshes(theme->Name(), bakeName, records.empty() ? nullptr : &records,
                                    meshes.empty() ? nullptr : &meshes);
    // Returns before the level-of-detail group is touched, so a prop with nothing baked keeps its
    // levels.
    if (meshes.empty()) return;
    // Works on a copy, so each level keeps its threshold and only its renderer list is exchanged.
    std::vector<engine::render::LOD> lods = lodGroup ? lodGroup->levels : std::vector<engine::render::LOD>{};
    for (size_t i = 0; i < levels.size(); ++i) {
        std::vector<engine::Ref<engine::render::Renderer>> shown;
        for (size_t j = 0; j < groups; ++j) {
            const size_t slot = j + i * groups;
            const auto& target = config.bakeGroups[j].target;
            const std::string name = target.MaterialName() + "_LOD" + std::to_string(i);
            // A null slot is a group with nothing at this level. The size test covers an array
            // that is shorter than the layout.
            if (slot < meshes.size() && meshes[slot])
                shown.emplace_back(SetupBakedMeshRenderer(meshes[slot], target.material, name));
            for (auto& [at, mesh] : extra)
                if (at == slot) shown.emplace_back(SetupBakedMeshRenderer(mesh, target.material, name));
        }
        if (lodGroup && i < lods.size()) lods[i].renderers = std::move(shown);
    }
    if (lodGroup) lodGroup->levels = std::move(lods);
}

// ---- filter bakes ----

void FilterPreview::Describe(engine::Fields<FilterPreview>& f) {
    f.Field("bakeConfig", &FilterPreview::bakeConfig);
    f.Field("bakeLight", &FilterPreview::bakeLight);
    f.Field("uberMeshs", &FilterPreview::uberMeshs);
}

void BakeVertexFilters::Describe(engine::Fields<BakeVertexFilters>& f) {
    f.Field("bakeConfig", &BakeVertexFilters::bakeConfig);
    f.Field("bakeLight", &BakeVertexFilters::bakeLight);
    f.Field("filterFlags", &BakeVertexFilters::filterFlags);
    f.Field("filterFlags2", &BakeVertexFilters::filterFlags2);
}

// Expects to run once: it has no guard of its own, and each call would add another set of
// children.
void BakeVertexFilters::BakeLighting() {
    if (!bakeConfig) return;
    const VertexBakeConfig& config = *bakeConfig;
    const glm::mat4 toLocal = GetTransform().WorldToLocalMatrix();
    std::vector<std::vector<BakeInstance>> perGroup(config.bakeGroups.size());
    for (MeshRenderer* r : Owner().GetComponentsInChildren<MeshRenderer>(false)) {
        int32_t g = -1, s = -1;
        config.GetBakeSource(r->SharedMaterial().get(), g, s);
        auto* filter = r->Owner().GetComponent<MeshFilter>();
        // Tested before the switch-off, so a renderer with no group, filter or mesh stays visible.
        if (g < 0 || !filter || !filter->mesh) continue;
        r->SetEnabled(false);
        perGroup[size_t(g)].push_back({filter->mesh.get(), toLocal * filter->Owner().GetTransform().LocalToWorldMatrix(), s});
    }
    // An empty label list gives state 0 without a flag lookup.
    const int32_t state1 = filterFlags.empty() ? 0 : VertexFilter::GetFlags(filterFlags);
    const int32_t state2 = filterFlags2.empty() ? 0 : VertexFilter::GetFlags(filterFlags2);
    const std::string bakeName = WithoutClone(Owner().Name());
    for (size_t g = 0; g < perGroup.size(); ++g) {
        if (perGroup[g].empty()) continue;
        const BakeGroup& group = config.bakeGroups[g];
        // Null parameters for both sets: the colours come from the filters alone.
        auto record = VertexFilter::BakeMesh(perGroup[g], group.sources, group.GetOutputChannels(), state1, state2,
                                             nullptr, nullptr);
        if (!record) continue;
        record->name = bakeName + "_" + group.target.MaterialName();
        engine::SceneObject* object = engine::SceneObject::Create("Bake_" + group.target.MaterialName(), &Owner());
        object->SetLayer(Owner().Layer());
        object->AddComponent<MeshFilter>().mesh = record->ToMesh(true);
        auto& renderer = object->AddComponent<MeshRenderer>();
        renderer.materials = {group.target.material};
        renderer.castShadows = false;
        renderer.lightProbes = renderer.reflectionProbes = false;
    }
}

// ---- levels of detail ----

void LodFilter::Describe(engine::Fields<LodFilter>& f) { f.Field("rangeBias", &LodFilter::rangeBias); }

bool LodFilter::IsLodMesh(const std::string& name) {
    // The suffix is five characters long, so a name must have at least one more in front: "_LOD1"
    // by itself is not a level mesh.
    return name.size() > 5 && (engine::EndsWith(name, "_LOD1") || engine::EndsWith(name, "_LOD2"));
}

// Reads the digit from the last character, so "Rock_LOD2" gives 2. IsLodMesh lets only 1 and 2
// through, which keeps the index below numLods.
int LodFilter::GetLodIndex(const std::string& name) { return IsLodMesh(name) ? name.back() - '0' : 0; }

void LodFilter::Apply() {
    std::vector<MeshRenderer*> renderers = Owner().GetComponentsInChildren<MeshRenderer>(false);
    if (renderers.empty()) return;
    float largest = 0;
    bool anyLevel = false;
    for (MeshRenderer* r : renderers) {
        // Measures the diagonal of the world bounds, so the object's scale counts.
        largest = std::max(largest, glm::length(r->WorldBounds().Size()));
        anyLevel |= IsLodMesh(r->Owner().Name());
    }
    // If no name carries a level suffix, the existing group is left as it is.
    if (!anyLevel) return;
    auto* group = Owner().GetComponent<engine::render::LODGroup>();
    if (!group) return;
    std::vector<engine::render::LOD> lods(numLods);
    // A diagonal of 20 gives (2 + 10) * 0.01 = 0.12, and 0.024 for the next level. The cap of 1 is
    // reached at 900. The bias is applied after the cap and can take the value beyond it.
    lods[0].screenRelativeHeight = std::min((largest * 0.1f + 10) * 0.01f, 1.0f) * rangeBias;
    lods[1].screenRelativeHeight = lods[0].screenRelativeHeight * 0.2f;
    // A threshold of 0 leaves no smaller size to switch at, so this is the last step.
    lods[2].screenRelativeHeight = 0;
    for (MeshRenderer* r : renderers) lods[size_t(GetLodIndex(r->Owner().Name()))].renderers.emplace_back(r);
    group->levels = std::move(lods);
}

}  // namespace vg
