/*
 * Tracks how the user is interacting with a control, shows that as a tint, a sprite or an
 * animation trigger, and moves the selection between controls. Pointer and selection events only
 * set flags; CurrentSelectionState ranks them into one state and DoStateTransition displays it.
 * Enabled controls enter themselves in a shared registry, which the directional search scans when
 * a move event arrives. Two codecs at the top turn the colour and navigation settings into JSON
 * and back.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/RefFields.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine {

// Keys absent from the JSON leave the value already in the block, so a partial object overrides
// only what it names. Reading stops at the first bad entry, and entries read before it stay
// changed.
template <>
struct FieldCodec<ui::ColorBlock> {
    static bool Read(const Json& v, ui::ColorBlock& out, FieldReader& r) {
        if (!v.is_object()) {
            r.Error("expected a colour block object");
            return false;
        }
        // Each pair holds a pointer into the output block, so one loop fills all five colours in
        // place.
        for (auto [name, field] : {std::pair{"normalColor", &out.normalColor}, std::pair{"highlightedColor", &out.highlightedColor},
                                   std::pair{"pressedColor", &out.pressedColor}, std::pair{"selectedColor", &out.selectedColor},
                                   std::pair{"disabledColor", &out.disabledColor}}) {
            if (v.contains(name) && !FieldCodec<Color>::Read(v[name], *field, r)) return false;
        }
        if (v.contains("colorMultiplier") && !FieldCodec<float>::Read(v["colorMultiplier"], out.colorMultiplier, r)) return false;
        if (v.contains("fadeDuration") && !FieldCodec<float>::Read(v["fadeDuration"], out.fadeDuration, r)) return false;
        return true;
    }
    // A state tint may brighten (channels above 1): such a colour is written as four numbers, since
    // "#rrggbbaa" would clip it and a copied button would lose its look.
    static Json WriteTint(const Color& c, FieldWriter& w) {
        // One channel outside 0 to 1 is enough to switch forms: (1.2, 1, 1, 1) is written as an
        // array, (1, 1, 1, 1) through the ordinary colour codec.
        auto inside = [](float x) { return x >= 0.0f && x <= 1.0f; };
        if (inside(c.r) && inside(c.g) && inside(c.b) && inside(c.a)) return FieldCodec<Color>::Write(c, w);
        return Json::array({c.r, c.g, c.b, c.a});
    }
    static Json Write(const ui::ColorBlock& v, FieldWriter& w) {
        Json j;
        j["normalColor"] = WriteTint(v.normalColor, w);
        j["highlightedColor"] = WriteTint(v.highlightedColor, w);
        j["pressedColor"] = WriteTint(v.pressedColor, w);
        j["selectedColor"] = WriteTint(v.selectedColor, w);
        j["disabledColor"] = WriteTint(v.disabledColor, w);
        j["colorMultiplier"] = v.colorMultiplier;
        j["fadeDuration"] = v.fadeDuration;
        return j;
    }
};

// Follows the same rule as the colour block: absent keys keep their value and the first failure
// ends the read. The four links go through the reference codec, which gets the reader or writer
// passed on.
template <>
struct FieldCodec<ui::Navigation> {
    static bool Read(const Json& v, ui::Navigation& out, FieldReader& r) {
        if (!v.is_object()) {
            r.Error("expected a navigation object");
            return false;
        }
        if (v.contains("mode") && !FieldCodec<ui::Navigation::Mode>::Read(v["mode"], out.mode, r)) return false;
        if (v.contains("wrapAround") && !FieldCodec<bool>::Read(v["wrapAround"], out.wrapAround, r)) return false;
        for (auto [name, field] : {std::pair{"selectOnUp", &out.selectOnUp}, std::pair{"selectOnDown", &out.selectOnDown},
                                   std::pair{"selectOnLeft", &out.selectOnLeft}, std::pair{"selectOnRight", &out.selectOnRight}}) {
            if (v.contains(name) && !FieldCodec<Ref<ui::Selectable>>::Read(v[name], *field, r)) return false;
        }
        return true;
    }
    static Json Write(const ui::Navigation& v, FieldWriter& w) {
        Json j;
        // Stored as a number, so renumbering the enumerators would change the meaning of saved
        // data.
        j["mode"] = static_cast<int>(v.mode);
        j["wrapAround"] = v.wrapAround;
        j["selectOnUp"] = FieldCodec<Ref<ui::Selectable>>::Write(v.selectOnUp, w);
        j["selectOnDown"] = FieldCodec<Ref<ui::Selectable>>::Write(v.selectOnDown, w);
        j["selectOnLeft"] = FieldCodec<Ref<ui::Selectable>>::Write(v.selectOnLeft, w);
        j["selectOnRight"] = FieldCodec<Ref<ui::Selectable>>::Write(v.selectOnRight, w);
        return j;
    }
};

}  // namespace engine

namespace engine::ui {

namespace {
// Holds pointers it does not own: OnEnable adds one and OnDisable removes it. Being a local
// static, the list is built on first use, whatever the order of static initialisation.
std::vector<Selectable*>& Registry() {
    static std::vector<Selectable*> all;
    return all;
}

// Finds where a ray from the centre leaves the rectangle's box, by scaling the direction until its
// larger part is 1. For a 200 by 100 rectangle, (0.6, 0.8) becomes (0.75, 1), a point 75 right of
// and 50 above the centre. A zero direction returns the centre, which avoids dividing by zero.
glm::vec2 PointOnRectEdge(const Rect& r, glm::vec2 dir) {
    if (dir == glm::vec2(0)) return r.Center();
    dir /= std::max(std::abs(dir.x), std::abs(dir.y));
    return r.Center() + r.Size() * dir * 0.5f;
}
}  // namespace

void Selectable::Describe(Fields<Selectable>& f) {
    f.Field("interactable", &Selectable::interactable);
    f.Field("transition", &Selectable::transition);
    f.Field("colors", &Selectable::colors);
    f.Field("navigation", &Selectable::navigation);
    f.Field("targetGraphic", &Selectable::targetGraphic);
    f.Operation("Select", &Selectable::Select);
}

// Hands out the live list, so enabling or disabling a control while looping over it invalidates
// the iteration.
const std::vector<Selectable*>& Selectable::AllSelectables() { return Registry(); }

// Shows the new colours at once, without a fade. An inactive control only stores them, and
// OnEnable applies them later.
void Selectable::SetColors(const ColorBlock& value) {
    colors = value;
    if (IsActive()) DoStateTransition(CurrentSelectionState(), true);
}

void Selectable::SetInteractable(bool value) {
    if (interactable == value) return;
    interactable = value;
    // A control that cannot be used must not stay selected. The test includes the canvas groups,
    // so the selection is also dropped when the flag is turned on under a group that blocks it.
    if (!IsInteractable()) {
        if (EventSystem* es = EventSystem::Current(); es && es->CurrentSelectedGameObject() == &Owner())
            es->SetSelectedGameObject(nullptr);
    }
    EvaluateAndTransitionToSelectionState();
}

// Both the control's own flag and the canvas group result for its object must allow interaction.
bool Selectable::IsInteractable() const { return interactable && CanvasGroup::For(Owner()).interactable; }

// Prefers the assigned graphic and falls back to one on the same object; the result may be null,
// which the transitions have to handle.
Graphic* Selectable::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

void Selectable::Awake() {
    if (!targetGraphic.Get()) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    Registry().push_back(this);
    // Remembered so that the first Update does not take the starting value for a change.
    lastInteractable = IsInteractable();
    // This object may already be the selected one, so the flag is taken from the event system
    // instead of waiting for a select event.
    if (EventSystem* es = EventSystem::Current(); es && es->CurrentSelectedGameObject() == &Owner()) hasSelection = true;
    isPointerDown = false;
    DoStateTransition(CurrentSelectionState(), true);
}

// Clearing the flags keeps a control from coming back highlighted or pressed. Normal is passed
// directly instead of being worked out, so a control that is not interactable also loses its
// disabled look.
void Selectable::OnDisable() {
    std::erase(Registry(), this);
    isPointerInside = isPointerDown = hasSelection = false;
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::Update() {
    // Canvas groups above may have changed.
    bool now = IsInteractable();
    // Group changes send no event here, so the result is polled, and a transition starts only when
    // it differs from the last one seen.
    if (now != lastInteractable) {
        lastInteractable = now;
        EvaluateAndTransitionToSelectionState();
    }
}

// The order of the tests is the priority: a control that is both selected and hovered shows as
// Selected, and a press hides both. Disabled outranks everything, while the flags underneath stay
// as they are.
Selectable::SelectionState Selectable::CurrentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (isPointerDown) return SelectionState::Pressed;
    if (hasSelection) return SelectionState::Selected;
    if (isPointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// For an inactive control only the display is skipped; the flags set by the event methods still
// hold.
void Selectable::EvaluateAndTransitionToSelectionState() {
    if (!IsActive()) return;
    DoStateTransition(CurrentSelectionState(), false);
}

// Displays a state in the way the transition setting asks for. A missing graphic, or one that is
// not an Image in the sprite case, ends the call quietly. Only the tint uses instant; sprites and
// triggers change at once anyway.
void Selectable::DoStateTransition(SelectionState state, bool instant) {
    Graphic* g = TargetGraphic();
    switch (transition) {
        case Transition::None:
            return;
        case Transition::ColorTint: {
            if (!g) return;
            Color c;
            switch (state) {
                case SelectionState::Normal: c = colors.normalColor; break;
                case SelectionState::Highlighted: c = colors.highlightedColor; break;
                case SelectionState::Pressed: c = colors.pressedColor; break;
                case SelectionState::Selected: c = colors.selectedColor; break;
                case SelectionState::Disabled: c = colors.disabledColor; break;
            }
            float m = colors.colorMultiplier;
            // The multiplier scales alpha along with the colour channels, so with 2 an alpha of
            // 0.4 becomes 0.8. An instant change is a fade of zero length.
            g->CrossFadeColor({c.r * m, c.g * m, c.b * m, c.a * m}, instant ? 0.0f : colors.fadeDuration, true, true);
            return;
        }
        case Transition::SpriteSwap: {
            auto* image = dynamic_cast<Image*>(g);
            if (!image) return;
            // Captured once, before the first swap; taking it again later could pick up a state
            // sprite as the one to return to.
            if (!originalSpriteKnown) {
                originalSprite = image->GetSprite();
                originalSpriteKnown = true;
            }
            std::shared_ptr<Sprite> s;
            switch (state) {
                case SelectionState::Normal: break;
                case SelectionState::Highlighted: s = spriteState.highlightedSprite; break;
                case SelectionState::Pressed: s = spriteState.pressedSprite; break;
                case SelectionState::Selected: s = spriteState.selectedSprite; break;
                case SelectionState::Disabled: s = spriteState.disabledSprite; break;
            }
            // Normal, and any state without a sprite of its own, falls back to the captured
            // sprite.
            image->SetSprite(s ? s : originalSprite);
            return;
        }
        case Transition::Animation: {
            const std::string* t = nullptr;
            switch (state) {
                case SelectionState::Normal: t = &animationTriggers.normalTrigger; break;
                case SelectionState::Highlighted: t = &animationTriggers.highlightedTrigger; break;
                case SelectionState::Pressed: t = &animationTriggers.pressedTrigger; break;
                case SelectionState::Selected: t = &animationTriggers.selectedTrigger; break;
                case SelectionState::Disabled: t = &animationTriggers.disabledTrigger; break;
            }
            // The animator takes triggers by message; without one nothing happens.
            for (const std::string* other : {&animationTriggers.normalTrigger, &animationTriggers.highlightedTrigger,
                                             &animationTriggers.pressedTrigger, &animationTriggers.selectedTrigger,
                                             &animationTriggers.disabledTrigger})
                Owner().SendMessage("ResetTrigger", MessageArg(*other), false);
            // Has to follow the resets, since the loop clears this state's trigger too. Clearing
            // all five first keeps a trigger left from an earlier state from firing after this
            // one.
            Owner().SendMessage("SetTrigger", MessageArg(*t), false);
            return;
        }
    }
}

// Does nothing without an event system or while it is already changing the selection, which avoids
// a nested change.
void Selectable::Select() {
    EventSystem* es = EventSystem::Current();
    if (!es || es->AlreadySelecting()) return;
    es->SetSelectedGameObject(&Owner());
}

// Picks the registered control with the best score in a world direction, or null if none lies
// ahead. The z part is dropped, and x and y must not both be zero because the rest is normalised.
Selectable* Selectable::FindSelectable(glm::vec3 dir3) {
    glm::vec2 dir = glm::normalize(glm::vec2(dir3));
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    // The rectangle is in local space, so the world direction is turned back by this control's
    // rotation before the edge point is looked up.
    glm::vec3 localDir = glm::inverse(GetTransform().Rotation()) * glm::vec3(dir, 0);
    // Measuring from the edge facing the direction keeps the control's own size from adding to the
    // distance. Without a rectangle its position serves instead.
    glm::vec3 pos = rt ? GetTransform().TransformPoint(glm::vec3(PointOnRectEdge(rt->GetRect(), glm::vec2(localDir)), 0))
                       : GetTransform().Position();
    float best = -std::numeric_limits<float>::infinity();
    Selectable* pick = nullptr;
    for (Selectable* s : Registry()) {
        // Controls with mode None neither take pointer selection nor count as targets here.
        if (s == this || !s->IsInteractable() || s->navigation.mode == Navigation::Mode::None) continue;
        auto* srt = dynamic_cast<RectTransform*>(&s->GetTransform());
        glm::vec3 centre = srt ? s->GetTransform().TransformPoint(glm::vec3(srt->GetRect().Center(), 0)) : s->GetTransform().Position();
        glm::vec2 v = glm::vec2(centre - pos);
        float dot = glm::dot(dir, v);
        // Drops candidates behind or exactly beside the start. It also drops one whose centre is
        // the start point itself, which would divide by zero below.
        if (dot <= 0) continue;
        // Near and in line beats far or off to the side.
        float score = dot / glm::dot(v, v);
        // The score is the cosine of the angle divided by the distance. A control 100 straight
        // ahead scores 100 / 10000 = 0.01, and so does one 50 ahead and 50 to the side, with 50 /
        // 5000; at 50 straight ahead it is 0.02. On a tie the control registered earlier wins.
        if (score > best) {
            best = score;
            pick = s;
        }
    }
    return pick;
}

// Explicit mode returns the assigned link as it is, even when empty, and does not fall back to a
// search. Horizontal and Automatic search along this control's own left, so a rotated control
// searches in a rotated direction. The other modes give null.
Selectable* Selectable::FindSelectableOnLeft() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnLeft.Get();
    if (navigation.mode == Navigation::Mode::Horizontal || navigation.mode == Navigation::Mode::Automatic)
        return FindSelectable(GetTransform().Rotation() * glm::vec3(-1, 0, 0));
    return nullptr;
}
Selectable* Selectable::FindSelectableOnRight() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnRight.Get();
    if (navigation.mode == Navigation::Mode::Horizontal || navigation.mode == Navigation::Mode::Automatic)
        return FindSelectable(GetTransform().Rotation() * glm::vec3(1, 0, 0));
    return nullptr;
}
// Up and down work like left and right, except that Vertical takes the place of Horizontal as the
// mode that permits the search.
Selectable* Selectable::FindSelectableOnUp() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnUp.Get();
    if (navigation.mode == Navigation::Mode::Vertical || navigation.mode == Navigation::Mode::Automatic)
        return FindSelectable(GetTransform().Rotation() * glm::vec3(0, 1, 0));
    return nullptr;
}
Selectable* Selectable::FindSelectableOnDown() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnDown.Get();
    if (navigation.mode == Navigation::Mode::Vertical || navigation.mode == Navigation::Mode::Automatic)
        return FindSelectable(GetTransform().Rotation() * glm::vec3(0, -1, 0));
    return nullptr;
}

void Selectable::OnMove(AxisEventData& data) {
    Selectable* next = nullptr;
    switch (data.moveDir) {
        case MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case MoveDirection::Right: next = FindSelectableOnRight(); break;
        case MoveDirection::Up: next = FindSelectableOnUp(); break;
        case MoveDirection::Down: next = FindSelectableOnDown(); break;
        case MoveDirection::None: break;
    }
    // An explicit link may point to an inactive control, so that is tested here. The event is
    // marked used only when the selection is actually handed on.
    if (next && next->IsActive() && data.eventSystem) {
        data.eventSystem->SetSelectedGameObject(&next->Owner(), data);
        data.Use();
    }
}

// Selection comes first and the pressed flag second, so the evaluation at the end shows Pressed
// over Selected. The flag is set even when the control is not interactable; the state then stays
// Disabled.
void Selectable::OnPointerDown(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left) return;
    if (IsInteractable() && navigation.mode != Navigation::Mode::None && data.eventSystem)
        data.eventSystem->SetSelectedGameObject(&Owner(), data);
    isPointerDown = true;
    EvaluateAndTransitionToSelectionState();
}

// After release the control falls back to Selected if it holds the selection, else to Highlighted
// while the pointer is inside, else to Normal.
void Selectable::OnPointerUp(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left) return;
    isPointerDown = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside = true;
    EvaluateAndTransitionToSelectionState();
}

// The pressed flag is left alone, so a control held down keeps its pressed look while the pointer
// is outside, until the button is released.
void Selectable::OnPointerExit(PointerEventData&) {
    isPointerInside = false;
    EvaluateAndTransitionToSelectionState();
}

// The flag changes only through these events, OnEnable and OnDisable, so the look follows the
// event system's selection, not calls to Select itself.
void Selectable::OnSelect(BaseEventData&) {
    hasSelection = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection = false;
    EvaluateAndTransitionToSelectionState();
}

}  // namespace engine::ui
