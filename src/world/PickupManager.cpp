/*
 * Keeps one table row per pickup kind and decides what each spawn request puts on the road. A
 * request first lets the replay hook force a kind; otherwise the chances of the eligible rows are
 * summed, one draw within that sum picks a row, and the pool spawns it. Placing marks the row as
 * on the field and sets the distance before which a power-up may not return; releasing clears the
 * mark. The table is static and shared, and requests do nothing until StartScene has filled it.
 */
#include "world/PickupManager.h"

#include "data/GameData.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Transform.h"
#include "engine/time/WallClock.h"
#include "run/GameManager.h"
#include "replay/GruvelReplay.h"
#include "replay/GruvelReplayManager.h"
#include "services/CloudSettings.h"
#include "world/Pickup.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::PickupManager, "PickupManager");

std::array<PickupManager::PickupInfo, PickupManager::kKindCount> PickupManager::pickups{};

void PickupManager::Describe(engine::Fields<PickupManager>&) {}

// Compares against single bits, so 4 gives 2, while 0 or a combined mask such as 6 gives -1.
int PickupManager::PickupTypeToIndex(int type) {
    for (int i = 0; i < kKindCount; ++i)
        if (type == (1 << i)) return i;
    return -1;
}

// Coins, crash effects and hourglasses map to None, which the callers here take as no stored
// ability to check or activate.
Vehicle::Ability PickupManager::VehicleAbilityByPickupType(PickupType type) {
    switch (type) {
        case LauncherPickup: return Vehicle::Missiles;
        case ShieldPickup: return Vehicle::Shield;
        case ArmorPickup: return Vehicle::Armor;
        case LMGPickup: return Vehicle::LMG;
        default: return Vehicle::None;
    }
}

// An ability without a pickup of its own also gives CoinPickup, so that result does not prove a
// match.
PickupManager::PickupType PickupManager::PickupTypebyVehicleAbility(Vehicle::Ability ability) {
    switch (ability) {
        case Vehicle::Missiles: return LauncherPickup;
        case Vehicle::Shield: return ShieldPickup;
        case Vehicle::Armor: return ArmorPickup;
        case Vehicle::LMG: return LMGPickup;
        default: return CoinPickup;
    }
}

// Coins pass before the other tests, so they may repeat and share the road. The remaining kinds
// must pass every test, and an empty hook skips its test.
bool PickupManager::PickupInfo::isEligible() const {
    PickupType kind = type();
    if (kind == CoinPickup) return true;
    if (kind == lastSpawnType || onField || chance <= 0) return false;
    // 0 means no wait has been set. A shield placed at distance 1000 with a limit of 750 stays out
    // until 1750, where it is allowed again.
    if (nextDistanceAllowed != 0 && GameData::travelledDistance < nextDistanceAllowed) return false;
    if (kind == CrashEffectPickup && Hooks::driverHoldsCrashEffect && Hooks::driverHoldsCrashEffect()) return false;
    if (kind == ArmorPickup && Hooks::currentArmorPoints && Hooks::currentArmorPoints() >= 3) return false;
    Vehicle::Ability ability = VehicleAbilityByPickupType(kind);
    if (ability != Vehicle::None && Hooks::hasStoredAbility && Hooks::hasStoredAbility(ability)) return false;
    return true;
}

// Fills only empty slots, so a handler set beforehand stays in place and a second call changes
// nothing.
void PickupManager::InstallReplayHooks() {
    if (!onHandlePercentilesBefore) onHandlePercentilesBefore = [] { return GruvelReplayManager::HandleGetPickup(); };
    if (!onHandlePercentilesAfter) onHandlePercentilesAfter = [](int kind) { GruvelReplayManager::AddPickupToCurrent(kind); };
    if (!CrashEffectPickup::onHandleGetSeedForCrashEffectPickup)
        CrashEffectPickup::onHandleGetSeedForCrashEffectPickup = [](int& index, int count) {
            GruvelReplayManager::HandleGetSeedForCrashEffectPickup(index, count);
        };
    if (!CrashEffectPickup::onHandleGetReplayCrashEffect)
        CrashEffectPickup::onHandleGetReplayCrashEffect = [] { return GruvelReplayManager::HandleGetReplayCrashEffect(); };
    if (!CrashEffectPickup::onHandleSetReplayCrashEffect)
        CrashEffectPickup::onHandleSetReplayCrashEffect = [](int index) { GruvelReplayManager::AddCrashEffectPickupToCurrent(index); };
    if (!GruvelReplay::Hooks::applyPickup) GruvelReplay::Hooks::applyPickup = [](int kind, float duration) { ApplyPickup(kind, duration); };
}

void PickupManager::Start() {
    InstallReplayHooks();
    // Held in a member so that OnDestroy can drop it with the manager.
    onCloudRefresh = CloudSettings::onRefresh.Subscribe([] { RefreshCloudSettings(); });
    // Autopilot sessions and tests seed the engine's generator themselves and rely on it.
    if (GameManager::startRunsAtOnce) {
        StartScene(-1);
        return;
    }
    // The game's clock, not the system's: a session on a calendar of its own (tests, seeded
    // headless sessions) starts its pickups from the same draws every time.
    StartScene(engine::WallClock::UtcNow().Millisecond());
}

