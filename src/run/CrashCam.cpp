/*
 * Films the rider after a crash, and a watched replay, and holds the trigger zones that influence
 * that camera. On enable the camera is placed ahead of the rider; each late update then re-places
 * it if needed, eases it along, sets the field of view and turns it, in that order, so that zoom
 * and aim use the new position. The zones talk to it through shared state: CrashCamZone publishes
 * a position and zoom limits in static members, while CliffCamZone marks the rider or vehicle as
 * cliffed, which stops the tracking.
 */
#include "run/CrashCam.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/CameraCompanions.h"
#include "run/CameraManager.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CrashCam, "CrashCam");
ENGINE_REGISTER_COMPONENT(CrashCamZone, "CrashCamZone");
ENGINE_REGISTER_COMPONENT(CliffCamZone, "CliffCamZone");

void CrashCam::Describe(engine::Fields<CrashCam>& f) {
    f.Field("courseWidth", &CrashCam::courseWidth);
    f.Field("crashZOffset", &CrashCam::crashZOffset);
    f.Field("ghostZOffset", &CrashCam::ghostZOffset);
    f.Field("ghostXOffset", &CrashCam::ghostXOffset);
    f.Field("maxDistance", &CrashCam::maxDistance);
    f.Field("maxGhostDistance", &CrashCam::maxGhostDistance);
    f.Field("minGroundHeight", &CrashCam::minGroundHeight);
    f.Field("minGhostGroundHeight", &CrashCam::minGhostGroundHeight);
    f.Field("minTrackDistance", &CrashCam::minTrackDistance);
    f.Field("yOffset", &CrashCam::yOffset);
    f.Field("ghostYOffset", &CrashCam::ghostYOffset);
    f.Field("trackRate", &CrashCam::trackRate);
    f.Field("restedTrackRate", &CrashCam::restedTrackRate);
    f.Field("ghostTrackRate", &CrashCam::ghostTrackRate);
    f.Field("lookAtRate", &CrashCam::lookAtRate);
    f.Field("restedLookAtRate", &CrashCam::restedLookAtRate);
    f.Field("ghostLookAtRate", &CrashCam::ghostLookAtRate);
    f.Field("fovHeight", &CrashCam::fovHeight);
    f.Field("ghostFOVHeight", &CrashCam::ghostFOVHeight);
    f.Field("minFov", &CrashCam::minFov);
    f.Field("maxFov", &CrashCam::maxFov);
    f.Field("minGhostFov", &CrashCam::minGhostFov);
    f.Field("maxGhostFov", &CrashCam::maxGhostFov);
    f.Field("groundMask", &CrashCam::groundMask);
    f.Field("lineOfSightmask", &CrashCam::lineOfSightmask);
    f.Field("targetOffset", &CrashCam::targetOffset);
    f.Field("myManager", &CrashCam::myManager);
}

void CrashCam::Awake() {
    instance = this;
    cam = Owner().GetComponentInChildren<engine::render::Camera>(true);
    // A mask of 0 counts as not configured and gets the default layers; a value set through the
    // fields is kept.
    if (groundMask == 0) groundMask = engine::Layers::GetMask({"Ground"});
    if (lineOfSightmask == 0) lineOfSightmask = engine::Layers::GetMask({"Ground", "Default"});
    if (!myManager) myManager = Owner().GetComponentInParent<CameraManager>(true);
}

void CrashCam::Start() {
    // The rider is known once the rig has started at the launch.
    if (!target)
        if (Driver* d = Rider()) target = d->head;
}

void CrashCam::OnDestroy() {
    // Clears the shared reference only if it still points here, so a camera that has since taken
    // over stays registered.
    if (instance.Get() == this) instance.Reset();
}

Driver* CrashCam::Rider() const {
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    return v ? v->myDriver.Get() : nullptr;
}

bool CrashCam::Watching() const { return GruvelReplayManager::PlayingReplay(false); }

// The fallback place when no good view exists: the assigned rig, then the global one, then the
// camera's own position, which leaves it where it is.
glm::vec3 CrashCam::RigPosition() const {
    if (CameraManager* rig = myManager.Get()) return rig->GetTransform().Position();
    if (CameraManager* rig = CameraManager::instance.Get()) return rig->GetTransform().Position();
    return GetTransform().Position();
}

void CrashCam::OnEnable() {
    if (!target)
        if (Driver* d = Rider()) target = d->head;
    // The ghost limits overwrite the crash ones, so the later code reads the same fields in both
    // modes. The flag keeps this to one copy, and nothing here puts the crash values back.
    if (Watching() && !ghostValuesTaken) {
        ghostValuesTaken = true;
        minFov = minGhostFov;
        maxFov = maxGhostFov;
        minGroundHeight = minGhostGroundHeight;
        fovHeight = ghostFOVHeight;
    }
    engine::Transform* t = target.Get();
    if (!t) return;
    // Starts the aim on the rider, so the view does not sweep over from an old aim point.
    targetVector = t->Position();
    UpdatePosition(true);
    UpdateFieldOfView();
    UpdateLookatTarget();
}

