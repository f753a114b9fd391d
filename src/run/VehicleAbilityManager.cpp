/*
 * Runs the player vehicle's timed abilities and its armour, which counts points instead of
 * seconds. Awake reads the durations, claims the shared instance and installs the pickup hooks;
 * Start then applies double power from available vehicles. SetupRunAbilities turns the driven
 * vehicle's ability, ad rewards and bought items into stored abilities for a run, and
 * UseStoredAbilities fires them once the game has started. Active abilities count down in Update
 * and return to their default durations when they end. Status changes go out through events, and
 * claims are added to a replay being recorded or challenged.
 */
#include "run/VehicleAbilityManager.h"

#include <algorithm>
#include <cmath>

#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "missions/GruvelMissions.h"
#include "replay/GruvelReplayManager.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "world/PickupManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleAbilityManager, "VehicleAbilityManager");

void VehicleAbilityManager::Describe(engine::Fields<VehicleAbilityManager>&) {}

const char* VehicleAbilityManager::RemoteKey(Vehicle::Ability type) {
    switch (type) {
        case Vehicle::Missiles: return "powerups-duration-missiles";
        case Vehicle::Shield: return "powerups-duration-shield";
        case Vehicle::Armor: return "powerups-max-armor";
        case Vehicle::LMG: return "powerups-duration-lmg";
        case Vehicle::Hourglass: return "powerups-duration-slow-time";
        default: return "";
    }
}

// ---------------------------------------------------------------- VehicleAbility

void VehicleAbilityManager::VehicleAbility::Update(float dt, float unscaledDt) {
    // The test comes before the subtraction, so an ability ends on the update after its timer runs
    // out. With 0.01 s left and a 0.016 s step, the timer drops to -0.006 and the next call
    // deactivates.
    if (currentDuration <= 0) {
        Deactivate();
        return;
    }
    // Hourglass counts real time, so a changed time scale does not stretch or shorten it.
    currentDuration -= type == Vehicle::Hourglass ? unscaledDt : dt;
}

void VehicleAbilityManager::VehicleAbility::Activate(float overrideDuration) {
    // Zero or a negative override means the ability's own duration. Only the countdown changes
    // here; duration keeps its value as the base for the remaining fraction.
    currentDuration = overrideDuration > 0 ? overrideDuration : duration;
    if (active) return;  // the timer restarts silently
    active = true;
    onPickupStatusChanged.Raise(type, true);
    GruvelMissions::UseAbility(type);
}

void VehicleAbilityManager::VehicleAbility::ActivateForReplay(float ghostDuration) {
    // Both values are set so that NormalizedTimeRemaining starts at 1 for this length. The 0.0f
    // below then picks duration, which is already the given one, and Reset brings the default back
    // afterwards.
    duration = currentDuration = ghostDuration;
    Activate(0.0f);
}

void VehicleAbilityManager::VehicleAbility::Deactivate() {
    // Raised before Reset, so listeners still see the ability as active with its last durations.
    onPickupStatusChanged.Raise(type, false);
    Reset();
}

void VehicleAbilityManager::VehicleAbility::Reset() {
    active = false;
    duration = currentDuration = defaultDuration;
}

float VehicleAbilityManager::VehicleAbility::NormalizedTimeRemaining() const {
    // Written as a negation so that a NaN duration also gives 0, as zero and negative ones do.
    if (!(duration > 0)) return 0;
    float n = currentDuration / duration;
    return std::isfinite(n) ? n : 0;
}

// ---------------------------------------------------------------- ArmorAbility

void VehicleAbilityManager::ArmorAbility::HoldPropCollisions(bool hold) {
    // Acts only on a change, so several armour pickups in a row switch the prop collisions off
    // once and the loss of the last point switches them on once.
    if (hold == holdingPropCollisions) return;
    holdingPropCollisions = hold;
    GameManager::SetPropCollisionsEnabled(!hold);
}

// A pickup adds points; the float is ignored because armour does not run on time. With 2 points,
// doubled armour and a maximum of 3, min(2 + 2, 3) gives 3. Unlike the timed abilities, the event
// is raised for every accepted pickup, since the point count may have changed while armour was
// already active.
void VehicleAbilityManager::ArmorAbility::Activate(float) {
    if (currentArmor >= kArmorPickupLimit) return;
    HoldPropCollisions(true);
    active = true;
    currentArmor = std::min(currentArmor + (doubleArmor ? 2 : 1), maxArmor);
    onPickupStatusChanged.Raise(Vehicle::Armor, true);
}

