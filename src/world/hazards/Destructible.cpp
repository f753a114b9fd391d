/*
 * Breaks props when something hits or shoots them. A DestructibleProp detects the contact and
 * reports it to its DestructibleRoot, which signals nested roots first, then the props subscribed
 * to it, and finally switches its object off. The effects therefore come back to the prop through
 * the root's signal and not straight from the hit, so all props sharing a root break together.
 * PropEjector is separate: it throws loose bodies clear when told to.
 */
#include "world/hazards/Destructible.h"

#include <algorithm>

#include "data/GameData.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/Vehicle.h"
#include "run/abilities/Weapons.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::DestructibleRoot, "DestructibleRoot");
ENGINE_REGISTER_COMPONENT(vg::DestructibleProp, "DestructibleProp");
ENGINE_REGISTER_COMPONENT(vg::PropEjector, "PropEjector");

namespace {

engine::Transform& Topmost(engine::Transform& t) {
    engine::Transform* top = &t;
    while (top->Parent()) top = top->Parent();
    return *top;
}

}  // namespace

// ---------------------------------------------------------------- DestructibleRoot

void DestructibleRoot::Describe(engine::Fields<DestructibleRoot>&) {}

// The search starts at the parent, since starting here would find this root itself.
DestructibleRoot* DestructibleRoot::FindDestuctibleParent() const {
    engine::Transform* parent = GetTransform().Parent();
    return parent ? parent->Owner().GetComponentInParent<DestructibleRoot>(true) : nullptr;
}

void DestructibleRoot::OnEnable() {
    if (destructibleParent) return;
    DestructibleRoot* parent = FindDestuctibleParent();
    if (!parent) return;
    destructibleParent = parent;
    // Nested roots listen to the "pre" signal, so they break before the parent's own props do and
    // while the parent is still active.
    parentDestruct = parent->preDestruct.Subscribe([this](engine::Collider* other, bool blasted) { OnDestruct(other, blasted); });
    parentShot = parent->preShot.Subscribe([this](glm::vec3 direction, float force) { OnShot(direction, force); });
}

// Forgetting the parent as well as the subscriptions lets the next OnEnable search again, perhaps
// under a different parent.
void DestructibleRoot::OnDisable() {
    parentDestruct = {};
    parentShot = {};
    destructibleParent = nullptr;
}

void DestructibleRoot::OnDestruct(engine::Collider* other, bool blasted) {
    // Handlers may destroy this object, so a reference that notices this is tested after each
    // signal before any member is touched.
    engine::Ref<DestructibleRoot> self(this);
    preDestruct(other, blasted);
    if (!self) return;
    postDestruct(other, blasted);
    // Last, because the handlers above still read positions from this hierarchy.
    if (self) Owner().SetActive(false);
}

// Same order and same guards as OnDestruct, for shots.
void DestructibleRoot::OnShot(const glm::vec3& fromDirection, float force) {
    engine::Ref<DestructibleRoot> self(this);
    preShot(fromDirection, force);
    if (!self) return;
    postShot(fromDirection, force);
    if (self) Owner().SetActive(false);
}

// ---------------------------------------------------------------- DestructibleProp

void EffectsSet::Describe(engine::Fields<EffectsSet>& f) {
    f.Field("effect", &EffectsSet::effect);
    f.Field("effect_alt", &EffectsSet::effect_alt);
    f.Field("particleTint", &EffectsSet::particleTint);
    f.Field("material", &EffectsSet::material);
    f.Field("sound", &EffectsSet::sound);
    f.Field("location", &EffectsSet::location);
    f.Field("useTransformRotation", &EffectsSet::useTransformRotation);
}

void DestructibleProp::Describe(engine::Fields<DestructibleProp>& f) {
    f.Field("isTree", &DestructibleProp::isTree);
    f.Field("canStopCar", &DestructibleProp::canStopCar);
    f.Field("disableSelf", &DestructibleProp::disableSelf);
    f.Field("effects", &DestructibleProp::effects);
}

