/*
 * Plays scripted runs into GameData's static per-run counters and checks how ApplySessionStats
 * folds them into the saved record, which G() gives access to. Revive takes the distance of a
 * closed run back out so that the longer run can be applied whole, and ResetSessionStats prepares
 * the counters for the next run. Trials, achievements, ticker texts and session counters are
 * checked on the same record. Counters and engine time are static, so each test depends on the
 * order of its calls.
 */
#include "core/Translation.h"
#include "data/EconomyFixture.h"
#include "engine/time/Time.h"

using vg::Achievements;
using vg::GameData;

namespace {

using RunStats = vgtest::Economy;

// A run as the driver, vehicle and pickups count it.
void PlayRun(float distance, float thrown, float height, int flips, int trees, int coins) {
    // Distance is assigned because it is the total since the start of the run: after a revive at
    // 800, a call with 1500 means 1500 in all, not 2300. Flips, trees and coins are added, as they
    // count only what is new.
    GameData::travelledDistance = distance;
    // Throws keep the best of the run, so a weaker throw after a revive doesn't lower the first
    // one.
    GameData::thrownDistance = std::max(GameData::thrownDistance, thrown);
    GameData::thrownHeight = std::max(GameData::thrownHeight, height);
    GameData::carFlips += flips;
    for (int i = 0; i < trees; ++i) {
        // HitTree ignores hits that follow too closely on the last one. Without this second
        // between them, three trees would count as one.
        engine::Time::time += 1.0;
        GameData::HitTree();
    }
    GameData::coinsCollected += coins;
}

}  // namespace

TEST_F(RunStats, AScriptedRunIsFoldedIntoTheRecord) {
    // The stored bests lie on either side of the run: 1500 beats its 1200 and must stay, while 3
    // is below its height of 7.25 and must be replaced.
    G().travelledDistanceMax = 1500;
    G().thrownHeightMax = 3;
    PlayRun(1200, 35.5f, 7.25f, 2, 3, 40);
    GameData::ApplySessionStats();
    EXPECT_FLOAT_EQ(G().travelledDistanceMax, 1500) << "not a best run";
    EXPECT_FLOAT_EQ(G().travelledDistanceTotal, 1200);
    EXPECT_FLOAT_EQ(G().thrownDistanceMax, 35.5f);
    EXPECT_FLOAT_EQ(G().thrownDistanceTotal, 35.5f);
    EXPECT_FLOAT_EQ(G().thrownHeightMax, 7.25f);
    EXPECT_EQ(G().carFlipsTotal, 2);
    EXPECT_EQ(G().carFlipsMax, 2);
    EXPECT_EQ(G().treesHitTotal, 3);
    EXPECT_EQ(G().coinsCollectedTotal, 40);
    // Coins are zeroed by ApplySessionStats itself, so a second close of a revived run adds only
    // the coins picked up since. Distance and trees stay until ResetSessionStats.
    EXPECT_EQ(GameData::coinsCollected, 0);
    EXPECT_EQ(G().runs, 1u);
    EXPECT_EQ(G().trialOfferRunsTilNext, 9);
    GameData::ResetSessionStats();
    EXPECT_FLOAT_EQ(GameData::travelledDistance, 0);
    EXPECT_EQ(GameData::treesHit, 0);
}

TEST_F(RunStats, DoublersCountTowardsTheTotalButNotTheBest) {
    struct Case {
        bool doubler, bonus;
        // The two doublers multiply rather than add: 1200 * 2 * 2 = 4800. The best run keeps the
        // plain 1200 in all four cases.
        float total;
    } cases[] = {{false, false, 1200}, {true, false, 2400}, {false, true, 2400}, {true, true, 4800}};
    for (const Case& c : cases) {
        // Each case needs a fresh record, or the totals would pile up. The framework also calls
        // SetUp before the body and TearDown after it, so both must stand being called twice in a
        // row.
        SetUp();
        GameData::distanceDoublerOwned = c.doubler;
        GameData::doubleMilesBonus = c.bonus;
        PlayRun(1200, 0, 0, 0, 0, 0);
        GameData::ApplySessionStats();
        EXPECT_FLOAT_EQ(G().travelledDistanceTotal, c.total) << c.doubler << c.bonus;
        EXPECT_FLOAT_EQ(G().travelledDistanceMax, 1200) << c.doubler << c.bonus;
        TearDown();
    }
}

