/*
 * Moves the fixture's settable clock through chosen dates and checks the rewards GameData then
 * grants, withholds or lets run out: daily logins, presents, season streaks, coin multipliers,
 * bonus periods and next-run gifts. Most state lives in statics and in the current record, so
 * steps within a test build on one another and their order matters. Where server time counts, a
 * cached difference is set next to the clock to move the two apart.
 */
#include "data/DailyLoginData.h"
#include "data/EconomyFixture.h"
#include "data/SeasonsBase.h"
#include "store/BonusPeriodHandler.h"

using engine::DateTime;
using engine::DateTimeKind;
using engine::TimeSpan;
using vg::GameData;

namespace {

using Rewards = vgtest::Economy;

// Everything happens in one fixed year and in UTC, so results don't depend on the machine's date
// or time zone. Callers that leave out the hour get 10:00.
DateTime At(int month, int day, int hour = 10, int minute = 0) {
    return DateTime(2026, month, day, hour, minute, 0, 0, DateTimeKind::Utc);
}

}  // namespace

TEST_F(Rewards, DailyLoginCountsEachNewDayOfTheMonthUpToThe28th) {
    // The clock must be set before Load, because a fresh profile takes its last login from it.
    // Loading first would stamp another day and make the first check fail.
    now = At(3, 1);
    GameData::current.reset();
    GameData::Load();  // profile made on the 1st: the 1st is already its last login
    EXPECT_FALSE(GameData::IsNewLogin()) << "the day the profile was made";
    for (int day = 2; day <= 28; ++day) {
        // The hour wanders between 8 and 17, so logins aren't 24 hours apart. Day 9 falls at 17:00
        // and day 10 at 8:00, only 15 hours later, yet both must count: the calendar day decides,
        // not the time passed.
        now = At(3, day, 8 + day % 10);
        EXPECT_TRUE(GameData::IsNewLogin()) << "day " << day;
        // IsNewLogin is more than a query: a true answer also records the login, so a second call
        // on the same day returns false.
        EXPECT_FALSE(GameData::IsNewLogin()) << "day " << day << " asked again";
        EXPECT_FALSE(GameData::IsDailyLoginCleared(day - 1)) << "day " << day;
        // Flags are numbered from zero, so day 2 clears flag 1 and day 28 clears flag 27. Flag 0
        // is left alone here, as the 1st gave no new login.
        GameData::ClearDailyLogin(day - 1);
        EXPECT_TRUE(GameData::IsDailyLoginCleared(day - 1)) << "day " << day;
    }
    struct Step {
        DateTime at;
        bool newLogin;
        const char* what;
    } steps[] = {
        {At(3, 29), false, "the 29th gives nothing"},
        {At(3, 31, 23, 59), false, "nor the 31st"},
        {At(4, 1, 0, 1), true, "the 1st of the next month"},
        {At(4, 3), true, "a missed day: the next login still counts"},
    };
    // The steps share one record and must run in this order: the April logins are only new because
    // March came before them.
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_EQ(GameData::IsNewLogin(), s.newLogin) << s.what;
        // Only the March steps can expect flag 10, the 11th, to be still taken; the first April
        // login wipes the flags.
        if (s.at.Month() == 3) {
            EXPECT_TRUE(GameData::IsDailyLoginCleared(10)) << s.what << ": March's days stay taken";
        }
    }
    for (int day = 0; day < 28; ++day) EXPECT_FALSE(GameData::IsDailyLoginCleared(day)) << "April starts clean, flag " << day;
    // The full time of the login is stored, not just its day, so this compares with 10:00 on the
    // 3rd.
    EXPECT_EQ(G().lastDailyLogin, At(4, 3));
    EXPECT_FALSE(GameData::IsDailyLoginCleared(28)) << "outside the calendar";
    GameData::ClearDailyLogin(-1);  // ignored
}

TEST_F(Rewards, TheCalendarTableHas28DaysWithWeeklySpecials) {
    auto table = vg::DailyLoginData::Instance();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->data.size(), 28u);
    for (int day = 1; day <= 28; ++day) {
        auto reward = table->GetData(day - 1);
        ASSERT_TRUE(reward) << day;
        EXPECT_GT(reward->amount, 0) << day;
        // Five reward types count as special. The comparison below works both ways: days 7, 14, 21
        // and 28 must have one of these, and no other day may.
        bool special = reward->type == vg::DailyLoginData::Crate || reward->type == vg::DailyLoginData::CoinDoubler ||
                       reward->type == vg::DailyLoginData::HamsterBall || reward->type == vg::DailyLoginData::Jetpack ||
                       reward->type == vg::DailyLoginData::LowGravity;
        EXPECT_EQ(special, day % 7 == 0) << "day " << day << ": every 7th day, and only then, is a special";
        EXPECT_FALSE(table->GetIcon(reward->type).empty()) << "day " << day << " has an icon";
    }
    // Index 28 is the first past the end, since day 28 sits at index 27. Both ends of the range
    // give an empty result rather than a neighbouring day's reward.
    EXPECT_FALSE(table->GetData(28)) << "past the table";
    EXPECT_FALSE(table->GetData(-1));
}

