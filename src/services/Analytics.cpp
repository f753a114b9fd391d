/*
 * Turns game happenings into events for three analytics services. Resource gains and spends,
 * screen changes and named events meet in _LogEvent, which builds the parameters in each service's
 * own format; resource flows also go to game analytics as typed resource events. Coins and
 * distance earned during a run gather in static counters and leave in round amounts, so Flush has
 * to run at the end of a session to send what is still held. Bonus purchases are remembered in the
 * prefs by index, so that none is reported twice.
 */
#include "services/Analytics.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/TavrelConnectivity.h"
#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "run/GameManager.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/text/Numbers.h"
#include "engine/text/TextUtil.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/analytics/AppAnalytics.h"
#include "platform/analytics/EngineAnalytics.h"
#include "platform/analytics/GameAnalytics.h"
#include "platform/crash/CrashReporting.h"

namespace vg {

namespace {

// Prefs keys of the two bonus lists. Renaming one loses the stored list, and bonuses already
// reported would be sent again.
constexpr const char* kBonusCarsKey = "analytics.iap-bonus-car";
constexpr const char* kBonusCostumesKey = "analytics.iap-bonus-costume";
constexpr double kScreenChangeSeconds = 0.25;

engine::DateTime Now() { return engine::WallClock::UtcNow(); }

// Takes the text by value because it edits the copy. Only dashes change: "GainResource-Coins"
// becomes "GainResource_Coins" for app analytics, while the other two services get the dash.
std::string Underscored(std::string text) {
    for (char& c : text)
        if (c == '-') c = '_';
    return text;
}

}  // namespace

// ---- parameters ----

std::string Analytics::KVP::GetString() const {
    // The getters look at the type held in obj, not at the type field, so asking for another type
    // converts instead of throwing. The last std::get is reached only when the other alternatives
    // have been ruled out.
    if (auto* s = std::get_if<std::string>(&obj)) return *s;
    if (auto* i = std::get_if<int>(&obj)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&obj)) return engine::ToString(static_cast<double>(*f));
    return std::get<bool>(obj) ? "True" : "False";
}

int Analytics::KVP::GetInt() const {
    if (auto* i = std::get_if<int>(&obj)) return *i;
    if (auto* f = std::get_if<float>(&obj)) return static_cast<int>(*f);
    if (auto* b = std::get_if<bool>(&obj)) return *b ? 1 : 0;
    return engine::ParseInt(std::get<std::string>(obj)).value_or(0);
}

float Analytics::KVP::GetFloat() const {
    if (auto* f = std::get_if<float>(&obj)) return *f;
    if (auto* i = std::get_if<int>(&obj)) return static_cast<float>(*i);
    if (auto* b = std::get_if<bool>(&obj)) return *b ? 1.0f : 0.0f;
    return engine::ParseFloat(std::get<std::string>(obj)).value_or(0.0f);
}

bool Analytics::KVP::GetBool() const {
    if (auto* b = std::get_if<bool>(&obj)) return *b;
    if (auto* i = std::get_if<int>(&obj)) return *i != 0;
    if (auto* f = std::get_if<float>(&obj)) return *f != 0;
    return engine::EqualsIgnoreAsciiCase(std::get<std::string>(obj), "true");
}

// ---- events ----

