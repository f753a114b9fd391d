/*
 * Small scene components that move, turn or scale objects frame by frame. Some run on their own
 * clock, such as spinning, bobbing and walking a path; others tie one transform to another, aim at
 * it or stretch towards it. Followers mostly act in LateUpdate, to read positions after the Update
 * calls of the same frame have changed them. Most references may be empty: the component then
 * skips its work, and those that also hold a name keep searching for the object. Springy alone
 * spans the physics step as well, pushing a detached mass in FixedUpdate and tilting its mesh in
 * LateUpdate.
 */
#include "world/Motion.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtx/vector_angle.hpp>

#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::Rotator, "Rotator");
ENGINE_REGISTER_COMPONENT(vg::OscillatingMover, "OscillatingMover");
ENGINE_REGISTER_COMPONENT(vg::Lookat, "Lookat");
ENGINE_REGISTER_COMPONENT(vg::ScalingLengthLookAt, "ScalingLengthLookAt");
ENGINE_REGISTER_COMPONENT(vg::OffsetFromOtherTransform, "OffsetFromOtherTransform");
ENGINE_REGISTER_COMPONENT(vg::CopyTransform, "CopyTransform");
ENGINE_REGISTER_COMPONENT(vg::SetTransformPosition, "SetTransformPosition");
ENGINE_REGISTER_COMPONENT(vg::SetObjectTransform, "SetObjectTransform");
ENGINE_REGISTER_COMPONENT(vg::PathWalker, "PathWalker");
ENGINE_REGISTER_COMPONENT(vg::BoundedParticleSystem, "BoundedParticleSystem");
ENGINE_REGISTER_COMPONENT(vg::Springy, "Springy");

namespace {

// Turns `current` toward `target` by at most `maxDegrees`.
glm::quat RotateTowards(const glm::quat& current, const glm::quat& target, float maxDegrees) {
    // A rotation and its negated quaternion are the same orientation, so the angle may come out as
    // the long way round; 350 degrees is folded to 10.
    float angle = glm::degrees(glm::angle(glm::normalize(glm::inverse(current) * target)));
    if (angle > 180) angle = 360 - angle;
    if (angle <= maxDegrees || angle < 1e-4f) return target;
    // The fraction of the arc covered by the step: 90 degrees apart with a limit of 30 gives 1/3.
    // The test above has already ruled out an angle near zero as divisor.
    return glm::slerp(current, target, maxDegrees / angle);
}

// Builds the rotation whose +Z axis points along `forward`. A vector of almost no length cannot be
// normalised, so it gives the identity.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    if (glm::length(forward) < 1e-6f) return glm::quat(1, 0, 0, 0);
    return glm::quatLookAtLH(glm::normalize(forward), up);
}

}  // namespace

// ---------------------------------------------------------------- Rotator

void Rotator::Describe(engine::Fields<Rotator>& f) {
    f.Field("xRotationSpeed", &Rotator::xRotationSpeed);
    f.Field("yRotationSpeed", &Rotator::yRotationSpeed);
    f.Field("zRotationSpeed", &Rotator::zRotationSpeed);
    f.Field("useUnscaledTime", &Rotator::useUnscaledTime);
}

// Speeds are per second: 90 with a frame of 0.02 s turns by 1.8. The unscaled clock keeps the spin
// independent of the time scale.
void Rotator::Update() {
    float dt = useUnscaledTime ? engine::Time::unscaledDeltaTime : engine::Time::smoothDeltaTime;
    GetTransform().Rotate(glm::vec3(xRotationSpeed, yRotationSpeed, zRotationSpeed) * dt);
}

// ---------------------------------------------------------------- OscillatingMover

void OscillatingMover::Describe(engine::Fields<OscillatingMover>& f) {
    f.Field("speed", &OscillatingMover::speed);
    f.Field("height", &OscillatingMover::height);
    f.Field("phase", &OscillatingMover::phase);
    f.Field("randomPhase", &OscillatingMover::randomPhase);
    f.Field("posOffset", &OscillatingMover::posOffset);
    f.Field("applyToScale", &OscillatingMover::applyToScale);
    f.Field("useLocalSpace", &OscillatingMover::useLocalSpace);
    f.Field("useUnscaledTime", &OscillatingMover::useUnscaledTime);
}

