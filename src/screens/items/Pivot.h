#pragma once

#include <glm/vec2.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "engine/ui/EventHandlers.h"

namespace engine {
class RectTransform;
}

namespace vg {

// The turntable of a 3D preview: drags spin it with momentum that dies away, an automatic spin
// turns it when left alone, a short tap pauses the automatic spin, `RotateTo` and `Rest` turn it
// the short way to given angles. Angles are local Euler degrees, x pitch and y yaw.
class Pivot : public engine::Component,
              public engine::ui::IPointerDownHandler,
              public engine::ui::IPointerUpHandler,
              public engine::ui::IDragHandler {
public:
    static void Describe(engine::Fields<Pivot>& f);

    bool interactable = false;
    bool horizontal = false;
    bool vertical = false;
    float speed = 20;
    float maxSpeed = 300;
    float dampTime = 1;
    glm::vec2 autoSpeed{0};  // degrees per frame
    glm::vec2 dir{1, 1};
    glm::vec3 rotSpeed{0};
    glm::vec3 rotVelocity{0};
    bool dragging = false;
    bool paused = false;
    float clickTime = 0;
    float clickInterval = 0.07f;
    glm::vec2 restAngle{0};
    glm::vec2 target{0};
    bool targetActive[2] = {false, false};
    float targetSpeed = 1;  // stored; the approach is d x frame time whatever its value

    void RotateTo(float x, float y, float speed);
    void Rest() { RotateTo(restAngle.x, restAngle.y, 5); }
    static float AbsMax(float a, float b);

    // Pointer steps (also reached through the UI pointer events). `delta` is the pointer's
    // movement this frame in pixels.
    void Press();
    void ReleasePress();
    void Drag(glm::vec2 delta);
    void OnPointerDown(engine::ui::PointerEventData&) override { Press(); }
    void OnPointerUp(engine::ui::PointerEventData&) override { ReleasePress(); }
    void OnDrag(engine::ui::PointerEventData& e) override;

    // One frame's turn (run by Update; tests call it with their own frame time).
    void Step(float frameTime);

protected:
    void Awake() override;
    void OnEnable() override { paused = false; }
    void Update() override;
};

// Yaw by horizontal drag or the right stick, with momentum, inside a screen area.
class HorizontalPivot : public engine::Component {
public:
    static void Describe(engine::Fields<HorizontalPivot>& f);
    engine::Ref<engine::SceneObject> blockingObject;
    float rotationSpeed = 1;
    bool useLerping = true;
    float initAngle = 0;
    float lerpSpeed = 5;
    float speed = 0;
    int holdTimer = 0;
    float xAxis = 0;
    int lastTouch = 0;
    engine::Ref<engine::RectTransform> dragRect;

    void Step(float frameTime);

protected:
    void OnEnable() override;
    void Update() override;
};

// Tilt by vertical drag or the right stick, clamped to a range, with momentum.
class VerticalPivot : public engine::Component {
public:
    static void Describe(engine::Fields<VerticalPivot>& f);
    engine::Ref<engine::SceneObject> blockingObject;
    float rotationSpeed = 1;
    bool useLerping = true;
    float initAngle = 0;
    float lerpSpeed = 5;
    float speed = 0;
    int holdTimer = 0;
    float yaxis = 0;
    int lastTouch = 0;
    float minimumTilt = -30;
    float maximumTilt = 30;
    float rotationY = 0;
    engine::Ref<engine::RectTransform> dragRect;

    static float ClampAngle(float angle, float min, float max);
    void Step(float frameTime);

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    glm::quat originalRotation{1, 0, 0, 0};
};

// Roll that follows the angle between two fingers.
class TwistRotate : public engine::Component {
public:
    static void Describe(engine::Fields<TwistRotate>& f);
    float rotationScale = 1;

protected:
    void Update() override;
};

}  // namespace vg
