/*
 * Checks single collections and whole sets of them against small fixture catalogues: how ids are
 * sorted into kinds, how reward progress picks a collection, how costumes pair with alternates,
 * and what counts as owned. Tests build most collections through Make and put them into a
 * CollectionInfoSet where a set-wide answer is wanted. Catalogues and profile are process-wide, so
 * SetUp installs them for each test and TearDown takes them out. Unlock calls take catalogue
 * positions (vehicle 1 is car.b), while collections hold id strings.
 */
#include <gtest/gtest.h>

#include "data/CollectionInfo.h"
#include "data/GameData.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"

using vg::CollectionInfo;
using vg::CollectionInfoSet;
using vg::GameData;

namespace {

// The fixture catalogues (vehicles car.a..car.h, costumes orvik.a/b/c/d, mirela.a/c) stand in for
// the packaged ones, with a fresh profile.
struct Collections : ::testing::Test {
    // Members are built in declaration order, so the world with the fixture asset root exists
    // before the two loads below it, and is destroyed after both pointers.
    engine::testing::World world{{.extraAssetRoots = {VG_TEST_FIXTURES_DIR}}};
    std::shared_ptr<vg::VehicleInfoSet> vehicles = engine::Resources::Load<vg::VehicleInfoSet>("Catalogues/VehicleSet");
    std::shared_ptr<vg::CostumeInfoSet> costumes = engine::Resources::Load<vg::CostumeInfoSet>("Catalogues/CostumeSet");
    void SetUp() override {
        vg::VehicleInfoSet::SetInstance(vehicles);
        vg::CostumeInfoSet::SetInstance(costumes);
        GameData::current = std::make_unique<GameData>();
        // The purchase lists are static and survive a new GameData, so they are emptied
        // separately.
        GameData::purchasedVehicles = {};
        GameData::purchasedCostumes = {};
    }
    void TearDown() override {
        vg::VehicleInfoSet::SetInstance(nullptr);
        vg::CostumeInfoSet::SetInstance(nullptr);
        // SetUp installs no collection set; this drops one that a test installed itself, so that
        // it does not reach the next test.
        CollectionInfoSet::SetInstance(nullptr);
        GameData::current.reset();
    }
    // Create leaves the style at legacy, so the wanted one is set afterwards. Alternatives are
    // matched by position with the costume ids only: vehicles among the ids take no place.
    static std::shared_ptr<CollectionInfo> Make(CollectionInfo::Group style, std::vector<std::string> ids,
                                                std::vector<std::string> alternatives = {},
                                                std::vector<std::string> free = {}) {
        auto c = CollectionInfo::Create(ids);
        c->style = style;
        c->alternativeCostumes = std::move(alternatives);
        c->freeItemIds = std::move(free);
        return c;
    }
    // Keeps order and repeats, so comparisons with its result check both. The records must not be
    // null.
    template <class R>
    static std::vector<std::string> Ids(const std::vector<const R*>& records) {
        std::vector<std::string> out;
        for (const R* r : records) out.push_back(r->id);
        return out;
    }
};

std::vector<std::string> Numbered(const char* prefix, int n) {
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

}  // namespace

// The bare words "car" and "themename" give none, as does "Car.a", since case matters. In the
// mixed list, "junk" adds to no count, and the item count is 1 vehicle + 2 costumes = 3.
TEST_F(Collections, AnIdsKindIsItsPrefix) {
    struct Case {
        const char* id;
        CollectionInfo::ItemType type;
    } cases[] = {{"car.a", CollectionInfo::vehicle},        {"id.van", CollectionInfo::vehicle},
                 {"orvik.b", CollectionInfo::costume},      {"mirela.c", CollectionInfo::costume},
                 {"themename.forest", CollectionInfo::location}, {"ca", CollectionInfo::none},
                 {"car", CollectionInfo::none},             {"", CollectionInfo::none},
                 {"Car.a", CollectionInfo::none},           {"themename", CollectionInfo::none}};
    for (const Case& c : cases) EXPECT_EQ(CollectionInfo::GetItemType(c.id), c.type) << '"' << c.id << '"';
    auto made = CollectionInfo::Create({"car.a", "orvik.a", "orvik.b", "themename.forest", "junk"});
    EXPECT_EQ(made->vehicleCount, 1);
    EXPECT_EQ(made->costumeCount, 2);
    EXPECT_EQ(made->locationCount, 1);
    EXPECT_EQ(made->itemCount(), 3) << "locations are not counted";
    EXPECT_EQ(made->style, CollectionInfo::legacy);
    EXPECT_EQ(made->color.ToHex(), engine::Color(0.5f, 0.5f, 0.5f, 1).ToHex());
}

// A remainder below sixteen forms no collection: 37 ids give two collections, starting at ids 0
// and 16, and the last five are dropped.
TEST_F(Collections, LegacyCollectionsTakeWholeRunsOfSixteen) {
    struct Case {
        int ids, collections;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {37, 2}, {48, 3}};
    for (const Case& c : cases) {
        auto made = CollectionInfoSet::CreateLegacyCollections(Numbered("car.legacy", c.ids));
        ASSERT_EQ(static_cast<int>(made.size()), c.collections) << c.ids;
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i]->itemIds.size(), 16u);
            EXPECT_EQ(made[i]->itemIds.front(), "car.legacy" + std::to_string(i * 16));
        }
    }
    // The owned items outside every collection, vehicles first, the trial vehicle left out.
    auto set = std::make_shared<CollectionInfoSet>();
    // Being an alternative also counts as being in the collection: mirela.c, unlocked below as
    // costume 4, is missing from the expected list.
    set->data = {Make(CollectionInfo::unlocks, {"car.b", "orvik.b"}, {"mirela.c"})};
    CollectionInfoSet::SetInstance(set);
    // Unlocks car.b, car.c and car.e. The first is in the collection and the last becomes the
    // trial vehicle, so only car.c remains of these; car.a, orvik.a and mirela.a come with the
    // fresh profile.
    for (int v : {1, 2, 4}) GameData::SetVehicleUnlocked(v);
    GameData::SetCostumeUnlocked(4);
    GameData::ActivateTrial(4);
    EXPECT_EQ(set->GetLegacyIds(), (std::vector<std::string>{"car.a", "car.c", "orvik.a", "mirela.a"}));
}

