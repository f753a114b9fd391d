#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/scene/Fields.h"

namespace engine {

class Component;

// How components of one type convert to the types they are asked for (GetComponent<T>): each
// answer is worked out once by dynamic_cast and kept as the pointer adjustment, or as "not one".
// Scene objects are used from the main thread only, and so is this. The table is never freed (it
// is small, one per component type): objects still tear down while the process exits, after the
// types' own statics have gone.
class CastCache {
public:
    static constexpr std::ptrdiff_t kNotOne = PTRDIFF_MIN;
    // The kept answer for `key` (one address per asked type), or nullptr when not yet asked.
    const std::ptrdiff_t* Find(const void* key) const {
        if (!slots) return nullptr;
        for (size_t i = Hash(key) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
            if (slots[i].key == key) return &slots[i].offset;
            if (!slots[i].key) return nullptr;
        }
    }
    void Add(const void* key, std::ptrdiff_t offset);

private:
    struct Slot {
        const void* key = nullptr;
        std::ptrdiff_t offset = 0;
    };
    static size_t Hash(const void* key) {
        const auto v = reinterpret_cast<uintptr_t>(key);
        return static_cast<size_t>((v >> 3) ^ (v >> 11));
    }
    Slot* slots = nullptr;  // open addressing, a power of two, at most half full
    size_t capacity = 0;
    size_t used = 0;
};

// What the engine knows about one component type: its name in data, how to make one, its fields
// and operations, and its place in the update order.
struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
    std::function<bool(const Component*)> isInstance;     // matches this type and its subclasses
    const FieldList* fields = nullptr;
    int executionOrder = 0;  // lower runs first; ties keep creation order

    // Learnt at run time: the type does not override the callback, so it is never listed for it.
    bool noFixedUpdate = false;
    bool noUpdate = false;
    bool noLateUpdate = false;
    // The contact callbacks the type overrides (Component::ContactHook bits); all for a type the
    // engine could not look at.
    uint8_t contactHooks = 0xff;
    // Engine use: the conversions asked of this type's components so far.
    mutable CastCache casts;
};

namespace detail {
template <class T>
concept HasExecutionOrder = requires { T::executionOrder; };
std::string ShortTypeName(const char* mangled);
// The contact callbacks a component type overrides (defined with Component).
template <class T>
constexpr uint8_t ContactHooksOf();
}  // namespace detail

class ComponentRegistry {
public:
    // Names a component type for data (templates, scenes, event lists). Returns true, for use in
    // a static initialiser: ENGINE_REGISTER_COMPONENT(vg::BeaconLight, "BeaconLight").
    template <class T>
    static bool Register(std::string name) {
        ComponentType& type = Of<T>();
        type.name = std::move(name);
        Add(type);
        return true;
    }

    template <class T>
    static ComponentType& Of() {
        static ComponentType type = [] {
            ComponentType t;
            t.name = detail::ShortTypeName(typeid(T).name());
            t.type = typeid(T);
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
                t.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
            }
            t.isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
            t.fields = &FieldsOf<T>();
            if constexpr (detail::HasExecutionOrder<T>) t.executionOrder = T::executionOrder;
            t.contactHooks = detail::ContactHooksOf<T>();
            return t;
        }();
        return type;
    }

    static const ComponentType* Find(std::string_view name);
    static std::vector<const ComponentType*> All();

private:
    static void Add(ComponentType& type);
};

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)
#define ENGINE_REGISTER_COMPONENT(Type, Name) \
    [[maybe_unused]] static const bool ENGINE_CONCAT(registered_component_, __LINE__) = \
        ::engine::ComponentRegistry::Register<Type>(Name)

}  // namespace engine
