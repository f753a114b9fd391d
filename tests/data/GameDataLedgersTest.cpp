/*
 * Checks the arithmetic of GameData's ledgers: coins, power-ups and distances are kept as separate
 * amounts by source, and the totals are worked out from them on request. Most tests run a table of
 * cases through the same steps and compare both the single ledger and the total. The later ones go
 * through the shop, where an item's type, value and quantity decide which ledgers grow. They end
 * with purchases that must reach the disk, or leave no trace when they cannot.
 */
#include <filesystem>
#include <functional>
#include <limits>

#include "data/EconomyFixture.h"
#include "data/ShopItemDataSet.h"

using vg::GameData;
using Item = vg::ShopItemDataSet::ShopItemData;

namespace {
using Ledgers = vgtest::Economy;
}

TEST_F(Ledgers, EachCoinLedgerEarnsAndSpendsIntoTheOneBalance) {
    // One way of gaining coins. The pointer to member picks the ledger in the current record that
    // the change must land in, so coins booked under the wrong source fail even when the balance
    // is right.
    struct Case {
        const char* name;
        std::function<void()> change;
        int32_t GameData::*ledger;
        int balance;  // after the change, from a balance of 0
        bool earns;   // counts towards the coin achievements
    } cases[] = {
        {"ad", [] { GameData::AddCoinsByAd(30); }, &GameData::coinsByAd, 30, true},
        {"present", [] { GameData::AddPresentCoins(30); }, &GameData::coinsByPresent, 30, true},
        {"mission", [] { GameData::AddMissionCoins(30); }, &GameData::coinsByMission, 30, true},
        {"vehicle sold", [] { GameData::AddCoinsByCoinsForCars(30); }, &GameData::coinsfromcarsforcoins, 30, false},
        {"milestone", [] { GameData::AddMilestoneCoins(30); }, &GameData::coinsFromMilestones, 30, true},
        {"coin pack", [] { GameData::AddCoinsByPurchase(30); }, &GameData::coinsPurchased, 30, true},
    };
    for (const Case& c : cases) {
        // Called by hand to give each case a fresh profile. The framework makes its own calls
        // around the test as well, so SetUp runs twice before the first case and TearDown twice
        // after the last; both must tolerate that.
        SetUp();
        c.change();
        EXPECT_EQ(G().*c.ledger, 30) << c.name;
        EXPECT_EQ(GameData::GetTotalCoinCount(), c.balance) << c.name;
        // Coins from a sold vehicle can be spent but are not earnings, so that case expects 0 here
        // with a balance of 30.
        EXPECT_EQ(GameData::GetCoinEarnTotal(), c.earns ? 30 : 0) << c.name;
        EXPECT_TRUE(GameData::SpendCoinsOnPrize(10)) << c.name;
        EXPECT_TRUE(GameData::SpendCoinsOnProduct(15)) << c.name;
        EXPECT_EQ(GameData::GetTotalCoinCount(), 5) << c.name;
        // After 30 - 10 - 15 the balance is 5, so 6 is one coin too many. Neither refused spend
        // may touch the spent ledgers, which are checked below.
        EXPECT_FALSE(GameData::SpendCoinsOnPrize(6)) << c.name << ": more than the balance is refused";
        EXPECT_FALSE(GameData::SpendCoinsOnProduct(-100)) << c.name << ": a negative spend would earn";
        EXPECT_EQ(G().coinsSpentPrizes, 10) << c.name;
        EXPECT_EQ(G().coinsSpentProducts, 15) << c.name;
        EXPECT_EQ(GameData::GetTotalCoinCount(), 5) << c.name;
        TearDown();
    }
}