// Free entries cost no progress and the premium collection is passed over. The first has 10
// entries less 2 free = 8, the third has 5, so the boundaries lie at 8 and 13.
TEST_F(Collections, RewardProgressFindsTheCollectionAndTheEntry) {
    auto set = std::make_shared<CollectionInfoSet>();
    auto a = Make(CollectionInfo::unlocks, {"car.a", "car.b", "orvik.a", "car.c", "orvik.b", "car.d", "orvik.c", "car.e",
                                             "orvik.d", "car.f"},
                  {}, {"car.a", "orvik.c"});
    auto b = Make(CollectionInfo::premium, {"car.h"});
    auto c = Make(CollectionInfo::unlocks, {"car.a", "car.b", "car.c", "car.d", "car.e"});
    set->data = {a, b, c};
    struct Case {
        double progress;
        int final, current;
    } cases[] = {{0, 0, 0}, {7.4, 0, 0}, {8.0, 2, 2}, {12.99, 2, 2}, {13.0, 3, 2}, {40, 3, 2}};
    for (const Case& k : cases) {
        // Progress 7.4 is still in collection 0, and 8.0 moves to index 2, past the premium one at
        // 1. At 13 the final index becomes 3, one past the end, which means complete, while the
        // current index stays at 2 so that it can still be used for a lookup.
        GameData::current->rewardProgress = k.progress;
        EXPECT_EQ(set->GetFinalCollectionIndex(), k.final) << k.progress;
        EXPECT_EQ(set->GetCurrentCollectionIndex(), k.current) << k.progress;
        EXPECT_EQ(set->GetCurrentCollection(), set->data[static_cast<size_t>(k.current)]) << k.progress;
        EXPECT_EQ(set->IsCollectionsComplete(), k.final == 3) << k.progress;
    }
    struct Entry {
        int ordinal;
        std::shared_ptr<CollectionInfo> collection;
        int position;
    } entries[] = {{0, a, 1}, {1, a, 2}, {4, a, 5}, {5, a, 7}, {7, a, 9}, {8, c, 0}, {12, c, 4}, {13, nullptr, 13}, {-1, nullptr, -1}};
    for (const Entry& e : entries) {
        // The index goes in as an ordinal over the non-free entries of the group and comes back as
        // a position in the collection found. Ordinal 5 gives position 7, because positions 0 and
        // 6 are free; ordinal 8 is the first past those eight and gives position 0 of the third
        // collection.
        int index = e.ordinal;
        EXPECT_EQ(set->GetCollectionAtItemIndex(CollectionInfo::unlocks, index), e.collection) << e.ordinal;
        if (e.collection) {
            EXPECT_EQ(index, e.position) << "entry " << e.ordinal << ": free entries are stepped over";
        }
    }
    // Ordinals count within one group, so 0 finds the premium collection although it stands second
    // in the set.
    int premiumFirst = 0;
    EXPECT_EQ(set->GetCollectionAtItemIndex(CollectionInfo::premium, premiumFirst), b);
}

