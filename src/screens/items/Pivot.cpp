/*
 * Turns objects in response to drags, the right gamepad stick and two-finger twists. Pivot is
 * driven by pointer events: a drag sets a speed, and Step applies it frame by frame, damps it and
 * falls back to a slow automatic spin or an eased turn to a target. HorizontalPivot and
 * VerticalPivot poll the input themselves, and a drag speed read in one step is applied in the
 * next. Both stand still while more than one finger is down, which is when TwistRotate acts.
 * Update only passes the frame time to Step, so the motion can also be stepped by hand.
 */
#include "screens/items/Pivot.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/math/Maths.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Pivot, "Pivot");
ENGINE_REGISTER_COMPONENT(HorizontalPivot, "HorizontalPivot");
ENGINE_REGISTER_COMPONENT(VerticalPivot, "VerticalPivot");
ENGINE_REGISTER_COMPONENT(TwistRotate, "TwistRotate");

namespace {
// The minus sign makes a positive drag turn the object by a negative angle.
constexpr float kDegToRadNeg = -3.14159265f / 180.0f;
constexpr float kPointerAxisScale = 0.1f;
// Zero counts as positive, so a direction is never 0 and cannot stop the automatic spin.
float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }
float Normalised(float a) {
    // fmod keeps the sign of its input, hence the correction below: 390 becomes 30, and -30
    // becomes 330.
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

// The pointer inside the rectangle on screen: bottom-left inclusive, top-right exclusive.
bool InsideOnScreen(engine::RectTransform* area, glm::vec2 pointer) {
    // Without a rectangle the whole screen accepts the drag.
    if (!area) return true;
    auto corners = area->GetWorldCorners();
    return pointer.x >= corners[0].x && pointer.y >= corners[0].y && pointer.x < corners[2].x &&
           pointer.y < corners[2].y;
}

}  // namespace

// ---- Pivot ----

void Pivot::Describe(engine::Fields<Pivot>& f) {
    f.Field("interactable", &Pivot::interactable);
    f.Field("horizontal", &Pivot::horizontal);
    f.Field("vertical", &Pivot::vertical);
    f.Field("speed", &Pivot::speed);
    f.Field("maxSpeed", &Pivot::maxSpeed);
    f.Field("dampTime", &Pivot::dampTime);
    f.Field("autoSpeed", &Pivot::autoSpeed);
    f.Field("clickInterval", &Pivot::clickInterval);
    f.Field("restAngle", &Pivot::restAngle);
}

void Pivot::Awake() {
    dir.x = autoSpeed.x >= 0 ? 1.0f : -1.0f;
    dir.y = autoSpeed.y >= 0 ? 1.0f : -1.0f;
}

// Compares sizes but returns the signed value: -3 and 2 give -3. On a tie the first argument wins.
float Pivot::AbsMax(float a, float b) { return std::abs(b) > std::abs(a) ? b : a; }

void Pivot::RotateTo(float x, float y, float rotateSpeed) {
    target = {x, y};
    // Each axis now follows its target in Step until it is within 0.01 degrees, or until a press
    // cancels both.
    targetActive[0] = targetActive[1] = true;
    targetSpeed = rotateSpeed;
}

void Pivot::Press() {
    if (!interactable || engine::Input::TouchCount() > 1) return;
    // Touching the object takes it over from a turn started by RotateTo.
    targetActive[0] = targetActive[1] = false;
    clickTime = float(engine::Time::unscaledTime);
}

void Pivot::ReleasePress() {
    if (engine::Input::TouchCount() > 1) return;
    // A short press stops the spin and a longer one lets it run on: with an interval of 0.2, a tap
    // of 0.1 seconds pauses and a hold of 0.5 does not. A drag also ends the pause. Objects
    // without automatic spin are never paused here.
    if (autoSpeed != glm::vec2(0)) paused = float(engine::Time::unscaledTime) - clickTime < clickInterval;
}

void Pivot::Drag(glm::vec2 delta) {
    if (!interactable || engine::Input::TouchCount() > 1) return;
    paused = false;
    // Moving up and down turns about x, moving sideways about y. The speed is replaced, not added
    // to, so the object follows the latest movement. With speed 10 and a delta of 5 it becomes
    // about -0.87.
    if (vertical) {
        rotSpeed.x = speed * delta.y * kDegToRadNeg;
        dir.x = Sign(rotSpeed.x);
    }
    if (horizontal) {
        rotSpeed.y = speed * delta.x * kDegToRadNeg;
        dir.y = Sign(rotSpeed.y);
    }
    // Holds for one step only, as Step clears it; each further drag event has to set it again.
    dragging = true;
}

