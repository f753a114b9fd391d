/*
 * Advances playing tweens through linked lists whose nodes sit inside the tweens, so registering
 * one allocates no node. Play finds or makes the single manager and links the node, Stop unlinks
 * it, and the three frame callbacks each walk one list through DoUpdate. Stop and DoUpdate share
 * walkNext, which lets a list change while it is being walked. The lists do not own their nodes,
 * so a linked node has to stay alive until it is unlinked.
 */
#include "ui/TweenManager.h"

#include <algorithm>

#include "engine/scene/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TweenManager, "TweenManager");

TweenManager& TweenManager::CreateInstance() {
    if (TweenManager* m = instance.Get()) return *m;
    // A manager placed in a scene (also on an inactive object) is taken up; others are removed.
    std::vector<TweenManager*> found;
    // The true argument includes inactive objects, whose Awake may not have run and so could not
    // have published them.
    auto collect = [&found](engine::Scene* scene) {
        if (!scene) return;
        for (engine::SceneObject* root : scene->RootObjects()) {
            for (TweenManager* m : root->GetComponentsInChildren<TweenManager>(true)) found.push_back(m);
        }
    };
    collect(engine::SceneManager::PersistentScene());
    for (size_t i = 0; i < engine::SceneManager::SceneCount(); ++i) collect(engine::SceneManager::GetSceneAt(i));
    if (!found.empty()) {
        // One that runs goes first: an inactive manager would hold every tween still.
        std::stable_partition(found.begin(), found.end(), [](TweenManager* m) { return m->IsActiveAndEnabled(); });
        // The partition keeps the search order within each group: inactive A, running B, running C
        // becomes B, C, A, and B is taken. It is published before the others are destroyed, so
        // their OnDestroy leaves the reference alone.
        instance = found.front();
        // The whole object that holds a surplus manager goes, with everything else on it.
        for (size_t i = 1; i < found.size(); ++i) engine::SceneObject::Destroy(&found[i]->Owner());
        engine::SceneObject& owner = found.front()->Owner();
        // Only a root object is kept across loads; a manager under a parent shares that parent's
        // lifetime.
        if (!owner.Parent()) engine::SceneObject::KeepAcrossLoads(&owner);
        return *found.front();
    }
    engine::SceneObject* object = engine::SceneObject::Create("TweenManager");
    return object->AddComponent<TweenManager>();  // Awake publishes it and keeps it across loads
}

void TweenManager::Awake() {
    TweenManager* current = instance.Get();
    // CreateInstance may have published this manager before its Awake ran, so finding itself here
    // is no conflict.
    if (current && current != this) {
        engine::SceneObject::Destroy(&Owner());
        return;
    }
    instance = this;
    if (!Owner().Parent()) engine::SceneObject::KeepAcrossLoads(&Owner());
}

void TweenManager::OnDestroy() {
    // A surplus manager that is being destroyed must not clear the reference to the one in use.
    if (instance.Get() == this) instance = nullptr;
    // The lists die with the manager; their tweens keep their nodes and simply stop moving.
    for (TweenNode* head : startNodes) {
        for (TweenNode* n = head; n;) {
            TweenNode* next = n->next;
            n->next = n->prev = nullptr;
            n->linked = false;
            n = next;
        }
    }
    startNodes = {};
    walkNext = {};
}

TweenNode* TweenManager::Play(BaseTween& tween) {
    TweenManager& manager = CreateInstance();
    TweenNode& node = tween.node;
    // This must come before updateType is overwritten: Stop uses the old type to find the list,
    // and with the new one it could leave the old list's head pointing at this node.
    if (node.linked) Stop(node);
    node.tween = &tween;
    node.updateType = static_cast<int>(tween.updateType);
    // Types 1 to 3 map to lists 0 to 2, and any other value shares list 0 with type 1.
    int slot = Slot(node.updateType);
    node.prev = nullptr;
    node.next = manager.startNodes[slot];
    if (node.next) node.next->prev = &node;
    manager.startNodes[slot] = &node;
    node.linked = true;
    return &node;
}

void TweenManager::Stop(TweenNode& node) {
    TweenManager* manager = instance.Get();
    if (!manager || !node.linked) return;
    int slot = Slot(node.updateType);
    // Moves a running walk past the removed node, while its next link is still intact. In A, B, C,
    // if A stops B during its update, the walk goes on at C.
    if (manager->walkNext[slot] == &node) manager->walkNext[slot] = node.next;
    if (manager->startNodes[slot] == &node) manager->startNodes[slot] = node.next;
    if (node.prev) node.prev->next = node.next;
    if (node.next) node.next->prev = node.prev;
    node.next = node.prev = nullptr;
    node.linked = false;
}

// Must not be called for a type whose walk is still running: both would share one walkNext entry,
// and the inner walk leaves it null, which ends the outer one early.
void TweenManager::DoUpdate(BaseTween::UpdateType type, float deltaTime, float unscaledDeltaTime) {
    int slot = Slot(static_cast<int>(type));
    TweenNode* node = startNodes[slot];
    while (node) {
        walkNext[slot] = node->next;  // read first: the tween may stop itself (or the next one)
        BaseTween* tween = node->tween;
        tween->UpdateTween(tween->ignoreTimeScale ? unscaledDeltaTime : deltaTime);
        node = walkNext[slot];
    }
    walkNext[slot] = nullptr;
}

int TweenManager::CountPlaying(BaseTween::UpdateType type) const {
    int n = 0;
    for (TweenNode* node = startNodes[Slot(static_cast<int>(type))]; node; node = node->next) ++n;
    return n;
}

void TweenManager::Update() {
    DoUpdate(BaseTween::UpdateType::EveryFrame, engine::Time::deltaTime, engine::Time::unscaledDeltaTime);
}

void TweenManager::LateUpdate() {
    DoUpdate(BaseTween::UpdateType::AfterFrame, engine::Time::deltaTime, engine::Time::unscaledDeltaTime);
}

void TweenManager::FixedUpdate() {
    // A physics step stands for fixedDeltaTime / timeScale seconds of real time.
    float scale = engine::Time::timeScale;
    // With a step of 0.02 and a scale of 0.5 this gives 0.04. A scale of 0 would divide by zero,
    // so the plain step is used.
    float unscaled = scale > 0 ? engine::Time::fixedDeltaTime / scale : engine::Time::fixedDeltaTime;
    DoUpdate(BaseTween::UpdateType::PhysicsStep, engine::Time::fixedDeltaTime, unscaled);
}

}  // namespace vg
