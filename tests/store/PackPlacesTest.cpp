// The pack screens where the player meets them: the customization scene, beside the garage tabs,
// opened from anywhere by a pack's product id, and the shop's pack tab; BACK closes the pack
// screen before the screen under it takes the press.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/GruvelThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/UiTestKit.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/garage/ThemeScreen.h"
#include "screens/garage/VehicleScreen.h"
#include "run/GameManager.h"
#include "screens/menu/CustomizationManager.h"
#include "screens/run/HUDManager.h"
#include "screens/shop/ShopManager.h"
#include "screens/shop/ShopTabs.h"
#include "store/PackScreen.h"
#include "ui/Gamepad.h"

using namespace storetest;
using vg::CustomizationManager;

namespace {

// Prepares the static state that whole scenes need on top of the store fixture, so the tests can
// load the garage or the shop as the player would and drive it with keys and taps. Each test calls
// Start, sets the statics that choose where the scene opens, loads the scene and steps it before
// looking anything up. The pack screen is then reached through AllPacksScreen, and store answers
// are awaited with RunUntil because they do not come within the call.
struct PackPlaces : Store {
    engine::ui::UiTestKit kit{world};
    void SetUp() override {
        Store::SetUp();
        engine::render::RenderOptions o;
        // The scenes get a render system that draws nothing, so no window or graphics device is
        // needed.
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        auto& global = world.Create("Global");
        global.AddComponent<vg::Global>();
        // Loading a scene would otherwise remove this object along with the old one, and the tests
        // load theirs after SetUp.
        engine::SceneObject::KeepAcrossLoads(&global);
        vg::Gamepad::Create();
        // These statics outlive a test; -1 asks for no particular item, so a tab does not open on
        // one that an earlier test chose.
        vg::CostumeScreen::showThisCostume = -1;
        vg::ThemeScreen::showThisTheme = -1;
        vg::VehicleScreen::showThisVehicle = -1;
        vg::StartScreen::quickStart = false;
        CustomizationManager::exiting = false;
    }
    void TearDown() override {
        CustomizationManager::exiting = false;
        Store::TearDown();
    }
};

}  // namespace

TEST_F(PackPlaces, TheCustomizationScenesPackScreenOpensByIdClosesOnBackBeforeTheTabsAndShowsABoughtPack) {
    Start();
    // Set before the load, because the scene reads it to choose its first tab.
    CustomizationManager::openTo = CustomizationManager::State::Vehicles;
    engine::SceneManager::LoadScene("Customization");
    world.Step(3);
    auto* manager = CustomizationManager::instance.Get();
    ASSERT_TRUE(manager);
    vg::AllPacksScreen* all = vg::AllPacksScreen::instance.Get();
    ASSERT_TRUE(all) << "the scene holds the pack screens";
    vg::PackScreen* screen = all->Screen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->Owner().ActiveSelf());
    ASSERT_TRUE(screen->Owner().Parent()->FindChild("VehicleScreen")) << "beside the garage tabs";

    // The handler is how other parts of the game open a pack by id alone, so it must be filled
    // once the scene is up.
    ASSERT_TRUE(vg::AllPacksScreen::handleOpenPack);
    vg::AllPacksScreen::handleOpenPack("pack.rocketroad");  // a pack notification or link
    ASSERT_TRUE(screen->Owner().ActiveSelf());
    EXPECT_EQ(screen->TilesShown(), 3u);
    kit.PressKey(engine::KeyCode::DownArrow);  // the keyboard is the controller
    kit.PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(screen->Owner().ActiveSelf()) << "BACK closes the pack screen";
    // The extra steps give a press that was wrongly passed on the time to reach the garage, so the
    // check below means something.
    world.Step(2);
    EXPECT_FALSE(CustomizationManager::exiting) << "and only the pack screen";

    // Bought from the pack screen, with the garage behind it.
    int sports = vg::VehicleInfoSet::Instance()->GetIndex("car.sports");
    all->GoToPack("pack.rocketroad");
    // The buy button appears only after the store has answered, so the purchase has to wait for
    // it.
    ASSERT_TRUE(RunUntil([&] { return screen->BuyShown(); }));
    screen->OnBuy();
    ASSERT_TRUE(RunUntil([&] { return screen->StatusText() == vg::Translation::Get("iap.purchasesuccessful"); }));
    EXPECT_TRUE(GameData::GetVehicleAvailable(sports));
    ASSERT_TRUE(Settled());

    // Escape ends keyboard navigation, so each BACK starts with an arrow.
    kit.PressKey(engine::KeyCode::DownArrow);
    kit.PressKey(engine::KeyCode::Escape);
    world.Step(2);
    EXPECT_FALSE(screen->Owner().ActiveSelf());
    EXPECT_FALSE(CustomizationManager::exiting);
    kit.PressKey(engine::KeyCode::DownArrow);
    kit.PressKey(engine::KeyCode::Escape);
    world.Step(2);
    // The same two keys as before now leave the garage, which shows that the earlier presses were
    // really taken by the open pack screen.
    EXPECT_TRUE(CustomizationManager::exiting) << "with the pack screen closed, BACK leaves the garage";
}