// A drag's movement in the units of the "Mouse X" and "Mouse Y" axes (pixels x their sensitivity,
// 0.1), read from the event so that a finger turns the plinth as the mouse does.
void Pivot::OnDrag(engine::ui::PointerEventData& e) { Drag(e.delta * kPointerAxisScale); }

void Pivot::Update() { Step(engine::Time::deltaTime); }

void Pivot::Step(float frameTime) {
    if (paused) return;
    engine::Transform& xf = GetTransform();
    glm::vec3 euler = xf.LocalEulerAngles();
    float turn[2] = {0, 0};
    // The automatic spin takes the direction of the last drag: a setting of 0.5 after a drag the
    // negative way gives -0.5.
    float autoTurn[2] = {autoSpeed.x * dir.x, autoSpeed.y * dir.y};
    for (int k = 0; k < 2; ++k) {
        if (targetActive[k]) {
            float d = target[k] - euler[k];
            // Takes the short way round: from 10 to 350 the difference of 340 becomes -20.
            if (std::abs(d) > 180) d = d > 0 ? d - 360 : d + 360;
            if (std::abs(d) < 0.01f) {
                targetActive[k] = false;
            } else {
                // The turn shrinks with the distance left, so the object eases in: 90 degrees away
                // at 1/60 of a second it moves 1.5 degrees.
                turn[k] = d * frameTime;
            }
        } else {
            turn[k] = rotSpeed[k];
            // During a drag the object follows the finger alone, however slow. Afterwards the
            // faster of the fading drag speed and the automatic spin wins, so one passes into the
            // other without a stop.
            if (!dragging) turn[k] = AbsMax(rotSpeed[k], autoTurn[k]);
        }
    }
    xf.SetLocalEulerAngles({Normalised(euler.x) + turn[0], Normalised(euler.y) + turn[1], euler.z});
    // Fades the drag speed only after it has been applied, so a new drag acts at full strength in
    // its first step. rotVelocity carries the damping state between calls and must not be reset in
    // between.
    rotSpeed = engine::Maths::SmoothDamp(rotSpeed, glm::vec3(0), rotVelocity, dampTime, frameTime, maxSpeed);
    dragging = false;
}

// ---- HorizontalPivot ----

void HorizontalPivot::Describe(engine::Fields<HorizontalPivot>& f) {
    f.Field("blockingObject", &HorizontalPivot::blockingObject);
    f.Field("rotationSpeed", &HorizontalPivot::rotationSpeed);
    f.Field("useLerping", &HorizontalPivot::useLerping);
    f.Field("initAngle", &HorizontalPivot::initAngle);
    f.Field("lerpSpeed", &HorizontalPivot::lerpSpeed);
    f.Field("dragRect", &HorizontalPivot::dragRect);
}

// Each enabling starts from the same view and drops the earlier turn.
void HorizontalPivot::OnEnable() { GetTransform().SetLocalEulerAngles({0, initAngle, 0}); }
void HorizontalPivot::Update() { Step(engine::Time::deltaTime); }

void HorizontalPivot::Step(float frameTime) {
    if (auto* b = blockingObject.Get(); b && b->ActiveInHierarchy()) return;
    engine::Transform& xf = GetTransform();
    float stick = Gamepad::GetAxis(Gamepad::Axis::R_JOYSTICK_X);
    // Deflections up to 0.2 are ignored, so a stick that rests slightly off centre does not turn
    // the object.
    if (std::abs(stick) > 0.2f) xf.Rotate(glm::vec3(0, 1, 0), stick * rotationSpeed, engine::Space::World);
    int touches = engine::Input::TouchCount();
    // Checking the previous count too swallows one more step after a finger lifts. With counts 2,
    // 1, 1 the first two steps return and the third turns again, so the jump from two fingers to
    // one is not taken for a drag.
    if (touches > 1 || lastTouch > 1) {
        lastTouch = touches;
        speed = 0;
        return;
    }
    xf.Rotate(glm::vec3(0, 1, 0), rotationSpeed * speed, engine::Space::World);
    if (touches == 0) lastTouch = 0;
    bool held = engine::Input::GetMouseButton(0);
    if (held) {
        if (!InsideOnScreen(dragRect.Get(), engine::Input::MousePosition())) return;
        ++holdTimer;
    }
    // holdTimer counts steps, not seconds. It reaches 4 on the fourth held step, so the first
    // three do not turn the object and a quick tap leaves it still.
    if (held && holdTimer > 3) {
        ++holdTimer;
        speed = xAxis = engine::Input::GetAxis("Mouse X");
    } else {
        // With a frame time of 0.02 and a lerpSpeed of 5 a tenth is lost per step, so 2 becomes
        // 1.8. Without lerping the object stops at once.
        speed = useLerping ? engine::Maths::Lerp(speed, 0, engine::Maths::Clamp01(frameTime * lerpSpeed)) : 0;
    }
    if (engine::Input::GetMouseButtonUp(0)) holdTimer = 0;
}

