/*
 * Checks how RankData turns a star count into a level, the progress within it, a goal, a reward, a
 * title and a powerup duration. The tests put the stars into GameData with SetRankProgress, and
 * the table's current-level methods take them from there, so the setter has to run before the
 * query. The methods that take a level as an argument are tested at and beyond the ends of the
 * table, and the last test pins the answers of a table with no data.
 */
#include "data/EconomyFixture.h"
#include "data/RankData.h"

using vg::GameData;
using vg::RankData;

namespace {

using Ranks = vgtest::Economy;

// Sums the goals of the levels below the given one, which is the star count at which that level
// begins with no progress. Level 0 gives 0 and 100 gives the whole table. The index is not
// checked, so the level must not exceed the table's length.
int StarsBefore(const RankData& table, int level) {
    int stars = 0;
    for (int i = 0; i < level; ++i) stars += table.levels[static_cast<size_t>(i)].stars;
    return stars;
}

}  // namespace

TEST_F(Ranks, StarsWalkTheLevelTable) {
    auto table = RankData::Instance();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Length(), 100);
    // Meeting a goal exactly opens the next level with progress 0. Levels 0 to 4 take 5 stars
    // each, so 25 stars reach level 5. That level takes 6, so 30 stars are still level 5 with
    // progress 5, and 31 open level 6.
    struct Case {
        int stars, level, progress;
    } cases[] = {{0, 0, 0}, {4, 0, 4}, {5, 1, 0}, {9, 1, 4}, {10, 2, 0}, {25, 5, 0}, {30, 5, 5}, {31, 6, 0}};
    for (const Case& c : cases) {
        GameData::SetRankProgress(c.stars);
        EXPECT_EQ(table->GetCurrentLevel(), c.level) << c.stars << " stars";
        EXPECT_EQ(table->m_currLevel, c.level);
        EXPECT_EQ(table->GetCurrentProgress(), c.progress) << c.stars << " stars";
    }
    int all = StarsBefore(*table, 100);
    // Past the end the level is -1 and the progress counts the surplus, here 3 stars beyond the
    // table's total.
    GameData::SetRankProgress(all + 3);
    EXPECT_EQ(table->GetCurrentLevel(), -1) << "every level complete";
    EXPECT_EQ(table->GetCurrentProgress(), 3);
}

TEST_F(Ranks, GoalsAndRewardsComeFromTheTableClamped) {
    auto table = RankData::Instance();
    ASSERT_TRUE(table);
    // Levels outside 0 to 99 take the goal of the nearest end: -3 answers like level 0 and 1000
    // like level 99.
    struct Case {
        int level, stars;
    } cases[] = {{-3, 5}, {0, 5}, {4, 5}, {5, 6}, {10, 7}, {15, 5}, {99, 6}, {1000, 6}};
    for (const Case& c : cases) EXPECT_EQ(table->GetLevelGoal(c.level), c.stars) << c.level;
    ASSERT_GE(table->levelRewards.size(), 2u);
    EXPECT_EQ(table->GetLevelReward(0)->type, table->levelRewards[1].type) << "level 0 gets the second reward";
    EXPECT_EQ(table->GetLevelReward(0)->amount, table->levelRewards[1].amount);
    EXPECT_EQ(table->GetLevelReward(-1)->type, table->GetLevelReward(0)->type);
    EXPECT_EQ(table->GetLevelReward(500)->type, table->GetLevelReward(99)->type);
    // The stored table is the generator's output.
    RankData generated = *table;
    // Works on a copy, so the shared table stays as it is. The copy's levels are already filled,
    // so the size check also shows that generating again replaces them instead of adding more.
    generated.GenerateLevelData();
    ASSERT_EQ(generated.levels.size(), table->levels.size());
    for (size_t i = 0; i < generated.levels.size(); ++i) {
        EXPECT_EQ(generated.levels[i].stars, table->levels[i].stars) << i;
        EXPECT_EQ(generated.levels[i].reward.type, table->levels[i].reward.type) << i;
        EXPECT_EQ(generated.levels[i].reward.amount, table->levels[i].reward.amount) << i;
    }
}

TEST_F(Ranks, TitlesAndPowerupDurationsByLevel) {
    auto table = RankData::Instance();
    ASSERT_TRUE(table);
    ASSERT_FALSE(table->ranks.empty());
    const std::string first = table->ranks.front().id, last = table->ranks.back().id;
    // The duration starts at 20 seconds and gains 4 at level 9 and every tenth level after it:
    // level 98 has passed nine such steps, 20 + 9 * 4 = 56, and level 99 makes the tenth, 60.
    struct Case {
        int level;  // -1: every level complete
        float seconds;
        std::string title;
    } cases[] = {
        {0, 20, first}, {8, 20, "rank.learner"}, {9, 24, table->GetRank(9)->id}, {18, 24, table->GetRank(18)->id},
        {19, 28, table->GetRank(19)->id}, {98, 56, table->GetRank(98)->id}, {99, 60, table->GetRank(99)->id},
        // Past the last level the player keeps the last level's duration and the last title.
        {-1, 60, last},
    };
    for (const Case& c : cases) {
        // Level -1 has no starting star count of its own, so one star more than the whole table
        // holds is used to get there.
        GameData::SetRankProgress(c.level < 0 ? StarsBefore(*table, 100) + 1 : StarsBefore(*table, c.level));
        ASSERT_EQ(table->GetCurrentLevel(), c.level);
        EXPECT_FLOAT_EQ(table->GetPowerupsDuration(), c.seconds) << "level " << c.level;
        EXPECT_EQ(table->GetCurrentRankData()->id, c.title) << "level " << c.level;
    }
    // Titles are clamped like goals. The learner title begins at level 5, so level 4 still has the
    // rookie one.
    EXPECT_EQ(table->GetRank(-5)->id, first);
    EXPECT_EQ(table->GetRank(100)->id, last);
    EXPECT_EQ(table->GetRank(5)->id, "rank.learner");
    EXPECT_EQ(table->GetRank(4)->id, "rank.rookie");
    EXPECT_FLOAT_EQ(RankData::PowerupDurationIncrease(), 4);
}

TEST_F(Ranks, AnEmptyTableAnswersNothingWithoutFailing) {
    RankData empty;
    // The same -1 as for a completed table, so a caller cannot tell the two apart by the level
    // alone.
    EXPECT_EQ(empty.GetCurrentLevel(), -1);
    EXPECT_EQ(empty.GetLevelGoal(3), 0);
    EXPECT_FALSE(empty.GetLevelReward(3));
    EXPECT_FALSE(empty.GetRank(3));
    EXPECT_FALSE(empty.GetCurrentRankData());
    // A single entry leaves no second reward for level 0 to take, so the generator has to stay
    // within the list.
    empty.levelRewards = {{10, vg::DailyLoginData::Coins, ""}};
    empty.maxLevel = 3;
    empty.GenerateLevelData();  // one reward only: every level takes it
    ASSERT_EQ(empty.levels.size(), 3u);
    EXPECT_EQ(empty.levels[2].reward.amount, 10);
}
