#include "engine/scene/World.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/core/KeptScratch.h"
#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
// "Type on 'object'", for the slow-call log.
std::string Describe(const Component& c) { return c.Type().name + " on '" + c.Owner().Name() + "'"; }
}  // namespace

World& World::Get() {
    static World world;
    return world;
}

// ---- update lists ----

namespace {
// The type's execution order decides first and the component's own order breaks ties: (0, 7) comes
// before (0, 9), which comes before (5, 1).
bool Before(const World::Entry& a, const World::Entry& b) { return a.key1 != b.key1 ? a.key1 < b.key1 : a.key2 < b.key2; }
}  // namespace

// A component taken out leaves a hole with its keys, so the list stays sorted without moving the
// rest; one put in beside a hole takes it. The holes are swept out when they are half the list.
void World::List::Insert(Component& c) {
    Entry e{c.Type().executionOrder, c.EngineState().order, &c};
    // RunPhase goes through the entries by index, so an insertion now would shift them and make it
    // repeat or skip one. The entry waits for Merge.
    if (walking) {
        pendingInserts.push_back(e);
        return;
    }
    auto it = std::lower_bound(entries.begin(), entries.end(), e, Before);
    // The entry found is the first not before the new one and its predecessor is before it, so
    // overwriting either keeps the order. With 3, a hole at 5, and 9, both a new 4 and a new 6
    // land in the hole.
    if (it != entries.end() && !it->component) {
        *it = e;
        --holes;
    } else if (it != entries.begin() && !std::prev(it)->component) {
        *std::prev(it) = e;
        --holes;
    } else {
        entries.insert(it, e);
    }
}

// Finds the entry by its keys, so a component's orders must not change while it is listed.
// Removing one that is not listed does nothing, which lets callers unlist freely.
void World::List::Remove(Component& c) {
    Entry key{c.Type().executionOrder, c.EngineState().order, &c};
    auto it = std::lower_bound(entries.begin(), entries.end(), key, Before);
    // A hole may carry the same keys as the component put back beside it.
    while (it != entries.end() && it->component != &c && !Before(key, *it)) ++it;
    if (it != entries.end() && it->component == &c) {
        it->component = nullptr;
        ++holes;
        // Sweeping shifts the entries, so during a walk it is left to Merge. With 5 entries, 2
        // holes stay and a third triggers it.
        if (!walking && holes * 2 > entries.size()) Sweep();
    }
    // A component enabled and disabled again within one walk is still waiting here; left in, Merge
    // would list it after all.
    if (!pendingInserts.empty())
        std::erase_if(pendingInserts, [&](const Entry& e) { return e.component == &c; });
}

void World::List::Sweep() {
    std::erase_if(entries, [](const Entry& e) { return e.component == nullptr; });
    holes = 0;
}

// Must run with walking already false, otherwise Insert would put every entry straight back into
// pendingInserts.
void World::List::Merge() {
    if (holes * 2 > entries.size()) Sweep();
    if (!pendingInserts.empty()) {
        // Swapped, not moved: both keep their storage from frame to frame.
        merging.swap(pendingInserts);
        for (const Entry& e : merging) Insert(*e.component);
        merging.clear();
    }
}

// The flag sits on the type, so from now on EnableComponent leaves its other components out of
// this phase too; those already listed stay until they are removed themselves. It may be called
// during the phase's own walk, where Remove just leaves a hole.
void World::NoteUnused(Component& c, Phase phase) {
    auto& type = const_cast<ComponentType&>(c.Type());
    if (phase == Phase::Fixed) type.noFixedUpdate = true;
    if (phase == Phase::Update) type.noUpdate = true;
    if (phase == Phase::Late) type.noLateUpdate = true;
    lists[static_cast<int>(phase)].Remove(c);
}

void World::RunPhase(Phase phase) {
    List& list = lists[static_cast<int>(phase)];
    list.walking = true;
    const char* where = phase == Phase::Fixed ? "FixedUpdate" : phase == Phase::Update ? "Update" : "LateUpdate";
    auto call = [&](Component* c) {
        try {
            if (phase == Phase::Fixed) {
                c->FixedUpdate();
            } else if (phase == Phase::Update) {
                c->Update();
            } else {
                c->LateUpdate();
            }
        } catch (...) {
            // Caught per component, so the rest still get their turn and the walking flag is
            // cleared at the end.
            ReportException(std::current_exception(), where);
        }
    };
    const bool timed = SlowCalls::On();
    // The list keeps its length during the walk: insertions wait and removals leave holes. A
    // component disabled by an earlier callback is therefore found as null and skipped, and one
    // enabled meanwhile joins this phase next time.
    for (size_t i = 0; i < list.entries.size(); ++i) {
        Component* c = list.entries[i].component;
        if (!c || !c->state.started) continue;
        if (timed) {
            SlowCalls::Time(where, [&] { return Describe(*c); }, [&] { call(c); });
        } else {
            call(c);
        }
    }
    list.walking = false;
    list.Merge();
}