void OscillatingMover::Start() {
    // Replaces the configured phase, so that copies of one object do not swing in step.
    if (randomPhase) phase = engine::Random::Value();
}

// The wave runs between -height/2 and +height/2, and a full cycle takes 2/speed seconds. With
// speed 1, height 2 and phase 0 it is at +1 after 0.5 s and at -1 after 1.5 s; a phase of 1 shifts
// it by half a cycle. The sine is worked out in double so that a long running time does not make
// the motion coarse.
void OscillatingMover::LateUpdate() {
    double t = useUnscaledTime ? engine::Time::unscaledTime : engine::Time::time;
    float b = static_cast<float>(std::sin((t * speed + phase) * glm::pi<double>())) * height * 0.5f;
    engine::Transform& tr = GetTransform();
    if (applyToScale) {
        // Here posOffset is the resting scale: 1 on each axis with height 0.2 swings between 0.9
        // and 1.1. At 0 the object would shrink through nothing and turn inside out.
        tr.SetLocalScale(glm::vec3(b) + posOffset);
    } else if (useLocalSpace) {
        glm::vec3 p = tr.LocalPosition();
        // The wave replaces y instead of adding to it, so the height the object was placed at is
        // lost and posOffset.y is the middle of the swing.
        tr.SetLocalPosition(glm::vec3(p.x, b, p.z) + posOffset);
    } else {
        glm::vec3 p = tr.Position();
        tr.SetPosition(glm::vec3(p.x, b, p.z) + posOffset);
    }
}

// ---------------------------------------------------------------- look-at pieces

void Lookat::Describe(engine::Fields<Lookat>& f) {
    f.Field("target", &Lookat::target);
    f.Field("useOffset", &Lookat::useOffset);
    f.Field("offset", &Lookat::offset);
}

// Aims at once on enabling, without waiting for the first LateUpdate.
void Lookat::OnEnable() { Look(); }
void Lookat::LateUpdate() { Look(); }

void Lookat::Look() {
    engine::Transform* t = target.Get();
    if (!t) return;
    // The offset is added in world axes and does not turn with the target.
    GetTransform().LookAt(t->Position() + (useOffset ? offset : glm::vec3(0)));
}

void ScalingLengthLookAt::Describe(engine::Fields<ScalingLengthLookAt>& f) {
    f.Field("target", &ScalingLengthLookAt::target);
    f.Field("anchor", &ScalingLengthLookAt::anchor);
    f.Field("useParentUp", &ScalingLengthLookAt::useParentUp);
    f.Field("scale", &ScalingLengthLookAt::scale);
    f.Field("widthScale", &ScalingLengthLookAt::widthScale);
    f.Field("heightScale", &ScalingLengthLookAt::heightScale);
    f.Field("lengthScale", &ScalingLengthLookAt::lengthScale);
}

// Without a target there is nothing to stretch towards, so the whole object is switched off, not
// just this component. The width and height set here hold even when `scale` is off.
void ScalingLengthLookAt::Awake() {
    if (!target) Owner().SetActive(false);
    GetTransform().SetLocalScale({widthScale, heightScale, 1});
}

void ScalingLengthLookAt::LateUpdate() {
    engine::Transform* t = target.Get();
    if (!t) return;
    engine::Transform& self = GetTransform();
    // Moving to the anchor comes first, because both the aim and the length below are measured
    // from the new position.
    if (engine::Transform* a = anchor.Get()) self.SetPosition(a->Position());
    glm::vec3 up{0, 1, 0};
    if (useParentUp)
        if (engine::Transform* parent = self.Parent()) up = parent->Forward();
    self.LookAt(t->Position(), up);
    // Length lies along Z, the axis LookAt points at the target: a distance of 4 with lengthScale
    // 0.5 gives a Z scale of 2.
    if (scale) self.SetLocalScale({widthScale, heightScale, glm::distance(self.Position(), t->Position()) * lengthScale});
}

