/*
 * Turns touch, mouse or gamepad input into the view of the photo camera. A "Pivot" child carries
 * the orbit and the roll, and the "Camera" below it carries the pan, the field of view and the
 * distance. Each Update uses one kind of input, scaled by the preview's size; drag, stick and
 * mouse meet in Orbit, while a pinch sets roll, zoom and pan itself. ArmTest then places the
 * camera, except in frames a pinch has taken.
 */
#include "run/ScreenShotCameraController.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/math/Maths.h"
#include "screens/run/ScreenshotScreen.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ScreenShotCameraController, "ScreenShotCameraController");

namespace {
constexpr float kDeg = 57.29578f;
bool Over(const engine::Touch& t) { return t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Cancelled; }
glm::vec2 PreviewSize() {
    engine::Rect r = ScreenshotScreen::GetPreviewRect();
    // Without a preview (no photo screen) the whole screen stands for it.
    glm::vec2 size = r.Size();
    // At least 1 each way, because movements are divided by this size.
    if (size.x <= 0 || size.y <= 0) size = {std::max(1, engine::Screen::Width()), std::max(1, engine::Screen::Height())};
    return size;
}
// Without a preview every point counts as inside, matching the whole-screen size above.
bool InsidePreview(glm::vec2 p) {
    engine::Rect r = ScreenshotScreen::GetPreviewRect();
    if (r.width <= 0 || r.height <= 0) return true;
    return ScreenshotScreen::InputInsidePreviewRect(p);
}
}  // namespace

void ScreenShotCameraController::Describe(engine::Fields<ScreenShotCameraController>& f) {
    f.Field("disableOnStartObjects", &ScreenShotCameraController::disableOnStartObjects);
    f.Field("minFOV", &ScreenShotCameraController::minFOV);
    f.Field("maxFOV", &ScreenShotCameraController::maxFOV);
    f.Field("rotationSpeed", &ScreenShotCameraController::rotationSpeed);
    f.Field("cameraZOffset", &ScreenShotCameraController::cameraZOffset);
    f.Field("cameraZCollisionBuffer", &ScreenShotCameraController::cameraZCollisionBuffer);
    f.Field("cameraYCollisionBuffer", &ScreenShotCameraController::cameraYCollisionBuffer);
    f.Field("collisionMask", &ScreenShotCameraController::collisionMask);
}

// Without the two named children the references stay empty, and the other methods check for that.
void ScreenShotCameraController::Awake() {
    if (engine::SceneObject* pivot = Owner().FindChild("Pivot")) {
        xForm = &pivot->GetTransform();
        if (engine::SceneObject* c = pivot->FindChild("Camera")) cam = c->GetComponent<engine::render::Camera>();
    }
    if (engine::render::Camera* c = cam.Get()) {
        defaultFov = c->fieldOfView;
        camXForm = &c->GetTransform();
        // Behind the pivot and slightly above it: (0, 0.25, -8) with the default values.
        currentOffset = {0, cameraYCollisionBuffer, -cameraZOffset};
        c->GetTransform().SetLocalPosition(currentOffset);
    }
    armLength = cameraZOffset;
}

void ScreenShotCameraController::OnDestroy() {
    // The shared reference is cleared only while it still names this camera; another controller
    // may have set it since.
    if (cam && camXForm.Get() == &cam->GetTransform()) camXForm.Reset();
}

void ScreenShotCameraController::Start() {
    for (auto& o : disableOnStartObjects)
        if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
    if (engine::render::Camera* c = cam.Get()) c->Owner().SetActive(true);
}

void ScreenShotCameraController::OnEnable() { ResetCamera(); }

