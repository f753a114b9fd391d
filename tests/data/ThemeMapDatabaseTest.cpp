// The journey map and its milestones over a profile whose runs add distance: unlocks, the
// progress still to show, milestones granted once, the secret-prize chance, the packaged map and
// its pins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EconomyFixture.h"
#include "core/Global.h"
#include "data/CostumeItemInfo.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/ui/Sprite.h"

using vg::GameData;
using vg::MapMilestone;
using vg::MapMilestoneInfoSet;
using vg::ThemeMapDatabase;

namespace {

// A small map and milestone list with round distances, on top of the economy fixture's profile.
// Both are installed as the shared instances, because static calls such as ApplyDistanceUpdate and
// IsMapCompleteAtDistance are given no map.
struct Map : vgtest::Economy {
    std::shared_ptr<ThemeMapDatabase> map = std::make_shared<ThemeMapDatabase>();
    std::shared_ptr<MapMilestoneInfoSet> milestones = std::make_shared<MapMilestoneInfoSet>();

    void SetUp() override {
        Economy::SetUp();
        for (auto [id, d] : {std::pair{"themename.forest", 0.0f}, {"themename.meadow", 1000.0f},
                             {"themename.snowypeaks", 2500.0f}, {"themename.autumnwoods", 4500.0f}}) {
            vg::MapLocation l;
            l.id = id;
            l.unlockDistance = d;
            map->content.push_back(l);
        }
        ThemeMapDatabase::SetInstance(map);
        // The value is text whose meaning depends on the type: an amount for coins and shields, an
        // id for a vehicle. The "lots" at 2000 is deliberately not a number.
        for (auto [d, v, t] : {std::tuple{500, "250", MapMilestone::Type::Coins}, {1500, "2", MapMilestone::Type::Shields},
                               {2000, "lots", MapMilestone::Type::Coins}, {3000, "car.sports", MapMilestone::Type::Vehicle}}) {
            MapMilestone m;
            m.unlockDistance = d;
            m.value = v;
            m.type = t;
            milestones->data.push_back(m);
        }
        MapMilestoneInfoSet::SetInstance(milestones);
    }
    void TearDown() override {
        // With no instance set, the next call of instance() loads the packaged map, which the
        // PackagedMap test relies on.
        ThemeMapDatabase::SetInstance(nullptr);
        MapMilestoneInfoSet::SetInstance(nullptr);
        Economy::TearDown();
    }
    // A finished run that drove this far.
    static void Run(float metres) {
        // The distance of one run is set, not added; ApplySessionStats adds it to the profile's
        // total, so runs of 600 and 400 make 1000.
        GameData::travelledDistance = metres;
        GameData::ApplySessionStats();
    }
};

}  // namespace

TEST_F(Map, RunsUnlockPlacesAndTheProgressWaitsToBeShown) {
    // The flag picks the distance that is measured: false takes the total travelled, true the part
    // the map has already shown.
    EXPECT_EQ(map->GetIndexOfLastUnlockedTheme(false), 0);
    EXPECT_FLOAT_EQ(map->GetDistanceToNextTheme(false), 1000);
    EXPECT_FALSE(map->ThemeUnlockReady());

    Run(600);
    Run(400);  // exactly the meadow's distance: unlocked
    EXPECT_EQ(map->GetIndexOfLastUnlockedTheme(false), 1);
    EXPECT_EQ(map->GetIndexOfLastUnlockedTheme(true), 0) << "the map has not shown it yet";
    EXPECT_FALSE(map->ThemeUnlockReady()) << "ready needs the total strictly past the unlock";
    // The total is now 1001, past the meadow's 1000.
    Run(1);
    EXPECT_TRUE(map->ThemeUnlockReady());
    // This gives the place being driven towards, one after the last unlocked: 1001 lies between
    // the meadow (1) and the snowy peaks (2).
    EXPECT_EQ(map->GetLevelIndexForDistance(1001), 2);

    // Brings the shown distance up to the total, which ends the ready state until another place is
    // passed.
    ThemeMapDatabase::ApplyDistanceUpdate();
    EXPECT_FLOAT_EQ(GameData::GetAppliedDistanceTotal(), GameData::GetTravelledDistanceTotal());
    EXPECT_FALSE(map->ThemeUnlockReady());
    EXPECT_EQ(map->GetIndexOfLastUnlockedTheme(true), 1);

    // 1001 and 4000 make 5001, beyond the last place at 4500, so two places unlock at once.
    GameData::AddDistanceFromPurchase(4000);  // bought distance counts too
    EXPECT_EQ(map->GetIndexOfLastUnlockedTheme(false), 3);
    EXPECT_FLOAT_EQ(map->GetDistanceToNextTheme(false), 0) << "the whole map";
    EXPECT_TRUE(ThemeMapDatabase::IsMapCompleteAtDistance(GameData::GetTravelledDistanceTotal()));
    EXPECT_TRUE(map->ThemeUnlockReady());
    ThemeMapDatabase::ApplyDistanceUpdate();
    // The total is now 14001 against 5001 shown, yet both lie past the last place. The furthest
    // distance stays that of the map, 4500.
    GameData::AddDistanceFromReward(9000);
    EXPECT_FALSE(map->ThemeUnlockReady()) << "nothing is left to show on a complete map";
    EXPECT_FLOAT_EQ(map->GetFurthestDistance(), 4500);
    EXPECT_EQ(map->GetFinalLevelIndex(), 3);
    EXPECT_EQ(map->GetLastTheme(), 3);
}

