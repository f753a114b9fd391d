// The game-over offers panel through its real layout and catalogues: nothing on the tiles until
// the store has answered the prices, the slot's item with its price and countdown, out of stock
// when everything is owned, purchases that act only on the panel's own product, the remove-ads
// button after remove-ads was bought, and a device without internet.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/CollectionInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiTestKit.h"
#include "screens/items/CollectionTile.h"
#include "store/AdConfiguration.h"
#include "store/IAPPanel.h"
#include "store/StoreManager.h"

using engine::ui::UiTestKit;
using vg::GameData;
using vg::StoreManager;
using vg::GameOver::IAPPanel;

namespace {

// The fixture catalogues with two paid vehicles (car.b, car.c) and one paid costume pair
// (orvik.c with mirela.c), in one premium collection, and a fresh profile.
struct OffersPanel : ::testing::Test {
    // The world comes first because members are built in this order: the kit takes a reference to
    // it, and the catalogues below are loaded once it exists with the fixture assets among its
    // roots.
    engine::testing::World world{{.extraAssetRoots = {VG_TEST_FIXTURES_DIR}}};
    UiTestKit kit{world};
    IAPPanel* panel = nullptr;
    // The panel reads this through localNow, so the rotation does not depend on the day the tests
    // run.
    engine::DateTime local{2026, 3, 1, 11, 0, 0, 0, engine::DateTimeKind::Local};
    std::vector<std::string> payments;
    // Each call of the panel's status callback in order: true when the status line appears, false
    // when it goes.
    std::vector<bool> status;

    std::shared_ptr<vg::VehicleInfoSet> vehicles = engine::Resources::Load<vg::VehicleInfoSet>("Catalogues/VehicleSet");
    std::shared_ptr<vg::CostumeInfoSet> costumes = engine::Resources::Load<vg::CostumeInfoSet>("Catalogues/CostumeSet");
    std::shared_ptr<vg::CollectionInfoSet> set = std::make_shared<vg::CollectionInfoSet>();

