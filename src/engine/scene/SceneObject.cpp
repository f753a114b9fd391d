/*
 * Implements the scene tree node: building objects, attaching and removing components, moving
 * objects between parents and scenes, switching them on and off, passing messages and searching by
 * name or tag. Ownership runs downward through unique_ptr, from a scene's root list or a parent's
 * child list to the object and then its components, so every move takes the pointer out of one
 * list and puts it in another. The parent, scene and activeInHierarchy fields repeat what those
 * lists imply and must be updated with them. Activation, destruction and creation order numbers go
 * through World.
 */
#include "engine/scene/SceneObject.h"

#include "engine/core/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

namespace engine {

// The transform does not pass through Attach, so its owner, type and order are filled in here by
// hand and World::ComponentAdded is not called for it. It must be the first component: the
// destructor relies on it being at the front.
SceneObject::SceneObject(std::string name, bool rect) : name(std::move(name)) {
    std::unique_ptr<Transform> t;
    if (rect) {
        t = std::make_unique<RectTransform>();
    } else {
        t = std::make_unique<Transform>();
    }
    transform = t.get();
    transform->owner = this;
    transform->type = rect ? &ComponentRegistry::Of<RectTransform>() : &ComponentRegistry::Of<Transform>();
    transform->state.order = World::Get().NextOrder();
    components.reserve(4);  // the transform and the few most objects add, in one allocation
    components.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children go first, so their whole subtrees are torn down while this object still has its
    // components and transform.
    children.clear();
    // Components go last to first, the transform last of all.
    while (!components.empty()) components.pop_back();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent, bool rect) {
    std::unique_ptr<SceneObject> object(new SceneObject(std::move(name), rect));
    SceneObject* raw = object.get();
    if (parent) {
        raw->parent = parent;
        raw->scene = parent->scene;
        parent->children.push_back(std::move(object));
        // activeSelf starts true, so the parent's state alone decides this one. No callbacks are
        // due, since the object has no components yet besides its transform.
        raw->activeInHierarchy = parent->activeInHierarchy;
    } else {
        Scene* scene = SceneManager::GetActiveScene();
        raw->scene = scene;
        raw->activeInHierarchy = scene && scene->IsLoaded();
        if (scene) {
            scene->AddRoot(std::move(object));
        } else {
            LogError("SceneObject::Create with no active scene");
            // World takes ownership here. Otherwise the unique_ptr would free the object on return
            // and the caller would get a dangling pointer.
            World::Get().Park(std::move(object));
        }
    }
    return raw;
}

void SceneObject::Attach(std::unique_ptr<Component> component, const ComponentType& type) {
    Component& c = *component;
    c.owner = this;
    c.type = &type;
    c.state.order = World::Get().NextOrder();
    // The component is in the list and its hook bits are merged before World hears of it, so a
    // lookup on this object already finds it.
    components.push_back(std::move(component));
    contactHooks |= type.contactHooks;
    World::Get().ComponentAdded(c);
}

// Bits cannot simply be cleared for the component that left, because another may share them. With
// hooks 1 and 3, removing the 3 must leave 1, so the mask is rebuilt from those that remain.
void SceneObject::ComponentsRemoved() {
    contactHooks = 0;
    for (const auto& c : components) contactHooks |= c->Type().contactHooks;
}

Component* SceneObject::AddComponent(const ComponentType& type) {
    if (!type.create) {
        LogError("cannot add component " + type.name + ": it has no factory");
        return nullptr;
    }
    auto component = type.create();
    Component* raw = component.get();
    Attach(std::move(component), type);
    return raw;
}

// Returns the first match in attach order. Components that are no longer alive are skipped, though
// they may still be in the list.
Component* SceneObject::GetComponent(const ComponentType& type) const {
    for (const auto& c : components) {
        if (c->IsAlive() && type.isInstance(c.get())) return c.get();
    }
    return nullptr;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf == active) return;
    activeSelf = active;
    bool parentActive = parent ? parent->activeInHierarchy : (scene && scene->IsLoaded());
    bool now = active && parentActive;
    // Under an inactive parent only activeSelf changes: setting it true gives now = false, equal
    // to activeInHierarchy, so no callbacks run until the parent is activated.
    if (now == activeInHierarchy) return;
    if (now) {
        World::Get().ActivateTree(*this);
    } else {
        World::Get().DeactivateTree(*this);
    }
}

SceneObject* SceneObject::FindChild(std::string_view childName) const {
    for (const auto& c : children) {
        if (c->name == childName && !c->destroyRequested) return c.get();
    }
    return nullptr;
}

// For "A/B" the first pass takes "A" and leaves "B"; the second finds no slash, takes the rest and
// stops. Empty steps stay on the same object, so "A//B" equals "A/B" and an empty path returns
// this object.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty() && current) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        current = step.empty() ? current : current->FindChild(step);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<SceneObject*>(current);
}

