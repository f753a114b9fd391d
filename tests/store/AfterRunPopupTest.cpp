// The after-run popup database: which entry a run brings up, over a sequence of runs, and what
// granting an entry gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/EconomyFixture.h"
#include "engine/resources/Resources.h"
#include "run/VehicleAbilityManager.h"
#include "store/AdConfiguration.h"
#include "store/PopUpBannerDatabase.h"

using vg::PopUpBannerDatabase;

namespace {

using Entry = PopUpBannerDatabase::PopupBanner;

// Feeds distances of finished runs to a popup database and checks which entry comes up, then
// checks what an entry grants and that the packaged data is usable. Make builds small databases by
// hand, and Pick turns the database's answer into a label, with a dash for no popup. Counts of
// matching runs are kept in a static tracker shared by all databases, so SetUp clears it and the
// order of Pick calls within a test matters.
Entry Make(const char* label, int priority, bool greater, float distance, int runs, bool inARow) {
    Entry e;
    e.label = label;
    e.priority = priority;
    e.distanceGreater = greater;
    e.distance = distance;
    e.totalRuns = runs;
    e.inARow = inARow;
    return e;
}

struct AfterRunPopups : vgtest::Economy {
    PopUpBannerDatabase db;
    void SetUp() override {
        Economy::SetUp();
        PopUpBannerDatabase::popupTracker.clear();
        PopUpBannerDatabase::haveDoubledDistance = false;
    }
    std::string Pick(float distance) {
        auto p = db.GetEligiblePopup(distance);
        return p ? p->label : "-";
    }
};

// Other runs in between do not disturb a plain count, but they restart an in-a-row count. The run
// of 2500 completes EveryThirdLong as well, which loses to priority 1; its count still starts
// over, so it takes three more runs of 900 to bring it up.
TEST_F(AfterRunPopups, TheChoiceAfterEachRunFollowsCountsStreaksAndPriorities) {
    db.data = {Make("EveryThirdLong", 2, true, 500, 3, false), Make("ThreeShortInARow", 3, false, 100, 3, true),
               Make("VeryLong", 1, true, 2000, 1, false)};
    struct Run {
        float distance;
        const char* expected;
    } runs[] = {
        {600, "-"},            // long: 1 of 3
        {50, "-"},             // short: 1 of 3 in a row
        {700, "-"},            // long: 2 of 3; the short streak starts again
        {2500, "VeryLong"},    // long 3 of 3 and very long: priority 1 wins
        {40, "-"},             // short 1
        {30, "-"},             // short 2
        {20, "ThreeShortInARow"},
        {900, "-"},            // long 1 of the next three
        {900, "-"},
        {900, "EveryThirdLong"},
    };
    int i = 0;
    for (const Run& r : runs) EXPECT_EQ(Pick(r.distance), r.expected) << "run " << i++;
}

TEST_F(AfterRunPopups, EqualPrioritiesGoToTheFirstEntry) {
    // The lower number wins, so C would come first with 0, but it needs a distance below -1 and 10
    // does not qualify. A and B both qualify on their first run and tie at 1.
    db.data = {Make("A", 1, true, 0, 1, false), Make("B", 1, true, 0, 1, false), Make("C", 0, false, -1, 1, false)};
    EXPECT_EQ(Pick(10), "A");
}

TEST_F(AfterRunPopups, ARewardGrantsCoinsTheDistanceAgainAndNextRunPowerups) {
    Entry e = Make("Big", 1, true, 0, 1, false);
    e.coins = 150;
    e.rewardTypes = {PopUpBannerDatabase::DoubleDistance, PopUpBannerDatabase::Armor, PopUpBannerDatabase::Shield};
    vg::GameData::travelledDistance = 1234;
    // The counter is static and may already have been raised, so the test checks for one more than
    // before rather than a fixed value.
    int delays = vg::AdConfiguration::delayRequests;
    PopUpBannerDatabase::ProcessReward(e);
    EXPECT_EQ(vg::GameData::GetTotalCoinCount(), 150);
    EXPECT_FLOAT_EQ(vg::GameData::GetDistanceFromAds(), 1234);
    EXPECT_TRUE(PopUpBannerDatabase::haveDoubledDistance);
    EXPECT_FLOAT_EQ(vg::VehicleAbilityManager::GetAdDuration(vg::Vehicle::Armor), 3);
    EXPECT_FLOAT_EQ(vg::VehicleAbilityManager::GetAdDuration(vg::Vehicle::Shield), 20);
    EXPECT_EQ(vg::AdConfiguration::delayRequests, delays + 1);
    // Granted durations are static as well; left in place they would carry over into later tests.
    vg::VehicleAbilityManager::SetAdDuration(vg::Vehicle::Armor, 0);
    vg::VehicleAbilityManager::SetAdDuration(vg::Vehicle::Shield, 0);
}

TEST_F(AfterRunPopups, ThePackagedDatabaseLoadsWithItsEntries) {
    auto packaged = PopUpBannerDatabase::Instance();
    ASSERT_TRUE(packaged);
    ASSERT_GE(packaged->data.size(), 3u);
    for (const Entry& e : packaged->data) {
        EXPECT_FALSE(e.label.empty());
        EXPECT_GE(e.totalRuns, 1) << e.label;
    }
}

}  // namespace
