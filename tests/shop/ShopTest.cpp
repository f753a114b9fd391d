// The shop scene loaded whole in a headless world (null renderer) over the local app store: the
// tabs' lists and actions, purchases for real money and for coins, leaving the shop, opening it on
// one item, and the prize button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "store/RewardedOffer.h"
#include "run/GameManager.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/HUDManager.h"
#include "engine/render/Camera.h"
#include "screens/shop/PickCrateStub.h"
#include "screens/shop/PrizeScreenCameraController.h"
#include "screens/shop/ShopManager.h"
#include "screens/shop/ShopTabs.h"
#include "store/StoreFixture.h"
#include "ui/BaseAsyncResourceImageLoader.h"
#include "ui/Fader.h"
#include "data/ThemeInfo.h"

namespace {

using vg::GameData;
using vg::HUDManager;
using vg::ShopItemTab;
using vg::ShopManager;

// The tests rely on these catalogue indices matching the game data. Index 2 goes with the ID
// "car.sports", and the first test expects the exact order {2, 0, 1, 3}.
constexpr int kHatchback = 0, kPickup = 1, kSports = 2, kBike = 3;

// Much of the state the shop uses is static and outlives a single world, so the fixture resets it
// both before and after each test. A test sets coins or the theme first when the scene must
// already see them while loading, then calls Open, and only after that uses shop, which is null
// until then.
struct Shop : storetest::Store {
    ShopManager* shop = nullptr;

    void SetUp() override {
        Store::SetUp();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        auto& global = world.Create("Global");
        global.AddComponent<vg::Global>();
        // Open loads a scene, and this object has to survive that load because it is created
        // before it.
        engine::SceneObject::KeepAcrossLoads(&global);
        ShopManager::ResetForTests();
        HUDManager::ResetForTests();
        vg::GameManager::ResetForTests();
        // Set after the reset above, so that the reset cannot undo it.
        vg::GameManager::gameLoaded = true;
        vg::PrizeScreen::paidCoins = 0;
    }
    void TearDown() override {
        // The statics are reset while the base fixture is still up, and Store::TearDown comes
        // last.
        ShopManager::ResetForTests();
        HUDManager::ResetForTests();
        vg::GameManager::ResetForTests();
        Store::TearDown();
    }
    // Loads the shop scene with the given tab open. With connectStore false, Start is not called,
    // so a later purchase request is refused at once. A failed ASSERT in here returns from Open
    // only; the calling test goes on.
    void Open(ShopManager::State tab, bool connectStore = true) {
        if (connectStore) Start();
        // The state is static and has to be set before the load, because the shop object that
        // reads it does not exist yet.
        ShopManager::state = tab;
        engine::SceneManager::LoadScene(vg::GameManager::SHOP_SCENE);
        Frames(3);
        shop = ShopManager::instance.Get();
        ASSERT_NE(shop, nullptr);
        ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::ShopPanel);
    }
    ShopItemTab& Vehicles() { return *shop->vehicleShop.Get(); }
    ShopItemTab& Costumes() { return *shop->costumeShop.Get(); }
    // Moves the balance by the difference instead of writing it, so it goes through the same
    // GameData calls as the game. From 500 to 199 it spends 301, from 199 to 200 it adds 1, and an
    // unchanged balance spends 0.
    static void SetCoins(int coins) {
        int now = GameData::GetTotalCoinCount();
        if (coins > now) GameData::AddCoinsByAd(coins - now);
        else GameData::SpendCoinsOnProduct(now - coins);
    }
    // Steps the tab one item at a time until the wanted one is selected. A position in Items() is
    // not the catalogue index: in the order {2, 0, 1, 3}, item 1 stands at position 2, so from
    // position 0 it takes two steps of +1.
    void Select(ShopItemTab& tab, int catalogueIndex) {
        const auto& items = tab.Items();
        auto it = std::find(items.begin(), items.end(), catalogueIndex);
        // An item that is not listed could never become the selected one, and the loop below would
        // not end.
        ASSERT_NE(it, items.end()) << "item " << catalogueIndex << " is not listed";
        while (tab.SelectedItem() != catalogueIndex) tab.TryIndexCycle(tab.Selected() < int(it - items.begin()) ? 1 : -1);
    }
    // A missing canvas group counts as not interactable, so a test that expects true also proves
    // that the group exists.
    bool Interactable() const { return shop->CanvasGroup() && shop->CanvasGroup()->interactable; }
};