void Analytics::_LogEvent(const std::string& name, const std::vector<KVP>& pairs) {
    using platform::AppAnalytics;
    using platform::EngineAnalytics;
    using platform::GameAnalytics;
    // Each service has its own value type, so a parameter is written three times. With a repeated
    // key the two maps keep the last value, while the app-analytics list keeps both entries.
    std::map<std::string, EngineAnalytics::Value> data;
    std::map<std::string, GameAnalytics::Field> fields;
    std::vector<AppAnalytics::Parameter> parameters;
    for (const KVP& p : pairs) {
        // A new Type needs a case here, or its parameters would be left out for all three services
        // without a sign.
        switch (p.type) {
            case KVP::Type::STRING:
                data[p.key] = p.GetString();
                fields[p.key] = p.GetString();
                parameters.push_back({Underscored(p.key), p.GetString()});
                break;
            case KVP::Type::INTEGER:
                data[p.key] = static_cast<int64_t>(p.GetInt());
                fields[p.key] = static_cast<double>(p.GetInt());
                parameters.push_back({Underscored(p.key), static_cast<int64_t>(p.GetInt())});
                break;
            case KVP::Type::FLOAT:
                data[p.key] = static_cast<double>(p.GetFloat());
                fields[p.key] = static_cast<double>(p.GetFloat());
                parameters.push_back({Underscored(p.key), static_cast<double>(p.GetFloat())});
                break;
            case KVP::Type::BOOLEAN:
                data[p.key] = p.GetBool();
                fields[p.key] = p.GetBool() ? 1.0 : 0.0;  // the game-analytics fields hold texts and numbers
                parameters.push_back({Underscored(p.key), static_cast<int64_t>(p.GetBool() ? 1 : 0)});
                break;
        }
    }
    auto& engineAnalytics = platform::Services::Get<EngineAnalytics>();
    auto& appAnalytics = platform::Services::Get<AppAnalytics>();
    auto& gameAnalytics = platform::Services::Get<GameAnalytics>();
    if (pairs.empty()) {
        engineAnalytics.CustomEvent(name);
        appAnalytics.LogEvent(Underscored(name));
        gameAnalytics.DesignEvent(name);
    } else {
        engineAnalytics.CustomEvent(name, data);
        appAnalytics.LogEvent(Underscored(name), parameters);
        gameAnalytics.DesignEvent(name, std::nullopt, fields);
    }
}

// Game analytics receives a gain twice, as a resource event and as the design event that _LogEvent
// sends. Amounts of 0 or less stop here, which lets the flush methods pass their counters without
// checking them first.
void Analytics::GainResource(const std::string& currency, int amount, const std::string& itemType,
                             const std::string& itemId) {
    if (amount <= 0) return;
    platform::Services::Get<platform::GameAnalytics>().ResourceEvent(platform::GameAnalytics::FlowType::Source, currency,
                                                                      amount, itemType, itemId);
    _LogEvent("GainResource-" + currency, {{"type", itemType}, {"id", itemId}, {"count", amount}});
}

void Analytics::SpendResource(const std::string& currency, int amount, const std::string& itemType,
                              const std::string& itemId) {
    if (amount <= 0) return;
    platform::Services::Get<platform::GameAnalytics>().ResourceEvent(platform::GameAnalytics::FlowType::Sink, currency,
                                                                      amount, itemType, itemId);
    _LogEvent("SpendResource-" + currency, {{"type", itemType}, {"id", itemId}, {"count", amount}});
}

// The id names a reward class while the amount stays exact: 120 coins are sent as 120 under
// MissionCoin100. The limits are exclusive, so 100 gives MissionCoin100 and 99 gives
// MissionCoin50.
void Analytics::MissionCoins(int val) {
    const char* id = val < 100 ? "MissionCoin50" : val < 150 ? "MissionCoin100" : "MissionCoin150";
    GainResource("Coins", val, "Missions", id);
}

// Here the limits are inclusive, unlike in MissionCoins: 1000 still gives MissionDistance1000 and
// 1001 gives MissionDistance1500.
void Analytics::MissionMiles(int val) {
    const char* id = val <= 1000 ? "MissionDistance1000" : val <= 1500 ? "MissionDistance1500" : "MissionDistance2000";
    GainResource("Distance", val, "Missions", id);
}

// The level index has no part in the event. The price comes from prizeCost, and as long as that is
// 0 SpendResource sends nothing.
void Analytics::PrizeCollected(int) { SpendResource("Coins", prizeCost, "PrizeSpin", "Prize"); }

// Ability 0 is sent as TrackMissile and 3 as TrackLMG. An index of 4 or more still counts as one
// powerup, under the bare id Track; a negative one is dropped.
void Analytics::TrackPowerup(int ability) {
    if (ability < 0) return;
    static const char* suffixes[] = {"Missile", "Shield", "Armor", "LMG"};
    std::string suffix = ability < 4 ? suffixes[ability] : "";
    GainResource("Powerup", 1, "CoreGameplay", "Track" + suffix);
}