TEST_F(Ledgers, RunCoinsAndStoreBonusCountInTheBalanceButNotTheEarnings) {
    GameData::coinsCollected = 100;
    GameData::AddCoinsByAd(50);
    ASSERT_TRUE(GameData::SpendCoinsOnPrize(30));
    // 100 from the run, still in the static counter, plus 50 from the ad, less 30 spent.
    EXPECT_EQ(GameData::GetTotalCoinCount(), 120);
    GameData::ApplySessionStats();
    // The run's coins must be counted once, either in the static counter or in the record.
    // Counting both after the fold would give 220.
    EXPECT_EQ(GameData::GetTotalCoinCount(), 120) << "the run's coins move into the record";
    EXPECT_EQ(G().coinsCollectedTotal, 100);
    GameData::storeBonusCoins = 250;
    EXPECT_EQ(GameData::GetTotalCoinCount(), 370);
    // Earnings are the run's 100 and the ad's 50. Spending does not lower them and the store bonus
    // does not raise them.
    EXPECT_EQ(GameData::GetCoinEarnTotal(), 150);
}

TEST_F(Ledgers, ACoinIsWorthTheRemoteValueDoubledAndMultiplied) {
    // The basic coin is worth 5 here. The two flags each double it and the multiplier scales the
    // result, so with everything on a coin is worth 5 * 2 * 2 * 3 = 60.
    struct Case {
        bool doubler, bonus;
        int multiplier, value;
    } cases[] = {{false, false, 1, 5}, {true, false, 1, 10}, {false, true, 1, 10}, {true, true, 3, 60}, {false, false, 2, 10}};
    for (const Case& c : cases) {
        GameData::piggybankOwned = c.doubler;
        GameData::doubleCoinsBonus = c.bonus;
        // Set straight into the record, with no end time scheduled, since only the product matters
        // here. Each case sets all three factors, so nothing carries over from the one before.
        G().coinMultiplier = c.multiplier;
        GameData::coinsCollected = 0;
        GameData::AddCollectedCoin();
        EXPECT_EQ(GameData::GetCoinValue(), c.value);
        EXPECT_EQ(GameData::coinsCollected, c.value);
    }
}

TEST_F(Ledgers, PowerupsAreHeldAsUsedPlusEarnedPlusBought) {
    // The operations of one power-up. The kinds share a single profile without a reset between
    // them, so the opening check for 0 also shows that the kinds before it did not leak into this
    // one.
    struct Kind {
        const char* name;
        std::function<bool()> use;
        std::function<void(int)> milestone;  // empty: no milestone ledger
        std::function<void(int)> buy;
        std::function<int()> held;
    } kinds[] = {
        {"shield", GameData::SpendShield, GameData::AddShieldsFromMilstone, GameData::AddShieldsFromPurchases, GameData::GetTotalShieldCount},
        {"machine gun", GameData::SpendLMG, GameData::AddLMGsFromMilstone, GameData::AddLMGsFromPurchases, GameData::GetTotalLMGCount},
        {"missile", GameData::SpendRocket, GameData::AddRocketsFromMilstone, GameData::AddRocketsFromPurchases, GameData::GetTotalRocketCount},
        {"armour", GameData::SpendArmor, GameData::AddArmorFromMilstone, GameData::AddArmorFromPurchases, GameData::GetTotalArmorCount},
        {"slow time", GameData::SpendHourglass, {}, GameData::AddHourglassFromPurchase, GameData::GetTotalHourglassCount},
        {"head start", GameData::SpendHeadstart, {}, GameData::AddHeadstartFromPurchase, GameData::GetTotalHeadstartCount},
    };
    for (const Kind& k : kinds) {
        EXPECT_EQ(k.held(), 0) << k.name;
        EXPECT_FALSE(k.use()) << k.name << ": none held, nothing used";
        EXPECT_EQ(k.held(), 0) << k.name << ": never below zero";
        if (k.milestone) k.milestone(2);
        k.buy(3);
        // 2 from the milestone plus 3 bought, or just the 3 where there is no milestone ledger.
        // Exactly that many uses must succeed, and the next one must fail.
        int held = k.milestone ? 5 : 3;
        EXPECT_EQ(k.held(), held) << k.name;
        for (int i = 0; i < held; ++i) EXPECT_TRUE(k.use()) << k.name;
        EXPECT_FALSE(k.use()) << k.name;
        EXPECT_EQ(k.held(), 0) << k.name;
    }
    // Uses are stored as negative numbers, unlike the spent coins, so the number held is a plain
    // sum: -5 + 2 + 3 = 0 shields and -3 + 3 = 0 hourglasses.
    EXPECT_EQ(G().shieldsSpent, -5);
    EXPECT_EQ(G().hourglassSpent, -3);
}

