/*
 * Pins down what the missions parser accepts, what it refuses and what it fills in by itself,
 * along with the helpers for versions, stat names and texts. Most inputs are built by
 * OneMission(), which wraps a mission's JSON through WithSet(), so a case spells out just the part
 * it is about. Accepted input is checked on the parsed configuration; refused input must return
 * nothing and leave an error text. No engine world is needed, so the tests do not depend on each
 * other.
 */
#include "missions/MissionsConfig.h"

#include <gtest/gtest.h>

#include <string>

using namespace vg::missions;

namespace {

// The set is pasted in as raw JSON. Any text in extra lands between the stats and the set, so it
// has to end with its own comma.
std::string WithSet(const std::string& set, const std::string& extra = "") {
    return R"({"stats": ["trees_hit", "distance_travelled"],)" + extra + R"("achSet": )" + set + "}";
}

// The text goes into the array as it is, so it may hold several missions with commas between them,
// as the case of duplicate ids does.
std::string OneMission(const std::string& mission) {
    return WithSet(R"({"type": "SmallSet", "recurs": "Daily", "number-active": 3, "achievements": [)" + mission + "]}");
}

}  // namespace

TEST(MissionsConfig, EveryComparisonOperator) {
    struct Case {
        const char* name;
        // The stat's value, held against a target that is 5 in each case.
        int64_t m;
        bool holds;
    };
    // Each named operator gets one value that holds and one that does not, close to the target, so
    // mixing up Greater and GreaterEqual would show at 5.
    const Case cases[] = {{"Equal", 5, true},         {"Equal", 4, false},       {"NotEqual", 4, true},
                          {"NotEqual", 5, false},     {"Greater", 6, true},      {"Greater", 5, false},
                          {"GreaterEqual", 5, true},  {"GreaterEqual", 4, false}, {"Less", 4, true},
                          {"Less", 5, false},         {"LessEqual", 5, true},    {"LessEqual", 6, false},
                          {"3", 5, true} /* GreaterEqual by number */};
    for (const auto& c : cases) {
        std::string text = OneMission(std::string(R"({"id": "m", "conditions": [{"stat": "trees_hit", "comparison": ")") +
                                      c.name + R"(", "value": 5}]})");
        std::string error;
        auto config = MissionsConfig::Parse(text, &error);
        ASSERT_TRUE(config) << c.name << ": " << error;
        // A mission without tiers gives its data for tier -1.
        const MissionData* data = config->missions[0].GetData(-1);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->conditions[0].Holds(c.m), c.holds) << c.name << " " << c.m;
    }
}

TEST(MissionsConfig, TiersFromObjectsAndFromArrayValues) {
    // The two arrays are matched by position: tier 0 asks for 5 trees and pays 50 coins, tier 1
    // asks for 10 and pays 100, tier 2 asks for 20 and pays 200.
    auto inlineTiers = MissionsConfig::Parse(OneMission(
        R"({"id": "trees", "conditions": [{"stat": "trees_hit", "comparison": "GreaterEqual", "value": [5, 10, 20]}],
            "reward": {"rewardId": "coins", "qty": [50, 100, 200]}})"));
    ASSERT_TRUE(inlineTiers);
    const Mission& m = inlineTiers->missions[0];
    EXPECT_TRUE(m.UsingTiers());
    EXPECT_EQ(m.TiersCount(), 3);
    EXPECT_EQ(m.GetData(2)->conditions[0].value, 20);
    EXPECT_EQ(m.GetData(1)->rewards[0].qty, 100);
    // The JSON gives no title, so one is made from the id, here trees.
    EXPECT_EQ(m.title, "t9n:ach.trees.title");

    auto objectTiers = MissionsConfig::Parse(OneMission(
        R"({"id": "t", "tiers": {"0": {"conditions": [{"stat": "trees_hit", "value": 1}]},
                                 "1": {"conditions": [{"stat": "trees_hit", "value": 2}]}}})"));
    ASSERT_TRUE(objectTiers);
    EXPECT_EQ(objectTiers->missions[0].TiersCount(), 2);

    // A single-member tiers object is an untiered mission with that member's Data.
    auto single = MissionsConfig::Parse(OneMission(
        R"({"id": "s", "tiers": {"4": {"conditions": [{"stat": "trees_hit", "value": 7}]}}})"));
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->missions[0].UsingTiers());
    ASSERT_TRUE(single->missions[0].GetData(-1));
    // The only member was named 4, yet its data is found under tier 0 as well as under -1.
    EXPECT_EQ(single->missions[0].GetData(0)->conditions[0].value, 7);
}

