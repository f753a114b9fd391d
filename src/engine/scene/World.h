#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// The engine's bookkeeping of live components: the update lists in their stable order, pending
// starts and deferred destruction. One per process; the frame loop drives it.
class World {
public:
    enum class Phase { Fixed, Update, Late };

    static World& Get();

    // The life cycle.
    void ActivateTree(SceneObject& root);    // root just became active in the hierarchy
    void DeactivateTree(SceneObject& root);  // root just stopped being active in the hierarchy
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void AwakeComponent(Component& c);
    void ComponentAdded(Component& c);

    // The frame's phases.
    void RunPendingStarts();
    void RunPhase(Phase phase);
    void RunDelayedDestroys();  // Destroy(obj, seconds) whose time has come
    void RunDestruction();      // end of the frame

    void RequestDestroy(SceneObject* object, float delay);
    void RequestDestroy(Component* component, float delay);
    void DestroyNow(std::unique_ptr<SceneObject> object);
    void DestroyComponentNow(Component& c);
    // Takes ownership of an object detached for destruction until the end of the frame.
    void Park(std::unique_ptr<SceneObject> object);

    // Routines owned by components stop with their object's deactivation or destruction.
    void StopRoutinesOf(Component& c);

    // Called by the base class's empty callbacks: the type does not use that phase.
    void NoteUnused(Component& c, Phase phase);

    uint64_t NextOrder() { return ++orderCounter; }
    size_t ListedCount(Phase phase) const {
        const List& list = lists[static_cast<int>(phase)];
        return list.entries.size() - list.holes;
    }

    // Drops every object and list (tests, shutdown).
    void Reset();

    struct Entry {
        int64_t key1;   // execution order
        uint64_t key2;  // creation order
        Component* component;  // none: a hole left by one taken out
    };

private:
    struct List {
        std::vector<Entry> entries;
        std::vector<Entry> pendingInserts;  // added while the list is being walked
        std::vector<Entry> merging;         // those being merged (kept, so merging allocates nothing)
        bool walking = false;
        size_t holes = 0;
        void Insert(Component& c);
        void Remove(Component& c);
        void Sweep();  // drops the holes
        void Merge();
    };

    void Unlist(Component& c);
    // What a Ref to `o` taken when detail::FreedDuringWalks::frees read `mark` would read now:
    // `o` neither freed since nor destroyed.
    static bool StillThere(const Object* o, uint64_t mark);
    void FinishDestroy(SceneObject& object);

    // Lends a tree walk its lists, kept from walk to walk (one set per walk under way: a callback
    // may activate or deactivate another tree).
    class WalkScope;

    List lists[3];
    std::vector<Ref<Component>> pendingStarts;
    std::vector<std::unique_ptr<SceneObject>> parked;
    std::vector<Ref<Component>> parkedComponents;
    struct Delayed {
        double time;
        Ref<SceneObject> object;
        Ref<Component> component;
    };
    std::vector<Delayed> delayed;
    uint64_t orderCounter = 0;
};

}  // namespace engine