// The quaternions are written w first, so (1, 0, 0, 0) means no rotation.
void ScreenShotCameraController::ResetCamera() {
    pinchGesture = dragGesture = false;
    pitch = yaw = roll = 0;
    camPanEuler = {0, 0, 0};
    if (engine::Transform* p = xForm.Get()) p->SetRotation(glm::quat(1, 0, 0, 0));
    if (engine::render::Camera* c = cam.Get()) {
        c->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        c->fieldOfView = defaultFov;
    }
    // The next mouse frame only notes its position, so the view does not jump by the distance
    // moved meanwhile.
    haveMouse = false;
}

// The movement is turned by the roll first, so a drag follows the tilted picture. At speed 1 and
// no roll, a `dx` of 0.5 adds 90 degrees of yaw; at a roll of 90 the same `dx` takes 90 degrees
// from the pitch instead.
void ScreenShotCameraController::Orbit(float dx, float dy) {
    const float r = roll / kDeg;
    pitch = std::clamp(pitch - rotationSpeed * (dx * std::sin(r) + dy * std::cos(r)) * 180, -90.0f, 90.0f);
    yaw = std::fmod(yaw + rotationSpeed * (dx * std::cos(r) - dy * std::sin(r)) * 180, 360.0f);
    // fmod keeps the sign, so -8 becomes 352 here.
    if (yaw < 0) yaw += 360;
    if (engine::Transform* p = xForm.Get()) p->SetEulerAngles({pitch, yaw, roll});
}

void ScreenShotCameraController::Update() {
    if (ScreenshotScreen::shareState) return;
    const glm::vec2 preview = PreviewSize();
    if (Gamepad::UsingGamepad()) {
        Joystick(preview);
    } else if (mouseOrbit && !engine::Input::TouchSupported()) {
        Mouse(preview);
    } else {
        if (Pinch(preview)) {
            // When one finger stays after a pinch, Drag has to anchor afresh at its position,
            // which avoids a jump.
            dragGesture = false;
            return;
        }
        Drag(preview);
    }
    ArmTest();
}

void ScreenShotCameraController::Drag(glm::vec2 preview) {
    if (engine::Input::TouchCount() == 0) {
        dragGesture = false;
        return;
    }
    const engine::Touch& t = engine::Input::GetTouch(0);
    // The first frame only sets the anchor. A drag has to begin inside the preview but may leave
    // it afterwards.
    if (!dragGesture) {
        if (!Over(t) && InsidePreview(t.position)) {
            dragGesture = true;
            lastDragVector = t.position;
        }
        return;
    }
    glm::vec2 d = (t.position - lastDragVector) / preview;
    lastDragVector = t.position;
    Orbit(d.x, d.y);
    if (Over(t)) dragGesture = false;
}