TEST(MissionsConfig, SetFieldsRecurrenceAndNumberActive) {
    struct Case {
        const char* set;
        Recurs recurs;
        int active;
    };
    // A fractional count is cut, 3.9 to 3. Numbers in text stand for names, so recurs "5" is
    // Monthly. Without the members, recurs is Never and the count is -1, which keeps a missing
    // count apart from a written 0.
    const Case cases[] = {
        {R"({"type": "SmallSet", "recurs": "Weekly", "number-active": 3.9, "achievements": []})", Recurs::Weekly, 3},
        {R"({"type": "SmallSet", "recurs": "5", "number-active": 2, "achievements": []})", Recurs::Monthly, 2},
        {R"({"type": "SmallSet", "achievements": []})", Recurs::Never, -1},
        {R"({"type": "2", "recurs": "OnCompletion", "number-active": 0, "achievements": []})", Recurs::OnCompletion, 0},
    };
    for (const auto& c : cases) {
        auto config = MissionsConfig::Parse(WithSet(c.set));
        ASSERT_TRUE(config) << c.set;
        EXPECT_TRUE(config->hasSet);
        EXPECT_EQ(config->recurs, c.recurs) << c.set;
        EXPECT_EQ(config->numberActive, c.active) << c.set;
    }
    // This is milder than an unknown comparison, which makes the parser refuse the whole file.
    auto other = MissionsConfig::Parse(WithSet(R"({"type": "Hexagon"})"));
    ASSERT_TRUE(other) << "an unknown set type leaves no set";
    EXPECT_FALSE(other->hasSet);
}