// Only the listed amounts are reported; any other pair of type and value sends nothing, so a new
// pack size has to be added here too.
void Analytics::IAPResource(int type, int value) {
    enum { COINS = 1, SHIELD = 2, ARMOR = 3, LMG = 4, ROCKETS = 5, MILES = 6, PACK = 7 };
    auto in = [value](std::initializer_list<int> values) {
        for (int v : values)
            if (v == value) return true;
        return false;
    };
    if (type == COINS && in({400, 1200, 2000, 8000})) {
        GainResource("Coins", value, "IAP", "CoinPack" + std::to_string(value));
    } else if (type == MILES && in({25000, 75000, 150000, 225000, 400000})) {
        GainResource("Distance", value, "IAP", "DistanceBoost" + std::to_string(value));
    } else if (type >= SHIELD && type <= PACK && type != MILES && in({5, 16})) {
        // Indexed by type. Slots 0, 1 and 6 are empty because the condition above keeps them out;
        // type 5 with value 16 gives MissilePack16.
        const char* names[] = {"", "", "Shield", "Armor", "LMG", "Missile", "", "Multi"};
        GainResource("Powerup", value, "IAP", std::string(names[type]) + "Pack" + std::to_string(value));
    }
}

// ---- run aggregates ----

void Analytics::AddCoinsForRun(int value, bool doubled) {
    int& sum = doubled ? trackCoinsDoubled : trackCoins;
    sum += value;
    // The test is strict, so a sum of exactly 10 waits. At 7 plus 6 the sum is 13: 10 is reported
    // and 3 stays for the next call.
    if (sum > 10) {
        int tens = sum / 10 * 10;
        GainResource("Coins", tens, "CoreGameplay", doubled ? "TrackCoinDoubler" : "TrackCoin");
        sum -= tens;
    }
}

void Analytics::AddDistanceForRun(int value, bool doubled) {
    int& sum = doubled ? distanceDoubled : distance;
    sum += value;
    if (sum > 1000) {
        int thousands = sum / 1000 * 1000;
        GainResource("Distance", thousands, "CoreGameplay", doubled ? "DistanceDoubler" : "DistanceOrganic");
        sum -= thousands;
    }
}

void Analytics::FlushAggregatedCoins() {
    GainResource("Coins", trackCoins, "CoreGameplay", "TrackCoin");
    GainResource("Coins", trackCoinsDoubled, "CoreGameplay", "TrackCoinDoubler");
    trackCoins = trackCoinsDoubled = 0;
}

// Distance goes out in multiples of 50 and the rest stays counted: 130 sends 100 and keeps 30 for
// the next flush or run.
void Analytics::FlushAggregatedDistance() {
    int organic = distance / 50 * 50;
    int doubled = distanceDoubled / 50 * 50;
    GainResource("Distance", organic, "CoreGameplay", "DistanceOrganic");
    GainResource("Distance", doubled, "CoreGameplay", "DistanceDoubler");
    distance -= organic;
    distanceDoubled -= doubled;
}

void Analytics::FlushResources() {
    FlushAggregatedCoins();
    FlushAggregatedDistance();
}

// ---- purchase bonus lists ----

std::vector<int> Analytics::InitIdxList(const std::string& key) {
    std::vector<int> list;
    for (const std::string& part : engine::Split(engine::Prefs::GetString(key), ',')) {
        // Entries that are not decimal numbers are skipped; the next write drops them.
        if (auto v = engine::ParseInt(part)) list.push_back(*v);
    }
    return list;
}

void Analytics::SaveIdxList(const std::string& key, const std::vector<int>& list) {
    std::vector<std::string> parts;
    for (int v : list) parts.push_back(std::to_string(v));
    engine::Prefs::SetString(key, engine::Join(parts, ","));
}

void Analytics::ApplyIAPBonus(std::optional<std::vector<int>>& list, const char* key, int idx, int coins,
                              const std::string& id) {
    // Reads the prefs at first use and works on the copy in memory afterwards. List and key must
    // belong together, because the whole list is written back under that key.
    if (!list) list = InitIdxList(key);
    if (std::find(list->begin(), list->end(), idx) != list->end()) return;
    GainResource("Coins", coins, "IAP", id);
    list->push_back(idx);
    SaveIdxList(key, *list);
}

void Analytics::ApplyIAPBonusCar(int idx, int coins) {
    ApplyIAPBonus(ownedIAPBonusCars, kBonusCarsKey, idx, coins, idx == 51 ? "IAPBonusVeviz" : "IAPBonusCar");
}

void Analytics::ApplyIAPBonusCostume(int idx, int coins) {
    ApplyIAPBonus(ownedIAPBonusCostumes, kBonusCostumesKey, idx, coins, "IAPBonusCostume");
}

