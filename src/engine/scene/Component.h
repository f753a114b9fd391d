#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/scene/ComponentType.h"
#include "engine/scene/Ref.h"

namespace engine {

class SceneObject;
class Transform;
class RoutineHandle;
template <class T>
class BasicRoutine;
using Routine = BasicRoutine<void>;
struct Collision;
class Collider;

// A behaviour attached to a scene object. Override the hooks you need; the engine calls them
// in the order of the frame (see the engine's contract).
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    static void Describe(Fields<Component>& f);

    SceneObject& Owner() const { return *owner; }
    Transform& GetTransform() const;
    const ComponentType& Type() const { return *type; }

    bool Enabled() const { return enabledSelf; }
    void SetEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool IsActiveAndEnabled() const { return enabledEffective; }

    template <class T>
    T* GetComponent() const;

    // Routines stop when this component is destroyed or its object deactivated, not when only
    // the component is disabled.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    // Calls an operation registered by name on every component of this object.
    void SendMessage(std::string_view operation, const MessageArg& arg = {}, bool requireReceiver = false);

protected:
    friend class World;
    friend class SceneObject;
    friend class ObjectBuilder;
    friend struct NoticeAccess;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate();
    virtual void Update();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

public:
    // Which contact callbacks T overrides (ContactHook bits): the physics gathers contact data
    // and calls only for components that listen.
    enum ContactHook : uint8_t {
        kCollisionEnter = 1, kCollisionStay = 2, kCollisionExit = 4,
        kTriggerEnter = 8, kTriggerStay = 16, kTriggerExit = 32,
        kCollisionHooks = 7, kTriggerHooks = 56,
    };
    template <class T>
    static constexpr uint8_t ContactHooksOf() {
        // A hook T does not override is named through T as Component's own; an override (or one
        // T hides from us) is T's.
        uint8_t hooks = 0;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)>; }) hooks |= kCollisionEnter;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnCollisionStay), void (Component::*)(const Collision&)>; }) hooks |= kCollisionStay;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnCollisionExit), void (Component::*)(const Collision&)>; }) hooks |= kCollisionExit;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)>; }) hooks |= kTriggerEnter;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)>; }) hooks |= kTriggerStay;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>; }) hooks |= kTriggerExit;
        return hooks;
    }

    // Engine bookkeeping; not for game code.
    struct State {
        bool awoken = false;
        bool started = false;
        bool startQueued = false;
        bool destroyed = false;  // OnDestroy ran
        int routines = 0;        // routines owned, so deactivation skips the search when none
        uint64_t order = 0;      // creation order
    };
    State& EngineState() { return state; }

private:
    SceneObject* owner = nullptr;
    const ComponentType* type = nullptr;
    bool enabledSelf = true;
    bool enabledEffective = false;
    State state;
};

template <class T>
constexpr uint8_t detail::ContactHooksOf() {
    return Component::ContactHooksOf<T>();
}

}  // namespace engine
