#pragma once

#include <any>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/random/Random.h"
#include "engine/render/Mesh.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine::render {
class ParticleSystem;
}

namespace vg {

// Shared tools on scene objects and UI elements: components by relative child path, child lists,
// switching one child of many, filling UI elements by their kind, random picks and shuffles with
// the engine's unseeded generator.
class TavrelExtensions {
public:
    // ---- lookups ----
    // The object at the relative path "A/B" below `root` (inactive ones too); `root` itself for
    // an empty path; nothing when a step is missing.
    static engine::SceneObject* FindChild(engine::SceneObject& root, std::string_view path) {
        return path.empty() ? &root : root.Find(path);
    }

    // The component T on the root's object, or on the descendant at `path`.
    template <class T>
    static T* Get(engine::SceneObject& root, std::string_view path = {}) {
        engine::SceneObject* target = FindChild(root, path);
        return target ? target->GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* Get(engine::Component& root, std::string_view path = {}) {
        return Get<T>(root.Owner(), path);
    }

    template <class T>
    static bool TryGet(engine::SceneObject& object, T*& component) {
        component = object.GetComponent<T>();
        return component != nullptr;
    }

    // Direct children in order; without `includeInactive` only those whose own object is active.
    static std::vector<engine::SceneObject*> GetChildren(engine::SceneObject& object, bool includeInactive);
    static std::vector<engine::Transform*> GetChildren(engine::Transform& transform, bool includeInactive);

    // Every T on the object at `path` below the root's object and on its descendants (those
    // inactive in the hierarchy only with `includeInactive`), except `root` itself.
    template <class T>
    static std::vector<T*> GetChildren(engine::Component& root, std::string_view path, bool includeInactive) {
        std::vector<T*> out;
        engine::SceneObject* start = FindChild(root.Owner(), path);
        if (!start) return out;
        for (T* c : CollectInChildren<T>(*start, includeInactive)) {
            if (static_cast<engine::Component*>(c) != &root) out.push_back(c);
        }
        return out;
    }
    template <class T>
    static std::vector<T*> GetChildren(engine::SceneObject& root, std::string_view path, bool includeInactive) {
        engine::SceneObject* start = FindChild(root, path);
        return start ? CollectInChildren<T>(*start, includeInactive) : std::vector<T*>{};
    }

    // ---- switching ----
    // Activates the element at `index` and deactivates every other one (all of them when the
    // index is outside the list).
    static void EnableOnly(std::span<engine::SceneObject* const> objects, int index);
    // Activates every element named `name` and deactivates the rest.
    static void EnableOnly(std::span<engine::SceneObject* const> objects, std::string_view name);
    // The same over all direct children, inactive ones included.
    static void EnableOnlyChild(engine::SceneObject& parent, std::string_view name);

    // ---- filling UI elements by kind ----
    // The fill of one exact element type with one content value: a button or toggle gets the
    // content as a listener (an action; another content throws std::invalid_argument), an image or
    // distance-field image the sprite (none for anything else), a text the string (none for
    // anything else). Other types, subclasses included, are left alone; more can be registered.
    using FillAction = std::function<void(engine::Component& element, const std::any& content)>;
    static void RegisterFill(std::type_index type, FillAction action);
    template <class T, class Fn>
    static void RegisterFill(Fn fn) {
        RegisterFill(typeid(T), [fn](engine::Component& element, const std::any& content) {
            fn(static_cast<T&>(element), content);
        });
    }
    static bool HasFill(std::type_index type);

    // Fills `element` through the table; false when its exact type has no fill.
    static bool Set(engine::Component& element, const std::any& content);
    // Activates the element's object exactly when `content` holds a value, and then fills it.
    static void SetActiveContent(engine::Component& element, const std::any& content);

    // ---- scroll views ----
    // The content's local position that brings `worldPosition` into the viewport's view, along the
    // axes that scroll; an axis that does not scroll keeps the content's current local value.
    static glm::vec2 GetContentScrollPositionTarget(const engine::RectTransform& viewport,
                                                    const engine::RectTransform& content, bool horizontal,
                                                    bool vertical, const glm::vec3& worldPosition);
    // Moves the content there at once (z = 0).
    static void CenterOn(const engine::RectTransform& viewport, engine::RectTransform& content, bool horizontal,
                         bool vertical, const glm::vec3& worldPosition);

    // ---- renderers and particles ----
    // The smallest box around the world bounds of every renderer on an active object of the
    // hierarchy (disabled renderers count), leaving out objects that carry a particle system; a
    // zero box at the origin when there is none.
    static engine::render::Bounds GetRendererBounds(engine::SceneObject& object);
    // Velocity over lifetime in world space, constant, switched on.
    static void SetVelocity(engine::render::ParticleSystem& particles, const glm::vec3& velocity);

    // ---- random picks ----
    // -1 for none, 0 for one (without drawing), else uniform in [0, count).
    static int RandomIndex(size_t count);
    template <class C>
    static int RandomIndex(const C& items) {
        return RandomIndex(std::size(items));
    }
    // The element at RandomIndex; nothing for an empty collection.
    template <class C>
    static auto RandomElement(C& items) -> decltype(&*std::begin(items)) {
        int i = RandomIndex(items);
        return i < 0 ? nullptr : &*(std::begin(items) + i);
    }
    // For each position in order, swaps it with the element at RandomIndex of the whole range.
    template <class C>
    static void Shuffle(C& items) {
        auto n = std::size(items);
        auto first = std::begin(items);
        for (size_t i = 0; i < n; ++i) {
            using std::swap;
            swap(*(first + i), *(first + RandomIndex(n)));
        }
    }
    // The last element; nothing for an empty collection.
    template <class C>
    static auto Last(C& items) -> decltype(&*std::begin(items)) {
        return std::size(items) == 0 ? nullptr : &*(std::begin(items) + (std::size(items) - 1));
    }

private:
    template <class T>
    static std::vector<T*> CollectInChildren(engine::SceneObject& start, bool includeInactive) {
        std::vector<T*> out;
        start.Visit([&](engine::SceneObject& o) { o.GetComponents(out); }, true);
        if (!includeInactive) {
            std::erase_if(out, [](T* c) { return !c->Owner().ActiveInHierarchy(); });
        }
        return out;
    }
};

// An inclusive range test.
struct MathS {
    template <class T>
    static bool Within(T value, T min, T max) {
        return min <= value && value <= max;
    }
};

}  // namespace vg