void World::Unlist(Component& c) {
    for (auto& list : lists) list.Remove(c);
}

// ---- life cycle ----

void World::AwakeComponent(Component& c) {
    if (c.state.awoken) return;
    // Set before the call, so an Awake that leads back here does not run twice. It stays set when
    // the component is disabled later.
    c.state.awoken = true;
    SlowCalls::Time("Awake", [&] { return Describe(c); }, [&] { Guarded("Awake", [&] { c.Awake(); }); });
}

void World::EnableComponent(Component& c) {
    if (c.enabledEffective || !c.enabledSelf || !c.owner->activeInHierarchy || !c.IsAlive()) return;
    c.enabledEffective = true;
    const ComponentType& type = c.Type();
    if (!type.noFixedUpdate) lists[0].Insert(c);
    if (!type.noUpdate) lists[1].Insert(c);
    if (!type.noLateUpdate) lists[2].Insert(c);
    // Toggling a component before its start has run must not queue it a second time.
    if (!c.state.started && !c.state.startQueued) {
        c.state.startQueued = true;
        pendingStarts.emplace_back(&c);
    }
    // Called last, when the component is listed and queued, so an OnEnable that disables its own
    // component has everything in place for DisableComponent to undo.
    SlowCalls::Time("OnEnable", [&] { return Describe(c); }, [&] { Guarded("OnEnable", [&] { c.OnEnable(); }); });
}

// A queued start is left in the queue; RunPendingStarts drops it because the component is no
// longer enabled, and a later enable queues it again.
void World::DisableComponent(Component& c) {
    if (!c.enabledEffective) return;
    c.enabledEffective = false;
    Unlist(c);
    Guarded("OnDisable", [&] { c.OnDisable(); });
}

// On an inactive object nothing runs yet; ActivateTree wakes the component later. The second check
// is there because Awake may destroy the component or deactivate its object.
void World::ComponentAdded(Component& c) {
    if (!c.owner->activeInHierarchy) return;
    AwakeComponent(c);
    if (c.IsAlive() && c.owner->activeInHierarchy) EnableComponent(c);
}

// ---- tree walks ----

namespace {
// Addresses freed while a tree walk is under way, each with the count of frees it was noted at:
// an open-addressed table whose slots are kept from walk to walk (a walk that destroys objects
// notes each, and the road's walks do so every few frames).
class FreedTable {
public:
    void Set(const Object* object, uint64_t count) {
        if ((used.size() + 1) * 2 > slots.size()) Grow();
        Slot& slot = slots[Place(object)];
        if (!slot.object) {
            slot.object = object;
            used.push_back(static_cast<size_t>(&slot - slots.data()));
        }
        slot.count = count;
    }
    // The count `object` was noted at; 0 when it was not.
    uint64_t Find(const Object* object) const {
        if (slots.empty()) return 0;
        const Slot& slot = slots[Place(object)];
        return slot.object ? slot.count : 0;
    }
    bool empty() const { return used.empty(); }
    void clear() {
        for (size_t i : used) slots[i] = {};
        used.clear();
    }

private:
    struct Slot {
        const Object* object = nullptr;
        uint64_t count = 0;
    };
    // The slot holding `object`, or the empty one where it would go.
    size_t Place(const Object* object) const {
        const size_t mask = slots.size() - 1;
        uint64_t h = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull;
        size_t i = static_cast<size_t>(h ^ (h >> 32)) & mask;
        while (slots[i].object && slots[i].object != object) i = (i + 1) & mask;
        return i;
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(std::max<size_t>(64, old.size() * 2), {});
        used.clear();
        for (const Slot& s : old)
            if (s.object) {
                size_t i = Place(s.object);
                slots[i] = s;
                used.push_back(i);
            }
    }
    std::vector<Slot> slots;  // a power of two of them, at most half full
    std::vector<size_t> used;
};

// Never freed: scenes still tear down while the process exits, after the world itself.
FreedTable& FreedAt() {
    static auto* freed = new FreedTable;
    return *freed;
}
}  // namespace

