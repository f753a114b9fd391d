#pragma once

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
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

class Vehicle;
class CameraNoise;
class CameraLookAt;
class DynamicFOV;

// Follow parameters of one camera state.
struct CameraSettings {
    int state = 0;
    bool doTrack = true;
    float portraitDistance = 8, landscapeDistance = 8;
    float portraitFOV = 90, landscapeFOV = 70;
    float portraitHeight = 10, landscapeHeight = 8;
    float heightDamping = 3, rotationDamping = 3, horizontalRate = 0.5f;
    static void Describe(engine::Fields<CameraSettings>& f);
};

// The run's camera rig, made at each launch: a chase camera that follows the vehicle with
// per-state distance, height, field of view and damping, a cockpit view remembered across runs,
// and the hand-over to the crash camera when the vehicle crashes.
class CameraManager : public engine::Component {
public:
    static void Describe(engine::Fields<CameraManager>& f);

    enum CameraState { None = 0, Grounded = 1, Airborne = 2, Crashed = 3, CliffZone = 4, Replay = 5 };

    static inline engine::Ref<CameraManager> instance;
    static inline engine::Event<> onCameraChanged;
    static inline engine::Ref<engine::render::Camera> activeCamera;
    static inline engine::Ref<engine::Transform> activeCameraTransform;

    std::vector<CameraSettings> stateSettings;
    engine::Ref<Vehicle> myVehicle;
    engine::Ref<engine::Transform> target, cockpitPosition;
    engine::Ref<engine::SceneObject> crashCam, cockpitCam;
    bool cockpit = false;
    CameraState currentState = Grounded, lastState = Grounded;
    int currentStateIndex = 0;
    float distance = 15, height = 5, heightDamping = 3, rotationDamping = 3, horizontalRate = 0.5f;
    float distanceLerpRate = 1, distanceLerp = 0;
    float landscapeTargetHeightOffset = 1;
    bool vrcam = false;
    bool screenshotMode = false;
    // The follow point moves to the vehicle's centre of mass while a flip ramp rolls it.
    float transitionDuration = 0.75f;
    bool Transitioning() const { return transitioning; }
    bool TargetIsCOM() const { return targetIsCOM; }
    engine::Transform* CurrentTarget() const { return currentTarget.Get(); }

    bool ToggleView();
    void ChangeView(bool inCockpit);
    void SetState(CameraState state);
    int GetStateIndex() const;
    void CrashedState();
    void CliffedState();
    void ScreenshotModeState();
    void CheckOrientation();

    static constexpr int executionOrder = 900;  // after every other late update but the rider's

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void CheckState();
    void Follow(engine::Transform& follow, float dt);
    void PlaceBehind(engine::Transform& follow);
    bool LoopView(engine::Transform& follow, float dt);
    void UpdateTransition(float dt);
    bool Landscape() const;

    engine::Ref<engine::SceneObject> myCameraGO;
    engine::Ref<engine::render::Camera> drivingCamera, cockpitCamera, crashCamera;
    engine::Ref<CameraNoise> mainCamNoise;
    engine::Ref<engine::Transform> currentTarget, crashedTarget, vehicleCOM;
    engine::Ref<CameraLookAt> cockpitLookat;
    engine::Ref<DynamicFOV> cockpitDynamicFOV;
    float transitionLerp = 0;
    bool transitioning = false, targetIsCOM = false;
    glm::vec3 transitionFromPos{0};
    glm::quat transitionFromRot{1, 0, 0, 0};
    glm::vec3 startLocalTargetPosition{0};
    glm::vec3 landscapeOffsetVector{0};
    engine::Subscription onCrashed, onCliffed, onScreenshot, onOrientation;
    // The loop view: how far the rig has eased to it (0 the chase, 1 the loop's view point), and
    // the time it takes to ease back once the vehicle is out.
    static constexpr float kLoopViewOut = 0.9f;
    static constexpr float kLoopViewMargin = 1.5f;  // metres round the loop kept in the picture
    float loopBlend = 0;
    bool wasCarried = false;
    glm::vec3 loopEye{0};  // in the loop's space
    glm::vec3 loopOrigin{0}, loopCentre{0}, chasePosition{0};
    glm::quat loopRotation{1, 0, 0, 0}, chaseRotation{1, 0, 0, 0};
};

// Moves its object up and down (and sideways) with smooth noise of game time.
class CameraNoise : public engine::Component {
public:
    static void Describe(engine::Fields<CameraNoise>& f);
    float heightScale = 1, widthScale = 1, yfrequency = 1, xfrequency = 1;
    bool verticalNoise = true, horizontalNoise = false;
    // Smooth 2D gradient noise in [0, 1].
    static float Perlin(float x, float y);

protected:
    void Update() override;
};

}  // namespace vg
