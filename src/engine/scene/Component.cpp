/*
 * Passes a component's requests on to its scene object, the World and the routine scheduler,
 * keeping only the enabled flag itself. Enabling and starting routines first check that the object
 * is active in the hierarchy.
 */
#include "engine/scene/Component.h"

#include "engine/routine/Routine.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

namespace engine {

Component::~Component() = default;

void Component::Describe(Fields<Component>&) {}

Transform& Component::GetTransform() const { return owner->GetTransform(); }

void Component::SetEnabled(bool enabled) {
    if (enabledSelf == enabled) return;
    enabledSelf = enabled;
    // Before Awake, or on an inactive object, only enabledSelf changes and the World is not told.
    if (!owner || !owner->ActiveInHierarchy() || !state.awoken) return;
    if (enabled) {
        World::Get().EnableComponent(*this);
    } else {
        World::Get().DisableComponent(*this);
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!owner || !owner->ActiveInHierarchy() || !IsAlive()) {
        // Like a routine started on an inactive object: it never runs.
        return {};
    }
    return Routines::Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle& handle) { Routines::Stop(handle); }

void Component::StopAllRoutines() { Routines::StopOwnedBy(this); }

void Component::SendMessage(std::string_view operation, const MessageArg& arg, bool requireReceiver) {
    owner->SendMessage(operation, arg, requireReceiver);
}

// Reached when a type has no override, which reports the hook as unused; an override that calls
// this base version would report the same.
void Component::FixedUpdate() { World::Get().NoteUnused(*this, World::Phase::Fixed); }
void Component::Update() { World::Get().NoteUnused(*this, World::Phase::Update); }
void Component::LateUpdate() { World::Get().NoteUnused(*this, World::Phase::Late); }

}  // namespace engine
