#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class Object;

namespace detail {
// Shared by an engine object and every handle to it; cleared when the object is destroyed.
struct Anchor {
    bool alive = true;
};

// Anchors (each with its shared count) are made in blocks kept for reuse: every engine object
// has one, and the road makes and frees thousands of objects a minute. Any thread may give a
// block back (the last handle to an object may go anywhere).
inline constexpr size_t kAnchorBlockBytes = 32;
void* TakeAnchorBlock();
void GiveAnchorBlock(void* block) noexcept;
template <class T>
struct AnchorAllocator {
    using value_type = T;
    static constexpr bool kFits = sizeof(T) <= kAnchorBlockBytes && alignof(T) <= alignof(std::max_align_t);
    AnchorAllocator() = default;
    template <class U>
    AnchorAllocator(const AnchorAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (kFits && n == 1) return static_cast<T*>(TakeAnchorBlock());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (kFits && n == 1) GiveAnchorBlock(p);
        else std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const AnchorAllocator<U>&) const noexcept {
        return true;
    }
};
inline std::shared_ptr<Anchor> NewAnchor() { return std::allocate_shared<Anchor>(AnchorAllocator<Anchor>()); }

// The world's tree walks hold plain pointers to the objects and components they call; while one
// is under way every object freed leaves its address here, so that a walk can tell the ones a
// callback freed (even freed and replaced by a new one at the same address).
struct FreedDuringWalks {
    static inline int walks = 0;        // tree walks under way
    static inline uint64_t frees = 0;   // objects freed while one was, ever
    static void Note(const Object* object);
    // Whether `object` was freed after `mark` (a value of `frees` read while it was alive).
    static bool Since(const Object* object, uint64_t mark);
};
}  // namespace detail

// Base of everything a Ref can point at: scene objects and components.
class Object {
public:
    Object() : anchor(detail::NewAnchor()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() {
        anchor->alive = false;
        if (detail::FreedDuringWalks::walks > 0) detail::FreedDuringWalks::Note(this);
    }

    uint64_t InstanceId() const { return instanceId; }
    // False once destruction has been asked for (the object may still be in memory this frame).
    bool IsAlive() const { return !markedDead && !destroyRequested; }

    const std::shared_ptr<detail::Anchor>& LifeAnchor() const { return anchor; }

protected:
    friend class World;
    void MarkDead() {
        anchor->alive = false;
        markedDead = true;
    }

    std::shared_ptr<detail::Anchor> anchor;
    uint64_t instanceId = NextInstanceId();
    bool destroyRequested = false;
    bool markedDead = false;  // the anchor's flag, kept here too so IsAlive reads no other cache line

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