TEST_F(Shop, ALocationListsItsFreeVehicleOnceAndFirstThenOrdinarySecretAndSpecialOnes) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    auto map = vg::ThemeMapDatabase::instance();
    ASSERT_TRUE(vehicles && map && map->Count() > 0);
    // The catalogue and the map are shared by the whole process, so the test edits them in place,
    // takes the order and puts the old values back before its first expectation.
    auto& pickup = const_cast<vg::VehicleInfo&>(*vehicles->GetData(kPickup));
    std::string freeBefore = map->content[0].freeVehicleID;
    bool secretBefore = pickup.available_secret;
    map->content[0].freeVehicleID = "car.sports";
    pickup.available_secret = true;
    std::vector<int> order = vg::VehicleShopUI::OrganiseVehicles(0);
    map->content[0].freeVehicleID = freeBefore;
    pickup.available_secret = secretBefore;
    // Sports (2) leads as the free vehicle and does not come again among the others. Hatchback (0)
    // is ordinary, Pickup (1) was made secret above, and Bike (3) closes the list as the special
    // one.
    EXPECT_EQ(order, (std::vector<int>{kSports, kHatchback, kPickup, kBike}));
    EXPECT_TRUE(vg::VehicleShopUI::OrganiseVehicles(99).empty()) << "a location nothing belongs to lists nothing";
}

// The open tab's button takes no anchor, so the others move up: with Vehicles open, button 1 hangs
// on TabAnchor0, and in Neutral it moves to TabAnchor1 behind button 0. The prize button is tried
// at 200 coins, one coin below that, and with the cars gone.
TEST_F(Shop, TabButtonsTakeTheAnchorsInOrderAndThePrizeButtonNeedsCoinsAndAPrizeLeft) {
    SetCoins(200);
    Open(ShopManager::State::Vehicles);
    auto parentName = [](engine::SceneObject* o) { return o && o->Parent() ? o->Parent()->Name() : std::string(); };
    EXPECT_FALSE(shop->TabButton(0)->ActiveSelf()) << "the open tab's button hides";
    EXPECT_EQ(parentName(shop->TabButton(1)), "TabAnchor0");
    EXPECT_TRUE(shop->PrizeButton()->ActiveSelf()) << "200 coins and cars left in the bundle";

    shop->SetState(ShopManager::State::Neutral);
    EXPECT_EQ(parentName(shop->TabButton(0)), "TabAnchor0");
    EXPECT_EQ(parentName(shop->TabButton(1)), "TabAnchor1");
    EXPECT_FALSE(shop->PrizeButton()->ActiveSelf()) << "never in Neutral";

    // Each change of coins or unlocks is followed by SetState, even to the tab already open, so
    // that the button is worked out again from the new values.
    SetCoins(199);
    shop->SetState(ShopManager::State::Vehicles);
    EXPECT_FALSE(shop->PrizeButton()->ActiveSelf()) << "199 coins";
    SetCoins(200);
    // Only cars are unlocked and the balance is back at 200, so the missing cars are the one
    // reason left for the button to hide. Costumes that can still be won do not count in the
    // vehicle tab.
    for (const auto* v : GameData::GetCarsForCrates(0)) GameData::SetVehicleUnlocked(v->index);
    shop->SetState(ShopManager::State::Vehicles);
    EXPECT_FALSE(shop->PrizeButton()->ActiveSelf()) << "no car left to win in this tab";
}

TEST_F(Shop, ThePacksButtonOpensThePackTabAndReturnLeavesItForHome) {
    // 500 coins are well above the 200 the prize button needs, so when it hides in the pack tab,
    // the tab is the reason and not the balance.
    SetCoins(500);
    Open(ShopManager::State::Vehicles);
    auto parentName = [](engine::SceneObject* o) { return o && o->Parent() ? o->Parent()->Name() : std::string(); };
    engine::SceneObject* packs = shop->TabButton(2);
    ASSERT_NE(packs, nullptr);
    EXPECT_TRUE(packs->ActiveInHierarchy()) << "beside Costumes in the vehicle tab";
    // Costumes holds TabAnchor0 while Vehicles is open, which leaves the second anchor for this
    // button.
    EXPECT_EQ(parentName(packs), "TabAnchor1");
    packs->GetComponent<engine::ui::Button>()->onClick.Raise();
    Frames(1);
    EXPECT_EQ(ShopManager::state, ShopManager::State::Packs);
    EXPECT_TRUE(shop->packShop->Owner().ActiveSelf());
    EXPECT_FALSE(shop->vehicleShop->Owner().ActiveSelf());
    EXPECT_FALSE(packs->ActiveSelf()) << "the open tab's button hides";
    EXPECT_EQ(parentName(shop->TabButton(0)), "TabAnchor0");
    EXPECT_EQ(parentName(shop->TabButton(1)), "TabAnchor1");
    EXPECT_FALSE(shop->tabAnchors[2]->Owner().ActiveSelf()) << "an anchor without a button leaves no gap";
    EXPECT_FALSE(shop->PrizeButton()->ActiveSelf()) << "crates hold no packs";
    EXPECT_GT(shop->packShop->PackCount(), 0u);
    EXPECT_FALSE(shop->packShop->PlateText().empty()) << "the first pack is named";

    shop->SetState(ShopManager::State::Neutral);
    for (int i = 0; i < ShopManager::kTabCount; ++i)
        EXPECT_EQ(parentName(shop->TabButton(i)), "TabAnchor" + std::to_string(i)) << "all three, in order";

    shop->SetState(ShopManager::State::Packs);
    // Cleared after Open and before Return is pressed, so that the shop leaves the way a panel
    // inside a game scene does, by changing the HUD screen to Home.
    shop->ownScene = false;
    shop->ScreenControls()->FindChild("Return")->GetComponent<engine::ui::Button>()->onClick.Raise();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);
    EXPECT_FALSE(shop->packShop->Owner().ActiveSelf()) << "leaving hides the pack tab";
}