void SceneObject::SetParent(SceneObject* newParent, bool worldPositionStays) {
    if (newParent == parent) return;
    // Such a move would close an ownership loop cut off from every scene.
    if (newParent && (newParent == this || newParent->IsChildOf(this))) {
        LogError("SetParent: an object cannot become a child of its own descendant");
        return;
    }
    // The world pose has to be read before the parent changes, because afterwards it would be
    // worked out from the new parent.
    glm::vec3 position = transform->Position();
    glm::quat rotation = transform->Rotation();
    glm::vec3 scale = transform->LossyScale();

    std::unique_ptr<SceneObject> self;
    if (parent) {
        auto& siblings = parent->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (it->get() == this) {
                self = std::move(*it);
                siblings.erase(it);
                break;
            }
        }
    } else if (scene) {
        self = scene->TakeRoot(this);
    }
    // Nothing has been changed up to this point, so the early return leaves the object as it was.
    if (!self) {
        LogError("SetParent: object is not in a scene");
        return;
    }
    parent = newParent;
    if (newParent) {
        newParent->children.push_back(std::move(self));
        Visit([&](SceneObject& o) { o.scene = newParent->scene; });
    } else {
        Scene* target = scene ? scene : SceneManager::GetActiveScene();
        // A child detached from a persistent object becomes a root of the active scene, so it is
        // no longer kept across loads.
        if (scene == SceneManager::PersistentScene() || !target) target = SceneManager::GetActiveScene();
        Visit([&](SceneObject& o) { o.scene = target; });
        target->AddRoot(std::move(self));
    }
    if (worldPositionStays) {
        transform->localPosition = newParent ? newParent->transform->InverseTransformPoint(position) : position;
        glm::quat parentRotation = newParent ? newParent->transform->Rotation() : glm::quat(1, 0, 0, 0);
        // World rotation is parent times local, so the local one is the parent's inverse times the
        // saved world rotation. Normalizing removes rounding drift.
        transform->localRotation = glm::normalize(glm::inverse(parentRotation) * rotation);
        glm::vec3 parentScale = newParent ? newParent->transform->LossyScale() : glm::vec3(1);
        // A world scale of 6 under a parent scale of 2 gives 3 locally. Under a parent scale of 0
        // no local value could restore it, so the 6 is kept as is.
        auto safeDiv = [](float a, float b) { return b == 0 ? a : a / b; };
        transform->localScale = {safeDiv(scale.x, parentScale.x), safeDiv(scale.y, parentScale.y),
                                 safeDiv(scale.z, parentScale.z)};
    }
    transform->MarkDirty();
    transform->OnParentChanged();
    // A UI rectangle under a new parent is laid out against that parent's rectangle, with the
    // rectangles inside it: keeping its anchored position, or (worldPositionStays) the position
    // it reached, re-expressed from the new anchors.
    if (transform->IsRect()) {
        auto* rect = static_cast<RectTransform*>(transform);
        if (worldPositionStays) {
            Rect area = rect->ParentRect();
            // The reference is the pivot's point between the anchors, in the parent's rectangle.
            // On one axis with area minimum -50, size 100 and both anchors at 1, it is 50, so a
            // local position of 30 becomes an anchored position of -20.
            glm::vec2 reference =
                area.Min() + (rect->AnchorMin() + (rect->AnchorMax() - rect->AnchorMin()) * rect->Pivot()) * area.Size();
            rect->SetAnchoredPosition(glm::vec2(rect->LocalPosition()) - reference);
        } else {
            rect->Relayout();
        }
    }

    bool parentActive = newParent ? newParent->activeInHierarchy : (scene && scene->IsLoaded());
    bool now = activeSelf && parentActive;
    // Comes last, so callbacks run with the new parent, scene and pose in place.
    if (now != activeInHierarchy) {
        if (now) {
            World::Get().ActivateTree(*this);
        } else {
            World::Get().DeactivateTree(*this);
        }
    }
}

int SceneObject::SiblingIndex() const {
    if (parent) {
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this) return static_cast<int>(i);
        return -1;
    }
    return scene ? scene->IndexOfRoot(this) : -1;
}

// The index is the final position. In A, B, C, D, moving A to 2 first leaves B, C, D and then
// gives B, C, A, D. Clamping to size - 1 makes the largest index the end of the shortened list.
void SceneObject::SetSiblingIndex(int index) {
    auto& list = parent ? parent->children : scene->Roots();
    int current = SiblingIndex();
    if (current < 0) return;
    if (index < 0) index = 0;
    if (index >= static_cast<int>(list.size())) index = static_cast<int>(list.size()) - 1;
    auto self = std::move(list[current]);
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, std::move(self));
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent) o = o->parent;
    return o;
}

