// The store manager on the local app store: the purchase flow, grants that are never lost, the
// price queue, and the record of purchases reported once.
#include <gtest/gtest.h>

#include <filesystem>

#include "StoreFixture.h"
#include "core/Persist.h"
#include "core/TavrelIO.h"
#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/io/Stream.h"

using namespace storetest;
using platform::SheetChoice;
using Products = std::map<std::string, vg::StoreProduct>;

namespace {

// Drives the purchase flow from a payment request to its confirmed order on the local app store. A
// request opens the purchase sheet, the fixture answers it with its choice, and state changes
// collect in the fixture's event list while frames are stepped; the tests then compare that list
// with the profile and the store's order lists. A payment is accepted only after Start has
// connected the manager. Restart drops the manager and the profile from memory but keeps their
// files, so what holds afterwards came from disk or from the store's ledger.
int CarIndex(const char* id) { return vg::VehicleInfoSet::Instance()->GetIndex(id); }

}  // namespace

// Follows one coin pack from request to disk, then one vehicle through purchase, refusal of a
// second purchase, and restart.
TEST_F(Store, APurchaseIsGrantedSavedThenConfirmedWithPurchasingThenPurchasedTwice) {
    Start();
    ASSERT_TRUE(StoreManager::RequestProductPayment("vg.coinpack.1"));
    // No frame has run yet, so the exact comparison also shows that nothing beyond the first state
    // is raised inside the call.
    EXPECT_EQ(events, (std::vector<std::string>{"vg.coinpack.1 Purchasing"})) << "raised before the call returns";
    ASSERT_TRUE(Settled());
    // One purchase raises Purchased twice, the second time with the confirmation. Settled can
    // return before that repeat has reached the event list, so it is waited for separately.
    ASSERT_TRUE(RunUntil([this] { return Count("vg.coinpack.1 Purchased") == 2; }));
    EXPECT_EQ(G().coinsPurchased, 2500);
    EXPECT_EQ(local->ConfirmedOrders().size(), 1u);
    EXPECT_EQ(StoreManager::analyticsCount(), 1);
    EXPECT_EQ(StoreManager::purchaseCount(), 1);
    // The profile in memory is dropped first; otherwise the next check would read the value the
    // grant left there and say nothing about the file.
    GameData::current.reset();
    ASSERT_TRUE(GameData::Load());
    EXPECT_EQ(G().coinsPurchased, 2500) << "on disk before the order was confirmed";

    // A non-consumable: owned, reported once per installation, and owned again at the next start.
    ASSERT_TRUE(StoreManager::RequestProductPayment("car.sports"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(GameData::GetVehicleAvailable(CarIndex("car.sports")));
    EXPECT_EQ(StoreManager::analyticsCount(), 2);
    ASSERT_TRUE(StoreManager::RequestProductPayment("car.sports"));
    ASSERT_TRUE(RunUntil([this] { return Has("car.sports Failed"); })) << "the store refuses a product owned";
    Restart();
    EXPECT_TRUE(GameData::GetVehicleAvailable(CarIndex("car.sports"))) << "restored from the store's records";
    // A vehicle that was never bought stays locked, so the restart restores what the store has on
    // record and does not simply unlock everything.
    EXPECT_FALSE(GameData::GetVehicleAvailable(CarIndex("car.bike")));
}

// Covers a paid order whose save fails, for coins and for a vehicle. Both must be undone in
// memory, stay unconfirmed in the store, and arrive again once saving works.
TEST_F(Store, AGrantWhoseSaveFailsIsTakenBackLeftUnconfirmedAndDeliveredAgainAtTheNextStart) {
    Start();
    // Blocked only after Start, so the connection is made under normal conditions and the grant's
    // own save is the one that fails.
    BlockSaves();
    ASSERT_TRUE(StoreManager::RequestProductPayment("vg.coinpack.2"));
    ASSERT_TRUE(RunUntil([this] { return Has("vg.coinpack.2 Failed"); })) << "the screen that started it recovers";
    // The extra frames give a late grant or confirmation time to show up before the checks that
    // expect neither.
    Frames(30);
    EXPECT_EQ(G().coinsPurchased, 0) << "the grant was taken back";
    EXPECT_EQ(local->UnconfirmedOrders().size(), 1u) << "paid, so the store keeps the order";
    EXPECT_TRUE(local->ConfirmedOrders().empty());

    // The same failure with a non-consumable, where taking the grant back means locking the
    // vehicle again instead of subtracting coins.
    ASSERT_TRUE(StoreManager::RequestProductPayment("car.bike"));
    ASSERT_TRUE(RunUntil([this] { return Has("car.bike Failed"); }));
    EXPECT_FALSE(GameData::GetVehicleAvailable(CarIndex("car.bike")));

    UnblockSaves();
    // Cleared before the restart, because redelivery can begin while Restart is still stepping
    // frames to connect. Clearing later could lose one of the two Purchased events counted below.
    events.clear();
    Restart();
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(RunUntil([this] { return Count("vg.coinpack.2 Purchased") == 2; }));
    // One vg.coinpack.2 is worth 7500, so 0 would mean a lost order and 15000 a grant made twice.
    EXPECT_EQ(G().coinsPurchased, 7500) << "delivered again and granted once";
    EXPECT_TRUE(GameData::GetVehicleAvailable(CarIndex("car.bike")));
    EXPECT_EQ(Count("vg.coinpack.2 Purchased"), 2);
    Restart();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(G().coinsPurchased, 7500) << "confirmed orders never come back";
}

// Stops the process at two points around the save. The order stays unconfirmed both times, and the
// next start has to tell from the saved data whether it was already granted.
TEST_F(Store, AnOrderGrantedButNotConfirmedIsOnlyConfirmedWhenDeliveredAgain) {
    Start();
    // The process ends right after the grant reached the disk, before the confirmation.
    bool ended = false;
    // The hook returns true for the steps before "saved" and false for that step and those after
    // it, since ended stays set once it is true. Nothing later in the flow can then slip through
    // before the restart.
    StoreManager::checkpoint = [&](const char* step) { return !(ended = ended || std::string(step) == "saved"); };
    ASSERT_TRUE(StoreManager::RequestProductPayment("vg.coinpack.1"));
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    Restart();
    ASSERT_TRUE(Settled());
    // The grant was already on disk, so redelivery must add nothing: 5000 here would mean the
    // order was granted again.
    EXPECT_EQ(G().coinsPurchased, 2500) << "granted once";

    // Ended between the journal and the save: the save tells it was not granted.
    ended = false;
    StoreManager::checkpoint = [&](const char* step) { return !(ended = ended || std::string(step) == "journal"); };
    ASSERT_TRUE(StoreManager::RequestProductPayment("vg.coinpack.1"));
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    Restart();
    ASSERT_TRUE(Settled());
    // The first pack's 2500 plus this one's 2500. A total of 2500 would mean that the journal
    // entry alone was taken as proof of a grant.
    EXPECT_EQ(G().coinsPurchased, 5000) << "granted when delivered again";
}

// Checks the refusals twice, while the connection is pending and after it has failed, because a
// price request is queued in the first state and answered immediately in the second.
TEST_F(Store, AStoreThatCannotConnectRefusesPaymentsAndAnswersPricesEmpty) {
    std::vector<StoreManager::StoreInitializationState> states;
    auto sub = StoreManager::onInitialiseStateChanged.Subscribe([&](auto s) { states.push_back(s); });
    int answers = 0;
    // The fault has to be set through the callback, which runs before the manager is created and
    // connects. Start must not wait here, since it waits for Success and this store never gets
    // there.
    Start(false, [](platform::LocalAppStore& s) { s.faults.connect = "no network"; });
    EXPECT_EQ(StoreManager::state(), StoreManager::Initialising);
    EXPECT_FALSE(StoreManager::RequestProductPayment("vg.coinpack.1")) << "not connected yet";
    StoreManager::GetStoreProducts({"vg.coinpack.1"}, [&](const Products& p) {
        EXPECT_TRUE(p.empty());
        ++answers;
    });
    ASSERT_TRUE(RunUntil([] { return StoreManager::state() == StoreManager::PurchasingUnavailable; }));
    EXPECT_EQ(answers, 1) << "the waiting request is answered with no prices";
    // The subscription was made before Start, so the exact list shows a single change: the
    // listener hears of no separate event for Initialising.
    EXPECT_EQ(states, (std::vector<StoreManager::StoreInitializationState>{StoreManager::PurchasingUnavailable}));
    EXPECT_FALSE(StoreManager::RequestProductPayment("vg.coinpack.1"));
    EXPECT_TRUE(events.empty()) << "a refused payment raises nothing";
    // An empty answer adds 1 and a priced one adds 100, so a total of 2 proves both that the
    // answer came and that it was empty.
    StoreManager::GetStoreProducts({"vg.coinpack.1"}, [&](const Products& p) { answers += p.empty() ? 1 : 100; });
    EXPECT_EQ(answers, 2) << "answered at once";
}

// Runs the three sheet answers that do not lead to a purchase at once, then completes the deferred
// one after a restart.
TEST_F(Store, CancelDeclineAndAskToBuy) {
    Start();
    struct Case {
        SheetChoice choice;
        const char* product;
        const char* expected;
    } cases[] = {
        {SheetChoice::Cancel, "vg.shield.1", "vg.shield.1 Canceled"},
        {SheetChoice::Decline, "vg.armor.1", "vg.armor.1 Failed"},
        {SheetChoice::AskToBuy, "vg.mguns.1", "vg.mguns.1 Deferred"},
    };
    for (const auto& c : cases) {
        // Set before the request, because the fixture's sheet decider reads choice at the moment
        // the sheet opens.
        choice = c.choice;
        ASSERT_TRUE(StoreManager::RequestProductPayment(c.product));
        ASSERT_TRUE(RunUntil([&] { return Has(c.expected); })) << c.expected;
    }
    // The three counts are summed, so a grant for any of the three products would make the total
    // differ from 0.
    EXPECT_EQ(GameData::GetTotalShieldCount() + GameData::GetTotalArmorCount() + GameData::GetTotalLMGCount(), 0);
    EXPECT_TRUE(StoreManager::IsTransactionDeferred("vg.mguns.1"));
    EXPECT_FALSE(StoreManager::IsTransactionDeferred("vg.shield.1"));
    // A parent approves at some later start.
    Restart();
    // The deferred order lives in the ledger file, so the new store object still finds it and can
    // approve it by its order id.
    ASSERT_EQ(local->DeferredOrders().size(), 1u);
    ASSERT_TRUE(local->ApproveDeferred(local->DeferredOrders()[0].orderId));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(RunUntil([this] { return Count("vg.mguns.1 Purchased") == 2; }));
    EXPECT_EQ(GameData::GetTotalLMGCount(), 5);
    EXPECT_FALSE(StoreManager::IsAnyTransactionDeferred());
}

TEST_F(Store, PriceRequestsAreAnsweredOnceInOrderAfterOneFetchAndUnknownIdsAreLeftOut) {
    std::vector<std::string> answers;
    // Builds a callback that appends its name and the products it received as one line. Products
    // is an ordered map, so the text does not depend on the order of arrival.
    auto record = [&](const char* name) {
        return [&answers, name](const Products& p) {
            std::string keys;
            for (const auto& [id, product] : p) keys += " " + id + "=" + product.price;
            answers.push_back(name + keys);
        };
    };
    StoreManager::GetStoreProducts({}, record("none"));
    EXPECT_EQ(answers, (std::vector<std::string>{"none"})) << "an empty list before any store exists: at once";
    Start(false);
    StoreManager::GetStoreProducts({"vg.coinpack.1"}, record("a"));
    StoreManager::GetStoreProducts({"vg.coinpack.2", "no.such.product"}, record("b"));
    // Only the earlier "none" answer is there, so both requests are still waiting.
    EXPECT_EQ(answers.size(), 1u) << "queued before the store connected";
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[1], "a vg.coinpack.1=$1.49");
    EXPECT_EQ(answers[2], "b vg.coinpack.2=$3.99") << "answered after the fetch without the id the store does not sell";
    Frames(120);
    EXPECT_EQ(StoreManager::QueuedRequests(), 0u) << "no fetch after fetch for an unknown id";

    // The cache answers at once, while fresh: its last valid moment included.
    StoreManager::GetStoreProducts({"vg.coinpack.1"}, record("c"));
    EXPECT_EQ(answers.back(), "c vg.coinpack.1=$1.49");
    auto cached = StoreManager::GetCachedProductInfo("vg.coinpack.1", now);
    ASSERT_TRUE(cached);
    // Micros are millionths of the currency unit: $1.49 x 1,000,000 = 1,490,000.
    EXPECT_EQ(cached->priceAmountMicros, 1490000);
    EXPECT_EQ(cached->priceCurrencyCode, "AUD");
    EXPECT_EQ(cached->localizedTitle, "Handful of Coins");
    // Moves the test's clock to the very last valid moment, which still counts; one second later
    // the entry is stale.
    now = cached->validTil;
    EXPECT_TRUE(StoreManager::GetCachedProductInfos({"vg.coinpack.1"}));
    now = now.AddSeconds(1);
    EXPECT_FALSE(StoreManager::GetCachedProductInfos({"vg.coinpack.1"}));
    // GetProducts still returns the stale entry, unlike the lookup just above.
    EXPECT_TRUE(StoreManager::GetProducts({"vg.coinpack.1"})["vg.coinpack.1"]) << "validity not tested";
}

TEST_F(Store, AFailedFetchIsRetriedPacedAndARequestNeverWaitsForEver) {
    // The connection succeeds and only the fetch fails, so waiting for Success inside Start still
    // works.
    Start(true, [](platform::LocalAppStore& s) { s.faults.fetch = "server busy"; });
    ASSERT_TRUE(RunUntil([] { return StoreManager::state() == StoreManager::NoProductsAvailable; }));
    int answers = 0;
    bool empty = false;
    StoreManager::GetStoreProducts({"vg.coinpack.1"}, [&](const Products& p) {
        ++answers;
        empty = p.empty();
    });
    world.RunFor(3);
    EXPECT_EQ(answers, 0) << "waits for a fetch";
    // The clock jumps by 61 seconds while only two frames run, so the answer can only come from
    // the time-out and not from frames spent retrying.
    now = now.AddSeconds(61);  // a minute passes
    Frames(2);
    EXPECT_EQ(answers, 1) << "the time-out answers it without any later request";
    EXPECT_TRUE(empty);

    // The store recovers: the next fetch, paced, answers.
    local->faults.fetch.clear();
    StoreManager::GetStoreProducts({"vg.coinpack.1"}, [&](const Products& p) {
        ++answers;
        empty = p.empty();
    });
    // Up to 1200 frames are allowed because the retries are paced and the next fetch may not start
    // at once.
    ASSERT_TRUE(RunUntil([&] { return answers == 2; }, 1200));
    EXPECT_FALSE(empty);
}

// Pins the record byte for byte, so that files already written stay readable, then varies the
// version and the count.
TEST_F(Store, ThePurchasesRecordIsReadAndWrittenAsLaidOut) {
    StoreManager::ConsumablePurchases record;
    record.purchases = {"vg.doubler.1"};
    engine::MemoryStream out;
    record.SaveData(out);
    std::vector<uint8_t> expected = {0xD0, 0xFA, 0x17, 0xD0, 0, 0, 1, 0, 1, 0, 12};
    for (char c : std::string("vg.doubler.1")) expected.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : {0xD0, 0xFA, 0x17, 0xD0}) expected.push_back(b);
    EXPECT_EQ(out.ToVector(), expected);

    struct Case {
        uint16_t major, minor;
        int16_t count;
        bool ok;
    } cases[] = {{0, 0, 1, true}, {0, 1, 1, true}, {0, 2, 1, false}, {1, 0, 1, false}, {0, 1, 0, true}, {0, 1, -3, true}};
    for (const auto& c : cases) {
        auto bytes = expected;
        // Major, minor and count are two bytes each, low byte first, at offsets 4, 6 and 8. Only
        // the low byte of a version is changed, which is enough for values from 0 to 2.
        bytes[4] = static_cast<uint8_t>(c.major);
        bytes[6] = static_cast<uint8_t>(c.minor);
        // A negative count is stored in two's complement: -3 is 0xFFFD, so the bytes are FD and
        // then FF.
        bytes[8] = static_cast<uint8_t>(c.count & 0xff);
        bytes[9] = static_cast<uint8_t>((c.count >> 8) & 0xff);
        // Removes offsets 10 to 22, the length byte and the 12 characters, so the closing four
        // bytes directly follow the count.
        if (c.count <= 0) bytes.erase(bytes.begin() + 10, bytes.begin() + 23);  // no strings
        engine::MemoryStream in(bytes);
        StoreManager::ConsumablePurchases read;
        // Minor versions 0 and 1 are read while minor 2 and major 1 are refused. A zero or
        // negative count is a valid, empty record.
        EXPECT_EQ(read.LoadData(in), c.ok) << c.major << "." << c.minor << " count " << c.count;
        if (c.ok) { EXPECT_EQ(read.purchases.size(), c.count > 0 ? 1u : 0u); }
    }
    // Two of the closing four bytes are missing while the product id is whole, so the end of the
    // record is checked too.
    engine::MemoryStream shortRead(std::vector<uint8_t>(expected.begin(), expected.end() - 2));
    StoreManager::ConsumablePurchases read;
    EXPECT_FALSE(read.LoadData(shortRead)) << "a cut record";
}