void DestructibleProp::Awake() {
    driverLayer = engine::Layers::NameToLayer("Driver");
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    projectileLayer = engine::Layers::NameToLayer("Projectile");
    hamsterBallLayer = engine::Layers::NameToLayer("HamsterBall");
    destructibleLayer = engine::Layers::NameToLayer("Destructible");
    DestructibleRoot* root = nullptr;
    // Decides how much disappears. With disableSelf the prop has a root on its own object and goes
    // alone. Otherwise it shares the nearest root above it or, failing that, one added to the
    // topmost object, and then the whole hierarchy goes.
    if (disableSelf) {
        root = GetComponent<DestructibleRoot>();
        if (!root) root = &Owner().AddComponent<DestructibleRoot>();
    } else {
        root = Owner().GetComponentInParent<DestructibleRoot>(true);
        if (!root) {
            engine::SceneObject& top = Topmost(GetTransform()).Owner();
            root = top.GetComponent<DestructibleRoot>();
            if (!root) root = &top.AddComponent<DestructibleRoot>();
        }
    }
    destructibleRoot = root;
    // Held as members: a part destroyed before its root takes its handlers with it.
    rootDestruct = root->postDestruct.Subscribe([this](engine::Collider* other, bool blasted) { OnDestruct(other, blasted); });
    rootShot = root->postShot.Subscribe([this](glm::vec3 direction, float force) { OnShot(direction, force); });
}

// Plays no effects itself: the root's postDestruct signal calls OnDestruct on each subscribed
// prop, this one included.
void DestructibleProp::Destruct(engine::Collider* other, bool blasted) {
    if (DestructibleRoot* root = destructibleRoot.Get()) root->OnDestruct(other, blasted);
    if (onDestructCallback) onDestructCallback();
}

void DestructibleProp::Shot(const glm::vec3& fromDirection, float force) {
    if (DestructibleRoot* root = destructibleRoot.Get()) root->OnShot(fromDirection, force);
    if (onShotCallback) onShotCallback();
}

// Linear falloff with a floor of 0.1. For a range of 10, distance 2.5 gives 0.75, while 9.5 would
// give 0.05 and is raised to 0.1, as is anything beyond the range.
float DestructibleProp::CalculateExplosionValue(const glm::vec3& source, const glm::vec3& target, float range) {
    float d = glm::distance(source, target);
    if (d <= range) {
        float v = 1 - d / range;
        if (v > 0.1f) return v;
    }
    return 0.1f;
}

glm::vec3 DestructibleProp::InheritedVelocity(engine::Collider* other, const glm::vec3& at, bool blasted) {
    if (blasted && other) {
        glm::vec3 from = other->GetTransform().Position();
        float f = CalculateExplosionValue(from, at, Missile::explosionRadius);
        float force = f * Missile::explosionForce;
        glm::vec3 d = at - from;
        // A blast centred exactly on the piece has no direction, so the piece goes straight up.
        glm::vec3 dir = glm::length(d) > 0.00001f ? glm::normalize(d) : glm::vec3(0);
        // The lift is always half the force, whatever the height difference, so a blast from above
        // still throws pieces upward.
        return {force * dir.x, force * 0.5f, force * dir.z};
    }
    // A hitter with no body (a bare collider) still throws the pieces up.
    glm::vec3 v{0};
    if (other)
        if (auto* body = Topmost(other->GetTransform()).Owner().GetComponentInChildren<engine::Rigidbody>(true)) v = body->Velocity();
    return v + glm::vec3(0, 3, 0);
}

void DestructibleProp::OnTriggerEnter(engine::Collider& other) {
    int layer = other.Owner().Layer();
    // A lookup of an unknown layer name can leave a negative number, which a negative layer must
    // not be allowed to match.
    if (layer < 0) return;
    if (layer == vehicleLayer) {
        // A prop that can't stop a car breaks on contact and costs the vehicle nothing.
        if (!canStopCar) {
            Destruct(&other, false);
            return;
        }
        Vehicle* vehicle = other.Owner().GetComponentInParent<Vehicle>(true);
        if (!vehicle) {
            Destruct(&other, false);
            return;
        }
        if (!vehicle->CouldSurviveHit()) {
            // The prop stays standing here and OnDestruct doesn't run, so the tree is counted at
            // this point instead.
            if (isTree) GameData::HitTree();
            return;  // the crash is the vehicle's business
        }
        // The vehicle pays for the hit before the prop breaks. The contact is placed one unit
        // above the prop's origin.
        vehicle->TakeHit(GetTransform().Position() + glm::vec3(0, 1, 0));
        Destruct(&other, false);
    } else if (layer == projectileLayer) {
        // Passing true marks a blast, so the pieces fly away from the projectile instead of taking
        // on its velocity.
        Destruct(&other, true);
    } else if (layer == driverLayer) {
        // A driver breaks only the props that wouldn't stop a car.
        if (!canStopCar) Destruct(&other, false);
    } else if (layer == hamsterBallLayer || layer == destructibleLayer) {
        Destruct(&other, false);
    }
}

