#pragma once

// Game data (src/data/): the save record and its ledgers, the catalogues, collections, themes
// and the small data tables.
//
// What the game data calls in its neighbours:
// - TimeChecker::GetDifference (services, network time): measured hourly by the checker the app
//   root creates, kept in "time.dat".
// - GruvelMissions::AddStat / GetStat / GetStatTickerStats (missions): counts queued while the
//   missions engine runs; the ticker's stat list comes from the packaged "stats_map".
// - BonusPeriodHandler::onActivated / onDeactivated and GruvelOffers::RecordPurchase (store).
// - CommonScreen::ToggleCoinMultiplier / ToggleDimmer, DailyLoginScreen::ToggleScreen and
//   HUDManager::GoToScreen (screens): without their screen they do nothing, or the HUD keeps the
//   screen asked for.
// - LightBakeParams::LightingModel (world, the bake) and ThemeInfoSet::goochShadedMaterials: the
//   theme set names the warm/cool-shaded baked materials.
// - CollectionInfo::GetCollectionLocations gives location ids; ThemeMapDatabase::GetMapIndex turns
//   them into map locations.
// - The journey map's dioramas ("DioramaForest", ... under "Common/Map Dioramas/") are named by
//   the map and shown by the game-over map (UIMapDiorama); the end-of-run flow grants milestones
//   through MapMilestoneInfoSet::UnlockReachedMilestones (MapRewardPopups) and folds the run's
//   distance in with ThemeMapDatabase::ApplyDistanceUpdate (GameOverScreen).
// - Icons and templates in the data tables are resource paths ("UI/Sprites/RewardShield"); the
//   screens load them. A theme's ambience is a sound name under "Audio/Ambience/".
// - ShopItemDataSet's product ids ("coins.400", "shield.5", ...) are for the store's catalogue
//   to list; the local store's catalogue (assets/Platform/store_catalog.json) lists none of them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ShopItemDataSet.h"
#include "engine/event/Event.h"
#include "engine/io/Stream.h"
#include "engine/time/DateTime.h"

namespace engine {
class BinaryReader;
}

namespace vg {

struct VehicleInfo;
struct CostumeItemInfo;

// The player's profile: one record, saved whole to one enciphered file.
class GameData {
public:
    static constexpr uint32_t kMagic = 0xD0D09B3E;
    static constexpr uint16_t kVersionMajor = 0;
    static constexpr uint16_t kVersionMinor = 42;
    static constexpr size_t kVehicleMaskBytes = 22;  // 176 vehicles
    static constexpr size_t kCostumeMaskBytes = 18;  // 144 costumes
    static constexpr size_t kDailyLoginDays = 28;
    static constexpr size_t kRecordBytes = 425;

    enum GameFlag : uint32_t {
        None = 0,
        FirstPresent = 4,
        FirstPrize = 8,
        FirstSelectCar = 16,
        SecondPresent = 64,
        FirstCrate = 128,
    };

    // Power-up duration multipliers by upgrade level.
    static constexpr std::array<float, 24> powerupUpgradeDefaults = {
        0.1f,  0.2f,  0.3f,  0.4f,  0.5f,  0.55f, 0.6f,  0.7f,  0.75f, 0.77f, 0.79f, 0.81f,
        0.83f, 0.85f, 0.87f, 0.89f, 0.91f, 0.93f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f, 1.0f};

    // A fresh record: a new player.
    GameData();