void CrashCam::UpdatePosition(bool firstUpdate) {
    engine::Transform* t = target.Get();
    if (!t) return;
    const glm::vec3 rider = t->Position();
    const bool watching = Watching();
    float x = rider.x;
    // For a replay the camera stands on the other side of the road's middle: with an offset of 5,
    // a rider at x = 3 puts it at -5.
    if (watching) x = rider.x > 0 ? -ghostXOffset : ghostXOffset;
    x = std::clamp(x, -courseWidth, courseWidth);
    float y = rider.y;
    float z = rider.z + (watching ? ghostZOffset : crashZOffset);
    // The sight line ends 20 ahead of the rider at the rider's height, whatever offset is used for
    // the camera itself.
    bool blocked = engine::Physics::Linecast(rider, {x, y, rider.z + 20}, nullptr, lineOfSightmask, engine::QueryTriggerInteraction::Ignore);
    engine::Transform& me = GetTransform();
    // Here the ground is not probed: the camera takes the rider's height, or the rig's place when
    // the view is blocked.
    if (watching || firstUpdate) {
        me.SetPosition(blocked ? RigPosition() : glm::vec3(x, y, z));
        return;
    }
    Driver* d = Rider();
    // A rested rider is filmed from ahead even when the sight line is blocked.
    if (!blocked || (d && d->rested)) {
        engine::RaycastHit hit;
        // Sets the height from the road below: ground at 10 with a minimum of 5 gives 10 + 5 + 3 =
        // 18. If the ray finds no ground, the rider's height stays.
        if (engine::Physics::Raycast({x, y, z}, {0, -1, 0}, &hit, 250, groundMask, engine::QueryTriggerInteraction::Ignore))
            y = hit.point.y + minGroundHeight + 3;
        me.SetPosition({x, y, z});
    } else {
        me.SetPosition(RigPosition());
    }
}

void CrashCam::UpdateTrackPos() {
    engine::Transform* t = target.Get();
    if (!t) return;
    const glm::vec3 rider = t->Position();
    const bool watching = Watching();
    // The goal lies behind the rider in z although the camera is placed ahead, so it drifts back
    // towards and past the rider between placements.
    glm::vec3 goal{rider.x, rider.y + (watching ? ghostYOffset : yOffset), rider.z - minTrackDistance};
    Driver* d = Rider();
    float r = watching ? ghostTrackRate : (d && d->starsCreated ? restedTrackRate : trackRate);
    engine::Transform& me = GetTransform();
    glm::vec3 p = me.Position();
    // Covers a share of the remaining way each frame: rate 1 at 0.02 s moves 2 percent. The clamp
    // stops a long frame from overshooting the goal.
    p += (goal - p) * std::clamp(r * engine::Time::deltaTime, 0.0f, 1.0f);
    engine::RaycastHit hit;
    // Keeps the minimum height: ground at 10 only 3 below the camera lifts it to 15 when the
    // minimum is 5. With no ground within 250 below, the camera goes to the rig.
    if (engine::Physics::Raycast(p, {0, -1, 0}, &hit, 250, groundMask, engine::QueryTriggerInteraction::Ignore)) {
        if (hit.distance < minGroundHeight) p.y = hit.point.y + minGroundHeight;
        me.SetPosition(p);
    } else {
        me.SetPosition(RigPosition());
    }
}

void CrashCam::UpdateFieldOfView() {
    engine::Transform* t = target.Get();
    engine::render::Camera* c = cam.Get();
    if (!t || !c) return;
    const engine::Transform& me = c->GetTransform();
    // Distance is measured along the viewing direction, so a sideways offset does not change the
    // zoom.
    float d = glm::dot(t->Position() - me.Position(), me.Forward());
    bool zone = CrashCamZone::inCrashCamZone;
    c->fieldOfView = DynamicFOV::FieldOfView(fovHeight, d, zone ? CrashCamZone::sMinFOV : minFov, zone ? CrashCamZone::sMaxFOV : maxFov);
}

void CrashCam::UpdateLookatTarget() {
    engine::Transform* t = target.Get();
    if (!t) return;
    Driver* d = Rider();
    float r = Watching() ? ghostLookAtRate : (d && d->starsCreated ? restedLookAtRate : lookAtRate);
    // Eases the aim point itself, so quick tumbling of the rider does not shake the view; rate 5
    // at 0.02 s closes 10 percent of the gap.
    targetVector += (t->Position() + targetOffset - targetVector) * std::clamp(r * engine::Time::deltaTime, 0.0f, 1.0f);
    glm::vec3 d2 = targetVector - GetTransform().Position();
    // An aim point at the camera's own position gives no direction to turn to, so the old rotation
    // stays.
    if (glm::dot(d2, d2) > 1e-8f) GetTransform().LookAt(targetVector);
}

