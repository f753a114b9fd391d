/*
 * Turns the JSON text of a missions configuration into a MissionsConfig, and holds the lookups,
 * version comparison, saturating arithmetic and text helpers that go with it. The reading helpers
 * throw BadConfig through Fail at the first bad value; MissionsConfig::Parse catches it and
 * returns nullopt with the message, so a caller gets a whole configuration or none. Ranks are read
 * before the mission set, because ReadMission hands them to ReadData, which may build reward lines
 * from them. Untiered missions keep their Data under tier -1 and tiered ones under 0 and up, and
 * Mission::GetData relies on that split.
 */
#include "missions/MissionsConfig.h"

#include "core/Translation.h"
#include "engine/crypto/Crypto.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <stdexcept>

namespace vg::missions {

using Json = nlohmann::ordered_json;

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reading stops at the first bad value; the message says which.
struct BadConfig : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Since this never returns, functions with a result may end in a call to it.
[[noreturn]] void Fail(const std::string& what) { throw BadConfig(what); }

// A missing key and an explicit null both give the fallback. An empty text is kept as it is, and a
// value of another type stops the reading.
std::string ReadString(const Json& obj, const char* key, const std::string& fallback = {}) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_string()) Fail(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

// Integers only: a number with a decimal point or an exponent, or beyond the signed 64-bit range,
// is refused.
int64_t AsInt64(const Json& v, const std::string& what) {
    // The JSON library calls unsigned numbers integers too, and its parser stores non-negative
    // ones as unsigned. So -5 is taken here and 5 in the next branch.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // Without this test a number above 9223372036854775807 would turn negative in the cast.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Fail(what + " is beyond 64 bits");
        return static_cast<int64_t>(u);
    }
    Fail(what + " is not a whole number");
}

int64_t ReadInt64(const Json& obj, const char* key, int64_t fallback) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    return AsInt64(*it, std::string("\"") + key + "\"");
}

// The upper limit is that of the int32_t quantity in which rewards are granted.
int64_t CheckQuantity(int64_t q) {
    if (q < 0 || q > std::numeric_limits<int32_t>::max()) Fail("a reward quantity is outside 0..2147483647");
    return q;
}

// An enumerator by its exact name, or its number written as text (or as a JSON number).
template <size_t N>
int ReadEnum(const Json& obj, const char* key, const std::array<const char*, N>& names, int first, int fallback) {
    // A missing key or null gives the fallback, which is not checked against the names.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (it->is_number_integer()) {
        int64_t n = AsInt64(*it, key);
        // The valid numbers run from first to first + N - 1; for the seven recurrence names read
        // with first 0 that is 0 to 6.
        if (n < first || n >= first + static_cast<int64_t>(N)) Fail(std::string("\"") + key + "\" is out of range");
        return static_cast<int>(n);
    }
    if (!it->is_string()) Fail(std::string("\"") + key + "\" is not a text");
    std::string s = it->get<std::string>();
    // Names must match in case: "Daily" gives 3, while "daily" falls through to the number test
    // and is refused.
    for (size_t i = 0; i < N; ++i)
        if (s == names[i]) return first + static_cast<int>(i);
    int n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole text must be the number: "3" is taken, while "3x", "+3" and " 3" are refused.
    if (ec == std::errc() && p == s.data() + s.size() && n >= first && n < first + static_cast<int>(N)) return n;
    Fail(std::string("\"") + key + "\" has the unknown value \"" + s + "\"");
}

// The position of a name is the number cast to Recurs, so the order here must stay in step with
// that enum.
constexpr std::array<const char*, 7> kRecursNames{"Never", "OnCompletion", "Once", "Daily", "Weekly", "Monthly",
                                                  "Manually"};
// As above, positions are cast to Comparison; the first name is also what a condition without
// "comparison" gets.
constexpr std::array<const char*, 6> kComparisonNames{"Equal", "NotEqual", "Greater", "GreaterEqual", "Less",
                                                      "LessEqual"};
constexpr std::array<const char*, 2> kSetTypeNames{"SingleList", "SmallSet"};

// Returns a reference into obj, so the document must outlive its use. Unlike the optional readers,
// this fails on a missing key or null.
const Json& RequireArray(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) Fail(std::string("\"") + key + "\" is not a list");
    return *it;
}

const Json& RequireObject(const Json& v, const std::string& what) {
    if (!v.is_object()) Fail(what + " is not an object");
    return v;
}