// ---------------------------------------------------------------- followers

void OffsetFromOtherTransform::Describe(engine::Fields<OffsetFromOtherTransform>& f) {
    f.Field("otherName", &OffsetFromOtherTransform::otherName);
    f.Field("offset", &OffsetFromOtherTransform::offset);
}

void OffsetFromOtherTransform::Start() {
    if (!otherName.empty()) other = engine::SceneObject::FindByName(otherName);
}

// While the other object is unknown, each frame tries the name again, which covers objects that
// appear later. Following starts on the frame after it is found. The offset is in world axes.
void OffsetFromOtherTransform::Update() {
    if (!other) {
        if (!otherName.empty()) other = engine::SceneObject::FindByName(otherName);
        return;
    }
    GetTransform().SetPosition(other->GetTransform().Position() + offset);
}

void CopyTransform::Describe(engine::Fields<CopyTransform>& f) {
    f.Field("target", &CopyTransform::target);
    f.Field("targetName", &CopyTransform::targetName);
    f.Field("offset", &CopyTransform::offset);
    f.Field("copyPosition", &CopyTransform::copyPosition);
    f.Field("copyRotation", &CopyTransform::copyRotation);
}

// Leaves `target` as it was when the name is empty or no such object is found.
void CopyTransform::Lookup() {
    if (targetName.empty()) return;
    if (engine::SceneObject* found = engine::SceneObject::FindByName(targetName)) target = &found->GetTransform();
}

void CopyTransform::Start() {
    // A target assigned directly takes precedence over the name.
    if (!target) Lookup();
}

// A missing target costs a search by name each frame; copying begins on the frame after the search
// succeeds.
void CopyTransform::LateUpdate() {
    engine::Transform* t = target.Get();
    if (!t) {
        Lookup();
        return;
    }
    if (copyPosition) GetTransform().SetPosition(t->Position() + offset);
    if (copyRotation) GetTransform().SetRotation(t->Rotation());
}

void SetTransformPosition::Describe(engine::Fields<SetTransformPosition>& f) {
    f.Field("otherObject", &SetTransformPosition::otherObject);
}

// Pushes this object's position onto the other one, the reverse direction of CopyTransform.
void SetTransformPosition::LateUpdate() {
    if (engine::Transform* other = otherObject.Get()) other->SetPosition(GetTransform().Position());
}

void SetObjectTransform::Describe(engine::Fields<SetObjectTransform>& f) {
    f.Field("otherObject", &SetObjectTransform::otherObject);
    f.Field("setPosition", &SetObjectTransform::setPosition);
    f.Field("setRotation", &SetObjectTransform::setRotation);
    f.Field("setScale", &SetObjectTransform::setScale);
}

// The kind of transform is looked up once; LateUpdate relies on the flag.
void SetObjectTransform::Awake() { isUI = dynamic_cast<engine::RectTransform*>(&GetTransform()) != nullptr; }

void SetObjectTransform::LateUpdate() {
    engine::Transform* other = otherObject.Get();
    if (!other) return;
    engine::Transform& self = GetTransform();
    auto* rect = isUI ? dynamic_cast<engine::RectTransform*>(&self) : nullptr;
    auto* otherRect = dynamic_cast<engine::RectTransform*>(other);
    // Between two UI rectangles, position and scale together mean copying the layout: anchors,
    // anchored position and size. Local scale is not touched on this path. With just one of the
    // two flags set, or with a plain transform on either side, the branch below copies world
    // position and local scale separately.
    if (rect && otherRect && setPosition && setScale) {
        otherRect->SetAnchors(rect->AnchorMin(), rect->AnchorMax());
        otherRect->SetAnchoredPosition(rect->AnchoredPosition());
        otherRect->SetSizeDelta(rect->SizeDelta());
    } else {
        if (setPosition) other->SetPosition(self.Position());
        if (setScale) other->SetLocalScale(self.LocalScale());
    }
    if (setRotation) other->SetRotation(self.Rotation());
}