    // ---- the record, in file order ----
    uint32_t flags = 0;
    engine::DateTime creationDate;
    uint32_t runs = 0;
    bool identitySelected = false;
    int32_t prizesCollected = 0;
    int32_t presentsCollected = 0;
    engine::DateTime presentLastAwardedTime;
    int32_t presentsForSeasonCollected = 0;
    engine::DateTime presentForSeasonLastAwardedTime;
    int64_t presentsForSeasonIdentifier = 0;
    int32_t presentsForSeasonCollectedStreak = 0;
    int32_t trialsUsed = 0;
    int32_t trialOfferRunsTilNext = 10;
    int32_t trialRunsRemaining = 0;
    int32_t trialVehicleIndex = -1;
    int32_t coinsSpentPrizes = 0;
    int32_t coinsSpentProducts = 0;
    int32_t coinsSpentRevives = 0;
    int32_t coinsCollectedTotal = 0;
    int32_t coinsByAd = 0;
    int32_t coinsByPresent = 0;
    int32_t coinsByMission = 0;
    int32_t coinsfromcarsforcoins = 0;
    int32_t coinsPurchased = 0;
    int32_t coinsFromMilestones = 0;
    int32_t driverIndex = 0;
    std::array<int32_t, 2> costumeIndex = {0, 1};
    std::array<uint8_t, kCostumeMaskBytes> costumesUnlocked{};
    int32_t vehicleIndex = 0;
    std::array<uint8_t, kVehicleMaskBytes> vehiclesUnlocked{};
    float travelledDistanceMax = 0;
    float travelledDistanceTotal = 0;
    float thrownDistanceMax = 0;
    float thrownDistanceTotal = 0;
    float thrownHeightMax = 0;
    int32_t carFlipsMax = 0;
    int32_t carFlipsTotal = 0;
    int32_t treesHitTotal = 0;
    uint8_t version1player = 0;
    int32_t shieldsSpent = 0, shieldsByMilestone = 0, shieldsByPurchase = 0;
    int32_t lmgsSpent = 0, lmgsByMilestone = 0, lmgsByPurchase = 0;
    int32_t rocketsSpent = 0, rocketsByMilestone = 0, rocketsByPurchase = 0;
    int32_t armorSpent = 0, armorByMilestone = 0, armorByPurchase = 0;
    float distanceFromPurchase = 0;
    float distanceFromReward = 0;
    float appliedDistanceFromPurchase = 0;
    std::array<uint8_t, 2> vehicleSetsUnlocked{};
    std::array<uint8_t, 2> costumeSetsUnlocked{};
    float appliedTravelDistance = 0;
    float distanceFromAds = 0;
    float appliedDistanceFromAds = 0;
    float appliedDistanceFromReward = 0;
    double rewardProgress = 0;  // a decimal number; a single in the file
    float powerupDurationMultiplier = 0;
    int32_t upgradePowerupLevel = 0;
    engine::DateTime trialStartTime = engine::DateTime::MinValue();
    engine::DateTime lastDailyLogin;
    std::array<bool, kDailyLoginDays> dailyLoginCleared{};
    int32_t prizeBundleID = 1;
    int32_t hourglassSpent = 0, hourglassByMilestone = 0, hourglassByPurchase = 0;
    int32_t headstartSpent = 0, headstartByMilestone = 0, headstartByPurchase = 0;
    bool freeRevive = false;
    int32_t freePowerup = -2;
    int32_t freeCrashEffect = 0;
    int32_t freeHeadStart = 0;
    int32_t freePowerupCount = 0;
    int32_t rankLevel = 0;
    int32_t rankProgress = 0;
    int32_t antennaIndex = 0;
    int32_t exhaustTrailIndex = 0;
    int32_t coinMultiplier = 1;
    engine::DateTime coinMultiplierDuration;

    // ---- the file format ----
    // Writes format 0.42, every field.
    void SaveData(engine::Stream& stream) const;
    // Reads any format 0.0 to 0.42 into this record; false for anything else or a short read.
    bool LoadData(engine::Stream& stream);
    bool Load_v_0_X(engine::BinaryReader& reader, int major, int minor);

    static bool IsUnlocked(const uint8_t* mask, size_t bytes, int index);
    static void SetUnlocked(uint8_t* mask, size_t bytes, int index, bool unlocked);

