// The quick garage screen built from its layout in a headless world (null renderer): tabs of
// different lengths reuse their tiles, the flags of owned, locked and in-use items, and tapping
// only selects an item the player may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/input/Screen.h"
#include "engine/render/RenderSystem.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/RectTransform.h"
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
        // A screen-sized canvas, as the HUD's, so that the grid is laid out.
        auto& canvas = *engine::SceneObject::Create("Canvas", nullptr, true);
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
        if (auto* rs = engine::render::RenderSystem::Instance()) rs->SetScreenSize(1280, 720);
        engine::Screen::Reset();  // a test may have turned the screen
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

// Whatever the screen's shape, the tiles of either tab reach across the whole view: a tab too
// short to span it grows its square tiles until its columns do (the four vehicles on a tall
// phone were two columns with the right half of the screen empty), a long one keeps the
// layout's size and scrolls; the tiles always stay inside the view's height.
TEST_F(QuickGarageTest, EitherTabsTilesReachAcrossTheViewOnEveryScreenShape) {
    const struct {
        const char* name;
        int w, h;
        engine::ScreenOrientation o;
    } shapes[] = {{"1280x720", 1280, 720, engine::ScreenOrientation::LandscapeLeft},
                  {"720x1280", 720, 1280, engine::ScreenOrientation::Portrait},
                  {"1080x2340", 1080, 2340, engine::ScreenOrientation::Portrait},
                  {"2340x1080", 2340, 1080, engine::ScreenOrientation::LandscapeLeft}};
    engine::SceneObject* view = screen->Owner().Find("GaragePanel/Scrollview/Viewport");
    ASSERT_NE(view, nullptr);
    auto bounds = [](engine::SceneObject& o) {
        auto c = o.GetComponent<engine::RectTransform>()->GetWorldCorners();
        return engine::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
    };
    screen->Show(vehicles, costumes);
    for (const auto& shape : shapes) {
        engine::render::RenderSystem::Instance()->SetScreenSize(shape.w, shape.h);
        engine::Screen::SetOrientation(shape.o);
        for (int tab : {0, 1}) {
            screen->ShowStore(tab, true);
            world->Step(4);
            SCOPED_TRACE(std::string(shape.name) + (tab == 0 ? " vehicles" : " costumes"));
            engine::Rect v = bounds(*view);
            float right = -1e9f, least = 1e9f;
            int shown = 0;
            for (const auto& tile : screen->Tiles()) {
                if (!tile.obj || !tile.obj->ActiveSelf()) continue;
                engine::Rect r = bounds(*tile.obj);
                ++shown;
                right = std::max(right, r.x + r.width);
                least = std::min(least, r.width);
                EXPECT_NEAR(r.width, r.height, 1.0f);
                EXPECT_GE(r.y, v.y - 0.5f);
                EXPECT_LE(r.y + r.height, v.y + v.height + 0.5f);
            }
            ASSERT_EQ(shown, tab == 0 ? int(vehicles.size()) : int(costumes.size()));
            EXPECT_GE(least, 210.0f - 0.5f);  // never smaller than the layout's tiles
            // The last column ends where the grid's own margin begins (less what rounding the side
            // down to whole units takes, a unit a column), or beyond: the list scrolls.
            EXPECT_GE(right, v.x + v.width - 48.0f - float(shown));
        }
    }
}

TEST(QuickGarageFit, TheTileGrowsToTheNarrowerOfTheViewsWidthAndHeightAndNeverShrinks) {
    const struct {
        glm::vec2 view;
        int items, lines;
        float side;
    } cases[] = {
        {{720, 990}, 4, 2, 303},    // two columns span the width: (720 - 96 - 18) / 2
        {{1280, 430}, 4, 1, 282},   // four in a line: (1280 - 96 - 54) / 4, rounded down
        {{1280, 300}, 2, 1, 272},   // the height binds: 300 - 28
        {{720, 990}, 14, 2, 210},   // seven columns overflow: the layout's size, and the list scrolls
        {{720, 990}, 0, 2, 210},    // an empty tab
        {{0, 0}, 4, 2, 210},        // before the first layout
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GarageScreen::FittedCellSize(c.view, 210, {18, 18}, 96, 28, c.items, c.lines), c.side)
            << c.view.x << "x" << c.view.y << ", " << c.items << " items in " << c.lines;
}

}  // namespace