TEST_F(Shop, EveryTabSwitchBuildsAFreshBackdrop) {
    Open(ShopManager::State::Vehicles);
    int builds = shop->BackdropBuilds();
    // The old copy may be destroyed by the tab switch, so this pointer is only compared afterwards
    // and not followed.
    engine::SceneObject* before = shop->SectionsCopy();
    ASSERT_NE(before, nullptr);
    shop->SetState(ShopManager::State::Costume);
    EXPECT_EQ(shop->BackdropBuilds(), builds + 1);
    EXPECT_NE(shop->SectionsCopy(), before);
}

// The first half checks the packaged pictures without a scene. The second half follows the ring
// through themes 2, 2 again, 14 and 0, and expects just one more load after the first picture, for
// the last step.
TEST_F(Shop, EveryThemeOfTheBackdropTableHasItsPictureAndTheSkyRingReloadsOnlyWhenTheThemeChanges) {
    // Every name of the table is a packaged picture where the backdrop loader looks first or next.
    for (int i = 0; i < int(ShopManager::kBackdropNames.size()); ++i) {
        std::string name = ShopManager::BackdropImageName(i);
        SCOPED_TRACE(name);
        std::string path = "Gruvel/Dioramas/Backgrounds/" + name;
        ASSERT_TRUE(engine::Resources::Exists(path));
        auto bytes = engine::Resources::Load<engine::TextAsset>(path);
        ASSERT_TRUE(bytes);
        std::string error;
        auto picture = engine::render::Texture2D::Decode(bytes->Data(), bytes->Size(), false, error);
        ASSERT_TRUE(picture) << error;
        // The comparison is strict: a picture of 2048 by 512 would fail, since 4 * 512 is exactly
        // 2048.
        EXPECT_GT(picture->Width(), 4 * picture->Height()) << "a panorama once around the ring";
    }
    EXPECT_EQ(ShopManager::BackdropImageName(int(ShopManager::kBackdropNames.size())), "") << "past the table";

    // Set before Open, so that the ring asks for this theme's picture while the scene starts.
    vg::ThemeInfo::SetTheme(2);
    Open(ShopManager::State::Vehicles);
    engine::render::MeshRenderer* ring = shop->SkyRing.Get();
    ASSERT_NE(ring, nullptr);
    // The picture arrives some frames after it is asked for, so the test polls this instead of
    // checking once. An enabled ring whose material has no texture yet does not count as painted.
    auto painted = [&] {
        auto m = ring->SharedMaterial();
        return ring->Enabled() && m && m->ShaderName() == "Unlit/Texture" && m->MainTexture();
    };
    ASSERT_TRUE(RunUntil(painted)) << "the ring shows the theme's picture";
    auto* loader = ring->Owner().GetComponent<vg::DioramaBackgroundLoader>();
    EXPECT_EQ(loader->OverrideImageName, "Backdrop_Snow");
    // Gives a picture that was requested earlier but finishes later the time to arrive. Without
    // these frames the name check could pass before such a late result replaced the right picture.
    Frames(3);
    EXPECT_EQ(ring->SharedMaterial()->MainTexture()->name, "Backdrop_Snow")
        << "the scene's first picture, asked for earlier, never lands over the theme's";
    int loads = shop->SkyRingLoads();
    shop->SetState(ShopManager::State::Costume);
    EXPECT_EQ(shop->SkyRingLoads(), loads) << "same theme: the ring keeps its picture";

    // A theme without a picture must neither start a load nor hide the ring. The count stays at
    // loads here, so the step to theme 0 has to bring it to exactly loads + 1.
    vg::ThemeInfo::SetTheme(14);  // past the table
    shop->SetState(ShopManager::State::Vehicles);
    EXPECT_EQ(shop->SkyRingLoads(), loads) << "no picture asked for";
    EXPECT_TRUE(ring->Owner().ActiveSelf()) << "the ring still stands";
    vg::ThemeInfo::SetTheme(0);
    shop->SetState(ShopManager::State::Vehicles);
    EXPECT_EQ(shop->SkyRingLoads(), loads + 1);
    EXPECT_EQ(loader->OverrideImageName, "Backdrop_Forest");
    Frames(3);
    EXPECT_TRUE(painted());
    EXPECT_EQ(ring->SharedMaterial()->MainTexture()->name, "Backdrop_Forest");
}

