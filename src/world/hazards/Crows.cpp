/*
 * Sends crows flying when the player enters a trigger. CrowTrigger asks the shared CrowSpawner,
 * which takes a crow from its pool, places it and switches it on; that wakes Crow::OnEnable, which
 * picks the heading from the position just set. Update then flies the crow straight until its time
 * is up and hands it back to the spawner. With no spawner in the scene, triggers release nothing
 * and a placed crow simply switches itself off.
 */
#include "world/hazards/Crows.h"

#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "world/ObjectPool.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::CrowSpawner, "CrowSpawner");
ENGINE_REGISTER_COMPONENT(vg::Crow, "Crow");
ENGINE_REGISTER_COMPONENT(vg::CrowTrigger, "CrowTrigger");

// ---------------------------------------------------------------- CrowSpawner

void CrowSpawner::Describe(engine::Fields<CrowSpawner>& f) {
    f.Field("minSpawnDelayRate", &CrowSpawner::minSpawnDelayRate);
    f.Field("maxSpawnDelayRate", &CrowSpawner::maxSpawnDelayRate);
}

void CrowSpawner::Awake() {
    instance = this;
    crowPool = GetComponent<ObjectPool>();
}

void CrowSpawner::Start() {
    if (ObjectPool* pool = crowPool.Get()) crowIndex = pool->GetObjectIndex("Crow");
}

void CrowSpawner::OnDestroy() {
    // Clears the shared reference only if it is still this one, so a spawner that has since taken
    // over stays registered.
    if (instance.Get() == this) instance = nullptr;
}

engine::SceneObject* CrowSpawner::SpawnCrow(const glm::vec3& position) {
    if (engine::Time::time < nextCrowTime) return nullptr;
    engine::SceneObject* crow = SpawnCrowImmediate(position);
    // The wait is set even when the pool gave no crow. At time 10 with the default rates, the next
    // one is allowed somewhere between 11 and 15.
    nextCrowTime = static_cast<float>(engine::Time::time) + engine::Random::Range(minSpawnDelayRate, maxSpawnDelayRate);
    return crow;
}

// Neither checks nor changes nextCrowTime, so a group can take off together.
engine::SceneObject* CrowSpawner::SpawnCrowImmediate(const glm::vec3& position) {
    ObjectPool* pool = crowPool.Get();
    if (!pool) return nullptr;
    // Looks the template up again if Start hasn't run yet or didn't find it.
    if (crowIndex < 0) crowIndex = pool->GetObjectIndex("Crow");
    engine::SceneObject* crow = crowIndex >= 0 ? pool->GetObject(crowIndex) : nullptr;
    if (!crow) return nullptr;
    // Must come before SetActive, because OnEnable works out the flight from this position.
    crow->GetTransform().SetPosition(position);
    crow->SetActive(true);
    return crow;
}

void CrowSpawner::ReleaseCrow(engine::SceneObject& crow) {
    if (ObjectPool* pool = crowPool.Get()) pool->ReleaseObject(&crow);
}

// ---------------------------------------------------------------- Crow

void Crow::Describe(engine::Fields<Crow>& f) {
    f.Field("flightSpeed", &Crow::flightSpeed);
    f.Field("flightHeight", &Crow::flightHeight);
    f.Field("zOffset", &Crow::zOffset);
    f.Field("flightTime", &Crow::flightTime);
    f.Field("cawPitches", &Crow::cawPitches);
}

namespace {

// A crow being made by its pool is switched on and off once there: that is no flight.
bool InItsPool(engine::Transform& t) { return t.Parent() && t.Parent()->Owner().GetComponent<ObjectPool>(); }

}  // namespace

void Crow::Awake() {
    // True for a crow placed under some scene object, false for a pooled one. Only a placed crow
    // is returned to its starting spot on each enable.
    hasParent = GetTransform().Parent() != nullptr && !InItsPool(GetTransform());
    if (hasParent) localStartPosition = GetTransform().LocalPosition();
    voice = Owner().GetComponentInChildren<engine::AudioSource>(true);
}

void Crow::OnEnable() {
    engine::Transform& t = GetTransform();
    if (InItsPool(t)) return;
    if (hasParent && t.Parent()) t.SetLocalPosition(localStartPosition);
    int x = engine::Random::Range(-10, 10);
    int dy = engine::Random::Range(-5, 5);
    glm::vec3 p = t.Position();
    // x is a world coordinate and not an offset, so crows on either side head toward the middle.
    // With default settings and dy 2, a crow at (20, 1, 100) aims for height 8 and z 115.
    targetVector = {static_cast<float>(x), p.y + flightHeight + dy, p.z + zOffset};
    t.LookAt(targetVector);
    disableTime = static_cast<float>(engine::Time::time) + flightTime;
    if (!cawPitches.empty()) {
        // The index is shared while each crow has its own list, so a value left by a longer list
        // is wrapped before use.
        cawIndex %= static_cast<int>(cawPitches.size());
        if (engine::AudioSource* v = voice.Get()) {
            v->pitch = cawPitches[cawIndex];
            v->Play();
        }
        cawIndex = (cawIndex + 1) % static_cast<int>(cawPitches.size());
    }
}

void Crow::Update() {
    if (engine::Time::time > disableTime) {
        if (CrowSpawner* spawner = CrowSpawner::instance.Get())
            spawner->ReleaseCrow(Owner());
        else
            Owner().SetActive(false);
        // A released crow must not be moved any more.
        return;
    }
    engine::Transform& t = GetTransform();
    // The heading was fixed in OnEnable, so the crow flies on past its target point until time
    // runs out.
    t.SetPosition(t.Position() + t.Forward() * flightSpeed * engine::Time::deltaTime);
}

// ---------------------------------------------------------------- CrowTrigger

void CrowTrigger::Describe(engine::Fields<CrowTrigger>& f) {
    f.Field("spawnPoints", &CrowTrigger::spawnPoints);
    f.Field("crowMesh", &CrowTrigger::crowMesh);
}

void CrowTrigger::Awake() {
    if (!crowMesh)
        if (engine::Transform* mesh = GetTransform().Find("Mesh")) crowMesh = &mesh->Owner();
}

// Rearms the perch, so a section that is switched on again shows its resting crow and can fire
// once more.
void CrowTrigger::OnEnable() {
    if (engine::SceneObject* mesh = crowMesh.Get()) mesh->SetActive(true);
    spawned = false;
}

namespace {

// The player's colliders: tagged themselves or on an object tagged "Player".
bool IsPlayer(engine::Collider& collider) {
    for (engine::Transform* t = &collider.GetTransform(); t; t = t->Parent())
        if (t->Owner().CompareTag("Player")) return true;
    return false;
}

}  // namespace

void CrowTrigger::OnTriggerEnter(engine::Collider& other) {
    if (spawned || !IsPlayer(other)) return;
    if (engine::SceneObject* mesh = crowMesh.Get()) mesh->SetActive(false);
    CrowSpawner* spawner = CrowSpawner::instance.Get();
    if (spawner && !spawnPoints.empty()) {
        // A single point goes through the rate limit, so perches passed in quick succession may
        // stay silent. Several points form a group and all fire at once.
        if (spawnPoints.size() < 2) {
            if (engine::Transform* p = spawnPoints.front().Get()) spawner->SpawnCrow(p->Position());
        } else {
            for (const auto& ref : spawnPoints)
                if (engine::Transform* p = ref.Get()) spawner->SpawnCrowImmediate(p->Position());
        }
    }
    // Used up even if no crow appeared, so re-entering doesn't try again until the next enable.
    spawned = true;
}

}  // namespace vg
