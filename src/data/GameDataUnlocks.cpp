// Unlocks, availability, selections and vehicle trials: static operations on GameData::current.
#include <cmath>

#include "data/AttachableInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/text/Numbers.h"
#include "engine/time/WallClock.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"

namespace vg {

namespace {
// Creates a default record on first use, so the methods below work even when none has been set.
GameData& Current() {
    if (!GameData::current) GameData::current = std::make_unique<GameData>();
    return *GameData::current;
}

bool Bit(const auto& mask, int index) { return GameData::IsUnlocked(mask.data(), mask.size(), index); }

// Takes a share from 0 to 1: two of three, 0.667, becomes "67%".
std::string Percentage(float share) { return engine::ToString(static_cast<double>(share) * 100.0, "N0") + "%"; }
}  // namespace

// Sets the bit in the record's mask; purchasedVehicles is separate and is filled by store
// purchases. The analytics event goes out on each call, also for a vehicle unlocked before.
void GameData::SetVehicleUnlocked(int index) {
    Analytics::VehicleTileUnlocked(index);
    auto& mask = Current().vehiclesUnlocked;
    SetUnlocked(mask.data(), mask.size(), index, true);
}

void GameData::SetCostumeUnlocked(int index) {
    Analytics::CostumeTileUnlocked(index);
    auto& mask = Current().costumesUnlocked;
    SetUnlocked(mask.data(), mask.size(), index, true);
}

bool GameData::GetVehicleUnlocked(int index) { return Bit(Current().vehiclesUnlocked, index); }
bool GameData::GetCostumeUnlocked(int index) { return Bit(Current().costumesUnlocked, index); }
// The lower bound keeps an index of -1 from matching when freeVehicle is negative as well. The
// three tests below follow the same rule.
bool GameData::IsVehicleFree(int index) { return index >= 0 && index == freeVehicle; }
bool GameData::IsCostumeFree(int index) { return index >= 0 && index == freeCostume; }
bool GameData::IsExhaustTrailFree(int index) { return index >= 0 && index == freeExhaustTrail; }
bool GameData::IsAntennaFree(int index) { return index >= 0 && index == freeAntenna; }

// Any one source is enough. The free vehicle counts just while freeVehicle names it, so an index
// that is available now may not be later.
bool GameData::GetVehicleAvailable(int index) {
    return GetVehicleUnlocked(index) || Bit(purchasedVehicles, index) || IsVehicleFree(index);
}

bool GameData::GetCostumeAvailable(int index) {
    return GetCostumeUnlocked(index) || Bit(purchasedCostumes, index) || IsCostumeFree(index) ||
           IsCostumeOwnedViaVehicleOwnership(index);
}

// Goes by the vehicle's availability, so a costume bundled with the promotional free vehicle is
// available as long as that vehicle is. No catalogue, no such costume or no bundled vehicle gives
// false.
bool GameData::IsCostumeOwnedViaVehicleOwnership(int index) {
    auto costumes = CostumeInfoSet::Instance();
    const CostumeItemInfo* c = costumes ? costumes->GetData(index) : nullptr;
    const VehicleInfo* v = c ? c->bundledVehicle() : nullptr;
    return v && GetVehicleAvailable(v->index);
}

// The save holds no unlocks for antennas and exhaust trails: the stock item (0), the promotional
// free item, the selected one and one that comes with an available vehicle count as the player's.
bool GameData::IsAntennaUnlocked(int index) { return index == 0 || index == Current().antennaIndex; }
bool GameData::IsExhaustTrailUnlocked(int index) { return index == 0 || index == Current().exhaustTrailIndex; }

bool GameData::IsAntennaAvailable(int index) {
    // Has to come first: SetAntenna() stores an index untested, and a negative selection would
    // otherwise equal a negative index in IsAntennaUnlocked().
    if (index < 0) return false;
    if (IsAntennaUnlocked(index) || IsAntennaFree(index)) return true;
    auto set = AntennaInfoSet::Instance();
    const AntennaInfo* a = set ? set->GetData(index) : nullptr;
    const VehicleInfo* v = a ? a->bundledVehicle() : nullptr;
    return v && GetVehicleAvailable(v->index);
}

bool GameData::IsExhaustTrailAvailable(int index) {
    if (index < 0) return false;
    if (IsExhaustTrailUnlocked(index) || IsExhaustTrailFree(index)) return true;
    auto set = ExhaustTrailInfoSet::Instance();
    const ExhaustTrailInfo* t = set ? set->GetData(index) : nullptr;
    const VehicleInfo* v = t ? t->bundledVehicle() : nullptr;
    return v && GetVehicleAvailable(v->index);
}

// Three available out of twelve listed gives 0.25. With storeOnly, vehicles not sold in the store
// are left out of both counts, so having one does not raise the share. No catalogue or nothing
// listed gives 0, which avoids a division by zero.
float GameData::VehiclesOwned(bool storeOnly) {
    auto set = VehicleInfoSet::Instance();
    if (!set) return 0;
    int listed = 0, owned = 0;
    for (const VehicleInfo& v : set->data) {
        if (storeOnly && !v.available_store) continue;
        ++listed;
        owned += GetVehicleAvailable(v.index) ? 1 : 0;
    }
    return listed ? static_cast<float>(owned) / static_cast<float>(listed) : 0.0f;
}

float GameData::CostumesOwned(bool storeOnly) {
    auto set = CostumeInfoSet::Instance();
    if (!set) return 0;
    int listed = 0, owned = 0;
    for (const CostumeItemInfo& c : set->data) {
        if (storeOnly && !c.available_store) continue;
        ++listed;
        owned += GetCostumeAvailable(c.index) ? 1 : 0;
    }
    return listed ? static_cast<float>(owned) / static_cast<float>(listed) : 0.0f;
}

std::string GameData::VehiclesOwnedPercentage(bool storeOnly) { return Percentage(VehiclesOwned(storeOnly)); }
std::string GameData::CostumesOwnedPercentage(bool storeOnly) { return Percentage(CostumesOwned(storeOnly)); }

void GameData::SetVehicle(int index) { Current().vehicleIndex = index; }

int GameData::GetPrimaryVehicle() {
    GameData& g = Current();
    // SetVehicle() stores its index untested, so the check is made on reading. A vehicle picked
    // while free and since lapsed is replaced by 0 in the record itself, and the old choice does
    // not return.
    if (!GetVehicleAvailable(g.vehicleIndex)) g.vehicleIndex = 0;
    return g.vehicleIndex;
}

int GameData::GetVehicle() {
    GameData& g = Current();
    // The trial vehicle stands in without touching vehicleIndex, so the player's own choice is
    // back as soon as the trial runs are used up.
    if (IsTrial() && g.trialVehicleIndex >= 0) return g.trialVehicleIndex;
    return GetPrimaryVehicle();
}

void GameData::SetDriver(int index) { Current().driverIndex = index; }
int GameData::GetDriver() { return Current().driverIndex; }

void GameData::IdentitySelected(int index) {
    SetDriver(index);
    Current().identitySelected = true;
}

bool GameData::WasIdentitySelected() { return Current().identitySelected; }

void GameData::SetCostume(int driver, int index) {
    // Two drivers: anything else is not a selection the record can hold.
    if (driver < 0 || driver >= static_cast<int>(Current().costumeIndex.size())) return;
    Current().costumeIndex[static_cast<size_t>(driver)] = index;
}

int GameData::GetCostume(int driver) {
    GameData& g = Current();
    size_t slot = driver == 0 ? 0 : 1;
    // The fallback differs by driver: costume 0 for driver 0, costume 1 for the other. A driver
    // number other than 0 reads the second slot here, whereas SetCostume() ignores numbers out of
    // range.
    if (!GetCostumeAvailable(g.costumeIndex[slot])) g.costumeIndex[slot] = driver == 0 ? 0 : 1;
    return g.costumeIndex[slot];
}

// Selecting is enough to make an antenna count as unlocked until another is chosen, and nothing is
// checked here, so ask IsAntennaAvailable() beforehand. SetExhaustTrail() works alike.
void GameData::SetAntenna(int index) { Current().antennaIndex = index; }
int GameData::GetAntenna() { return Current().antennaIndex; }
void GameData::SetExhaustTrail(int index) { Current().exhaustTrailIndex = index; }
int GameData::GetExhaustTrail() { return Current().exhaustTrailIndex; }
// Each bit asked for must be set: with flags at 5, asking for 4 gives true and for 6 false. Asking
// for 0 gives true.
bool GameData::GetFlag(uint32_t flag) { return (Current().flags & flag) == flag; }
void GameData::SetFlag(uint32_t flag) { Current().flags |= flag; }

bool GameData::IsTrial() { return Current().trialRunsRemaining > 0; }

void GameData::ActivateTrial(int index) {
    GameData& g = Current();
    g.trialsUsed += 1;
    // ApplySessionStats() lowers this count just when no trial runs remain, so after a trial
    // played to its end it reaches zero 30 runs from now: 5 on trial, then 25.
    g.trialOfferRunsTilNext = 25;
    g.trialRunsRemaining = 5;
    g.trialStartTime = engine::WallClock::UtcNow();
    g.trialVehicleIndex = index;
}

void GameData::RejectTrial() { Current().trialOfferRunsTilNext = 25; }

// Dropping the vehicle as well keeps IsTrialComplete() false. A trial that runs out keeps its
// vehicle and reads as complete until ClearTrialVehicle() is called.
void GameData::CancelTrial() {
    Current().trialVehicleIndex = -1;
    Current().trialRunsRemaining = 0;
}

void GameData::ClearTrialVehicle() { Current().trialVehicleIndex = -1; }
bool GameData::IsTrialComplete() { return Current().trialRunsRemaining <= 0 && Current().trialVehicleIndex >= 0; }
engine::DateTime GameData::GetTrialStartTime() { return Current().trialStartTime; }
int GameData::GetTrialRunsRemaining() { return Current().trialRunsRemaining; }
int GameData::GetTrialVehicle() { return Current().trialVehicleIndex; }
// In minutes; the default of 1440 is 24 hours.
int GameData::trialCooldown() { return CloudSettings::GetInt("trial-vehicle-cooldown-mins", 1440); }

}  // namespace vg
