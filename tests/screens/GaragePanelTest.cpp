// The garage panel, the item popup and the too-few-coins popup in their looking scene, loaded
// whole in a headless world (null renderer): the carousels' order and bookmark tabs, equipping
// and inspecting, the remembered state; the popup's buttons for owned, equipped and locked items;
// the coins a rewarded video may credit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "screens/garage/Garage.h"
#include "screens/garage/GarageGallery.h"
#include "screens/items/ItemPopup.h"
#include "ui/PropertyTweens.h"

namespace {

using vg::GameData;
using vg::GarageManager;
using vg::ItemGarage;

// SetUp prepares the save and the static state, and Open loads the scene. They are apart so that a
// test can unlock or select vehicles first and have the panel build itself from that. The three
// raw pointers are filled by Open and belong to the loaded scene.
struct GaragePanelTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    GarageManager* manager = nullptr;
    vg::ItemPopup* popup = nullptr;
    vg::InsufficientCoinsPopup* coins = nullptr;

    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        // Open loads a scene, which would otherwise take this object away along with the rest of
        // the old one.
        engine::SceneObject::KeepAcrossLoads(&global);
        GameData::current = std::make_unique<GameData>();
        // The state and the two requests below are static and outlive a world, so a test would
        // inherit whatever the one before it left.
        GarageManager::state = GarageManager::State::Neutral;
        vg::VehicleGarage::showThisVehicle = -1;
        vg::CostumeGarage::showThisCostume = -1;
    }
    void TearDown() override {
        // The world goes first, so that components being destroyed can still reach the save.
        world.reset();
        GameData::current.reset();
    }
    // Returns void because the ASSERT macros need it. The results are left in the fixture's
    // members.
    void Open() {
        auto table = engine::SceneManager::BuildTable();
        // The looking scene is added to the table at run time, so that LoadScene can find it by
        // name.
        table.push_back({"GarageGallery", "Scenes/GarageGallery"});
        engine::SceneManager::SetBuildTable(table);
        engine::SceneManager::LoadScene("GarageGallery");
        world->Step(1);
        auto* gallery = engine::SceneObject::FindByName("Canvas")->GetComponent<vg::GarageGallery>();
        ASSERT_NE(gallery, nullptr);
        gallery->SetEnabled(false);  // the test drives the screens itself
        world->Step(2);
        manager = GarageManager::instance.Get();
        ASSERT_NE(manager, nullptr);
        // Both popups are taken from the gallery's references, which stay readable although the
        // component is disabled.
        popup = gallery->itemPopup.Get();
        coins = gallery->coinsPopup.Get();
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(coins, nullptr);
    }
    ItemGarage& Vehicles() { return *manager->vehicleGarage; }
    ItemGarage& Costumes() { return *manager->costumeGarage; }
    static void OwnVehicles(std::initializer_list<int> list) {
        // Touches only the save, so it can be called before Open.
        for (int i : list) GameData::SetVehicleUnlocked(i);
    }
};

TEST_F(GaragePanelTest, OpensNeutralFirstAndReopensInTheStateItWasLeftIn) {
    Open();
    // As on a first visit of the process (the looking scene opened a carousel already).
    GarageManager::state = GarageManager::State::Neutral;
    // Switching the owner off and on is what a visit to another screen looks like to the panel.
    manager->Owner().SetActive(false);
    manager->Owner().SetActive(true);
    EXPECT_EQ(GarageManager::state, GarageManager::State::Neutral);
    // Neutral means both tabs on offer and neither carousel open.
    EXPECT_TRUE(manager->TabShown(0));
    EXPECT_TRUE(manager->TabShown(1));
    EXPECT_FALSE(Vehicles().Owner().ActiveSelf());
    EXPECT_FALSE(Costumes().Owner().ActiveSelf());

    manager->SetState(GarageManager::State::Costumes);
    EXPECT_TRUE(Costumes().Owner().ActiveSelf());
    // With the costumes open, tab 0 remains as the way to the other carousel and tab 1 goes away.
    EXPECT_TRUE(manager->TabShown(0));
    EXPECT_FALSE(manager->TabShown(1));
    manager->Owner().SetActive(false);
    manager->Owner().SetActive(true);
    // The state is static, so it survives the object being switched off, and the carousel has to
    // reopen from it.
    EXPECT_EQ(GarageManager::state, GarageManager::State::Costumes);
    EXPECT_TRUE(Costumes().Owner().ActiveSelf());
}

