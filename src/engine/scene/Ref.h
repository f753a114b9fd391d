#pragma once

#include <cstdint>
#include <memory>

namespace engine {

namespace detail {
// Shared by an engine object and every handle to it; cleared when the object is destroyed.
struct Anchor {
    bool alive = true;
};
}  // namespace detail

// Base of everything a Ref can point at: scene objects and components.
class Object {
public:
    Object() : anchor(std::make_shared<detail::Anchor>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { anchor->alive = false; }

    uint64_t InstanceId() const { return instanceId; }
    // False once destruction has been asked for (the object may still be in memory this frame).
    bool IsAlive() const { return anchor->alive && !destroyRequested; }

    const std::shared_ptr<detail::Anchor>& LifeAnchor() const { return anchor; }

protected:
    friend class World;
    void MarkDead() { anchor->alive = false; }

    std::shared_ptr<detail::Anchor> anchor;
    uint64_t instanceId = NextInstanceId();
    bool destroyRequested = false;

private:
    static uint64_t NextInstanceId() {
        static uint64_t next = 1;
        return next++;
    }
};

// Weak handle to a scene object or component: reads empty once its target is destroyed.
// Keep these, never raw pointers, across frames.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) {
            ptr = target;
            anchor = static_cast<const Object*>(target)->LifeAnchor();
        }
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return anchor && anchor->alive ? ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() {
        ptr = nullptr;
        anchor.reset();
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* ptr = nullptr;
    std::shared_ptr<detail::Anchor> anchor;
};

}  // namespace engine
