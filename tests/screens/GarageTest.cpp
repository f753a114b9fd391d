// The customization scene loaded whole in a headless world (null renderer): the camera's field
// of view, states, browsing the sets, equipping and playing, buying a vehicle with coins (charged
// once, unlocked and saved; refused when short), positions clamped to existing sets (also with
// only the legacy set or nothing at all), a refused money purchase giving the screen back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "screens/garage/CarSelection.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/menu/CustomizationManager.h"
#include "ui/PopupDialog.h"

namespace {

using vg::CustomizationManager;
using vg::GameData;
using vg::VehicleScreen;
using Action = vg::TabSelectionScreen::Action;

struct GarageTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    CustomizationManager* manager = nullptr;
    VehicleScreen* tab = nullptr;

    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        engine::SceneObject::KeepAcrossLoads(&global);
        GameData::current = std::make_unique<GameData>();
        CustomizationManager::openTo = CustomizationManager::State::Vehicles;
        VehicleScreen::showThisVehicle = -1;
        vg::StartScreen::quickStart = false;
    }
    void TearDown() override {
        world.reset();
        GameData::current.reset();
    }
    void Open() {
        engine::SceneManager::LoadScene("Customization");
        world->Step(3);
        manager = CustomizationManager::instance.Get();
        ASSERT_NE(manager, nullptr);
        tab = manager->vehicleScreen.Get();
        ASSERT_NE(tab, nullptr);
    }
    bool Shown(Action a) const {
        engine::SceneObject* o = tab->ActionObject(a);
        return o && o->ActiveSelf();
    }
    std::string Label(std::string_view path) const {
        engine::SceneObject* o = tab->Owner().Find(path);
        auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->GetText() : "";
    }
    static int Owned(int index) {
        GameData::SetVehicleUnlocked(index);
        return index;
    }
    // Answers the open popup (1 accepts, 0 declines).
    void Answer(const char* popup, int result) {
        engine::SceneObject* p = tab->Owner().Parent()->FindChild(popup);
        ASSERT_NE(p, nullptr);
        p->GetComponent<vg::PopupDialog>()->DismissWithResult(result);
        world->RunFor(1);
    }
};

TEST_F(GarageTest, FieldOfViewFollowsTheScreensShape) {
    Open();
    struct Case {
        int w, h;
        float fov;
    };
    for (Case c : {Case{1000, 1000, 45}, Case{1600, 900, 70 * 7.0f / 16}, Case{900, 1600, 36}, Case{2400, 1000, 70 * 0.5833333f}})
        EXPECT_NEAR(manager->FieldOfView(c.w, c.h), c.fov, 0.01) << c.w << "x" << c.h;
}

TEST_F(GarageTest, OpensOnTheRequestedTabAndOnTheVehicleTabWhenTheStateHasNoScreen) {
    CustomizationManager::openTo = CustomizationManager::State::Costumes;
    Open();
    EXPECT_EQ(manager->CurrentState(), CustomizationManager::State::Costumes);
    EXPECT_FALSE(tab->Owner().ActiveInHierarchy());
    manager->setups[0].screen = nullptr;
    manager->SetState(CustomizationManager::State::Costumes);
    EXPECT_EQ(manager->CurrentState(), CustomizationManager::State::Vehicles);
    EXPECT_TRUE(tab->Owner().ActiveInHierarchy());
    // The camera glides to the state's viewpoint and stops there.
    world->RunFor(12);
    EXPECT_GT(manager->CameraProgression(), 1);
}

TEST_F(GarageTest, BrowsesOwnedVehiclesEquipsAndPlays) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles && vehicles->Count() >= 3);
    Owned(1);
    Owned(2);
    GameData::SetVehicle(0);
    Open();
    // Bundle 1 (pickup and sports car) is reached: its set follows the legacy set, which keeps
    // the owned vehicles of no reached bundle.
    ASSERT_EQ(tab->Sets().size(), 2u);
    EXPECT_EQ(tab->Sets()[0].items, (std::vector<int>{0}));
    EXPECT_EQ(tab->Sets()[1].items, (std::vector<int>{1, 2}));
    ASSERT_NE(tab->currentVehicle(), nullptr);
    EXPECT_EQ(tab->currentVehicle()->index, 0);
    EXPECT_TRUE(Shown(Action::Play));
    EXPECT_EQ(Label("Item/IndexText"), "1/1");
    auto* car = vg::CarSelection::instance.Get();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->CarIndex(), 0);

    // The second set; back from its first item wraps to its last.
    tab->ChangeSet(1, 0);
    tab->MoveIndex(false);
    EXPECT_EQ(tab->ItemIndex(), 1);
    int shown = tab->currentVehicle()->index;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(car->CarIndex(), shown);
    EXPECT_EQ(Label("Item/IndexText"), "2/2");
    EXPECT_TRUE(Shown(Action::Equip));
    EXPECT_FALSE(Shown(Action::Play));
    tab->OnEquipClicked();
    EXPECT_EQ(GameData::GetVehicle(), shown);
    EXPECT_TRUE(Shown(Action::Play));

    // Play leaves for a run that starts at once.
    tab->OnPlayClicked();
    EXPECT_TRUE(CustomizationManager::exiting);
    EXPECT_TRUE(tab->inTransition);
    world->RunFor(1);
    EXPECT_TRUE(vg::StartScreen::quickStart);
}

