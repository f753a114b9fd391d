/*
 * Pours pooled objects out around the rider, either as a trail from the crash until the rider
 * rests or as a pile that starts once the rider has come to rest. Init finds or creates the single
 * spawner, InitTrail picks the entry and subscribes to the crash and rest events, and those events
 * start and stop the Spawn routine. Spawn places each object first and then hands it to its
 * ObjectTrailObject, which looks for ground below, grows in, waits out its life and goes back to
 * the pool. InitTrail has to run before every new use, since stopping switches the spawner's
 * object off and drops its subscriptions.
 */
#include "run/ObjectTrail.h"

#include <algorithm>

#include "core/Global.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioManager.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/HUDManager.h"
#include "world/ObjectPool.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ObjectTrail, "ObjectTrail");
ENGINE_REGISTER_COMPONENT(ObjectTrailObject, "ObjectTrailObject");

namespace {
// Starts from the default ray layers and clears one bit for each named layer, so a layer with
// index 8 loses bit 8. A name the project doesn't know gives a negative index and is skipped,
// because a shift by a negative count is undefined.
uint32_t LandingMask() {
    uint32_t mask = engine::Physics::DefaultRaycastLayers;
    for (const char* layer : {"Driver", "HamsterBall", "UI", "TrailObject", "Projectile", "Pickup"})
        if (int l = engine::Layers::NameToLayer(layer); l >= 0) mask &= ~(1u << l);
    return mask;
}
}  // namespace

void ObjectTrail::TrailType::Describe(engine::Fields<TrailType>& f) {
    f.Field("trailType", &TrailType::trailType);
    f.Field("trailObjects", &TrailType::trailObjects);
    f.Field("audioFX", &TrailType::audioFX);
    f.Field("objPerSecond", &TrailType::objPerSecond);
    f.Field("scatterValue", &TrailType::scatterValue);
    f.Field("isPile", &TrailType::isPile);
    f.Field("spawnInOrder", &TrailType::spawnInOrder);
    f.Field("inheritVelocityScale", &TrailType::inheritVelocityScale);
}

void ObjectTrail::Describe(engine::Fields<ObjectTrail>& f) {
    f.Field("objectTrailTypes", &ObjectTrail::objectTrailTypes);
    f.Field("duration", &ObjectTrail::duration);
    f.Operation("StartSpawning", &ObjectTrail::StartSpawning);
    f.Operation("StopSpawning", &ObjectTrail::StopSpawning);
}

// The last spawner to wake becomes the shared instance.
void ObjectTrail::Awake() {
    instance = this;
    source = GetComponent<engine::AudioSource>();
    pool = GetComponent<ObjectPool>();
}

// The check keeps a spawner that goes away from clearing an instance that a newer one has since
// taken over.
void ObjectTrail::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

// Clearing `spawning` lets a later start pass its guard, but `started` stays set until InitTrail
// resets it.
void ObjectTrail::OnDisable() {
    onCrashed = {};
    onRested = {};
    spawning = false;
}

// Uses the spawner of the scene if there is one. Otherwise the template under the current resource
// root is tried first and then the one under the fixed default root; if neither loads, the call
// does nothing.
void ObjectTrail::Init(Trail trail) {
    if (trail == None) return;
    ObjectTrail* spawner = instance.Get();
    if (!spawner) {
        std::string root = Global::ResourceRoot().value_or("Gruvel");
        auto t = engine::Resources::Load<engine::Template>(root + "/Abilities/ObjectTrail");
        if (!t) t = engine::Resources::Load<engine::Template>("Gruvel/Abilities/ObjectTrail");
        engine::SceneObject* o = t ? engine::Instantiate(*t, nullptr) : nullptr;
        spawner = o ? o->GetComponent<ObjectTrail>() : nullptr;
    }
    if (spawner) spawner->InitTrail(trail);
}

void ObjectTrail::InitTrail(Trail trail) {
    currentTrail = nullptr;
    for (const auto& entry : objectTrailTypes)
        if (entry.trailType == trail) {
            // Points into objectTrailTypes, and Spawn keeps the same pointer across its waits, so
            // the list must not change while a trail is in use.
            currentTrail = &entry;
            break;
        }
    if (!currentTrail) return;
    Owner().SetActive(true);
    if (ObjectPool* p = pool.Get()) p->Init(currentTrail->trailObjects, true);
    orderIndex = 0;
    started = false;
    Subscribe();
}