// Returns true while the pinch owns the frame, which keeps Drag from using the same fingers.
bool ScreenShotCameraController::Pinch(glm::vec2 preview) {
    if (engine::Input::TouchCount() < 2) {
        pinchGesture = false;
        return false;
    }
    const engine::Touch& t0 = engine::Input::GetTouch(0);
    const engine::Touch& t1 = engine::Input::GetTouch(1);
    engine::render::Camera* c = cam.Get();
    if (!pinchGesture) {
        glm::vec2 s = t1.position - t0.position;
        // 625 is 25 squared: the fingers have to be more than 25 units apart, so the starting
        // direction and length are usable.
        if (!InsidePreview(t0.position) || !InsidePreview(t1.position) || glm::dot(s, s) <= 625) return false;
        startPinchVector = s;
        startPinchVectorMag = glm::length(s);
        lastPinchCenter = t0.position + s / 2.0f;
        // Roll and zoom are worked out from these starting values each frame, so rounding does not
        // add up.
        startRoll = roll;
        startFOV = c ? c->fieldOfView : defaultFov;
        pinchGesture = true;
        return true;
    }
    const glm::vec2 v = t1.position - t0.position;
    const glm::vec2 s = startPinchVector;
    const float lengths = glm::length(v) * startPinchVectorMag;
    float e = 0;
    // Rounding can push the quotient just past 1, where acos has no result; hence the clamp.
    if (lengths >= 1e-15f) e = std::acos(std::clamp(glm::dot(v, s) / lengths, -1.0f, 1.0f)) * kDeg;
    // The cross product gives the direction of the turn. From (100, 0) to (0, 100) it is positive
    // and the angle is 90, so the roll becomes `startRoll` - 90.
    roll = v.y * s.x - v.x * s.y >= 0 ? startRoll - e : startRoll + e;
    if (roll > 180) roll -= 360;
    if (roll < -180) roll += 360;
    if (engine::Transform* p = xForm.Get()) p->SetEulerAngles({pitch, yaw, roll});
    const float vLen = glm::length(v);
    // Spreading the fingers narrows the view: from 60 degrees, twice the distance gives 30, and
    // three times gives 20, held at a `minFOV` of 25. Fingers on one point give `maxFOV` instead
    // of a division by zero.
    float F = vLen > 0 ? std::clamp(startFOV * startPinchVectorMag / vLen, minFOV, maxFOV) : maxFOV;
    if (c) c->fieldOfView = F;
    const glm::vec2 centre = t0.position + v / 2.0f;
    // Moving the centre by a full preview height pans by one field of view, so the picture keeps
    // pace with the fingers at each zoom. The limit follows too: 24 degrees either way at 60.
    camPanEuler.x = std::clamp(camPanEuler.x + F * (centre.y - lastPinchCenter.y) / preview.y, -0.4f * F, 0.4f * F);
    camPanEuler.y = std::clamp(camPanEuler.y - (centre.x - lastPinchCenter.x) * F / preview.x, -0.4f * F, 0.4f * F);
    if (c) c->GetTransform().SetLocalEulerAngles(camPanEuler);
    lastPinchCenter = centre;
    if (Over(t0) || Over(t1)) pinchGesture = false;
    return true;
}

void ScreenShotCameraController::Joystick(glm::vec2 preview) {
    glm::vec2 a = 5.0f * glm::vec2(Gamepad::GetAxis(Gamepad::Axis::R_JOYSTICK_X), Gamepad::GetAxis(Gamepad::Axis::R_JOYSTICK_Y));
    // The axes are already multiplied by 5, so this ignores stick deflections below 0.05.
    if (glm::length(a) < 0.25f) return;
    Orbit(a.x / preview.x, a.y / preview.y);
}

void ScreenShotCameraController::Mouse(glm::vec2 preview) {
    const glm::vec2 now = engine::Input::MousePosition();
    // The position is followed with no button down as well, so a press does not start with a jump.
    // The difference is last minus now, the reverse of Drag's.
    const glm::vec2 move = haveMouse ? lastMPos - now : glm::vec2(0);
    lastMPos = now;
    haveMouse = true;
    if (!(engine::Input::GetMouseButton(0) || engine::Input::GetMouseButton(1))) return;
    if (glm::length(move) < 0.25f) return;
    Orbit(move.x / preview.x, move.y / preview.y);
}

void ScreenShotCameraController::ArmTest() {
    engine::Transform* p = xForm.Get();
    engine::render::Camera* c = cam.Get();
    if (!p || !c) return;
    engine::RaycastHit hit;
    // Starting from full length each time lets the arm grow back once the obstacle is gone.
    armLength = cameraZOffset;
    // The ray runs backwards from the pivot. With a buffer of 1, a hit at 5 gives an arm of 4, and
    // a hit at 0.6 gives 0, so the camera does not pass in front of the pivot. A mask of 0 turns
    // the test off.
    if (collisionMask != 0 &&
        engine::Physics::Raycast(p->Position(), -p->Forward(), &hit, cameraZOffset, collisionMask, engine::QueryTriggerInteraction::Ignore))
        armLength = std::max(0.0f, hit.distance - cameraZCollisionBuffer);
    c->GetTransform().SetLocalPosition({currentOffset.x, cameraYCollisionBuffer, -armLength});
}

}  // namespace vg