// Missing ids become empty texts and a missing quantity 0; a wrong type or a quantity out of range
// stops the reading.
RewardLine ReadRewardLine(const Json& v) {
    RequireObject(v, "a reward line");
    RewardLine line;
    line.rankId = ReadString(v, "rankId");
    line.rewardId = ReadString(v, "rewardId");
    line.qty = CheckQuantity(ReadInt64(v, "qty", 0));
    return line;
}

// Element `t` of an array value, or the value itself (t < 0: untiered, the first element).
int64_t TierValue(const Json& v, int t, const std::string& what) {
    // For [10, 20, 30] tier 1 gives 20, an untiered read gives 10 and tier 3 fails. Elements
    // beyond the tiers are ignored. A plain number serves every tier alike.
    if (v.is_array()) {
        if (v.empty()) Fail(what + " is an empty list");
        size_t i = t < 0 ? 0 : static_cast<size_t>(t);
        if (i >= v.size()) Fail(what + " has too few values for its tiers");
        return AsInt64(v[i], what);
    }
    return AsInt64(v, what);
}

// One tier's Data from a tier object (tier -1 or the tier number) or from a mission object
// holding its tier keys (element `t` of array values).
MissionData ReadData(const Json& obj, int t, const std::vector<Rank>& ranks) {
    MissionData data;
    auto conds = obj.find("conditions");
    if (conds != obj.end() && !conds->is_null()) {
        if (!conds->is_array()) Fail("\"conditions\" is not a list");
        // The limit holds for each tier on its own, since every tier gets its own list.
        if (conds->size() > kMaxSaveListEntries) Fail("more than 255 conditions in one tier");
        for (const auto& c : *conds) {
            RequireObject(c, "a condition");
            auto stat = c.find("stat");
            // The type is tested before the text is taken, because reading a non-text as a string
            // would throw the library's own error instead of this message.
            if (stat == c.end() || !stat->is_string() || stat->get<std::string>().empty())
                Fail("a condition has no \"stat\"");
            Condition cond;
            cond.stat = stat->get<std::string>();
            cond.comparison =
                static_cast<Comparison>(ReadEnum(c, "comparison", kComparisonNames, 0, 0));
            auto value = c.find("value");
            // A condition without "value" keeps the default of Condition.
            if (value != c.end() && !value->is_null()) cond.value = TierValue(*value, t, "\"value\"");
            data.conditions.push_back(std::move(cond));
        }
    }
    auto rewards = obj.find("rewards");
    auto reward = obj.find("reward");
    // A "rewards" list wins over a single "reward", and lines from the two are not mixed. An
    // explicit null counts as absent, so the other key is still tried.
    if (rewards != obj.end() && !rewards->is_null()) {
        if (!rewards->is_array()) Fail("\"rewards\" is not a list");
        for (const auto& r : *rewards) data.rewards.push_back(ReadRewardLine(r));
    } else if (reward != obj.end() && !reward->is_null()) {
        RequireObject(*reward, "\"reward\"");
        std::string rewardId = ReadString(*reward, "rewardId");
        auto qty = reward->find("qty");
        auto qtys = reward->find("qtys");
        if (qty != reward->end() && !qty->is_null()) {
            // "qty" is tried before "qtys", and either may be a list with one value per tier: for
            // [100, 200] tier 1 grants 200. The line's rank id stays empty.
            data.rewards.push_back({"", rewardId, CheckQuantity(TierValue(*qty, t, "\"qty\""))});
        } else if (qtys != reward->end() && !qtys->is_null()) {
            if (!qtys->is_array()) Fail("\"qtys\" is not a list");
            data.rewards.push_back({"", rewardId, CheckQuantity(TierValue(*qtys, t, "\"qtys\""))});
        } else if (!ranks.empty()) {
            // One line per rank, each granting the rank's multiplier of a base of nothing: the
            // file format allows it, and it grants nothing.
            for (const auto& rank : ranks) data.rewards.push_back({rank.id, rewardId, 0});
        }
    }
    auto stub = obj.find("stub");
    // A "stub" that is not an object is passed over, and an object without a type means
    // percentages; only an unknown type stops the reading.
    if (stub != obj.end() && stub->is_object()) {
        std::string type = ReadString(*stub, "type");
        if (type == "whole-numbers") data.stub = StubType::WholeValues;
        else if (type.empty() || type == "percentage") data.stub = StubType::Percentage;
        else Fail("\"stub\" has the unknown type \"" + type + "\"");
    }
    return data;
}