// Both subscriptions are dropped first because a pile sets only the rest event; after a switch
// from a trail to a pile, the old crash subscription would otherwise still start it.
void ObjectTrail::Subscribe() {
    onCrashed = {};
    onRested = {};
    if (!currentTrail) return;
    if (currentTrail->isPile) {
        onRested = Driver::onDriverRested.Subscribe([this] { StartSpawning(); });
    } else {
        onCrashed = Vehicle::onVehicleCrashed.Subscribe([this] { StartSpawning(); });
        onRested = Driver::onDriverRested.Subscribe([this] { StopSpawning(); });
    }
}

void ObjectTrail::StartSpawning() {
    if (!currentTrail) return;
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    driver = vehicle ? vehicle->myDriver.Get() : nullptr;
    Driver* d = driver.Get();
    if (!d || !d->mainBody) return;
    // Set ahead of the guard below, so a repeated call still refreshes the driver and the point of
    // emission.
    emissionPoint = &d->mainBody->GetTransform();
    if (spawning || started) return;  // the pile's rest frames call again: one sound, one routine
    // Set only after a driver with a main body was found, so a call that came too early can be
    // repeated.
    started = true;
    if (engine::AudioSource* s = source.Get(); s && currentTrail->audioFX && AudioManager::IsSoundEnabled()) {
        s->clip = currentTrail->audioFX;
        s->Play();
    }
    if (currentTrail->audioFX) ++soundsPlayed;
    // Must be true before Spawn runs, because Spawn ends a trail as soon as it sees this flag
    // cleared.
    if (!currentTrail->isPile) spawningTrail = true;
    StartRoutine(Spawn());
}

// Also ends the Spawn routine that may be calling it, which is why Spawn returns right afterwards.
// Switching the owner off triggers OnDisable, and that drops the event subscriptions.
void ObjectTrail::StopSpawning() {
    if (currentTrail && !currentTrail->isPile) spawningTrail = false;
    spawning = false;
    StopAllRoutines();
    Owner().SetActive(false);
}

// Each pass checks for a stop, places at most one object and waits. When the end condition is met,
// `spawning` is cleared but the wait still runs, and the next pass does the actual stop.
engine::Routine ObjectTrail::Spawn() {
    if (spawning) co_return;
    spawning = true;
    double start = engine::Time::time;
    const TrailType* entry = currentTrail;
    for (;;) {
        if (!spawning || !entry) {
            StopSpawning();
            co_return;
        }
        // The game-over screen stops a trail that is still pouring.
        if (!entry->isPile && HUDManager::CurrentScreen() == HUDManager::GameOver) {
            StopSpawning();
            co_return;
        }
        int n = static_cast<int>(entry->trailObjects.size());
        int index = 0;
        if (n > 1) {
            if (entry->spawnInOrder) {
                // Wraps round the list: with 3 objects the indices run 0, 1, 2, 0. The position is
                // kept in the spawner, and InitTrail sets it back to 0.
                index = orderIndex % n;
                orderIndex = (orderIndex + 1) % n;
            } else {
                index = engine::Random::Range(0, n);
            }
        }
        engine::Transform* at = emissionPoint.Get();
        ObjectPool* p = pool.Get();
        // Null when the pool, the emission point or the object list is missing; the pass then
        // places nothing, but timing and end checks go on.
        engine::SceneObject* obj = (p && at && n > 0) ? p->GetObject(index) : nullptr;
        if (obj) {
            ++spawned;
            // Taken out of any parent so that the object stays visible when StopSpawning switches
            // the spawner off.
            obj->SetParent(nullptr, false);
            glm::vec3 pos = at->Position();
            if (entry->scatterValue > 0)
                pos += glm::vec3(engine::Random::Range(-entry->scatterValue, entry->scatterValue),
                                 engine::Random::Range(-entry->scatterValue, entry->scatterValue),
                                 engine::Random::Range(-entry->scatterValue, entry->scatterValue));
            // A pile starts 5 units above the body, so its objects fall onto the rider.
            if (entry->isPile) pos.y += 5;
            obj->GetTransform().SetPositionAndRotation(pos, engine::Random::Rotation());
            obj->SetActive(true);
            if (auto* body = obj->GetComponent<engine::Rigidbody>()) {
                body->SetPosition(pos);
                // A pooled body can still carry the speed of its last use. Trail objects then take
                // a share of the pelvis velocity: at 20 units per second and a scale of 0.5 they
                // start with 10.
                body->SetVelocity({0, 0, 0});
                if (!entry->isPile && entry->inheritVelocityScale > 0)
                    if (Driver* d = driver.Get(); d && d->pelvis) body->SetVelocity(d->pelvis->Velocity() * entry->inheritVelocityScale);
            }
            // Has to come after the placement, because Init casts its ray from the object's
            // current position.
            if (auto* item = obj->GetComponent<ObjectTrailObject>()) item->Init(*this);
        }
        // `duration` limits piles only; a trail runs until its flag is cleared or the game-over
        // screen shows.
        if (entry->isPile) {
            if (engine::Time::time - start > duration) spawning = false;
        } else if (!spawningTrail) {
            spawning = false;
        }
        // The floor of 0.1 avoids a division by zero and caps the wait at 10 s; a rate of 20 gives
        // 0.05 s.
        co_await engine::Seconds{1.0f / std::max(0.1f, entry->objPerSecond)};
    }
}

