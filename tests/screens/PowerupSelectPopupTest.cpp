// The power-up popup through its real layout: the state each entry shows, equipping for the next
// run, the coin purchase that refuses a short balance, and the report on close.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/EconomyFixture.h"
#include "data/ShopItemDataSet.h"
#include "engine/ui/UiTestKit.h"
#include "run/AudioManager.h"
#include "run/VehicleAbilityManager.h"
#include "screens/hub/PowerupSelectPopup.h"

using engine::ui::UiTestKit;
using vg::GameData;
using vg::PowerupSelectPopup;

namespace {

// Wakes the packaged popup over a test economy, then works it by taps and direct calls and reads
// the outcome from the shown states and the GameData totals. Entries go by index: 0 is armour and
// 1 is the head start. Equipping is recorded in the static iapItemTimes, so those times are
// cleared before and after each test.
struct PowerupPopup : vgtest::Economy {
    UiTestKit kit{world};
    PowerupSelectPopup* popup = nullptr;
    void SetUp() override {
        Economy::SetUp();
        world.Create("Global").AddComponent<vg::Global>();
        vg::VehicleAbilityManager::iapItemTimes = {};
        auto& canvas = kit.CreateCanvas("Canvas");
        engine::SceneObject& root = world.Instantiate("Gruvel/Screens/PowerupSelectPopup", &canvas);
        root.SetActive(true);  // wakes it, as the screen holding it does
        world.Step();
        popup = root.GetComponent<PowerupSelectPopup>();
        ASSERT_TRUE(popup);
    }
    void TearDown() override {
        vg::VehicleAbilityManager::iapItemTimes = {};
        Economy::TearDown();
    }
};

TEST_F(PowerupPopup, EachEntryShowsGetMoreUseOrEquippedAndUseEquipsOneForTheNextRun) {
    GameData::AddArmorFromPurchases(2);
    popup->Show();
    world.Step();
    // ShownState gives 0 for get more, 1 for use, 2 for equipped and -1 when the entry offers
    // nothing.
    EXPECT_EQ(popup->ShownState(0), 1) << "armour held: use";
    EXPECT_EQ(popup->ShownState(1), 0) << "no head start: get more";
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(popup->Owner(), "Panel/Items/Armor/Icon/Count/Text")), "x2");

    int added = 0;
    // Keep sub in scope: it holds the subscription that counts the events.
    auto sub = popup->onPowerupAdded.Subscribe([&] { ++added; });
    kit.Tap(UiTestKit::Find(popup->Owner(), "Panel/Items/Armor/Options/Use"));
    EXPECT_TRUE(vg::VehicleAbilityManager::IsIAPReady(vg::Vehicle::Armor));
    EXPECT_EQ(popup->ShownState(0), 2);
    // Equipping takes the item out of the stock at once: 2 held - 1 equipped = 1.
    EXPECT_EQ(popup->GetPowerupTotal(0), 1) << "one of the two is equipped";
    EXPECT_EQ(added, 1);

    popup->shopEnabled = false;
    // The popup is closed and shown again so that its entries are worked out anew with the shop
    // off.
    popup->Exit();
    popup->Show();
    world.Step();
    EXPECT_EQ(popup->ShownState(1), -1) << "shop off and none held: nothing to press";
    popup->EquipPowerup(1);  // nothing held: nothing happens
    EXPECT_EQ(GameData::HasFreeHeadStart(), 0);
}

TEST_F(PowerupPopup, BuyingWithCoinsRefusesAShortBalance) {
    // Taken from the shop data, so the test holds whatever the price is set to.
    int cost = vg::ShopItemDataSet::instance()->powerupStandardCost;
    // Sets the balance directly to one coin below the price, the largest amount that must still be
    // refused.
    G().coinsByPresent = cost - 1;
    // The counter is static and may already hold plays from earlier, so the test compares it with
    // this starting value.
    int errors = vg::AudioManager::played[static_cast<int>(vg::AudioManager::SoundType::UI_Error)];
    EXPECT_FALSE(popup->BuyPowerup(0));
    EXPECT_EQ(GameData::GetTotalCoinCount(), cost - 1) << "nothing charged";
    EXPECT_EQ(GameData::GetTotalArmorCount(), 0);
    EXPECT_EQ(vg::AudioManager::played[static_cast<int>(vg::AudioManager::SoundType::UI_Error)], errors + 1);

    // Exactly the price is enough, and it leaves a balance of 0.
    G().coinsByPresent = cost;
    EXPECT_TRUE(popup->BuyPowerup(0));
    EXPECT_EQ(GameData::GetTotalCoinCount(), 0);
    EXPECT_EQ(GameData::GetTotalArmorCount(), 1);
}

TEST_F(PowerupPopup, AVideoRewardAddsOneOnlyForAnAmountAboveZero) {
    // An amount of 0 means no reward was earned, so the stock stays as it was even though the name
    // is a known one.
    popup->OnAdWatched("HeadStartPrizeReward", 0);
    EXPECT_EQ(GameData::GetTotalHeadstartCount(), 0);
    popup->OnAdWatched("HeadStartPrizeReward", 1);
    EXPECT_EQ(GameData::GetTotalHeadstartCount(), 1);
    // A reward name the popup does not know must not fall through to another power-up; the sum
    // covers armour and hourglass in one check.
    popup->OnAdWatched("SomethingElse", 1);
    EXPECT_EQ(GameData::GetTotalArmorCount() + GameData::GetTotalHourglassCount(), 0);
}

}  // namespace