TEST_F(Rewards, SheetTextsNameTheirRewardAndEverythingElseIsAShield) {
    using R = vg::DailyLoginData;
    // Matching is exact and case-sensitive: "coins" isn't "Coins" and so becomes a Shield, as do
    // unknown and empty texts. A misspelt sheet entry therefore turns into a Shield without any
    // error.
    struct Case {
        const char* text;
        R::RewardType type;
    } cases[] = {{"Coins", R::Coins},          {"Head Start", R::HeadStart},   {"Missile", R::Missiles},
                 {"Coin Doubler", R::CoinDoubler}, {"Revive", R::Revive},      {"Hamster Ball", R::HamsterBall},
                 {"Jetpack", R::Jetpack},      {"Low Gravity", R::LowGravity}, {"Crate", R::Crate},
                 {"Armor", R::Armor},          {"Time Slow", R::TimeSlow},     {"Powerup Duration", R::PowerupDuration},
                 {"Shield", R::Shield},        {"Machine Gun", R::Shield},     {"coins", R::Shield}, {"", R::Shield}};
    for (const Case& c : cases) EXPECT_EQ(R::GetRewardFromString(c.text), c.type) << '"' << c.text << '"';
    R table;
    // With two entries, index 1 is the last valid one and index 2, equal to the size, is the first
    // to be ignored. An update doesn't grow the table.
    table.data.resize(2);
    table.UpdateRewardFromSheet(1, "Jetpack", 3);
    table.UpdateRewardFromSheet(2, "Coins", 9);  // past the end: ignored
    EXPECT_EQ(table.data[1].type, R::Jetpack);
    EXPECT_EQ(table.data[1].amount, 3);
}

TEST_F(Rewards, APresentIsDueSixHoursAfterTheLastOnServerTime) {
    EXPECT_EQ(GameData::TimeToNextPresent(), TimeSpan()) << "never taken: due now";
    now = At(3, 1, 10);
    GameData::SetPresentCollected();
    EXPECT_EQ(GameData::GetPresentsCollected(), 1);
    now = At(3, 1, 15, 59);
    // Taken at 10:00, the present is due at 16:00, so one minute is left at 15:59. At 16:01 the
    // answer is minus one minute: it isn't held at zero, and callers must treat negative values as
    // due.
    EXPECT_EQ(GameData::TimeToNextPresent(), TimeSpan::FromMinutes(1));
    now = At(3, 1, 16, 1);
    EXPECT_EQ(GameData::TimeToNextPresent(), TimeSpan::FromMinutes(-1));
    // The difference is added to the device time: 16:01 less one hour is 15:01, which leaves 59
    // minutes until 16:00.
    vg::TimeChecker::cachedDifference = TimeSpan::FromHours(-1);  // the device clock runs an hour fast
    EXPECT_EQ(GameData::TimeToNextPresent(), TimeSpan::FromMinutes(59)) << "moving the device clock on gains nothing";
}

TEST_F(Rewards, TheSeasonPresentStreakCountsConsecutiveDays) {
    // A streak belongs to the season identifier in force when its presents were taken, so one must
    // be set before the first is collected.
    vg::SeasonsBase::presentsSeasonIdentifier = 5375517442871398881;
    EXPECT_TRUE(GameData::EligibleForPresentForSeason()) << "none taken yet";
    for (int day = 1; day <= 3; ++day) {
        now = At(3, day, 12);
        ASSERT_TRUE(GameData::EligibleForPresentForSeason()) << day;
        GameData::SetPresentForSeasonCollected();
        EXPECT_FALSE(GameData::EligibleForPresentForSeason()) << "one a day, day " << day;
    }
    EXPECT_EQ(GameData::GetPresentsForSeasonCollectedStreak(), 3);
    now = At(3, 5, 12);  // the 4th was skipped
    // Two days after the last present the streak already reads 0, before anything new is
    // collected. The next present then starts again at 1.
    EXPECT_EQ(GameData::GetPresentsForSeasonCollectedStreak(), 0);
    GameData::SetPresentForSeasonCollected();
    now = At(3, 6, 9);
    // A streak whose last present was yesterday still stands, even before today's is taken.
    EXPECT_EQ(GameData::GetPresentsForSeasonCollectedStreak(), 1);
    vg::SeasonsBase::presentsSeasonIdentifier = 42;
    EXPECT_EQ(GameData::GetPresentsForSeasonCollectedStreak(), 0) << "another season";
    // The identifier is static and outlives the test, so it is put back for those that follow.
    vg::SeasonsBase::presentsSeasonIdentifier = 0;
}

