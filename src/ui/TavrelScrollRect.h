#pragma once

#include "engine/math/Color.h"
#include "engine/ui/ScrollRect.h"

namespace engine::ui {
class Image;
}

namespace vg {

// A scroll view a controller can scroll: move events (while the view is the selected object)
// push a speed that decays by a tenth per frame, and the D-pad and left stick scroll it directly.
// A click or the start of a drag selects the view.
class TavrelScrollRect : public engine::ui::ScrollRect, public engine::ui::IMoveHandler, public engine::ui::IPointerClickHandler {
public:
    static void Describe(engine::Fields<TavrelScrollRect>& f);

    static constexpr float speedMultiplier = 0.1f;
    static constexpr float JoystickSensitivity = 0.0175f;

    float xSpeed = 0, ySpeed = 0;
    float hPos = 0, vPos = 0;

    void OnMove(engine::ui::AxisEventData& data) override;
    void OnPointerClick(engine::ui::PointerEventData& data) override;
    void OnBeginDrag(engine::ui::PointerEventData& data) override;

    // The per-frame step (the update phase runs it; tests may call it).
    void Step();

protected:
    void Update() override { Step(); }
};

// Glides a scroll view so that the whole item selected by controller navigation comes into view:
// the item is the selection or its nearest ancestor (up to three
// levels) whose parent is the view's content. A vertical view glides up and down (and back to its
// left end when it also scrolls sideways); a view that scrolls only sideways glides left and right.
class ScrollToSelected : public engine::Component {
public:
    static void Describe(engine::Fields<ScrollToSelected>& f);
    float scrollSpeed = 10;

    void UpdateScrollToSelected();

protected:
    void Awake() override;
    void Update() override { UpdateScrollToSelected(); }

private:
    engine::ui::ScrollRect* scrollRect = nullptr;
    engine::RectTransform* rectTransform = nullptr;
};

// Fades a category's background between two colours by whether it is the selected object.
class SelectionCategoryContainer : public engine::Component {
public:
    static void Describe(engine::Fields<SelectionCategoryContainer>& f);
    engine::Color BGColor{1, 1, 1, 1};
    engine::Color BGHighlightedColor{1, 1, 1, 1};

    void Step();

protected:
    void Awake() override;
    void FixedUpdate() override { Step(); }

private:
    engine::ui::Image* image = nullptr;
};

}  // namespace vg
