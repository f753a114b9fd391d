/*
 * Small components that keep cameras, and the things tied to them, in step with the run. The
 * framing ones work in the late update, and the look-at runs before the field of view so that
 * distance is measured along the fresh aim. The environment rig and the quad own no camera: they
 * read the transform in use from static state of the cutscene, the camera manager and the photo
 * camera, the rig when an event arrives and the quad each frame.
 */
#include "run/CameraCompanions.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/CameraManager.h"
#include "run/Cutscene.h"
#include "run/GameManager.h"
#include "run/ScreenShotCameraController.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(DynamicFOV, "DynamicFOV");
ENGINE_REGISTER_COMPONENT(CameraLookAt, "CameraLookAt");
ENGINE_REGISTER_COMPONENT(OrientationController, "OrientationController");
ENGINE_REGISTER_COMPONENT(CameraCulling, "CameraCulling");
ENGINE_REGISTER_COMPONENT(CameraRegister, "CameraRegister");
ENGINE_REGISTER_COMPONENT(EnvSystemCameraController, "EnvSystemCameraController");
ENGINE_REGISTER_COMPONENT(CameraFacingQuad, "CameraFacingQuad");

// ---- DynamicFOV ----

void DynamicFOV::Describe(engine::Fields<DynamicFOV>& f) {
    f.Field("target", &DynamicFOV::target);
    f.Field("fovHeight", &DynamicFOV::fovHeight);
    f.Field("minFov", &DynamicFOV::minFov);
    f.Field("maxFov", &DynamicFOV::maxFov);
}

// With height 2 and d 2 the angle is 2 atan(0.5), about 53 degrees; at d 10 it is about 11, so a
// minFov of 35 takes over. The lower limit is applied last and therefore wins if minFov is larger
// than maxFov.
float DynamicFOV::FieldOfView(float height, float d, float minFov, float maxFov) {
    // A target level with or behind the camera gets the widest view.
    float fov = d > 1e-4f ? 2.0f * std::atan((height / 2) / d) * 57.29578f : 180.0f;
    if (fov > maxFov) fov = maxFov;
    if (fov < minFov) fov = minFov;
    return fov;
}

void DynamicFOV::Awake() { cam = Owner().GetComponent<engine::render::Camera>(); }

void DynamicFOV::LateUpdate() {
    engine::render::Camera* c = cam.Get();
    engine::Transform* t = target.Get();
    // Looked up every frame rather than once in Awake, because CameraManager::Start hands the
    // cockpit look-at its target later.
    if (!t)
        if (CameraLookAt* look = Owner().GetComponent<CameraLookAt>()) t = look->target.Get();
    if (!c || !t) return;
    const engine::Transform& me = GetTransform();
    // Only the part along the view direction counts: a target 3 ahead and 4 to the side gives 3,
    // not 5.
    float d = glm::dot(t->Position() - me.Position(), me.Forward());
    c->fieldOfView = FieldOfView(fovHeight, d, minFov, maxFov);
}

// ---- CameraLookAt ----

void CameraLookAt::Describe(engine::Fields<CameraLookAt>& f) { f.Field("target", &CameraLookAt::target); }

void CameraLookAt::LateUpdate() {
    engine::Transform* t = target.Get();
    if (!t) return;
    glm::vec3 d = t->Position() - GetTransform().Position();
    // The squared length is tested, so this skips targets within 0.0001 units, where there is no
    // direction to look in.
    if (glm::dot(d, d) > 1e-8f) GetTransform().LookAt(t->Position());
}

// ---- OrientationController ----

void OrientationController::Describe(engine::Fields<OrientationController>& f) {
    f.Field("portraitXForm", &OrientationController::portraitXForm);
    f.Field("landscapeXForm", &OrientationController::landscapeXForm);
    f.Field("portraitFOV", &OrientationController::portraitFOV);
    f.Field("landscapeFOV", &OrientationController::landscapeFOV);
    f.Field("useClipValues", &OrientationController::useClipValues);
    f.Field("portraitNearClip", &OrientationController::portraitNearClip);
    f.Field("landscapeNearClip", &OrientationController::landscapeNearClip);
    f.Field("isOrthographic", &OrientationController::isOrthographic);
    f.Field("portraitOrthoSize", &OrientationController::portraitOrthoSize);
    f.Field("landscapeOrthoSize", &OrientationController::landscapeOrthoSize);
    f.Field("forceUpdate", &OrientationController::forceUpdate);
}

void OrientationController::Awake() {
    cam = Owner().GetComponent<engine::render::Camera>();
    Check(true);
}

void OrientationController::LateUpdate() { Check(forceUpdate); }

