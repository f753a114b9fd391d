/*
 * Checks the prize bundles from the packaged files up to what a player is offered. It looks up the
 * bundles' item ids in the vehicle and costume catalogues, then follows GameData's offers as
 * things get unlocked and the current bundle moves on, and last the pairing of a won costume with
 * one for the other driver. The first two tests run on the shared Economy fixture, while the last
 * builds a world over a temporary asset folder. The catalogue instances and GameData::current are
 * shared static state, so that last test sets them up and clears them by hand.
 */
#include "data/CollectionInfo.h"
#include "data/EconomyFixture.h"
#include "engine/resources/Resources.h"

#include <filesystem>
#include <fstream>

using vg::GameData;

namespace {

using PrizeBundles = vgtest::Economy;

// Keeps the order of the records, so the comparisons below check order as well as content. The
// pointers are followed unchecked, so a null record is not allowed.
template <class R>
std::vector<std::string> Ids(const std::vector<const R*>& records) {
    std::vector<std::string> out;
    for (const R* r : records) out.push_back(r->id);
    return out;
}

}  // namespace

TEST_F(PrizeBundles, SixPackagedBundlesOfCatalogueItems) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    auto costumes = vg::CostumeInfoSet::Instance();
    ASSERT_TRUE(vehicles && costumes);
    for (int n = 1; n <= 6; ++n) {
        auto bundle = engine::Resources::Load<vg::CollectionInfo>("Gruvel/Collections/Bundle_0" + std::to_string(n));
        ASSERT_TRUE(bundle) << n;
        for (const std::string& id : bundle->itemIds) {
            auto kind = vg::CollectionInfo::GetItemType(id);
            // The id's type picks the catalogue to search, and an id that is not a vehicle has to
            // be a costume. An index of 0 or more means found.
            EXPECT_TRUE(kind == vg::CollectionInfo::vehicle ? vehicles->GetIndex(id) >= 0 : costumes->GetIndex(id) >= 0)
                << "bundle " << n << ": " << id << " is in its catalogue";
        }
    }
}

TEST_F(PrizeBundles, CratesOfferWhatIsNotOwnedAndThePrizeScreenWalksOn) {
    EXPECT_EQ(Ids(GameData::GetCarsForCrates(0)), (std::vector<std::string>{"car.pickup", "car.sports"}))
        << "0 means the current bundle, 1";
    EXPECT_EQ(Ids(GameData::GetCarsForCrates(2)), (std::vector<std::string>{"car.bike"}));
    EXPECT_EQ(Ids(GameData::GetCarsForCrates(9)), Ids(GameData::GetCarsForCrates(1))) << "out of range: the current one";
    auto vehicles = vg::VehicleInfoSet::Instance();
    GameData::SetVehicleUnlocked(vehicles->GetIndex("car.pickup"));
    GameData::SetVehicleUnlocked(vehicles->GetIndex("car.sports"));
    EXPECT_TRUE(GameData::GetCarsForCrates(0).empty());
    // With both cars unlocked and no costume on offer, bundle 1 is used up, which is the state the
    // walk starts from.
    EXPECT_TRUE(GameData::GetCostumesForCrates(0).empty());
    // The prize screen's walk: the next bundles until one has something left.
    int n = GameData::GetPrizeBundleID() + 1;
    // The bump comes before the break, so the current bundle keeps step with n even in the round
    // that stops. Here n starts at 2, bundle 2 still has car.bike, and a single bump leaves the id
    // at 2.
    for (; n <= 6; ++n) {
        bool left = !GameData::GetCarsForCrates(n).empty() || !GameData::GetCostumesForCrates(n).empty();
        GameData::BumpPrizeBundleID();
        if (left) break;
    }
    EXPECT_EQ(GameData::GetPrizeBundleID(), 2);
    EXPECT_EQ(Ids(GameData::GetCarsForCrates(0)), (std::vector<std::string>{"car.bike"}));
    EXPECT_EQ(Ids(GameData::GetPrizeCars(0)), (std::vector<std::string>{"car.bike"}));
    // The optional filter narrows the prize list. The one car left, car.bike, is not premium, so
    // asking for premium cars gives an empty list.
    EXPECT_TRUE(GameData::GetPrizeCars(0, [](const vg::VehicleInfo& v) { return v.premium; }).empty());
}

TEST(PrizeBundleCostumes, AWonCostumeBringsTheOtherDriversCostumeAtItsPlace) {
    std::string dir = engine::testing::MakeTempDir("vg-bundles");
    std::filesystem::create_directories(dir + "/Gruvel/Collections");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the world below reads it. With vehicleCount 1, the first item id is the vehicle and
    // the next three are costumes.
    std::ofstream(dir + "/Gruvel/Collections/Bundle_01.json")
        << R"({ "type": "CollectionInfo", "id": "b1", "vehicleCount": 1, "costumeCount": 3,
               "itemIds": ["car.e", "orvik.b", "orvik.c", "orvik.d"],
               "alternativeCostumes": ["mirela.a", "mirela.c"] })";
    {
        // The inner block ends this world before the folder it reads from is removed.
        engine::testing::World world{{.extraAssetRoots = {dir, VG_TEST_FIXTURES_DIR}}};
        auto vehicles = engine::Resources::Load<vg::VehicleInfoSet>("Catalogues/VehicleSet");
        auto costumes = engine::Resources::Load<vg::CostumeInfoSet>("Catalogues/CostumeSet");
        vg::VehicleInfoSet::SetInstance(vehicles);
        vg::CostumeInfoSet::SetInstance(costumes);
        GameData::current = std::make_unique<GameData>();
        // Starts with no costume owned, so the whole costume part of the bundle is on offer.
        GameData::current->costumesUnlocked = {};
        EXPECT_EQ(Ids(GameData::GetCostumesForCrates(0)), (std::vector<std::string>{"orvik.b", "orvik.c", "orvik.d"}));
        // Partners go by place among the bundle's costumes: orvik.b is at 0 and brings mirela.a,
        // orvik.c at 1 brings mirela.c. Place 2, orvik.d, has no alternative, and orvik.a is not
        // in the bundle.
        struct Case {
            const char* won;
            const char* partner;  // empty: none unlocked
        } cases[] = {{"orvik.c", "mirela.c"}, {"orvik.b", "mirela.a"}, {"orvik.d", ""}, {"orvik.a", ""}};
        for (const Case& c : cases) {
            auto before = GameData::current->costumesUnlocked;
            GameData::UnlockBundleAlternateCostume(c.won);
            if (*c.partner) {
                EXPECT_TRUE(GameData::GetCostumeUnlocked(costumes->GetIndex(c.partner))) << c.won;
            } else {
                EXPECT_EQ(GameData::current->costumesUnlocked, before) << c.won << ": nothing to pair with";
            }
        }
        // For driver 1 the offer is drawn from the alternative costumes, and the loop above has
        // unlocked both.
        GameData::SetDriver(1);
        EXPECT_EQ(Ids(GameData::GetCostumesForCrates(0)), std::vector<std::string>{}) << "driver 1 owns both of hers now";
        vg::VehicleInfoSet::SetInstance(nullptr);
        vg::CostumeInfoSet::SetInstance(nullptr);
        GameData::current.reset();
    }
    std::filesystem::remove_all(dir);
}
