/*
 * Turns the curve value that BaseTween hands to Apply into a change of one property, such as a
 * colour, a fill amount, a position or a pivot. OnInit looks up the component to change and keeps
 * a Ref to it; Apply then blends between the two ends and writes the result, and a tween whose
 * required component is absent does nothing. Position and rotation can go through a rigid body
 * instead, and finding one also moves the tween to the physics step. TweenTrigger is no tween
 * itself: it gathers the tweens of other objects and restarts them when touched.
 */
#include "ui/PropertyTweens.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TweenAnchors, "TweenAnchors");
ENGINE_REGISTER_COMPONENT(TweenColor, "TweenColor");
ENGINE_REGISTER_COMPONENT(TweenGradient, "TweenGradient");
ENGINE_REGISTER_COMPONENT(TweenGroupAlpha, "TweenGroupAlpha");
ENGINE_REGISTER_COMPONENT(TweenImageFill, "TweenImageFill");
ENGINE_REGISTER_COMPONENT(TweenLayoutElement, "TweenLayoutElement");
ENGINE_REGISTER_COMPONENT(TweenPosition, "TweenPosition");
ENGINE_REGISTER_COMPONENT(TweenRotation, "TweenRotation");
ENGINE_REGISTER_COMPONENT(TweenScale, "TweenScale");
ENGINE_REGISTER_COMPONENT(TweenSizeDelta, "TweenSizeDelta");
ENGINE_REGISTER_COMPONENT(TweenUIPivot, "TweenUIPivot");
ENGINE_REGISTER_COMPONENT(TweenTrigger, "TweenTrigger");

namespace {

// Not clamped, so a curve that overshoots to 1.2 takes a 0 to 10 range up to 12. Serves floats and
// glm vectors alike.
template <class T>
T Lerp(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}

// For two colours this plain function is chosen over the template. Alpha is blended like the other
// channels, and overshoot is passed on here too.
engine::Color Lerp(const engine::Color& a, const engine::Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Null when the object has a plain transform instead of a UI rectangle, so callers must test the
// result.
engine::RectTransform* RectOf(engine::Component& c) { return dynamic_cast<engine::RectTransform*>(&c.GetTransform()); }

// Tweens that move a body do it in the physics step.
engine::Rigidbody* FindBody(BaseTween& tween) {
    auto* body = tween.GetComponent<engine::Rigidbody>();
    // Replaces whatever update type was set on the tween, but only when the object has a body;
    // without one the setting is left alone.
    if (body && tween.updateType != BaseTween::UpdateType::PhysicsStep) tween.updateType = BaseTween::UpdateType::PhysicsStep;
    return body;
}

}  // namespace

// ---- anchors ----

void TweenAnchors::Describe(engine::Fields<TweenAnchors>& f) {
    f.Inherit<BaseTween>();
    f.Field("fromMin", &TweenAnchors::fromMin);
    f.Field("fromMax", &TweenAnchors::fromMax);
    f.Field("toMin", &TweenAnchors::toMin);
    f.Field("toMax", &TweenAnchors::toMax);
}

void TweenAnchors::OnInit() {
    rectForm = RectOf(*this);
    rBody = FindBody(*this);
}

void TweenAnchors::Apply(float value) {
    // Both anchor corners go in through one call, so the rectangle is never given a new minimum
    // with an old maximum.
    if (auto* rect = rectForm.Get()) rect->SetAnchors(Lerp(fromMin, toMin, value), Lerp(fromMax, toMax, value));
}

// ---- colour and gradient ----

void TweenColor::Describe(engine::Fields<TweenColor>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenColor::from);
    f.Field("to", &TweenColor::to);
}

void TweenColor::OnInit() { graphic = GetComponent<engine::ui::Graphic>(); }

void TweenColor::Apply(float value) {
    if (auto* g = graphic.Get()) g->SetColor(Lerp(from, to, value));
}

void ColorGradient::Key::Describe(engine::Fields<Key>& f) {
    f.Field("time", &Key::time);
    f.Field("color", &Key::color);
}

void ColorGradient::Describe(engine::Fields<ColorGradient>& f) { f.Field("keys", &ColorGradient::keys); }

// Expects the keys in ascending time, because the first key at or after t ends the search. An
// empty gradient gives white. Two keys at the same time make a hard step: at exactly that time the
// earlier colour shows, and just past it the blend starts from the later one.
engine::Color ColorGradient::Evaluate(float t) const {
    if (keys.empty()) return engine::Color::White();
    if (t <= keys.front().time) return keys.front().color;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            float span = keys[i].time - keys[i - 1].time;
            // The share of the way between the two keys: with keys at 0.2 and 0.6, t = 0.3 gives
            // 0.1 / 0.4 = 0.25.
            float u = span > 0 ? (t - keys[i - 1].time) / span : 1;
            return Lerp(keys[i - 1].color, keys[i].color, u);
        }
    }
    return keys.back().color;
}