TEST_F(Shop, ARealMoneyPurchaseActsOnlyOnItsOwnProductAndEndsInItsOwnText) {
    // The order of the cases matters. Sports is cancelled first and bought last, because once
    // bought it would no longer show the Buy action that each case expects at its start. The text
    // is a translation key, not the shown words.
    struct Case {
        platform::SheetChoice choice;
        int vehicle;
        const char* text;
        bool owned;
    } cases[] = {
        // A deferred order stays pending in the store, so the next case buys another vehicle.
        {platform::SheetChoice::Cancel, kSports, "iap.transactionfailed", false},
        {platform::SheetChoice::AskToBuy, kPickup, "iap.transactiondeferred", false},
        {platform::SheetChoice::Buy, kSports, "iap.purchasesuccessful", true},
    };
    Open(ShopManager::State::Vehicles);
    ShopItemTab& tab = Vehicles();
    ASSERT_TRUE(RunUntil([&] { return !tab.PriceOf(kSports).empty() && !tab.PriceOf(kPickup).empty(); })) << "prices arrive";
    for (const Case& c : cases) {
        SCOPED_TRACE(vg::Translation::Get(c.text));
        // Has to be set before the click, because it decides how the purchase that the click
        // starts will end.
        choice = c.choice;
        Select(tab, c.vehicle);
        EXPECT_EQ(tab.ShownAction(), ShopItemTab::Buy);
        tab.OnCashBuyClicked();
        EXPECT_FALSE(Interactable()) << "purchasing";
        // Another product's outcome changes nothing here.
        vg::StoreManager::BroadcastTransactionUpdate("car.bike", storetest::State::Failed);
        // Had the tab taken the bike's failure for its own, it would have stopped transacting
        // here, and the real outcome would reach a tab that no longer waits for it.
        EXPECT_TRUE(tab.isTransacting);
        ASSERT_TRUE(RunUntil([&] { return !tab.isTransacting; }));
        EXPECT_TRUE(Interactable());
        EXPECT_EQ(tab.StatusText(), vg::Translation::Get(c.text));
        EXPECT_EQ(GameData::GetVehicleAvailable(c.vehicle), c.owned);
        if (c.owned) {
            EXPECT_EQ(GameData::GetVehicle(), c.vehicle) << "a bought vehicle is driven";
            EXPECT_EQ(tab.ShownAction(), ShopItemTab::Equip);
        }
        // The deferred order stays pending, so there is nothing to settle after that case. The
        // other two are finished before the next purchase begins.
        if (c.choice != platform::SheetChoice::AskToBuy) Settled();
    }
}

TEST_F(Shop, ARefusedPurchaseRequestGivesTheTabBackAtOnce) {
    Open(ShopManager::State::Vehicles, /*connectStore=*/false);
    ShopItemTab& tab = Vehicles();
    Select(tab, kSports);
    // No frame runs between this click and the checks, so the refusal has to be handled inside the
    // call itself. A tab that waited for a store update would stay locked.
    tab.OnCashBuyClicked();
    EXPECT_FALSE(tab.isTransacting);
    EXPECT_TRUE(Interactable());
    EXPECT_EQ(tab.StatusText(), vg::Translation::Get("iap.transactionfailed"));
    EXPECT_FALSE(GameData::GetVehicleAvailable(kSports));
}

// Two rounds on the same vehicle. The first begins with exactly the price and loses one coin
// during the wait, so the purchase has to fail at the second look at the balance. The second
// begins with the price plus 10 and has to end at 10.
TEST_F(Shop, ACoinPurchaseChargesOnceAfterItsWaitAndChecksTheBalanceAgain) {
    Open(ShopManager::State::Vehicles);
    auto& tab = static_cast<vg::VehicleShopUI&>(Vehicles());
    int cost = vg::VehicleInfoSet::Instance()->GetData(kPickup)->GetCoinsCost();
    ASSERT_GT(cost, 0);

    SetCoins(cost);
    Select(tab, kPickup);
    tab.CoinsForProductTransaction(kPickup);
    EXPECT_FALSE(Interactable());
    SetCoins(cost - 1);  // spent elsewhere during the wait
    // Long enough to outlast the wait between the request and the charge; all results are read
    // after it.
    world.RunFor(3.2f);
    EXPECT_FALSE(GameData::GetVehicleAvailable(kPickup));
    EXPECT_EQ(GameData::GetTotalCoinCount(), cost - 1) << "nothing spent";
    EXPECT_EQ(tab.StatusText(), vg::Translation::Get("coinsforcars.notenough"));

    SetCoins(cost + 10);
    tab.CoinsForProductTransaction(kPickup);
    world.RunFor(3.2f);
    EXPECT_TRUE(GameData::GetVehicleAvailable(kPickup));
    EXPECT_EQ(GameData::GetVehicle(), kPickup);
    EXPECT_EQ(GameData::GetTotalCoinCount(), 10) << "charged once";
    EXPECT_TRUE(Interactable());
}