TEST_F(GarageTest, CoinPurchaseIsChargedOnceUnlocksAndSaves) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles && vehicles->Count() >= 2);
    int target = vehicles->Count() - 1;
    ASSERT_FALSE(GameData::GetVehicleAvailable(target));
    int cost = vehicles->GetData(target)->GetCoinsCost();
    GameData::current->coinsCollectedTotal = cost + 50;
    Open();
    // Shown on the stand through a deep-link style request: locked, so no action.
    VehicleScreen::showThisVehicle = target;
    tab->GenerateData();

    int before = GameData::GetTotalCoinCount();
    tab->CoinsForProductTransaction(target);
    tab->CoinsForProductTransaction(target);  // a second tap while it runs does nothing
    EXPECT_TRUE(tab->isTransacting);
    world->RunFor(4);
    EXPECT_FALSE(tab->isTransacting);
    EXPECT_TRUE(GameData::GetVehicleAvailable(target));
    EXPECT_EQ(GameData::GetVehicle(), target);
    EXPECT_EQ(GameData::GetTotalCoinCount(),
              before - cost + vehicles->GetData(target)->bonusCoins);
    // Written to the save: a fresh load owns it.
    ASSERT_TRUE(GameData::Save(true));
    GameData::current = std::make_unique<GameData>();
    ASSERT_TRUE(GameData::Load());
    EXPECT_TRUE(GameData::GetVehicleAvailable(target));
}

TEST_F(GarageTest, CoinPurchaseIsRefusedWhenShort) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles && vehicles->Count() >= 2);
    int target = vehicles->Count() - 1;
    Open();
    // Short at once: the popup says so and nothing starts.
    tab->OnCoinBuyClicked();  // the current vehicle is owned: nothing
    EXPECT_FALSE(vg::PopupDialog::AnInstanceIsActive());
    GameData::current->coinsCollectedTotal = vehicles->GetData(target)->GetCoinsCost() - 1;
    tab->CoinsForProductTransaction(target);
    world->RunFor(4);
    EXPECT_FALSE(GameData::GetVehicleAvailable(target));
    EXPECT_EQ(GameData::GetTotalCoinCount(), vehicles->GetData(target)->GetCoinsCost() - 1);
    EXPECT_TRUE(tab->StatusShown());
    world->RunFor(3);
    EXPECT_FALSE(tab->StatusShown());
}

TEST_F(GarageTest, PositionsClampToAnExistingSetAndItem) {
    Open();
    // Only the legacy set exists: a stale position goes to its first item, not to a set 1.
    ASSERT_EQ(tab->SetCount(), 1);
    tab->ChangeSet(5, 9);
    EXPECT_EQ(tab->SetIndex(), 0);
    EXPECT_EQ(tab->ItemIndex(), 0);
    ASSERT_NE(tab->currentVehicle(), nullptr);

    // Nothing owned at all: an empty stage and no action.
    GameData::current->vehiclesUnlocked.fill(0);
    tab->GenerateData();
    EXPECT_EQ(tab->currentVehicle(), nullptr);
    for (int a = 0; a < int(Action::Count); ++a) EXPECT_FALSE(Shown(Action(a))) << a;
    EXPECT_EQ(vg::CarSelection::instance->CurrentObject(), nullptr);
    tab->MoveIndex(true);  // nothing to step through
    EXPECT_EQ(tab->currentVehicle(), nullptr);
}

TEST_F(GarageTest, ARefusedMoneyPurchaseGivesTheScreenBack) {
    Open();
    auto* group = manager->canvasRoot->Object().GetComponent<engine::ui::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    tab->StartTransaction("car.sports");
    EXPECT_FALSE(tab->isTransacting);
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(tab->StatusShown());
    EXPECT_FALSE(tab->StatusText().empty());
}

TEST_F(GarageTest, DriverButtonSwitchesTheDriverBackAndForth) {
    GameData::SetDriver(0);
    Open();
    manager->OnDriverChanged();
    EXPECT_EQ(GameData::GetDriver(), 1);
    EXPECT_TRUE(manager->canvasRoot->Object().Find("Main/Buttons/Driver/BG/Icon - Mirela")->ActiveSelf());
    manager->OnDriverChanged();
    EXPECT_EQ(GameData::GetDriver(), 0);
    EXPECT_FALSE(manager->canvasRoot->Object().Find("Main/Buttons/Driver/BG/Icon - Mirela")->ActiveSelf());
}

}  // namespace
