// The one coin purchase of the vehicle and costume tabs, on a fresh profile: what a purchase
// spends, unlocks, pays and selects, and that a short balance or an item the player has already
// changes nothing.
#include <gtest/gtest.h>

#include "data/CostumeItemInfo.h"
#include "data/EconomyFixture.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "store/CoinPurchase.h"

namespace {

using vg::CoinPurchaseResult;
using vg::GameData;

// Buys vehicles and costumes with coins on a fresh profile and compares balance, ownership and
// selection before and after. The items come from the real catalogue, so prices are read from it
// and not written into the tests. SetCoins brings the balance to an exact figure first, which puts
// a purchase one coin short or just within reach.
struct CoinPurchase : vgtest::Economy {
    // Moves the balance by the difference, through the game's own earning and spending calls: from
    // 700 to 500 it spends 200, and an equal balance is left alone.
    static void SetCoins(int coins) {
        int now = GameData::GetTotalCoinCount();
        if (coins > now) GameData::AddCoinsByAd(coins - now);
        else if (coins < now) GameData::SpendCoinsOnProduct(now - coins);
    }
    // A catalogue vehicle the new player may not use yet, with a coin price.
    static const vg::VehicleInfo* LockedVehicle() {
        for (const vg::VehicleInfo& v : vg::VehicleInfoSet::Instance()->data)
            if (!GameData::GetVehicleAvailable(v.index) && v.GetCoinsCost() > 0) return &v;
        return nullptr;
    }
    // Finds the first priced costume the player lacks that does or does not bring a vehicle, as
    // asked. Null means the catalogue has none, which the test treats as a reason to move on.
    static const vg::CostumeItemInfo* LockedCostume(bool withVehicle) {
        for (const vg::CostumeItemInfo& c : vg::CostumeInfoSet::Instance()->data)
            if (!GameData::GetCostumeAvailable(c.index) && c.GetCoinsCost() > 0 && (c.bundledVehicle() != nullptr) == withVehicle)
                return &c;
        return nullptr;
    }
};

TEST_F(CoinPurchase, AVehicleIsPaidUnlockedDrivenAndPaysItsBonusOnlyWhenTheCoinsAreThere) {
    const vg::VehicleInfo* v = LockedVehicle();
    ASSERT_NE(v, nullptr);
    const int cost = v->GetCoinsCost();
    struct Case {
        int coins;
        CoinPurchaseResult result;
    } cases[] = {{cost - 1, CoinPurchaseResult::NotEnoughCoins}, {cost, CoinPurchaseResult::Bought},
                 {cost + 500, CoinPurchaseResult::AlreadyOwned}};
    // The cases share one profile and must run in this order, as the third depends on the second's
    // purchase. With a cost of 1000 and a bonus of 50, 999 coins are refused, 1000 leave 50, and
    // 1500 stay untouched because the vehicle is already owned.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        SetCoins(c.coins);
        bool had = GameData::GetVehicleAvailable(v->index);
        int driven = GameData::GetVehicle();
        EXPECT_EQ(vg::BuyVehicleWithCoins(*v), c.result);
        if (c.result == CoinPurchaseResult::Bought) {
            EXPECT_EQ(GameData::GetTotalCoinCount(), c.coins - cost + v->bonusCoins);
            EXPECT_TRUE(GameData::GetVehicleUnlocked(v->index));
            EXPECT_EQ(GameData::GetVehicle(), v->index) << "a bought vehicle is driven next";
        } else {
            EXPECT_EQ(GameData::GetTotalCoinCount(), c.coins) << "nothing spent";
            EXPECT_EQ(GameData::GetVehicleAvailable(v->index), had);
            EXPECT_EQ(GameData::GetVehicle(), driven);
        }
    }
}

TEST_F(CoinPurchase, ACostumeIsPaidUnlockedAndWornByItsDriverAndOneWithAVehicleUnlocksTheVehicle) {
    for (bool withVehicle : {false, true}) {
        SCOPED_TRACE(withVehicle ? "with a vehicle" : "on its own");
        const vg::CostumeItemInfo* c = LockedCostume(withVehicle);
        if (!c) continue;  // the catalogue has none of this kind
        const int cost = c->GetCoinsCost();
        SetCoins(cost - 1);
        EXPECT_EQ(vg::BuyCostumeWithCoins(*c), CoinPurchaseResult::NotEnoughCoins);
        EXPECT_FALSE(GameData::GetCostumeAvailable(c->index));
        SetCoins(cost + 10);
        EXPECT_EQ(vg::BuyCostumeWithCoins(*c), CoinPurchaseResult::Bought);
        // Exactly the 10 spare coins remain in both passes, so a vehicle that comes with a costume
        // pays no bonus coins here.
        EXPECT_EQ(GameData::GetTotalCoinCount(), 10);
        EXPECT_TRUE(GameData::GetCostumeAvailable(c->index));
        if (withVehicle) { EXPECT_TRUE(GameData::GetVehicleUnlocked(c->bundledVehicle()->index)); }
        EXPECT_EQ(GameData::GetDriver(), c->driver);
        EXPECT_EQ(GameData::GetCostume(c->driver), c->index);
        EXPECT_EQ(vg::BuyCostumeWithCoins(*c), CoinPurchaseResult::AlreadyOwned);
        EXPECT_EQ(GameData::GetTotalCoinCount(), 10) << "a costume the player has costs nothing";
    }
}

}  // namespace