TEST_F(Map, MilestonesAreGrantedOnceAsTheirDistanceIsPassed) {
    // Later checks are made against this starting count, so they hold whatever the profile begins
    // with.
    int coins = G().coinsFromMilestones;
    Run(1700);
    EXPECT_TRUE(milestones->MileStoneUnlockReady());
    // 1700 metres pass the milestones at 500 and 1500. The result lists their indexes in the order
    // of the data.
    EXPECT_EQ(milestones->UnlockReachedMilestones(), (std::vector<int>{0, 1}));
    EXPECT_EQ(G().coinsFromMilestones, coins + 250);
    EXPECT_EQ(G().shieldsByMilestone, 2);
    // With the shown distance level with the total at 1700, no milestone is left between the two.
    ThemeMapDatabase::ApplyDistanceUpdate();  // the end of the run shows the progress
    EXPECT_TRUE(milestones->UnlockReachedMilestones().empty()) << "granted once";
    EXPECT_EQ(G().coinsFromMilestones, coins + 250);

    // The total becomes exactly 3000, and a milestone at that very distance counts as reached.
    Run(1300);
    // The milestone with the unreadable value is still reported as reached, although it adds no
    // coins.
    EXPECT_EQ(milestones->UnlockReachedMilestones(), (std::vector<int>{2, 3}));
    EXPECT_EQ(G().coinsFromMilestones, coins + 250) << "a value that is not a number grants nothing";
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles);
    EXPECT_TRUE(GameData::GetVehicleAvailable(vehicles->GetIndex("car.sports")));

    // The search is strict: a milestone at the given distance is not the next one. The range below
    // includes both its ends, so 500, 1500 and 2000 make three.
    EXPECT_EQ(milestones->GetNextMilestone(1500)->unlockDistance, 2000);
    EXPECT_EQ(milestones->GetNextMilestone(3000), nullptr);
    EXPECT_EQ(milestones->GetMilestonesInRange(500, 2000).size(), 3u);
    EXPECT_EQ(milestones->GetIndexOfLastUnlockedMilestone(), 3);
    EXPECT_FLOAT_EQ(milestones->GetDistanceToNextMilestone(), 0);
}

TEST_F(Map, TheSecretPrizeChanceFollowsItsCurveAndNoKeysGiveNothing) {
    // The keys run from the place's own unlock to that of the next place, so the chance grows
    // while the player drives between them.
    map->content[1].secretUnlockChance = engine::AnimationCurve::Linear(1000, 0.1f, 2500, 0.4f);
    map->content[3].secretUnlockChance = engine::AnimationCurve::Linear(4500, 0.2f, 9000, 0.9f);
    EXPECT_FLOAT_EQ(map->GetSecretUnlockChance(1), 0.1f) << "below the place: clamped to its unlock";
    // 1750 is halfway from 1000 to 2500, which gives halfway from 0.1 to 0.4.
    Run(1750);
    EXPECT_NEAR(map->GetSecretUnlockChance(1), 0.25f, 1e-4);
    Run(5000);
    EXPECT_FLOAT_EQ(map->GetSecretUnlockChance(1), 0.4f) << "past the next place: the last key";
    // The total of 6750 is halfway along this curve and would read 0.55, but the last place takes
    // its final key without regard to the distance.
    EXPECT_FLOAT_EQ(map->GetSecretUnlockChance(3), 0.9f) << "the last place: always the last key";
    EXPECT_EQ(map->GetSecretUnlockChance(0), 0) << "a curve without keys";
    EXPECT_EQ(map->GetSecretUnlockChance(99), 0);
    EXPECT_FALSE(map->ThemeEligibleForSecretPrize(1));

    // One mixed list feeds both lookups: each takes the ids its own catalogue knows, in list
    // order, and an id known to neither is skipped.
    map->content[2].secretIDs = {"car.pickup", "orvik.santa", "nobody.knows", "car.bike"};
    ASSERT_EQ(map->GetSecretVehiclesInTheme(2).size(), 2u);
    EXPECT_EQ(map->GetSecretVehiclesInTheme(2)[1]->id, "car.bike");
    ASSERT_EQ(map->GetSecretCostumesInTheme(2).size(), 1u);
}