TEST_F(PackPlaces, TheShopsPackTabOpensThePackScreenBesideItAndBackClosesItBeforeTheShop) {
    Start();
    // The shop, HUD and game managers hold static state that the fixture does not touch, so this
    // test clears it before the load and again at its end. The flags below must follow the reset,
    // and the scene is loaded after them.
    vg::ShopManager::ResetForTests();
    vg::HUDManager::ResetForTests();
    vg::GameManager::ResetForTests();
    vg::GameManager::gameLoaded = true;
    vg::ShopManager::state = vg::ShopManager::State::Vehicles;
    engine::SceneManager::LoadScene(vg::GameManager::SHOP_SCENE);
    world.Step(3);
    vg::ShopManager* shop = vg::ShopManager::instance.Get();
    ASSERT_TRUE(shop);
    vg::PackShopUI* tab = shop->packShop.Get();
    ASSERT_TRUE(tab);
    tab->Owner().SetActive(true);  // no shop state opens the pack tab yet
    // The tab needs to run after being activated before it has a selected pack, which
    // LoadPackDetails then opens.
    world.Step(2);
    vg::AllPacksScreen* all = vg::AllPacksScreen::instance.Get();
    ASSERT_TRUE(all) << "the shop panel holds the pack screens";
    ASSERT_TRUE(tab->SelectedPack());
    tab->LoadPackDetails();
    vg::PackScreen* screen = all->Screen();
    ASSERT_TRUE(screen && screen->Owner().ActiveSelf());
    EXPECT_EQ(screen->currentPack.productId, tab->SelectedPack()->productId);
    // Waiting for the buy button means BACK is tried on a screen that is fully up, not on one
    // still loading.
    ASSERT_TRUE(RunUntil([&] { return screen->BuyShown(); }));

    kit.PressKey(engine::KeyCode::DownArrow);
    kit.PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(screen->Owner().ActiveSelf());
    world.Step(2);
    EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::ShopPanel) << "the shop stays";
    vg::ShopManager::ResetForTests();
    vg::HUDManager::ResetForTests();
    vg::GameManager::ResetForTests();
}

namespace {

// The texts of a garage tab's shown info notes, with their objects.
std::vector<std::pair<std::string, engine::SceneObject*>> ShownNotes(vg::TabSelectionScreen& tab) {
    std::vector<std::pair<std::string, engine::SceneObject*>> notes;
    engine::SceneObject* info = tab.Owner().FindChild("Info");
    // A missing or hidden Info object simply means no notes, so callers get an empty list.
    if (!info || !info->ActiveSelf()) return notes;
    for (size_t i = 0; i < info->ChildCount(); ++i) {
        engine::SceneObject* note = info->Child(i);
        // Child order is kept, and the caller relies on it to tell that the pack's note comes
        // last. The object goes along with its text so that it can be tapped.
        if (note->ActiveSelf()) notes.emplace_back(engine::ui::UiTestKit::ReadText(*note->FindChild("Text")), note);
    }
    return notes;
}

}  // namespace

