// The pickup instances, their pool and the spawn points in section templates.
#include "world/Pickup.h"

#include <algorithm>

#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "engine/random/Random.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/time/Time.h"
#include "run/FXManager.h"
#include "run/HeartBeatLightController.h"
#include "ui/CoinBlinger.h"
#include "ui/UIPalette.h"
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
ENGINE_REGISTER_COMPONENT(vg::CrashEffectPickup, "CrashEffectPickup");
ENGINE_REGISTER_COMPONENT(vg::PickupPool, "PickupPool");
ENGINE_REGISTER_COMPONENT(vg::PickupSpawn, "PickupSpawn");

namespace {

// Null while there is no game manager or it has no player vehicle yet, so callers check the
// result.
Vehicle* PlayerVehicle() {
    GameManager* manager = GameManager::instance.Get();
    return manager ? manager->playerVehicle.Get() : nullptr;
}

// Layer 3 gives 8. A negative layer gives 0, which adds nothing to a mask and matches nothing in
// one.
uint32_t Bit(int layer) { return layer >= 0 ? 1u << layer : 0u; }

// The body whose velocity the collect effect inherits: the vehicle's for a vehicle collider,
// else the nearest body above the collider.
engine::Rigidbody* CollectorBody(engine::Collider& collider) {
    if (Vehicle* vehicle = collider.Owner().GetComponentInParent<Vehicle>(true))
        if (vehicle->rBody) return vehicle->rBody.Get();
    return collider.Owner().GetComponentInParent<engine::Rigidbody>(true);
}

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
    // A mask of 0 in the data means the default three layers. They are looked up first because the
    // mask is built from their numbers.
    if (collectLayers == 0) collectLayers = Bit(driverLayer) | Bit(hamsterBallLayer) | Bit(vehicleLayer);
    if (Vehicle* player = PlayerVehicle()) playerBody = player->rBody.Get();
}

// Releases the pickup once the player has left it behind along z. The body is looked up again here
// as long as it is missing, since the player may not exist yet when the pickup wakes.
void Pickup::Update() {
    if (!playerBody) {
        Vehicle* player = PlayerVehicle();
        if (player) playerBody = player->rBody.Get();
        if (!playerBody) return;
    }
    // The difference is signed: with the player at z 120 and the pickup at 100 it is 20, while a
    // pickup still ahead gives a negative value and stays.
    if (playerBody->Owner().GetTransform().Position().z - GetTransform().Position().z > PickupPool::pickupDespawnDistance) {
        if (PickupPool* pool = PickupPool::instance.Get()) pool->ReleasePickup(*this);
    }
}

// A vehicle above the collider decides alone; the driver's own flag counts only for a collider
// with no vehicle above it.
bool Pickup::IsGhostCollider(engine::Collider& collider) const {
    if (Vehicle* vehicle = collider.Owner().GetComponentInParent<Vehicle>(true)) return vehicle->bGhost;
    if (Driver* driver = collider.Owner().GetComponentInParent<Driver>(true)) return driver->isGhost;
    return false;
}

void Pickup::OnTriggerEnter(engine::Collider& other) {
    // Collecting returns the pickup to the pool, which deactivates it, so a second collider
    // touching it afterwards does not collect it again.
    if (!Owner().ActiveInHierarchy()) return;
    if (GruvelReplayManager::ChallengingReplay(GameManager::gameStarted) && IsGhostCollider(other)) return;
    if (!HUDManager::isGameScreen()) return;
    if (!(collectLayers & Bit(other.Owner().Layer()))) return;
    OnCollected(other);
}

void Pickup::OnCollected(engine::Collider&) { BaseCollection(); }

// The common end of a collection: sound, ability, records, then the return to the pool. Overrides
// do their own part first and call this last, while the pickup is still in place.
void Pickup::BaseCollection() {
    AudioManager::PlaySoundEffect(soundEffect);
    // A pickup without an ability, such as a plain coin, skips the activation and the run's pickup
    // list, but is still added to a replay being recorded, with duration 0.
    if (abilityType != Vehicle::None) {
        if (PickupManager::Hooks::activateAbility) PickupManager::Hooks::activateAbility(abilityType);
        GameManager::pickupRecorder.push_back(type());
    }
    if (GruvelReplayManager::CurrentIsRecorder()) {
        float duration = 0;
        if (abilityType != Vehicle::None && PickupManager::Hooks::abilityDuration)
            duration = PickupManager::Hooks::abilityDuration(abilityType);
        // Analytics heard of the power-up from its activation above.
        GruvelReplayManager::AddClaimedPickupToCurrent(type(), duration);
    }
    if (PickupPool* pool = PickupPool::instance.Get()) pool->ReleasePickup(*this);
}