// ---- screen timer ----

void Analytics::OpenScreen(const std::string& screenName) {
    engine::DateTime now = Now();
    // Time in the background does not count towards a screen (the run manager reports it).
    if (!lastScreen && !pauseWatch.Active())
        pauseWatch = GameManager::onApplicationPause.Subscribe(LastScreenPauseStatusChecker);
    if (!lastScreenTime) lastScreenTime = now;
    // A different name within 0.25 seconds changes nothing: the old screen stays current and its
    // timer runs on. Opening the same screen again does not restart the timer either.
    if (lastScreen && *lastScreen != screenName &&
        (now - *lastScreenTime).TotalSeconds() > kScreenChangeSeconds) {
        int timeSpent = static_cast<int>((now - *lastScreenTime).TotalSeconds());
        _LogEvent("Screen", {{"name", *lastScreen},
                             {"timeSpent", timeSpent},
                             {"previous", lastScreen2 ? *lastScreen2 : std::string("nil")},
                             {"next", screenName}});
        // The old name moves to lastScreen2 before the reset; the empty lastScreen then lets the
        // block below start the new screen.
        lastScreen2 = lastScreen;
        lastScreen.reset();
    }
    if (!lastScreen) {
        lastScreen = screenName;
        lastScreenTime = now;
    }
}

// Moves the screen's start forward by the length of the pause. A screen opened at second 0, paused
// at 20 and resumed at 80 gets start 60; leaving it at 90 reports 30 seconds.
void Analytics::LastScreenPauseStatusChecker(bool pauseStatus) {
    engine::DateTime now = Now();
    if (pauseStatus) {
        pauseTime = now;
    } else if (pauseTime && now > *pauseTime && lastScreenTime) {
        lastScreenTime = *lastScreenTime + (now - *pauseTime);
    }
}

// ---- the rest ----

void Analytics::Flush() {
    if (OnSessionEnd.HasListeners()) OnSessionEnd.Raise();
    platform::Services::Get<platform::EngineAnalytics>().Flush();
    FlushResources();
}

void Analytics::LogException(std::exception_ptr error, bool) {
    platform::Services::Get<platform::CrashReporting>().LogException(error, "caught");
}

// When nothing is reachable, Offline is logged at once and no ping is made. Otherwise the ping's
// callback logs the event with its result.
void Analytics::LogOnline() {
    if (!TavrelConnectivity::Reachable()) {
        _LogEvent("LogOnline", {{"value", "Offline"}});
        return;
    }
    TavrelConnectivity::PingTest([](bool online) { _LogEvent("LogOnline", {{"value", online ? "Online" : "Offline"}}); });
}

void Analytics::Transaction(const std::string& productId, double price, const std::string& currency,
                            const std::string& receiptPurchaseData) {
    // The false argument turns off exceptions: bad JSON gives a discarded value, which is not an
    // object, so no transaction is sent for it.
    auto receipt = nlohmann::json::parse(receiptPurchaseData, nullptr, false);
    if (!receipt.is_object()) return;
    // A field that is absent or not a string becomes empty text, and the purchase is still
    // reported.
    auto text = [&](const char* key) {
        auto it = receipt.find(key);
        return it != receipt.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    platform::Services::Get<platform::EngineAnalytics>().Transaction(productId, price, currency, text("TransactionID"),
                                                                     text("Signature"));
    // Engine analytics takes the price as it is, game analytics in hundredths. Rounding matters:
    // 0.29 * 100 is slightly below 29 as a double, and a plain cast would give 28.
    platform::Services::Get<platform::GameAnalytics>().BusinessEvent(
        currency, static_cast<int>(std::lround(price * 100)), "", productId, "", text("Payload"), text("Signature"));
}

// Drops state in memory only. The bonus lists in the prefs stay and are read again at the next
// use; prizeCost keeps its value.
void Analytics::Reset() {
    ownedIAPBonusCars.reset();
    ownedIAPBonusCostumes.reset();
    trackCoins = trackCoinsDoubled = distance = distanceDoubled = 0;
    coinsLastRun = 0;
    lastScreenTime.reset();
    lastScreen.reset();
    lastScreen2.reset();
    pauseTime.reset();
    pauseWatch.Reset();
    OnSessionEnd.Clear();
}

}  // namespace vg
