/*
 * Drives the run's cameras. This object's transform is the chase rig, the driving camera is found
 * beneath it, and the cockpit and crash cameras are separate objects switched on in its place.
 * Each late update picks grounded or airborne settings, then moves the rig by the loop view or the
 * plain chase, while crash, cliff and photo events change which camera is live. Each switch sets
 * activeCamera and activeCameraTransform before raising onCameraChanged, because listeners read
 * them at once. Noise on the driving camera works in local space, so it adds to the rig's motion.
 */
#include "run/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Screen.h"
#include "engine/math/Maths.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/CameraCompanions.h"
#include "run/CrashCam.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/HUDManager.h"
#include "world/RampTriggers.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CameraManager, "CameraManager");
ENGINE_REGISTER_COMPONENT(CameraNoise, "CameraNoise");

void CameraSettings::Describe(engine::Fields<CameraSettings>& f) {
    f.Field("state", &CameraSettings::state);
    f.Field("doTrack", &CameraSettings::doTrack);
    f.Field("portraitDistance", &CameraSettings::portraitDistance);
    f.Field("landscapeDistance", &CameraSettings::landscapeDistance);
    f.Field("portraitFOV", &CameraSettings::portraitFOV);
    f.Field("landscapeFOV", &CameraSettings::landscapeFOV);
    f.Field("portraitHeight", &CameraSettings::portraitHeight);
    f.Field("landscapeHeight", &CameraSettings::landscapeHeight);
    f.Field("heightDamping", &CameraSettings::heightDamping);
    f.Field("rotationDamping", &CameraSettings::rotationDamping);
    f.Field("horizontalRate", &CameraSettings::horizontalRate);
}

void CameraManager::Describe(engine::Fields<CameraManager>& f) {
    f.Field("stateSettings", &CameraManager::stateSettings);
    f.Field("crashCam", &CameraManager::crashCam);
    f.Field("cockpitCam", &CameraManager::cockpitCam);
    f.Field("distance", &CameraManager::distance);
    f.Field("height", &CameraManager::height);
    f.Field("distanceLerpRate", &CameraManager::distanceLerpRate);
    f.Field("landscapeTargetHeightOffset", &CameraManager::landscapeTargetHeightOffset);
    f.Field("vrcam", &CameraManager::vrcam);
    f.Field("transitionDuration", &CameraManager::transitionDuration);
}

void CameraManager::Awake() {
    instance = this;
    // For the chase view the active transform is the rig, not the camera under it, so the shake is
    // not part of it.
    activeCameraTransform = &GetTransform();
    drivingCamera = Owner().GetComponentInChildren<engine::render::Camera>(true);
    if (engine::render::Camera* c = drivingCamera.Get()) myCameraGO = &c->Owner();
    activeCamera = drivingCamera;
    mainCamNoise = Owner().GetComponentInChildren<CameraNoise>(true);
    if (engine::SceneObject* o = cockpitCam.Get()) cockpitCamera = o->GetComponentInChildren<engine::render::Camera>(true);
    if (engine::SceneObject* o = crashCam.Get()) crashCamera = o->GetComponentInChildren<engine::render::Camera>(true);
    if (engine::SceneObject* o = cockpitCam.Get()) {
        cockpitLookat = o->GetComponentInChildren<CameraLookAt>(true);
        cockpitDynamicFOV = o->GetComponentInChildren<DynamicFOV>(true);
    }
    // A static flag outlives the scene, so it is cleared for the new run.
    CrashCamZone::inCrashCamZone = false;
    landscapeOffsetVector = {0, landscapeTargetHeightOffset, 0};
}

void CameraManager::OnDestroy() {
    // Another manager may already have taken the slot, and its registration must survive.
    if (instance.Get() == this) instance.Reset();
}

