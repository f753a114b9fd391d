/*
 * Drives a rider's visible reactions: the face shown, the head's look at a target, the arms' reach
 * for their anchors and the sound of the dizzy stars. The head and arm parts write their rotations
 * in LateUpdate, while the stars move in Update. Head tracking and the star sound also watch the
 * global game state, and each ends by itself.
 */
#include "run/looks/DriverLooks.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "data/GameData.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Cutscene.h"
#include "run/GameManager.h"
#include "screens/run/HUDManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(DriverHead, "DriverHead");
ENGINE_REGISTER_COMPONENT(DriverHeadLook, "DriverHeadLook");
ENGINE_REGISTER_COMPONENT(ArmIK, "ArmIK");
ENGINE_REGISTER_COMPONENT(DizzyStars, "DizzyStars");

// ---------------------------------------------------------------- DriverHead

void DriverHead::Describe(engine::Fields<DriverHead>&) {}

void DriverHead::Awake() { FindFaces(); }

void DriverHead::FindFaces() {
    // Set even if some faces are missing: the search is not repeated, and empty entries are
    // skipped later.
    found = true;
    for (size_t i = 0; i < faces.size(); ++i)
        if (engine::SceneObject* f = Owner().FindChild(kFaceNames[i])) faces[i] = f;
}

void DriverHead::ChangeExpression(Expression e) {
    if (!found) FindFaces();
    // An out-of-range value keeps the face already showing.
    if (e < Happy || e > Relief) return;
    for (size_t i = 0; i < faces.size(); ++i)
        if (engine::SceneObject* f = faces[i].Get()) f->SetActive(static_cast<int>(i) == e);
    currentExpression = e;
}

DriverHead* DriverHead::Of(engine::SceneObject& rider) {
    if (auto* h = rider.GetComponentInChildren<DriverHead>(true)) return h;
    // A rig without the component: the head with faces gets one.
    engine::SceneObject* head = nullptr;
    // The first visited Head that has the first face as a child wins; the null test keeps later
    // matches from replacing it.
    rider.Visit([&](engine::SceneObject& o) {
        if (!head && o.Name() == "Head" && o.FindChild(kFaceNames[0])) head = &o;
    });
    return head ? &head->AddComponent<DriverHead>() : nullptr;
}

// ---------------------------------------------------------------- DriverHeadLook

void DriverHeadLook::Describe(engine::Fields<DriverHeadLook>& f) {
    f.Field("targetName", &DriverHeadLook::targetName);
    f.Field("maxAngle", &DriverHeadLook::maxAngle);
    f.Operation("DisableHeadTracking", &DriverHeadLook::DisableHeadTracking);
}

void DriverHeadLook::Awake() {
    xForm = &GetTransform();
    startRotation = GetTransform().LocalRotation();
}

void DriverHeadLook::OnEnable() {
    if (GameData::GetDriver() != 0 || GameManager::gameStarted) {
        DisableHeadTracking();
        return;
    }
    // The subscription lives in the member, so OnDisable ends it by assigning an empty one.
    onCutscene = Cutscene::onCutSceneStarted.Subscribe([this] { DisableHeadTracking(); });
}

void DriverHeadLook::OnDisable() { onCutscene = {}; }

void DriverHeadLook::Start() {
    if (!targetName.empty())
        if (engine::SceneObject* o = engine::SceneObject::FindByName(targetName)) target = &o->GetTransform();
}

// Restores the local rotation stored in Awake before switching off, so the head does not stay
// turned.
void DriverHeadLook::DisableHeadTracking() {
    if (engine::Transform* x = xForm.Get()) x->SetLocalRotation(startRotation);
    SetEnabled(false);
}