// The int overload sets the points outright instead of adding, and does not cap them at maxArmor.
// The argument's type selects the behaviour, so keep float and int calls apart.
void VehicleAbilityManager::ArmorAbility::Activate(int startingArmor) {
    currentArmor = startingArmor;
    HoldPropCollisions(true);
    active = true;
    onPickupStatusChanged.Raise(Vehicle::Armor, true);
    GruvelMissions::UseAbility(Vehicle::Armor);
}

// Takes one point for a hit, not the whole armour. Further hits inside kArmorHitSpacing of game
// time are ignored, so one crash with several contacts costs one point: two contacts in quick
// succession take 3 points to 2, not to 1.
void VehicleAbilityManager::ArmorAbility::Deactivate() {
    if (currentArmor <= 0) return;
    double now = engine::Time::time;
    if (now - lastHitTime < kArmorHitSpacing) return;
    --currentArmor;
    lastHitTime = now;
    if (currentArmor == 0) {
        active = false;
        HoldPropCollisions(false);
    }
    // Raised with false for each lost point, even while points remain; a listener that needs to
    // know whether armour is left must read the points or the active flag.
    onPickupStatusChanged.Raise(Vehicle::Armor, false);
}

// Clears the points without raising the status event, and gives the prop collisions back.
void VehicleAbilityManager::ArmorAbility::Reset() {
    currentArmor = 0;
    active = false;
    HoldPropCollisions(false);
}

// Drops all points at once, regardless of the hit spacing and without raising the status event.
void VehicleAbilityManager::ArmorAbility::Destroy() {
    if (!active) return;
    currentArmor = 0;
    active = false;
    HoldPropCollisions(false);
}

// ---------------------------------------------------------------- the manager

VehicleAbilityManager::VehicleAbilityManager() {
    for (int i = 0; i < kAbilityCount; ++i) {
        // The slot index equals the enum value, which lets the rest of the code index abilities by
        // type. The Armor slot has to hold an ArmorAbility because its points and collision hold
        // live there.
        abilities[i] = i == Vehicle::Armor ? std::make_unique<ArmorAbility>() : std::make_unique<VehicleAbility>();
        abilities[i]->type = static_cast<Vehicle::Ability>(i);
        abilities[i]->defaultDuration = abilities[i]->duration = abilities[i]->currentDuration = kDefaultDurations[i];
    }
}

void VehicleAbilityManager::ReadDurations() {
    // Item previews and tools build vehicles without a loaded save: no upgrade then.
    float upgrade = GameData::IsLoaded() ? GameData::GetPowerupDurationMultiplier() : 0.0f;
    // The upgrade is added to the remote scaler, not multiplied: a scaler of 1 and an upgrade of
    // 0.5 turn a 10 s ability into 15 s.
    float scaler = CloudSettings::GetFloat("powerups-duration-scaler", 1) + upgrade;
    if (!std::isfinite(scaler) || scaler <= 0) scaler = 1;
    for (int i = 0; i < kAbilityCount; ++i) {
        auto type = static_cast<Vehicle::Ability>(i);
        VehicleAbility& a = *abilities[i];
        // Armour's remote value is a number of points, so the duration scaler is not applied, and
        // at least 1 point is kept as the maximum.
        if (type == Vehicle::Armor) {
            int remote = CloudSettings::GetInt(RemoteKey(type), static_cast<int>(kDefaultDurations[i]));
            int maxArmor = std::max(1, remote);
            Armor().maxArmor = maxArmor;
            a.defaultDuration = a.duration = static_cast<float>(maxArmor);
            continue;
        }
        float value = CloudSettings::GetFloat(RemoteKey(type), kDefaultDurations[i]);
        // A remote value that is not a positive finite number falls back to the built-in duration,
        // so an ability cannot start out already expired.
        if (!std::isfinite(value) || value <= 0) value = kDefaultDurations[i];
        a.defaultDuration = a.duration = a.currentDuration = scaler * value;
    }
}

// Looks at every vehicle available to the player, not just the driven one. HasDoublePower keeps
// two vehicles with the same ability from doubling it twice. It has to follow ReadDurations, which
// assigns the durations outright.
void VehicleAbilityManager::ApplyDoublePower() {
    auto vehicles = VehicleInfoSet::Instance();
    if (!vehicles) return;
    for (int v = 0; v < vehicles->Count(); ++v) {
        const VehicleInfo* info = vehicles->GetData(v);
        if (!info || info->specialAbility == Vehicle::None || !GameData::GetVehicleAvailable(v)) continue;
        int a = info->specialAbility;
        if (ValidIndex(a) && !abilities[a]->HasDoublePower()) abilities[a]->DoublePower();
    }
}

