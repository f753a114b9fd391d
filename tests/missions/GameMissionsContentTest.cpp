/*
 * Loads the packaged missions, the English table and the destructibles map as text assets and
 * checks them against each other. The missions go through the real parser first, so the loops work
 * on parsed missions and ranks and not on raw JSON. An ASSERT stops the test where later lines
 * would read something absent, while an EXPECT lets one run report several content mistakes.
 */
#include "missions/MissionsConfig.h"

#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using namespace vg::missions;

// The packaged missions: every stat listed, every text translated, daily sets of three.
TEST(GameMissionsContent, PackagedMissionsAreComplete) {
    engine::testing::World world;
    auto text = engine::Resources::Load<engine::TextAsset>("Gruvel/missions");
    ASSERT_TRUE(text);
    std::string error;
    auto config = MissionsConfig::Parse(text->Text(), &error);
    ASSERT_TRUE(config) << error;
    EXPECT_GE(config->missions.size(), 40u);
    EXPECT_EQ(config->type, SetType::SmallSet);
    EXPECT_EQ(config->recurs, Recurs::Daily);
    EXPECT_EQ(config->numberActive, 3);
    EXPECT_TRUE(config->FindRewardSet("")) << "the standing reward set";
    ASSERT_GE(config->ranks.size(), 2u);
    // Starts at 1 because each rank is compared with the one before it; two equal values fail too.
    for (size_t i = 1; i < config->ranks.size(); ++i) {
        EXPECT_EQ(config->ranks[i].stat, config->ranks[0].stat) << "all ranks on one stat";
        EXPECT_GT(config->ranks[i].value, config->ranks[i - 1].value) << "ascending";
    }
    auto english = engine::Resources::Load<engine::TextAsset>("Gruvel/Translation/en");
    ASSERT_TRUE(english);
    auto tables = nlohmann::json::parse(english->Text());
    // A text without the t9n: prefix passes as it stands. With it, the four characters are cut
    // off, so t9n:ach.trees.title needs the key ach.trees.title.
    auto translated = [&](const std::string& t) {
        return t.rfind("t9n:", 0) != 0 || tables.contains(t.substr(4));
    };
    std::set<std::string> rewardIds{"coins", "miles"};
    for (const Mission& m : config->missions) {
        EXPECT_TRUE(translated(m.title)) << m.title;
        EXPECT_TRUE(translated(m.desc)) << m.desc;
        for (const auto& [tier, data] : m.tiers) {
            ASSERT_FALSE(data.conditions.empty()) << m.id;
            for (const Condition& c : data.conditions)
                EXPECT_TRUE(config->IsStatListed(BaseStatName(c.stat))) << m.id << " " << c.stat;
            for (const RewardLine& r : data.rewards) {
                EXPECT_TRUE(rewardIds.count(r.rewardId)) << m.id;
                EXPECT_GT(r.qty, 0) << m.id;
            }
        }
        EXPECT_EQ(GetText(m.desc, m.GetData(0)->conditions[0].value).find("{0}"), std::string::npos);
    }
    for (const Rank& r : config->ranks) {
        EXPECT_TRUE(translated(r.title)) << r.title;
        EXPECT_TRUE(translated(r.desc)) << r.desc;
    }
    auto map = engine::Resources::Load<engine::TextAsset>("Gruvel/destructibles_map");
    ASSERT_TRUE(map);
    auto categories = nlohmann::json::parse(map->Text());
    // A category such as fence needs the stat destructible_fence, and each name in its list must
    // exist as a prop asset.
    for (const auto& [category, names] : categories.items()) {
        EXPECT_TRUE(config->IsStatListed("destructible_" + category)) << category;
        for (const auto& name : names) EXPECT_TRUE(engine::Resources::Exists("Gruvel/Props/" + name.get<std::string>())) << name;
    }
}
