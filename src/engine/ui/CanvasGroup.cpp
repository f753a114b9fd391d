#include "engine/ui/CanvasGroup.h"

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

CanvasGroup::Combined CanvasGroup::For(const SceneObject& object) {
    // Nearest first; stop at a group that ignores the ones above.
    std::vector<const CanvasGroup*> chain;
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        std::vector<CanvasGroup*> groups;
        o->GetComponents(groups);
        bool stop = false;
        for (auto* g : groups) {
            if (!g->IsActiveAndEnabled()) continue;
            chain.push_back(g);
            if (g->ignoreParentGroups) stop = true;
        }
        if (stop) break;
    }
    Combined c;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) c = Apply(c, **it);
    return c;
}

}  // namespace engine::ui