void CameraManager::OnEnable() {
    onCrashed = Vehicle::onVehicleCrashed.Subscribe([this] { CrashedState(); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { CliffedState(); });
    onScreenshot = GameManager::onScreenShotToggled.Subscribe([this] { ScreenshotModeState(); });
    onOrientation = GameManager::onOrientationChanged.Subscribe([this] { CheckOrientation(); });
}

void CameraManager::OnDisable() {
    onCrashed = {};
    onCliffed = {};
    onScreenshot = {};
    onOrientation = {};
}

void CameraManager::Start() {
    if (Vehicle* v = myVehicle.Get())
        if (engine::SceneObject* com = v->Owner().Find("Body/COM")) vehicleCOM = &com->GetTransform();
    engine::Transform* t = target.Get();
    if (t) {
        // The chase follows this helper instead of the target itself, so that UpdateTransition can
        // slide it over to the centre of mass and back. As a child at zero offset it moves with
        // the target until then.
        engine::SceneObject* follow = engine::SceneObject::Create("CurrentCameraTarget", &t->Object());
        follow->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        currentTarget = &follow->GetTransform();
        // Taken before CheckOrientation first adds its offset, as that method always works from
        // this base.
        startLocalTargetPosition = t->LocalPosition();
    }
    Vehicle* v = myVehicle.Get();
    if (Driver* d = v ? v->myDriver.Get() : nullptr) crashedTarget = d->head;
    if (engine::SceneObject* o = crashCam.Get()) {
        if (CrashCam* cc = o->GetComponent<CrashCam>()) {
            cc->target = crashedTarget;
            cc->myManager = this;
        }
        // Detached with its world pose kept, so the crash camera no longer moves with the rig.
        o->SetParent(nullptr, true);
    }
    if (CameraLookAt* look = cockpitLookat.Get()) look->target = crashedTarget;
    if (engine::SceneObject* o = cockpitCam.Get(); o && cockpitPosition) {
        o->SetParent(&cockpitPosition->Object(), false);
        o->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    }
    // The view is restored only after the head and the cockpit mount are wired, because ChangeView
    // switches those objects.
    if (engine::Prefs::HasKey("CockpitView")) ChangeView(engine::Prefs::GetInt("CockpitView") == 1);
    else engine::Prefs::SetInt("CockpitView", 0);
    CheckOrientation();
    const std::pair<const char*, float> culls[] = {{"Destructible", 300}, {"DestructibleSmall", 200}, {"Shadows", 125}};
    for (auto* cam : {drivingCamera.Get(), cockpitCamera.Get(), crashCamera.Get()}) {
        if (!cam) continue;
        // Clears the distances first, so that just the three layers listed above carry a limit. A
        // layer name that does not exist is skipped.
        cam->layerCullDistances.fill(0);
        for (auto [layer, d] : culls)
            if (int l = engine::Layers::NameToLayer(layer); l >= 0) cam->layerCullDistances[static_cast<size_t>(l)] = d;
    }
    // Start behind the vehicle rather than easing in from the spawn pose.
    if (engine::Transform* t = currentTarget.Get()) PlaceBehind(*t);
    onCameraChanged.Raise();
}

// Puts the rig in place at once, without easing. Only the yaw is used, so a pitched or rolled
// vehicle does not tilt the offset: at (0, 0, 100) with yaw 0, distance 8 and height 3 the rig
// lands at (0, 3, 92). The first settings entry is used whatever the current state.
void CameraManager::PlaceBehind(engine::Transform& follow) {
    glm::vec3 p = follow.Position();
    float yaw = follow.EulerAngles().y;
    glm::vec3 f = engine::EulerToQuat({0, yaw, 0}) * glm::vec3(0, 0, 1);
    const CameraSettings* s = stateSettings.empty() ? nullptr : &stateSettings[0];
    float d = s ? (Landscape() ? s->landscapeDistance : s->portraitDistance) : distance;
    float h = s ? (Landscape() ? s->landscapeHeight : s->portraitHeight) : height;
    // Stored so that the following frames ease on from this distance rather than from an older
    // one.
    distance = d;
    GetTransform().SetPosition({p.x - f.x * d, p.y + h, p.z - f.z * d});
    GetTransform().LookAt(p);
}

// Round a loop the chase would pass behind the loop's near half (and its yaw would turn over at
// the top), so while the loop carries the vehicle the rig eases to the loop's own view point and
// watches it from there. The chase goes on along the lead-in, stands still once the vehicle
// climbs, starts again from behind the vehicle once it is handed back, and the view eases back
// onto it. Returns true when it placed the rig.
bool CameraManager::LoopView(engine::Transform& follow, float dt) {
    LoopTrigger* loop = LoopTrigger::carrying.Get();
    Vehicle* v = myVehicle.Get();
    // The carrying loop is shared static state, so it counts only if it holds this rig's own
    // vehicle.
    const bool carried = loop && v && loop->vehicle.Get() == v;
    // Goes on after the hand-over until the blend has run out; only then does the plain chase take
    // over.
    if (!carried && !wasCarried && loopBlend <= 0) return false;
    engine::Transform& rig = GetTransform();
    // The chase's own pose, under the blend.
    if (loopBlend > 0) {
        // Last frame left the blended pose on the rig. Without this, Follow would ease from the
        // blended pose and the loop view would leak into the chase.
        rig.SetPosition(chasePosition);
        rig.SetRotation(chaseRotation);
    }
    if (carried) {
        // Copied while the loop is carrying, because the blend back still needs them once the
        // carrying loop is gone.
        loopOrigin = loop->GetTransform().Position();
        loopRotation = loop->GetTransform().Rotation();
        loopEye = loop->viewPoint;
        loopCentre = loop->Centre();
        // Far enough out to the side for the whole loop to fit the picture whichever way the
        // screen is held (a portrait screen's narrow width needs more).
        if (engine::render::Camera* cam = drivingCamera.Get()) {
            const float halfHeight = glm::radians(std::clamp(cam->fieldOfView, 10.0f, 150.0f)) * 0.5f;
            // With a 60 degree view the half height is 30 degrees. At aspect 0.5 the half width is
            // only about 16, so the narrower angle doubles the distance needed: a radius plus
            // margin of 10 asks for about 35 units instead of 17.
            const float halfWidth = std::atan(std::tan(halfHeight) * std::max(0.1f, cam->Aspect()));
            const float fit = (loop->radius + kLoopViewMargin) / std::tan(std::min(halfHeight, halfWidth)) + loop->laneOffset;
            // Only pushes the eye further out, on the side it is already on. It starts from the
            // loop's own view point each frame, so the push does not build up.
            if (std::abs(loopEye.x) < fit) loopEye.x = loopEye.x < 0 ? -fit : fit;
        }
        if (loop->OnTheLeadIn()) Follow(follow, dt);
        loopBlend = loop->ViewWeight();
        wasCarried = true;
    } else {
        // Only the first frame after the hand-over jumps behind the vehicle; the blend is still
        // high then and hides it. Later frames chase as usual underneath.
        if (wasCarried) PlaceBehind(follow);
        else Follow(follow, dt);
        wasCarried = false;
        // Falls in a straight line, so a full blend takes kLoopViewOut seconds to clear.
        loopBlend = std::max(0.0f, loopBlend - dt / kLoopViewOut);
    }
    // Saved before the blend is laid on top, for the restore at the start of the next frame.
    chasePosition = rig.Position();
    chaseRotation = rig.Rotation();
    // In the loop's space the rig first swings out to the side and up, then comes forward:
    // straight there, it would pass through the loop's descending half, and lower down look
    // through its foot at the vehicle on the lead-in.
    auto ease = [](float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    // The sideways move uses the first half of the blend and the forward move the second. At 0.25
    // side is 0.5 and along is 0; at 0.5 side is complete and along still 0; at 0.75 along is 0.5.
    const float side = ease(2 * loopBlend), along = ease(2 * loopBlend - 1), w = ease(loopBlend);
    glm::vec3 from = glm::inverse(loopRotation) * (chasePosition - loopOrigin);
    glm::vec3 eye{from.x + (loopEye.x - from.x) * side, from.y + (loopEye.y - from.y) * side, from.z + (loopEye.z - from.z) * along};
    rig.SetPosition(loopOrigin + loopRotation * eye);
    // Turned part way to the loop's middle: a steadier view with the whole loop in it.
    glm::vec3 car = follow.Position();
    // At full blend the aim is 60 percent of the way from the vehicle to the centre. At zero it is
    // the vehicle itself, the same aim as Follow, so the change between the two does not jump.
    rig.LookAt(car + (loopCentre - car) * (0.6f * w));
    return true;
}

bool CameraManager::Landscape() const {
    GameManager* m = GameManager::instance.Get();
    // Without a run manager the view counts as landscape. Value 5 does too, whereas
    // CheckOrientation raises the target only for 3 and 4.
    int o = m ? m->orientation : 3;
    return o == 3 || o == 4 || o == 5;
}

void CameraManager::CheckOrientation() {
    engine::Transform* t = target.Get();
    if (!t) return;
    GameManager* m = GameManager::instance.Get();
    bool landscape = m && (m->orientation == 3 || m->orientation == 4);
    // Set from the stored base rather than added to the present position, so repeated calls do not
    // pile up the offset.
    t->SetLocalPosition(startLocalTargetPosition + (landscape ? landscapeOffsetVector : glm::vec3(0)));
}

int CameraManager::GetStateIndex() const {
    for (size_t i = 0; i < stateSettings.size(); ++i)
        if (stateSettings[i].state == currentState) return static_cast<int>(i);
    // A state without settings falls back to the first entry. An empty list gives 0 as well, so
    // callers test for that before indexing.
    return 0;
}

// Only Crashed, CliffZone and Replay hold. Any other state is worked out again from the vehicle,
// or from a running replay, before this returns.
void CameraManager::SetState(CameraState state) {
    currentState = state;
    CheckState();
}

void CameraManager::CheckState() {
    // These states end the automatic choice: from here on the distance and field of view are no
    // longer updated.
    if (currentState == Crashed || currentState == CliffZone || currentState == Replay) return;
    // A watched replay is seen through the crash camera from its first frame.
    if (GruvelReplayManager::PlayingReplay(false)) {
        currentState = Replay;
        // This call replaces Replay with Crashed, so the next frame leaves at the check above and
        // the switch is made once.
        CrashedState();
        return;
    }
    Vehicle* v = myVehicle.Get();
    currentState = v && v->Airborne() ? Airborne : Grounded;
    // The shake runs only while the wheels are down.
    if (CameraNoise* n = mainCamNoise.Get()) n->SetEnabled(currentState == Grounded);
    float dt = engine::Time::deltaTime;
    if (currentState == lastState) {
        if (distanceLerp < 1) distanceLerp = std::min(1.0f, distanceLerp + dt * distanceLerpRate);
    } else {
        currentStateIndex = GetStateIndex();
        lastState = currentState;
        // A change of state starts the blend again from near zero, so the distance leaves its old
        // value gently.
        distanceLerp = dt * distanceLerpRate;
    }
    if (stateSettings.empty()) return;
    const CameraSettings& s = stateSettings[static_cast<size_t>(std::clamp(currentStateIndex, 0, static_cast<int>(stateSettings.size()) - 1))];
    bool landscape = Landscape();
    for (auto* cam : {drivingCamera.Get(), cockpitCamera.Get()})
        if (cam) cam->fieldOfView = landscape ? s.landscapeFOV : s.portraitFOV;
    // The weight is a share of the remaining gap and itself grows to 1. With 0.01 added per frame,
    // going from 8 to 10 gives 8.02, then about 8.06, and the gap closes fully once the weight
    // reaches 1.
    distance += ((landscape ? s.landscapeDistance : s.portraitDistance) - distance) * std::clamp(distanceLerp, 0.0f, 1.0f);
}

// Height, sideways position and yaw each ease by rate times dt of the remaining gap, while the
// position along z is locked to the target. The shares are clamped to 1 so that a long frame
// cannot overshoot.
void CameraManager::Follow(engine::Transform& follow, float dt) {
    glm::vec3 wanted = follow.Position();
    float wantedYaw = follow.EulerAngles().y;
    engine::Transform& rig = GetTransform();
    glm::vec3 cur = rig.Position();
    float curYaw = rig.EulerAngles().y;
    // Takes the short way round: from 350 to 10 degrees is a turn of +20, not -340.
    if (vrcam) curYaw = 0;
    else curYaw += engine::Maths::DeltaAngle(curYaw, wantedYaw) * std::clamp(rotationDamping * dt, 0.0f, 1.0f);
    // During a head start the height catches up four times as fast.
    float k = GameManager::HeadStartNow > 0 ? 4.0f : 1.0f;
    float curHeight = cur.y + (wanted.y + height - cur.y) * std::clamp(heightDamping * k * dt, 0.0f, 1.0f);
    float curX = cur.x + (wanted.x - cur.x) * std::clamp(horizontalRate * dt, 0.0f, 1.0f);
    glm::vec3 f = engine::EulerToQuat({0, curYaw, 0}) * glm::vec3(0, 0, 1);
    // The yaw changes only how far back the rig sits, not its x: at yaw 0 it trails by the whole
    // distance, at 60 degrees by half of it.
    rig.SetPosition({curX, curHeight, wanted.z - f.z * distance});
    // The yaw read at the start of the next frame is the one this look-at leaves, not the damped
    // value above.
    rig.LookAt(wanted);
}

void CameraManager::LateUpdate() {
    // Runs first because the settings index and the distance used below come from it.
    CheckState();
    if (engine::render::Camera* cam = activeCamera.Get()) {
        HUDManager::Screen s = HUDManager::CurrentScreen();
        bool ownScene = s == HUDManager::VehicleTrial || s == HUDManager::PresentCollect || s == HUDManager::GiftCollect ||
                        s == HUDManager::Prize || s == HUDManager::ShopPanel;
        // Worked out again every frame, so the camera comes back by itself when such a screen
        // closes.
        cam->SetEnabled(!ownScene);
    }
    float dt = engine::Time::deltaTime;
    Vehicle* v = myVehicle.Get();
    if (v && (v->crashed || v->cliffed)) {
        // A rig without a crash camera keeps the chase camera on the thrown rider.
        Driver* d = v->myDriver.Get();
        engine::Rigidbody* chest = d ? d->mainBody.Get() : nullptr;
        if (currentState == Crashed && !crashCamera && chest) {
            Follow(chest->GetTransform(), dt);
        } else if (engine::Transform* t = target.Get()) {
            // The rig stands still and only turns, so after a cliff fall it watches the vehicle
            // drop away.
            GetTransform().LookAt(t->Position());
        }
        return;
    }
    engine::Transform* follow = currentTarget.Get();
    if (!follow) return;
    if (!stateSettings.empty()) {
        const CameraSettings& s = stateSettings[static_cast<size_t>(std::clamp(currentStateIndex, 0, static_cast<int>(stateSettings.size()) - 1))];
        // The copy has to come before UpdateTransition, which may zero the dampings for the frame;
        // copying them again next frame undoes that. Without doTrack the roll transition does not
        // run either.
        if (s.doTrack) {
            height = Landscape() ? s.landscapeHeight : s.portraitHeight;
            heightDamping = s.heightDamping;
            rotationDamping = s.rotationDamping;
            horizontalRate = s.horizontalRate;
            UpdateTransition(dt);
        }
    }
    if (LoopView(*follow, dt)) return;
    Follow(*follow, dt);
}

void CameraManager::UpdateTransition(float dt) {
    engine::Transform* follow = currentTarget.Get();
    engine::Transform* com = vehicleCOM.Get();
    engine::Transform* camTarget = target.Get();
    if (!follow || !com || !camTarget) return;
    if (!transitioning) {
        // Starts when the roll flag and the present goal disagree. A blend under way is finished
        // before the opposite one can begin.
        bool start = FlipCarTrigger::inRoll ? !targetIsCOM : targetIsCOM;
        if (!start) return;
        // Towards the centre of mass while the ramp rolls the vehicle, back to the target after.
        transitioning = true;
        targetIsCOM = !targetIsCOM;
        transitionLerp = 0;
        engine::Transform* parent = com->Parent();
        // Moved beside the centre of mass with its world pose kept, so the start pose and the
        // goal's local pose are in the same space and nothing jumps.
        follow->SetParent(parent, true);
        transitionFromPos = follow->LocalPosition();
        transitionFromRot = follow->LocalRotation();
        if (!targetIsCOM && parent != camTarget->Parent()) {
            // The target may sit under another parent: blend in the target's parent space.
            follow->SetParent(camTarget->Parent(), true);
            transitionFromPos = follow->LocalPosition();
            transitionFromRot = follow->LocalRotation();
        }
    }
    transitionLerp += dt;
    // A duration of zero or less completes the move in the frame it starts.
    float t = transitionDuration > 0 ? std::min(1.0f, transitionLerp / transitionDuration) : 1.0f;
    t = std::max(0.0f, t);
    engine::Transform& to = targetIsCOM ? *com : *camTarget;
    glm::vec3 toPos = to.LocalPosition();
    glm::quat toRot = to.LocalRotation();
    if (t >= 1) {
        transitioning = false;
        if (!targetIsCOM) {
            // Back as a child of the target at zero offset, as in Start, so it moves with the
            // target again without further work.
            follow->SetParent(camTarget, false);
            follow->SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        } else {
            follow->SetLocalPose(toPos, toRot);
        }
        return;
    }
    if (!targetIsCOM) {
        toPos = camTarget->LocalPosition();
        toRot = camTarget->LocalRotation();
    }
    follow->SetLocalPose(transitionFromPos + (toPos - transitionFromPos) * t, glm::slerp(transitionFromRot, toRot, t));
    // LateUpdate refills both dampings each frame before calling this, so a zero set here lasts
    // only for this frame's Follow.
    if (targetIsCOM) {
        // The rig holds its height and yaw through the roll unless the ramp asks to damp them.
        if (!FlipCarTrigger::dampCamHeight) heightDamping = 0;
        if (!FlipCarTrigger::dampCamRotation) rotationDamping = 0;
    }
}

bool CameraManager::ToggleView() {
    ChangeView(!cockpit);
    // Returns the view actually in use, which stays false when there is no cockpit camera.
    return cockpit;
}

// Whatever the cockpit branch hides, the other branch must show again. CrashedState and
// CliffedState leave the cockpit without calling this and restore the head and windscreen
// themselves, so a new item has to be added there too.
void CameraManager::ChangeView(bool inCockpit) {
    cockpit = inCockpit && cockpitCamera;
    Vehicle* v = myVehicle.Get();
    Driver* d = v ? v->myDriver.Get() : nullptr;
    if (cockpit) {
        if (engine::SceneObject* o = myCameraGO.Get()) o->SetActive(false);
        if (engine::SceneObject* o = cockpitCam.Get()) o->SetActive(true);
        activeCamera = cockpitCamera;
        activeCameraTransform = cockpitCamera ? &cockpitCamera->GetTransform() : nullptr;
        if (d && d->head) d->head->Object().SetActive(false);
        if (v) v->ShowWindScreen(false);
    } else {
        if (engine::SceneObject* o = myCameraGO.Get()) o->SetActive(true);
        if (engine::SceneObject* o = cockpitCam.Get()) o->SetActive(false);
        activeCamera = drivingCamera;
        activeCameraTransform = &GetTransform();
        if (d && d->head) d->head->Object().SetActive(true);
        if (v) v->ShowWindScreen(true);
    }
    // Saves the resolved view, so asking for a missing cockpit stores 0.
    engine::Prefs::SetInt("CockpitView", cockpit ? 1 : 0);
    onCameraChanged.Raise();
}

void CameraManager::CrashedState() {
    // A cliff fall outranks a crash: one that follows it changes nothing.
    if (currentState == CliffZone) return;
    currentState = Crashed;
    // The state is recorded but the cameras are left alone in photo mode. ScreenshotModeState
    // calls this again on leaving, and the switch happens then.
    if (screenshotMode) return;
    Vehicle* v = myVehicle.Get();
    Driver* d = v ? v->myDriver.Get() : nullptr;
    if (d && d->head) d->head->Object().SetActive(true);
    if (cockpit) {
        if (engine::SceneObject* o = cockpitCam.Get()) o->SetActive(false);
        if (CameraLookAt* look = cockpitLookat.Get()) look->SetEnabled(false);
        if (DynamicFOV* fov = cockpitDynamicFOV.Get()) fov->SetEnabled(false);
        // Cleared without touching the saved preference, so the next run opens in the cockpit
        // again.
        cockpit = false;
        if (v) v->ShowWindScreen(true);
    }
    if (engine::SceneObject* o = crashCam.Get(); o && crashCamera) {
        if (engine::SceneObject* chase = myCameraGO.Get()) chase->SetActive(false);
        o->SetActive(true);
        activeCamera = crashCamera;
        activeCameraTransform = &o->GetTransform();
    } else {
        // With no crash camera the chase camera stays live, and LateUpdate moves it after the
        // rider's chest.
        if (engine::SceneObject* chase = myCameraGO.Get()) chase->SetActive(true);
        activeCamera = drivingCamera;
        activeCameraTransform = &GetTransform();
    }
    onCameraChanged.Raise();
}

void CameraManager::CliffedState() {
    // While a crash effect is active the fall does not take the cameras over.
    if (GameManager* m = GameManager::instance.Get(); m && m->currentCrashEffect() != CrashEffect::None) return;
    currentState = CliffZone;
    cockpit = false;
    if (engine::SceneObject* o = myCameraGO.Get()) o->SetActive(true);
    activeCamera = drivingCamera;
    activeCameraTransform = &GetTransform();
    if (engine::SceneObject* o = crashCam.Get()) o->SetActive(false);
    if (engine::SceneObject* o = cockpitCam.Get()) o->SetActive(false);
    Vehicle* v = myVehicle.Get();
    if (Driver* d = v ? v->myDriver.Get() : nullptr; d && d->head) d->head->Object().SetActive(true);
    if (v) v->ShowWindScreen(true);
    onCameraChanged.Raise();
}

void CameraManager::ScreenshotModeState() {
    // Flipped once per toggle event, and before the calls below, because CrashedState does nothing
    // while it is set.
    screenshotMode = !screenshotMode;
    GameManager* m = GameManager::instance.Get();
    if (m && m->screenshotMode) {
        for (auto& o : {myCameraGO, crashCam, cockpitCam})
            if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
        return;
    }
    // Leaving photo mode runs the entry step of the state the run is in now, which may have
    // changed meanwhile, and so switches the right camera back on.
    if (currentState == CliffZone) CliffedState();
    else if (currentState == Crashed) CrashedState();
    else ChangeView(cockpit);
}

void CameraNoise::Describe(engine::Fields<CameraNoise>& f) {
    f.Field("heightScale", &CameraNoise::heightScale);
    f.Field("widthScale", &CameraNoise::widthScale);
    f.Field("yfrequency", &CameraNoise::yfrequency);
    f.Field("xfrequency", &CameraNoise::xfrequency);
    f.Field("verticalNoise", &CameraNoise::verticalNoise);
    f.Field("horizontalNoise", &CameraNoise::horizontalNoise);
}

namespace {
// Runs from 0 to 1 with no slope at either end, so neighbouring noise cells join without a visible
// kink.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// Turns a grid corner into a repeatable direction and returns its dot product with the offset from
// that corner. The hash is unsigned so that wrapping, also for negative corners, is well defined.
float Gradient(int x, int y, float dx, float dy) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    float angle = static_cast<float>(h & 0xffff) / 65536.0f * 6.2831853f;
    return std::cos(angle) * dx + std::sin(angle) * dy;
}
}  // namespace

// Blends the four corner gradients of the cell around the point. On a grid corner the offset is
// zero, so the result there is exactly 0.5; the final clamp keeps it within 0 to 1.
float CameraNoise::Perlin(float x, float y) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    float u = Fade(fx), v = Fade(fy);
    float a = Gradient(x0, y0, fx, fy), b = Gradient(x0 + 1, y0, fx - 1, fy);
    float c = Gradient(x0, y0 + 1, fx, fy - 1), d = Gradient(x0 + 1, y0 + 1, fx - 1, fy - 1);
    float value = (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
    return std::clamp(value * 0.7071f + 0.5f, 0.0f, 1.0f);
}

void CameraNoise::Update() {
    engine::Transform& t = GetTransform();
    glm::vec3 p = t.LocalPosition();
    float time = static_cast<float>(engine::Time::time);
    // Replaces the local height instead of adding to it, so the offset swings about half of
    // heightScale rather than about zero. Both axes sample the same row of noise, and equal
    // frequencies would move them in step.
    if (verticalNoise) p.y = heightScale * Perlin(time * yfrequency, 0);
    if (horizontalNoise) p.x = widthScale * Perlin(time * xfrequency, 0);
    t.SetLocalPosition(p);
}

}  // namespace vg
