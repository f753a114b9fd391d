/*
 * Reacts to physics contacts on road objects: zones that report who is inside, explosives, fog
 * changes, teleports, object switches, messages, impact sounds and collider switches. The trigger
 * handlers first filter the other collider by layer or tag, then act on objects held through
 * handles, which are checked for null before use. Several components keep a latch, such as a flag,
 * a disabled collider or an active effect, so that they act once; enabling, disabling or a new run
 * sets it back, depending on the component.
 */
#include "world/RoadTriggers.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/GameManager.h"
#include "run/HeartBeatLightController.h"
#include "run/Vehicle.h"
#include "ui/UIPalette.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::TriggerZone, "TriggerZone");
ENGINE_REGISTER_COMPONENT(vg::ExplosionTrigger, "ExplosionTrigger");
ENGINE_REGISTER_COMPONENT(vg::FogTrigger, "FogTrigger");
ENGINE_REGISTER_COMPONENT(vg::Teleport, "Teleport");
ENGINE_REGISTER_COMPONENT(vg::TriggerEnable, "TriggerEnable");
ENGINE_REGISTER_COMPONENT(vg::MessageTrigger, "MessageTrigger");
ENGINE_REGISTER_COMPONENT(vg::CollisionSound, "CollisionSound");
ENGINE_REGISTER_COMPONENT(vg::DisableCollidersOnShieldActive, "DisableCollidersOnShieldActive");
ENGINE_REGISTER_COMPONENT(vg::DisableCollisionWithOther, "DisableCollisionWithOther");