TEST_F(Map, LookupsAndTheValidLocations) {
    EXPECT_EQ(map->GetMapIndex(std::string("themename.snowypeaks")), 2);
    EXPECT_EQ(map->GetMapIndex(std::string("themename.nowhere")), -1);
    // Unlike the lookup by id, which answers -1, an unknown theme index falls back to the first
    // place.
    EXPECT_EQ(map->GetMapIndexForTheme(99), 0);
    EXPECT_EQ(map->GetUnlockDistanceForLevelIndex(3), 4500);
    // Puts the place at 4500 before the one at 1000. The valid locations still come out by unlock
    // distance, not in stored order.
    std::swap(map->content[1], map->content[3]);
    auto valid = map->GetAllValidLocations();
    ASSERT_EQ(valid.size(), 4u);
    EXPECT_EQ(valid[0]->id, "themename.forest");
    EXPECT_EQ(valid[1]->id, "themename.meadow");
    EXPECT_EQ(valid[3]->id, "themename.autumnwoods");
}

TEST(PackagedMap, EveryThemeHasItsPlaceInOrderWithAPinAndAName) {
    engine::testing::World world;
    world.Create("Global").AddComponent<vg::Global>();  // pins load on the app root
    ThemeMapDatabase::SetInstance(nullptr);
    auto db = ThemeMapDatabase::instance();
    ASSERT_TRUE(db);
    auto themes = vg::ThemeInfoSet::instance();
    ASSERT_TRUE(themes);
    ASSERT_EQ(db->Count(), themes->Count());
    EXPECT_EQ(db->content[0].id, ThemeMapDatabase::FIRST_LEVEL_ID);
    for (int i = 0; i < db->Count(); ++i) {
        const auto& l = db->content[static_cast<size_t>(i)];
        EXPECT_EQ(ThemeMapDatabase::CatalogueIndexOf(l.theme.get()), i) << l.id << ": map order is catalogue order";
        // The cast brings both sides to the same base type, so that the comparison is about one
        // object and not about equal contents.
        EXPECT_EQ(static_cast<const vg::ThemeInfo*>(l.theme.get()), themes->data[static_cast<size_t>(i)].get())
            << l.id << ": the map and the catalogue share one loaded theme";
        EXPECT_EQ(db->GetMapIndexForTheme(i), i);
        if (i > 0) { EXPECT_GT(l.unlockDistance, db->content[static_cast<size_t>(i - 1)].unlockDistance) << l.id; }
        EXPECT_FALSE(l.secretUnlockChance.Empty()) << l.id;
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // prefix.
        EXPECT_EQ(l.id.rfind("themename.", 0), 0u);
    }
    bool refreshed = false;
    db->content[3].LoadPinsAsync([&] { refreshed = true; });
    // The pins arrive over later frames, so the world is stepped until the callback comes, for 200
    // steps at most.
    for (int i = 0; i < 200 && !refreshed; ++i) world.Step();
    ASSERT_TRUE(refreshed);
    EXPECT_TRUE(db->content[3].iconSprite);
    db->OnLowMemory();
    EXPECT_FALSE(db->content[3].iconSprite) << "pins load again on the next request";

    vg::MapLocation nowhere;
    nowhere.iconStr = "NoSuchPin";
    bool called = false;
    nowhere.LoadPinsAsync([&] { called = true; });
    // Gives the load time to end before the callback is taken as never coming: a pin that does not
    // exist brings no notice.
    for (int i = 0; i < 30; ++i) world.Step();
    EXPECT_FALSE(called);

    auto milestones = MapMilestoneInfoSet::instance();
    ASSERT_TRUE(milestones);
    for (size_t i = 1; i < milestones->data.size(); ++i)
        EXPECT_GT(milestones->data[i].unlockDistance, milestones->data[i - 1].unlockDistance);
    // A mistyped id or amount would grant nothing when reached, so each value is resolved here
    // according to its type.
    for (const auto& m : milestones->data) {
        if (m.type == MapMilestone::Type::Costume) { EXPECT_TRUE(vg::CostumeInfoSet::Instance()->GetCostume(m.value)) << m.value; }
        if (m.type == MapMilestone::Type::Vehicle) { EXPECT_GE(vg::VehicleInfoSet::Instance()->GetIndex(m.value), 0) << m.value; }
        if (m.type == MapMilestone::Type::Coins) { EXPECT_GT(m.Amount(), 0); }
    }
}
