#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Collider;
class Transform;
namespace render {
class Camera;
}
}  // namespace engine

namespace vg {

class CameraManager;
class Driver;

// The camera that films the thrown rider from ahead: placed on the road in front of the rider,
// re-placed when the view is blocked or the rider gets too far ahead, tracking above the ground,
// framing the rider with a distance-driven field of view and turning to a smoothed aim point.
// While a replay is watched it films the whole run with its own "ghost" values.
class CrashCam : public engine::Component {
public:
    static void Describe(engine::Fields<CrashCam>& f);

    static inline engine::Ref<CrashCam> instance;

    float courseWidth = 20;
    float crashZOffset = 25, ghostZOffset = 25, ghostXOffset = 5;
    float maxDistance = 50, maxGhostDistance = 50;
    float minGroundHeight = 5, minGhostGroundHeight = 3;
    float minTrackDistance = 5;
    float yOffset = 2, ghostYOffset = 5;
    float trackRate = 1, restedTrackRate = 0.25f, ghostTrackRate = 0.5f;
    float lookAtRate = 5, restedLookAtRate = 1, ghostLookAtRate = 10;
    float fovHeight = 2, ghostFOVHeight = 2;
    float minFov = 35, maxFov = 65, minGhostFov = 20, maxGhostFov = 75;
    uint32_t groundMask = 0, lineOfSightmask = 0;
    glm::vec3 targetOffset{0};
    engine::Ref<engine::Transform> target;
    engine::Ref<CameraManager> myManager;
    glm::vec3 targetVector{0};
    double lastTransition = -1e9;

    void UpdatePosition(bool firstUpdate);
    void UpdateTrackPos();
    void UpdateFieldOfView();
    void UpdateLookatTarget();

    static constexpr int executionOrder = 960;  // after the rider and the rig

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    Driver* Rider() const;
    glm::vec3 RigPosition() const;
    bool Watching() const;
    engine::Ref<engine::render::Camera> cam;
    bool ghostValuesTaken = false;
};

// A zone along the road that pins the crash camera to its child "CamXForm" while the rider is in it.
class CrashCamZone : public engine::Component {
public:
    static void Describe(engine::Fields<CrashCamZone>& f);

    static inline bool inCrashCamZone = false;
    static inline glm::vec3 crashCamPos{0};
    static inline glm::quat crashCamRot{1, 0, 0, 0};
    static inline float sMinFOV = 20, sMaxFOV = 65;

    float minFOV = 20, maxFOV = 65;
    bool iAmActive = false;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void Publish();
    engine::Ref<engine::Transform> camXForm;
};

// A trigger at a cliff edge: the rider entering it is marked as gone over the cliff, the vehicle
// goes over the cliff (it explodes after its cliff delay).
class CliffCamZone : public engine::Component {
public:
    static void Describe(engine::Fields<CliffCamZone>& f);
    static inline int vehicleLayer = -1, driverLayer = -1;

protected:
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace vg
