/*
 * Offers static calls for the game's reports and holds the state behind them. A named event builds
 * a list of KVP pairs, whose constructors tag each value with its type, and hands it to _LogEvent.
 * The resource, bonus and screen calls keep static state between calls; no lock guards it, so they
 * must not run on two threads at once. CoinsCollectedInRun has to come before GameOver, and
 * prizeCost has to be set before PrizeCollected.
 */
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/event/Event.h"
#include "engine/time/DateTime.h"

namespace vg {

// One way out for everything the game reports: each event goes to the engine's analytics, the
// app-analytics service and the game-analytics service at once.
class Analytics {
public:
    // One event parameter.
    struct KVP {
        // _LogEvent picks each service's value type by this tag, so tag and obj have to agree; the
        // constructors set both together.
        enum class Type { STRING = 0, INTEGER = 1, FLOAT = 2, BOOLEAN = 3 };
        std::string key;
        std::variant<std::string, int, float, bool> obj;
        Type type = Type::STRING;

        KVP() = default;
        // The int, bool and float overloads let a braced pair choose its own type. A double,
        // size_t or int64_t argument is ambiguous between them and must be cast first.
        KVP(std::string key, int value) : key(std::move(key)), obj(value), type(Type::INTEGER) {}
        KVP(std::string key, bool value) : key(std::move(key)), obj(value), type(Type::BOOLEAN) {}
        KVP(std::string key, float value) : key(std::move(key)), obj(value), type(Type::FLOAT) {}
        KVP(std::string key, std::string value) : key(std::move(key)), obj(std::move(value)), type(Type::STRING) {}
        // Without this overload a string literal would turn into a bool, because C++ prefers the
        // built-in pointer-to-bool conversion to the one that makes a std::string.
        KVP(std::string key, const char* value) : KVP(std::move(key), std::string(value)) {}

        std::string GetString() const;
        int GetInt() const;
        float GetFloat() const;
        bool GetBool() const;
    };

    static void _LogEvent(const std::string& name, const std::vector<KVP>& pairs);
    static void LogEvent(const std::string& name) { _LogEvent(name, {}); }

    static void GainResource(const std::string& currency, int amount, const std::string& itemType, const std::string& itemId);
    static void SpendResource(const std::string& currency, int amount, const std::string& itemType,
                              const std::string& itemId);
    static void MissionCoins(int val);
    static void MissionMiles(int val);
    static void PrizeCollected(int levelIdx);
    static void TrackPowerup(int ability);
    // A shop item's grant: consumable type (COINS 1, SHIELD 2, ARMOR 3, LMG 4, ROCKETS 5, MILES 6, PACK 7) and value.
    static void IAPResource(int consumableType, int value);

    // Part of the sum can stay in a counter until a later call or a flush. The flag only chooses
    // the counter; the value is added as given and not multiplied.
    static void AddCoinsForRun(int value, bool doubled);
    static void AddDistanceForRun(int value, bool doubled);
    static void FlushAggregatedCoins();
    static void FlushAggregatedDistance();
    static void FlushResources();

    static void ApplyIAPBonusCar(int idx, int coins);
    static void ApplyIAPBonusCostume(int idx, int coins);
    // Reads the comma-separated form that SaveIdxList writes: the indices 3 and 51 are stored as
    // "3,51".
    static std::vector<int> InitIdxList(const std::string& key);
    static void SaveIdxList(const std::string& key, const std::vector<int>& list);

    static void OpenScreen(const std::string& screenName);
    // Each map name makes a screen name of its own, so going from one map to another counts as a
    // screen change.
    static void OpenMapScreen(const std::string& name) { OpenScreen("mapscreen-" + name); }
    // Handler for the pause signal that OpenScreen subscribes to: true marks the start of a pause,
    // false its end.
    static void LastScreenPauseStatusChecker(bool pauseStatus);

    static void Flush();
    static void LogException(std::exception_ptr error, bool isFatal = false);
    static void LogOnline();
    static void Transaction(const std::string& productId, double price, const std::string& currency,
                            const std::string& receiptPurchaseData);