void DestructibleProp::OnDestruct(engine::Collider* other, bool blasted) {
    for (const EffectsSet& set : effects) {
        engine::Transform* at = set.location.Get();
        // A set without a location plays at the prop itself.
        if (!at) at = &GetTransform();
        glm::quat rotation = set.useTransformRotation ? glm::quat(1, 0, 0, 0) : at->Rotation();
        glm::vec3 velocity = InheritedVelocity(other, at->Position(), blasted);
        engine::render::ParticleSystem* ps = nullptr;
        // effect_alt takes precedence over the enum effect. With neither there are no particles,
        // but the sound can still play.
        if (set.effect_alt)
            ps = FXManager::CreateFX(set.effect_alt.get(), at->Position(), rotation, velocity, true);
        else if (set.effect != FXManager::FXType::None)
            ps = FXManager::CreateFX(set.effect, at->Position(), rotation, velocity);
        if (ps) {
            // Here the tint replaces the effect's own colour, while OnShot multiplies the two.
            ps->startColor = engine::render::ColorRange(set.particleTint);
            if (set.material) ps->materials = {set.material};
        }
        if (set.sound != AudioManager::SoundType::None) AudioManager::PlaySoundEffect(set.sound, true, false, at);
    }
    if (isTree) GameData::HitTree();
    // Runs once for each prop, so a root with three props reports three.
    onDestructibleCounted(GetTransform());
}

void DestructibleProp::OnShot(const glm::vec3& fromDirection, float force) {
    for (const EffectsSet& set : effects) {
        engine::Transform* at = set.location.Get();
        if (!at) at = &GetTransform();
        glm::quat rotation = set.useTransformRotation ? glm::quat(1, 0, 0, 0) : at->Rotation();
        engine::render::ParticleSystem* ps = nullptr;
        if (set.effect_alt)
            ps = FXManager::CreateFX(set.effect_alt.get(), at->Position(), rotation);
        else if (set.effect != FXManager::FXType::None)
            ps = FXManager::CreateFX(set.effect, at->Position(), rotation);
        if (ps) {
            engine::Color c = ps->startColor.min, t = set.particleTint;
            // Multiplied channel by channel: 0.8 in the effect and 0.5 in the tint give 0.4, and a
            // white tint changes nothing.
            ps->startColor = engine::render::ColorRange(engine::Color{c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a});
            if (set.material) ps->materials = {set.material};
            // Pushes the particles along the shot with a lift of half the force: force 6 along +z
            // gives (0, 3, 6).
            ps->velocityOverLifetime = {fromDirection.x * force, force * 0.5f, fromDirection.z * force};
        }
        if (set.sound != AudioManager::SoundType::None) AudioManager::PlaySoundEffect(set.sound, true, false, at);
    }
    onDestructibleCounted(GetTransform());
}

// ---------------------------------------------------------------- PropEjector

void PropEjector::Describe(engine::Fields<PropEjector>& f) {
    f.Field("ejectForce", &PropEjector::ejectForce);
    f.Field("scatterForce", &PropEjector::scatterForce);
}

// Keeps one body for each direct child that has one. They are collected up front because Eject
// detaches them, after which they can't be found among the children.
void PropEjector::Awake() {
    engine::Transform& t = GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i)
        if (auto* body = t.GetChild(i)->Owner().GetComponentInChildren<engine::Rigidbody>(true)) bodies.emplace_back(body);
}

void PropEjector::Eject(const glm::vec3& velocity) {
    for (const auto& ref : bodies) {
        engine::Rigidbody* body = ref.Get();
        if (!body) continue;
        // Detached first, so the pieces stay in the world when this object is switched off.
        body->Owner().SetParent(nullptr, true);
        body->Owner().SetActive(true);
        // A kinematic body isn't driven by the simulation, so this has to be cleared before the
        // launch velocity is set.
        body->SetIsKinematic(false);
        float sx = engine::Random::Range(-scatterForce, scatterForce);
        float u = engine::Random::Value();
        // ejectForce scales everything, the fixed lift of 2 included. With ejectForce 1,
        // scatterForce 2, sx -1, u 0.5 and a velocity of (0, 0, 10), the piece leaves at (-1, 3,
        // 10).
        body->SetVelocity(ejectForce * (velocity + glm::vec3(sx, scatterForce * u, 0) + glm::vec3(0, 2, 0)));
    }
}

}  // namespace vg
