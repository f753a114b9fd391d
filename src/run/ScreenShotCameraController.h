#pragma once

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
class Transform;
namespace render {
class Camera;
}
}  // namespace engine

namespace vg {

// The photo camera: orbits a pivot at the rider (one-finger drag, right stick, mouse in the
// development build), pinch zooms, rolls and pans, and keeps clear of scenery behind it by
// shortening its arm. Gestures start inside the photo screen's preview rectangle.
class ScreenShotCameraController : public engine::Component {
public:
    static void Describe(engine::Fields<ScreenShotCameraController>& f);

    static inline engine::Ref<engine::Transform> camXForm;

    std::vector<engine::Ref<engine::SceneObject>> disableOnStartObjects;
    float minFOV = 25, maxFOV = 90;
    float rotationSpeed = 1;
    float cameraZOffset = 8, cameraZCollisionBuffer = 1, cameraYCollisionBuffer = 0.25f;
    uint32_t collisionMask = 0;
    // The mouse orbits too (the development build; the desktop player turns it on).
    static inline bool mouseOrbit = false;

    float pitch = 0, yaw = 0, roll = 0;
    glm::vec3 currentOffset{0};
    glm::vec3 camPanEuler{0};
    bool pinchGesture = false, dragGesture = false;

    void ResetCamera();
    // One orbit step for a movement given as fractions of the preview's width and height.
    void Orbit(float dx, float dy);
    float ArmLength() const { return armLength; }
    engine::render::Camera* Cam() const { return cam.Get(); }
    engine::Transform* Pivot() const { return xForm.Get(); }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void Drag(glm::vec2 previewSize);
    bool Pinch(glm::vec2 previewSize);
    void Joystick(glm::vec2 previewSize);
    void Mouse(glm::vec2 previewSize);
    void ArmTest();

    engine::Ref<engine::Transform> xForm;
    engine::Ref<engine::render::Camera> cam;
    float defaultFov = 60;
    glm::vec2 startPinchVector{0}, lastPinchCenter{0}, lastDragVector{0}, lastMPos{0};
    float startPinchVectorMag = 0, startRoll = 0, startFOV = 60;
    float armLength = 8;
    bool haveMouse = false;
};

}  // namespace vg
