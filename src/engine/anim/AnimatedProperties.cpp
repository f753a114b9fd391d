/*
 * Keeps one program-wide list of the float properties that animation can drive, and finds the
 * entry that fits a component. Vector properties are split into one entry per axis, each reading
 * and writing through the component's ordinary getter and setter. RegisterBuiltIns has to run
 * before the Transform and RectTransform names can be found.
 */
#include "engine/anim/AnimatedProperties.h"

#include <deque>
#include <mutex>

#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"

namespace engine::anim {

namespace {
// Find hands out pointers to entries, and a deque keeps them valid when more are added at the end;
// a vector could move them. The local static is built on first use, so registration does not
// depend on start-up order.
std::deque<AnimatedProperty>& Registry() {
    static std::deque<AnimatedProperty> list;
    return list;
}

// One animatable float per component of a vector property; the getter may return a value or a
// reference.
template <class T, class V, class Getter>
void RegisterVector(const std::string& name, int components, Getter getter, void (T::*setter)(const V&)) {
    // There are four axis names, so components must not exceed 4 or the size of V.
    static const char* axes[] = {"x", "y", "z", "w"};
    for (int i = 0; i < components; ++i) {
        AnimatedProperties::Register<T>(
            name + "." + axes[i],
            [i, getter, setter](T& t, float v) {
                // The whole vector is read, changed and set again, so driving "localPosition.y"
                // leaves x and z alone and still goes through the setter.
                V value = (t.*getter)();
                value[i] = v;
                (t.*setter)(value);
            },
            [i, getter](const T& t) { return static_cast<float>(((t.*getter)())[i]); });
    }
}

}  // namespace

void AnimatedProperties::Add(AnimatedProperty property) { Registry().push_back(std::move(property)); }

const AnimatedProperty* AnimatedProperties::Find(const Component& component, std::string_view property) {
    // Later registrations win, so a module can refine a property of a base type.
    auto& list = Registry();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->property == property && it->accepts(component)) return &*it;
    }
    return nullptr;
}

void AnimatedProperties::RegisterBuiltIns() {
    // A second run would append every entry again, and those copies would then hide refinements
    // registered in between.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterVector<Transform, glm::vec3>("localPosition", 3, &Transform::LocalPosition,
                                                &Transform::SetLocalPosition);
        RegisterVector<Transform, glm::vec3>("localScale", 3, &Transform::LocalScale, &Transform::SetLocalScale);
        RegisterVector<Transform, glm::vec3>("localEulerAngles", 3, &Transform::LocalEulerAngles,
                                             &Transform::SetLocalEulerAngles);
        RegisterVector<RectTransform, glm::vec2>("anchoredPosition", 2, &RectTransform::AnchoredPosition,
                                                    &RectTransform::SetAnchoredPosition);
        RegisterVector<RectTransform, glm::vec2>("sizeDelta", 2, &RectTransform::SizeDelta,
                                                    &RectTransform::SetSizeDelta);
        RegisterVector<RectTransform, glm::vec2>("anchorMin", 2, &RectTransform::AnchorMin,
                                                    &RectTransform::SetAnchorMin);
        RegisterVector<RectTransform, glm::vec2>("anchorMax", 2, &RectTransform::AnchorMax,
                                                    &RectTransform::SetAnchorMax);
        RegisterVector<RectTransform, glm::vec2>("pivot", 2, &RectTransform::Pivot, &RectTransform::SetPivot);
    });
}

}  // namespace engine::anim