// Leaving depends on whether the selection differs from the one the shop was entered with. No
// frame runs after either exit, so the requested scene change is still pending when it is checked
// and the shop object is still there.
TEST_F(Shop, LeavingWithTheSameSelectionGoesHomeAndAChangedOneReloadsTheGame) {
    Open(ShopManager::State::Vehicles);
    auto* gm = vg::GameManager::instance.Get();
    ASSERT_NE(gm, nullptr);
    shop->ownScene = false;  // the panel inside a game scene
    shop->ExitShop();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);
    EXPECT_FALSE(gm->SceneChangePending());

    HUDManager::GoToScreen(HUDManager::ShopPanel);
    // The vehicle changes after the panel is open again, so the shop sees it as a choice made
    // during this visit.
    GameData::SetVehicleUnlocked(kSports);
    GameData::SetVehicle(kSports);
    shop->ExitShop();
    EXPECT_NE(HUDManager::CurrentScreen(), HUDManager::Home);
    EXPECT_TRUE(gm->SceneChangePending()) << "the game scene reloads with the new vehicle";
}

TEST_F(Shop, OpeningTheShopOnOneItemIgnoresAnIndexOutsideTheCatalogue) {
    // The shop starts on Costume, so a request that wrongly acted would show, and the switch to
    // Vehicles further down can only come from the valid request.
    Open(ShopManager::State::Costume);
    ShopManager::OpenPackItem(0, 999, "", true);
    Frames(2);
    // -1 means unset, both here and for the requested vehicle. A request with index 999 must leave
    // no trace that a later opening could pick up.
    EXPECT_EQ(ShopManager::originalTheme, -1) << "nothing happened";
    EXPECT_EQ(vg::VehicleShopUI::showThisVehicle, -1);

    HUDManager::GoToScreen(HUDManager::Home);
    ShopManager::OpenPackItem(0, kBike, "", false);
    // The screen changes some time after the request, so the test runs frames until the shop panel
    // is up before it looks at the tab.
    ASSERT_TRUE(RunUntil([] { return HUDManager::CurrentScreen() == HUDManager::ShopPanel; }));
    EXPECT_EQ(ShopManager::state, ShopManager::State::Vehicles);
    EXPECT_EQ(shop->vehicleShop->SelectedItem(), kBike) << "the request focused the tab";
    EXPECT_EQ(vg::VehicleShopUI::showThisVehicle, -1) << "and was used up";
    EXPECT_FALSE(ShopManager::returnToMain);
}

// ---- prize crates ----

TEST_F(Shop, ThePrizePoolWalksPastExhaustedBundlesAndEndsAtTheLast) {
    Open(ShopManager::State::Vehicles);
    EXPECT_TRUE(vg::PrizeScreen::HasPrizePool());
    // Read after the HasPrizePool call, because that call may itself move the bundle ID forward.
    int bundle = GameData::GetPrizeBundleID();
    for (const auto* v : GameData::GetCarsForCrates(0)) GameData::SetVehicleUnlocked(v->index);
    for (const auto* c : GameData::GetCostumesForCrates(0)) GameData::SetCostumeUnlocked(c->index);
    // A bundle is used up only when both its cars and its costumes are owned, which is why both
    // loops above are needed. The answer may still be false if no later bundle has anything left,
    // so the check on the ID depends on it.
    bool more = vg::PrizeScreen::HasPrizePool();
    if (more) { EXPECT_GT(GameData::GetPrizeBundleID(), bundle) << "moved on to a bundle with something left"; }
    // Each round empties the bundle the pool now stands on. The guard limits this to ten rounds,
    // so a pool that never runs dry fails the test below instead of hanging it.
    for (int guard = 0; guard < 10 && vg::PrizeScreen::HasPrizePool(); ++guard) {
        for (const auto* v : GameData::GetCarsForCrates(0)) GameData::SetVehicleUnlocked(v->index);
        for (const auto* c : GameData::GetCostumesForCrates(0)) GameData::SetCostumeUnlocked(c->index);
    }
    EXPECT_FALSE(vg::PrizeScreen::HasPrizePool());
    EXPECT_EQ(GameData::GetPrizeBundleID(), GameData::kPrizeBundleCount) << "stops at the last bundle";
}

