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
        enum class Type { STRING = 0, INTEGER = 1, FLOAT = 2, BOOLEAN = 3 };
        std::string key;
        std::variant<std::string, int, float, bool> obj;
        Type type = Type::STRING;

        KVP() = default;
        KVP(std::string key, int value) : key(std::move(key)), obj(value), type(Type::INTEGER) {}
        KVP(std::string key, bool value) : key(std::move(key)), obj(value), type(Type::BOOLEAN) {}
        KVP(std::string key, float value) : key(std::move(key)), obj(value), type(Type::FLOAT) {}
        KVP(std::string key, std::string value) : key(std::move(key)), obj(std::move(value)), type(Type::STRING) {}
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
    static void VehicleTileUnlocked(int index);
    static void CostumeTileUnlocked(int index);
    // A shop item's grant: consumable type (COINS 1, SHIELD 2, ARMOR 3, LMG 4, ROCKETS 5, MILES 6, PACK 7) and value.
    static void IAPResource(int consumableType, int value);

    static void AddCoinsForRun(int value, bool doubled);
    static void AddDistanceForRun(int value, bool doubled);
    static void FlushAggregatedCoins();
    static void FlushAggregatedDistance();
    static void FlushResources();

    static void ApplyIAPBonusCar(int idx, int coins);
    static void ApplyIAPBonusCostume(int idx, int coins);
    static std::vector<int> InitIdxList(const std::string& key);
    static void SaveIdxList(const std::string& key, const std::vector<int>& list);

    static void OpenScreen(const std::string& screenName);
    static void OpenMapScreen(const std::string& name) { OpenScreen("mapscreen-" + name); }
    static void LastScreenPauseStatusChecker(bool pauseStatus);

    static void Flush();
    static void LogException(std::exception_ptr error, bool isFatal = false);
    static void LogOnline();
    static void Transaction(const std::string& productId, double price, const std::string& currency,
                            const std::string& receiptPurchaseData);

    static inline engine::Event<> OnSessionEnd;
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

    static inline std::optional<std::vector<int>> ownedIAPBonusCars;
    static inline std::optional<std::vector<int>> ownedIAPBonusCostumes;
    static inline int trackCoins = 0;
    static inline int trackCoinsDoubled = 0;
    static inline int distance = 0;
    static inline int distanceDoubled = 0;
    static inline std::optional<engine::DateTime> lastScreenTime;
    static inline std::optional<std::string> lastScreen;
    static inline std::optional<std::string> lastScreen2;
    static inline std::optional<engine::DateTime> pauseTime;
    static inline engine::Subscription pauseWatch;
};

}  // namespace vg