TEST(MissionsConfig, RefusesConfigurationsTheEngineCannotRun) {
    // Each of the 256 entries is valid by itself and the ids differ, so only their number can be
    // the reason for the refusal.
    std::string many;
    for (int i = 0; i < 256; ++i)
        many += std::string(i ? "," : "") + R"({"id": "m)" + std::to_string(i) + R"(", "conditions": [{"stat": "trees_hit", "value": 1}]})";
    std::string manyConditions;
    for (int i = 0; i < 256; ++i) manyConditions += std::string(i ? "," : "") + R"({"stat": "trees_hit", "value": 1})";
    // Some of these sit just past a limit: 18446744073709551615 is 2^64 - 1 and too large for a
    // signed 64-bit target, and 2147483648 is one more than a 32-bit quantity can hold. The target
    // 1e3 is a whole number but is refused for its notation. The tier gap has 0 and 2 without 1.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"stats\": ["},
        {"no stats", R"({"ranks": []})"},
        {"condition without stat", OneMission(R"({"id": "m", "conditions": [{"value": 3}]})")},
        {"tier gap", OneMission(R"({"id": "m", "tiers": {"0": {"conditions": [{"stat": "trees_hit"}]}, "2": {"conditions": [{"stat": "trees_hit"}]}}})")},
        {"tier name", OneMission(R"({"id": "m", "tiers": {"x": {}}})")},
        {"real target", OneMission(R"({"id": "m", "conditions": [{"stat": "trees_hit", "value": 2.5}]})")},
        {"exponent target", OneMission(R"({"id": "m", "conditions": [{"stat": "trees_hit", "value": 1e3}]})")},
        {"target beyond 64 bits", OneMission(R"({"id": "m", "conditions": [{"stat": "trees_hit", "value": 18446744073709551615}]})")},
        {"quantity beyond 32 bits", OneMission(R"({"id": "m", "conditions": [{"stat": "trees_hit"}], "reward": {"rewardId": "coins", "qty": 2147483648}})")},
        {"negative quantity", OneMission(R"({"id": "m", "conditions": [{"stat": "trees_hit"}], "rewards": [{"rewardId": "coins", "qty": -1}]})")},
        {"rank quantity beyond 32 bits", R"({"stats": [], "ranks": [{"id": "a", "qty": 9999999999}]})"},
        {"unknown comparison", OneMission(R"({"id": "m", "conditions": [{"stat": "trees_hit", "comparison": "greater"}]})")},
        {"duplicate ids", OneMission(R"({"id": "m"}, {"id": "m"})")},
        {"256 missions", WithSet(R"({"type": "SmallSet", "number-active": 3, "achievements": [)" + many + "]}")},
        {"256 conditions", OneMission(R"({"id": "m", "conditions": [)" + manyConditions + "]}")},
        {"bad minimum version", R"({"stats": [], "minimum-version": "one"})"},
        {"minimum version not text", R"({"stats": [], "minimum-version": 3})"},
        {"reward set without id", R"({"stats": [], "rewardSets": [{"rewards": []}]})"},
    };
    for (const auto& [name, text] : cases) {
        std::string error;
        EXPECT_FALSE(MissionsConfig::Parse(text, &error)) << name;
        // The packaged missions test prints this text when parsing fails, so an empty one would
        // leave the failure unexplained.
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(MissionsConfig, MissionWithoutConditionsAndSetWithoutMissions) {
    auto config = MissionsConfig::Parse(OneMission(R"({"id": "free", "reward": {"rewardId": "coins", "qty": 5}})"));
    ASSERT_TRUE(config);
    // The data exists but its list is empty, so code that reads conditions[0] has to check first.
    EXPECT_TRUE(config->missions[0].GetData(-1)->conditions.empty());
    auto empty = MissionsConfig::Parse(WithSet(R"({"type": "SmallSet", "number-active": 3})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->missions.empty());
}

TEST(MissionsConfig, VersionsDatesAndHash) {
    // Dereferences the result at once, so it is meant for versions that are known to parse.
    auto v = [](const char* t) { return *AppVersion::Parse(t); };
    EXPECT_TRUE(v("1.2") == v("1.2.0"));
    EXPECT_TRUE(v("1.2") < v("1.2.1"));
    // Parts are compared as numbers: 10 is above 9, although as text 1.10 would sort before 1.9.
    EXPECT_TRUE(v("1.9") < v("1.10"));
    // One part alone is too few, five are too many, and a part may not be empty.
    EXPECT_FALSE(AppVersion::Parse("1"));
    EXPECT_FALSE(AppVersion::Parse("1..2"));
    EXPECT_FALSE(AppVersion::Parse("1.2.3.4.5"));

    auto config = MissionsConfig::Parse(R"({"stats": [], "updated": "2026-03-01T10:00:00Z", "minimum-version": "1.4"})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->updated, engine::DateTime(2026, 3, 1, 10));
    // The minimum itself is shut out: 1.4.0 equals 1.4 and is refused, while 1.4.1 passes.
    EXPECT_FALSE(config->AllowsAppVersion(v("1.4.0")));
    EXPECT_TRUE(config->AllowsAppVersion(v("1.4.1")));
    EXPECT_EQ(config->hash.size(), 32u);
    auto spaced = MissionsConfig::Parse(R"({"stats": [],  "updated": "2026-03-01T10:00:00Z", "minimum-version": "1.4"})");
    EXPECT_NE(spaced->hash, config->hash) << "white space is part of the hashed text";

    auto noDate = MissionsConfig::Parse(R"({"stats": [], "updated": "yesterday"})");
    ASSERT_TRUE(noDate);
    // An unreadable date does not fail the file but becomes the lowest date, so such a file can
    // never count as newer than another.
    EXPECT_EQ(noDate->updated, engine::DateTime::MinValue());
}

TEST(MissionsConfig, TextsTakeTheQuantity) {
    // Distances are kept in millimetres, so 1500000 reads as 1500 in front of the m, while a plain
    // count such as 10 is put in unchanged.
    EXPECT_EQ(GetText("Drive {0}m in one run", 1500000), "Drive 1500m in one run");
    EXPECT_EQ(GetText("Hit {0} trees", 10), "Hit 10 trees");
    // 2^40 is far outside the 32-bit range, so both signs end at the nearest limit and do not
    // wrap.
    EXPECT_EQ(SaturateToInt32(int64_t(1) << 40), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be written as a plain int literal.
    EXPECT_EQ(SaturateToInt32(-(int64_t(1) << 40)), -2147483647 - 1);
    // The endings for streaks and days are cut off, so a condition on trees_hit_day_streak needs
    // only trees_hit among the listed stats.
    EXPECT_EQ(BaseStatName("trees_hit_day_streak"), "trees_hit");
    EXPECT_EQ(BaseStatName("trees_hit_days"), "trees_hit");
    EXPECT_FALSE(IsPlainStat("coins_collected_per_round"));
}