// Accepts two layouts: a "tiers" object with one object per tier, or the tier keys on the mission
// itself with lists that hold one value per tier. The first one is used whenever "tiers" is
// present and not null.
Mission ReadMission(const Json& m, const std::vector<Rank>& ranks) {
    RequireObject(m, "a mission");
    Mission mission;
    mission.id = ReadString(m, "id");
    if (mission.id.empty()) Fail("a mission has no \"id\"");
    // Without a title the translation key is built from the id: mission "jump" gets
    // "t9n:ach.jump.title". The description works the same way, while the image has no default.
    mission.title = ReadString(m, "title", "t9n:ach." + mission.id + ".title");
    mission.desc = ReadString(m, "desc", "t9n:ach." + mission.id + ".desc");
    mission.image = ReadString(m, "image");
    auto tiers = m.find("tiers");
    if (tiers != m.end() && !tiers->is_null()) {
        RequireObject(*tiers, "\"tiers\"");
        for (const auto& [name, tier] : tiers->items()) {
            int n = 0;
            // The whole name must be a number, so "1a" refuses the file.
            auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
            if (ec != std::errc() || p != name.data() + name.size())
                Fail("mission \"" + mission.id + "\" has the tier name \"" + name + "\"");
            // Negative names are skipped, which keeps -1 free for the untiered Data; a tier that
            // is not an object is skipped too.
            if (!tier.is_object() || n < 0) continue;
            // Keyed by number, not by text: "1" and "01" are the same tier, and the later one
            // replaces the earlier.
            mission.tiers[n] = ReadData(tier, n, ranks);
        }
        // Reached for an empty object and also when every entry was skipped above.
        if (mission.tiers.empty()) Fail("mission \"" + mission.id + "\" has no tier");
        // The count is taken after the skipping. A lone tier may have any number: tier "3" alone
        // also ends up under -1, though its list values were already picked with index 3.
        if (mission.tiers.size() == 1) {
            // A single tier is an untiered mission with that tier's Data.
            MissionData only = std::move(mission.tiers.begin()->second);
            // The Data was moved out first, because clearing destroys the map's entry.
            mission.tiers.clear();
            mission.tiers[-1] = std::move(only);
        } else {
            // Tiers are drawn by number from 0: every number below the count must have its Data.
            for (int t = 0; t < static_cast<int>(mission.tiers.size()); ++t)
                if (!mission.tiers.count(t)) Fail("mission \"" + mission.id + "\" lacks tier " + std::to_string(t));
        }
        return mission;
    }
    // Tier keys in the mission itself: the first array "value" gives the tier count.
    int count = 0;
    auto conds = m.find("conditions");
    if (conds != m.end() && conds->is_array())
        for (const auto& c : *conds)
            if (c.is_object() && c.contains("value") && c["value"].is_array()) {
                // Only the first list found sets the count. With values [5, 10, 20] in one
                // condition and 3 in another there are three tiers, and the second condition asks
                // for 3 in each. A later, shorter list makes TierValue fail.
                count = static_cast<int>(c["value"].size());
                break;
            }
    // A list of one value makes an untiered mission, which reads that first element. An empty list
    // gives a count of 0 and is then refused in TierValue.
    if (count > 1) {
        for (int t = 0; t < count; ++t) mission.tiers[t] = ReadData(m, t, ranks);
    } else {
        mission.tiers[-1] = ReadData(m, -1, ranks);
    }
    return mission;
}

}  // namespace

// Plain means that none of the three suffixes removed by BaseStatName is present.
bool IsPlainStat(std::string_view stat) {
    return !EndsWith(stat, kPerRound) && !EndsWith(stat, kDays) && !EndsWith(stat, kDayStreak);
}

// Removes one suffix at most, the first in this order that fits; a name without any comes back
// unchanged.
std::string BaseStatName(std::string_view stat) {
    for (auto suffix : {kPerRound, kDayStreak, kDays})
        if (EndsWith(stat, suffix)) return std::string(stat.substr(0, stat.size() - suffix.size()));
    return std::string(stat);
}

// 3,000,000,000 gives 2147483647, where a bare cast would give a negative number.
int32_t SaturateToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
    // limit was passed: the largest value plus 1 stays the largest value.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    // Subtracting a negative number can only overflow upward and a positive one only downward, so
    // the test is the reverse of the one for sums.
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The measured number stands on the left: Greater with value 10 holds for 11 and not for 10.
bool Condition::Holds(int64_t m) const {
    switch (comparison) {
        case Comparison::Equal: return m == value;
        case Comparison::NotEqual: return m != value;
        case Comparison::Greater: return m > value;
        case Comparison::GreaterEqual: return m >= value;
        case Comparison::Less: return m < value;
        case Comparison::LessEqual: return m <= value;
    }
    // Reached only for a number that is none of the six enumerators.
    return true;
}