TEST_F(GaragePanelTest, VehiclesShowByLocationThenTierThenIndexWithOneBookmarkPerLocation) {
    auto set = vg::VehicleInfoSet::Instance();
    ASSERT_GE(set->Count(), 4);
    OwnVehicles({0, 1, 2, 3});
    GameData::SetVehicle(0);
    Open();
    manager->SetState(GarageManager::State::Vehicles);
    world->Step(1);
    // Expected order from the catalogue: location, then standard / premium / special, then index.
    std::vector<int> expected;
    // Three nested loops stand in for a sort: set first, then tier, then catalogue order. Special
    // outranks premium, so an item with both flags lands in tier 2. In one set, a standard vehicle
    // 3 therefore comes before a premium vehicle 1.
    for (int s = 0; s <= 64; ++s)
        for (int tier = 0; tier < 3; ++tier)
            for (const auto& v : set->data)
                if (v.set == s && (v.special ? 2 : v.premium ? 1 : 0) == tier) expected.push_back(v.index);
    EXPECT_EQ(Vehicles().Items(), expected);
    // The expected list is already grouped by set, so comparing with the last entry is enough to
    // drop repeats: sets 0, 0, 1, 3 give three bookmarks.
    std::vector<int> locations;
    for (int i : expected)
        if (locations.empty() || set->GetData(i)->set != locations.back()) locations.push_back(set->GetData(i)->set);
    ASSERT_EQ(Vehicles().Bookmarks().size(), locations.size());
    EXPECT_EQ(Vehicles().HighlightedSet(), set->GetData(Vehicles().Items()[size_t(Vehicles().Selected())])->set);
    // The item in use shows Play; another shows Equip, which selects it.
    EXPECT_TRUE(Vehicles().ActionShown(ItemGarage::Play));
    // True means the selection moved. The checks below read Items()[1], so they count on the
    // carousel having opened at position 0, on the vehicle in use.
    ASSERT_TRUE(Vehicles().TryIndexCycle(1));
    EXPECT_TRUE(Vehicles().ActionShown(ItemGarage::Equip));
    Vehicles().OnEquipClicked();
    EXPECT_EQ(GameData::GetVehicle(), Vehicles().Items()[1]);
    EXPECT_TRUE(Vehicles().ActionShown(ItemGarage::Play));
    // The ends hold.
    while (Vehicles().TryIndexCycle(1)) {}
    // The loop above ran until a step was refused, which must leave the selection on the last item
    // and not wrap to the first.
    EXPECT_EQ(Vehicles().Selected(), int(expected.size()) - 1);
    EXPECT_FALSE(Vehicles().TryIndexCycle(1));
}

TEST_F(GaragePanelTest, EachBookmarkNamesTheMapLocationOfItsItems) {
    auto set = vg::VehicleInfoSet::Instance();
    auto map = vg::ThemeMapDatabase::instance();
    ASSERT_TRUE(map && map->Count() > 1);
    // Everything is unlocked so that each location with vehicles gets its bookmark and the loop
    // below meets them all.
    std::vector<int> owned;
    for (const auto& v : set->data) owned.push_back(v.index);
    for (int i : owned) GameData::SetVehicleUnlocked(i);
    Open();
    manager->SetState(GarageManager::State::Vehicles);
    world->Step(1);
    ASSERT_FALSE(Vehicles().Bookmarks().empty());
    for (const auto& tab : Vehicles().Bookmarks()) {
        // Adds the tab's number to any failure message inside the loop.
        SCOPED_TRACE(tab.index);
        ASSERT_TRUE(tab.animator.Get());
        std::string label = engine::ui::UiTestKit::ReadText(engine::ui::UiTestKit::Find(tab.animator->Owner(), "BG/Text"));
        // A tab whose index lies inside the map takes the name of that map entry; one at or past
        // the count has no place to name. With a map of five, tab 4 is named and tab 5 is blank.
        if (tab.index < map->Count()) {
            ASSERT_TRUE(map->content[size_t(tab.index)].theme);
            EXPECT_EQ(label, vg::Translation::Get(map->content[size_t(tab.index)].theme->themeUIname))
                << "the place of the map, not the world theme of the same number";
        } else {
            EXPECT_EQ(label, "") << "items of no map location share the extra tab";
        }
    }
}

TEST_F(GaragePanelTest, InspectionShowsOnlyTheSelectedDisplayAndStoppingBringsTheRestBack) {
    OwnVehicles({0, 1, 2});
    Open();
    manager->SetState(GarageManager::State::Vehicles);
    world->Step(2);
    ItemGarage& g = Vehicles();
    // Both displays must exist before the test reads their flags, or a null pointer would end the
    // run instead of failing the check.
    ASSERT_NE(g.Display(0), nullptr);
    ASSERT_NE(g.Display(1), nullptr);
    // Nothing was cycled, so the item inspected is the selected one at position 0, and display 1
    // stands for all the others.
    g.InspectItem();
    EXPECT_TRUE(g.Inspecting());
    EXPECT_TRUE(g.Display(0)->ActiveSelf());
    EXPECT_FALSE(g.Display(1)->ActiveSelf());
    EXPECT_FALSE(g.Owner().Find("Bookmarks")->ActiveSelf());
    EXPECT_FALSE(manager->ScreenControls()->ActiveSelf());
    EXPECT_TRUE(g.Owner().Find("Inspection/Back")->ActiveSelf());
    // Everything inspection hid has to be undone here; a piece left hidden would leave the player
    // without bookmarks or screen controls.
    g.StopInspection();
    EXPECT_TRUE(g.Display(1)->ActiveSelf());
    EXPECT_TRUE(g.Owner().Find("Bookmarks")->ActiveSelf());
    EXPECT_TRUE(manager->ScreenControls()->ActiveSelf());
    EXPECT_FALSE(g.Owner().Find("Inspection/Back")->ActiveSelf());
}

