// Run statistics folded into the record at game over, achievements, prize-crate bundles and the
// statistics ticker.
#include <algorithm>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/core/Log.h"
#include "data/CollectionInfo.h"
#include "data/GameData.h"
#include "engine/text/Numbers.h"
#include "engine/time/Time.h"
#include "missions/GruvelMissions.h"
#include "services/Achievements.h"

namespace vg {

namespace {
GameData& G() { return *GameData::current; }
constexpr double kTreeHitSpacing = 0.75;  // seconds of game time
}  // namespace

// Hits after game over are ignored, as the run has already been added up. Hits at 10.0, 10.5 and
// 10.8 seconds count as two: 10.5 is too close to 10.0 and does not move lastTreeHit, so 10.8 is
// measured from 10.0 and passes.
void GameData::HitTree() {
    if (sessionStatsApplied) return;
    if (engine::Time::time - lastTreeHit > kTreeHitSpacing) {
        lastTreeHit = engine::Time::time;
        treesHit += 1;
    }
}

// Clears the counters of one run and leaves the record alone. Clearing sessionStatsApplied is what
// lets HitTree() count again.
void GameData::ResetSessionStats() {
    coinsCollected = 0;
    thrownHeight = 0;
    carFlips = 0;
    travelledDistance = 0;
    thrownDistance = 0;
    treesHit = 0;
    sessionStatsApplied = false;
}

// Maxima keep the larger value and totals grow. Each call adds to the totals and counts a run, so
// it belongs to a game over and must not be repeated for the same one.
void GameData::ApplySessionStats() {
    GameData& g = G();
    g.travelledDistanceMax = std::max(g.travelledDistanceMax, travelledDistance);
    // The doublers stack and act on the total, not on the best distance: a 1000 m run with both
    // adds 4000 to travelledDistanceTotal, while travelledDistanceMax is compared with 1000.
    float counted = travelledDistance;
    if (distanceDoublerOwned) counted *= 2;
    if (doubleMilesBonus) counted *= 2;
    g.travelledDistanceTotal += counted;
    // Kept so that Revive() takes back this very amount, even if a doubler has been switched on or
    // off in between.
    lastRunDistanceAdded = counted;
    g.thrownDistanceMax = std::max(g.thrownDistanceMax, CountedThrownDistance());
    g.thrownDistanceTotal += CountedThrownDistance();
    g.thrownHeightMax = std::max(g.thrownHeightMax, thrownHeight);
    g.carFlipsTotal += carFlips;
    g.treesHitTotal += treesHit;
    sessionStatsApplied = true;
    g.carFlipsMax = std::max(g.carFlipsMax, carFlips);
    g.coinsCollectedTotal += coinsCollected;
    // Emptied once added, so the game over after a revive adds just the coins picked up since.
    coinsCollected = 0;
    g.runs += 1;
    // A run either uses up a trial run or brings the next offer nearer, not both. The offer
    // counter has no floor here and can go below zero.
    if (g.trialRunsRemaining > 0) {
        g.trialRunsRemaining -= 1;
    } else {
        g.trialOfferRunsTilNext -= 1;
    }
}

// The continued run counts on from the distance reached; what the game over before it added to
// the total (doublers included) is taken back whole, so the next game over counts the whole run
// once.
void GameData::Revive(float previousTravelledDistance) {
    travelledDistance = previousTravelledDistance;
    // With the distance doubler alone, a run ended at 800 m added 1600. That comes off here, and
    // ending at 1000 m then adds 2000, so the whole run counts as 2000.
    G().travelledDistanceTotal -= lastRunDistanceAdded;
    // With this at zero, another call before the next game over takes nothing more off the total.
    lastRunDistanceAdded = 0;
    sessionStatsApplied = false;
    ScheduleFreeRevive(false);
}

unsigned GameData::GetTotalRuns() { return G().runs; }

void GameData::StartSession() {
    GruvelMissions::AddStat("sessions");
    runsAtSessionStart = G().runs;
}

void GameData::ApplyAchievements() {
    const GameData& g = G();
    // Reports a share from 0 to 1 for each tier, under the name and tier joined. A best distance
    // of 1000 gives 1 for "runbronze", about 0.67 for "runsilver" and 0.33 for "rungold"; the
    // clamp keeps values past the target at 1.
    auto set = [](const char* name, float value, const float (&targets)[3]) {
        static const char* tiers[] = {"bronze", "silver", "gold"};
        for (int t = 0; t < 3; ++t)
            Achievements::SetProgress(std::string(name) + tiers[t], std::clamp(value / targets[t], 0.0f, 1.0f));
    };
    // Whole numbers are passed on with their target, so no share is worked out or clamped here.
    auto setInt = [](const char* name, int value, const int (&targets)[3]) {
        static const char* tiers[] = {"bronze", "silver", "gold"};
        for (int t = 0; t < 3; ++t) Achievements::SetProgress(std::string(name) + tiers[t], value, targets[t]);
    };
    set("run", g.travelledDistanceMax, {500, 1500, 3000});
    set("distance", g.travelledDistanceTotal, {500, 5000, 50000});
    set("fly", g.thrownDistanceTotal, {100, 1000, 10000});
    setInt("coin", GetCoinEarnTotal(), {500, 1500, 5000});
    setInt("tree", g.treesHitTotal, {10, 100, 1000});
    setInt("flip", g.carFlipsTotal, {1, 10, 100});
    Achievements::ReportAll();
}

// ---- prize crates ----

int GameData::GetPrizeBundleID() { return G().prizeBundleID; }
// Stops at kPrizeBundleCount, so the last bundle stays current however often this is called.
void GameData::BumpPrizeBundleID() { G().prizeBundleID = std::min(G().prizeBundleID + 1, kPrizeBundleCount); }
void GameData::AddPrizeCollected() { G().prizesCollected += 1; }

namespace {
std::shared_ptr<CollectionInfo> PrizeBundle(int bundleID) {
    // An id outside the range, such as the 0 from UnlockBundleAlternateCostume(), selects the
    // record's current bundle. The clamp on the next line covers a stored id that is out of range
    // itself.
    int n = bundleID >= 1 && bundleID <= GameData::kPrizeBundleCount ? bundleID : GameData::GetPrizeBundleID();
    n = std::clamp(n, 1, GameData::kPrizeBundleCount);
    std::string path = Global::ResourceRoot().value_or("Gruvel") + "/Collections/Bundle_0" + std::to_string(n);
    auto bundle = engine::Resources::Load<CollectionInfo>(path);
    // The null still goes back to the caller; the crate methods below turn it into an empty list
    // or no unlock.
    if (!bundle) engine::LogError("prize bundle missing: " + path);
    return bundle;
}
}  // namespace

// Availability covers purchases and the promotional free vehicle as well as unlocks, so none of
// those is offered as a prize.
std::vector<const VehicleInfo*> GameData::GetCarsForCrates(int bundleID) {
    std::vector<const VehicleInfo*> out;
    if (auto bundle = PrizeBundle(bundleID))
        for (const VehicleInfo* v : bundle->GetVehicles())
            if (!GetVehicleAvailable(v->index)) out.push_back(v);
    return out;
}

std::vector<const CostumeItemInfo*> GameData::GetCostumesForCrates(int bundleID) {
    std::vector<const CostumeItemInfo*> out;
    if (auto bundle = PrizeBundle(bundleID))
        for (const CostumeItemInfo* c : bundle->GetCostumes())
            if (!GetCostumeAvailable(c->index)) out.push_back(c);
    return out;
}

// The pointers lead into the catalogue's own data and are good for as long as that stays loaded
// and unchanged. With an empty isEligible, set and availability alone decide.
std::vector<const VehicleInfo*> GameData::GetPrizeCars(int set, const std::function<bool(const VehicleInfo&)>& isEligible) {
    std::vector<const VehicleInfo*> out;
    auto vehicles = VehicleInfoSet::Instance();
    if (!vehicles) return out;
    for (const VehicleInfo& v : vehicles->data)
        if (v.set == set && !GetVehicleAvailable(v.index) && (!isEligible || isEligible(v))) out.push_back(&v);
    return out;
}

void GameData::UnlockBundleAlternateCostume(const std::string& id) {
    auto bundle = PrizeBundle(0);
    auto costumes = CostumeInfoSet::Instance();
    if (!bundle || !costumes) return;
    int driver = GetDriver();
    auto mine = bundle->GetItemsByType(CollectionInfo::costume, driver);
    auto other = bundle->GetItemsByType(CollectionInfo::costume, driver == 0 ? 1 : 0);
    auto at = std::find(mine.begin(), mine.end(), id);
    if (at == mine.end()) return;
    // Costumes are paired by position in the two drivers' lists: the second costume of the
    // selected driver unlocks the second of the other. An id not in the list, or a shorter list on
    // the other side, unlocks nothing.
    auto k = static_cast<size_t>(at - mine.begin());
    if (k >= other.size()) return;
    int index = costumes->GetIndex(other[k]);
    if (index >= 0) SetCostumeUnlocked(index);
}

// ---- statistics ticker ----

void GameData::AddStatPair(const std::string& key, const std::string& value, std::vector<std::string>& list) {
    // Label and value go in as two neighbouring entries, so a reader of the list has to step by
    // two.
    list.push_back(Translation::Get(key) + ":");
    list.push_back(value);
}

std::vector<std::string> GameData::GetStatsForTicker() {
    const GameData& g = G();
    auto metres = [](float v) { return engine::ToString(v, "N1") + "m"; };
    std::vector<std::string> list;
    AddStatPair("statsticker.travelledDistanceMax", metres(g.travelledDistanceMax), list);
    AddStatPair("statsticker.travelledDistanceTotal", metres(g.travelledDistanceTotal), list);
    AddStatPair("statsticker.coinsCollected", std::to_string(GruvelMissions::GetStat("coins_collected")), list);
    AddStatPair("statsticker.vehicles", VehiclesOwnedPercentage(true), list);
    AddStatPair("statsticker.costumes", CostumesOwnedPercentage(true), list);
    AddStatPair("statsticker.thrownDistanceMax", metres(g.thrownDistanceMax), list);
    AddStatPair("statsticker.thrownDistanceTotal", metres(g.thrownDistanceTotal), list);
    AddStatPair("statsticker.thrownHeightMax", metres(g.thrownHeightMax), list);
    AddStatPair("statsticker.treesHitTotal", std::to_string(GruvelMissions::GetStat("trees_hit")), list);
    for (const std::string& name : GruvelMissions::GetStatTickerStats()) {
        int value = GruvelMissions::GetStat(name);
        // These extra statistics are left out while zero, unlike the fixed ones above, which are
        // listed at any value.
        if (value > 0) AddStatPair("statsticker." + name, std::to_string(value), list);
    }
    return list;
}

// ---- collection reward progress ----

double GameData::GetRewardProgress() { return G().rewardProgress; }
void GameData::AddRewardProgress(double progress) { G().rewardProgress += progress; }

// ---- class-level state ----

void GameData::ResetClassState() {
    ResetSessionStats();
    lastTreeHit = engine::Time::time;
    runsAtSessionStart = 0;
    lastRunDistanceAdded = 0;
    doubleCoinsBonus = doubleMilesBonus = false;
    piggybankOwned = distanceDoublerOwned = false;
    adsRemoved = false;
    purchasedVehicles = {};
    purchasedCostumes = {};
    storeBonusCoins = 0;
    bonusActivated.Reset();
    bonusDeactivated.Reset();
}

}  // namespace vg
