/*
 * Checks the vehicle and costume catalogues and the profile rules that rest on them: prices, shop
 * pages, availability, owned share and trials. Most tests start with CatalogueWorld, which loads
 * the fixture catalogues, makes them the shared instances and gives GameData a blank profile; the
 * tests then change that static state and read it back. Availability and selection go by position
 * in the catalogue, prices and shop pages by record. Since instances, profile and seasons are
 * global, each must be set before use and put back afterwards. Two tests load the packaged
 * catalogues instead, and one builds its own costume folders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data/AttachableInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/DriverInfo.h"
#include "data/GameData.h"
#include "data/GruvelBundleManager.h"
#include "data/SeasonsBase.h"
#include "data/VehicleInfo.h"
#include "engine/io/Files.h"
#include "engine/prefs/Prefs.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/testing/TestWorld.h"

using namespace vg;

namespace {

// A world with the fixture catalogues published in place of the packaged ones.
struct CatalogueWorld {
    // Has to be the first member: the two loads below find the fixtures through this world's asset
    // roots.
    engine::testing::World world{{.extraAssetRoots = {VG_TEST_FIXTURES_DIR}}};
    std::shared_ptr<VehicleInfoSet> vehicles = engine::Resources::Load<VehicleInfoSet>("Catalogues/VehicleSet");
    std::shared_ptr<CostumeInfoSet> costumes = engine::Resources::Load<CostumeInfoSet>("Catalogues/CostumeSet");
    CatalogueWorld() {
        VehicleInfoSet::SetInstance(vehicles);
        CostumeInfoSet::SetInstance(costumes);
        GameData::current = std::make_unique<GameData>();
        // The purchase masks and free items are static and not part of the profile, so a new
        // GameData alone would leave an earlier test's values behind. -1 stands for no free item.
        GameData::purchasedVehicles = {};
        GameData::purchasedCostumes = {};
        GameData::freeVehicle = GameData::freeCostume = GameData::freeAntenna = GameData::freeExhaustTrail = -1;
    }
    ~CatalogueWorld() {
        // With no instance set, the next call of Instance() loads the packaged catalogue, so later
        // tests don't see the fixtures.
        VehicleInfoSet::SetInstance(nullptr);
        CostumeInfoSet::SetInstance(nullptr);
        GameData::current.reset();
    }
};

// Turns records into their ids in the given order, so that a failed comparison prints names and
// not addresses.
std::vector<std::string> Ids(const auto& records) {
    std::vector<std::string> out;
    for (const auto* r : records) out.push_back(r->id);
    return out;
}

}  // namespace

TEST(Catalogues, IdsMapToPositionsAndRepeatedIdsToTheLastOne) {
    CatalogueWorld w;
    ASSERT_TRUE(w.vehicles && w.costumes);
    // "car.a" stands at 0 and again at 6. Lookup by id finds 6, while position 0 can still be read
    // by its number.
    EXPECT_EQ(w.vehicles->GetIndex("car.a"), 6) << "a repeated id maps to its last position";
    EXPECT_EQ(w.vehicles->GetIndex("car.e"), 4);
    EXPECT_EQ(w.vehicles->GetIndex("car.zz"), -1);
    // Each record carries its own position, the repeated one included, so code holding a record
    // can reach the masks without a lookup by id.
    for (int i = 0; i < w.vehicles->Count(); ++i) EXPECT_EQ(w.vehicles->GetData(i)->index, i);
    EXPECT_EQ(w.vehicles->GetData(-1), nullptr);
    EXPECT_EQ(w.vehicles->GetData(w.vehicles->Count()), nullptr);
    EXPECT_EQ(w.vehicles->GetData("car.zz"), nullptr);
    EXPECT_EQ(w.costumes->GetDriver(1), 1);
    EXPECT_EQ(w.costumes->GetDriver(99), -1);
    EXPECT_EQ(w.costumes->GetData(3)->specialAbility, CrashEffect::HamsterBall);
}

TEST(Catalogues, GroupsListTheirVehiclesInCatalogueOrder) {
    CatalogueWorld w;
    // Groups hold positions, not ids, and an unknown name gives an empty list.
    EXPECT_EQ(w.vehicles->GetGroup("g1"), (std::vector<int>{0, 2}));
    EXPECT_EQ(w.vehicles->GetGroup("g2"), (std::vector<int>{1, 4, 5}));
    EXPECT_TRUE(w.vehicles->GetGroup("nobody").empty());
}

TEST(Catalogues, VehiclePricesFollowTheRemoteKeysThenTheSetTable) {
    CatalogueWorld w;
    // The "Retro" season, on the calendar or off it: while it runs the last set costs what the first does.
    const engine::DateTime inside(2030, 6, 1, 12, 0, 0), outside(2030, 9, 1, 12, 0, 0);
    // The season clock reads this variable by reference, so assigning to it moves the time. The
    // reset at the end of the test runs while the variable is still alive.
    engine::DateTime now = outside;
    SeasonsBase::ResetForTests();
    // Preferences outlive the season objects, so the key is deleted before and after the test to
    // keep a stored state from leaking either way.
    engine::Prefs::DeleteKey("Retro");
    SeasonsBase::localNow = [&now] { return now; };
    // Calls its completion straight away, so that the season's start and end are finished within
    // the Update that triggers them.
    auto done = [](SeasonsBase::Completion c) { c(); };
    auto retroSeason = std::make_shared<SeasonsBase::Season>("Retro", engine::DateTime(2030, 5, 1, 0, 0, 0),
                                                             engine::DateTime(2030, 7, 1, 0, 0, 0), false, done, done, nullptr, nullptr);
    SeasonsBase::seasons = {retroSeason};
    // The season goes into the list and into the dictionary by name, the same object in both.
    SeasonsBase::seasonsDict = {{"Retro", retroSeason}};
    struct Case { const char* id; int price, retroPrice; } cases[] = {
        {"car.b", 350, 350},    // set 1
        {"car.c", 300, 300},    // set 12 is past the table: priced as set 0
        {"car.d", 2500, 300},   // set 10, the last: priced as set 0 while Retro runs
        {"car.e", 3000, 3000},  // special
        {"car.h", 300, 300},    // negative set: set 0
    };
    for (bool retro : {false, true}) {
        now = retro ? inside : outside;
        // Moving the clock isn't enough: the season starts only in Update, which must therefore
        // come between the new time and the prices. The assert below keeps a season that failed to
        // start from looking like a pricing error.
        SeasonsBase::Update();
        ASSERT_EQ(SeasonsBase::IsActive("Retro"), retro);
        for (auto [id, price, retroPrice] : cases)
            EXPECT_EQ(w.vehicles->GetData(id)->GetCoinsCost(), retro ? retroPrice : price) << id << (retro ? " in Retro" : "");
    }
    SeasonsBase::ResetForTests();
    engine::Prefs::DeleteKey("Retro");
}

TEST(Catalogues, ACostumeThatComesWithAVehicleCostsWhatTheVehicleCosts) {
    CatalogueWorld w;
    const CostumeItemInfo* bundled = w.costumes->GetData("orvik.b");
    ASSERT_NE(bundled->bundledVehicle(), nullptr);
    // The price goes through the bundled vehicle: this costume comes with vehicle 1, "car.b",
    // whose set costs 350.
    EXPECT_EQ(bundled->GetCoinsCost(), 350) << "the vehicle's price, not its own override of 5";
    EXPECT_EQ(w.costumes->GetData("orvik.a")->GetCoinsCost(), 300);
    EXPECT_EQ(w.costumes->GetData("mirela.c")->GetCoinsCost(), 500);
    EXPECT_EQ(w.costumes->GetData("orvik.d")->GetPropForLocation(Costume::Head).localPosition.y, 0.2f);
    // A location without a prop still returns an entry, only with a null item, so callers test the
    // item.
    EXPECT_EQ(w.costumes->GetData("orvik.d")->GetPropForLocation(Costume::Chest).item, nullptr);
}

// A free id leads its page once and isn't repeated further down; an unknown one such as "nobody"
// is skipped. With location -1 only available vehicles are listed, so "car.b", though named as
// free, doesn't appear.
TEST(Catalogues, ShopPagesOfALocation) {
    CatalogueWorld w;
    // Location 1: the free vehicle first, plain ones, special ones; the secret one only once owned.
    EXPECT_EQ(Ids(w.vehicles->GetThemeLocationVehicles(1, "car.e")), (std::vector<std::string>{"car.e", "car.b"}));
    // Position 5 is "car.f", the secret vehicle: missing from the page above, it is listed below
    // once owned. Without a free id "car.e" also falls back behind "car.b", since special vehicles
    // follow plain ones.
    GameData::SetVehicleUnlocked(5);
    EXPECT_EQ(Ids(w.vehicles->GetThemeLocationVehicles(1)), (std::vector<std::string>{"car.b", "car.e", "car.f"}));
    // Every location: the available vehicles (0 on a fresh profile, 5 unlocked above).
    EXPECT_EQ(Ids(w.vehicles->GetThemeLocationVehicles(-1, "car.b")), (std::vector<std::string>{"car.a", "car.f"}));
    // Costumes: the free ones first (once), then plain, then those with a crash effect.
    EXPECT_EQ(Ids(w.costumes->GetThemeLocationCostumes(1, {"mirela.c", "nobody"})),
              (std::vector<std::string>{"mirela.c", "orvik.b", "orvik.d", "orvik.c"}));
}

TEST(Catalogues, ThemesOfAvailableVehiclesAreAppendedOnce) {
    CatalogueWorld w;
    std::vector<int> themes = {2};
    // Only vehicle 0 is available on a fresh profile, and it adds nothing to a list that already
    // holds 2.
    w.vehicles->AppendUnlockedThemes(themes);
    EXPECT_EQ(themes, (std::vector<int>{2}));
    GameData::SetVehicleUnlocked(3);
    GameData::SetVehicleUnlocked(6);
    GameData::SetVehicleUnlocked(7);
    // Three more vehicles are available but only two themes are new. The list is extended in place
    // and the entry already there keeps its position.
    w.vehicles->AppendUnlockedThemes(themes);
    EXPECT_EQ(themes, (std::vector<int>{2, 4, 7}));
}

// Records are held by plain pointers (a vehicle's info, a rider's costume): a sweep of the
// resources leaves them in place; a catalogue forgotten on purpose loads again.
TEST(Catalogues, ALoadedCatalogueOutlivesTheResourcesSweepAndLoadsAgainOnceForgotten) {
    engine::testing::World world;
    // Forgets an instance set earlier, so that the next line loads the packaged catalogue.
    VehicleInfoSet::SetInstance(nullptr);
    // A weak pointer, because a strong one would itself keep the catalogue alive and hide a sweep
    // that removed it.
    std::weak_ptr<VehicleInfoSet> first = VehicleInfoSet::Instance();
    ASSERT_FALSE(first.expired());
    const vg::VehicleInfo* record = first.lock()->GetData(0);
    engine::Resources::ClearCache();
    // Asserted before the plain pointer is read: if the catalogue were gone, record would point at
    // freed memory.
    ASSERT_FALSE(first.expired()) << "the records stay where their holders point";
    EXPECT_EQ(record->id, "car.hatchback");
    EXPECT_EQ(VehicleInfoSet::Instance().get(), first.lock().get());
    // Takes away the instance's hold, and the sweep then takes the cache's. From here on record
    // dangles and must not be read.
    VehicleInfoSet::SetInstance(nullptr);
    engine::Resources::ClearCache();
    EXPECT_TRUE(first.expired());
    auto again = VehicleInfoSet::Instance();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetIndex("car.hatchback"), 0);
}

// The order of the packaged catalogues is part of the save format (append only): the first items
// keep their ids.
TEST(Catalogues, PackagedCataloguesKeepTheirOrder) {
    engine::testing::World world;
    auto vehicles = VehicleInfoSet::Instance();
    auto costumes = CostumeInfoSet::Instance();
    auto drivers = DriverInfoSet::Instance();
    ASSERT_TRUE(vehicles && costumes && drivers && AntennaInfoSet::Instance() && ExhaustTrailInfoSet::Instance());
    // A profile stores a vehicle as its position, so inserting or moving an entry here would hand
    // existing players a different car. The count is checked as a minimum because appending is
    // allowed.
    const std::vector<std::string> frozen = {"car.hatchback", "car.pickup", "car.sports", "car.bike"};
    ASSERT_GE(vehicles->Count(), static_cast<int>(frozen.size()));
    for (size_t i = 0; i < frozen.size(); ++i) EXPECT_EQ(vehicles->GetData(static_cast<int>(i))->id, frozen[i]);
    EXPECT_EQ(costumes->GetData(0)->id, "orvik.default");
    EXPECT_EQ(costumes->GetData(1)->id, "mirela.default");
    ASSERT_EQ(drivers->Count(), 2);
}

// The costume is looked for in the game's folder first and then in the common one. Each file's
// "name" tells which folder it came from: "Both" exists in the two of them and must give the
// game's version.
TEST(TemplateLoader, CostumesFallBackToTheCommonFolderAndEmptyNamesLoadNothing) {
    std::string dir = engine::testing::MakeTempDir("vg-costumes");
    auto write = [&](const std::string& rel, const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + rel).parent_path());
        engine::Files::WriteAllText(dir + "/" + rel, "{ \"name\": \"" + name + "\" }");
    };
    write("Gruvel/Costumes/Orvik/Both.json", "GameFolder");
    write("Common/Costumes/Orvik/Both.json", "CommonFolder");
    write("Common/Costumes/Orvik/OnlyCommon.json", "CommonOnly");
    {
        // The world lives in an inner scope so that it is gone before its folder is deleted.
        engine::testing::World world({.extraAssetRoots = {dir}});
        CostumeItemInfo costume;
        // Driver 0 selects the "Orvik" folder, under which all the files above were written.
        costume.driver = 0;
        costume.fbxName = "Both";
        auto both = GruvelBundleManager::LoadCostumePrefabSync(costume);
        ASSERT_TRUE(both);
        EXPECT_EQ(both->Data()["name"], "GameFolder");
        costume.fbxName = "OnlyCommon";
        ASSERT_TRUE(GruvelBundleManager::LoadCostumePrefabSync(costume));
        costume.fbxName = "Nowhere";
        EXPECT_FALSE(GruvelBundleManager::LoadCostumePrefabSync(costume));
        AntennaInfo antenna;
        // The name is still empty here, and then becomes one that climbs out of the asset folder;
        // both must give no prefab, and so must a null item below.
        EXPECT_FALSE(GruvelBundleManager::LoadAntennaPrefabSync(&antenna));
        antenna.prefabName = "../../etc/passwd";
        EXPECT_FALSE(GruvelBundleManager::LoadAntennaPrefabSync(&antenna));
        EXPECT_FALSE(GruvelBundleManager::LoadExhaustTrailPrefabSync(nullptr));
    }
    std::filesystem::remove_all(dir);
}

TEST(Unlocks, AFreshProfileDrivesVehicleZeroAndWearsTheDefaultCostumes) {
    CatalogueWorld w;
    EXPECT_EQ(GameData::GetVehicle(), 0);
    EXPECT_EQ(GameData::GetCostume(0), 0);
    EXPECT_EQ(GameData::GetCostume(1), 1);
    // The setter accepts a vehicle the player can't use. The correction comes on reading:
    // GetPrimaryVehicle falls back to 0 and writes that into the profile, so this getter changes
    // state.
    GameData::SetVehicle(4);  // not available
    EXPECT_EQ(GameData::GetPrimaryVehicle(), 0);
    EXPECT_EQ(GameData::current->vehicleIndex, 0) << "the fall-back is stored";
    // Costume 4 isn't available, so driver 1 goes back to their own default, 1, and not to costume
    // 0.
    GameData::SetCostume(1, 4);
    EXPECT_EQ(GameData::GetCostume(1), 1);
    GameData::SetCostume(7, 4);  // no such driver: ignored
    // The cases sit on the edges of the mask: 0 is owned, 175 is inside but not owned, 176 and -1
    // lie outside and must be answered without reading there.
    struct Case { int index; bool available; } masks[] = {{0, true}, {1, false}, {175, false}, {176, false}, {-1, false}};
    for (auto [i, a] : masks) EXPECT_EQ(GameData::GetVehicleAvailable(i), a) << i;
    GameData::SetVehicleUnlocked(176);  // outside the mask: nothing
    GameData::SetVehicleUnlocked(-3);
    EXPECT_FALSE(GameData::GetVehicleUnlocked(176));
}

TEST(Unlocks, AvailabilityThroughPurchaseFreeItemAndBundledVehicle) {
    CatalogueWorld w;
    EXPECT_FALSE(GameData::GetCostumeAvailable(2));
    // Sets the bit in the purchase mask and not in the profile's unlocks, to show that a purchase
    // alone makes the vehicle available.
    GameData::SetUnlocked(GameData::purchasedVehicles.data(), GameData::purchasedVehicles.size(), 1, true);
    EXPECT_TRUE(GameData::GetVehicleAvailable(1));
    EXPECT_TRUE(GameData::GetCostumeAvailable(2)) << "comes with vehicle 1";
    // Available and unlocked are different questions: the costume follows its vehicle while its
    // own bit stays clear.
    EXPECT_FALSE(GameData::GetCostumeUnlocked(2));
    GameData::freeCostume = 5;
    EXPECT_TRUE(GameData::GetCostumeAvailable(5));
    EXPECT_TRUE(GameData::IsAntennaAvailable(0)) << "the stock antenna";
    EXPECT_FALSE(GameData::IsAntennaAvailable(3));
    GameData::SetAntenna(3);
    EXPECT_TRUE(GameData::IsAntennaAvailable(3)) << "the selected antenna is the player's";
}

TEST(Unlocks, OwnedShareCountsTheListedVehiclesByTheirOwnIndex) {
    CatalogueWorld w;
    // Store vehicles: all eight. Owned: 0 (fresh profile) and 6, 7.
    GameData::SetVehicleUnlocked(6);
    GameData::SetVehicleUnlocked(7);
    // Position 6 repeats the id "car.a" of position 0. Both count because ownership is read by
    // each record's index; going through the id would mix the two up.
    EXPECT_FLOAT_EQ(GameData::VehiclesOwned(true), 3.0f / 8.0f);
    // 3 of 8 is 37.5 percent, shown rounded up.
    EXPECT_EQ(GameData::VehiclesOwnedPercentage(true), "38%");
    // Costumes 0 and 1, the two drivers' defaults, are the owned ones among six.
    EXPECT_FLOAT_EQ(GameData::CostumesOwned(false), 2.0f / 6.0f);
}

// While a trial runs, GetVehicle returns the lent vehicle in place of the player's choice. The
// choice isn't overwritten, so vehicle 0 is back once the runs are used up.
TEST(Trials, ATrialLendsItsVehicleForFiveRunsThenCompletes) {
    CatalogueWorld w;
    GameData::ActivateTrial(5);
    EXPECT_TRUE(GameData::IsTrial());
    EXPECT_EQ(GameData::GetVehicle(), 5);
    EXPECT_EQ(GameData::current->trialOfferRunsTilNext, 25);
    EXPECT_EQ(GameData::current->trialsUsed, 1);
    for (int run = 0; run < 5; ++run) GameData::current->trialRunsRemaining -= 1;  // what finished runs do
    EXPECT_FALSE(GameData::IsTrial());
    EXPECT_EQ(GameData::GetVehicle(), 0);
    // A finished trial stays on record as complete until ClearTrialVehicle is called, which gives
    // the game time to react to it.
    EXPECT_TRUE(GameData::IsTrialComplete());
    GameData::ClearTrialVehicle();
    EXPECT_FALSE(GameData::IsTrialComplete());
    GameData::ActivateTrial(2);
    // Cancelling with runs still left drops the vehicle at once, to -1, and starts the cooldown,
    // during which no new trial is available.
    GameData::CancelTrial();
    EXPECT_FALSE(GameData::IsTrial());
    EXPECT_EQ(GameData::GetTrialVehicle(), -1);
    EXPECT_EQ(GameData::trialCooldown(), 1440);
    EXPECT_FALSE(GameData::IsTrialAvailable());
}
