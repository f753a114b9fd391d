// The pickup instances, their pool and the spawn points in section templates.
#include "world/Pickup.h"

#include <algorithm>

#include "data/GameData.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "replay/GruvelReplayManager.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "screens/run/HUDManager.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::Pickup, "Pickup");
ENGINE_REGISTER_COMPONENT(vg::CoinPickup, "CoinPickup");
ENGINE_REGISTER_COMPONENT(vg::PickupPool, "PickupPool");
ENGINE_REGISTER_COMPONENT(vg::PickupSpawn, "PickupSpawn");

namespace {

Vehicle* PlayerVehicle() {
    GameManager* manager = GameManager::instance.Get();
    return manager ? manager->playerVehicle.Get() : nullptr;
}

uint32_t Bit(int layer) { return layer >= 0 ? 1u << layer : 0u; }

}  // namespace

// ---------------------------------------------------------------- Pickup

void Pickup::Describe(engine::Fields<Pickup>& f) {
    f.Field("abilityType", &Pickup::abilityType);
    f.Field("soundEffect", &Pickup::soundEffect);
    f.Field("collectLayers", &Pickup::collectLayers);
}

void Pickup::Awake() {
    driverLayer = engine::Layers::NameToLayer("Driver");
    hamsterBallLayer = engine::Layers::NameToLayer("HamsterBall");
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    if (collectLayers == 0) collectLayers = Bit(driverLayer) | Bit(hamsterBallLayer) | Bit(vehicleLayer);
    if (Vehicle* player = PlayerVehicle()) playerBody = player->rBody.Get();
}

void Pickup::Update() {
    if (!playerBody) {
        Vehicle* player = PlayerVehicle();
        if (player) playerBody = player->rBody.Get();
        if (!playerBody) return;
    }
    if (playerBody->Owner().GetTransform().Position().z - GetTransform().Position().z > PickupPool::pickupDespawnDistance) {
        if (PickupPool* pool = PickupPool::instance.Get()) pool->ReleasePickup(*this);
    }
}

bool Pickup::IsGhostCollider(engine::Collider& collider) const {
    if (Vehicle* vehicle = collider.Owner().GetComponentInParent<Vehicle>(true)) return vehicle->bGhost;
    if (Driver* driver = collider.Owner().GetComponentInParent<Driver>(true)) return driver->isGhost;
    return false;
}

void Pickup::OnTriggerEnter(engine::Collider& other) {
    if (!Owner().ActiveInHierarchy()) return;
    if (GruvelReplayManager::ChallengingReplay(GameManager::gameStarted) && IsGhostCollider(other)) return;
    if (!HUDManager::isGameScreen()) return;
    if (!(collectLayers & Bit(other.Owner().Layer()))) return;
    OnCollected(other);
}

void Pickup::OnCollected(engine::Collider&) { BaseCollection(); }

void Pickup::BaseCollection() {
    AudioManager::PlaySoundEffect(soundEffect);
    if (abilityType != Vehicle::None) {
        if (PickupManager::Hooks::activateAbility) PickupManager::Hooks::activateAbility(abilityType);
        GameManager::pickupRecorder.push_back(type());
    }
    if (GruvelReplayManager::CurrentIsRecorder()) {
        float duration = 0;
        if (abilityType != Vehicle::None && PickupManager::Hooks::abilityDuration)
            duration = PickupManager::Hooks::abilityDuration(abilityType);
        GruvelReplayManager::AddClaimedPickupToCurrent(type(), duration);
    }
    if (PickupPool* pool = PickupPool::instance.Get()) pool->ReleasePickup(*this);
}

// ---------------------------------------------------------------- CoinPickup

void CoinPickup::Describe(engine::Fields<CoinPickup>& f) { f.Inherit<Pickup>(); }

void CoinPickup::OnCollected(engine::Collider& collider) {
    if (!IsGhostCollider(collider)) {
        GameData::AddCollectedCoin();
        onCoinCollected();
    }
    BaseCollection();
}

// ---------------------------------------------------------------- PickupPool

void PickupPool::Describe(engine::Fields<PickupPool>& f) { f.Inherit<ObjectPool>(); }

void PickupPool::Awake() {
    instance = this;
    ObjectPool::Awake();
}

void PickupPool::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

engine::SceneObject* PickupPool::SpawnPickup(engine::Transform& location, int index, bool parent) {
    engine::SceneObject* object = GetObject(index);
    if (!object) return nullptr;
    object->GetTransform().SetPosition(location.Position());
    if (parent) {
        object->SetParent(&location.Owner(), true);
        object->GetTransform().SetRotation(location.Rotation());
    }
    if (Pickup* pickup = object->GetComponent<Pickup>()) pickup->index = index;
    object->SetActive(true);
    return object;
}

void PickupPool::ReleasePickup(Pickup& pickup) {
    PickupManager::ReleasePickup(pickup.index);
    ReleaseObject(&pickup.Owner());
}

// ---------------------------------------------------------------- PickupSpawn

void PickupSpawn::Describe(engine::Fields<PickupSpawn>& f) {
    f.Field("allowedSpawns", &PickupSpawn::allowedSpawns);
    f.Field("parentToObject", &PickupSpawn::parentToObject);
}

void PickupSpawn::Awake() {
    // The marker shows where the spawn point stands in the editor only.
    if (auto* marker = GetComponent<engine::render::Renderer>()) marker->SetEnabled(false);
}

void PickupSpawn::OnEnable() {
    if (section) return;
    WorldSection* found = Owner().GetComponentInParent<WorldSection>(true);
    if (!found) return;
    section = found;
    engine::Ref<PickupSpawn> self(this);
    found->OnGenerate([self](const WorldSection::Generator&) {
        if (!self) return;
        self->section = nullptr;  // registers again on the next placement
        self->waiting = self->allowedSpawns != 0;
    });
}

void PickupSpawn::OnDisable() { waiting = false; }

void PickupSpawn::Update() {
    if (!waiting || !GameManager::gameStarted) return;
    waiting = false;
    PickupManager::RequestSpawn(GetTransform(), parentToObject, allowedSpawns);
}

}  // namespace vg