// Two gates: the screen size must have changed, then the orientation. Forcing skips only the
// first, so a pose already applied is not applied again. Turning from one landscape side to the
// other keeps the size and is noticed only with forceUpdate set.
void OrientationController::Check(bool force) {
    glm::ivec2 size{engine::Screen::Width(), engine::Screen::Height()};
    if (!force && size == screenSize) return;
    screenSize = size;
    // Read as the run manager reads it: portrait counts as landscape left.
    int o = static_cast<int>(engine::Screen::Orientation());
    // After this mapping 2 is the one value that selects the portrait pose. Values outside 1 to 4
    // are remembered below but change nothing.
    orientation = o == 1 ? 3 : o;
    if (orientation == lastOrientation) return;
    engine::render::Camera* c = cam.Get();
    bool portrait = orientation == 1 || orientation == 2;
    bool landscape = orientation == 3 || orientation == 4;
    if (portrait || landscape) {
        engine::Transform* pose = (portrait ? portraitXForm : landscapeXForm).Get();
        if (pose) GetTransform().SetPositionAndRotation(pose->Position(), pose->Rotation());
        if (c) {
            c->fieldOfView = portrait ? portraitFOV : landscapeFOV;
            if (useClipValues) c->nearClip = portrait ? portraitNearClip : landscapeNearClip;
            if (isOrthographic) c->orthographicSize = portrait ? portraitOrthoSize : landscapeOrthoSize;
        }
    }
    lastOrientation = orientation;
}

// ---- CameraCulling ----

void CameraCulling::Describe(engine::Fields<CameraCulling>& f) { f.Field("cameras", &CameraCulling::cameras); }

void CameraCulling::SetCulling(int layer, bool cull) {
    if (layer < 0 || layer >= 32) return;
    // The range check above matters here, since shifting a 32-bit value by 32 or more is
    // undefined. Layer 3 gives bit 8: culling clears it from each mask, and switching culling off
    // sets it again.
    const uint32_t bit = 1u << static_cast<unsigned>(layer);
    for (auto& c : cameras)
        if (engine::render::Camera* cam = c.Get()) cam->cullingMask.bits = cull ? cam->cullingMask.bits & ~bit : cam->cullingMask.bits | bit;
}

void CameraCulling::SetCulling(const std::string& layerName, bool cull) {
    int layer = engine::Layers::NameToLayer(layerName);
    // A name that is no layer gives a negative number and leaves the masks alone.
    if (layer >= 0) SetCulling(layer, cull);
}

// ---- CameraRegister ----

void CameraRegister::Describe(engine::Fields<CameraRegister>&) {}

void CameraRegister::OnEnable() { GameManager::AddActiveCamera(Owner().GetComponent<engine::render::Camera>()); }

void CameraRegister::OnDisable() { GameManager::RemoveActiveCamera(Owner().GetComponent<engine::render::Camera>()); }

// ---- EnvSystemCameraController ----

void EnvSystemCameraController::Describe(engine::Fields<EnvSystemCameraController>&) {}

void EnvSystemCameraController::Awake() {
    // The handlers read the static transforms when the event fires, so whoever raises it must have
    // set them first. Nothing is applied here: the rig stays where the scene put it until the
    // first event.
    onCutsceneCamera = Cutscene::onCameraChanged.Subscribe([this] { RideOn(Cutscene::activeCameraXForm.Get()); });
    onStarted = GameManager::onGameStarted.Subscribe([this] { RideOnGameCamera(); });
    onCamera = CameraManager::onCameraChanged.Subscribe([this] { RideOnGameCamera(); });
    onPhoto = GameManager::onScreenShotToggled.Subscribe([this] {
        GameManager* m = GameManager::instance.Get();
        if (m && m->screenshotMode && ScreenShotCameraController::camXForm.Get()) RideOn(ScreenShotCameraController::camXForm.Get());
        else RideOnGameCamera();
    });
}

void EnvSystemCameraController::OnDestroy() {
    // The handlers capture this object, so the subscriptions have to end with it.
    onCutsceneCamera = {};
    onStarted = {};
    onCamera = {};
    onPhoto = {};
}

void EnvSystemCameraController::RideOnGameCamera() { RideOn(CameraManager::activeCameraTransform.Get()); }

void EnvSystemCameraController::RideOn(engine::Transform* t) {
    // With no camera to ride on, the rig stays on the one it had.
    if (!t) return;
    // As a child at zero offset the rig moves with the camera and needs no update of its own.
    GetTransform().SetParent(t, false);
    GetTransform().SetLocalPosition({0, 0, 0});
    GetTransform().SetLocalEulerAngles({0, 0, 0});
}

// ---- CameraFacingQuad ----

void CameraFacingQuad::Describe(engine::Fields<CameraFacingQuad>&) {}

engine::Transform* CameraFacingQuad::CurrentCamera() {
    GameManager* m = GameManager::instance.Get();
    // Before the start the cutscene's shot wins, even over photo mode.
    if (!GameManager::gameStarted) return Cutscene::activeCameraXForm.Get();
    if (m && m->screenshotMode) return ScreenShotCameraController::camXForm.Get();
    return CameraManager::activeCameraTransform.Get();
}

void CameraFacingQuad::LateUpdate() {
    engine::Transform* cam = CurrentCamera();
    if (!cam) return;
    engine::Transform& t = GetTransform();
    glm::vec3 d = cam->Position() - t.Position();
    if (glm::dot(d, d) < 1e-8f) return;
    t.LookAt(cam->Position());
    // Keeps only the yaw from the look-at, so the quad stays upright when the camera is above or
    // below it.
    t.SetEulerAngles({0, t.EulerAngles().y, 0});
}

}  // namespace vg