    // ---- process-wide state (not saved) ----
    static inline std::unique_ptr<GameData> current;
    static inline bool newSaveGame = false;
    static inline int saveVersionMajor = -1;
    static inline int saveVersionMinor = -1;
    static inline engine::Event<> gameLoaded;

    // Loads the save (real file, else the temporary one, else the backup) into `current`, or a
    // fresh profile when none loads. Raises gameLoaded. True when a file was loaded.
    static bool Load();
    // Writes `current`: at once when `sync`, else serialised now and written by a worker.
    // True when written (sync) or queued.
    static bool Save(bool sync);
    // The folder of the save game (the app's files folder).
    static std::string GetSaveGamePath();
    // Where a save of a newer format than this build reads is kept instead of being overwritten.
    static std::string NewerSavePath() { return GetSaveGamePath() + "/savegame.newer"; }


    // ---- unlocks, selection and vehicle trials (GameDataUnlocks.cpp; act on `current`) ----
    static void SetVehicleUnlocked(int index);
    static void SetCostumeUnlocked(int index);
    static bool GetVehicleUnlocked(int index);
    static bool GetCostumeUnlocked(int index);
    static bool IsVehicleFree(int index);
    static bool IsCostumeFree(int index);
    static bool IsExhaustTrailFree(int index);
    static bool IsAntennaFree(int index);
    static bool GetVehicleAvailable(int index);
    static bool GetCostumeAvailable(int index);
    static bool IsCostumeOwnedViaVehicleOwnership(int index);
    static bool IsExhaustTrailUnlocked(int index);
    static bool IsAntennaUnlocked(int index);
    static bool IsExhaustTrailAvailable(int index);
    static bool IsAntennaAvailable(int index);
    static float VehiclesOwned(bool storeOnly);
    static float CostumesOwned(bool storeOnly);
    static std::string VehiclesOwnedPercentage(bool storeOnly);
    static std::string CostumesOwnedPercentage(bool storeOnly);
    static void SetVehicle(int index);
    static int GetPrimaryVehicle();
    static int GetVehicle();
    static void SetDriver(int index);
    static int GetDriver();
    static void IdentitySelected(int index);
    static bool WasIdentitySelected();
    static void SetCostume(int driver, int index);
    static int GetCostume(int driver);
    static int GetCostume() { return GetCostume(GetDriver()); }
    static void SetAntenna(int index);
    static int GetAntenna();
    static void SetExhaustTrail(int index);
    static int GetExhaustTrail();
    static bool GetFlag(uint32_t flag);
    static void SetFlag(uint32_t flag);
    static bool IsTrial();
    static bool IsTrialAvailable() { return false; }
    static void ActivateTrial(int index);
    static void RejectTrial();
    static void CancelTrial();
    static void ClearTrialVehicle();
    static bool IsTrialComplete();
    static engine::DateTime GetTrialStartTime();
    static int GetTrialRunsRemaining();
    static int GetTrialVehicle();
    static int trialCooldown();  // minutes between trial offers
    // Items owned through a store purchase (kept by the store in memory, not saved), and the
    // promotional free item of each kind (-1 none).
    static inline std::array<uint8_t, kVehicleMaskBytes> purchasedVehicles{};
    static inline std::array<uint8_t, kCostumeMaskBytes> purchasedCostumes{};
    static inline int freeVehicle = -1, freeCostume = -1, freeAntenna = -1, freeExhaustTrail = -1;
    // ---- coins, power-ups and distances: sums of ledgers, never balances ----
    static int GetTotalCoinCount();
    static int GetCoinEarnTotal();
    static void AddCoinsByAd(int coins);
    static void AddPresentCoins(int coins);
    static void AddMissionCoins(int coins);
    static void AddCoinsByCoinsForCars(int coins);
    static void AddMilestoneCoins(int coins);
    static void AddCoinsByPurchase(int coins);
    // Spending refuses (false, nothing spent) an amount below 0 or above the balance.
    static bool SpendCoinsOnPrize(int coins);
    static bool SpendCoinsOnProduct(int coins);
    // Gives back coins spent on a prize that was never given (refuses more than was spent).
    static bool RefundCoinsSpentOnPrize(int coins);
    static int GetCoinValue();
    static void AddCollectedCoin();