// ---------------------------------------------------------------- ObjectTrailObject

void ObjectTrailObject::Describe(engine::Fields<ObjectTrailObject>& f) {
    f.Field("lifeTime", &ObjectTrailObject::lifeTime);
    f.Field("scalingSpeed", &ObjectTrailObject::scalingSpeed);
    f.Field("scaleVariance", &ObjectTrailObject::scaleVariance);
    f.Field("meshVariants", &ObjectTrailObject::meshVariants);
}

// The base size is read once here, since Init overwrites the local scale on every reuse and the
// variance would otherwise build up. Only x is read, so the size is treated as uniform.
void ObjectTrailObject::Awake() {
    if (engine::SceneObject* m = Owner().Find("Mesh")) meshRoot = &m->GetTransform();
    baseScale = GetTransform().LocalScale().x;
}

// Goes back to the spawner's pool, or is merely switched off when the spawner or its pool is gone.
void ObjectTrailObject::Release() {
    landed = false;
    ObjectTrail* spawner = trail.Get();
    ObjectPool* p = spawner ? spawner->Pool() : nullptr;
    if (p) p->ReleaseObject(&Owner());
    else Owner().SetActive(false);
}

void ObjectTrailObject::Init(ObjectTrail& spawner) {
    trail = &spawner;
    landed = false;
    // With no ground anywhere below, the object would fall without end, so it is given back at
    // once.
    if (!engine::Physics::Raycast(GetTransform().Position(), {0, -1, 0}, nullptr, engine::Physics::Infinity, LandingMask(),
                                  engine::QueryTriggerInteraction::Ignore)) {
        Release();
        return;
    }
    // Means that ground was found below, not that the object has already reached it.
    landed = true;
    if (!meshVariants.empty())
        if (engine::Transform* root = meshRoot.Get())
            if (auto* filter = root->Object().GetComponent<engine::render::MeshFilter>())
                filter->mesh = meshVariants[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(meshVariants.size())))];
    float s = baseScale;
    // With a base of 2 and a variance of 0.25 the size falls between 1.5 and 2.5.
    if (scaleVariance > 0) s += engine::Random::Range(-s * scaleVariance, s * scaleVariance);
    GetTransform().SetLocalScale(glm::vec3(s));
    StartRoutine(GrowIn());
}

// Scales the mesh child from 0 to 1, apart from the random size on the root. A scalingSpeed of 4
// takes 0.25 s; it must be above 0 or the loop never ends.
engine::Routine ObjectTrailObject::GrowIn() {
    for (float t = 0;;) {
        t += engine::Time::deltaTime * scalingSpeed;
        if (engine::Transform* root = meshRoot.Get()) root->SetLocalScale(glm::vec3(std::min(t, 1.0f)));
        if (t >= 1) break;
        co_await engine::NextFrame{};
    }
    // A lifeTime of -1 or less keeps the object for good, while 0 is still a valid life.
    if (lifeTime > -1) {
        co_await engine::Seconds{lifeTime};
        StartRoutine(ShrinkOut());
    }
}

// The rest check is made once at the start, so a shrink already under way runs to its end and
// releases the object.
engine::Routine ObjectTrailObject::ShrinkOut() {
    ObjectTrail* spawner = trail.Get();
    Driver* d = spawner ? spawner->driver.Get() : nullptr;
    if (d && d->rested) co_return;  // the rider rests: the objects stay where they fell
    for (float t = 0;;) {
        t += engine::Time::deltaTime * scalingSpeed;
        if (engine::Transform* root = meshRoot.Get()) root->SetLocalScale(glm::vec3(std::max(0.0f, 1 - t)));
        if (t >= 1) break;
        co_await engine::NextFrame{};
    }
    Release();
}

}  // namespace vg
