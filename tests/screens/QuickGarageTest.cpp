// The quick garage screen built from its layout in a headless world (null renderer): tabs of
// different lengths reuse their tiles, the flags of owned, locked and in-use items, and tapping
// only selects an item the player may use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/render/RenderSystem.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "screens/garage/GarageScreen.h"
#include "screens/run/HUDManager.h"

namespace {

using vg::GameData;
using vg::GarageScreen;
using Flag = GarageScreen::StoreTile::StoreTileFlag;

struct QuickGarageTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    GarageScreen* screen = nullptr;
    std::vector<const vg::VehicleInfo*> vehicles;
    std::vector<const vg::CostumeItemInfo*> costumes;

    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        GameData::current = std::make_unique<GameData>();
        auto& canvas = world->Create("Canvas");
        canvas.AddComponent<engine::ui::Canvas>();
        auto layout = engine::Resources::Load<engine::Template>("Gruvel/Screens/GarageScreen");
        ASSERT_TRUE(layout);
        engine::SceneObject* obj = engine::Instantiate(*layout, &canvas);
        ASSERT_NE(obj, nullptr);
        obj->SetActive(true);
        screen = obj->GetComponent<GarageScreen>();
        ASSERT_NE(screen, nullptr);
        for (const auto& v : vg::VehicleInfoSet::Instance()->data) vehicles.push_back(&v);
        for (const auto& c : vg::CostumeInfoSet::Instance()->data) costumes.push_back(&c);
        ASSERT_GT(costumes.size(), vehicles.size());
    }
    void TearDown() override {
        world.reset();
        GameData::current.reset();
        vg::HUDManager::ResetForTests();  // the next test's HUD starts from no screen
    }
};

TEST_F(QuickGarageTest, TabsReuseTheirTilesAndFlagWhatIsOwnedAndInUse) {
    GameData::SetVehicle(0);
    screen->Show(vehicles, costumes);
    world->Step(3);
    EXPECT_EQ(screen->ActiveTiles(), int(vehicles.size()));
    EXPECT_TRUE(screen->Tiles()[0].flags & Flag::Selected);
    EXPECT_TRUE(screen->Tiles()[0].flags & Flag::Unlocked);
    EXPECT_FALSE(screen->Tiles()[1].flags & Flag::Unlocked);

    screen->ShowStore(1, true);
    world->Step(3);
    EXPECT_EQ(screen->ShopState(), 1);
    EXPECT_EQ(screen->ActiveTiles(), int(costumes.size()));
    size_t made = screen->Tiles().size();
    screen->ShowStore(0, true);
    world->Step(3);
    EXPECT_EQ(screen->ActiveTiles(), int(vehicles.size()));
    EXPECT_EQ(screen->Tiles().size(), made);  // the costume tab's tiles wait, inactive
}

// While a tile waits for its picture, a ring fills and empties again (here a tile is told to wait
// as a new picture request tells it, once the screen's own pictures have come).
TEST_F(QuickGarageTest, AWaitingTileShowsARingThatFillsAndEmpties) {
    screen->Show(vehicles, costumes);
    world->Step(30);
    engine::SceneObject* loading = screen->Tiles()[0].loading.Get();
    ASSERT_NE(loading, nullptr);
    loading->SetActive(true);
    auto* ring = loading->GetComponent<engine::ui::Image>();
    ASSERT_NE(ring, nullptr);
    float least = 2, most = -1;
    for (int frame = 0; frame < 150; ++frame) {
        world->Step();
        least = std::min(least, ring->FillAmount());
        most = std::max(most, ring->FillAmount());
    }
    EXPECT_TRUE(loading->ActiveSelf());
    EXPECT_LT(least, 0.05f);
    EXPECT_GT(most, 0.95f);
}

TEST_F(QuickGarageTest, TappingSelectsOnlyAnItemThePlayerMayUse) {
    GameData::SetVehicle(0);
    screen->Show(vehicles, costumes);
    world->Step(3);
    screen->OnSelectItem(0, 1);  // locked
    EXPECT_EQ(GameData::GetVehicle(), 0);
    GameData::SetVehicleUnlocked(1);
    screen->OnSelectItem(0, 1);
    EXPECT_EQ(GameData::GetVehicle(), 1);
    EXPECT_TRUE(screen->Tiles()[1].flags & Flag::Selected);
    EXPECT_FALSE(screen->Tiles()[0].flags & Flag::Selected);

    // A costume of the other driver switches the driver too.
    int mirela = vg::CostumeInfoSet::Instance()->GetIndex("mirela.default");
    GameData::SetDriver(0);
    screen->OnSelectItem(1, mirela);
    EXPECT_EQ(GameData::GetDriver(), 1);
    EXPECT_EQ(GameData::GetCostume(1), mirela);
}

}  // namespace
