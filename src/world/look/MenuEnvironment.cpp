// The sky component of a menu scene: dresses its scene for a fixed theme when created.

#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "world/look/SkyboxRenderer.h"
#include "world/look/VertexFilter.h"

ENGINE_REGISTER_COMPONENT(vg::SkyboxRenderer, "SkyboxRenderer");

namespace vg {

namespace {

// The resource path a loaded material came from, looked for in the themes' folder.
std::string PathOf(const std::shared_ptr<engine::render::Material>& material, const std::string& folder) {
    for (const std::string& path : engine::Resources::PathsUnder(folder)) {
        // Skips paths that have no material file, so Load is asked for materials alone.
        if (!engine::Resources::Find(path, {".mat.json"})) continue;
        // Compares by identity and not by content, so a match needs Load to hand back the very
        // object the theme holds.
        if (engine::Resources::Load<engine::render::Material>(path) == material) return path;
    }
    return {};
}

// Returns the first object with the name in visiting order, or null. The walk goes on after a hit,
// but the !found test keeps later namesakes from replacing it.
engine::SceneObject* FindInScene(engine::Scene& scene, const std::string& name) {
    engine::SceneObject* found = nullptr;
    for (engine::SceneObject* root : scene.RootObjects())
        root->Visit([&](engine::SceneObject& o) {
            if (!found && o.Name() == name) found = &o;
        });
    return found;
}

}  // namespace

void SkyboxRenderer::Describe(engine::Fields<SkyboxRenderer>& f) {
    f.Field("forceTheme", &SkyboxRenderer::forceTheme);
    f.Field("camera", &SkyboxRenderer::camera);
}

void SkyboxRenderer::Awake() {
    if (engine::SceneObject* front = Owner().FindChild("Front")) {
        // A camera on the "Front" child takes precedence over the one set in the field. It is
        // fetched before the child is deactivated.
        if (auto* c = front->GetComponent<engine::render::Camera>()) camera = c;
        front->SetActive(false);
    }
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (const GruvelThemeInfo* theme = forceTheme.get()) {
        theme->ApplyFogSettings(0, 1);
        theme->ApplyAmbientLightSettings(0);
        if (auto set = ThemeInfoSet::instance())
            set->ApplyToGoochMaterials([](engine::render::Material& m) { m.SetFloat("_NightDay", 0); });
        if (theme->envSky && scene) {
            const std::string path = PathOf(theme->envSky, "Gruvel/Themes");
            // The scene names its sky by resource path while the theme holds a loaded material,
            // which is why the path has to be searched for. If none is found the scene keeps its
            // own sky.
            if (!path.empty()) scene->render.skyMaterial = path;
            else engine::LogWarning("menu sky of theme " + theme->Name() + " not found among the theme materials");
        }
    }
    if (auto* render = engine::render::RenderSystem::Instance()) {
        // Quality settings belong to the render system and outlive this scene, so the old distance
        // is remembered for OnDestroy to put back.
        shadowDistanceBefore = render->quality.shadowDistance;
        render->quality.shadowDistance = kMenuShadowDistance;
    }

    // The dressing is recoloured for the theme the player has, not the scene's own.
    auto current = ThemeInfo::current();
    const int32_t state = current ? VertexFilter::GetFlags(current->stateFlags) : 0;
    // State 0 means no filter to apply, so the meshes keep their colours. Anything that must
    // happen regardless of the player's theme belongs above this return.
    if (state == 0 || !scene) return;
    if (engine::SceneObject* meshes = FindInScene(*scene, "Meshes"))
        for (auto* filter : meshes->GetComponentsInChildren<engine::render::MeshFilter>(true))
            VertexFilter::RebakeMesh(*filter, state);
}

void SkyboxRenderer::OnDestroy() {
    // A negative distance counts as nothing saved, as when no render system existed in Awake, and
    // the setting is then left alone.
    if (shadowDistanceBefore < 0) return;
    if (auto* render = engine::render::RenderSystem::Instance()) render->quality.shadowDistance = shadowDistanceBefore;
}

}  // namespace vg
