#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Global.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::render {
class Camera;
class CubeMap;
class Material;
}  // namespace engine::render

namespace vg {

class GruvelThemeInfo;

// The theme's sky: two cube maps (the theme's and its alternate's) built from six packaged face
// pictures each, "<root>/SkyBox/<theme name>/<face>.jpg" in the order +X, -X, +Y, -Y, +Z, -Z, on
// one shared sky material ("_Tex1", "_Tex2"; "_Fader" blends them). Loads are spread over
// frames on the app root, so a load started in one scene finishes in the next; a newer request
// supersedes a running one after its current step. Low-memory devices get half-size 16-bit
// cube maps. A missing or broken face ends the load quietly, keeping what was complete.
//
// Our sky shader blends the two maps by "_Fader", so the fader is the day/night factor (0 day,
// 1 night) and each map is multiplied by its fade colour: white for a map that is there, black
// for a missing alternate (its night then darkens to black).
//
// As a component (a menu scene), it dresses its scene for `forceTheme` when created: the theme's
// fog and ambient light at day, its menu sky material when it has one, a shadow distance of
// 350 m, and the meshes under the scene's "Meshes" object recoloured by the current theme's
// filters (src/world/look/MenuEnvironment.cpp). Our engine has no terrain, so the theme's menu
// trees and ground layers have nothing to change.
class SkyboxRenderer : public engine::Component {
public:
    static void Describe(engine::Fields<SkyboxRenderer>& f);
    std::shared_ptr<GruvelThemeInfo> forceTheme;
    engine::Ref<engine::render::Camera> camera;
    static constexpr float kMenuShadowDistance = 350;

    static constexpr const char* kMaterialPath = "Common/Materials/SkyMaterial";

    static inline bool asyncLoadInProgress = false;
    static inline std::shared_ptr<engine::render::CubeMap> currentTex1, currentTex2;
    static inline std::shared_ptr<engine::render::Material> skyMaterial;
    static inline int currentTheme = -1;
    static inline float fader = 0;
    // Low-memory devices (Global::LowMemoryDevice: the device's memory at or below the app's
    // threshold): half-size 16-bit cube maps, and a scene change frees other themes' skies and
    // meshes instead of preloading. Tests may stand in.
    static inline std::function<bool()> lowMemoryDevice = &Global::LowMemoryDevice;

    // A negative index is the current theme. Nothing when that theme's sky is loaded.
    static void LoadFromResources(int themeIndex, bool async, std::function<void()> callback = {});
    // Loads the theme's sky when none is loaded or loading, then makes the material the scene's sky.
    static void ApplySkybox(int themeIndex);
    // Frees the sky unless it is the kept theme's (negative: the current theme).
    static void Unload(int keepTheme);
    static void SetFader(float t);
    // The resource path of a theme's face.
    static std::string FacePath(const std::string& themeName, int face);
    // Tests: back to nothing loaded.
    static void Reset();

protected:
    void Awake() override;
    void OnDestroy() override;  // the shadow distance goes back to the quality setting's

private:
    float shadowDistanceBefore = -1;
    static engine::Routine LoadRoutine(int themeIndex, bool async, std::function<void()> callback, int generation);
    static inline int generation = 0;
};

}  // namespace vg