// The costume entries are orvik.a, orvik.zz, orvik.c and orvik.b, so the third alternative,
// mirela.c, belongs to orvik.c. Dropping unknown ids before pairing would shift it to orvik.b.
TEST_F(Collections, CostumeEntriesPairWithTheirAlternatesEvenWhenSomeAreMissing) {
    // "orvik.zz" is no costume of the catalogue; the alternatives stop one short.
    auto c = Make(CollectionInfo::unlocks, {"orvik.a", "car.b", "orvik.zz", "orvik.c", "orvik.b"},
                  {"mirela.a", "mirela.zz", "mirela.c"}, {"orvik.c"});
    auto lists = c->GetCollectionCostumes();
    EXPECT_EQ(Ids(lists[0]), (std::vector<std::string>{"orvik.a", "orvik.c", "orvik.b"}));
    EXPECT_EQ(Ids(lists[1]), (std::vector<std::string>{"mirela.a", "mirela.c"})) << "the pairing holds past the gap";
    auto iap = c->GetIapCostumes();
    EXPECT_EQ(Ids(iap[0]), (std::vector<std::string>{"orvik.c"})) << "costumes with a crash effect";
    auto free = c->GetFreeCostumes();
    EXPECT_EQ(Ids(free[0]), (std::vector<std::string>{"orvik.c"}));
    EXPECT_EQ(Ids(free[1]), (std::vector<std::string>{"mirela.c"}));
    EXPECT_EQ(c->GetAlternativeCostumes("orvik.c"), (std::array<std::string, 2>{"orvik.c", "mirela.c"}));
    EXPECT_EQ(c->GetAlternativeCostumes("orvik.b"), (std::array<std::string, 2>{"orvik.b", ""})) << "no partner";
    EXPECT_FALSE(c->GetAlternativeCostumes("car.b")) << "a vehicle has no alternative";
    // This list holds raw ids, so the unknown mirela.zz stays in; the record lists above leave it
    // out.
    EXPECT_EQ(c->GetItemsByType(CollectionInfo::costume, 1), (std::vector<std::string>{"mirela.a", "mirela.zz", "mirela.c"}));
    EXPECT_EQ(Ids(c->GetCollectionVehicles()), (std::vector<std::string>{"car.b"}));
    EXPECT_EQ(c->GetIapItems(), (std::vector<std::string>{"orvik.c"}));
    // The driver picks which of the two costume lists GetCostumes returns; driver 1 gets the
    // alternatives.
    GameData::SetDriver(1);
    EXPECT_EQ(Ids(c->GetCostumes()), (std::vector<std::string>{"mirela.a", "mirela.c"}));
}