// An untiered mission gives its one Data for whatever tier is asked; a tiered one gives null for
// an unknown number. The pointer leads into the mission's own map and lasts only as long as that
// entry.
const MissionData* Mission::GetData(int tier) const {
    if (!UsingTiers()) return tiers.empty() ? nullptr : &tiers.begin()->second;
    auto it = tiers.find(tier);
    return it == tiers.end() ? nullptr : &it->second;
}

std::optional<AppVersion> AppVersion::Parse(std::string_view text) {
    AppVersion v;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        int64_t n = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        // A text ending in a dot, such as "1.2.", leaves an empty last part, which is caught here.
        if (part.empty() || ec != std::errc() || p != part.data() + part.size() || n < 0) return std::nullopt;
        v.parts.push_back(n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (v.parts.size() < 2 || v.parts.size() > 4) return std::nullopt;
    return v;
}

// Parts compare as numbers from left to right, so 1.10 is above 1.9. Missing parts count as 0,
// which makes 1.2 equal to 1.2.0.
int AppVersion::Compare(const AppVersion& a, const AppVersion& b) {
    for (size_t i = 0; i < 4; ++i) {
        int64_t x = i < a.parts.size() ? a.parts[i] : 0;
        int64_t y = i < b.parts.size() ? b.parts[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<MissionsConfig> MissionsConfig::Parse(std::string_view text, std::string* error) {
    try {
        Json doc = Json::parse(text.begin(), text.end());
        RequireObject(doc, "the configuration");
        MissionsConfig config;
        // Taken over the raw text, so a change of spacing alone gives another hash. AcceptsUpdate
        // and FetchUpdate tell files apart by it.
        config.hash = engine::Crypto::Md5Hex(text);
        auto stats = doc.find("stats");
        // This list is required, though it may be empty; the other top-level keys may be left out.
        if (stats == doc.end() || !stats->is_array()) Fail("\"stats\" is missing");
        for (const auto& s : *stats) {
            if (!s.is_string()) Fail("\"stats\" holds a value that is not a text");
            config.stats.push_back(s.get<std::string>());
        }
        if (auto ranks = doc.find("ranks"); ranks != doc.end() && !ranks->is_null()) {
            for (const auto& r : RequireArray(doc, "ranks")) {
                RequireObject(r, "a rank");
                Rank rank;
                rank.id = ReadString(r, "id");
                rank.title = ReadString(r, "title", "t9n:rank." + rank.id + ".title");
                rank.desc = ReadString(r, "desc", "t9n:rank." + rank.id + ".desc");
                rank.stat = ReadString(r, "stat");
                rank.value = ReadInt64(r, "value", 0);
                rank.rewardId = ReadString(r, "rewardId");
                rank.qty = CheckQuantity(ReadInt64(r, "qty", 0));
                rank.image = ReadString(r, "image");
                // A rank without a multiplier keeps the default of Rank; unlike quantities, this
                // value may have a fraction.
                if (auto mul = r.find("multiplier"); mul != r.end() && !mul->is_null()) {
                    if (!mul->is_number()) Fail("\"multiplier\" is not a number");
                    rank.multiplier = mul->get<double>();
                }
                config.ranks.push_back(std::move(rank));
            }
        }
        if (auto sets = doc.find("rewardSets"); sets != doc.end() && !sets->is_null()) {
            for (const auto& s : RequireArray(doc, "rewardSets")) {
                RequireObject(s, "a reward set");
                // The presence test must come first: on a constant JSON object [] with a missing
                // key is undefined.
                if (!s.contains("id") || !s["id"].is_string()) Fail("a reward set has no \"id\"");
                RewardSet set;
                set.id = s["id"].get<std::string>();
                // A set must carry a "rewards" list, but the list may be empty.
                for (const auto& line : RequireArray(s, "rewards")) set.rewards.push_back(ReadRewardLine(line));
                config.rewardSets.push_back(std::move(set));
            }
        }
        if (auto set = doc.find("achSet"); set != doc.end() && !set->is_null()) {
            RequireObject(*set, "\"achSet\"");
            std::string type = ReadString(*set, "type");
            int t = 0;
            // The number is accepted only as text here; a bare JSON 1 already failed in
            // ReadString.
            if (type == "SingleList" || type == "1") t = 1;
            else if (type == "SmallSet" || type == "2") t = 2;
            // With a missing or unknown type the whole set is passed over without an error: hasSet
            // is left alone and no missions are read or checked.
            if (t != 0) {
                config.hasSet = true;
                config.type = static_cast<SetType>(t);
                config.recurs = static_cast<Recurs>(ReadEnum(*set, "recurs", kRecursNames, 0, 0));
                if (auto n = set->find("number-active"); n != set->end() && !n->is_null()) {
                    if (!n->is_number()) Fail("\"number-active\" is not a number");
                    // Fractions are allowed here, while whole numbers still go through AsInt64 for
                    // its range check.
                    double d = n->is_number_float() ? n->get<double>() : static_cast<double>(AsInt64(*n, "\"number-active\""));
                    // Tested before the cast, because casting a double beyond the range of int is
                    // undefined.
                    if (d < -1 || d > static_cast<double>(kMaxSaveListEntries)) Fail("\"number-active\" is out of range");
                    config.numberActive = static_cast<int>(d);  // 3.9 assigns 3
                }
                std::set<std::string> ids;
                if (auto list = set->find("achievements"); list != set->end() && !list->is_null()) {
                    for (const auto& m : RequireArray(*set, "achievements")) {
                        Mission mission = ReadMission(m, config.ranks);
                        // Missions are looked up by id, so one repeated id refuses the whole file.
                        if (!ids.insert(mission.id).second) Fail("the mission id \"" + mission.id + "\" is used twice");
                        config.missions.push_back(std::move(mission));
                    }
                }
                if (config.missions.size() > kMaxSaveListEntries) Fail("more than 255 missions");
            }
        }
        // A missing, non-text or unreadable date is not an error; updated then keeps its initial
        // value.
        if (auto updated = doc.find("updated"); updated != doc.end() && updated->is_string()) {
            // Round-trip date and time with "Z" or an offset, fractions of a second optional.
            std::string u = updated->get<std::string>();
            for (const char* pattern : {"o", "yyyy-MM-dd'T'HH:mm:ssK", "yyyy-MM-dd'T'HH:mm:ss.FFFFFFFK"})
                if (auto d = engine::DateTime::ParseExact(u, pattern)) {
                    // Brought to UTC so that files with different offsets compare by instant:
                    // 12:00+02:00 becomes 10:00.
                    config.updated = d->ToUtc();
                    break;
                }
        }
        if (auto mv = doc.find("minimum-version"); mv != doc.end() && !mv->is_null()) {
            if (!mv->is_string()) Fail("\"minimum-version\" is not a text");
            // Unlike a bad date, a bad version refuses the file; a missing one leaves
            // minimumVersion empty.
            config.minimumVersion = AppVersion::Parse(mv->get<std::string>());
            if (!config.minimumVersion) Fail("\"minimum-version\" is not a version");
        }
        return config;
    } catch (const std::exception& e) {
        // Syntax errors of the JSON library arrive here as well as BadConfig. The half-filled
        // configuration is local to the try block and is dropped. On success the caller's error
        // text is left untouched.
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// The pointer leads into the missions list and must not be used after that list changes.
const Mission* MissionsConfig::FindMission(std::string_view id) const {
    for (const auto& m : missions)
        if (m.id == id) return &m;
    return nullptr;
}

// Repeated set ids are not refused when reading, so the first set with the id wins.
const RewardSet* MissionsConfig::FindRewardSet(std::string_view id) const {
    for (const auto& s : rewardSets)
        if (s.id == id) return &s;
    return nullptr;
}

// Gives -1 for an unknown id, so callers must test the result before indexing. With repeated ids
// the first rank wins.
int MissionsConfig::RankIndex(std::string_view id) const {
    for (size_t i = 0; i < ranks.size(); ++i)
        if (ranks[i].id == id) return static_cast<int>(i);
    return -1;
}

// Compares the full name, so a suffixed stat is not found through its base name.
bool MissionsConfig::IsStatListed(std::string_view stat) const {
    return std::find(stats.begin(), stats.end(), stat) != stats.end();
}

std::string GetText(const std::string& text) { return Translation::Str(std::optional<std::string>(text)); }

std::string GetText(const std::string& text, int64_t q) {
    std::string s = GetText(text);
    // An "m" right after the placeholder marks a distance kept in thousandths: 12500 is shown as
    // 12, since the division drops the rest. One such placeholder switches the number for every
    // "{0}" in the text.
    int64_t shown = s.find("{0}m") != std::string::npos ? q / 1000 : q;
    for (size_t at = s.find("{0}"); at != std::string::npos; at = s.find("{0}", at)) {
        std::string v = std::to_string(shown);
        // Replaces the 3 characters of "{0}"; the search then goes on behind the inserted digits.
        s.replace(at, 3, v);
        at += v.size();
    }
    return s;
}

}  // namespace vg::missions