// The walk starts at the object itself, so an object counts as its own child here. SetParent uses
// this to reject cycles.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent)
        if (o == ancestor) return true;
    return false;
}

void SceneObject::SendMessage(std::string_view operation, const MessageArg& arg, bool requireReceiver) {
    bool received = false;
    // Indexed, with the size read again each time, because an operation may add components and
    // reallocate the vector. One added this way is reached by the same loop.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (!c->IsAlive()) continue;
        const OperationInfo* op = c->Type().fields->FindOperation(operation);
        if (!op) continue;
        received = true;
        Guarded("SendMessage", [&] { op->call(c, arg); });
    }
    if (!received && requireReceiver) {
        LogWarning("SendMessage " + std::string(operation) + " has no receiver on " + name);
    }
}

void SceneObject::BroadcastMessage(std::string_view operation, const MessageArg& arg, bool requireReceiver) {
    // The active objects are collected as Refs before any call, since an operation may destroy or
    // move objects during the walk. Those gone by their turn are skipped, and objects created
    // meanwhile get no message.
    std::vector<Ref<SceneObject>> objects;
    Visit([&](SceneObject& o) { objects.emplace_back(&o); }, false);
    bool any = false;
    for (auto& ref : objects) {
        if (SceneObject* o = ref.Get()) {
            for (auto& c : o->components) any |= c->Type().fields->FindOperation(operation) != nullptr;
            // Passes false so that single objects without a receiver do not warn; one warning for
            // the whole subtree follows below.
            o->SendMessage(operation, arg, false);
        }
    }
    if (!any && requireReceiver) {
        LogWarning("BroadcastMessage " + std::string(operation) + " has no receiver under " + name);
    }
}

void SceneObject::Destroy(SceneObject* object, float delaySeconds) { World::Get().RequestDestroy(object, delaySeconds); }

void SceneObject::Destroy(Component* component, float delaySeconds) {
    World::Get().RequestDestroy(component, delaySeconds);
}

void SceneObject::DestroyImmediate(SceneObject* object) {
    if (!object) return;
    World::Get().RequestDestroy(object, 0);
    World::Get().RunDestruction();
}

void SceneObject::DestroyImmediate(Component* component) {
    // The transform is refused because the object holds a raw pointer to it for its whole life.
    if (!component || component == &component->Owner().GetTransform()) return;
    // Taken before the erase below, which frees the component and makes its own owner link
    // unusable.
    SceneObject& owner = component->Owner();
    World::Get().DestroyComponentNow(*component);
    std::erase_if(owner.components, [&](const std::unique_ptr<Component>& p) { return p.get() == component; });
    owner.ComponentsRemoved();
}

void SceneObject::KeepAcrossLoads(SceneObject* object) {
    if (!object) return;
    SceneObject* root = object->Root();
    if (root != object) LogWarning("KeepAcrossLoads applies to root objects; keeping the root of " + object->name);
    Scene* persistent = SceneManager::PersistentScene();
    // A root that is already persistent stays put, keeping its place in the root order.
    if (root->scene == persistent || !root->scene) return;
    auto owned = root->scene->TakeRoot(root);
    if (!owned) return;
    root->Visit([&](SceneObject& o) { o.scene = persistent; });
    persistent->AddRoot(std::move(owned));
}

bool SceneObject::KeptAcrossLoads() const { return scene == SceneManager::PersistentScene(); }

namespace {
SceneObject* FindIn(SceneObject& o, const std::function<bool(SceneObject&)>& match) {
    // An inactive or dying object hides its whole subtree from the search.
    if (!o.ActiveInHierarchy() || !o.IsAlive()) return nullptr;
    if (match(o)) return &o;
    for (size_t i = 0; i < o.ChildCount(); ++i)
        if (SceneObject* found = FindIn(*o.Child(i), match)) return found;
    return nullptr;
}

SceneObject* FindInScenes(const std::function<bool(SceneObject&)>& match) {
    // The extra last step is the persistent scene: with two scenes, s = 0 and 1 are those and s =
    // 2 is the persistent one, so it is searched last.
    for (size_t s = 0; s <= SceneManager::SceneCount(); ++s) {
        Scene* scene = s < SceneManager::SceneCount() ? SceneManager::GetSceneAt(s) : SceneManager::PersistentScene();
        if (!scene->IsLoaded()) continue;
        for (size_t i = 0; i < scene->RootCount(); ++i)
            if (SceneObject* found = FindIn(*scene->Root(i), match)) return found;
    }
    return nullptr;
}
}  // namespace

SceneObject* SceneObject::FindByName(std::string_view wanted) {
    return FindInScenes([&](SceneObject& o) { return o.Name() == wanted; });
}

SceneObject* SceneObject::FindWithTag(std::string_view wanted) {
    return FindInScenes([&](SceneObject& o) { return o.Tag() == wanted; });
}

}  // namespace engine
