#pragma once

#include <glm/vec2.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/LayoutGroup.h"

namespace vg {

// Animates a layout group's padding and spacing between two states, for panels that open by
// spreading their items apart. Moves at `speed` units per second of game time.
class UILayoutGroupTween : public engine::Component {
public:
    // Integer insets, as a layout group holds them.
    struct Padding {
        int left = 0, right = 0, top = 0, bottom = 0;
        static void Describe(engine::Fields<Padding>& f);
        engine::ui::RectOffset ToOffset() const { return {left, right, top, bottom}; }
        static Padding From(const engine::ui::RectOffset& o) { return {o.left, o.right, o.top, o.bottom}; }
    };
    struct LayoutGroupTarget {
        Padding padding;
        glm::vec2 spacing{0};
        static void Describe(engine::Fields<LayoutGroupTarget>& f);
    };

    // A horizontal, vertical or grid layout group seen as padding and a 2D spacing.
    class SpacedLayoutGroup {
    public:
        SpacedLayoutGroup() = default;
        explicit SpacedLayoutGroup(engine::ui::LayoutGroup* group);
        engine::ui::LayoutGroup* Layout() const { return layout.Get(); }
        glm::vec2 Spacing() const;
        void SetSpacing(glm::vec2 value);
        // The part of a spacing this group can hold (a horizontal group has no vertical spacing).
        glm::vec2 Reachable(glm::vec2 value) const;
        engine::ui::RectOffset Padding() const;
        void SetPadding(const engine::ui::RectOffset& value);

    private:
        engine::Ref<engine::ui::LayoutGroup> layout;
        engine::Ref<engine::ui::HorizontalOrVerticalLayoutGroup> xyLayout;
        bool isHorizontal = false;
        engine::Ref<engine::ui::GridLayoutGroup> gridLayout;
        bool isGrid = false;
    };

    static void Describe(engine::Fields<UILayoutGroupTween>& f);

    LayoutGroupTarget from, to;
    float speed = 600;  // units per second
    bool open = false;  // the target is `from` when open, `to` when not
    bool fromIsInitial = false;

    void Play();
    void Reverse();
    void Toggle();
    void Trigger(bool forward);
    bool Rested() const { return rested; }
    SpacedLayoutGroup& Group() { return layout; }

protected:
    void Awake() override;
    void Update() override;

private:
    void Rebuild();
    SpacedLayoutGroup layout;
    bool rested = false;
};

}  // namespace vg