// ---------------------------------------------------------------- PathWalker

void PathWalker::Describe(engine::Fields<PathWalker>& f) {
    f.Field("path", &PathWalker::path);
    f.Field("offset", &PathWalker::offset);
    f.Field("moveSpeed", &PathWalker::moveSpeed);
    f.Field("facingSpeed", &PathWalker::facingSpeed);
}

// Remembered for OnDisable, which puts the walker back here.
void PathWalker::Awake() { startPosition = GetTransform().Position(); }

// Heads for path[index] and moves on to the next node once near enough. An empty path does nothing
// and never switches the object off.
void PathWalker::Update() {
    if (index >= static_cast<int>(path.size())) return;
    engine::Transform* node = path[index].Get();
    // An empty slot is skipped at the price of one frame.
    if (!node) {
        ++index;
        return;
    }
    engine::Transform& self = GetTransform();
    glm::vec3 target = node->Position() + offset;
    glm::vec3 p = self.Position();
    glm::vec3 d = target - p;
    float step = moveSpeed * engine::Time::deltaTime;
    float dist = glm::length(d);
    // Lands exactly on the target when the step would reach or pass it: with 0.3 left and a step
    // of 0.5 it stops at the target and does not swing back and forth around it. The second test
    // keeps d / dist away from a division by almost zero.
    p = dist <= step || dist < 1e-6f ? target : p + d / dist * step;
    self.SetPosition(p);
    glm::vec3 look = target - p;
    // After landing there is no direction left to face, so the rotation stays as it is.
    if (glm::length(look) > 1e-5f)
        self.SetRotation(RotateTowards(self.Rotation(), LookRotation(look, {0, 1, 0}), facingSpeed * engine::Time::deltaTime));
    // Within 1 unit a node counts as reached, so corners are cut slightly and the last node need
    // not be touched. After the last one the object is switched off, and nothing here writes
    // `index` after that, so the 0 set by OnDisable stands.
    if (glm::distance(p, target) < 1) {
        ++index;
        if (index >= static_cast<int>(path.size())) Owner().SetActive(false);
    }
}

// Rewinds position and index, so that the next enabling walks the path from its first node.
// Rotation is not restored.
void PathWalker::OnDisable() {
    GetTransform().SetPosition(startPosition);
    index = 0;
}

// ---------------------------------------------------------------- BoundedParticleSystem

void BoundedParticleSystem::Describe(engine::Fields<BoundedParticleSystem>&) {}

// Brings p into lo..lo+size by whole multiples of size. With lo 5 and size 10, 17 becomes 7 and 3
// becomes 13; floor, unlike truncation, handles the values below lo. The clamp catches rounding at
// the edges, and an axis without extent collapses to lo, which avoids dividing by zero.
float BoundedParticleSystem::Wrap(float p, float lo, float size) {
    if (size <= 0) return lo;
    float r = p - lo;
    return lo + std::clamp(r - size * std::floor(r / size), 0.0f, size);
}

void BoundedParticleSystem::Awake() {
    system = GetComponent<engine::render::ParticleSystem>();
    if (engine::render::ParticleSystem* ps = system.Get())
        if (particles.size() < static_cast<size_t>(ps->maxParticles)) particles.resize(ps->maxParticles);
}

void BoundedParticleSystem::LateUpdate() {
    engine::render::ParticleSystem* ps = system.Get();
    if (!ps) return;
    // maxParticles may have grown since Awake. The buffer never shrinks, so only its first n
    // entries belong to this frame.
    if (particles.size() < static_cast<size_t>(ps->maxParticles)) particles.resize(ps->maxParticles);
    size_t n = ps->GetParticles(particles);
    glm::vec3 s = ps->shapeScale;
    // The box is centred on this object and lies along the world axes, whatever the object's
    // rotation. As it moves, particles left behind on one side come in again on the opposite side.
    glm::vec3 lo = GetTransform().Position() - s * 0.5f;
    for (size_t i = 0; i < n; ++i) {
        glm::vec3& p = particles[i].position;
        for (int a = 0; a < 3; ++a) p[a] = Wrap(p[a], lo[a], s[a]);
    }
    // The loop changed only the local buffer, so the positions have to be written back.
    ps->SetParticles(particles, n);
}

