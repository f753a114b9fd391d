#pragma once

// A screen's parts by child path: the component at a path, a button's click action, and showing or
// hiding an object that may be missing from the layout.
#include <functional>
#include <string_view>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"

namespace vg::parts {

template <class T>
T* At(engine::SceneObject* root, std::string_view path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

// Nothing when there is no button at the path.
inline void Wire(engine::SceneObject* root, std::string_view path, std::function<void()> fn) {
    if (auto* b = At<engine::ui::Button>(root, path)) b->onClick.SubscribeForever(std::move(fn));
}

inline void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

// The object a referenced component sits on; none when the reference is empty.
template <class T>
engine::SceneObject* OwnerOf(const engine::Ref<T>& ref) {
    T* c = ref.Get();
    return c ? &c->Owner() : nullptr;
}

}  // namespace vg::parts
