// A real-money purchase as a windowed game makes it: the platform's own screens (the purchase
// sheet) drawn over the game, the store manager on the platform's registered store, the shop
// tapped through its real layout. The sheet waits for the player however long it takes, and each
// of its answers comes back to the shop as the store's status line says it.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/ui/PlatformOverlay.h"
#include "store/IAPShopScreen.h"
#include "store/StoreFixture.h"

using namespace storetest;
using engine::ui::UiTestKit;

namespace {

struct PurchaseSheet : StoreScreens {
    PurchaseSheet() : StoreScreens({720, 1280}) {}
    void TearDown() override {
        platform::Services::Reset();
        StoreScreens::TearDown();
    }
    // The platform's store, registered as the game's outside store, with no one deciding for
    // the sheet: the store manager is left to find it by itself.
    void StartRegistered() {
        local = std::make_shared<platform::LocalAppStore>(platform::LocalAppStore::Options{LedgerPath(), ""});
        platform::Services::Set<platform::AppStore>(local);
        StoreManager::Create(&NonConsumables, &Consumables);
        ASSERT_TRUE(RunUntil([] { return StoreManager::state() == StoreManager::Success; }));
        platform::PlatformOverlay::Install();
    }
    static engine::SceneObject* SheetButton(const char* name) {
        auto* overlay = platform::PlatformOverlay::Instance();
        return overlay ? overlay->Root().Find(std::string("Sheet/Card/") + name) : nullptr;
    }
    static bool SheetShown() {
        auto* sheet = platform::PlatformOverlay::Instance()->Root().Find("Sheet");
        return sheet && sheet->ActiveInHierarchy();
    }
};

TEST_F(PurchaseSheet, TheShopWaitsOnTheSheetAndShowsWhatEachAnswerBecomes) {
    StartRegistered();
    EXPECT_EQ(StoreManager::appStore.get(), local.get()) << "the store manager buys through the registered store";
    auto& root = world.Instantiate("Gruvel/Screens/IAPShopScreen", canvas);
    auto* shop = root.GetComponent<vg::IAPShopScreen>();
    ASSERT_TRUE(shop);
    root.SetActive(true);
    ASSERT_TRUE(RunUntil([&] { return !shop->waitingForPricing; }));

    struct Case {
        const char* product;
        const char* answer;  // the sheet's button
        const char* status;  // what the shop then says
        bool owned;          // the product is then the player's
    };
    const Case cases[] = {
        {"gruvel.removeads", "Cancel", "iap.transactionfailed", false},
        {"gruvel.removeads", "Decline", "iap.transactionfailed", false},
        {"gruvel.removeads", "AskToBuy", "iap.transactiondeferred", false},
        {"vg.coinpack.1", "Buy", "iap.purchasesuccessful", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.answer);
        int coinsBefore = GameData::GetTotalCoinCount();
        engine::ui::Button* tile = shop->TileButton(c.product);
        ASSERT_NE(tile, nullptr);
        kit.Tap(tile->Owner());
        ASSERT_TRUE(RunUntil([] { return SheetShown(); }, 10));
        EXPECT_EQ(shop->StatusText(), T("iap.purchasing"));
        EXPECT_FALSE(shop->Interactable());

        // Far longer than the store's own answer when nobody is there to choose: still waiting.
        world.RunFor(5);
        ASSERT_TRUE(SheetShown());
        EXPECT_NE(local->Sheet(), nullptr);
        EXPECT_EQ(shop->StatusText(), T("iap.purchasing"));

        engine::SceneObject* answer = SheetButton(c.answer);
        ASSERT_NE(answer, nullptr);
        ASSERT_TRUE(answer->ActiveInHierarchy());
        kit.Tap(*answer);
        ASSERT_TRUE(RunUntil([&] { return shop->StatusText() == T(c.status); }, 200)) << shop->StatusText();
        EXPECT_FALSE(SheetShown());
        EXPECT_TRUE(shop->Interactable());
        ASSERT_TRUE(RunUntil([&] { return !shop->StatusShown(); }, 400)) << "the status line goes after a while";
        if (c.owned) {
            EXPECT_GT(GameData::GetTotalCoinCount(), coinsBefore);
        } else {
            EXPECT_EQ(GameData::GetTotalCoinCount(), coinsBefore);
            EXPECT_FALSE(StoreManager::PurchasedAnything());
        }
    }
}

}  // namespace
