#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Ref.h"
#include "ui/BaseTween.h"

namespace engine {
class RectTransform;
class Rigidbody;
class Transform;
namespace ui {
class CanvasGroup;
class Graphic;
class Image;
class LayoutElement;
}  // namespace ui
}  // namespace engine

namespace vg {

// The concrete tweens: each finds its target when first initialised and sets one property from
// the curve value, lerping from its start to its end value (unclamped unless it says otherwise).

// The UI rectangle's anchors.
class TweenAnchors : public BaseTween {
public:
    static void Describe(engine::Fields<TweenAnchors>& f);
    glm::vec2 fromMin{0}, fromMax{0}, toMin{0}, toMax{0};

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::RectTransform> rectForm;
    engine::Ref<engine::Rigidbody> rBody;
};

// The colour of the object's UI graphic (images included).
class TweenColor : public BaseTween {
public:
    static void Describe(engine::Fields<TweenColor>& f);
    engine::Color from = engine::Color::White(), to = engine::Color::White();

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::ui::Graphic> graphic;
};

// Colour keys over 0..1, blended linearly and held beyond the first and last key.
struct ColorGradient {
    struct Key {
        float time = 0;
        engine::Color color;
        static void Describe(engine::Fields<Key>& f);
    };
    std::vector<Key> keys;
    engine::Color Evaluate(float t) const;
    static void Describe(engine::Fields<ColorGradient>& f);
};

// The graphic's colour taken from a gradient at the curve value.
class TweenGradient : public BaseTween {
public:
    static void Describe(engine::Fields<TweenGradient>& f);
    ColorGradient gradient;

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::ui::Graphic> graphic;
};

// The canvas group's alpha.
class TweenGroupAlpha : public BaseTween {
public:
    static void Describe(engine::Fields<TweenGroupAlpha>& f);
    float from = 1, to = 1;

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::ui::CanvasGroup> group;
};

// The UI image's fill amount.
class TweenImageFill : public BaseTween {
public:
    static void Describe(engine::Fields<TweenImageFill>& f);
    float from = 1, to = 1;

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::ui::Image> image;
};

// The layout element's sizes and priority (the priority truncated toward zero).
class TweenLayoutElement : public BaseTween {
public:
    static void Describe(engine::Fields<TweenLayoutElement>& f);
    glm::vec2 minSizeFrom{-1}, preferredSizeFrom{-1}, flexibleSizeFrom{-1};
    float layoutPriorityFrom = 1;
    glm::vec2 minSizeTo{-1}, preferredSizeTo{-1}, flexibleSizeTo{-1};
    float layoutPriorityTo = 1;

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::ui::LayoutElement> layout;
};

// A position: the anchored position (and local z) of a UI rectangle, a rigid body moved in the
// physics step, or the local position. Either end may be an offset from the other.
class TweenPosition : public BaseTween {
public:
    static void Describe(engine::Fields<TweenPosition>& f);
    glm::vec3 from{0}, to{0};
    bool fromIsOffset = false, toIsOffset = false;

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::RectTransform> rectForm;
    engine::Ref<engine::Rigidbody> rBody;
};

// The local rotation from Euler angles in degrees (a rigid body turns in the physics step).
class TweenRotation : public BaseTween {
public:
    static void Describe(engine::Fields<TweenRotation>& f);
    glm::vec3 from{0}, to{0};

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::Rigidbody> rBody;
};

// The local scale.
class TweenScale : public BaseTween {
public:
    static void Describe(engine::Fields<TweenScale>& f);
    glm::vec3 from{1}, to{1};

protected:
    void Apply(float value) override;
};

// The UI rectangle's size delta.
class TweenSizeDelta : public BaseTween {
public:
    static void Describe(engine::Fields<TweenSizeDelta>& f);
    glm::vec2 from{1}, to{1};

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::RectTransform> rectForm;
};

// The UI rectangle's pivot; the only tween that clamps its value to 0..1.
class TweenUIPivot : public BaseTween {
public:
    static void Describe(engine::Fields<TweenUIPivot>& f);
    glm::vec2 fromPivot{0}, toPivot{0};

protected:
    void OnInit() override;
    void Apply(float value) override;

private:
    engine::Ref<engine::RectTransform> rectTransform;
};

// Replays the tweens of its target objects from their beginning when something touches it,
// at most once per `cooldown` seconds of game time.
class TweenTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<TweenTrigger>& f);
    std::vector<engine::Ref<engine::SceneObject>> tweenTargets;
    float cooldown = 0;

    void Fire();

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision&) override { Fire(); }
    void OnTriggerEnter(engine::Collider&) override { Fire(); }

private:
    std::vector<engine::Ref<BaseTween>> tweens;
    double lastFireTime = 0;
    bool fired = false;
};

}  // namespace vg