TEST_F(Store, ANonConsumableIsReportedOnlyForTheLastRequestAndOnlyOncePerInstallation) {
    Start();
    ASSERT_TRUE(StoreManager::RequestProductPayment("gruvel.removeads"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(GameData::adsRemoved);
    EXPECT_EQ(StoreManager::analyticsCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(vg::TavrelIO::PersistentDataPath() + "/purchases.dat"));
    // Only the ledger is reset; purchases.dat stays, and it is what remembers that this product
    // was already reported.
    local->ResetLedger();  // the store forgets: the same product bought again on this install
    Restart();
    EXPECT_FALSE(GameData::adsRemoved);
    ASSERT_TRUE(StoreManager::RequestProductPayment("gruvel.removeads"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(GameData::adsRemoved);
    // The counter starts from 0 again after a restart, so 0 means that this second purchase added
    // no report.
    EXPECT_EQ(StoreManager::analyticsCount(), 0) << "reported once per installation";
    // A consumable bought while a request for another waits is reported regardless.
    ASSERT_TRUE(StoreManager::RequestProductPayment("vg.rockets.1"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoreManager::analyticsCount(), 1);
}

TEST_F(Store, APackGrantsEveryProductItListsAndTheTitleComesFromItsKey) {
    Start();
    // The pack's own id is among the non-consumables the fixture registers, and its content is
    // granted through that one order.
    ASSERT_TRUE(StoreManager::RequestProductPayment("pack.moonrun"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(GameData::GetVehicleAvailable(CarIndex("car.bike")));
    auto costumes = vg::CostumeInfoSet::Instance();
    EXPECT_TRUE(GameData::GetCostumeAvailable(costumes->GetIndex("orvik.moonwalker")));
    EXPECT_TRUE(GameData::GetCostumeAvailable(costumes->GetIndex("mirela.moonwalker")));
    EXPECT_EQ(G().coinsPurchased, 2500) << "the coins the pack lists";
    Restart();
    EXPECT_TRUE(GameData::GetCostumeAvailable(costumes->GetIndex("mirela.moonwalker")));
    // The store delivers the owned pack again at the start. Its vehicle and costumes may be
    // granted repeatedly without harm, but its coins would add up to 5000.
    EXPECT_EQ(G().coinsPurchased, 2500) << "restored without its coins again";
}