// One car is unlocked at the end of each round, so the five rounds see a shrinking choice.
TEST_F(Shop, TheCratePoolHoldsAtMostThreeAndPadsTheShorterKindWithItsOwnItems) {
    Open(ShopManager::State::Vehicles);
    for (int round = 0; round < 5; ++round) {
        std::vector<const vg::VehicleInfo*> cars;
        std::vector<const vg::CostumeItemInfo*> costumes;
        vg::PrizeScreen::BuildPool(cars, costumes);
        // Read before this round's unlock, so both lists describe the same state the pool was
        // built from.
        auto allCars = GameData::GetCarsForCrates(0);
        auto allCostumes = GameData::GetCostumesForCrates(0);
        EXPECT_LE(std::max(cars.size(), costumes.size()), 3u);
        // The two kinds are made equally long only when each has something to give. A kind with
        // nothing left stays shorter, and an item may be repeated as padding, so the checks below
        // ask for membership and not for uniqueness.
        if (!allCars.empty() && !allCostumes.empty()) { EXPECT_EQ(cars.size(), costumes.size()); }
        for (auto* v : cars) EXPECT_NE(std::find(allCars.begin(), allCars.end(), v), allCars.end());
        for (auto* c : costumes) EXPECT_NE(std::find(allCostumes.begin(), allCostumes.end(), c), allCostumes.end());
        if (!allCars.empty()) GameData::SetVehicleUnlocked(allCars.front()->index);
    }
}

TEST_F(Shop, APickedCrateIsGrantedAndSavedAtThePickThenOpensAndIsNamedOnItsClock) {
    Open(ShopManager::State::Vehicles);
    shop->GoToPrizeScreen();
    Frames(1);
    auto* screen = vg::PrizeScreen::instance.Get();
    ASSERT_NE(screen, nullptr);
    auto* crates = screen->System();
    ASSERT_NE(crates, nullptr);
    ASSERT_FALSE(crates->Prizes().empty());
    int chosen = int(crates->Prizes().size()) - 1;
    // Copied, so that the prize can still be compared after the sequence has run and the game data
    // has been reloaded.
    const vg::PrizeInfo prize = crates->Prizes()[size_t(chosen)];
    crates->SelectPrize(chosen);
    if (prize.vehicle) { EXPECT_TRUE(GameData::GetVehicleAvailable(prize.vehicle->index)) << "granted at the pick"; }
    if (prize.costume) { EXPECT_TRUE(GameData::GetCostumeAvailable(prize.costume->index)); }
    EXPECT_FALSE(screen->NameShown());
    // Right after the pick only the first crate of the opening order is open; the others follow on
    // the clock.
    EXPECT_EQ(crates->OpenedCrates(), std::vector<int>{vg::PrizeScreenCameraController::OpeningOrder(chosen)[0]});
    world.RunFor(3.6f);
    EXPECT_TRUE(screen->NameShown()) << "named at the reveal";
    EXPECT_TRUE(screen->UseShown());
    EXPECT_FALSE(screen->NameText().empty());
    // Together with the 3.6 seconds above this makes 6 seconds since the pick, by which time the
    // whole order is open and the camera has reached its end size.
    world.RunFor(2.4f);
    auto order = vg::PrizeScreenCameraController::OpeningOrder(chosen);
    EXPECT_EQ(crates->OpenedCrates(), std::vector<int>(order.begin(), order.end()));
    EXPECT_TRUE(crates->SequenceComplete());
    EXPECT_FLOAT_EQ(crates->Cam()->orthographicSize, crates->endOrthoSize);

    // What was granted is on disk before anything else saves.
    GameData::current.reset();
    // With the copy in memory dropped, the unlocks can only come from what the pick saved. A grant
    // kept in memory alone would fail the two checks below.
    GameData::Load();
    if (prize.vehicle) { EXPECT_TRUE(GameData::GetVehicleUnlocked(prize.vehicle->index)); }
    if (prize.costume) { EXPECT_TRUE(GameData::GetCostumeUnlocked(prize.costume->index)); }
}

TEST_F(Shop, CratesStandBetweenTheSlotsForTwoAndCentredForOne) {
    Open(ShopManager::State::Vehicles);
    shop->GoToPrizeScreen();
    Frames(1);
    auto* crates = vg::PrizeScreen::instance.Get()->System();
    ASSERT_NE(crates, nullptr);
    auto cars = GameData::GetCarsForCrates(0);
    ASSERT_GE(cars.size(), 1u);
    float x[3];
    for (int i = 0; i < 3; ++i) x[i] = crates->Slot(i)->Position().x;
    // The same car twice is enough, since only the number of prizes decides where they stand.
    // Slots at -2, 0 and 2, for instance, would put the two crates at -1 and 1.
    crates->Init({cars[0], cars[0]}, {});
    EXPECT_NEAR(crates->PrizeRoot(0)->Position().x, (x[0] + x[1]) / 2, 1e-3);
    EXPECT_NEAR(crates->PrizeRoot(1)->Position().x, (x[1] + x[2]) / 2, 1e-3);
    EXPECT_FALSE(crates->PrizeRoot(2)->Owner().ActiveSelf());
    crates->Init({cars[0]}, {});
    EXPECT_NEAR(crates->PrizeRoot(0)->Position().x, 0, 1e-3);
    // After an Init with one prize only index 0 is in use, so this pick must be ignored and leave
    // the selection at -1. The valid pick that follows shows that the refused one did not block
    // the screen.
    crates->SelectPrize(2);
    EXPECT_EQ(crates->SelectedPrizeIndex(), -1) << "a crate not in use cannot be picked";
    crates->SelectPrize(0);
    world.RunFor(3.6f);
    EXPECT_TRUE(vg::PrizeScreen::instance.Get()->NameShown()) << "a lone crate is revealed too";
}