// ---------------------------------------------------------------- CoinPickup

void CoinPickup::Describe(engine::Fields<CoinPickup>& f) { f.Inherit<Pickup>(); }

void CoinPickup::OnCollected(engine::Collider& collider) {
    glm::vec3 at = GetTransform().Position();
    // A ghost earns no coin, bling or flash, yet the effect, the sound and the release below still
    // happen.
    if (!IsGhostCollider(collider)) {
        GameData::AddCollectedCoin();
        if (CoinBlinger::Ready()) CoinBlinger::SpawnBling(CoinBlinger::SeenCanvasPoint(at), GameData::GetCoinValue(), false);
        onCoinCollected();
        if (HeartBeatLightController::instance.Get())
            HeartBeatLightController::CreateFlash(ColorManager::Instance()->yellow, 0.2f, 0.5f, 0.24f);
    }
    if (engine::Rigidbody* body = CollectorBody(collider)) {
        glm::vec3 v = body->Velocity();
        // Sideways speed is multiplied by 5 and upward speed is at least 5: a velocity of (2, 1,
        // 30) becomes (10, 5, 30).
        FXManager::CreateFX(FXManager::FXType::CoinCollect, at, glm::quat(1, 0, 0, 0), {5 * v.x, std::max(v.y, 5.0f), v.z});
    }
    BaseCollection();
}

// ---------------------------------------------------------------- CrashEffectPickup

void CrashEffectPickup::Describe(engine::Fields<CrashEffectPickup>& f) {
    f.Inherit<Pickup>();
    f.Field("selectionDuration", &CrashEffectPickup::selectionDuration);
    f.Field("effectPulse", &CrashEffectPickup::effectPulse);
}

void CrashEffectPickup::Awake() {
    // The base sets the layers and the player's body; OnCollected below needs `driverLayer`.
    Pickup::Awake();
    effectRoot = GetTransform().Find("Base");
}

// Gathers the effect children in the order of `kEffectNames`, picks one and shows it alone. With
// no children found it stops, and Cycle then does nothing either.
void CrashEffectPickup::Start() {
    effects.clear();
    if (engine::Transform* root = effectRoot.Get())
        for (const char* name : kEffectNames)
            if (engine::Transform* child = root->Find(name)) effects.emplace_back(&child->Owner());
    int count = static_cast<int>(effects.size());
    if (count == 0) return;
    if (onHandleGetSeedForCrashEffectPickup)
        onHandleGetSeedForCrashEffectPickup(selectionIndex, count);
    else
        selectionIndex = engine::Random::Range(0, count);
    // Brings a choice from outside into range: index 7 of 4 effects becomes 3. Without this none
    // would be shown.
    selectionIndex = std::clamp(selectionIndex, 0, count - 1);
    for (int i = 0; i < count; ++i) Show(i, i == selectionIndex);
    selectionTimestamp = static_cast<float>(engine::Time::time);
}

void CrashEffectPickup::Show(int index, bool shown) {
    if (index < 0 || index >= static_cast<int>(effects.size())) return;
    if (engine::SceneObject* effect = effects[index].Get()) effect->SetActive(shown);
}

void CrashEffectPickup::Cycle() {
    int count = static_cast<int>(effects.size());
    if (count == 0) return;
    Show(selectionIndex, false);
    // Wraps at the end, and so does the extra step: with 4 effects, index 2 goes to 3 and on to 0;
    // with 5 it goes to 4.
    selectionIndex = (selectionIndex + 1) % count;
    if (selectionIndex == 3) selectionIndex = (selectionIndex + 1) % count;  // never rests on the bomb boost
    Show(selectionIndex, true);
    selectionTimestamp = static_cast<float>(engine::Time::time);
}

