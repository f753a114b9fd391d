#pragma once

#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/resources/Template.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class Animator;
}

namespace vg {

// A tray of buttons that slides out from a base button: the child "Base" toggles it, and every
// button under "Tray" (inactive ones included) closes it when used. The animator's "Open" and
// "Closed" triggers play the slide.
class FlyoutMenu : public engine::Component {
public:
    static void Describe(engine::Fields<FlyoutMenu>&) {}
    bool tabsOpen = false;
    std::string openHash = "Open", closedHash = "Closed";

    void EnableTabFlyout(bool on);

protected:
    void Awake() override;

private:
    engine::Animator* animator = nullptr;
    std::vector<engine::Subscription> clicks;
};

// Rows cloned on demand from a template row, addressed by index. The template is hidden; clones
// are made under its parent, active, and never removed or hidden by the pool.
template <class T>
class DynamicIndexedPool {
public:
    explicit DynamicIndexedPool(T* templateRow) : templateRow(templateRow) {
        if (!templateRow) return;
        templateRow->Owner().SetActive(false);
        parent = templateRow->Owner().Parent();
    }

    T* Get(int index) {
        if (!templateRow || index < 0) return nullptr;
        while (static_cast<int>(pool.size()) <= index) {
            engine::SceneObject* clone = engine::Instantiate(templateRow->Owner(), parent);
            if (!clone) return nullptr;
            clone->SetActive(true);
            pool.push_back(clone->GetComponent<T>());
        }
        return pool[static_cast<size_t>(index)];
    }
    T* operator[](int index) { return Get(index); }
    int Count() const { return static_cast<int>(pool.size()); }
    auto begin() const { return pool.begin(); }
    auto end() const { return pool.end(); }

private:
    T* templateRow = nullptr;
    engine::SceneObject* parent = nullptr;
    std::vector<T*> pool;
};

}  // namespace vg
