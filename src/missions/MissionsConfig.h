#pragma once

#include "engine/time/DateTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vg::missions {

enum class Recurs { Never = 0, OnCompletion = 1, Once = 2, Daily = 3, Weekly = 4, Monthly = 5, Manually = 6 };
enum class Comparison { Equal = 0, NotEqual = 1, Greater = 2, GreaterEqual = 3, Less = 4, LessEqual = 5 };
enum class SetType : uint8_t { Invalid = 0, SingleList = 1, SmallSet = 2 };
enum class StubType { Percentage = 0, WholeValues = 1 };

// Derived stats a condition may name: the suffix says what is counted.
inline constexpr std::string_view kPerRound = "_per_round";
inline constexpr std::string_view kDays = "_days";
inline constexpr std::string_view kDayStreak = "_day_streak";
bool IsPlainStat(std::string_view stat);
// The stat a derived name counts ("trees_hit_per_round" -> "trees_hit").
std::string BaseStatName(std::string_view stat);

// The most entries one list of the missions save can hold (its counts are single bytes).
inline constexpr size_t kMaxSaveListEntries = 255;

// Saturated to 32 bits for the game and the display.
int32_t SaturateToInt32(int64_t v);
// Stats and bases are 64-bit counters that may come from a hand-edited record: sums and
// differences stop at the ends of the range instead of wrapping.
int64_t SaturatingAdd(int64_t a, int64_t b);
int64_t SaturatingSub(int64_t a, int64_t b);

struct Condition {
    std::string stat;
    Comparison comparison = Comparison::Equal;
    int64_t value = 0;
    bool Holds(int64_t measured) const;
};

struct RewardLine {
    std::string rankId;    // empty: whatever the player's rank
    std::string rewardId;  // "coins" or "miles"
    int64_t qty = 0;
};

struct MissionData {
    std::vector<Condition> conditions;
    std::vector<RewardLine> rewards;
    StubType stub = StubType::Percentage;
};

struct Mission {
    std::string id, title, desc, image;
    std::map<int, MissionData> tiers;  // one entry at -1 for an untiered mission
    bool UsingTiers() const { return tiers.size() > 1; }
    int TiersCount() const { return UsingTiers() ? static_cast<int>(tiers.size()) : 0; }
    // The tier's Data; an untiered mission answers its only Data for any tier.
    const MissionData* GetData(int tier) const;
};

struct Rank {
    std::string id, title, desc, stat, rewardId, image;
    int64_t value = 0;
    int64_t qty = 0;
    double multiplier = 1.0;
};

struct RewardSet {
    std::string id;  // "" is the standing set, offered again as soon as it is claimed
    std::vector<RewardLine> rewards;
};

// "major.minor[.build[.revision]]"; missing parts count as 0, so "1.2" equals "1.2.0".
struct AppVersion {
    std::vector<int64_t> parts;
    static std::optional<AppVersion> Parse(std::string_view text);
    friend bool operator<(const AppVersion& a, const AppVersion& b) { return Compare(a, b) < 0; }
    friend bool operator==(const AppVersion& a, const AppVersion& b) { return Compare(a, b) == 0; }
    static int Compare(const AppVersion& a, const AppVersion& b);
};

// One read "missions.json": ranks, reward sets and the mission set the player is given missions
// from. Reading refuses what the engine could not run safely (see Parse).
struct MissionsConfig {
    std::vector<std::string> stats;
    std::vector<Rank> ranks;
    std::vector<RewardSet> rewardSets;
    bool hasSet = false;
    SetType type = SetType::Invalid;
    Recurs recurs = Recurs::Never;
    int numberActive = -1;  // -1: no limit given, which assigns nothing
    std::vector<Mission> missions;
    engine::DateTime updated;  // MinValue when absent or unreadable
    std::optional<AppVersion> minimumVersion;
    std::string hash;  // lower-case hex MD5 of the text as read

    // Nothing (and the reason in `error`) for text that is not a usable configuration: not
    // JSON, no "stats", a value of the wrong kind, a condition without "stat", a tiered mission
    // with a tier lacking its Data, a quantity outside 0..2^31-1, more than 255 missions or more
    // than 255 conditions in one tier, duplicate mission ids, an unknown enumerator.
    static std::optional<MissionsConfig> Parse(std::string_view text, std::string* error = nullptr);

    const Mission* FindMission(std::string_view id) const;
    const RewardSet* FindRewardSet(std::string_view id) const;
    int RankIndex(std::string_view id) const;  // -1 when absent
    bool IsStatListed(std::string_view stat) const;
    // Whether an app of this version may use the configuration (strictly above "minimum-version").
    bool AllowsAppVersion(const AppVersion& app) const { return !minimumVersion || *minimumVersion < app; }
};

// Display text: "t9n:" keys through the translation tables; "{0}" takes the quantity, in whole
// metres (q / 1000) when the text reads "{0}m".
std::string GetText(const std::string& text);
std::string GetText(const std::string& text, int64_t q);

}  // namespace vg::missions