void CrashEffectPickup::Update() {
    Pickup::Update();
    // The base update may just have released this pickup, so its state is checked again. A
    // duration of 0 or less stops pulse and cycling, and also keeps the division below valid.
    if (!Owner().ActiveInHierarchy() || selectionDuration <= 0) return;
    // The share of the current effect's time that has passed: chosen at 10 s with a duration of 2
    // s, it is 0.5 at 11 s. The pulse curve is read over this.
    float t = (static_cast<float>(engine::Time::time) - selectionTimestamp) / selectionDuration;
    if (engine::Transform* root = effectRoot.Get()) root->SetLocalScale(glm::vec3(effectPulse.Evaluate(t)));
    if (t >= 1) Cycle();
}

void CrashEffectPickup::OnCollected(engine::Collider& collider) {
    // A result of -1 means no effect is prescribed, so the one on show is given and reported
    // through the other hook. Any other value outside the names gives no effect, but the pickup is
    // still collected.
    int given = onHandleGetReplayCrashEffect ? onHandleGetReplayCrashEffect() : -1;
    if (given == -1) {
        given = selectionIndex;
        if (onHandleSetReplayCrashEffect) onHandleSetReplayCrashEffect(given);
    }
    if (given >= 0 && given < static_cast<int>(kEffectNames.size())) {
        Vehicle* player = PlayerVehicle();
        Driver* driver = player ? player->myDriver.Get() : nullptr;
        if (driver) {
            bool byDriver = collider.Owner().Layer() == driverLayer;
            // The second argument is true only when the player has crashed and the touching
            // collider is on the driver's layer.
            driver->AddCrashEffect(kEffectNames[given], player->crashed && byDriver);
        }
    }
    BaseCollection();
}

// ---------------------------------------------------------------- PickupPool

void PickupPool::Describe(engine::Fields<PickupPool>& f) { f.Inherit<ObjectPool>(); }

void PickupPool::Awake() {
    instance = this;
    // Must come before the base Awake, which builds the name lookup from this list; a coin swapped
    // in later would not be found by its name.
    ApplyThemeCoin(objects);
    ObjectPool::Awake();
    // The run's first power-up is otherwise built parsing its meshes on the frame it is placed.
    LoadMeshesAhead();
}

// Replaces slot 0, the coin's place in the list. Without a theme override, or when its template
// does not load, the original coin stays.
void PickupPool::ApplyThemeCoin(TemplateList& templates) {
    auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
    if (!theme || theme->overrideCoinFilename.empty() || templates.empty()) return;
    if (auto coin = engine::Resources::Load<engine::Template>(std::string(PATH_TO_PICKUP_REPLACEMENTS) + theme->overrideCoinFilename))
        templates[0] = coin;
}

void PickupPool::OnDestroy() {
    // Clears the shared reference only if it is still this pool, so a newer pool that has taken
    // over is kept.
    if (instance.Get() == this) instance = nullptr;
}

// Places the instance while it is inactive and activates it last, so that it starts at its final
// position with its index set. Without `parent` the rotation is left as the pool gave it.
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

// The manager is told by the index that SpawnPickup stored, then the object goes back under its
// template's name.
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
    // A section already held means a callback is still pending, so being switched off and on again
    // does not register a second one.
    if (section) return;
    WorldSection* found = Owner().GetComponentInParent<WorldSection>(true);
    if (!found) return;
    section = found;
    // The callback can outlive this spawn point, so it holds a reference it can test instead of a
    // bare pointer.
    engine::Ref<PickupSpawn> self(this);
    found->OnGenerate([self](const WorldSection::Generator&) {
        if (!self) return;
        self->section = nullptr;  // registers again on the next placement
        // With no allowed spawns nothing is requested.
        self->waiting = self->allowedSpawns != 0;
    });
}

// Drops a request not yet made, so it does not fire when the object is next enabled.
void PickupSpawn::OnDisable() { waiting = false; }

void PickupSpawn::Update() {
    // A section generated before the game starts keeps its request waiting until then. The flag is
    // cleared on use, which gives one request per generation.
    if (!waiting || !GameManager::gameStarted) return;
    waiting = false;
    PickupManager::RequestSpawn(GetTransform(), parentToObject, allowedSpawns);
}

}  // namespace vg
