/*
 * Hands out ready-made copies of templates and takes them back, so that repeated use does not
 * build new objects. Init numbers the templates, and that number indexes the parallel lists of
 * idle instances, checkouts, demand and stillness. GetObject pops an idle instance or falls back
 * to Create, and ReleaseObject finds the stack again through the instance's name, so a renamed
 * instance cannot return. MarkDemand and TopUp work beside this: the first records how many
 * instances a span took, the second builds idle ones toward that figure over several calls.
 */
#include "world/ObjectPool.h"

#include <algorithm>

#include "core/ReadAhead.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::ObjectPool, "ObjectPool");

void ObjectPool::Describe(engine::Fields<ObjectPool>& f) { f.Field("objects", &ObjectPool::objects); }

void ObjectPool::Awake() {
    // Init takes its list by value, so this passes a copy and the clearing of `objects` inside
    // does not empty the list being read. A pool already set up by code keeps that set-up.
    if (!objects.empty() && !initialised) Init(objects, false);
}

void ObjectPool::Start() {
    if (!initialised) return;
    // Only templates without an idle or handed-out copy are read ahead; an existing copy has
    // already been built from its data.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] && pool[i].empty() && checkoutCount[i] == 0) ReadAhead::WhatItNames(objects[i]->Data());
}

void ObjectPool::Init(const std::vector<TemplateList>& objectArrays, bool prewarm) {
    TemplateList all;
    for (const auto& list : objectArrays) all.insert(all.end(), list.begin(), list.end());
    Init(std::move(all), prewarm);
}

// Rebuilds the numbering from scratch. Null and duplicate entries are dropped and the rest close
// up: A, null, A, B becomes A = 0 and B = 1, so an index into the given list may differ from the
// pool's.
void ObjectPool::Init(TemplateList objectArray, bool prewarm) {
    objects.clear();
    indexLookup.clear();
    for (auto& t : objectArray) {
        if (!t) continue;
        // Duplicate names are a content error; the first template keeps the name.
        if (indexLookup.count(t->Name())) {
            engine::LogError("ObjectPool \"" + Owner().Name() + "\": two templates named \"" + t->Name() +
                             "\"; keeping " + objects[indexLookup[t->Name()]]->Path() + ", skipping " + t->Path());
            continue;
        }
        // The size before the push is the position the template is about to take, and the name is
        // read before `t` is moved from.
        indexLookup.emplace(t->Name(), static_cast<int>(objects.size()));
        objects.push_back(std::move(t));
    }
    pool.assign(objects.size(), {});
    checkoutCount.assign(objects.size(), 0);
    takenInSpan.assign(objects.size(), 0);
    stillness.assign(objects.size(), -1);
    demand.assign(objects.size(), 0);
    initialised = true;
    if (prewarm) {
        // One copy of each: their collision trees are built together once all are made.
        std::vector<engine::Ref<engine::SceneObject>> made;
        // While this is set, Create collects its copies here instead of preparing shapes one by
        // one. It points to a local list, so it is reset before that list ends.
        preparing = &made;
        // Each round trip leaves one idle copy and no checkout, but still counts as one taken in
        // the current span. A failed build gives null, which ReleaseObject ignores.
        for (int i = 0; i < static_cast<int>(objects.size()); ++i) ReleaseObject(GetObject(i));
        preparing = nullptr;
        std::vector<engine::SceneObject*> standing;
        for (const auto& object : made)
            if (object) standing.push_back(object.Get());
        engine::Physics::PrepareShapes(standing);
    }
}

engine::SceneObject* ObjectPool::InstantiateNamed(const engine::Template& source, engine::SceneObject* parent) {
    engine::FieldReader reader(source.Source(), nullptr);
    auto object = engine::ObjectBuilder::Build(source.Data(), reader);
    if (!object) {
        engine::LogError("cannot build \"" + source.Path() + "\"");
        return nullptr;
    }
    reader.SetRoot(object.get());
    // References are resolved once the root is known. Those that fail are logged as warnings and
    // the object is still used.
    reader.ResolveDeferred();
    for (const auto& e : reader.Errors()) engine::LogWarning(e);
    object->SetName(source.Name());
    return engine::ObjectBuilder::Attach(std::move(object), parent, nullptr);
}

engine::SceneObject* ObjectPool::Create(int index) {
    engine::SceneObject* instance = InstantiateNamed(*objects[index], &Owner());
    if (!instance) return nullptr;
    instance->SetActive(true);   // creation-time set-up runs now (the pool's object is active)
    instance->SetActive(false);
    // Its collision meshes' trees are built now, while it waits, not on the frame it is placed.
    if (preparing)
        preparing->emplace_back(instance);
    else
        engine::Physics::PrepareShapes(*instance);
    // Leaves the pool's object again, because ReleaseObject takes a child of it for an instance
    // already returned.
    instance->SetParent(nullptr, false);
    return instance;
}

engine::SceneObject* ObjectPool::GetObject(int index) {
    if (index < 0 || index >= static_cast<int>(objects.size())) return nullptr;
    engine::SceneObject* instance = nullptr;
    auto& stack = pool[index];
    while (!stack.empty() && !instance) {
        instance = stack.back().Get();  // an idle instance destroyed from outside is skipped
        stack.pop_back();
    }
    if (instance) {
        instance->SetParent(nullptr, false);
    } else {
        instance = Create(index);
        if (!instance) return nullptr;
    }
    // Counted only once an instance is certain, so a failed build leaves both counts alone. A
    // release lowers the checkout count but not the span's: taking, returning and retaking one
    // instance counts as two.
    ++checkoutCount[index];
    ++takenInSpan[index];
    return instance;
}

