// The play button with its equipped power-up slots and the upgrade badge, over a small layout of
// the paths the components look for and the packaged power-up popup.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/EconomyFixture.h"
#include "data/GameData.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiTestKit.h"
#include "run/VehicleAbilityManager.h"
#include "screens/hub/PlayEquipMenu.h"
#include "screens/hub/PowerupSelectPopup.h"

using engine::ui::UiTestKit;
using vg::VehicleAbilityManager;

namespace {

// Builds the object tree by name, adds PlayEquipMenu on top of it and then taps the buttons,
// checking which objects are active and whether the popup opened. Equipped power-ups live in the
// static VehicleAbilityManager::iapItemTimes, which is reset on both sides of a test so that
// nothing stays equipped for the next one. A test calls Initialize before using the menu, and
// Refresh after writing those times itself.
struct EquipMenu : vgtest::Economy {
    UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    vg::PowerupSelectPopup* popup = nullptr;
    vg::PlayEquipMenu* menu = nullptr;
    int plays = 0;

    void SetUp() override {
        Economy::SetUp();
        world.Create("Global").AddComponent<vg::Global>();
        VehicleAbilityManager::ResetForTests();
        canvas = &kit.CreateCanvas("Canvas");
        popup = world.Instantiate("Gruvel/Screens/PowerupSelectPopup", canvas).GetComponent<vg::PowerupSelectPopup>();
        ASSERT_TRUE(popup);
        // The popup starts closed, so PopupOpen can turn true only through something the test
        // does.
        popup->Owner().SetActive(false);
        auto& root = world.Create("PlayEquip", canvas);
        auto& slots = world.Create("Slots", &root);
        // The power-up slots are bare objects because only their active flag is checked; Empty and
        // Add have to be real buttons to take taps.
        for (const char* name : {"Armor", "HeadStart", "Hourglass"}) world.Create(name, &slots);
        kit.CreateButton("Empty", slots, {0, 0}, {80, 80});
        kit.CreateButton("Add", slots, {100, 0}, {80, 80});
        auto& play = world.Create("Play", &root);
        kit.CreateButton("Button", play, {0, -200}, {200, 80});
        // Added last, when the children it looks up by path already exist.
        menu = &root.AddComponent<vg::PlayEquipMenu>();
    }
    void TearDown() override {
        VehicleAbilityManager::ResetForTests();
        Economy::TearDown();
    }
    engine::SceneObject& At(const char* path) { return UiTestKit::Find(menu->Owner(), path); }
    bool PopupOpen() { return popup->Owner().ActiveSelf(); }
};

}  // namespace

TEST_F(EquipMenu, SlotsFollowTheEquippedPowerupsAndAddOpensThePopup) {
    // The callback counts presses of Play, and the last argument turns the shop on.
    menu->Initialize([this] { ++plays; }, popup, true);
    for (const char* slot : {"Slots/Armor", "Slots/HeadStart", "Slots/Hourglass"}) EXPECT_FALSE(At(slot).ActiveSelf()) << slot;
    EXPECT_TRUE(At("Slots/Add").ActiveSelf());
    kit.Tap(At("Play/Button"));
    EXPECT_EQ(plays, 1);
    kit.Tap(At("Slots/Empty"));
    EXPECT_TRUE(PopupOpen()) << "the empty slot opens the shop while Add shows";
    // Closed by hand, so that the later check on the empty slot starts from a closed popup.
    popup->Owner().SetActive(false);

    // A time above zero marks the power-up as equipped. Writing the array directly tells nobody,
    // so the slots change only with the Refresh that follows.
    VehicleAbilityManager::iapItemTimes[vg::Vehicle::Armor] = 10;
    menu->Refresh();
    EXPECT_TRUE(At("Slots/Armor").ActiveSelf());
    EXPECT_FALSE(At("Slots/HeadStart").ActiveSelf());
    // Every power-up equipped: nothing left to add, and the empty slot does nothing.
    VehicleAbilityManager::iapItemTimes[vg::Vehicle::HeadStart] = 10;
    VehicleAbilityManager::iapItemTimes[vg::Vehicle::Hourglass] = 10;
    menu->Refresh();
    EXPECT_FALSE(At("Slots/Add").ActiveSelf());
    kit.Tap(At("Slots/Empty"));
    EXPECT_FALSE(PopupOpen());
    menu->ShowPlayButton(false);
    EXPECT_FALSE(At("Play").ActiveSelf());
}

TEST_F(EquipMenu, WithTheShopOffAddIsHiddenAndTheSlotStillOpensThePopup) {
    // The play callback may be empty here, since Play is never tapped in this test.
    menu->Initialize({}, popup, false);
    // Initialize hands the shop flag on to the popup, which then hides its own offers.
    EXPECT_FALSE(popup->shopEnabled);
    // Add is hidden here because the shop is off, not because everything is equipped, so the empty
    // slot must keep working.
    EXPECT_FALSE(At("Slots/Add").ActiveSelf());
    kit.Tap(At("Slots/Empty"));
    EXPECT_TRUE(PopupOpen());
}

TEST_F(EquipMenu, TheUpgradeBadgeCountsHeldArmourMissilesAndHeadStarts) {
    auto& button = kit.CreateButton("Upgrade", *canvas, {300, 0}, {200, 80}).Owner();
    auto& badge = world.Create("New", &button);
    kit.CreateText("Count", badge, "", {40, 40});
    // Inactive while the component is added, so its popup is already set when the button is
    // switched on.
    button.SetActive(false);
    auto& upgrade = button.AddComponent<vg::UpgradeButton>();
    upgrade.popup = popup;
    button.SetActive(true);
    EXPECT_FALSE(badge.ActiveSelf()) << "nothing held";
    vg::GameData::AddArmorFromPurchases(2);
    vg::GameData::AddHeadstartFromPurchase(1);
    vg::GameData::AddRocketsFromPurchases(1);
    // The stock was changed through GameData alone; the popup's event is what tells the badge to
    // count again: 2 armour + 1 head start + 1 missile = 4.
    popup->onPowerupAdded.Raise();
    EXPECT_TRUE(badge.ActiveSelf());
    EXPECT_EQ(UiTestKit::ReadText(*badge.FindChild("Count")), "4");
}
