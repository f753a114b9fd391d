#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {
class SceneObject;
namespace ui {
class Text;
class Button;
}  // namespace ui
}  // namespace engine

namespace vg {

class ScrollItemFocus;

// The "InputGallery" scene's canvas: a menu of buttons navigable by touch, keys and controller,
// a scroll list that follows the selection, a snap carousel, a flyout tray and a panel of every
// custom shape, coloured from the "Menu" palette. A label names the current input device.
// Built in code on its canvas so that every piece is the real component.
class InputGallery : public engine::Component {
public:
    static void Describe(engine::Fields<InputGallery>& f);
    int rows = 16;

    engine::ui::Button* FirstButton() const { return first; }
    ScrollItemFocus* Carousel() const { return carousel; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Build();
    engine::ui::Button* first = nullptr;
    engine::ui::Text* deviceLabel = nullptr;
    engine::ui::Text* selectionLabel = nullptr;
    engine::SceneObject* focusFrame = nullptr;
    ScrollItemFocus* carousel = nullptr;
    bool built = false;
};

}  // namespace vg
