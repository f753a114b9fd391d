#pragma once

#include "engine/scene/Component.h"

namespace engine::ui {

// Fades and gates a whole subtree: alphas multiply down the tree; interactable and
// blocks-raycasts combine with AND, unless a group ignores the groups above it.
class CanvasGroup : public Component {
public:
    static void Describe(Fields<CanvasGroup>& f);

    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    struct Combined {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // The effect of every enabled group on `object` and above it.
    static Combined For(const SceneObject& object);
    // Folds one group into the state inherited from above.
    static Combined Apply(const Combined& above, const CanvasGroup& group);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine::ui