void VehicleAbilityManager::Awake() {
    Vehicle* vehicle = GetComponent<Vehicle>();
    Driver* rider = vehicle ? vehicle->myDriver.Get() : nullptr;
    // Either the vehicle's own flag or a ghost driver marks a ghost. Its manager removes itself
    // before it could take the instance or the hooks from the player's.
    ghost = vehicle && (vehicle->bGhost || (rider && rider->isGhost));
    if (ghost) {
        SetEnabled(false);
        engine::SceneObject::Destroy(this);
        return;
    }
    ReadDurations();
    // With a player vehicle already set, another vehicle's manager does not replace the instance.
    // Without a game manager or player vehicle, the manager that awakes takes it.
    if (GameManager* manager = GameManager::instance.Get(); !manager || !manager->playerVehicle || manager->playerVehicle.Get() == vehicle)
        instance = this;
    // The pickups ask the player's abilities through their hooks.
    using Hooks = PickupManager::Hooks;
    // The hooks capture nothing and look up the instance on each call, so they answer for
    // whichever manager holds it, and give false or 0 when there is none.
    Hooks::hasStoredAbility = [](Vehicle::Ability a) {
        VehicleAbilityManager* m = instance.Get();
        return m && m->HasStoredAbility(a);
    };
    Hooks::currentArmorPoints = [] {
        VehicleAbilityManager* m = instance.Get();
        return m ? m->GetCurrentArmorPoints() : 0;
    };
    Hooks::activateAbility = [](Vehicle::Ability a) {
        // Reported here, as every activation is: the pickup does not report it again.
        if (VehicleAbilityManager* m = instance.Get(); m && ValidIndex(a)) {
            m->abilities[a]->Activate(0.0f);
            Analytics::TrackPowerup(a);
        }
    };
    Hooks::activateAbilityForReplay = [](Vehicle::Ability a, float d) {
        if (VehicleAbilityManager* m = instance.Get()) m->ActivateAbilityForReplay(a, d);
    };
    Hooks::abilityDuration = [](Vehicle::Ability a) { return GetAbilityDuration(a); };
    Hooks::driverHoldsCrashEffect = [] {
        GameManager* m = GameManager::instance.Get();
        Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
        Driver* d = v ? v->myDriver.Get() : nullptr;
        return d && d->crashEffect != CrashEffect::None;
    };
}

void VehicleAbilityManager::Start() {
    if (ghost) return;
    ApplyDoublePower();
    BuildRigs();
}

void VehicleAbilityManager::OnDestroy() {
    // Only the current instance clears the hooks; otherwise an old vehicle destroyed late would
    // cut the pickups off from its successor.
    if (instance.Get() == this) {
        instance.Reset();
        using Hooks = PickupManager::Hooks;
        Hooks::hasStoredAbility = {};
        Hooks::currentArmorPoints = {};
        Hooks::activateAbility = {};
        Hooks::activateAbilityForReplay = {};
        Hooks::abilityDuration = {};
        Hooks::driverHoldsCrashEffect = {};
    }
}

void VehicleAbilityManager::Update() {
    GameManager* manager = GameManager::instance.Get();
    // The pause has to be tested here because Hourglass counts unscaled time and would otherwise
    // run down during a pause.
    if (!manager || manager->paused) return;
    float dt = engine::Time::deltaTime, unscaled = engine::Time::unscaledDeltaTime;
    for (auto& a : abilities)
        if (a->active) a->Update(dt, unscaled);
}

void VehicleAbilityManager::AddReplayClaim(Vehicle::Ability type, float duration) {
    if (!GruvelReplayManager::RecordingReplay(GameManager::gameStarted) &&
        !GruvelReplayManager::ChallengingReplay(GameManager::gameStarted))
        return;
    GruvelReplayManager::AddClaimedPickupToCurrent(PickupManager::PickupTypebyVehicleAbility(type), duration);
}

void VehicleAbilityManager::ActivateAbility(Vehicle::Ability type, float overrideDuration) {
    // An invalid type leaves before analytics, the pickup recorder or the replay hear of it.
    if (!ValidIndex(type)) return;
    PickupManager::PickupType kind = PickupManager::PickupTypebyVehicleAbility(type);
    abilities[type]->Activate(overrideDuration);
    Analytics::TrackPowerup(type);
    GameManager::pickupRecorder.push_back(kind);
    AddReplayClaim(type, AbilityDuration(type));
}

void VehicleAbilityManager::ActivateAbilityForReplay(Vehicle::Ability type, float duration) {
    if (ValidIndex(type)) abilities[type]->ActivateForReplay(duration);
}