void detail::FreedDuringWalks::Note(const Object* object) { FreedAt().Set(object, ++frees); }

namespace {
// The anchors' blocks: a free list threaded through the blocks given back, filled a chunk at a
// time. Never freed: handles may outlive the world and be dropped while the process exits.
struct AnchorBlocks {
    std::mutex lock;
    void* free = nullptr;
    std::vector<void*> chunks;
};
AnchorBlocks& Blocks() {
    static auto* blocks = new AnchorBlocks;
    return *blocks;
}
}  // namespace

void* detail::TakeAnchorBlock() {
    AnchorBlocks& b = Blocks();
    std::lock_guard<std::mutex> hold(b.lock);
    if (!b.free) {
        constexpr size_t kBlocks = 1024;
        auto* chunk = static_cast<std::byte*>(::operator new(kBlocks * kAnchorBlockBytes));
        b.chunks.push_back(chunk);
        for (size_t i = kBlocks; i-- > 0;) {
            void* block = chunk + i * kAnchorBlockBytes;
            *static_cast<void**>(block) = b.free;
            b.free = block;
        }
    }
    void* block = b.free;
    b.free = *static_cast<void**>(block);
    return block;
}

void detail::GiveAnchorBlock(void* block) noexcept {
    AnchorBlocks& b = Blocks();
    std::lock_guard<std::mutex> hold(b.lock);
    *static_cast<void**>(block) = b.free;
    b.free = block;
}

bool detail::FreedDuringWalks::Since(const Object* object, uint64_t mark) {
    if (frees == mark) return false;
    return FreedAt().Find(object) > mark;
}

namespace {
using Freed = detail::FreedDuringWalks;

// Parents come before their children. With onlyActiveSelf an inactive child is left out with
// everything below it, but the root is taken whatever its own flag says.
void CollectSubtree(SceneObject& root, std::vector<SceneObject*>& out, bool onlyActiveSelf) {
    out.push_back(&root);
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        SceneObject* child = root.Child(i);
        if (onlyActiveSelf && !child->ActiveSelf()) continue;
        CollectSubtree(*child, out, onlyActiveSelf);
    }
}
void SnapshotComponents(const SceneObject& o, std::vector<Component*>& list) {
    list.clear();
    for (const auto& c : o.Components()) list.push_back(c.get());
}
}  // namespace

// The order matters: markedDead may be read only once the address is known not to have been freed.
bool World::StillThere(const Object* o, uint64_t mark) { return !Freed::Since(o, mark) && !o->markedDead; }