    // A use refuses (false) when none is held.
    static bool SpendShield();
    static bool SpendLMG();
    static bool SpendRocket();
    static bool SpendArmor();
    static bool SpendHourglass();
    static bool SpendHeadstart();
    static void AddShieldsFromMilstone(int n);
    static void AddLMGsFromMilstone(int n);
    static void AddRocketsFromMilstone(int n);
    static void AddArmorFromMilstone(int n);
    static void AddShieldsFromPurchases(int n);
    static void AddLMGsFromPurchases(int n);
    static void AddRocketsFromPurchases(int n);
    static void AddArmorFromPurchases(int n);
    static void AddHourglassFromPurchase(int n);
    static void AddHeadstartFromPurchase(int n);
    static int GetTotalShieldCount();
    static int GetTotalLMGCount();
    static int GetTotalRocketCount();
    static int GetTotalArmorCount();
    static int GetTotalHourglassCount();
    static int GetTotalHeadstartCount();

    static void AddDistanceFromPurchase(float metres);
    static void AddDistanceFromReward(float metres);
    static void AddDistanceFromAds(float metres);
    static float GetDistanceFromPurchase();
    static float GetDistanceFromReward();
    static float GetDistanceFromAds();
    static float GetTravelledDistanceTotal();      // driven + purchase + reward + ads
    static float GetBaseTravelledDistanceTotal();  // driven only
    static float GetTravelledDistanceMax();
    static void AddAppliedTravelDistance(float metres);
    static void AddAppliedDistanceFromPurchase(float metres);
    static void AddAppliedDistanceFromReward(float metres);
    static void AddAppliedDistanceFromAds(float metres);
    static float GetAppliedTravelDistance();
    static float GetAppliedDistanceFromPurchase();
    static float GetAppliedDistanceFromReward();
    static float GetAppliedDistanceFromAds();
    static float GetAppliedDistanceTotal();

    static int GetPowerupUpgradeLevel();
    static float GetPowerupDurationMultiplier();
    static void SetPowerupUpgradeLevel(int level);

    // A consumable bought in the store: granted, saved at once, taken back when the save fails.
    static bool ApplyConsumable(const std::string& productId, int quantity);
    static bool AddShopItem(const ShopItemDataSet::ShopItemData& item, int quantity);
    static bool ApplyConsumableShopItem(ShopItemDataSet::ShopItemData::ConsumableType type, int value);
    // A bought non-consumable: a vehicle or costume (with its bonus coins, once), remove-ads, a
    // doubler, or every product of a purchase pack. Not saved: the store's records hold it.
    // False for a product the game does not know.
    static bool ApplyNonConsumable(const std::string& productId);
    // The same for a product the store reports owned at start-up: no bonus coins (the save
    // already holds them).
    static bool RestoreNonConsumable(const std::string& productId);

    // ---- presents, daily login, coin multiplier, bonus periods, next-run rewards ----
    enum class CoinMultiplierDuration {
        FiveMinutes = 0,
        TenMinutes = 1,
        HalfHour = 2,
        OneHour = 3,
        SixHours = 4,
        OneDay = 5,
        OneMonth = 6,
        Lifetime = 7,
    };
    // The device's UTC clock plus the network clock's difference.
    static engine::DateTime ServerTime();

    static void SetPresentCollected();
    static engine::TimeSpan TimeToNextPresent();
    static int GetPresentsCollected();
    static void SetPresentForSeasonCollected();
    static bool EligibleForPresentForSeason();
    static int GetPresentsForSeasonCollectedStreak();

    static bool IsNewLogin();
    static void ClearDailyLogin(int day);
    static bool IsDailyLoginCleared(int day);