TEST_F(GaragePanelTest, TheItemPopupOffersWhatFitsTheItem) {
    OwnVehicles({0, 1});
    GameData::SetVehicle(0);
    Open();
    auto set = vg::VehicleInfoSet::Instance();
    struct Case {
        int vehicle;
        bool equip;
    };
    // Owned and in use: only Close. Owned: Equip and Close. Locked (nothing is sold for coins or
    // money here): only Close, with the colour tween playing.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        // The null price means no real-money offer, which is why the buy button for it stays
        // hidden in all three cases.
        popup->Show(*set->GetData(c.vehicle), nullptr);
        EXPECT_EQ(popup->ProductId(), set->GetData(c.vehicle)->id);
        EXPECT_EQ(popup->Shown("Dialog/Options/Equip"), c.equip) << c.vehicle;
        EXPECT_FALSE(popup->Shown("Dialog/Options/BuyIap")) << c.vehicle;
        EXPECT_FALSE(popup->Shown("Dialog/Options/BuyCoins")) << c.vehicle;
        EXPECT_TRUE(popup->Shown("Dialog/Close")) << c.vehicle;
        // The colour tween marks a locked item, so of the three vehicles only number 2 may start
        // it. It also proves that the tween does not carry over from one item to another.
        EXPECT_EQ(popup->fadeInColor->IsPlaying(), c.vehicle == 2) << c.vehicle;
        popup->Hide();
        // Gives the popup time to finish closing, so the next case opens it from rest.
        world->Step(30);
    }
    // Equip selects without writing the save, and tells its listeners.
    int told = 0;
    auto sub = popup->selectedCallback.Subscribe([&] { ++told; });
    popup->Show(*set->GetData(1), nullptr);
    popup->OnEquipPressed();
    EXPECT_EQ(GameData::GetVehicle(), 1);
    EXPECT_EQ(told, 1);

    // A priced, coin-bought locked item shows both buy buttons and its bonus.
    std::string bought;
    // Only the middle callback is given. The two empty ones show that the popup can be used
    // without a listener for each button.
    popup->Initialise({}, [&](const std::string& id) { bought = id; }, {});
    std::string price = "1,99 €";
    // This overload takes the offer's values directly, so the case needs no catalogue entry. The
    // price is passed by pointer, and a non-null one brings up the real-money button.
    popup->Show("car.offer", &price, 500, 120, false, false);
    EXPECT_TRUE(popup->Shown("Dialog/Options/BuyIap"));
    EXPECT_TRUE(popup->Shown("Dialog/Options/BuyCoins"));
    EXPECT_TRUE(popup->Shown("Dialog/Bonus/Text"));
    popup->OnBuyIapPressed();
    EXPECT_EQ(bought, "car.offer");
    popup->OnBuyCoinsPressed();  // no coin callback: nothing
}

TEST_F(GaragePanelTest, ARewardedVideoCreditsAtMostTwoHundredCoinsAndOnlyForCredits) {
    Open();
    // The results are compared with this starting count, so the test does not depend on what a new
    // save holds.
    int before = GameData::GetTotalCoinCount();
    int played = 0;
    coins->onRewardAdPlayed = [&] { ++played; };
    // Above the limit the credit is cut, not refused: 500 becomes 200.
    coins->OnCoinAdResult("Credits", 500);
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200);
    // Neither of these two results may count: the first has the right name but no amount, the
    // second an amount but another name. As played stays at 1, they do not reach the callback
    // either.
    coins->OnCoinAdResult("Credits", 0);
    coins->OnCoinAdResult("Revive", 50);
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200);
    EXPECT_EQ(played, 1);
    // The amount on the button is the one passed in; 150 is under the limit and shows unchanged.
    coins->ShowInsufficientCoinsPopup("CoinsLow", "Credits", 150);
    EXPECT_EQ(coins->Placement(), "CoinsLow");
    world->Step(2);
    EXPECT_TRUE(coins->Owner().ActiveSelf());
    EXPECT_EQ(coins->Owner().Find("Dialog/Options/Ad/Button/Price/Text")->GetComponent<engine::ui::Text>()->GetText(), "150");
}

}  // namespace