// ---------------------------------------------------------------- Springy

void Springy::Describe(engine::Fields<Springy>& f) {
    f.Field("springTarget", &Springy::springTarget);
    f.Field("springMassXForm", &Springy::springMassXForm);
    f.Field("mesh", &Springy::mesh);
    f.Field("springForce", &Springy::springForce);
    f.Field("drag", &Springy::drag);
}

// Fills in references that were not assigned, by child name. The target must come first, because
// "Mass" is searched beneath it, and both searches must precede the detaching below.
void Springy::Awake() {
    engine::Transform& self = GetTransform();
    if (!springTarget) springTarget = self.Find("Target");
    if (!springMassXForm)
        if (engine::Transform* t = springTarget.Get()) springMassXForm = t->Find("Mass");
    if (!mesh) mesh = self.Find("Mesh");
    if (engine::Transform* mass = springMassXForm.Get()) {
        // Puts the mass at the rest point and stops it, so that the spring starts without a jolt.
        mass->SetPosition(self.TransformPoint({0, 1.5f, 0}));
        if (auto* body = mass->Owner().GetComponent<engine::Rigidbody>()) body->SetVelocity({0, 0, 0});
        // Freed from the hierarchy, the mass is no longer carried along with this object and can
        // lag behind it, which is what makes the spring swing.
        mass->SetParent(nullptr, true);
    }
}

// Without a GameManager the component turns itself off, and the body is never looked up. The
// target goes to the same 1.5 above the origin that Awake gave the mass, so a direct child starts
// with no stretch.
void Springy::Start() {
    if (!GameManager::instance) {
        SetEnabled(false);
        return;
    }
    if (engine::Transform* mass = springMassXForm.Get()) massBody = mass->Owner().GetComponent<engine::Rigidbody>();
    if (engine::Transform* t = springTarget.Get()) t->SetLocalPosition({0, 1.5f, 0});
}

// A damped spring: one force pulls the mass towards the target in proportion to the distance, the
// other brakes it in proportion to its velocity. A gap of 0.2 with springForce 50 pulls with 10.
void Springy::FixedUpdate() {
    GameManager* manager = GameManager::instance.Get();
    engine::Rigidbody* body = massBody.Get();
    engine::Transform* target = springTarget.Get();
    if (!manager || !manager->playerVehicle || !body || !target) return;
    engine::Transform& massXForm = body->Owner().GetTransform();
    // The forces below are given in the body's own axes, so the mass takes this object's rotation
    // before they are worked out.
    massXForm.SetRotation(GetTransform().Rotation());
    glm::vec3 d = target->InverseTransformDirection(target->Position() - massXForm.Position());
    body->AddRelativeForce(d * springForce);
    glm::vec3 v = massXForm.InverseTransformDirection(body->Velocity());
    body->AddRelativeForce(-v * drag);
}

void Springy::LateUpdate() {
    engine::Transform* m = mesh.Get();
    if (!m) return;
    engine::Transform* mass = springMassXForm.Get();
    // Outside a running game, or without a mass, the mesh does not lean: it keeps its pitch and
    // roll and takes the parent's yaw, or its own when there is no parent.
    if (!GameManager::gameStarted || GameManager::gameOver || !mass) {
        glm::vec3 e = m->EulerAngles();
        float yaw = GetTransform().Parent() ? GetTransform().Parent()->EulerAngles().y : e.y;
        m->SetEulerAngles({e.x, yaw, e.z});
        return;
    }
    glm::vec3 dir = mass->Position() - GetTransform().Position();
    // Points the mesh's +Z at the mass. At rest the mass is straight above, so Y as the up vector
    // would be parallel to the direction and leave the roll undefined; Z avoids that. When the two
    // points coincide, the last rotation is kept.
    if (glm::length(dir) > 1e-5f) m->SetRotation(LookRotation(dir, {0, 0, 1}));
}

}  // namespace vg
