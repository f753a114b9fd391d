/*
 * Applies daily rewards to a fresh profile and checks what each one grants and which sound it
 * plays, first kind by kind and then through a month of logins. The tests run on the economy
 * fixture under a name of their own, and its clock moves only when a test assigns it. Profile,
 * sound counters and current screen are process-wide, so tests reset them or compare with an
 * earlier reading.
 */
#include "data/DailyLoginData.h"
#include "data/EconomyFixture.h"
#include "run/AudioManager.h"
#include "screens/run/HUDManager.h"

using engine::TimeSpan;
using vg::DailyLoginData;
using vg::GameData;

namespace {
using DailyRewards = vgtest::Economy;
using Sound = vg::AudioManager::SoundType;

int Played(Sound s) { return vg::AudioManager::played[static_cast<int>(s)]; }
}  // namespace

// The amount is not used by every kind: the doubler gives a factor of 2 for one hour despite its
// 77, and the revive is granted with 0. The exact one-hour comparison holds because the clock
// stands still.
TEST_F(DailyRewards, EachRewardKindGrantsItsOwnThing) {
    struct Case {
        DailyLoginData::RewardType type;
        int amount;
        std::function<bool()> granted;
        Sound sound;
    } cases[] = {
        {DailyLoginData::Coins, 150, [] { return GameData::GetTotalCoinCount() == 150 && GameData::current->coinsByPresent == 150; }, Sound::CoinPickup},
        {DailyLoginData::HeadStart, 500, [] { return GameData::HasFreeHeadStart() == 500; }, Sound::MissilePickup},
        {DailyLoginData::Missiles, 2, [] { return GameData::HasFreePowerup() == 0 && GameData::FreePowerupCount() == 2; }, Sound::MissilePickup},
        {DailyLoginData::MachineGun, 1, [] { return GameData::HasFreePowerup() == 3; }, Sound::MissilePickup},
        {DailyLoginData::Shield, 3, [] { return GameData::HasFreePowerup() == 1 && GameData::FreePowerupCount() == 3; }, Sound::MissilePickup},
        {DailyLoginData::CoinDoubler, 77, [] { return GameData::GetCoinMultiplier() == 2 && GameData::TimeRemainingToCoinMultiplier() == TimeSpan::FromHours(1); }, Sound::CoinPickup},
        {DailyLoginData::Revive, 0, [] { return GameData::HasFreeRevive(); }, Sound::MissilePickup},
        {DailyLoginData::HamsterBall, 1, [] { return GameData::HasFreeCrashEffect() == 1; }, Sound::MissilePickup},
        {DailyLoginData::Jetpack, 1, [] { return GameData::HasFreeCrashEffect() == 3; }, Sound::MissilePickup},
        {DailyLoginData::LowGravity, 1, [] { return GameData::HasFreeCrashEffect() == 2; }, Sound::MissilePickup},
        {DailyLoginData::Armor, 2, [] { return GameData::HasFreePowerup() == 2 && GameData::FreePowerupCount() == 2; }, Sound::MissilePickup},
        {DailyLoginData::TimeSlow, 1, [] { return GameData::HasFreePowerup() == 4; }, Sound::MissilePickup},
        {DailyLoginData::PowerupDuration, 1, [] { return GameData::HasFreePowerup() == -2 && GameData::GetTotalCoinCount() == 0; }, Sound::MissilePickup},
    };
    for (const Case& c : cases) {
        // Each case needs its own fresh profile, so the fixture is set up and torn down by hand,
        // in addition to the framework's own calls around the test. Both must therefore bear being
        // run twice in a row.
        SetUp();
        int before = Played(c.sound);
        DailyLoginData::ApplyReward(c.type, c.amount);
        EXPECT_TRUE(c.granted()) << "reward " << c.type;
        EXPECT_EQ(Played(c.sound), before + 1) << "reward " << c.type;
        TearDown();
    }
}

TEST_F(DailyRewards, ACrateGrantsNothingItselfAndOpensThePrizeScreen) {
    // Starting from no screen shows that the reward itself opened the prize screen. The fixture
    // does not restore the screen, so the test does so at its end.
    vg::HUDManager::GoToScreen(vg::HUDManager::None);
    DailyLoginData::ApplyReward(DailyLoginData::Crate, 1);
    EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Prize);
    EXPECT_EQ(GameData::GetTotalCoinCount(), 0);
    // -2 is the answer when no free power-up is held; 0 already means missiles.
    EXPECT_EQ(GameData::HasFreePowerup(), -2);
    DailyLoginData::ApplyReward(static_cast<DailyLoginData::RewardType>(14), 5);  // past the enumeration
    EXPECT_EQ(GameData::GetTotalCoinCount(), 0);
    vg::HUDManager::GoToScreen(vg::HUDManager::None);
}

TEST_F(DailyRewards, TheCalendarOnTheInjectedClockGrantsEachDaysReward) {
    auto table = DailyLoginData::Instance();
    ASSERT_TRUE(table);
    // The profile from SetUp was loaded on 1 March, so it is loaded again after the clock is moved
    // to 1 May.
    now = engine::DateTime(2026, 5, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc);
    GameData::current.reset();
    GameData::Load();
    int coins = 0;
    for (int day = 2; day <= 28; ++day) {
        now = engine::DateTime(2026, 5, day, 9, 0, 0, 0, engine::DateTimeKind::Utc);
        ASSERT_TRUE(GameData::IsNewLogin()) << day;
        // Table entries lag the date by one: 2 May takes entry 1 and 28 May entry 27.
        auto reward = table->GetData(day - 1);
        ASSERT_TRUE(reward);
        if (reward->type == DailyLoginData::Coins) coins += reward->amount;
        DailyLoginData::ApplyReward(reward->type, reward->amount);
        GameData::ClearDailyLogin(day - 1);
    }
    EXPECT_EQ(G().coinsByPresent, coins) << "every coin day paid once";
    EXPECT_EQ(GameData::HasFreeCrashEffect(), 3) << "day 28: the rocket pack";
    // The order of these reads matters: with the clock unchanged, the same getter gives 2 first
    // and 1 after the remaining time was read.
    EXPECT_EQ(GameData::GetCoinMultiplier(), 2) << "day 14's doubler ends when the overlay next asks";
    EXPECT_LT(GameData::TimeRemainingToCoinMultiplier(), TimeSpan());
    EXPECT_EQ(GameData::GetCoinMultiplier(), 1) << "its hour ran out long ago";
}