    // ---- the game's named events (AnalyticsEvents.cpp); names and keys are what stored
    // analytics rely on, the odd ones included ----
    static void LogStartup(engine::DateTime saveFileCreationDate, int mapDistance, int coinsInBank, int costumesOwned,
                           int vehiclesOwned);
    static void VehicleSelected(int index);
    static void CostumeSelected(int index);
    static void StartNewRound(int vehicleIndex, int costumeIndex, const std::string& location);
    static void GameOver(float travelled, bool bGhostRun);
    static void NewBest(float travelled);
    static void GameQuit(bool bGhostRun);
    static void GameReplay();
    static void CoinsCollectedInRun(int coins);
    static void VehicleCrash(const std::string& section, float positionX, float positionY, float positionZ);
    static void PresentCollected(int value);
    static void PrizeAwarded(int index, bool equipped);
    static void PrizeCostumeAwarded(int index, bool equipped);
    static void VehicleTileUnlocked(int index);
    static void CostumeTileUnlocked(int index);
    static void FreeTrial(int index, bool accepted, bool adSupported);
    static void RevivePopup(bool accepted);
    static void SharedReplay(bool stored);
    static void ReplayChallenge(bool accepted, bool challenged);
    static void CompletedMapMilestone(const std::string& tag, bool accepted);
    static void PowerupMenu(const std::string& usedPowerups);
    static void RequestedNewMissions();
    static void CompletedAssignedMissions();
    static void ClaimedRewardForMissions();
    static void MapOptionButton(const std::string& button);
    static void RewardOfferDismissed(const std::string& offer, int rewardType, bool claim, bool accepted, int timeInSeconds);
    static void UpgradeOfferDismissed(const std::string& offer, bool coins, bool accepted);
    static void RateUs(int score);
    static void StartRun();
    static void ScreenshotRace();
    static void ScreenshotCrash();
    static void ScreenshotTakePhoto();
    static void ScreenshotSharePhoto();
    static void ScreenshotBack();
    static void AdvertisingEvent(const std::string& zone, const std::string& result);
    static void RewardAdSuccess(const std::string& id);
    static void RewardAdConversion(const std::string& id);
    static void InterstitialAdSuccess();
    static void OpenAdAdSuccess();
    static void IAPEvent(const std::string& action, const std::string& product);
    static void CoinsForProductEvent(const std::string& action, const std::string& product, int cost);
    static void Upgrade(const std::string& id, const std::string& method, int increase);
    static void TavrelScreenBanner(const std::string& bannerName, bool accepted);
    static void GameOverBanner(const std::string& bannerName, bool accepted);
    static void NotificationOffer(const std::string& bannerName, bool accepted);
    static void PopupOfferDismissed(const std::string& offer, const std::string& label, bool accepted, int timeInSeconds,
                                    int templateIndex);
    // The "position" value of VehicleCrash: x and y truncated, x in the upper 32 bits.
    static float CrashPosition(float positionX, float positionY);

    // Raised at the start of Flush, before the engine's analytics is flushed, so listeners can
    // still log closing events.
    static inline engine::Event<> OnSessionEnd;
    // Written by CoinsCollectedInRun and read by GameOver. Neither clears it, so without a new
    // value GameOver would repeat the coins of the run before.
    static inline int coinsLastRun = 0;
    // The prize crate's price, set by the prize screen's owner.
    static inline int prizeCost = 0;

    // State, for tests.
    static int TrackCoins() { return trackCoins; }
    static int Distance() { return distance; }
    static const std::optional<std::string>& CurrentScreen() { return lastScreen; }
    static void Reset();

private:
    static void ApplyIAPBonus(std::optional<std::vector<int>>& list, const char* key, int idx, int coins,
                              const std::string& id);

    // An empty optional means the prefs have not been read yet, which differs from a list that was
    // read and has no entries.
    static inline std::optional<std::vector<int>> ownedIAPBonusCars;
    static inline std::optional<std::vector<int>> ownedIAPBonusCostumes;
    // Coins not reported yet. After AddCoinsForRun a counter holds 10 at most, as anything above
    // has gone out in tens.
    static inline int trackCoins = 0;
    static inline int trackCoinsDoubled = 0;
    // The same for distance, with 1000 at most; a flush can leave up to 49 behind.
    static inline int distance = 0;
    static inline int distanceDoubled = 0;
    // Start of the current screen's timer. After a pause it is moved forward and no longer equals
    // the real opening time.
    static inline std::optional<engine::DateTime> lastScreenTime;
    static inline std::optional<std::string> lastScreen;
    // The screen before the current one, sent as "previous"; until there has been one, "nil" is
    // sent.
    static inline std::optional<std::string> lastScreen2;
    static inline std::optional<engine::DateTime> pauseTime;
    // OpenScreen checks this before subscribing, so the pause handler is not connected a second
    // time.
    static inline engine::Subscription pauseWatch;
};

}  // namespace vg