void VehicleAbilityManager::DeactivateAbility(Vehicle::Ability type) {
    if (ValidIndex(type)) abilities[type]->Deactivate();
}

void VehicleAbilityManager::DestroyAllArmor() { Armor().Destroy(); }

bool VehicleAbilityManager::IsAbilityActive(Vehicle::Ability type) const {
    return ValidIndex(type) && abilities[type]->active;
}

VehicleAbilityManager::VehicleAbility* VehicleAbilityManager::GetAbility(int index) const {
    return ValidIndex(index) ? abilities[index].get() : nullptr;
}

float VehicleAbilityManager::AbilityDuration(Vehicle::Ability type) const {
    return ValidIndex(type) ? abilities[type]->duration : 0;
}

float VehicleAbilityManager::GetAbilityCurrentDuration(Vehicle::Ability type) const {
    return ValidIndex(type) ? abilities[type]->currentDuration : 0;
}

float VehicleAbilityManager::GetNormalizedTimeRemaining(Vehicle::Ability type) const {
    if (!ValidIndex(type)) return 0;
    // A stored ability that is still waiting shows as full, whatever its timer says.
    if (HasStoredAbility(type) && !abilities[type]->active) return 1;
    return abilities[type]->NormalizedTimeRemaining();
}

bool VehicleAbilityManager::HasStoredAbility(int index) const {
    return ValidIndex(index) && storedAbilityDuration[index] > 0;
}

// Replaces what was stored, without adding to it. A duration of 0 empties the slot and raises no
// event.
void VehicleAbilityManager::StoreAbility(int index, float duration) {
    if (!ValidIndex(index)) return;
    storedAbilityDuration[index] = duration;
    if (duration > 0) onStoredPickupStatusChanged.Raise(static_cast<Vehicle::Ability>(index), true);
}

void VehicleAbilityManager::ClearStoredAbilties() { storedAbilityDuration.fill(0); }

void VehicleAbilityManager::UseStoredAbility(int index) {
    if (!HasStoredAbility(index)) return;
    auto type = static_cast<Vehicle::Ability>(index);
    float stored = storedAbilityDuration[index];
    // The stored length may differ from the ability's own, so the replay activation is used: it
    // sets both the countdown and the full duration.
    abilities[index]->ActivateForReplay(stored);
    AddReplayClaim(type, stored);
    PickupManager::SetNextPickupDistance(type);
    storedAbilityDuration[index] = 0;
    const VehicleInfo* driven = nullptr;
    if (auto vehicles = VehicleInfoSet::Instance()) driven = vehicles->GetData(GameData::GetVehicle());
    // When the driven vehicle brings this ability itself, SetupRunAbilities stored the vehicle's
    // own charge first, so a bought item is kept for another run.
    if (iapItemTimes[index] != 0 && !(driven && driven->specialAbility == type)) SpendIAPItem(type);
}

bool VehicleAbilityManager::UseStoredAbilities() {
    if (!GameManager::gameStarted) return false;
    bool any = false;
    for (int i = 0; i < kAbilityCount; ++i) {
        if (!HasStoredAbility(i)) continue;
        UseStoredAbility(i);
        any = true;
    }
    return any;
}

void VehicleAbilityManager::SetAdDuration(Vehicle::Ability type, float rewardTime) {
    if (type >= 0 && type < kGrantCount) adDurationsRemaining[type] = rewardTime;
}

bool VehicleAbilityManager::IsAdReady(Vehicle::Ability type) {
    return type >= 0 && type < kGrantCount && adDurationsRemaining[type] > 0;
}

void VehicleAbilityManager::SetIAPItemDuration(Vehicle::Ability type, float overrideDuration) {
    if (type < 0 || type >= kGrantCount) return;
    // A negative duration asks for the standard item, twice the base: a 10 s ability gives 20 s,
    // and an armour maximum of 3 gives 6 points. The live default is preferred since it includes
    // the remote values and the upgrade.
    if (overrideDuration < 0) {
        float base = type < kAbilityCount ? kDefaultDurations[type] : 0;
        if (VehicleAbilityManager* m = instance.Get(); m && ValidIndex(type)) base = m->abilities[type]->defaultDuration;
        overrideDuration = 2 * base;
    }
    iapItemTimes[type] = overrideDuration;
}

bool VehicleAbilityManager::IsIAPReady(Vehicle::Ability type) {
    return type >= 0 && type < kGrantCount && iapItemTimes[type] > 0;
}