void DriverHeadLook::LateUpdate() {
    if (GameManager::gameStarted) {
        DisableHeadTracking();
        return;
    }
    engine::Transform* t = target.Get();
    engine::Transform* x = xForm.Get();
    if (!t || !x) {
        SetEnabled(false);
        return;
    }
    // The target in the rest pose's frame: a turn of the neck (yaw) and a nod (pitch), each
    // limited, so a target behind is a glance over the shoulder.
    x->SetLocalRotation(startRotation);
    // Read after the reset, so it holds the parent's present turn but not the look applied last
    // frame.
    glm::quat rest = x->Rotation();
    glm::vec3 to = glm::inverse(rest) * (t->Position() - x->Position());
    if (glm::length(to) < 1e-4f) return;
    float limit = glm::radians(std::max(0.0f, maxAngle));
    // With maxAngle 80, a target at (1, 0, -1) in this frame gives 135 degrees, held to 80.
    float yaw = std::clamp(std::atan2(to.x, to.z), -limit, limit);
    // Measured against the horizontal distance: (0, 1, 1) gives 45 degrees, held to 35.
    float pitch = std::clamp(std::atan2(to.y, std::hypot(to.x, to.z)), -glm::radians(35.0f), glm::radians(35.0f));
    // The pitch is negated because a positive turn about +X tips +Z downwards. Yaw stands on the
    // left, so the nod's axis turns with the neck.
    x->SetRotation(rest * glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(-pitch, glm::vec3(1, 0, 0)));
}

// ---------------------------------------------------------------- ArmIK

void ArmIK::Describe(engine::Fields<ArmIK>& f) {
    f.Field("forearm", &ArmIK::forearm);
    f.Field("hand", &ArmIK::hand);
    f.Field("target", &ArmIK::target);
    f.Field("transition", &ArmIK::transition);
    f.Field("elbowAngle", &ArmIK::elbowAngle);
}

