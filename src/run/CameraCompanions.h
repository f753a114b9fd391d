#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
namespace render {
class Camera;
}
}  // namespace engine

namespace vg {

// Frames a fixed height at the target's distance: field of view = 2 atan((fovHeight / 2) / d),
// d measured along the camera's forward direction, clamped to minFov..maxFov. The target is its
// own or, without one, the look-at target beside it (the cockpit camera looks at the rider's head).
class DynamicFOV : public engine::Component {
public:
    static void Describe(engine::Fields<DynamicFOV>& f);
    engine::Ref<engine::Transform> target;
    float fovHeight = 2, minFov = 35, maxFov = 65;

    // The formula, shared with the crash camera.
    static float FieldOfView(float fovHeight, float distanceAlongForward, float minFov, float maxFov);

    static constexpr int executionOrder = 950;  // after the camera rig has moved

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    engine::Ref<engine::render::Camera> cam;
};

// Turns its object to look at a target every frame (the cockpit camera at the rider's head).
class CameraLookAt : public engine::Component {
public:
    static void Describe(engine::Fields<CameraLookAt>& f);
    engine::Ref<engine::Transform> target;
    static constexpr int executionOrder = 940;

protected:
    void LateUpdate() override;
};

// A camera with its own portrait and landscape poses: applies the pose, field of view (and near
// clip or orthographic size where asked) whenever the stored orientation changes.
class OrientationController : public engine::Component {
public:
    static void Describe(engine::Fields<OrientationController>& f);
    engine::Ref<engine::Transform> portraitXForm, landscapeXForm;
    float portraitFOV = 60, landscapeFOV = 60;
    bool useClipValues = false;
    float portraitNearClip = 0.3f, landscapeNearClip = 0.3f;
    bool isOrthographic = false;
    float portraitOrthoSize = 25, landscapeOrthoSize = 25;
    bool forceUpdate = false;
    int lastOrientation = 5;  // auto-rotation: nothing applied yet
    int orientation = 5;

    void Check(bool force);

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    engine::Ref<engine::render::Camera> cam;
    glm::ivec2 screenSize{-1, -1};
};

// Switches one render layer on or off in a set of cameras' culling masks (bound to scene events).
class CameraCulling : public engine::Component {
public:
    static void Describe(engine::Fields<CameraCulling>& f);
    std::vector<engine::Ref<engine::render::Camera>> cameras;
    void SetCulling(int layer, bool cull);
    void SetCulling(const std::string& layerName, bool cull);
};

// Registers its camera as the run's active camera while enabled (the UI cameras are stacked on it).
class CameraRegister : public engine::Component {
public:
    static void Describe(engine::Fields<CameraRegister>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// An environment effect rig (rain, snow, dust) that rides on whichever camera is in use: the
// cutscene's shot, the run camera, or the photo camera in photo mode.
class EnvSystemCameraController : public engine::Component {
public:
    static void Describe(engine::Fields<EnvSystemCameraController>& f);
    void RideOn(engine::Transform* t);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void RideOnGameCamera();
    engine::Subscription onCutsceneCamera, onStarted, onCamera, onPhoto;
};

// A billboard turned about its vertical axis towards the camera in use.
class CameraFacingQuad : public engine::Component {
public:
    static void Describe(engine::Fields<CameraFacingQuad>& f);
    static engine::Transform* CurrentCamera();

protected:
    void LateUpdate() override;
};

}  // namespace vg