TEST_F(Collections, VehiclesByFilterAndCompletion) {
    // The special ability is what makes car.e an IAP vehicle here.
    vehicles->data[4].specialAbility = vg::Vehicle::Shield;
    auto c = Make(CollectionInfo::unlocks, {"car.b", "car.e", "car.nope", "orvik.a"}, {"mirela.a"}, {"car.b"});
    EXPECT_EQ(Ids(c->GetIapVehicles()), (std::vector<std::string>{"car.e"}));
    EXPECT_EQ(Ids(c->GetFreeVehicles()), (std::vector<std::string>{"car.b"}));
    EXPECT_EQ(c->GetIapItems(), (std::vector<std::string>{"car.e"}));
    EXPECT_FALSE(c->IsCollectionsComplete());
    GameData::SetVehicleUnlocked(1);
    GameData::SetVehicleUnlocked(4);
    EXPECT_TRUE(c->IsCollectionsComplete()) << "orvik.a is the starting costume; unknown ids are skipped";
    auto set = std::make_shared<CollectionInfoSet>();
    set->data = {c, Make(CollectionInfo::premium, {"car.e", "car.f", "orvik.c"})};
    // The set-wide id list names car.e once though both collections hold it, and leaves out the
    // unknown car.nope.
    EXPECT_EQ(set->GetVehicleIds(), (std::vector<std::string>{"car.b", "car.e", "car.f"}));
    EXPECT_EQ(set->GetCostumeIds(), (std::vector<std::string>{"orvik.a", "orvik.c", "mirela.a"})) << "list by list";
    EXPECT_EQ(set->GetIapCostumeIds(), (std::vector<std::string>{"orvik.c"}));
    // Unlike the id list, the record list keeps repeats: car.e appears once for each collection.
    EXPECT_EQ(Ids(set->GetIapVehicles()), (std::vector<std::string>{"car.e", "car.e"}));
}

TEST_F(Collections, LegacyCheckCompletesCostumePairsAndTheirVehicles) {
    auto c = Make(CollectionInfo::unlocks, {"orvik.b", "orvik.d", "orvik.zz"}, {"mirela.c", "mirela.a", "mirela.a"});
    // A fresh profile already owns mirela.a, so the unlocks are cleared to leave just the two set
    // below.
    GameData::current->costumesUnlocked = {};
    GameData::SetCostumeUnlocked(2);  // orvik.b, which comes with car.b
    GameData::SetCostumeUnlocked(1);  // mirela.a
    c->LegacyCheck();
    EXPECT_TRUE(GameData::GetCostumeUnlocked(4)) << "mirela.c, the partner of orvik.b";
    EXPECT_TRUE(GameData::GetVehicleUnlocked(1)) << "car.b, the vehicle orvik.b comes with";
    EXPECT_TRUE(GameData::GetCostumeUnlocked(5)) << "orvik.d, the partner of mirela.a";
    EXPECT_FALSE(GameData::GetCostumeUnlocked(3));
}

TEST_F(Collections, UnlockDistancesAndCostsHaveDataDefaults) {
    auto c = Make(CollectionInfo::unlocks, {"car.a", "car.b", "car.c"});
    c->id = "roadstarters";
    c->itemUnlockDistance = {0, 1500};
    c->itemUnlockDistanceDefault = 2500;
    c->itemCost = 1800;
    // A listed 0 is a real distance and does not fall back to the default. Index 2 is beyond the
    // two listed values and -1 is below them, so both give 2500.
    EXPECT_FLOAT_EQ(c->GetUnlockDistance(0), 0);
    EXPECT_FLOAT_EQ(c->GetUnlockDistance(1), 1500);
    EXPECT_FLOAT_EQ(c->GetUnlockDistance(2), 2500);
    EXPECT_FLOAT_EQ(c->GetUnlockDistance(-1), 2500);
    // The item cost is taken as it is, not multiplied by the three ids.
    EXPECT_EQ(c->GetCollectionCost(), 1800);
}