void CrashCam::LateUpdate() {
    engine::Transform* t = target.Get();
    if (!t) return;
    const bool watching = Watching();
    const float D = watching ? maxGhostDistance : maxDistance;
    const double now = engine::Time::time;
    engine::Transform& me = GetTransform();
    // The sight test rests for a second after a re-placement, which stops the camera from jumping
    // every frame behind cover. The distance test below has no such pause.
    bool blocked = now - lastTransition > 1.0 &&
                   engine::Physics::Linecast(me.Position(), t->Position(), nullptr, lineOfSightmask, engine::QueryTriggerInteraction::Ignore);
    Driver* d = Rider();
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    bool overCliff = (d && d->cliffed) || (v && v->cliffed);
    // A zone's position takes precedence over re-placement. Otherwise, with a limit of 50, a rider
    // at z = 160 and a camera at 105 are 55 apart, and the camera is placed ahead again.
    if (CrashCamZone::inCrashCamZone) {
        me.SetPosition(CrashCamZone::crashCamPos);
    } else if ((blocked || t->Position().z - me.Position().z > D) && !(d && d->cliffed)) {
        lastTransition = now;
        // Passing blocked as firstUpdate means a lost view skips the ground probe, while a rider
        // who got too far ahead has the height taken from the road.
        UpdatePosition(blocked);
    }
    // Once the rider or the vehicle is over a cliff, the camera stops following the fall and only
    // zooms and turns.
    if (!overCliff) UpdateTrackPos();
    UpdateFieldOfView();
    UpdateLookatTarget();
}

// ---- CrashCamZone ----

void CrashCamZone::Describe(engine::Fields<CrashCamZone>& f) {
    f.Field("minFOV", &CrashCamZone::minFOV);
    f.Field("maxFOV", &CrashCamZone::maxFOV);
}

void CrashCamZone::OnEnable() {
    if (engine::SceneObject* o = Owner().FindChild("CamXForm")) camXForm = &o->GetTransform();
    // The flag is static and outlives a zone, so a value left from before is cleared here.
    inCrashCamZone = false;
}

void CrashCamZone::OnDisable() {
    // Only the zone that was entered may clear the shared flag; disabling another zone leaves it
    // set.
    if (iAmActive) inCrashCamZone = false;
    iAmActive = false;
}

void CrashCamZone::Publish() {
    engine::Transform* x = camXForm.Get();
    if (!x) return;
    crashCamPos = x->Position();
    crashCamRot = x->Rotation();
    sMinFOV = minFOV;
    sMaxFOV = maxFOV;
}

void CrashCamZone::OnTriggerEnter(engine::Collider& other) {
    // Looks at the root object, so any collider of the vehicle or the rider counts. Ghosts are
    // ignored because the camera does not follow their crash.
    engine::SceneObject* root = other.Owner().Root();
    Vehicle* v = root ? root->GetComponent<Vehicle>() : nullptr;
    Driver* d = root ? root->GetComponent<Driver>() : nullptr;
    if ((v && v->bGhost) || (d && d->isGhost)) return;
    if (!v && !d) return;
    inCrashCamZone = true;
    iAmActive = true;
    Publish();
}

void CrashCamZone::Update() {
    // Publishes again each frame, so a moving CamXForm or changed limits reach the camera while
    // the zone is active.
    if (iAmActive) Publish();
}

void CrashCamZone::OnTriggerExit(engine::Collider&) {
    inCrashCamZone = false;
    iAmActive = false;
}

// ---- CliffCamZone ----

void CliffCamZone::Describe(engine::Fields<CliffCamZone>&) {}

void CliffCamZone::Awake() {
    // The layer numbers are shared by all cliff zones, so they are looked up only while both are
    // unset.
    if (vehicleLayer == -1 && driverLayer == -1) {
        vehicleLayer = engine::Layers::NameToLayer("Vehicle");
        driverLayer = engine::Layers::NameToLayer("Driver");
    }
}

void CliffCamZone::OnTriggerEnter(engine::Collider& other) {
    int layer = other.Owner().Layer();
    // The check for a non-negative number keeps an unresolved layer from matching. The rider is
    // only marked, while the vehicle runs its own Cliffed handling.
    if (layer == driverLayer && driverLayer >= 0) {
        if (Driver* d = other.Owner().GetComponentInParent<Driver>(true)) d->cliffed = true;
    } else if (layer == vehicleLayer && vehicleLayer >= 0) {
        if (Vehicle* v = other.Owner().GetComponentInParent<Vehicle>(true)) v->Cliffed();
    }
}

}  // namespace vg