TEST_F(Shop, ACrateOpeningThatFindsNothingGivesItsCoinsBack) {
    Open(ShopManager::State::Vehicles);
    SetCoins(500);
    ASSERT_TRUE(GameData::SpendCoinsOnPrize(vg::PrizeScreen::PRIZE_COST));
    // Records what was paid, as a real sale does, so that the screen knows how much to return.
    // Everything is unlocked only after the payment, which leaves a paid crate with an empty pool.
    vg::PrizeScreen::paidCoins = vg::PrizeScreen::PRIZE_COST;
    for (int i = 0; i < vg::VehicleInfoSet::Instance()->Count(); ++i) GameData::SetVehicleUnlocked(i);
    for (int i = 0; i < vg::CostumeInfoSet::Instance()->Count(); ++i) GameData::SetCostumeUnlocked(i);
    HUDManager::GoToScreen(HUDManager::Prize);
    ASSERT_TRUE(RunUntil([] { return HUDManager::CurrentScreen() != HUDManager::Prize; }, 60)) << "closes itself";
    // 500 less the prize cost plus the same amount is 500 again. The record also has to be back at
    // 0, or the same payment could be returned a second time.
    EXPECT_EQ(GameData::GetTotalCoinCount(), 500);
    EXPECT_EQ(vg::PrizeScreen::paidCoins, 0);
}

TEST_F(Shop, TheHubCardChargesNothingWhenThePoolRanDryAndTakesTheCrateCostOnceOtherwise) {
    Open(ShopManager::State::Vehicles);
    SetCoins(1000);
    auto& card = world.Create("PickCrate");
    auto& stub = card.AddComponent<vg::PickCrateStub>();
    // Gives the new component a frame to start and take over its cost before it is read.
    Frames(1);
    ASSERT_EQ(stub.cost, vg::ShopItemDataSet::instance()->crateCost) << "the shop data's crate cost";
    stub.OnCoinButtonPressed();
    EXPECT_EQ(GameData::GetTotalCoinCount(), 1000 - stub.cost);
    EXPECT_EQ(vg::PrizeScreen::paidCoins, stub.cost);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Prize);

    HUDManager::GoToScreen(HUDManager::ShopPanel);
    int before = GameData::GetTotalCoinCount();
    for (int i = 0; i < vg::VehicleInfoSet::Instance()->Count(); ++i) GameData::SetVehicleUnlocked(i);
    for (int i = 0; i < vg::CostumeInfoSet::Instance()->Count(); ++i) GameData::SetCostumeUnlocked(i);
    // Makes sure the card is active, so that the refusal comes from the empty pool and not from a
    // hidden card.
    card.SetActive(true);
    stub.OnCoinButtonPressed();
    EXPECT_EQ(GameData::GetTotalCoinCount(), before) << "an empty crate is not sold";
    EXPECT_NE(HUDManager::CurrentScreen(), HUDManager::Prize);
}

// ---- the hub's crate card ----

struct HubCrate : Shop {
    engine::SceneObject* hub = nullptr;
    void SetUp() override {
        Shop::SetUp();
        Open(ShopManager::State::Vehicles);
        // The after-run hub in its real layout, on the HUD that holds the prize screen.
        engine::SceneObject* hud = HUDManager::instance.Get() ? &HUDManager::instance->Owner() : nullptr;
        ASSERT_NE(hud, nullptr);
        hub = &world.Instantiate("Gruvel/Screens/HubPanel", hud);
        Frames(2);
        // The crate card sits in the Prizes tab, so this tab has to be open before a test can
        // press the card's buttons.
        Press("Right/Body/Prizes");
        Frames(1);
    }
    void TearDown() override {
        // A test may have installed hooks that refer to its own local variables. Those are gone by
        // now, so the hooks are removed before anything else is torn down.
        vg::RewardedOffer::ResetForTests();
        // A test that stops while a video is open would otherwise leave the game muted for the
        // next one.
        vg::GameManager::UnmuteGame();
        Shop::TearDown();
    }
    engine::SceneObject* At(const char* path) { return hub->Find(path); }
    void Press(const char* path) {
        engine::SceneObject* o = At(path);
        ASSERT_NE(o, nullptr) << path;
        // Raising onClick works on a hidden button too, so without this check a test could press
        // something the player cannot see. As in Open, a failed ASSERT leaves only this helper.
        ASSERT_TRUE(o->ActiveInHierarchy()) << path << " is not shown";
        o->GetComponent<engine::ui::Button>()->onClick.Raise();
    }
    // Goes to another tab and back, so that the card works out its price colour and visibility
    // again after coins or unlocks have changed.
    void ReopenPrizes() {
        Press("Left/Buttons/Missions");
        Press("Right/Body/Prizes");
        Frames(1);
    }
    engine::ui::Text* Price() { return At("Left/Body/Prizes/FreeCrate/ButtonCoins/Text")->GetComponent<engine::ui::Text>(); }
};