    static int GetCoinMultiplier();
    static void ScheduleCoinMultiplier(int multiplier, int duration);
    static engine::TimeSpan TimeRemainingToCoinMultiplier();
    static engine::TimeSpan CoinMultiplierSpan(int duration);

    static void ActivateBonusPeriodHandlers();
    static void onBonusChange(const std::string& type, bool active);

    static void ScheduleFreeRevive(bool active);
    static bool HasFreeRevive();
    static void ScheduleFreePowerup(int ability, int count);
    static int HasFreePowerup();
    static int FreePowerupCount();
    static void ScheduleFreeCrashEffect(int effect);
    static int HasFreeCrashEffect();
    static void ScheduleFreeHeadStart(int length);
    static int HasFreeHeadStart();

    static int GetRankProgress();
    static void SetRankProgress(int progress);

    // ---- run statistics, achievements, prize crates, stats ticker ----
    static void HitTree();
    static void ResetSessionStats();
    static void ApplySessionStats();
    static void Revive(float previousTravelledDistance);
    static unsigned GetTotalRuns();
    static void StartSession();
    static void ApplyAchievements();

    static int GetPrizeBundleID();
    static void BumpPrizeBundleID();
    static void AddPrizeCollected();
    static constexpr int kPrizeBundleCount = 6;
    // What a crate of a bundle (1..6, else the current one) can still give: its vehicles, and its
    // costumes of the selected driver, that the player does not have yet.
    static std::vector<const VehicleInfo*> GetCarsForCrates(int bundleID);
    static std::vector<const CostumeItemInfo*> GetCostumesForCrates(int bundleID);
    static std::vector<const VehicleInfo*> GetPrizeCars(int set, const std::function<bool(const VehicleInfo&)>& isEligible = {});
    // After a bundle costume was won, the other driver's costume at the same place comes too.
    static void UnlockBundleAlternateCostume(const std::string& id);

    static std::vector<std::string> GetStatsForTicker();
    static void AddStatPair(const std::string& key, const std::string& value, std::vector<std::string>& list);

    static double GetRewardProgress();
    static void AddRewardProgress(double progress);

    // Run counters: filled during a run (the rider's distance along z, thrown distance and height
    // from the ejection point; the vehicle's flips), folded into the record at game over.
    static inline float travelledDistance = 0;
    static inline float thrownDistance = 0;  // negative while the rider lies behind where it was thrown
    // The thrown distance as it counts in totals, statistics and the run's labels: a rider thrown
    // backwards (the bull) was thrown no distance.
    static float CountedThrownDistance() { return thrownDistance > 0 ? thrownDistance : 0.0f; }
    static inline float thrownHeight = 0;
    static inline int carFlips = 0;
    static inline int treesHit = 0;
    static inline int coinsCollected = 0;
    static inline double lastTreeHit = 0;  // game time
    // The run's statistics went into the record (game over): trees broken after that, by a wreck
    // still rolling, belong to no run. A revive or the run's close counts again.
    static inline bool sessionStatsApplied = false;
    static inline unsigned runsAtSessionStart = 0;
    // What the last game over added to the driven total, taken back whole by a revive.
    static inline float lastRunDistanceAdded = 0;

    // Bonus periods, and what the store sets for goods the player owns (none of it saved).
    static inline bool doubleCoinsBonus = false;
    static inline bool doubleMilesBonus = false;
    static inline bool adsRemoved = false;
    static inline bool piggybankOwned = false;
    static inline bool distanceDoublerOwned = false;
    static inline int storeBonusCoins = 0;
    static inline engine::Subscription bonusActivated;
    static inline engine::Subscription bonusDeactivated;

    // Back to a fresh process: the class-level state that is not saved.
    static void ResetClassState();

    static bool IsLoaded() { return current != nullptr; }
    static bool IsNewSaveGame() { return newSaveGame; }
    static bool isOldVersion();
    static engine::DateTime GetCreationDate();
};

}  // namespace vg
