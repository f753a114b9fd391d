#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class Scene;
class Transform;

// A node of the scene: a name, a tag, a layer, an active flag, a transform and components.
class SceneObject : public Object {
public:
    ~SceneObject() override;

    // A new empty object under `parent`, or a root of the active scene. With `rect` it carries a
    // RectTransform (UI). Active at once; nothing else runs.
    static SceneObject* Create(std::string name, SceneObject* parent = nullptr, bool rect = false);

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string value) { tag = std::move(value); }
    bool CompareTag(std::string_view value) const { return tag == value; }
    int Layer() const { return layer; }
    void SetLayer(int value) { layer = value; }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    // Runs the created and enabled (or disabled) callbacks of the subtree inside the call.
    void SetActive(bool active);

    Transform& GetTransform() const { return *transform; }
    Scene* GetScene() const { return scene; }

    // ---- hierarchy ----
    SceneObject* Parent() const { return parent; }
    size_t ChildCount() const { return children.size(); }
    SceneObject* Child(size_t index) const { return index < children.size() ? children[index].get() : nullptr; }
    // "A/B/C" below this object; finds inactive objects too. Nothing when any step is missing.
    SceneObject* Find(std::string_view path) const;
    // First direct child with the name.
    SceneObject* FindChild(std::string_view childName) const;
    // Keeps the world pose unless `worldPositionStays` is false (then keeps the local values).
    void SetParent(SceneObject* newParent, bool worldPositionStays = true);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    SceneObject* Root();
    bool IsChildOf(const SceneObject* ancestor) const;
    // Depth-first pre-order over this object and its descendants.
    template <class Fn>
    void Visit(Fn&& fn, bool includeInactive = true);

    // ---- components ----
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component), ComponentRegistry::Of<T>());
        return ref;
    }
    Component* AddComponent(const ComponentType& type);

    template <class T>
    T* GetComponent() const;
    Component* GetComponent(const ComponentType& type) const;
    template <class T>
    void GetComponents(std::vector<T*>& out) const;
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    // This object first, then its parents, nearest first.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    // This object first, then its descendants depth-first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
    // The contact hooks (Component::kCollisionHooks, trigger hooks) some component here overrides:
    // the physics world asks this for every contact, so it is kept as components come and go.
    uint8_t ContactHooks() const { return contactHooks; }

    // ---- messages ----
    void SendMessage(std::string_view operation, const MessageArg& arg = {}, bool requireReceiver = false);
    void BroadcastMessage(std::string_view operation, const MessageArg& arg = {}, bool requireReceiver = false);

    // ---- lifetime ----
    // Detaches the object at once; its callbacks run and it is freed at the end of the frame.
    static void Destroy(SceneObject* object, float delaySeconds = 0);
    static void Destroy(Component* component, float delaySeconds = 0);
    static void DestroyImmediate(SceneObject* object);
    static void DestroyImmediate(Component* component);
    // Moves a root object to the persistent scene so scene loads leave it alone.
    static void KeepAcrossLoads(SceneObject* object);
    bool KeptAcrossLoads() const;

    // An active object with the name anywhere in the loaded scenes.
    static SceneObject* FindByName(std::string_view name);
    static SceneObject* FindWithTag(std::string_view tag);

    // Engine use: the scene a built hierarchy now belongs to.
    void AssignScene(Scene* value) { scene = value; }

private:
    friend class World;
    friend class Transform;
    friend class ObjectBuilder;
    friend class Scene;
    SceneObject(std::string name, bool rect);
    void Attach(std::unique_ptr<Component> component, const ComponentType& type);
    void ComponentsRemoved();

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool activeSelf = true;
    bool activeInHierarchy = false;
    Scene* scene = nullptr;
    SceneObject* parent = nullptr;
    Transform* transform = nullptr;  // components[0]
    std::vector<std::unique_ptr<Component>> components;
    uint8_t contactHooks = 0;
    std::vector<std::unique_ptr<SceneObject>> children;
};

template <class T>
T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}

namespace detail {
// One address per type a component may be asked to be.
template <class T>
inline const char castKey = 0;

// dynamic_cast<T*>(c), answered from what the component's type learnt the first time.
template <class T>
T* ComponentAs(Component* c) {
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else {
        CastCache& casts = c->Type().casts;
        if (const std::ptrdiff_t* offset = casts.Find(&castKey<T>)) {
            if (*offset == CastCache::kNotOne) return nullptr;
            return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + *offset);
        }
        T* t = dynamic_cast<T*>(c);
        casts.Add(&castKey<T>, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : CastCache::kNotOne);
        return t;
    }
}
}  // namespace detail

template <class T>
T* SceneObject::GetComponent() const {
    for (const auto& c : components) {
        if (c->IsAlive()) {
            if (auto* t = detail::ComponentAs<T>(c.get())) return t;
        }
    }
    return nullptr;
}

template <class T>
void SceneObject::GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components) {
        if (c->IsAlive()) {
            if (auto* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
        }
    }
}

template <class T>
T* SceneObject::GetComponentInParent(bool includeInactive) const {
    for (const SceneObject* o = this; o; o = o->parent) {
        if (!includeInactive && !o->activeInHierarchy) continue;
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class Fn>
void SceneObject::Visit(Fn&& fn, bool includeInactive) {
    if (!includeInactive && !activeInHierarchy) return;
    fn(*this);
    for (size_t i = 0; i < children.size(); ++i) children[i]->Visit(fn, includeInactive);
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children) {
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    const_cast<SceneObject*>(this)->Visit([&](SceneObject& o) { o.GetComponents(out); }, includeInactive);
    return out;
}

}  // namespace engine