// The lists are emptied after each walk. They are never freed: scenes still tear down while the
// process exits, after the world itself.
class World::WalkScope {
public:
    explicit WalkScope(World&) {
        Pool& pool = Lists();
        // Sets are used like a stack, so a callback that starts another walk gets its own vectors:
        // the outer walk holds set 0, the nested one set 1. Each set is allocated on its own, so
        // growing the pool does not move one in use.
        if (pool.underWay == pool.sets.size()) pool.sets.push_back(std::make_unique<Set>());
        set = pool.sets[pool.underWay++].get();
        ++Freed::walks;
    }
    ~WalkScope() {
        set->objects.clear();
        set->components.clear();
        --Lists().underWay;
        // Marks matter to walks still under way, so the outermost one to end can forget all the
        // noted addresses.
        if (--Freed::walks == 0 && !FreedAt().empty()) FreedAt().clear();
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    std::vector<SceneObject*>& Objects() { return set->objects; }
    std::vector<Component*>& Components() { return set->components; }

private:
    struct Set {
        std::vector<SceneObject*> objects;
        std::vector<Component*> components;
    };
    struct Pool {
        std::vector<std::unique_ptr<Set>> sets;
        size_t underWay = 0;
    };
    static Pool& Lists() {
        static Pool* pool = new Pool;
        return *pool;
    }
    Set* set;
};

// The walks hold plain pointers: a callback may free objects and components (DestroyImmediate),
// so each is looked up in what was freed since it was listed before it is touched again.
void World::ActivateTree(SceneObject& root) {
    WalkScope walk(*this);
    std::vector<SceneObject*>& objects = walk.Objects();
    CollectSubtree(root, objects, true);
    const uint64_t listed = Freed::frees;
    // All flags go up before the first callback, so an Awake on the parent already sees its
    // children active, and a component it adds to one of them wakes through ComponentAdded.
    for (SceneObject* o : objects) o->activeInHierarchy = true;
    std::vector<Component*>& list = walk.Components();
    for (SceneObject* o : objects) {
        if (!StillThere(o, listed) || !o->activeInHierarchy || o->destroyRequested) continue;
        // The object's components as they stand: a callback may take one out of the list (a
        // prop's bake removes what it baked), deactivate the object or even free it, so each is
        // looked at again before it is called. Those added meanwhile wake as they are added.
        SnapshotComponents(*o, list);
        // A separate mark for the components: they were listed later than the objects, and an
        // address freed and reused before that must not count as gone.
        const uint64_t snapped = Freed::frees;
        for (Component* c : list) {
            if (!StillThere(o, listed) || !o->activeInHierarchy) break;
            if (Freed::Since(c, snapped) || !c->IsAlive()) continue;
            AwakeComponent(*c);
            // Awake is arbitrary code, so everything is checked again before enabling. The
            // component is checked first, because IsAlive reads it.
            if (!Freed::Since(c, snapped) && c->IsAlive() && StillThere(o, listed) && o->activeInHierarchy)
                EnableComponent(*c);
        }
    }
}

void World::DeactivateTree(SceneObject& root) {
    WalkScope walk(*this);
    std::vector<SceneObject*>& objects = walk.Objects();
    CollectSubtree(root, objects, true);
    const uint64_t listed = Freed::frees;
    for (SceneObject* o : objects) o->activeInHierarchy = false;
    std::vector<Component*>& list = walk.Components();
    for (SceneObject* o : objects) {
        // An earlier OnDisable may have activated this object again; its components then stay
        // enabled.
        if (!StillThere(o, listed) || o->activeInHierarchy) continue;
        SnapshotComponents(*o, list);
        const uint64_t snapped = Freed::frees;
        for (Component* c : list) {
            if (!StillThere(o, listed)) break;
            if (Freed::Since(c, snapped) || !c->IsAlive()) continue;
            StopRoutinesOf(*c);
            DisableComponent(*c);
        }
    }
}

void World::StopRoutinesOf(Component& c) {
    if (c.state.routines > 0) Routines::StopOwnedBy(&c);
}

void World::RunPendingStarts() {
    // Each batch's storage is kept for the next (the road enables components every few frames); a
    // run inside a run (a Start that asks for one) takes its own.
    static KeptScratch<std::vector<Ref<Component>>> batches;
    const KeptScratch<std::vector<Ref<Component>>>::Use use(batches);
    std::vector<Ref<Component>>& batch = *use;
    while (!pendingStarts.empty()) {
        batch.swap(pendingStarts);
        for (auto& ref : batch) {
            Component* c = ref.Get();
            if (!c) continue;
            c->state.startQueued = false;
            if (c->state.started || !c->enabledEffective || c->owner->destroyRequested) continue;
            c->state.started = true;
            SlowCalls::Time("Start", [&] { return Describe(*c); }, [&] { Guarded("Start", [&] { c->Start(); }); });
        }
        batch.clear();
    }
}

// ---- destruction ----

void World::Park(std::unique_ptr<SceneObject> object) { parked.push_back(std::move(object)); }

void World::RequestDestroy(SceneObject* object, float delay) {
    if (!object || object->destroyRequested) return;
    // Nothing is marked yet, so the object lives on as usual: at time 10 a delay of 2.5 makes it
    // due at 12.5, and an immediate request before then still works.
    if (delay > 0) {
        delayed.push_back({Time::time + delay, Ref<SceneObject>(object), {}});
        return;
    }
    // No more frame callbacks or routine resumptions from here; the end of the frame runs the
    // disabled ones.
    object->Visit([this](SceneObject& o) {
        // The components' enabledEffective stays set, and that is what makes DisableComponent in
        // FinishDestroy still call OnDisable.
        o.destroyRequested = true;
        for (auto& c : o.components) {
            StopRoutinesOf(*c);
            Unlist(*c);
        }
    });
    std::unique_ptr<SceneObject> owned;
    if (object->parent) {
        auto& siblings = object->parent->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (it->get() == object) {
                owned = std::move(*it);
                siblings.erase(it);
                break;
            }
        }
        object->parent = nullptr;
        // Without its parent the same local values mean a different world pose, so the cached one
        // is stale.
        object->transform->MarkDirty();
    } else if (object->scene) {
        owned = object->scene->TakeRoot(object);
    }
    if (owned) parked.push_back(std::move(owned));
}

