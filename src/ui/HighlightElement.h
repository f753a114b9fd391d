#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Image;
}

namespace vg {

// Draws the player's attention to UI elements: a full-screen dimmer fades in, the elements are
// lifted above it into the "Items" layer where they stand, and a tap hint marks the first one.
// Its overlay holds "Dimmer", "Items" and "TapHint".
class HighlightElement : public engine::Component {
public:
    static void Describe(engine::Fields<HighlightElement>&) {}

    struct Element {
        engine::Ref<engine::SceneObject> item;
        engine::Ref<engine::SceneObject> parent;  // before lifting
        int siblingIdx = 0;
        // Where its rectangle stood in its own parent, put back as it was.
        glm::vec2 anchoredPosition{0}, sizeDelta{0};
    };

    static HighlightElement* Instance() { return instance.Get(); }
    // Statics do nothing without an instance; adding an element already highlighted is ignored.
    static void AddElement(engine::SceneObject* target, float handdelay, float fadedelay);
    static void RemoveElement(engine::SceneObject* target, bool cleanup);
    static void ClearElements();
    static void ShowFader(float delay);
    static void HideFader(float delay);
    static void ShowTapHint(bool show);
    static void ToggleLayoutComponents(engine::SceneObject* target, bool value);

    bool Fading() const { return fading; }
    bool IsHighlighted(const engine::SceneObject* target) const;
    engine::ui::Image* Dimmer() const { return dimmer.Get(); }
    engine::SceneObject* ItemsRoot() const { return itemsRoot.Get(); }
    engine::SceneObject* TapHint() const { return tapHint.Get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    engine::Routine Fade(bool in, float delay);
    engine::Routine Add(engine::Ref<engine::SceneObject> target, float handdelay, float fadedelay);
    void Lift(engine::SceneObject& target);
    void PutBack(const Element& e);
    void PlaceTapHint(engine::SceneObject& target);
    // The screen turned or resized while elements are lifted: each goes back to its place in the
    // new layout and is lifted from there again.
    engine::Routine Relift();
    float DimmerAlpha() const;

    static inline engine::Ref<HighlightElement> instance;
    engine::Ref<engine::SceneObject> itemsRoot;
    engine::Ref<engine::ui::Image> dimmer;
    engine::Ref<engine::SceneObject> tapHint;
    bool fading = false;
    std::vector<Element> elements;
    std::vector<engine::Ref<engine::SceneObject>> adding;  // waiting for the dimmer
    glm::vec2 layerSize{-1, -1};                            // the items layer's size last frame
    std::vector<Element> relifting;  // put back for a new layout, lifted again next frame
};

}  // namespace vg