// ---- VerticalPivot ----

void VerticalPivot::Describe(engine::Fields<VerticalPivot>& f) {
    f.Field("blockingObject", &VerticalPivot::blockingObject);
    f.Field("rotationSpeed", &VerticalPivot::rotationSpeed);
    f.Field("useLerping", &VerticalPivot::useLerping);
    f.Field("initAngle", &VerticalPivot::initAngle);
    f.Field("lerpSpeed", &VerticalPivot::lerpSpeed);
    f.Field("minimumTilt", &VerticalPivot::minimumTilt);
    f.Field("maximumTilt", &VerticalPivot::maximumTilt);
    f.Field("dragRect", &VerticalPivot::dragRect);
}

float VerticalPivot::ClampAngle(float angle, float min, float max) {
    // Takes off one full turn at most: 370 becomes 10, but 800 becomes 440 before the clamp. min
    // must not exceed max.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, min, max);
}

void VerticalPivot::OnEnable() { GetTransform().SetLocalEulerAngles({initAngle, 0, 0}); }
// The tilt is laid over this rotation, so it has to be taken before the first Step.
void VerticalPivot::Start() { originalRotation = GetTransform().LocalRotation(); }
void VerticalPivot::Update() { Step(engine::Time::deltaTime); }

void VerticalPivot::Step(float frameTime) {
    if (auto* b = blockingObject.Get(); b && b->ActiveInHierarchy()) return;
    auto tilt = [&](float amount) {
        // The stored angle runs in the negated range: limits of -10 and 40 allow -40 to 10. The
        // axis below points along negative x, so a stored -40 appears as a tilt of +40. The
        // rotation is rebuilt from the original each time, so rounding errors do not add up.
        rotationY = ClampAngle(rotationY + amount, -maximumTilt, -minimumTilt);
        GetTransform().SetLocalRotation(originalRotation *
                                        glm::angleAxis(glm::radians(rotationY), glm::vec3(-1, 0, 0)));
    };
    float stick = Gamepad::GetAxis(Gamepad::Axis::R_JOYSTICK_Y);
    if (std::abs(stick) > 0.2f) tilt(stick * rotationSpeed * -0.8f);
    int touches = engine::Input::TouchCount();
    if (touches > 1 || lastTouch > 1) {
        lastTouch = touches;
        speed = 0;
        return;
    }
    // Runs even at speed 0, so the limits are enforced each time and a rotation set from outside
    // is overwritten.
    tilt(speed * rotationSpeed * -0.8f);
    if (touches == 0) lastTouch = 0;
    bool held = engine::Input::GetMouseButton(0);
    if (held) {
        if (!InsideOnScreen(dragRect.Get(), engine::Input::MousePosition())) return;
        ++holdTimer;
    }
    if (held && holdTimer > 3) {
        // This minus and the one in the -0.8 factor cancel out: a mouse movement of 1 gives speed
        // -1, and the next step adds 0.8 * rotationSpeed.
        speed = yaxis = -engine::Input::GetAxis("Mouse Y");
    } else {
        speed = useLerping ? engine::Maths::Lerp(speed, 0, engine::Maths::Clamp01(frameTime * lerpSpeed)) : 0;
    }
    if (engine::Input::GetMouseButtonUp(0)) holdTimer = 0;
}

// ---- TwistRotate ----

void TwistRotate::Describe(engine::Fields<TwistRotate>& f) { f.Field("rotationScale", &TwistRotate::rotationScale); }

void TwistRotate::Update() {
    // With fewer than two fingers the object keeps its last angle.
    if (engine::Input::TouchCount() < 2) return;
    glm::vec2 a = engine::Input::GetTouch(0).position, b = engine::Input::GetTouch(1).position;
    // The angle is set from the line between the fingers, not added to, and x and y go to 0. atan2
    // gives radians, so rotationScale also has to convert: with the first finger straight above
    // the second it gives 1.57, and a scale of 57.3 makes that 90 degrees.
    GetTransform().SetLocalEulerAngles({0, 0, rotationScale * std::atan2(a.y - b.y, a.x - b.x)});
}

}  // namespace vg