void PickupManager::OnDestroy() { onCloudRefresh = {}; }

void PickupManager::RefreshCloudSettings() {
    spawnChances = kSpawnChances;
    rangeLimits = kRangeLimits;
    bPowerupsDisabled = CloudSettings::GetBoolean("powerups-disabled", false);
}

void PickupManager::StartScene(int clockMs) {
    if (clockMs >= 0) engine::Random::InitState(clockMs);
    RefreshCloudSettings();
    for (int i = 0; i < kKindCount; ++i) {
        PickupInfo& info = pickups[i];
        // Chances and limits are copied into the rows only when the table is first made; later
        // scenes clear just the distance and field marks left by the last run.
        if (!pickupsCreated) info = PickupInfo{i, spawnChances[i], rangeLimits[i]};
        info.nextDistanceAllowed = 0;
        info.onField = false;
    }
    pickupsCreated = true;
    lastSpawnType = CoinPickup;
}

// Must filter exactly as ChooseIndex does, since the draw is scaled to this sum.
float PickupManager::CandidateTotal(int mask) {
    float total = 0;
    for (const auto& info : pickups)
        if ((info.type() & mask) && info.isEligible()) total += info.chance;
    return total;
}

// Subtracts each candidate's chance from the draw until it goes below 0. With coins (1) and crash
// effects (0.6) eligible, r = 1.2 leaves 0.2 after coins and -0.4 after crash effects, so index 1
// is returned.
int PickupManager::ChooseIndex(float r, int mask) {
    // The draw includes the total itself, where subtracting never goes below 0: that end takes
    // the last candidate rather than nothing.
    int last = -1;
    for (const auto& info : pickups) {
        if (!(info.type() & mask) || !info.isEligible()) continue;
        last = info.index;
        r -= info.chance;
        if (r < 0) return info.index;
    }
    return last;
}

void PickupManager::RequestSpawn(engine::Transform& location, bool parentTo, int mask) {
    PickupPool* pool = PickupPool::instance.Get();
    if (!pool || !pickupsCreated) return;
    auto place = [&](int index) {
        pool->SpawnPickup(location, index, parentTo);
        PickupInfo& info = pickups[index];
        if (info.type() != CoinPickup) info.nextDistanceAllowed = GameData::travelledDistance + info.rangeLimit;
        info.onField = true;
    };
    // A forced kind skips the mask, the eligibility tests and the power-up switch, and is neither
    // recorded nor kept as lastSpawnType. A forced value that is not one kind's flag places
    // nothing but still ends the request.
    if (onHandlePercentilesBefore) {
        int forced = onHandlePercentilesBefore();
        if (forced >= 0) {
            int index = PickupTypeToIndex(forced);
            if (index >= 0) place(index);
            return;
        }
    }
    int chosen = -1;
    if (bPowerupsDisabled) {
        // Index 0 is the coin; it is placed whatever the mask says, without a random draw.
        chosen = 0;
    } else {
        float total = CandidateTotal(mask);
        if (total > 0) chosen = ChooseIndex(engine::Random::Range(0.0f, total), mask);
    }
    if (chosen < 0) return;
    // Set after the draw, because isEligible compares candidates with the kind placed before this
    // one. A coin in between therefore lets the same power-up come again.
    lastSpawnType = IndexToPickupType(chosen);
    place(chosen);
    if (onHandlePercentilesAfter) onHandlePercentilesAfter(lastSpawnType);
}

void PickupManager::ReleasePickup(int index) {
    if (index >= 0 && index < kKindCount) pickups[index].onField = false;
}

// Restarts the wait of the first kind that grants the ability. None matches the coin row first,
// whose distance isEligible does not read.
void PickupManager::SetNextPickupDistance(Vehicle::Ability ability) {
    for (auto& info : pickups) {
        if (VehicleAbilityByPickupType(info.type()) != ability) continue;
        info.nextDistanceAllowed = GameData::travelledDistance + info.rangeLimit;
        return;
    }
}

void PickupManager::ApplyPickup(int type, float duration) {
    int index = PickupTypeToIndex(type);
    if (index < 0) return;
    Vehicle::Ability ability = VehicleAbilityByPickupType(IndexToPickupType(index));
    if (ability != Vehicle::None && Hooks::activateAbilityForReplay) Hooks::activateAbilityForReplay(ability, duration);
}

// The table counts as not created afterwards, so StartScene must run before spawn requests work
// again.
void PickupManager::ResetForTests() {
    pickups = {};
    pickupsCreated = false;
    lastSpawnType = CoinPickup;
    bPowerupsDisabled = false;
    onHandlePercentilesBefore = {};
    onHandlePercentilesAfter = {};
    Hooks::hasStoredAbility = {};
    Hooks::currentArmorPoints = {};
    Hooks::driverHoldsCrashEffect = {};
    Hooks::activateAbility = {};
    Hooks::activateAbilityForReplay = {};
    Hooks::abilityDuration = {};
    CrashEffectPickup::onHandleGetSeedForCrashEffectPickup = {};
    CrashEffectPickup::onHandleGetReplayCrashEffect = {};
    CrashEffectPickup::onHandleSetReplayCrashEffect = {};
}

}  // namespace vg