void World::RequestDestroy(Component* component, float delay) {
    if (!component || component->destroyRequested) return;
    // GetTransform dereferences this pointer unchecked, so the object cannot do without it.
    if (component == component->owner->transform) {
        LogWarning("a Transform cannot be destroyed; destroy its object instead");
        return;
    }
    if (delay > 0) {
        delayed.push_back({Time::time + delay, {}, Ref<Component>(component)});
        return;
    }
    component->destroyRequested = true;
    StopRoutinesOf(*component);
    Unlist(*component);
    parkedComponents.emplace_back(component);
}

void World::RunDelayedDestroys() {
    if (delayed.empty()) return;
    std::vector<Delayed> due;
    std::erase_if(delayed, [&](Delayed& d) {
        // An entry whose time equals the current time is due. Those due are collected first and
        // requested after the erase has finished.
        if (d.time > Time::time) return false;
        due.push_back(std::move(d));
        return true;
    });
    for (auto& d : due) {
        if (auto* o = d.object.Get()) RequestDestroy(o, 0);
        if (auto* c = d.component.Get()) RequestDestroy(c, 0);
    }
}

// The order is routines, OnDisable, OnDestroy, then dead. OnDestroy pairs with Awake: a component
// on an object that was never active gets neither. The memory stays until the caller frees it.
void World::DestroyComponentNow(Component& c) {
    StopRoutinesOf(c);
    DisableComponent(c);
    Unlist(c);
    if (c.state.awoken && !c.state.destroyed) {
        c.state.destroyed = true;
        Guarded("OnDestroy", [&] { c.OnDestroy(); });
    }
    c.MarkDead();
}

void World::FinishDestroy(SceneObject& object) {
    // Children first lose their activity with the parent, then everything is destroyed.
    WalkScope walk(*this);
    std::vector<SceneObject*>& objects = walk.Objects();
    // Inactive objects are included, since they are freed along with the rest. The first pass
    // disables the whole tree, so the first OnDestroy finds its components already disabled.
    CollectSubtree(object, objects, false);
    const uint64_t listed = Freed::frees;
    for (SceneObject* o : objects) {
        if (!StillThere(o, listed)) continue;
        o->activeInHierarchy = false;
        for (auto& c : o->components) {
            StopRoutinesOf(*c);
            DisableComponent(*c);
        }
    }
    for (SceneObject* o : objects) {
        if (!StillThere(o, listed)) continue;
        for (auto& c : o->components) DestroyComponentNow(*c);
        o->MarkDead();
    }
}

void World::DestroyNow(std::unique_ptr<SceneObject> object) {
    if (!object) return;
    // Marking the whole tree first makes a RequestDestroy from one of its callbacks return at once
    // instead of parking an object already being destroyed.
    object->Visit([](SceneObject& o) { o.destroyRequested = true; });
    FinishDestroy(*object);
    object.reset();
}

void World::RunDestruction() {
    // Destroying may destroy more (OnDestroy of one object destroys another): loop until calm.
    for (int round = 0; round < 16 && (!parked.empty() || !parkedComponents.empty()); ++round) {
        // Components go before objects, so an owner parked in the same round is still in memory
        // when its component is taken out. After 16 rounds the rest waits for the next call: of 20
        // objects that each destroy the next in OnDestroy, 16 go now and 4 later.
        auto components = std::move(parkedComponents);
        parkedComponents.clear();
        for (auto& ref : components) {
            Component* c = ref.Get();
            if (!c) continue;
            SceneObject& owner = c->Owner();
            DestroyComponentNow(*c);
            // Erasing the pointer frees the component, so it comes after its callbacks.
            std::erase_if(owner.components, [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
            owner.ComponentsRemoved();
        }
        auto objects = std::move(parked);
        parked.clear();
        for (auto& o : objects) FinishDestroy(*o);
        objects.clear();  // frees them
    }
}

void World::Reset() {
    // Lists, queued starts and delayed requests are dropped without callbacks. Parked objects
    // still get OnDisable and OnDestroy below, and are freed when the local vector goes out of
    // scope.
    for (auto& list : lists) {
        list.entries.clear();
        list.pendingInserts.clear();
        list.merging.clear();
        list.walking = false;
        list.holes = 0;
    }
    pendingStarts.clear();
    parkedComponents.clear();
    delayed.clear();
    auto objects = std::move(parked);
    parked.clear();
    for (auto& o : objects) FinishDestroy(*o);
}

}  // namespace engine