TEST_F(RunStats, ARevivedRunCountsItsWholeDistanceOnceWithTheDoublers) {
    G().travelledDistanceTotal = 10000;
    GameData::distanceDoublerOwned = true;
    GameData::doubleMilesBonus = true;  // x4 in all
    GameData::ScheduleFreeRevive(true);
    PlayRun(800, 20, 4, 1, 0, 10);
    // Adds 800 * 4 = 3200, bringing the total to 13200. Revive must later take back exactly this
    // amount, not the plain 800.
    GameData::ApplySessionStats();
    EXPECT_FLOAT_EQ(G().travelledDistanceTotal, 10000 + 800 * 4);
    GameData::Revive(800);
    EXPECT_FLOAT_EQ(GameData::travelledDistance, 800) << "the run goes on from where it crashed";
    EXPECT_FLOAT_EQ(G().travelledDistanceTotal, 10000) << "the whole first part is taken back, doublers included";
    EXPECT_FALSE(GameData::HasFreeRevive()) << "the free revive is used up";
    PlayRun(1500, 12, 2, 0, 0, 5);
    // The whole 1500 is applied, 6000 with the doublers. Had the first 3200 stayed in, the total
    // would be 19200.
    GameData::ApplySessionStats();
    EXPECT_FLOAT_EQ(G().travelledDistanceTotal, 10000 + 1500 * 4) << "by hand: 16000 m";
    EXPECT_FLOAT_EQ(G().travelledDistanceMax, 1500);
    EXPECT_EQ(G().runs, 2u) << "a revived run is two game overs";
    // Coins aren't taken back by a revive: 10 from the first part and 5 from the second make 15.
    EXPECT_EQ(G().coinsCollectedTotal, 15);
    // A revive without a game over before it takes nothing back a second time.
    GameData::Revive(1500);
    // The call before took the 6000 back, from 16000 to 10000. This one finds nothing applied and
    // must leave the total alone instead of dropping it to 4000.
    GameData::Revive(1500);
    EXPECT_FLOAT_EQ(G().travelledDistanceTotal, 10000);
}

TEST_F(RunStats, TreesHitCloseTogetherCountOnce) {
    struct Case {
        // The gap has to be longer than 0.75 s: exactly 0.75 still counts as the same hit, 0.8 as
        // a new one.
        double gap;
        int counted;
    } cases[] = {{0.5, 1}, {0.75, 1}, {0.8, 2}, {2.0, 2}};
    for (const Case& c : cases) {
        GameData::treesHit = 0;
        // Ten seconds separate this case from the last hit of the previous one, so the first tree
        // is sure to count.
        engine::Time::time += 10;
        GameData::HitTree();
        engine::Time::time += c.gap;
        GameData::HitTree();
        EXPECT_EQ(GameData::treesHit, c.counted) << c.gap << " s apart";
    }
}

// Once the game over has folded the run into the record, a wreck still rolling through trees
// counts none (the next run would lose them at its close, or start with them); a revive and the
// run's close count again.
TEST_F(RunStats, TreesBrokenAfterTheGameOverBelongToNoRun) {
    PlayRun(300, 0, 0, 0, 2, 0);
    GameData::ApplySessionStats();
    ASSERT_EQ(G().treesHitTotal, 2);
    PlayRun(300, 0, 0, 0, 3, 0);
    // ApplySessionStats leaves treesHit at 2 but stops the counting, so the three later hits
    // change nothing.
    EXPECT_EQ(GameData::treesHit, 2) << "after the results";
    GameData::ResetSessionStats();
    PlayRun(200, 0, 0, 0, 1, 0);
    EXPECT_EQ(GameData::treesHit, 1) << "the next run counts";
    GameData::ApplySessionStats();
    EXPECT_EQ(G().treesHitTotal, 3);
    // The revive starts the counting again without clearing it: the one tree from before the game
    // over plus one more gives 2.
    GameData::Revive(200);
    PlayRun(400, 0, 0, 0, 1, 0);
    EXPECT_EQ(GameData::treesHit, 2) << "the revived run counts on";
}

TEST_F(RunStats, FinishedRunsCountATrialDownAndOtherwiseTheOfferCounter) {
    G().trialRunsRemaining = 1;
    G().trialVehicleIndex = 12;
    G().trialOfferRunsTilNext = 25;
    // A finished run counts down one thing or the other. With one trial run left, this close ends
    // the trial and holds the offer counter at 25; the next has no trial to count, so the counter
    // drops to 24.
    GameData::ApplySessionStats();
    EXPECT_EQ(G().trialRunsRemaining, 0) << "the trial ends";
    EXPECT_EQ(G().trialOfferRunsTilNext, 25);
    GameData::ApplySessionStats();
    EXPECT_EQ(G().trialOfferRunsTilNext, 24);
}