TEST_F(PackPlaces, ALockedGarageVehicleNamesTheFirstPackOnOfferHoldingItAndItsNoteOpensThatPack) {
    // A downloaded pack also holds the sports car; downloaded packs come before the packaged ones.
    vg::PurchasePacks::Clear();
    vg::PurchasePacks::Pack duo;
    duo.productId = "pack.sportsduo";
    // The test pack borrows the title of another one, so the expected note can be built from a
    // translation that exists.
    duo.titleKey = "pack.moonrun.title";
    duo.productIDs = {"car.sports", "car.bike"};
    ASSERT_TRUE(vg::PurchasePacks::AddPack(duo));
    // Must come after AddPack: the order of the list decides which pack is named first, and
    // car.sports is in this pack and in pack.rocketroad.
    vg::PurchasePacks::LoadAllFromResources();
    Start();
    auto vehicles = vg::VehicleInfoSet::Instance();
    int sports = vehicles->GetIndex("car.sports"), pickup = vehicles->GetIndex("car.pickup");
    GameData::SetVehicleUnlocked(pickup);  // the first bundle's set is listed
    // Makes the tab open on the locked sports car; like openTo, it has to be set before the scene
    // loads.
    vg::VehicleScreen::showThisVehicle = sports;
    CustomizationManager::openTo = CustomizationManager::State::Vehicles;
    engine::SceneManager::LoadScene("Customization");
    world.Step(3);
    vg::VehicleScreen& tab = *CustomizationManager::instance->vehicleScreen;
    vg::AllPacksScreen* all = vg::AllPacksScreen::instance.Get();
    ASSERT_TRUE(all && all->Screen());
    ASSERT_EQ(tab.currentVehicle()->index, sports);

    EXPECT_EQ(tab.CurrentPackID(), "pack.sportsduo") << "the first pack on offer that holds it";
    std::string note = vg::Translation::Format("garage.inpack", vg::Translation::Get("pack.moonrun.title"));
    auto notes = ShownNotes(tab);
    auto it = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.first == note; });
    // Has to stop the test on failure, because the iterator is compared and its object tapped
    // below.
    ASSERT_NE(it, notes.end()) << "a note names the pack";
    EXPECT_EQ(it, notes.end() - 1) << "after the vehicle's own notes";
    kit.Tap(*it->second);
    ASSERT_TRUE(all->Screen()->Owner().ActiveSelf()) << "tapping the note opens the pack";
    EXPECT_EQ(all->Screen()->currentPack.productId, "pack.sportsduo");
    // Closed here so that a later check can show that GoToPack without a pack leaves it closed.
    all->Screen()->CloseScreen();

    // An owned vehicle offers no pack, even one it belongs to.
    tab.ChangeSet(tab.SetIndex(), 0);
    ASSERT_EQ(tab.currentVehicle()->index, pickup);
    EXPECT_EQ(tab.CurrentPackID(), "");
    for (const auto& n : ShownNotes(tab)) EXPECT_EQ(n.first.find(vg::Translation::Get("pack.demolitioncrew.title")), std::string::npos);
    // With an empty pack id this must return quietly instead of opening the screen on no pack.
    tab.GoToPack();
    EXPECT_FALSE(all->Screen()->Owner().ActiveSelf()) << "without a pack the action does nothing";

    // Bought in a pack the store sells: the note goes with the lock.
    tab.ChangeSet(tab.SetIndex(), 1);
    ASSERT_EQ(tab.currentVehicle()->index, sports);
    EXPECT_EQ(tab.CurrentPackID(), "pack.sportsduo");
    // The tab names pack.sportsduo, but the car is bought through another pack. The note depends
    // on whether the vehicle is owned, not on which pack brought it.
    all->GoToPack("pack.rocketroad");
    ASSERT_TRUE(RunUntil([&] { return all->Screen()->BuyShown(); }));
    all->Screen()->OnBuy();
    ASSERT_TRUE(RunUntil([&] { return GameData::GetVehicleAvailable(sports); }));
    ASSERT_TRUE(Settled());
    // The tab rebuilds its notes while the world runs, so it gets two steps before they are read
    // again.
    world.Step(2);
    EXPECT_EQ(tab.CurrentPackID(), "");
    for (const auto& n : ShownNotes(tab)) EXPECT_NE(n.first, note);
}