void ObjectPool::MarkDemand() {
    for (size_t i = 0; i < takenInSpan.size(); ++i) {
        // Keeps the peak: spans that took 3, 5 and 2 give a demand of 3, 5 and 5.
        demand[i] = std::max(demand[i], takenInSpan[i]);
        takenInSpan[i] = 0;
    }
    topUpDue = true;
}

size_t ObjectPool::TopUp(size_t budget) {
    if (!topUpDue || budget == 0) return 0;
    size_t made = 0;
    for (int i = 0; i < static_cast<int>(objects.size()) && made < budget; ++i) {
        auto& stack = pool[i];
        if (static_cast<int32_t>(stack.size()) >= demand[i]) continue;
        // Destroyed instances still count in the stack's size, so they are removed before the
        // shortfall is measured.
        std::erase_if(stack, [](const auto& r) { return !r.Get(); });
        while (made < budget && static_cast<int32_t>(stack.size()) < demand[i]) {
            engine::SceneObject* instance = Create(i);
            if (!instance) {
                demand[i] = 0;  // a template that does not build is not tried again
                break;
            }
            instance->SetParent(&Owner(), false);
            stack.insert(stack.begin(), engine::Ref<engine::SceneObject>(instance));
            ++made;
        }
    }
    // Demand 5 with 2 idle and a budget of 2 makes 2, then 1; the second call falls short of its
    // budget and ends the work. A budget used up exactly leaves the flag set for one more look.
    if (made < budget) topUpDue = false;  // every template is covered until the next mark
    return made;
}

void ObjectPool::ExpectDemand(int index, int count) {
    if (index < 0 || index >= static_cast<int>(demand.size()) || count <= demand[index]) return;
    demand[index] = count;
    topUpDue = true;
}

int ObjectPool::Demand(int index) const {
    return index < 0 || index >= static_cast<int>(demand.size()) ? 0 : demand[index];
}

engine::SceneObject* ObjectPool::GetObject(std::string_view name) {
    int index = GetObjectIndex(name);
    return index < 0 ? nullptr : GetObject(index);
}

// The checks run from harmless to wrong: dead objects and unloading scenes return silently, then
// come unknown names, double releases and instances beyond the checkout count.
void ObjectPool::ReleaseObject(engine::SceneObject* instance) {
    if (!instance || !instance->IsAlive()) return;
    if (!IsAlive() || !Owner().IsAlive()) return;  // the pool is going away with its idle instances
    engine::Scene* scene = instance->GetScene();
    if (!scene || !scene->IsLoaded() || !Owner().GetScene() || !Owner().GetScene()->IsLoaded()) return;  // unloading
    int index = GetObjectIndex(instance->Name());
    if (index < 0) {
        engine::LogError("ObjectPool \"" + Owner().Name() + "\": \"" + instance->Name() +
                         "\" is no template of this pool; destroying it");
        engine::SceneObject::Destroy(instance);
        return;
    }
    auto& stack = pool[index];
    if (instance->Parent() == &Owner() ||
        std::any_of(stack.begin(), stack.end(), [&](const auto& r) { return r.Get() == instance; })) {
        engine::LogWarning("ObjectPool \"" + Owner().Name() + "\": \"" + instance->Name() + "\" released twice");
        return;
    }
    if (checkoutCount[index] <= 0) {
        engine::LogError("ObjectPool \"" + Owner().Name() + "\": \"" + instance->Name() +
                         "\" was not handed out by this pool; destroying it");
        engine::SceneObject::Destroy(instance);
        return;
    }
    if (instance->ActiveSelf()) instance->SetActive(false);
    instance->SetParent(&Owner(), false);
    stack.emplace_back(instance);
    --checkoutCount[index];
}

int ObjectPool::GetObjectIndex(std::string_view name) const {
    auto it = indexLookup.find(name);
    return it == indexLookup.end() ? -1 : it->second;
}

const engine::Template* ObjectPool::GetTemplate(int index) const {
    return index < 0 || index >= static_cast<int>(objects.size()) ? nullptr : objects[index].get();
}
// An unknown name becomes index -1, which the index version answers with null.
const engine::Template* ObjectPool::GetTemplate(std::string_view name) const { return GetTemplate(GetObjectIndex(name)); }

bool ObjectPool::HasCheckouts() const {
    return std::any_of(checkoutCount.begin(), checkoutCount.end(), [](int c) { return c > 0; });
}
int ObjectPool::CheckoutCount(int index) const {
    return index < 0 || index >= static_cast<int>(checkoutCount.size()) ? 0 : checkoutCount[index];
}
// Includes entries whose instance was destroyed from outside, until GetObject or TopUp drops them.
size_t ObjectPool::IdleCount(int index) const {
    return index < 0 || index >= static_cast<int>(pool.size()) ? 0 : pool[index].size();
}
std::optional<bool> ObjectPool::KnownStill(int index) const {
    if (index < 0 || index >= static_cast<int>(stillness.size()) || stillness[index] < 0) return std::nullopt;
    return stillness[index] != 0;
}

void ObjectPool::SetKnownStill(int index, bool still) {
    if (index >= 0 && index < static_cast<int>(stillness.size())) stillness[index] = still ? 1 : 0;
}

size_t ObjectPool::IdleCount() const {
    size_t n = 0;
    for (const auto& s : pool) n += s.size();
    return n;
}

void ObjectPool::LogCounts(const std::string& label) const {
    std::string text = label + ":";
    for (size_t i = 0; i < objects.size(); ++i)
        text += " " + objects[i]->Name() + "=" + std::to_string(pool[i].size() + checkoutCount[i]);
    engine::LogInfo(text);
}

}  // namespace vg