TEST_F(Ledgers, DistancesAndTheirAppliedTwins) {
    G().travelledDistanceTotal = 1000;
    GameData::AddDistanceFromPurchase(200);
    GameData::AddDistanceFromReward(30);
    GameData::AddDistanceFromAds(4);
    // 1000 + 200 + 30 + 4: each source fills its own digit, so a missing or doubled one can be
    // read off the result. The base total leaves out the three extras.
    EXPECT_FLOAT_EQ(GameData::GetTravelledDistanceTotal(), 1234);
    EXPECT_FLOAT_EQ(GameData::GetBaseTravelledDistanceTotal(), 1000);
    GameData::AddAppliedTravelDistance(600);
    GameData::AddAppliedDistanceFromPurchase(100);
    GameData::AddAppliedDistanceFromReward(30);
    GameData::AddAppliedDistanceFromAds(1);
    // 600 + 100 + 30 + 1. The applied amounts are kept apart and do not reduce the travelled
    // total; the difference is taken by whoever needs it.
    EXPECT_FLOAT_EQ(GameData::GetAppliedDistanceTotal(), 731);
    EXPECT_FLOAT_EQ(GameData::GetTravelledDistanceTotal() - GameData::GetAppliedDistanceTotal(), 503)
        << "the progress the map has still to show";
}

TEST_F(Ledgers, UpgradeLevelsClampIntoTheTable) {
    // The two ends are handled differently. A negative level is stored as 0, while 30 is stored as
    // it is and only its multiplier stops at 1.0, the same as for level 23.
    struct Case {
        int level, stored;
        float multiplier;
    } cases[] = {{0, 0, 0.1f}, {8, 8, 0.75f}, {23, 23, 1.0f}, {30, 30, 1.0f}, {-4, 0, 0.1f}};
    for (const Case& c : cases) {
        GameData::SetPowerupUpgradeLevel(c.level);
        EXPECT_EQ(GameData::GetPowerupUpgradeLevel(), c.stored) << c.level;
        EXPECT_FLOAT_EQ(GameData::GetPowerupDurationMultiplier(), c.multiplier) << c.level;
    }
}

TEST_F(Ledgers, ShopItemsGrantByTypeAndPacksGrantEveryPart) {
    auto shop = vg::ShopItemDataSet::instance();
    ASSERT_TRUE(shop);
    // The amount granted is the item's value times the quantity, so three of lmg.5 give 15.
    struct Case {
        const char* product;
        int quantity;
        std::function<int()> granted;
        int expected;
    } cases[] = {
        {"coins.1200", 2, [] { return GameData::current->coinsPurchased; }, 2400},
        {"shield.5", 1, GameData::GetTotalShieldCount, 5},
        {"armor.16", 1, GameData::GetTotalArmorCount, 16},
        {"lmg.5", 3, GameData::GetTotalLMGCount, 15},
        {"missile.5", 1, GameData::GetTotalRocketCount, 5},
        {"miles.25000", 2, [] { return static_cast<int>(GameData::GetDistanceFromPurchase()); }, 50000},
        {"powerups.5", 1, GameData::GetTotalArmorCount, 5},
    };
    for (const Case& c : cases) {
        // Two of the cases read the armour total. Without a fresh profile the power-up pack would
        // show 16 + 5 = 21 instead of 5.
        SetUp();
        const Item* item = shop->GetItem(c.product);
        ASSERT_TRUE(item) << c.product;
        EXPECT_TRUE(GameData::AddShopItem(*item, c.quantity)) << c.product;
        EXPECT_EQ(c.granted(), c.expected) << c.product;
        TearDown();
    }
    EXPECT_FALSE(shop->GetItem("coins.unknown"));
    EXPECT_FALSE(GameData::ApplyConsumableShopItem(Item::NONE, 5));
    // A type and an amount do not say what a pack contains, so a pack can be granted only through
    // its item.
    EXPECT_FALSE(GameData::ApplyConsumableShopItem(Item::PACK, 5));
}

