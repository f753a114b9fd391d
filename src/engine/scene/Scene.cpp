/*
 * Keeps a scene's root objects in order and owns them; TakeRoot gives ownership back, so a root
 * can move to another scene or under a parent.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/World.h"

namespace engine {

Scene::~Scene() {
    // The list is emptied first, so code that runs during destruction finds no half-destroyed
    // roots here.
    auto objects = std::move(roots);
    roots.clear();
    for (auto& o : objects) World::Get().DestroyNow(std::move(o));
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    for (const auto& r : roots) out.push_back(r.get());
    return out;
}

void Scene::AddRoot(std::unique_ptr<SceneObject> object, int index) {
    // With 3 roots, index 1 inserts before the second, while -1 or 3 appends.
    if (index < 0 || index >= static_cast<int>(roots.size())) {
        roots.push_back(std::move(object));
    } else {
        roots.insert(roots.begin() + index, std::move(object));
    }
}

std::unique_ptr<SceneObject> Scene::TakeRoot(SceneObject* object) {
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (it->get() == object) {
            auto owned = std::move(*it);
            roots.erase(it);
            return owned;
        }
    }
    return nullptr;
}

int Scene::IndexOfRoot(const SceneObject* object) const {
    for (size_t i = 0; i < roots.size(); ++i)
        if (roots[i].get() == object) return static_cast<int>(i);
    return -1;
}

}  // namespace engine