void VehicleAbilityManager::SpendIAPItem(Vehicle::Ability ability) {
    if (ability < 0 || ability >= kGrantCount) return;
    // Cleared along with the saved item, so the next run's setup does not grant it again.
    iapItemTimes[ability] = 0;
    switch (ability) {
        case Vehicle::Missiles: GameData::SpendRocket(); break;
        case Vehicle::Shield: GameData::SpendShield(); break;
        case Vehicle::Armor: GameData::SpendArmor(); break;
        case Vehicle::LMG: GameData::SpendLMG(); break;
        case Vehicle::Hourglass: GameData::SpendHourglass(); break;
        case Vehicle::HeadStart: GameData::SpendHeadstart(); break;
        default: break;
    }
}

// Grants go in order: vehicle, ad, bought item. A later source is skipped while an ability is
// already stored, and its grant stays for another run. Armour is not stored but takes effect at
// once. During a replay nothing is granted and the pending grants remain untouched.
void VehicleAbilityManager::SetupRunAbilities() {
    ClearStoredAbilties();
    if (GruvelReplayManager::PlayingReplay(false)) return;
    ArmorAbility& armor = Armor();
    // For armour this is the number of points one pickup adds, matching the step in
    // ArmorAbility::Activate.
    armor.duration = armor.doubleArmor ? 2.0f : 1.0f;

    auto grantArmor = [&](int points) {
        armor.Activate(points);
        GruvelMissions::UseAbility(Vehicle::Armor);
        AddReplayClaim(Vehicle::Armor, 3);
    };

    std::vector<Vehicle::Ability> list;
    auto vehicles = VehicleInfoSet::Instance();
    int drivenIndex = GameData::GetVehicle();
    if (const VehicleInfo* driven = vehicles ? vehicles->GetData(drivenIndex) : nullptr) list.push_back(driven->specialAbility);
    // A trial vehicle gets armour besides its own ability. If that ability is armour too, the
    // second grant sets 3 points again and does not make 6.
    if (drivenIndex == GameData::GetTrialVehicle()) list.push_back(Vehicle::Armor);
    for (Vehicle::Ability a : list) {
        if (!ValidIndex(a)) continue;  // None, Money, and HeadStart (the run manager's)
        if (a == Vehicle::Armor) grantArmor(3);
        else StoreAbility(a, abilities[a]->duration);
    }
    for (int i = 0; i < kAbilityCount; ++i) {
        if (adDurationsRemaining[i] <= 0 || HasStoredAbility(i)) continue;
        if (i == Vehicle::Armor) grantArmor(static_cast<int>(adDurationsRemaining[i]));
        else StoreAbility(i, adDurationsRemaining[i]);
        adDurationsRemaining[i] = 0;
    }
    for (int i = 0; i < kAbilityCount; ++i) {
        if (iapItemTimes[i] <= 0 || HasStoredAbility(i)) continue;
        if (i == Vehicle::Armor) {
            grantArmor(static_cast<int>(iapItemTimes[i]));
            // Armour is in use from this moment, so the item is spent here and not in
            // UseStoredAbility.
            SpendIAPItem(Vehicle::Armor);
        } else {
            StoreAbility(i, iapItemTimes[i]);  // spent when used; carried over when not
        }
    }
}

// ---------------------------------------------------------------- static entry points

bool VehicleAbilityManager::IsActive(Vehicle::Ability type) {
    VehicleAbilityManager* m = instance.Get();
    return m && m->IsAbilityActive(type);
}

float VehicleAbilityManager::GetAbilityDuration(Vehicle::Ability type) {
    VehicleAbilityManager* m = instance.Get();
    return m ? m->AbilityDuration(type) : 0;
}

void VehicleAbilityManager::SetupAbilities() {
    if (VehicleAbilityManager* m = instance.Get()) m->SetupRunAbilities();
}

// Returns true only if something was really taken away. For armour the points are compared,
// because a hit within the spacing changes nothing: 3 before and 3 after gives false.
bool VehicleAbilityManager::Deactivate(Vehicle::Ability type) {
    VehicleAbilityManager* m = instance.Get();
    if (!m || !ValidIndex(type)) return false;
    if (type != Vehicle::Armor) {
        if (!m->abilities[type]->active) return false;
        m->abilities[type]->Deactivate();
        return true;
    }
    int before = m->GetCurrentArmorPoints();
    m->Armor().Deactivate();
    return m->GetCurrentArmorPoints() < before;
}

void VehicleAbilityManager::ResetForTests() {
    adDurationsRemaining.fill(0);
    iapItemTimes.fill(0);
}

}  // namespace vg