// For lengths 3 and 4 with d = 5, c = ((9 - 16 + 25) / 10) / 3 = 0.6, about 53 degrees. At d = 9
// the distance is held just under 7 and the angle is close to zero, an almost straight arm.
float ArmIK::ShoulderAngle(float upper, float lower, float d) {
    const float eps = 0.00001f;
    float b = std::max(upper, eps), a = std::max(lower, 0.0f);
    float lo = std::abs(b - a) + eps, hi = a + b - eps;
    // With a lower length near zero, lo exceeds hi by up to two eps; std::clamp needs ordered
    // bounds, hence the min and max.
    d = std::clamp(d, std::min(lo, hi), std::max(lo, hi));
    d = std::max(d, eps);
    float c = ((b * b - a * a + d * d) / (2 * d)) / b;
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// References that are already set are kept; the others are found by name, and an owner not called
// ArmLeftUpper counts as a right arm. If a joint is missing, measured stays false and the next
// Solve tries again. Lengths are world distances taken once, so later scaling is not followed.
void ArmIK::Measure() {
    if (!forearm) forearm = GetTransform().Find(Owner().Name() == "ArmLeftUpper" ? "ArmLeftLower" : "ArmRightLower");
    if (!hand && forearm) hand = forearm->Find(Owner().Name() == "ArmLeftUpper" ? "HandLeft" : "HandRight");
    if (!forearm || !hand) return;
    measured = true;
    upperArmLength = glm::distance(GetTransform().Position(), forearm->Position());
    forearmLength = glm::distance(forearm->Position(), hand->Position());
    armLength = upperArmLength + forearmLength;
}

void ArmIK::Start() { Measure(); }

namespace {
// The rotation that turns `from` onto `to` (unit or not); identity for degenerate directions.
glm::quat FromTo(glm::vec3 from, glm::vec3 to) {
    float lf = glm::length(from), lt = glm::length(to);
    if (lf < 1e-6f || lt < 1e-6f) return glm::quat(1, 0, 0, 0);
    return glm::rotation(from / lf, to / lt);
}
bool Finite(const glm::quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
}  // namespace

// Each step reads positions again after the one before, because turning the upper arm also moves
// the elbow and hand. The steps cannot be reordered.
void ArmIK::Solve() {
    if (!measured) Measure();
    engine::Transform* fore = forearm.Get();
    engine::Transform* h = hand.Get();
    engine::Transform* t = target.Get();
    if (!measured || !fore || !h || !t) return;
    engine::Transform& upper = GetTransform();
    // The pose on entry is the start of the blend and the fallback if the solved result is not
    // finite.
    glm::quat upperPose = upper.Rotation(), forePose = fore->Rotation();
    glm::vec3 shoulder = upper.Position(), goal = t->Position();

    // The upper arm points at the target, keeping its twist.
    upper.SetRotation(FromTo(fore->Position() - shoulder, goal - shoulder) * upper.Rotation());
    // It opens by the shoulder angle.
    float angle = ShoulderAngle(upperArmLength, forearmLength, glm::distance(shoulder, goal));
    // The axis is the upper arm's own forward after aiming, so it sets the plane in which the
    // elbow bends.
    upper.SetRotation(glm::angleAxis(-angle, glm::normalize(upper.Forward())) * upper.Rotation());
    // The forearm points at the target.
    glm::vec3 elbow = fore->Position();
    fore->SetRotation(FromTo(h->Position() - elbow, goal - elbow) * fore->Rotation());
    // The elbow swings about the shoulder-to-target axis.
    glm::vec3 axis = goal - shoulder;
    // Shoulder and goal lie on this axis, so the swing moves the elbow while a hand that has
    // reached the goal stays there. A zero axis cannot be normalized.
    if (glm::length(axis) > 1e-6f)
        upper.SetRotation(glm::angleAxis(glm::radians(elbowAngle), glm::normalize(axis)) * upper.Rotation());

    float k = std::clamp(transition, 0.0f, 1.0f);
    glm::quat upperSolved = upper.Rotation(), foreSolved = fore->Rotation();
    glm::quat u = glm::slerp(upperPose, upperSolved, k), f = glm::slerp(forePose, foreSolved, k);
    // The upper arm is written first: turning it carries the forearm along, and the next line then
    // sets the forearm's world rotation.
    upper.SetRotation(Finite(u) ? u : upperPose);
    fore->SetRotation(Finite(f) ? f : forePose);
    // Not blended: the hand takes the target's rotation even when transition is 0.
    h->SetRotation(t->Rotation());
}

void ArmIK::LateUpdate() { Solve(); }

// ---------------------------------------------------------------- DizzyStars

void DizzyStars::Describe(engine::Fields<DizzyStars>& f) {
    f.Field("offset", &DizzyStars::offset);
    f.Field("fadeTime", &DizzyStars::fadeTime);
}

void DizzyStars::Update() {
    if (engine::Transform* h = head.Get()) GetTransform().SetPosition(h->Position() + glm::vec3(0, offset, 0));
    HUDManager::Screen s = HUDManager::CurrentScreen();
    bool over = GameManager::gameOver || s == HUDManager::PresentCollect || s == HUDManager::GiftCollect;
    // FadeSound raises soundFaded itself, even without an audio source, so the fade is not started
    // again.
    if (over && !soundFaded) StartRoutine(FadeSound());
}

engine::Routine DizzyStars::FadeSound() {
    soundFaded = true;
    engine::AudioSource* sound = GetComponent<engine::AudioSource>();
    if (!sound) co_return;
    engine::Ref<engine::AudioSource> ref(sound);
    for (float t = 0; t < fadeTime; t += engine::Time::deltaTime) {
        // The source may be destroyed between frames, so the reference is tested after each wait.
        if (!ref) co_return;
        // The volume starts from 1 whatever it was before; with fadeTime 1 it is 0.75 at t = 0.25.
        // A fadeTime of 0 skips the loop and stops the sound directly.
        ref->volume = std::max(0.0f, 1 - t / std::max(1e-4f, fadeTime));
        co_await engine::NextFrame{};
    }
    if (ref) ref->Stop();
}

}  // namespace vg