TEST_F(HubCrate, TheCoinButtonSellsACrateForTheShopDataCostAndShortOfCoinsLeadsToTheShop) {
    int cost = vg::ShopItemDataSet::instance()->crateCost;
    ASSERT_TRUE(At("Left/Body/Prizes/FreeCrate")->ActiveInHierarchy()) << "a fresh profile has prizes left";
    EXPECT_EQ(Price()->GetText(), std::to_string(cost));

    SetCoins(cost - 1);
    ReopenPrizes();
    EXPECT_EQ(Price()->GetColor(), (engine::Color{1, 0, 0, 1})) << "short by one";
    Press("Left/Body/Prizes/FreeCrate/ButtonCoins");
    // The way to the coin shop takes a moment, unlike the sale further down, which is checked
    // straight after the press.
    world.RunFor(0.6f);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::IAPShop);
    EXPECT_EQ(GameData::GetTotalCoinCount(), cost - 1) << "nothing spent";

    HUDManager::GoToScreen(HUDManager::ShopPanel);
    SetCoins(cost);
    ReopenPrizes();
    EXPECT_EQ(Price()->GetColor(), (engine::Color{1, 1, 1, 1}));
    Press("Left/Body/Prizes/FreeCrate/ButtonCoins");
    EXPECT_EQ(GameData::GetTotalCoinCount(), 0) << "the crate cost, once";
    EXPECT_EQ(vg::PrizeScreen::paidCoins, cost);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Prize);
}

TEST_F(HubCrate, AVideoBuysACrateOnlyWhenItPaysAndTheCardHidesWithNothingLeftToWin) {
    EXPECT_FALSE(At("Left/Body/Prizes/FreeCrate/ButtonAd")->ActiveSelf()) << "no video ready";
    // Keeps what the card passes to the video hook. Nothing is played; the test calls reward and
    // closed itself and so decides whether the video pays and when it ends.
    struct Shown {
        std::string placement, name;
        int amount = 0;
        vg::RewardedOffer::OnReward reward;
        std::function<void()> closed;
    } shown;
    vg::RewardedOffer::available = [] { return true; };
    vg::RewardedOffer::show = [&](const std::string& placement, const std::string& name, int amount,
                                  vg::RewardedOffer::OnReward r, std::function<void()> c) {
        shown = {placement, name, amount, std::move(r), std::move(c)};
    };
    // The hooks were set after the card was shown without a video, so it needs a frame to notice
    // that one is ready and show the button.
    Frames(1);
    Press("Left/Body/Prizes/FreeCrate/ButtonAd");
    EXPECT_EQ(shown.placement, "PickACratePrizeReward");
    EXPECT_EQ(shown.name, "Crate");
    EXPECT_EQ(shown.amount, 1);
    EXPECT_TRUE(vg::GameManager::Muted());
    // Calling an empty std::function throws, so the test stops here if the card passed no
    // callbacks.
    ASSERT_TRUE(shown.reward && shown.closed);
    // An amount of 0 is a video that ended without paying. The reward comes before the close, and
    // the result is checked only after both.
    shown.reward("Crate", 0);
    shown.closed();
    EXPECT_NE(HUDManager::CurrentScreen(), HUDManager::Prize) << "a video that paid nothing opens nothing";
    EXPECT_FALSE(vg::GameManager::Muted());

    int coins = GameData::GetTotalCoinCount();
    Press("Left/Body/Prizes/FreeCrate/ButtonAd");
    shown.reward("Crate", 1);
    shown.closed();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Prize);
    EXPECT_EQ(GameData::GetTotalCoinCount(), coins) << "the video paid for it";

    // Leaves the prize screen first, so the hub can be used again before the card is checked with
    // everything owned.
    HUDManager::GoToScreen(HUDManager::ShopPanel);
    for (int i = 0; i < vg::VehicleInfoSet::Instance()->Count(); ++i) GameData::SetVehicleUnlocked(i);
    for (int i = 0; i < vg::CostumeInfoSet::Instance()->Count(); ++i) GameData::SetCostumeUnlocked(i);
    ReopenPrizes();
    EXPECT_FALSE(At("Left/Body/Prizes/FreeCrate")->ActiveSelf()) << "nothing left to win";
}

}  // namespace