void TweenGradient::Describe(engine::Fields<TweenGradient>& f) {
    f.Inherit<BaseTween>();
    f.Field("gradient", &TweenGradient::gradient);
}

void TweenGradient::OnInit() { graphic = GetComponent<engine::ui::Graphic>(); }

void TweenGradient::Apply(float value) {
    // A curve value outside the keys holds the end colour here, whereas TweenColor carries on past
    // its ends.
    if (auto* g = graphic.Get()) g->SetColor(gradient.Evaluate(value));
}

// ---- canvas group, fill, layout element ----

void TweenGroupAlpha::Describe(engine::Fields<TweenGroupAlpha>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenGroupAlpha::from);
    f.Field("to", &TweenGroupAlpha::to);
}

void TweenGroupAlpha::OnInit() { group = GetComponent<engine::ui::CanvasGroup>(); }

void TweenGroupAlpha::Apply(float value) {
    if (auto* g = group.Get()) g->alpha = Lerp(from, to, value);
}

void TweenImageFill::Describe(engine::Fields<TweenImageFill>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenImageFill::from);
    f.Field("to", &TweenImageFill::to);
}

void TweenImageFill::OnInit() { image = GetComponent<engine::ui::Image>(); }

void TweenImageFill::Apply(float value) {
    if (auto* i = image.Get()) i->SetFillAmount(Lerp(from, to, value));
}

void TweenLayoutElement::Describe(engine::Fields<TweenLayoutElement>& f) {
    f.Inherit<BaseTween>();
    f.Field("minSizeFrom", &TweenLayoutElement::minSizeFrom);
    f.Field("preferredSizeFrom", &TweenLayoutElement::preferredSizeFrom);
    f.Field("flexibleSizeFrom", &TweenLayoutElement::flexibleSizeFrom);
    f.Field("layoutPriorityFrom", &TweenLayoutElement::layoutPriorityFrom);
    f.Field("minSizeTo", &TweenLayoutElement::minSizeTo);
    f.Field("preferredSizeTo", &TweenLayoutElement::preferredSizeTo);
    f.Field("flexibleSizeTo", &TweenLayoutElement::flexibleSizeTo);
    f.Field("layoutPriorityTo", &TweenLayoutElement::layoutPriorityTo);
}

void TweenLayoutElement::OnInit() { layout = GetComponent<engine::ui::LayoutElement>(); }

// Overwrites seven fields of the element on each call, so values set elsewhere do not last while
// the tween runs. A pair whose ends are both left at -1 writes -1.
void TweenLayoutElement::Apply(float value) {
    auto* l = layout.Get();
    if (!l) return;
    glm::vec2 min = Lerp(minSizeFrom, minSizeTo, value);
    glm::vec2 preferred = Lerp(preferredSizeFrom, preferredSizeTo, value);
    glm::vec2 flexible = Lerp(flexibleSizeFrom, flexibleSizeTo, value);
    l->minWidth = min.x;
    l->minHeight = min.y;
    l->preferredWidth = preferred.x;
    l->preferredHeight = preferred.y;
    l->flexibleWidth = flexible.x;
    l->flexibleHeight = flexible.y;
    // Truncation makes the priority change late: from 1 to 3, a value of 0.75 gives 2.5 and so 2,
    // and 3 is reached only when the value gets to 1.
    l->layoutPriority = static_cast<int>(std::trunc(Lerp(layoutPriorityFrom, layoutPriorityTo, value)));
    // The sizes above are plain field writes, so the layout pass is asked for explicitly; this
    // needs a UI rectangle.
    if (auto* rect = RectOf(*this)) engine::ui::LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

// ---- position, rotation, scale ----

void TweenPosition::Describe(engine::Fields<TweenPosition>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenPosition::from);
    f.Field("to", &TweenPosition::to);
    f.Field("fromIsOffset", &TweenPosition::fromIsOffset);
    f.Field("toIsOffset", &TweenPosition::toIsOffset);
}

void TweenPosition::OnInit() {
    rectForm = RectOf(*this);
    rBody = FindBody(*this);
}

