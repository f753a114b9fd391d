/*
 * Round-trips the player's economy through the save file and checks that nothing is lost or
 * changed on the way. GameData mixes static values of the current run with a record held in
 * GameData::current, which G() reaches, and it is the record that gets written. Each test changes
 * the state through GameData, saves, drops the record and loads it again, so the record has to
 * come back from disk. Time is the fixture's now, which the tests move by hand.
 */
#include "core/Persist.h"
#include "data/EconomyFixture.h"

using engine::DateTime;
using engine::TimeSpan;
using vg::GameData;

namespace {
using EconomySave = vgtest::Economy;
}

TEST_F(EconomySave, EverythingTheEconomyKeepsSurvivesASaveAndReload) {
    // A profile that has played for a while, changed only through the economy's operations.
    GameData::AddCoinsByAd(11);
    // The six coin amounts differ from one another, so two ledgers swapped on reading would change
    // the bytes of the next save even though their sum stays the same.
    GameData::AddPresentCoins(22);
    GameData::AddMissionCoins(33);
    GameData::AddCoinsByCoinsForCars(44);
    GameData::AddMilestoneCoins(55);
    GameData::AddCoinsByPurchase(66);
    // The coins added above make 231, and spending 7 and 8 leaves 216. A refused spend returns
    // false and ends the test here, before a wrong balance is taken as the expected one.
    ASSERT_TRUE(GameData::SpendCoinsOnPrize(7));
    ASSERT_TRUE(GameData::SpendCoinsOnProduct(8));
    GameData::AddShieldsFromMilstone(3);
    GameData::AddShieldsFromPurchases(2);
    ASSERT_TRUE(GameData::SpendShield());
    GameData::AddLMGsFromPurchases(4);
    GameData::AddRocketsFromMilstone(5);
    GameData::AddArmorFromPurchases(6);
    GameData::AddHourglassFromPurchase(7);
    GameData::AddHeadstartFromPurchase(8);
    ASSERT_TRUE(GameData::SpendHeadstart());
    // These fractions are exact in binary: together with the run's 1234.5 the travelled total is
    // 2465.375, with no rounding to blur the comparison after the reload.
    GameData::AddDistanceFromPurchase(1000.5f);
    GameData::AddDistanceFromReward(200.25f);
    GameData::AddDistanceFromAds(30.125f);
    GameData::AddAppliedDistanceFromPurchase(500);
    GameData::AddAppliedDistanceFromReward(100);
    GameData::AddAppliedDistanceFromAds(10);
    GameData::SetPowerupUpgradeLevel(9);
    GameData::travelledDistance = 1234.5f;
    GameData::thrownDistance = 56.75f;
    GameData::thrownHeight = 8.5f;
    GameData::carFlips = 3;
    GameData::coinsCollected = 99;
    // Folds the run's static counters into the record. It has to follow the assignments above and
    // precede the save, and it brings the balance to 216 + 99 = 315.
    GameData::ApplySessionStats();
    GameData::AddAppliedTravelDistance(1000);
    now = now + TimeSpan::FromHours(1);
    GameData::SetPresentCollected();
    GameData::SetPresentForSeasonCollected();
    now = now + TimeSpan::FromDays(1);
    ASSERT_TRUE(GameData::IsNewLogin());
    // Calendar tiles count from zero, so the day of the month less one is today's. The later check
    // that tile 5 is still open needs a date other than the 6th.
    GameData::ClearDailyLogin(now.Day() - 1);
    GameData::ClearDailyLogin(0);
    // Scheduled after the clock's last move: six hours started before the one-day jump would have
    // run out by the time of the save.
    GameData::ScheduleCoinMultiplier(3, static_cast<int>(GameData::CoinMultiplierDuration::SixHours));
    GameData::ScheduleFreeRevive(true);
    GameData::ScheduleFreePowerup(1, 2);
    GameData::ScheduleFreeCrashEffect(3);
    GameData::ScheduleFreeHeadStart(750);
    GameData::SetRankProgress(123);
    GameData::BumpPrizeBundleID();
    GameData::BumpPrizeBundleID();
    GameData::AddPrizeCollected();
    GameData::AddRewardProgress(7.25);

    const int coins = GameData::GetTotalCoinCount();
    const int earned = GameData::GetCoinEarnTotal();
    const std::vector<int> held = {GameData::GetTotalShieldCount(),    GameData::GetTotalLMGCount(),
                                   GameData::GetTotalRocketCount(),    GameData::GetTotalArmorCount(),
                                   GameData::GetTotalHourglassCount(), GameData::GetTotalHeadstartCount()};
    const float travelled = GameData::GetTravelledDistanceTotal();
    const float applied = GameData::GetAppliedDistanceTotal();
    const TimeSpan toPresent = GameData::TimeToNextPresent();
    const TimeSpan multiplierLeft = GameData::TimeRemainingToCoinMultiplier();
    const float multiplier = GameData::GetPowerupDurationMultiplier();
    // The snapshot follows the getters because asking can change the record: the query for the
    // remaining multiplier time also ends a multiplier that has run out.
    engine::MemoryStream before;
    G().SaveData(before);

    // The second pass saves the record that the first pass loaded, so it must match the same
    // snapshot after two round trips.
    for (bool sync : {true, false}) {
        ASSERT_TRUE(GameData::Save(sync));
        // Save(false) leaves the writing to the background, and the load below must not start
        // before that write has finished.
        vg::Persist::FlushBackgroundSaves();
        world.Step();
        GameData::current.reset();
        ASSERT_TRUE(GameData::Load()) << (sync ? "sync" : "background");
        std::string how = sync ? "sync" : "background";
        engine::MemoryStream after;
        G().SaveData(after);
        // Covers saved fields that no getter below reads. A field that SaveData left out would be
        // absent from both streams, which is why the getters are compared too.
        EXPECT_EQ(after.ToVector(), before.ToVector()) << how << ": the record reads back byte for byte";
        EXPECT_EQ(GameData::GetTotalCoinCount(), coins) << how << ": the run's coins were folded in before saving";
        EXPECT_EQ(GameData::GetCoinEarnTotal(), earned) << how;
        // Expected are 4, 4, 5, 6, 7 and 7: shields are 3 + 2 - 1 and head starts 8 - 1.
        EXPECT_EQ((std::vector<int>{GameData::GetTotalShieldCount(), GameData::GetTotalLMGCount(),
                                    GameData::GetTotalRocketCount(), GameData::GetTotalArmorCount(),
                                    GameData::GetTotalHourglassCount(), GameData::GetTotalHeadstartCount()}),
                  held)
            << how;
        EXPECT_FLOAT_EQ(GameData::GetTravelledDistanceTotal(), travelled) << how;
        EXPECT_FLOAT_EQ(GameData::GetAppliedDistanceTotal(), applied) << how;
        EXPECT_FLOAT_EQ(GameData::GetTravelledDistanceMax(), 1234.5f) << how;
        EXPECT_FLOAT_EQ(G().thrownDistanceMax, 56.75f) << how;
        EXPECT_EQ(G().carFlipsMax, 3) << how;
        EXPECT_EQ(GameData::GetTotalRuns(), 1u) << how;
        EXPECT_EQ(GameData::GetPowerupUpgradeLevel(), 9) << how;
        EXPECT_FLOAT_EQ(GameData::GetPowerupDurationMultiplier(), multiplier) << how;
        EXPECT_EQ(GameData::TimeToNextPresent(), toPresent) << how;
        EXPECT_EQ(GameData::GetPresentsCollected(), 1) << how;
        EXPECT_EQ(G().presentsForSeasonCollectedStreak, 1) << how;
        EXPECT_TRUE(GameData::IsDailyLoginCleared(now.Day() - 1)) << how;
        EXPECT_TRUE(GameData::IsDailyLoginCleared(0)) << how;
        EXPECT_FALSE(GameData::IsDailyLoginCleared(5)) << how;
        EXPECT_FALSE(GameData::IsNewLogin()) << how << ": today's login was already counted";
        EXPECT_EQ(GameData::GetCoinMultiplier(), 3) << how;
        EXPECT_EQ(GameData::TimeRemainingToCoinMultiplier(), multiplierLeft) << how;
        EXPECT_TRUE(GameData::HasFreeRevive()) << how;
        EXPECT_EQ(GameData::HasFreePowerup(), 1) << how;
        EXPECT_EQ(GameData::FreePowerupCount(), 2) << how;
        EXPECT_EQ(GameData::HasFreeCrashEffect(), 3) << how;
        EXPECT_EQ(GameData::HasFreeHeadStart(), 750) << how;
        EXPECT_EQ(GameData::GetRankProgress(), 123) << how;
        // The bundle number starts at 1, so two bumps make 3.
        EXPECT_EQ(GameData::GetPrizeBundleID(), 3) << how;
        EXPECT_EQ(G().prizesCollected, 1) << how;
        EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 7.25) << how;
    }
}