namespace {

// Null while there is no manager or no player vehicle, so callers have to check the result.
Vehicle* PlayerVehicle() {
    GameManager* manager = GameManager::instance.Get();
    return manager ? manager->playerVehicle.Get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TriggerZone

void TriggerZone::Describe(engine::Fields<TriggerZone>& f) {
    f.Field("detectionLayer", &TriggerZone::detectionLayer);
    f.Field("detectOnlyOnce", &TriggerZone::detectOnlyOnce);
    f.Field("delay", &TriggerZone::delay);
    f.Field("onEnter", &TriggerZone::onEnter);
    f.Field("onExit", &TriggerZone::onExit);
    f.Field("onOccupied", &TriggerZone::onOccupied);
    f.Field("onVacant", &TriggerZone::onVacant);
    f.Field("onReset", &TriggerZone::onReset);
    f.Field("onEnterMessages", &TriggerZone::onEnterMessages);
    f.Field("onExitMessages", &TriggerZone::onExitMessages);
    f.Field("onOccupiedMessages", &TriggerZone::onOccupiedMessages);
    f.Field("onVacantMessages", &TriggerZone::onVacantMessages);
    f.Operation("Reset", &TriggerZone::Reset);
}

// Colliders of one rigidbody all map to the body's object, so a vehicle built from several
// colliders counts as one entity. A collider without a body stands for its own object.
engine::SceneObject* TriggerZone::EntityOf(engine::Collider& collider) {
    if (engine::Rigidbody* body = collider.AttachedRigidbody()) return &body->Owner();
    return &collider.Owner();
}

int TriggerZone::CountOf(const engine::SceneObject& entity) const {
    // The cast only matches the map's key type; the entity is not changed. One that is not inside
    // counts as 0.
    auto it = detectedEntities.find(const_cast<engine::SceneObject*>(&entity));
    return it == detectedEntities.end() ? 0 : it->second;
}

void TriggerZone::BroadcastMessage(engine::SceneObject* target, const std::vector<std::string>& messages) {
    if (!target) return;
    for (const auto& m : messages) target->SendMessage(m);
}

// With no delay the callback runs before Fire returns, inside the physics callback that caused it;
// otherwise a routine waits first.
void TriggerZone::Fire(std::function<void()> callback) {
    if (delay <= 0)
        callback();
    else
        StartRoutine(FireLater(std::move(callback)));
}

// Takes the callback by value so that the suspended routine owns it; a reference to the caller's
// object would dangle once Fire returned.
engine::Routine TriggerZone::FireLater(std::function<void()> callback) {
    co_await engine::Seconds{delay};
    callback();
}

void TriggerZone::OnTriggerEnter(engine::Collider& other) {
    int layer = other.Owner().Layer();
    // The mask has one bit per layer: layer 3 is tested against 1 << 3 = 8. The negative test
    // comes first because shifting by a negative count is undefined.
    if (layer < 0 || !(detectionLayer & (1u << layer))) return;
    engine::SceneObject* entity = EntityOf(other);
    engine::Ref<engine::SceneObject> ref(entity);
    // The calls may run later: they reach the entity through a handle, so a destroyed entity gets
    // no message.
    if (detectedEntities.empty()) {
        // Once the occupied call is spent, an entry into the empty zone is dropped here, before
        // anything is recorded.
        if (m_onOccupiedOnce) return;
        Fire([this, ref] {
            onOccupied.Invoke();
            BroadcastMessage(ref.Get(), onOccupiedMessages);
        });
        if (detectOnlyOnce) m_onOccupiedOnce = true;
    }
    // Another collider of an entity already inside only raises its count, so onEnter is not fired
    // again. Two colliders of one body entering leave the count at 2.
    if (auto it = detectedEntities.find(entity); it != detectedEntities.end()) {
        ++it->second;
        return;
    }
    if (m_onEnterOnce) return;
    // Recorded before Fire, so a callback that runs at once already finds the entity counted.
    detectedEntities[entity] = 1;
    entityRefs[entity] = ref;
    Fire([this, ref] {
        onEnter.Invoke();
        BroadcastMessage(ref.Get(), onEnterMessages);
    });
    if (detectOnlyOnce) m_onEnterOnce = true;
}

void TriggerZone::OnTriggerExit(engine::Collider& other) {
    int layer = other.Owner().Layer();
    if (layer < 0 || !(detectionLayer & (1u << layer))) return;
    engine::SceneObject* entity = EntityOf(other);
    auto it = detectedEntities.find(entity);
    if (it == detectedEntities.end()) return;
    // The entity leaves only with its last collider: from a count of 2, the first exit brings it
    // to 1 and fires nothing, the second brings it to 0.
    if (--it->second <= 0) {
        it->second = 0;
        if (m_onExitOnce) return;
        // The handle is copied out before the map entry is erased, because the callback still
        // needs it.
        engine::Ref<engine::SceneObject> ref = entityRefs[entity];
        detectedEntities.erase(it);
        entityRefs.erase(entity);
        Fire([this, ref] {
            onExit.Invoke();
            BroadcastMessage(ref.Get(), onExitMessages);
        });
        if (detectOnlyOnce) m_onExitOnce = true;
    }
    // Checked after the entity has been erased, so when the last one leaves, onExit is fired ahead
    // of onVacant.
    if (detectedEntities.empty() && !m_onVacantOnce) {
        engine::Ref<engine::SceneObject> ref(entity);
        Fire([this, ref] {
            onVacant.Invoke();
            BroadcastMessage(ref.Get(), onVacantMessages);
        });
        if (detectOnlyOnce) m_onVacantOnce = true;
    }
}

// Forgets the entities still inside without firing onExit or onVacant for them, and gives the
// once-only calls back for the next enabling. onReset is invoked even if nothing was ever
// detected.
void TriggerZone::OnDisable() {
    detectedEntities.clear();
    entityRefs.clear();
    m_onEnterOnce = m_onExitOnce = m_onOccupiedOnce = m_onVacantOnce = false;
    onReset.Invoke();
}

// ---------------------------------------------------------------- ExplosionTrigger

void ExplosionTrigger::Describe(engine::Fields<ExplosionTrigger>& f) {
    f.Field("FX", &ExplosionTrigger::FX);
    f.Field("meshToHide", &ExplosionTrigger::meshToHide);
    f.Field("disableSelf", &ExplosionTrigger::disableSelf);
    f.Operation("Explode", &ExplosionTrigger::Explode);
}

void ExplosionTrigger::Awake() {
    rbody = Owner().GetComponentInParent<engine::Rigidbody>(true);
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    hamsterBallLayer = engine::Layers::NameToLayer("HamsterBall");
}

// Hiding the effect also arms the trigger again, since Armed reads the effect's active flag.
void ExplosionTrigger::OnEnable() {
    if (engine::SceneObject* fx = FX.Get()) fx->SetActive(false);
}

// The effect's own active flag serves as the memory of the explosion: Explode switches it on,
// which blocks further triggers until OnEnable switches it off. With no effect assigned the
// trigger stays armed.
bool ExplosionTrigger::Armed() const {
    engine::SceneObject* fx = FX.Get();
    return !fx || !fx->ActiveSelf();
}

void ExplosionTrigger::OnTriggerEnter(engine::Collider& other) {
    if (!Armed()) return;
    int layer = other.Owner().Layer();
    // The test for a layer of 0 or more keeps two negative layer values from counting as a match.
    if (layer >= 0 && layer == vehicleLayer) {
        Vehicle* player = PlayerVehicle();
        // A vehicle that could not survive the hit sets nothing off here. Otherwise the explosion
        // is shown before the hit is taken.
        if (player && player->CouldSurviveHit()) {
            Explode();
            player->TakeHit();
        }
    } else if (layer >= 0 && layer == hamsterBallLayer) {
        Explode();
    }
}

void ExplosionTrigger::Explode() {
    if (HeartBeatLightController::instance.Get())
        HeartBeatLightController::CreateFlash(ColorManager::Instance()->red, 0.15f, 0.37f, 0.18f);
    if (engine::SceneObject* fx = FX.Get()) fx->SetActive(true);
    if (engine::SceneObject* mesh = meshToHide.Get()) mesh->SetActive(false);
    // A kinematic body is no longer moved by forces, and with detection off it stops colliding, so
    // the exploded object neither falls nor blocks the road.
    if (engine::Rigidbody* body = rbody.Get()) {
        body->SetIsKinematic(true);
        body->SetDetectCollisions(false);
    }
    // Listeners are called before the owner is switched off below, so they can still work with it
    // first.
    if (onExploded) onExploded(*this);
    if (disableSelf) Owner().SetActive(false);
}

// ---------------------------------------------------------------- FogTrigger

void FogTrigger::Describe(engine::Fields<FogTrigger>& f) { f.Field("fogScaler", &FogTrigger::fogScaler); }

void FogTrigger::Awake() {
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    if (auto* c = GetComponent<engine::Collider>()) c->SetIsTrigger(true);
}

// Rearms on enabling and again at each game start, so a section that stays enabled from one run to
// the next can change the fog again.
void FogTrigger::OnEnable() {
    Rearm();
    onGameStarted = GameManager::onGameStarted.Subscribe([this] { Rearm(); });
}

void FogTrigger::OnDisable() { onGameStarted = {}; }

void FogTrigger::Rearm() {
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(true);
}

void FogTrigger::OnTriggerEnter(engine::Collider& other) {
    if (vehicleLayer < 0 || other.Owner().Layer() != vehicleLayer) return;
    if (auto* c = GetComponent<engine::Collider>()) {
        // The collider's enabled flag is the latch: the first vehicle collider switches it off,
        // and further entries return here until Rearm.
        if (!c->Enabled()) return;
        c->SetEnabled(false);
    }
    if (GameManager* manager = GameManager::instance.Get()) manager->fogScaleTarget = fogScaler;
}

// ---------------------------------------------------------------- small triggers

void Teleport::Describe(engine::Fields<Teleport>& f) { f.Field("refPoint", &Teleport::refPoint); }

void Teleport::OnTriggerEnter(engine::Collider& other) {
    engine::Transform* to = refPoint.Get();
    if (!to || !other.Owner().CompareTag("Player")) return;
    // Moves the parent of the touching collider, so that the object it belongs to goes along
    // rather than the collider alone. A collider without a parent is moved itself.
    engine::Transform* moved = other.GetTransform().Parent();
    if (!moved) moved = &other.GetTransform();
    moved->SetPositionAndRotation(to->Position(), to->Rotation());
}

void TriggerEnable::Describe(engine::Fields<TriggerEnable>& f) {
    f.Field("triggeredByTag", &TriggerEnable::triggeredByTag);
    f.Field("objectsToEnable", &TriggerEnable::objectsToEnable);
    f.Field("setEnabled", &TriggerEnable::setEnabled);
    f.Field("disableOnStart", &TriggerEnable::disableOnStart);
}

// Runs at each enabling, not just the first, so the listed objects are hidden again whenever the
// trigger comes back.
void TriggerEnable::OnEnable() {
    if (!disableOnStart) return;
    for (const auto& o : objectsToEnable)
        if (engine::SceneObject* object = o.Get()) object->SetActive(false);
}

// With `setEnabled` false the same trigger switches the listed objects off instead.
void TriggerEnable::OnTriggerEnter(engine::Collider& other) {
    if (!other.Owner().CompareTag(triggeredByTag)) return;
    for (const auto& o : objectsToEnable)
        if (engine::SceneObject* object = o.Get()) object->SetActive(setEnabled);
}

void MessageTrigger::Describe(engine::Fields<MessageTrigger>& f) {
    f.Field("triggeredByTag", &MessageTrigger::triggeredByTag);
    f.Field("message", &MessageTrigger::message);
    f.Field("messageOther", &MessageTrigger::messageOther);
    f.Field("targets", &MessageTrigger::targets);
    f.Field("defaultRecieverName", &MessageTrigger::defaultRecieverName);
}

// Looked up once, so an object of that name created after Start is not picked up.
void MessageTrigger::Start() {
    if (!defaultRecieverName.empty()) defaultReceiver = engine::SceneObject::FindByName(defaultRecieverName);
}

void MessageTrigger::OnTriggerEnter(engine::Collider& other) {
    if (!other.Owner().CompareTag(triggeredByTag) || message.empty()) return;
    // The touching object gets the message without an active check, while the targets and the
    // default receiver must be active in the hierarchy. An object that is both a target and the
    // default receiver gets it twice.
    if (messageOther) other.Owner().SendMessage(message);
    for (const auto& t : targets)
        if (engine::SceneObject* target = t.Get(); target && target->ActiveInHierarchy()) target->SendMessage(message);
    if (engine::SceneObject* d = defaultReceiver.Get(); d && d->ActiveInHierarchy()) d->SendMessage(message);
}

// ---------------------------------------------------------------- CollisionSound

void CollisionSound::Describe(engine::Fields<CollisionSound>& f) {
    f.Field("fx", &CollisionSound::fx);
    f.Field("lowPitchRange", &CollisionSound::lowPitchRange);
    f.Field("highPitchRange", &CollisionSound::highPitchRange);
    f.Field("velToVol", &CollisionSound::velToVol);
    f.Field("impactFXMag", &CollisionSound::impactFXMag);
}

void CollisionSound::Awake() { source = GetComponent<engine::AudioSource>(); }

void CollisionSound::OnCollisionEnter(const engine::Collision& collision) {
    float speed = glm::length(collision.relativeVelocity);
    // The effect does not depend on the sound: it is created even when there is no audio source.
    // The contact list must hold a point before front() is read.
    if (speed > impactFXMag && fx != FXManager::FXType::None && !collision.contacts.empty())
        FXManager::CreateFX(fx, collision.contacts.front().point, glm::quat(1, 0, 0, 0));
    engine::AudioSource* s = source.Get();
    if (!s) return;
    s->pitch = engine::Random::Range(lowPitchRange, highPitchRange);
    // With `velToVol` at 0.2, a hit at speed 3 plays at 0.6, and one at speed 8 gives 1.6 and is
    // held at 1.
    s->volume = std::clamp(speed * velToVol, 0.0f, 1.0f);  // loud hits would pass full volume
    s->Play();
}

// ---------------------------------------------------------------- collider switches

void DisableCollidersOnShieldActive::Describe(engine::Fields<DisableCollidersOnShieldActive>& f) {
    f.Operation("DisableColliders", &DisableCollidersOnShieldActive::DisableColliders);
    f.Operation("EnableColliders", &DisableCollidersOnShieldActive::EnableColliders);
}

// Gathers the solid colliders on first use and leaves triggers out, so those keep working while
// the solid ones are off. The flag is kept apart from the list, so an empty result is not searched
// for again.
void DisableCollidersOnShieldActive::Collect() {
    if (collected) return;
    collected = true;
    for (auto* c : Owner().GetComponentsInChildren<engine::Collider>(true))
        if (!c->IsTrigger()) colliders.emplace_back(c);
}

void DisableCollidersOnShieldActive::DisableColliders() {
    Collect();
    for (const auto& c : colliders)
        if (engine::Collider* collider = c.Get()) collider->SetEnabled(false);
    disabled = true;
}

void DisableCollidersOnShieldActive::EnableColliders() {
    Collect();
    for (const auto& c : colliders)
        if (engine::Collider* collider = c.Get()) collider->SetEnabled(true);
    disabled = false;
}

void DisableCollidersOnShieldActive::OnEnable() {
    if (!GameManager::GetPropCollisionsEnabled()) DisableColliders();
}

// The colliders have to be switched back on before the list is cleared, as afterwards nothing here
// would refer to them. Clearing it makes the next use gather the children afresh.
void DisableCollidersOnShieldActive::OnDisable() {
    if (disabled) EnableColliders();
    colliders.clear();
    collected = false;
}

void DisableCollisionWithOther::Describe(engine::Fields<DisableCollisionWithOther>& f) {
    f.Field("startAsleep", &DisableCollisionWithOther::startAsleep);
}

void DisableCollisionWithOther::Awake() {
    if (!startAsleep) return;
    // A sleeping body is left out of the simulation until something wakes it, such as a hit, so
    // the prop rests as placed.
    if (auto* body = GetComponent<engine::Rigidbody>()) body->Sleep();
}

// The pair is ignored only after the player has touched this object, so the first touch still
// arrives as a collision. One collider is taken from each side, and only that pair is affected.
void DisableCollisionWithOther::OnCollisionEnter(const engine::Collision& collision) {
    engine::SceneObject* other = collision.gameObject;
    if (!other || !other->CompareTag("Player")) return;
    auto* theirs = other->GetComponentInChildren<engine::Collider>(true);
    auto* ours = GetComponent<engine::Collider>();
    if (theirs && ours) engine::Physics::IgnoreCollision(*theirs, *ours);
}

}  // namespace vg
