#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/scene/Component.h"
#include "ui/BaseAsyncResourceImageLoader.h"

namespace engine {
class SceneObject;
}
namespace engine::render {
class Material;
class Mesh;
}  // namespace engine::render

namespace vg {

class ThemeInfo;

// The small 3D world of a map location that the game-over map shows. When the diorama wakes its
// rule props place their props and its bakeable meshes (below the children "Meshes*", "Bumps*",
// "Road*" and "Animated*") are merged per bake group into one vertex-lit mesh each, lit and
// filtered with `themeInfo` (second colour set: its night alternate), kept in the road builder's
// baked-mesh cache under the theme name "Map" as "<diorama>.<target material>", and shown as
// children "Bake_0", "Bake_1"... in place of the source renderers. A copy named "X(Clone)"
// shares the bakes of "X"; a later diorama of the same name, also after a restart, takes them
// from the cache and only swaps the renderers.
class MapDiorama : public engine::Component {
public:
    static void Describe(engine::Fields<MapDiorama>& f);

    static constexpr const char* kCacheTheme = "Map";

    std::shared_ptr<ThemeInfo> themeInfo;

    void BakeLighting();
    void GenerateRuleProps();
    engine::SceneObject* SetupBakedMeshRenderer(std::shared_ptr<engine::render::Mesh> mesh,
                                                std::shared_ptr<engine::render::Material> renderMaterial,
                                                const std::string& name);
    // The template's name without a trailing "(Clone)".
    std::string DioramaName() const;

protected:
    void Awake() override { BakeLighting(); }
};

// A map decal: the packaged picture "<resource root>/Map/Images/<name>.png" on its UI image.
class MapDecalsLoader : public BaseAsyncResourceImageLoader {
public:
    static void Describe(engine::Fields<MapDecalsLoader>& f) { f.Inherit<BaseAsyncResourceImageLoader>(); }
    std::optional<std::string> GetResourceFormat() override;
};

}  // namespace vg