// The hour passes partly while no record is in memory. One minute left after 59 shows that the end
// is kept as a point in time; a stored remainder would still say 60.
TEST_F(EconomySave, AMultiplierStillRunningAtQuitEndsOnTimeAfterTheReload) {
    GameData::ScheduleCoinMultiplier(2, static_cast<int>(GameData::CoinMultiplierDuration::OneHour));
    ASSERT_TRUE(GameData::Save(true));
    GameData::current.reset();
    now = now + TimeSpan::FromMinutes(59);
    ASSERT_TRUE(GameData::Load());
    EXPECT_EQ(GameData::TimeRemainingToCoinMultiplier(), TimeSpan::FromMinutes(1));
    EXPECT_EQ(GameData::GetCoinMultiplier(), 2);
    now = now + TimeSpan::FromMinutes(1);
    // The result is not needed: the call notices that the time is up and puts the multiplier back
    // to 1. Exactly 60 minutes already counts as over.
    GameData::TimeRemainingToCoinMultiplier();
    EXPECT_EQ(GameData::GetCoinMultiplier(), 1);
    ASSERT_TRUE(GameData::Save(true));
    GameData::current.reset();
    ASSERT_TRUE(GameData::Load());
    EXPECT_EQ(GameData::GetCoinMultiplier(), 1) << "the expiry is saved too";
}
