#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// A scene's render settings, as its file gives them; the renderer reads the active scene's.
struct RenderSettings {
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogStart = 0;
    float fogEnd = 300;
    Color ambientSky{0.2f, 0.2f, 0.2f, 1};
    Color ambientEquator{0.2f, 0.2f, 0.2f, 1};
    Color ambientGround{0.2f, 0.2f, 0.2f, 1};
    std::string skyMaterial;  // resource path, empty for none
    Json extra;               // anything else the file holds, for later back ends
};

// A loaded scene: its root objects in order.
class Scene {
public:
    Scene(std::string name, int buildIndex) : name(std::move(name)), buildIndex(buildIndex) {}
    ~Scene();

    const std::string& Name() const { return name; }
    int BuildIndex() const { return buildIndex; }
    bool IsLoaded() const { return loaded; }
    size_t RootCount() const { return roots.size(); }
    SceneObject* Root(size_t index) const { return index < roots.size() ? roots[index].get() : nullptr; }
    std::vector<SceneObject*> RootObjects() const;

    RenderSettings render;

    // Engine use.
    void AddRoot(std::unique_ptr<SceneObject> object, int index = -1);
    std::unique_ptr<SceneObject> TakeRoot(SceneObject* object);
    int IndexOfRoot(const SceneObject* object) const;
    void SetLoaded(bool value) { loaded = value; }
    std::vector<std::unique_ptr<SceneObject>>& Roots() { return roots; }

private:
    std::string name;
    int buildIndex;
    bool loaded = false;
    std::vector<std::unique_ptr<SceneObject>> roots;
};

}  // namespace engine