TEST_F(RunStats, AchievementsGetTheirShareAndAreSentOncePerGrowth) {
    G().travelledDistanceMax = 250;
    G().travelledDistanceTotal = 5000;
    G().thrownDistanceTotal = 20000;
    G().coinsByAd = 750;
    // If these coins counted, all three coin achievements would be full. Progress comes from the
    // 750 alone, which is half of the silver goal.
    G().coinsfromcarsforcoins = 10000;  // not earned
    G().treesHitTotal = 20;
    G().carFlipsTotal = 0;
    GameData::ApplyAchievements();
    // Progress is the stat divided by its goal and capped at 1: a best run of 250 gives 250 / 1500
    // for silver, and 20000 thrown fills even the gold one.
    struct Case {
        const char* name;
        float progress;
    } cases[] = {{"runbronze", 0.5f},        {"runsilver", 250.0f / 1500}, {"rungold", 250.0f / 3000},
                 {"distancebronze", 1},      {"distancesilver", 1},        {"distancegold", 0.1f},
                 {"flybronze", 1},           {"flysilver", 1},             {"flygold", 1},
                 {"coinbronze", 1},          {"coinsilver", 0.5f},         {"coingold", 0.15f},
                 {"treebronze", 1},          {"treesilver", 0.2f},         {"treegold", 0.02f},
                 {"flipbronze", 0},          {"flipsilver", 0},            {"flipgold", 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Achievements::GetProgress(c.name), c.progress, 1e-6) << c.name;
        EXPECT_EQ(Achievements::IsDirty(c.name), c.progress > 0) << c.name << ": marked for sending when it grew";
    }
    // With unchanged stats a second call leaves no mark, so the mark tells only of growth in the
    // latest call.
    GameData::ApplyAchievements();
    for (const Case& c : cases) EXPECT_FALSE(Achievements::IsDirty(c.name)) << c.name << ": nothing new to send";
    G().carFlipsTotal = 10;
    GameData::ApplyAchievements();
    for (const Case& c : cases) {
        // Ten flips raise all three flip achievements from zero, to 1, 1 and 0.1, while the others
        // stand still and must stay unmarked.
        bool grew = std::string(c.name) == "flipbronze" || std::string(c.name) == "flipsilver" ||
                    std::string(c.name) == "flipgold";
        EXPECT_EQ(Achievements::IsDirty(c.name), grew) << c.name;
    }
    EXPECT_FLOAT_EQ(Achievements::GetProgress("flipsilver"), 1);
    EXPECT_FLOAT_EQ(Achievements::GetProgress("flipgold"), 0.1f);
}

TEST_F(RunStats, TheTickerAlternatesLabelsAndValues) {
    vg::Translation::ResetForTests();
    vg::Translation::systemLanguage = [] { return 10; };  // English, whatever the machine's locale
    // The values test the formatting: thousands get a comma, one decimal is kept, and 9.96 rounds
    // up to 10.0. 420.25 is an exact tie and goes up to 420.3, where rounding to even would give
    // 420.2.
    G().travelledDistanceMax = 1234.56f;
    G().travelledDistanceTotal = 98765.4f;
    G().thrownDistanceMax = 42;
    G().thrownDistanceTotal = 420.25f;
    G().thrownHeightMax = 9.96f;
    // Trees and coins on the ticker come from these mission stats, not from the record's totals,
    // which this test leaves alone.
    for (int i = 0; i < 3; ++i) vg::GruvelMissions::AddStat("trees_hit");
    vg::GruvelMissions::AddStat("coins_collected");
    vg::GruvelMissions::AddStat("barrel_roll");
    vg::GruvelMissions::tickerStats = {"barrel_roll", "near_miss"};
    auto lines = GameData::GetStatsForTicker();
    // Labels and values alternate in one flat list, and the order is part of the check. The two
    // percentages come from GameData itself, so only their place and labels are tested here.
    std::vector<std::string> expected = {
        "Longest run:", "1,234.6m",
        "Total distance:", "98,765.4m",
        "Coins collected:", "1",
        "Vehicles:", GameData::VehiclesOwnedPercentage(true),
        "Costumes:", GameData::CostumesOwnedPercentage(true),
        "Farthest throw:", "42.0m",
        "Total distance thrown:", "420.3m",
        "Highest throw:", "10.0m",
        "Trees hit:", "3",
        "statsticker.barrel_roll:", "1",  // no text for this stat yet: its key; near_miss is 0: left out
    };
    EXPECT_EQ(lines, expected);
    // The language hook is static, so it is reset again for the tests that follow.
    vg::Translation::ResetForTests();
}

TEST_F(RunStats, SessionsAndPrizeBundles) {
    G().runs = 7;
    GameData::StartSession();
    EXPECT_EQ(vg::GruvelMissions::GetStat("sessions"), 1);
    EXPECT_EQ(GameData::runsAtSessionStart, 7u);
    EXPECT_EQ(GameData::GetTotalRuns(), 7u);
    EXPECT_EQ(GameData::GetPrizeBundleID(), 1);
    // Eight steps up from 1 would give 9, but the number stops at 6.
    for (int i = 0; i < 8; ++i) GameData::BumpPrizeBundleID();
    EXPECT_EQ(GameData::GetPrizeBundleID(), 6) << "the last bundle stays";
    GameData::AddPrizeCollected();
    EXPECT_EQ(G().prizesCollected, 1);
}
