#include "engine/ui/CanvasGroup.h"

#include <vector>

#include "engine/scene/SceneObject.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(CanvasGroup, "CanvasGroup");

void CanvasGroup::Describe(Fields<CanvasGroup>& f) {
    f.Field("alpha", &CanvasGroup::alpha);
    f.Field("interactable", &CanvasGroup::interactable);
    f.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    f.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

CanvasGroup::Combined CanvasGroup::Apply(const Combined& above, const CanvasGroup& g) {
    if (g.ignoreParentGroups) return {g.alpha, g.interactable, g.blocksRaycasts};
    return {above.alpha * g.alpha, above.interactable && g.interactable, above.blocksRaycasts && g.blocksRaycasts};
}

namespace {
// The groups enabled now: asking for an object's groups looks here instead of casting every
// component of every object above it (selectables ask every frame).
std::vector<CanvasGroup*>& EnabledGroups() {
    static std::vector<CanvasGroup*> groups;
    return groups;
}
}  // namespace

void CanvasGroup::OnEnable() { EnabledGroups().push_back(this); }
void CanvasGroup::OnDisable() { std::erase(EnabledGroups(), this); }

CanvasGroup::Combined CanvasGroup::For(const SceneObject& object) {
    const std::vector<CanvasGroup*>& enabled = EnabledGroups();
    if (enabled.empty()) return {};
    // Nearest first; stop at a group that ignores the ones above.
    static std::vector<const CanvasGroup*> chain;
    chain.clear();
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        const CanvasGroup* only = nullptr;
        int count = 0;
        for (const CanvasGroup* g : enabled)
            if (&g->Owner() == o && g->IsActiveAndEnabled()) {
                only = g;
                ++count;
            }
        if (count == 0) continue;
        bool stop = false;
        if (count == 1) {
            chain.push_back(only);
            stop = only->ignoreParentGroups;
        } else {  // several on one object: in their order on it
            for (const auto& c : o->Components()) {
                auto* g = dynamic_cast<const CanvasGroup*>(c.get());
                if (!g || !c->IsAlive() || !g->IsActiveAndEnabled()) continue;
                chain.push_back(g);
                if (g->ignoreParentGroups) stop = true;
            }
        }
        if (stop) break;
    }
    Combined c;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) c = Apply(c, **it);
    return c;
}

}  // namespace engine::ui