TEST_F(Ledgers, AGrantWhoseAmountOverflowsIsRefusedWhole) {
    Item big;
    big.type = Item::COINS;
    // 1073741824, the smallest value whose double no longer fits an int: twice that is 2147483648,
    // one above the maximum.
    big.value = std::numeric_limits<int>::max() / 2 + 1;
    EXPECT_FALSE(GameData::AddShopItem(big, 2));
    EXPECT_EQ(G().coinsPurchased, 0);
    Item pack;
    pack.type = Item::PACK;
    // The shields come first on purpose: granting part by part would hand them out before the
    // miles are found to overflow. The miles are 715827882 each, so four overflow and three make
    // 2147483646, which just fits.
    pack.packItems = {{Item::SHIELD, 2}, {Item::MILES, std::numeric_limits<int>::max() / 3}};
    EXPECT_FALSE(GameData::AddShopItem(pack, 4)) << "one part overflows";
    EXPECT_EQ(GameData::GetTotalShieldCount(), 0) << "so no part is granted";
    EXPECT_TRUE(GameData::AddShopItem(pack, 3));
    EXPECT_EQ(GameData::GetTotalShieldCount(), 6);
    Item worthless;
    worthless.type = Item::SHIELD;
    // No value was set on this item, and a grant that would give nothing is reported as a failure.
    EXPECT_FALSE(GameData::AddShopItem(worthless, 1));
}

TEST_F(Ledgers, ABoughtConsumableIsSavedAtOnceAndReported) {
    ASSERT_TRUE(GameData::ApplyConsumable("bundle.roadtrip", 3));
    // One bundle holds 2000 coins, 5 shields and 25000 miles, and each part is multiplied by the
    // quantity of 3.
    EXPECT_EQ(G().coinsPurchased, 6000);
    EXPECT_EQ(GameData::GetTotalShieldCount(), 15);
    EXPECT_FLOAT_EQ(GameData::GetDistanceFromPurchase(), 75000);
    EXPECT_EQ(vg::GruvelOffers::recordedPurchases, (std::vector<std::string>{"bundle.roadtrip"}));
    ASSERT_TRUE(GameData::ApplyConsumable("coins.400", 1));
    ASSERT_TRUE(GameData::ApplyConsumable("shield.16", 1));
    ASSERT_TRUE(GameData::ApplyConsumable("miles.75000", 1));
    ASSERT_TRUE(GameData::ApplyConsumable("powerups.16", 1));
    EXPECT_EQ(ResourceEvents(), (std::vector<std::string>{"GainResource-Coins CoinPack400 400",
                                                          "GainResource-Powerup ShieldPack16 16",
                                                          "GainResource-Distance DistanceBoost75000 75000",
                                                          "GainResource-Powerup MultiPack16 16"}))
        << "every grant reports its resources; the bundle (value 1) has no report of its own";
    // The test never calls Save itself, so whatever Load finds was written by ApplyConsumable.
    GameData::current.reset();
    ASSERT_TRUE(GameData::Load()) << "each grant is already on disk";
    EXPECT_EQ(G().coinsPurchased, 6400);
    // 15 from the bundles, 16 from the shield pack and 16 from the mixed pack.
    EXPECT_EQ(GameData::GetTotalShieldCount(), 15 + 16 + 16);
    EXPECT_FALSE(GameData::ApplyConsumable("nothing.here", 1));
}

TEST_F(Ledgers, AGrantThatCannotBeSavedIsTakenBackAndNotRecorded) {
    // A folder where the temporary file must go: the write fails.
    std::filesystem::create_directories(GameData::GetSaveGamePath() + "/savegame.tmp");
    // The bundle touches three ledgers, and all three must return to their old amounts. The
    // purchase record and the resource reports must stay empty too, so neither may go out ahead of
    // a successful save.
    EXPECT_FALSE(GameData::ApplyConsumable("bundle.roadtrip", 3));
    EXPECT_EQ(G().coinsPurchased, 0);
    EXPECT_EQ(GameData::GetTotalShieldCount(), 0);
    EXPECT_FLOAT_EQ(GameData::GetDistanceFromPurchase(), 0);
    EXPECT_TRUE(vg::GruvelOffers::recordedPurchases.empty());
    EXPECT_TRUE(ResourceEvents().empty());
}