void TweenPosition::Apply(float value) {
    // An offset end is added to the other end as configured, not to the object's current position.
    // With from (0, -50, 0) as an offset and to (10, 100, 0), the move starts at (10, 50, 0). If
    // both ends are offsets, start and end are the same point.
    glm::vec3 start = fromIsOffset ? to + from : from;
    glm::vec3 end = toIsOffset ? from + to : to;
    glm::vec3 p = Lerp(start, end, value);
    if (auto* rect = rectForm.Get()) {
        rect->SetAnchoredPosition({p.x, p.y});
        // Read after the anchored position is set, so that writing z back keeps the x and y that
        // the anchoring has just produced. The write is skipped when z already matches.
        glm::vec3 local = rect->LocalPosition();
        if (local.z != p.z) rect->SetLocalPosition({local.x, local.y, p.z});
    } else if (auto* body = rBody.Get()) {
        // p is in the parent's space while the body is moved in world space, so it is converted
        // first; without a parent the two are the same.
        engine::Transform* parent = GetTransform().Parent();
        body->MovePosition(parent ? parent->TransformPoint(p) : p);
    } else {
        GetTransform().SetLocalPosition(p);
    }
}

void TweenRotation::Describe(engine::Fields<TweenRotation>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenRotation::from);
    f.Field("to", &TweenRotation::to);
}

void TweenRotation::OnInit() { rBody = FindBody(*this); }

// The angles are blended one by one, not along the shortest turn: from 0 to 350 degrees the object
// goes the long way round, and 0 to 360 is a full turn.
void TweenRotation::Apply(float value) {
    glm::vec3 degrees = Lerp(from, to, value);
    engine::Transform& t = GetTransform();
    if (auto* body = rBody.Get()) {
        // The same Euler order as the transform's own setter, turned into world space.
        glm::quat saved = t.LocalRotation();
        t.SetLocalEulerAngles(degrees);
        glm::quat r = t.LocalRotation();
        // The transform was only borrowed to convert the angles. Putting the old rotation back
        // leaves the actual turn to the body, which would otherwise find the object already
        // rotated.
        t.SetLocalRotation(saved);
        engine::Transform* parent = t.Parent();
        // The parent's rotation goes on the left, since r is relative to the parent; swapping the
        // factors would give another orientation.
        body->MoveRotation(parent ? parent->Rotation() * r : r);
    } else {
        t.SetLocalEulerAngles(degrees);
    }
}

void TweenScale::Describe(engine::Fields<TweenScale>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenScale::from);
    f.Field("to", &TweenScale::to);
}

// Needs no OnInit, as it works on the object's own transform.
void TweenScale::Apply(float value) { GetTransform().SetLocalScale(Lerp(from, to, value)); }

void TweenSizeDelta::Describe(engine::Fields<TweenSizeDelta>& f) {
    f.Inherit<BaseTween>();
    f.Field("from", &TweenSizeDelta::from);
    f.Field("to", &TweenSizeDelta::to);
}

void TweenSizeDelta::OnInit() { rectForm = RectOf(*this); }

void TweenSizeDelta::Apply(float value) {
    if (auto* rect = rectForm.Get()) rect->SetSizeDelta(Lerp(from, to, value));
}

void TweenUIPivot::Describe(engine::Fields<TweenUIPivot>& f) {
    f.Inherit<BaseTween>();
    f.Field("fromPivot", &TweenUIPivot::fromPivot);
    f.Field("toPivot", &TweenUIPivot::toPivot);
}

void TweenUIPivot::OnInit() { rectTransform = RectOf(*this); }

void TweenUIPivot::Apply(float value) {
    if (auto* rect = rectTransform.Get()) rect->SetPivot(Lerp(fromPivot, toPivot, std::clamp(value, 0.0f, 1.0f)));
}

// ---- trigger ----

void TweenTrigger::Describe(engine::Fields<TweenTrigger>& f) {
    f.Field("tweenTargets", &TweenTrigger::tweenTargets);
    f.Field("cooldown", &TweenTrigger::cooldown);
    f.Operation("Fire", &TweenTrigger::Fire);
}

// The list is built here and not refreshed by Fire, so tweens or targets added later are not
// replayed. Empty targets are skipped.
void TweenTrigger::Awake() {
    tweens.clear();
    for (const auto& target : tweenTargets) {
        if (auto* object = target.Get()) {
            for (BaseTween* t : object->GetComponents<BaseTween>()) tweens.emplace_back(t);
        }
    }
}

void TweenTrigger::Fire() {
    double now = engine::Time::time;
    // The fired flag lets the first touch through even when game time is still below the cooldown.
    // With a cooldown of 2 and a first touch at 0.5, a touch at 1.0 is ignored and one at 2.5
    // fires; ignored touches do not extend the wait.
    if (fired && now < lastFireTime + cooldown) return;
    fired = true;
    lastFireTime = now;
    for (const auto& ref : tweens) {
        // A tween may have gone since Awake, so each reference is tested before use.
        if (BaseTween* t = ref.Get()) {
            t->Reset(true);
            t->Play();
        }
    }
}

}  // namespace vg