TEST_F(Rewards, TheCoinMultiplierLastsExactlyItsSpanOnTheClockItIsTestedOn) {
    // Codes 0 to 7 each have their own span. Codes outside that range, here 9 and -1, fall back to
    // five minutes, the same as code 0.
    struct Case {
        int duration;
        TimeSpan span;
    } cases[] = {{0, TimeSpan::FromMinutes(5)},  {1, TimeSpan::FromMinutes(10)}, {2, TimeSpan::FromMinutes(30)},
                 {3, TimeSpan::FromHours(1)},    {4, TimeSpan::FromHours(6)},    {5, TimeSpan::FromDays(1)},
                 {6, TimeSpan::FromDays(28)},    {7, TimeSpan::FromDays(36500)}, {9, TimeSpan::FromMinutes(5)},
                 {-1, TimeSpan::FromMinutes(5)}};
    // With the network clock two hours ahead of the device, as without any difference.
    for (TimeSpan difference : {TimeSpan(), TimeSpan::FromHours(2), TimeSpan::FromHours(-3)}) {
        for (const Case& c : cases) {
            // The difference is set before scheduling, so the start and the later checks are
            // measured with the same offset. What is left then depends only on how far the clock
            // moved.
            vg::TimeChecker::cachedDifference = difference;
            DateTime start = At(3, 1, 10);
            now = start;
            GameData::ScheduleCoinMultiplier(2, c.duration);
            EXPECT_EQ(GameData::GetCoinMultiplier(), 2);
            EXPECT_EQ(GameData::TimeRemainingToCoinMultiplier(), c.span) << c.duration;
            now = start + c.span - TimeSpan::FromSeconds(1);
            EXPECT_EQ(GameData::TimeRemainingToCoinMultiplier(), TimeSpan::FromSeconds(1)) << c.duration;
            EXPECT_EQ(GameData::GetCoinMultiplier(), 2) << c.duration << " still running a second before its end";
            // The end is exclusive: for code 0, started at 10:00:00, the multiplier is still 2 at
            // 10:04:59 and back to 1 at 10:05:00.
            now = start + c.span;
            // The remaining time is asked before and after GetCoinMultiplier, so it must be zero
            // whether or not that call changes the stored state.
            EXPECT_EQ(GameData::TimeRemainingToCoinMultiplier(), TimeSpan()) << c.duration;
            EXPECT_EQ(GameData::GetCoinMultiplier(), 1) << c.duration << " over at its end";
            EXPECT_EQ(GameData::TimeRemainingToCoinMultiplier(), TimeSpan()) << "none left";
        }
    }
}

TEST_F(Rewards, BonusPeriodsFollowTheirEventsByExactType) {
    GameData::ActivateBonusPeriodHandlers();
    GameData::ActivateBonusPeriodHandlers();  // once only
    using B = vg::BonusPeriodHandler;
    // The two flags are what must hold after the step, carried over from the steps before.
    // "coins+miles" switches both at once, while "Coins" and "gems" match no type and leave both
    // as they were.
    struct Step {
        bool activate;
        const char* type;
        bool coins, miles;
    } steps[] = {{true, "coins", true, false},       {true, "miles", true, true},  {false, "coins", false, true},
                 {true, "Coins", false, true},       {false, "miles", false, false}, {true, "coins+miles", true, true},
                 {true, "gems", true, true},         {false, "coins+miles", false, false}};
    for (const Step& s : steps) {
        B::BonusPeriod period;
        period.id = "p";
        period.type = s.type;
        (s.activate ? B::onActivated : B::onDeactivated).Raise(period);
        EXPECT_EQ(GameData::doubleCoinsBonus, s.coins) << s.type;
        EXPECT_EQ(GameData::doubleMilesBonus, s.miles) << s.type;
    }
}

TEST_F(Rewards, NextRunRewardsReplaceWhatWasScheduledBefore) {
    EXPECT_FALSE(GameData::HasFreeRevive());
    // The value for no scheduled powerup is -2, so callers can't test for zero or for -1 alone.
    EXPECT_EQ(GameData::HasFreePowerup(), -2);
    GameData::ScheduleFreeRevive(true);
    GameData::ScheduleFreePowerup(1, 2);
    // The second call replaces both index and count: the result is powerup 2 with 3 pieces, not 5
    // pieces in all. The other kinds of reward are kept separately and don't displace it.
    GameData::ScheduleFreePowerup(2, 3);
    GameData::ScheduleFreeCrashEffect(1);
    GameData::ScheduleFreeHeadStart(500);
    EXPECT_TRUE(GameData::HasFreeRevive());
    EXPECT_EQ(GameData::HasFreePowerup(), 2);
    EXPECT_EQ(GameData::FreePowerupCount(), 3);
    EXPECT_EQ(GameData::HasFreeCrashEffect(), 1);
    EXPECT_EQ(GameData::HasFreeHeadStart(), 500);
    GameData::SetRankProgress(17);
    EXPECT_EQ(GameData::GetRankProgress(), 17);
}
