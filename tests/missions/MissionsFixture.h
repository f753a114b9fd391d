/*
 * Puts the missions system under a test's control: the clock is a plain variable, the random draw
 * has a fixed seed and rewards land in a list. A test loads a configuration with `Use`, assigns
 * missions, feeds stats through `Add` and reads the outcome back from the system. The helpers that
 * look at the current set need one to exist, so an assignment has to come before them.
 */
#pragma once

#include "missions/MissionsSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace missionstest {

using engine::DateTime;
using engine::TimeSpan;

// A missions engine on a clock the test moves; grants are written down.
class TestSystem : public vg::missions::MissionsSystem {
public:
    std::vector<std::pair<std::string, int32_t>> grants;

protected:
    void GrantDigitalProduct(const std::string& id, int32_t qty) override { grants.emplace_back(id, qty); }
};

// Three daily missions out of four, two ranks on "rounds", a standing reward set.
inline const char* kConfig = R"({
  "stats": ["trees_hit", "distance_travelled", "car_flips", "rounds", "coins_collected"],
  "ranks": [
    {"id": "rookie", "stat": "rounds", "value": 0},
    {"id": "driver", "stat": "rounds", "value": 3, "rewardId": "coins", "qty": 100},
    {"id": "pro", "stat": "rounds", "value": 6, "rewardId": "coins", "qty": 500}
  ],
  "rewardSets": [{"id": "", "rewards": [{"rewardId": "coins", "qty": 250}, {"rewardId": "miles", "qty": 0}]}],
  "achSet": {"type": "SmallSet", "recurs": "Daily", "number-active": 3, "achievements": [
    {"id": "trees", "conditions": [{"stat": "trees_hit", "comparison": "GreaterEqual", "value": 10}],
     "reward": {"rewardId": "coins", "qty": 50}},
    {"id": "drive", "conditions": [{"stat": "distance_travelled", "comparison": "GreaterEqual", "value": 1500000}],
     "reward": {"rewardId": "coins", "qty": 75}},
    {"id": "flips", "conditions": [{"stat": "car_flips_per_round", "comparison": "GreaterEqual", "value": 3}],
     "reward": {"rewardId": "coins", "qty": 60}},
    {"id": "coins", "conditions": [{"stat": "coins_collected", "comparison": "GreaterEqual", "value": 20}],
     "reward": {"rewardId": "miles", "qty": 500}}
  ]}
})";

class MissionsTest : public ::testing::Test {
protected:
    DateTime now{2026, 6, 10, 12, 0, 0, 0, engine::DateTimeKind::Utc};
    TestSystem sys;

    void SetUp() override {
        // The clock reads `now` through `this` at each call, so assigning to `now` moves the
        // system's time at once.
        sys.SetClock([this] { return now; });
        sys.Seed(7);
    }
    // A bad configuration stops only this helper, as a fatal gtest failure returns from the
    // function it is in; the calling test carries on after it.
    void Use(const char* text) {
        std::string error;
        auto config = vg::missions::MissionsConfig::Parse(text, &error);
        ASSERT_TRUE(config) << error;
        sys.SetConfig(std::move(*config));
    }
    // Adds to a stat and applies it at once.
    void Add(const std::string& stat, int64_t amount) {
        sys.IncrementStat(stat, amount);
        sys.ApplyStatMods();
    }
    // Gives -1 for a stat without a value, which tells it apart from one that was set to 0.
    int64_t Stat(const std::string& name) const { return sys.GetStat(name).value_or(-1); }
    bool Assigned(const std::string& id) const {
        const auto& a = sys.GetUser().set->assigned;
        return std::find(a.begin(), a.end(), id) != a.end();
    }
    // Assigns three missions, drawing again until `id` is among them.
    void AssignIncluding(const std::string& id) {
        for (uint32_t seed = 1; seed < 100; ++seed) {
            // A refresh leaves a full set as it is, so the old one must go before another draw can
            // happen.
            sys.GetUser().set.reset();
            sys.Seed(seed);
            sys.RefreshActiveMissions(true);
            if (Assigned(id)) return;
        }
        FAIL() << id << " never drawn";
    }
    bool Completed(const std::string& id) const { return sys.GetUser().set->completed.count(id) > 0; }
};

}  // namespace missionstest