    static bool Paid(const vg::VehicleInfo& v) { return v.id == "car.b" || v.id == "car.c"; }
    void SetUp() override {
        // This changes the loaded catalogue objects themselves, which is why TearDown walks the
        // same vehicles and puts None back.
        for (auto& v : vehicles->data)
            if (Paid(v)) v.specialAbility = vg::Vehicle::Shield;
        vg::VehicleInfoSet::SetInstance(vehicles);
        vg::CostumeInfoSet::SetInstance(costumes);
        auto collection = vg::CollectionInfo::Create({"car.a", "car.b", "car.c", "orvik.a", "orvik.c"});
        collection->style = vg::CollectionInfo::premium;
        collection->alternativeCostumes = {"mirela.a", "mirela.c"};
        set->data = {collection};
        vg::CollectionInfoSet::SetInstance(set);
        GameData::current = std::make_unique<GameData>();
        world.Create("Global").AddComponent<vg::Global>();
        // These hooks are static and two of them capture the fixture, so they must not outlive it;
        // TearDown puts the real clock and connectivity back and clears the payment hook.
        IAPPanel::localNow = [this] { return local; };
        IAPPanel::internetReachable = [] { return true; };
        StoreManager::requestPayment = [this](const std::string& id) { payments.push_back(id); };
    }
    void TearDown() override {
        IAPPanel::localNow = &engine::WallClock::Now;
        IAPPanel::internetReachable = &vg::TavrelConnectivity::Reachable;
        StoreManager::requestPayment = nullptr;
        // Only the remove-ads test sets this, but clearing it here keeps that purchase out of the
        // tests that follow.
        vg::AdConfiguration::hasPaidToRemoveAds = nullptr;
        for (auto& v : vehicles->data)
            if (Paid(v)) v.specialAbility = vg::Vehicle::None;
        vg::CollectionInfoSet::SetInstance(nullptr);
        vg::VehicleInfoSet::SetInstance(nullptr);
        vg::CostumeInfoSet::SetInstance(nullptr);
        GameData::current.reset();
    }
    void Make() {
        auto& canvas = kit.CreateCanvas("Canvas");
        engine::SceneObject& root = world.Instantiate("Gruvel/UI/IAPPanel", &canvas);
        // The step lets the new panel start before its component is fetched and given the status
        // callback.
        world.Step();
        panel = root.GetComponent<IAPPanel>();
        ASSERT_TRUE(panel);
        panel->Initialise([this](bool shown) { status.push_back(shown); });
    }
    // What the store answers: a price for every paid vehicle and costume.
    std::map<std::string, std::string> Prices() const {
        // Keyed by product id and read from the panel's own lists, so Make has to run first.
        std::map<std::string, std::string> p;
        for (const vg::VehicleInfo* v : panel->iapVehicles) p[v->id] = "€1.99";
        for (const auto& list : panel->iapCostumes)
            for (const vg::CostumeItemInfo* c : list) p[c->id] = "€0.99";
        return p;
    }
    // The child must exist under the button, since the result of Find is used directly. The tests
    // tell a button's state by which of Loading, Image and Empty is active.
    bool Active(engine::ui::Button* b, const char* child) const { return b->Owner().Find(child)->ActiveSelf(); }
};

TEST_F(OffersPanel, TilesWaitForPricesThenShowTheSlotsItemWithItsPriceAndCountdown) {
    Make();
    ASSERT_EQ(panel->iapTiles.size(), 2u);
    ASSERT_EQ(panel->iapVehicles.size(), 2u);
    // The costume pair counts as one entry here, so the single costume tile has nothing to rotate
    // to.
    ASSERT_EQ(panel->iapCostumes[0].size(), 1u);
    // -2 means still waiting for prices, and differs from -1, which means out of stock.
    EXPECT_EQ(panel->iapIndices, (std::vector<int>{-2, -2})) << "nothing shows before the prices";
    EXPECT_TRUE(Active(panel->noAdsButton.Get(), "Loading"));

    panel->SetIapPrices(Prices());
    world.Step();
    // The expected items come from the same clock with the same inputs, so the test holds for
    // whatever date the fixture sets. These predicates answer whether an item is owned, the
    // opposite sense to the one FillIapTimer takes, and false fits the fresh profile.
    auto expected = IAPPanel::UpdateIapTimers(
        local, 1, 1, static_cast<int>(panel->iapVehicles.size()), static_cast<int>(panel->iapCostumes[0].size()),
        IAPPanel::kDefaultPeriodSeconds, IAPPanel::kDefaultOffsetSeconds,
        [](int) { return false; }, [](int) { return false; });
    EXPECT_EQ(panel->iapIndices[0], expected[0].index);
    EXPECT_EQ(panel->iapIndices[1], expected[1].index);
    vg::GameOver::CollectionTile& vehicleTile = *panel->iapTiles[0].Get();
    EXPECT_EQ(vehicleTile.price(), "€1.99");
    // The argument is the tile's position, not a catalogue index: tile 0 is the vehicle and tile 1
    // the costume. A tile of the other kind gives the text Error rather than a price.
    EXPECT_EQ(panel->costumePriceForIapIndex(1), "€0.99");
    EXPECT_TRUE(panel->iapSlots[0].HasCountdown()) << "two vehicles rotate";
    EXPECT_FALSE(panel->iapSlots[1].HasCountdown()) << "the only costume stays";
    EXPECT_EQ(panel->vehiclePriceForIapIndex(1), "Error") << "the costume tile has no vehicle";
    EXPECT_FALSE(Active(panel->noAdsButton.Get(), "Loading"));
    EXPECT_TRUE(Active(panel->noAdsButton.Get(), "Image"));
    EXPECT_TRUE(panel->noAdsButton.Get()->Interactable());
}

TEST_F(OffersPanel, EveryPaidVehicleOwnedLeavesTheVehicleTileOutOfStock) {
    Make();
    // Ownership is set before the prices arrive, because that is when the tiles are first filled.
    // Vehicles are unlocked by catalogue index, while prices and payments go by id.
    for (const vg::VehicleInfo* v : panel->iapVehicles) GameData::SetVehicleUnlocked(v->index);
    panel->SetIapPrices(Prices());
    world.Step();
    // The prices are in, so this is -1 for sold out and not the -2 of a waiting tile; the lookup
    // by tile then gives null.
    EXPECT_EQ(panel->iapIndices[0], -1);
    EXPECT_EQ(panel->vehicleForIapIndex(0), nullptr);
    EXPECT_GE(panel->iapIndices[1], 0) << "the costume tile still sells";
}

TEST_F(OffersPanel, APurchaseActsOnlyOnItsOwnProduct) {
    Make();
    panel->SetIapPrices(Prices());
    world.Step();
    const vg::VehicleInfo* offered = panel->vehicleForIapIndex(0);
    ASSERT_TRUE(offered);
    // Selecting passes the catalogue index the tile shows now, and the panel turns it into the
    // product id it asks payment for. The request and the status line both follow within the call,
    // without a step.
    panel->IapTileSelected(vg::CollectionInfo::vehicle, *panel->iapTiles[0].Get(), panel->iapIndices[0]);
    EXPECT_EQ(payments, (std::vector<std::string>{offered->id}));
    EXPECT_EQ(status, (std::vector<bool>{true}));
    int vehicleBefore = GameData::GetVehicle();
    // Another product's outcome is someone else's: the panel waits on.
    StoreManager::TransactionUpdateEvent.Raise("gruvel.coins.pack1", StoreManager::Failed);
    StoreManager::TransactionUpdateEvent.Raise(vg::GameOver::IAPPanel::kRemoveAdsProduct, StoreManager::Purchased);
    // product holds the id the panel is waiting for, and updates are matched against it. A failure
    // and even a success of other products leave both it and the selected vehicle alone.
    EXPECT_EQ(panel->product, offered->id);
    EXPECT_EQ(GameData::GetVehicle(), vehicleBefore);
    // Its own: the vehicle is selected and the status line goes.
    GameData::SetVehicleUnlocked(offered->index);  // what the store grants
    StoreManager::TransactionUpdateEvent.Raise(offered->id, StoreManager::Purchased);
    EXPECT_EQ(GameData::GetVehicle(), offered->index);
    // An empty product means no purchase is pending.
    EXPECT_TRUE(panel->product.empty());
    EXPECT_EQ(status.back(), false);
}

TEST_F(OffersPanel, RemoveAdsBoughtEmptiesItsButtonAndNoInternetShowsNothing) {
    Make();
    panel->SetIapPrices(Prices());
    panel->noAdsButton.Get()->onClick.Raise();
    EXPECT_EQ(payments.back(), IAPPanel::kRemoveAdsProduct);
    // This must answer true before the event is raised, because the button is checked right after
    // it with no step between.
    vg::AdConfiguration::hasPaidToRemoveAds = [] { return true; };
    StoreManager::TransactionUpdateEvent.Raise(IAPPanel::kRemoveAdsProduct, StoreManager::Purchased);
    EXPECT_TRUE(Active(panel->noAdsButton.Get(), "Empty"));
    EXPECT_FALSE(panel->noAdsButton.Get()->Interactable());
    EXPECT_TRUE(panel->shopButton.Get()->Interactable()) << "the shop stays open";

    IAPPanel::internetReachable = [] { return false; };
    auto& canvas = kit.CreateCanvas("Offline");
    // Built by hand instead of through Make, so that panel keeps pointing at the first one.
    // Reachability is already false at this point, and the panel has hidden itself by the end of
    // one step.
    engine::SceneObject& offline = world.Instantiate("Gruvel/UI/IAPPanel", &canvas);
    world.Step();
    EXPECT_FALSE(offline.ActiveSelf());
    auto* p = offline.GetComponent<IAPPanel>();
    // The component can still be read on the inactive object, and its shop button has been emptied
    // as well as hidden with the panel.
    EXPECT_TRUE(Active(p->shopButton.Get(), "Empty"));
    EXPECT_FALSE(p->shopButton.Get()->Interactable());
}

}  // namespace
