#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Sprite.h"

namespace engine::ui {

class Graphic;
class Selectable;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color pressedColor{0.7843f, 0.7843f, 0.7843f, 1};
    Color selectedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color disabledColor{0.7843f, 0.7843f, 0.7843f, 0.502f};
    float colorMultiplier = 1;  // may push tints above 1; the vertex colour clamps at the end
    float fadeDuration = 0.1f;  // unscaled seconds
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

struct SpriteState {
    std::shared_ptr<Sprite> highlightedSprite, pressedSprite, selectedSprite, disabledSprite;
};

struct AnimationTriggers {
    std::string normalTrigger = "Normal";
    std::string highlightedTrigger = "Highlighted";
    std::string pressedTrigger = "Pressed";
    std::string selectedTrigger = "Selected";
    std::string disabledTrigger = "Disabled";
};

struct Navigation {
    enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    Mode mode = Mode::Automatic;
    bool wrapAround = false;
    Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
};

// The base of everything the player can press or select: state (normal, highlighted, pressed,
// selected, disabled) shown by a colour tint, a sprite swap or animator triggers; navigation
// to neighbours by geometry or explicit links.
class Selectable : public Component,
                   public IMoveHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    static void Describe(Fields<Selectable>& f);

    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    Transition transition = Transition::ColorTint;
    SpriteState spriteState;
    AnimationTriggers animationTriggers;
    Ref<Graphic> targetGraphic;  // empty: the graphic on this object

    const ColorBlock& Colors() const { return colors; }
    void SetColors(const ColorBlock& value);
    // A copy: change it and set it back.
    Navigation GetNavigation() const { return navigation; }
    void SetNavigation(const Navigation& value) { navigation = value; }

    bool Interactable() const { return interactable; }
    void SetInteractable(bool value);
    // Interactable, and every canvas group above allows interaction.
    bool IsInteractable() const;
    bool IsActive() const { return IsActiveAndEnabled(); }

    // Makes this the event system's selected object.
    virtual void Select();
    virtual Selectable* FindSelectable(glm::vec3 direction);
    virtual Selectable* FindSelectableOnLeft();
    virtual Selectable* FindSelectableOnRight();
    virtual Selectable* FindSelectableOnUp();
    virtual Selectable* FindSelectableOnDown();

    SelectionState CurrentSelectionState() const;
    static const std::vector<Selectable*>& AllSelectables();

    void OnMove(AxisEventData& data) override;
    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;
    void OnSelect(BaseEventData& data) override;
    void OnDeselect(BaseEventData& data) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Shows a state; the game's buttons override it for their own looks.
    virtual void DoStateTransition(SelectionState state, bool instant);
    void EvaluateAndTransitionToSelectionState();
    bool IsPressed() const { return IsActive() && isPointerDown; }
    bool IsHighlighted() const { return IsActive() && isPointerInside; }
    Graphic* TargetGraphic() const;

    ColorBlock colors;
    Navigation navigation;
    bool interactable = true;

private:
    bool isPointerInside = false, isPointerDown = false, hasSelection = false;
    bool lastInteractable = true;
    std::shared_ptr<Sprite> originalSprite;
    bool originalSpriteKnown = false;
};

}  // namespace engine::ui
