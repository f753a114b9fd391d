#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "world/LightBakeParams.h"

namespace engine::render {
class Light;
class Mesh;
}  // namespace engine::render

namespace engine {
class SceneObject;
}

// The world's look per theme (this folder): the vertex bake and colour filters (VertexFilter),
// the bake configuration with its per-theme cache file (VertexBakeConfig), the section bake
// (here), prop bakes and levels of detail (PropBakes), the theme's sky (SkyboxRenderer), and the
// per-theme scene objects and day/night switcher (ThemeObjects).
//
// Who drives the look from outside this folder:
// - Day/night: the run manager (GameManagerLighting.cpp) sets the global "_NightDay" (the baked
//   shaders blend their night colours by it), calls SkyboxRenderer::SetFader with the same factor
//   and raises GameManager::DayNightChanged (DayNightSwitcher listens).
// - Scene changes: the run manager preloads the next theme's sky (SkyboxRenderer::LoadFromResources);
//   on a low-memory device (SkyboxRenderer::lowMemoryDevice, Global::LowMemoryDevice) it frees
//   the other themes instead (SkyboxRenderer::Unload, WorldBuilder::UnloadSectionMeshes).
// - The menu scene's dressing (fog, ambient, sky, meshes recoloured through VertexFilter::RebakeMesh)
//   is the menu-scene SkyboxRenderer's (MenuEnvironment.cpp); our engine has no terrain, so the
//   menu's trees and ground layers are baked meshes and per-theme spawns (ThemeSpawnObject).
// - The map diorama bakes itself under the theme name "Map" (MapDiorama).

namespace vg {

class ThemeInfo;
class VertexBakeConfig;
class WorldSection;
struct BakeTarget;

// The road builder's bake settings: the bake configuration and the light sections are lit by.
// Sits on the road builder's object, before the builder, so that it is in place when the builder
// pools its sections; it fills the road's bake slots (WorldHooks) while it lives.
//
// A section's bake: for each bake group, the section's renderers of that group's source
// materials below its "Meshes*", "Bumps*", "Road*" and "Animated*" children are combined in
// slices along the section's depth (one per started `WorldSection::zSplitDistance`), lit and
// filtered for the current theme (second colour set: its night alternate), cached per theme
// under "<template>.<target material>", and shown as children "Bake_0", "Bake_1"... The source
// renderers are switched off; their colliders stay.
class SectionBake : public engine::Component {
public:
    static void Describe(engine::Fields<SectionBake>& f);

    std::shared_ptr<VertexBakeConfig> bakeConfig;
    engine::Ref<engine::render::Light> bakeLight;  // none: the scene's main light

    static inline SectionBake* instance = nullptr;
    // The road builder's bake configuration, or none without a road builder.
    static VertexBakeConfig* Config();

    static void BakeLighting(WorldSection& section, bool forceRebake);
    static bool HasCachedBakes(WorldSection& section);
    static void RestoreBakedMeshes(WorldSection& section);

    // The light parameters of a theme for a section bake: its override light, else the bake
    // light's direction in white of 1.03. Ambient: the theme's gradient (what the scene holds
    // once dressed in it), converted to linear.
    static LightBakeParams SectionParams(const ThemeInfo& theme, const engine::render::Light* bakeLight);
    static std::string BakeName(const std::string& templateName, const BakeTarget& target);
    static engine::SceneObject* SetupBakedMeshRenderer(WorldSection& section, std::shared_ptr<engine::render::Mesh> mesh,
                                                       const BakeTarget& target, const std::string& name);

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace vg
