#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/scene/Component.h"

namespace engine::anim {

// A float property of a component type that animation clips can drive ("localPosition.x" on
// Transform, "color.a" on a UI graphic, "_NightDay" on a renderer's material).
struct AnimatedProperty {
    std::string property;
    std::function<bool(const Component&)> accepts;  // the registered type or a subclass
    std::function<void(Component&, float)> set;
    std::function<float(const Component&)> get;     // may be empty
};

// The registry other modules add their animatable properties to. Clips address a property by the
// component's type name and the property name; subclasses of a registered type match too.
class AnimatedProperties {
public:
    template <class T>
    static void Register(std::string property, std::function<void(T&, float)> set,
                         std::function<float(const T&)> get = {}) {
        AnimatedProperty p;
        p.property = std::move(property);
        p.accepts = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        p.set = [set = std::move(set)](Component& c, float v) { set(static_cast<T&>(c), v); };
        if (get) p.get = [get = std::move(get)](const Component& c) { return get(static_cast<const T&>(c)); };
        Add(std::move(p));
    }

    // The property of that name which applies to the component, or nothing.
    static const AnimatedProperty* Find(const Component& component, std::string_view property);

    // Transform ("localPosition.x", "localEulerAngles.y", "localScale.z") and RectTransform
    // ("anchoredPosition.x", "sizeDelta.y", "anchorMin.x", "anchorMax.y", "pivot.x"). Idempotent.
    static void RegisterBuiltIns();

private:
    static void Add(AnimatedProperty property);
};

}  // namespace engine::anim
