/*
 * Takes the local store through connecting, fetching, buying, deferring and confirming, and
 * through reloading its ledger from disk. A purchase opens a sheet, the decider picks the choice,
 * and a bought order stays pending in the ledger until Confirm; a deferred one first waits for
 * ApproveDeferred or DeclineDeferred. StoreLog must be subscribed before Connect runs, and
 * purchases come after the connected notice. Outcomes arrive as notices in later frames, so the
 * tests step the world with RunUntil. Tests with their own ledgerPath build one store after
 * another on the same file to play a restart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformWorld.h"
#include "engine/io/Files.h"
#include "platform/Services.h"
#include "platform/store/LocalAppStore.h"

using namespace platform;

namespace {

// The third id is not in the store's own catalogue, so a fetch with this list reports 2 products
// and buying that id fails as ProductUnavailable.
const std::vector<ProductDefinition> kCatalogue = {
    {"coins.small", ProductKind::Consumable},
    {"noads", ProductKind::NonConsumable},
    {"not.in.store", ProductKind::NonConsumable},
};

// Records the store's notices as text, in arrival order.
struct StoreLog {
    std::vector<std::string> notices;
    // Whole orders are kept because the text holds only the product id, while Confirm needs the
    // order and the tests compare order ids.
    std::vector<Order> pending, deferred;
    std::vector<engine::Subscription> subs;
    explicit StoreLog(AppStore& s) {
        subs.push_back(s.onConnected.Subscribe([this] { notices.push_back("connected"); }));
        subs.push_back(s.onConnectFailed.Subscribe([this](const std::string& e) { notices.push_back("connectFailed " + e); }));
        subs.push_back(s.onProductsFetched.Subscribe([this](const std::vector<ProductMetadata>& p) {
            notices.push_back("fetched " + std::to_string(p.size()));
        }));
        // Reads the first cart entry, so an order must have at least one. The order is stored
        // before its text, so both are there once the handler ends.
        subs.push_back(s.onPurchasePending.Subscribe([this](const Order& o) {
            pending.push_back(o);
            notices.push_back("pending " + o.cart[0].product.id);
        }));
        subs.push_back(s.onPurchaseDeferred.Subscribe([this](const Order& o) {
            deferred.push_back(o);
            notices.push_back("deferred " + o.cart[0].product.id);
        }));
        subs.push_back(s.onPurchaseConfirmed.Subscribe([this](const Order& o) { notices.push_back("confirmed " + o.cart[0].product.id); }));
        // A declined purchase of noads becomes "failed noads PaymentDeclined", so one string
        // checks both product and reason.
        subs.push_back(s.onPurchaseFailed.Subscribe([this](const FailedOrder& f) {
            notices.push_back(std::string("failed ") + f.cart[0].product.id + " " + PurchaseFailureReasonName(f.reason));
        }));
        subs.push_back(s.onTransactionUpdate.Subscribe([this](TransactionState t, const std::string& id) {
            // Indexed by the value of the state, so the names must keep the order of
            // TransactionState, and a new state needs a name here.
            static const char* names[] = {"Purchasing", "Purchased", "Deferred", "Failed"};
            notices.push_back(std::string("tx ") + names[static_cast<int>(t)] + " " + id);
        }));
    }
    // Finds a notice from any earlier point in the log. To wait for a repeat, clear the log first
    // or count the stored orders.
    bool Has(const std::string& n) const { return std::find(notices.begin(), notices.end(), n) != notices.end(); }
};

// Needs a log already subscribed to this store and still without a "connected" entry, since an old
// entry would end the wait at once.
void Connect(tests::PlatformWorld& w, AppStore& store, StoreLog& log) {
    store.Connect(kCatalogue);
    ASSERT_EQ(store.Connection(), StoreConnection::Connecting);
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("connected"); }, 5));
}

}  // namespace

TEST(AppStore, BuyIsPendingUntilConfirmedWithTheTransactionStatesInOrder) {
    tests::PlatformWorld w;
    auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
    // An empty problem means that the catalogue and the ledger were read without complaint.
    EXPECT_EQ(store.Problem(), "");
    StoreLog log(store);
    Connect(w, store, log);
    // The sheet already shows the price although no product fetch was made in this test.
    store.SetSheetDecider([](const PurchaseSheetState& s) {
        EXPECT_EQ(s.product.localizedPriceString, "$0.99");
        return SheetChoice::Buy;
    });
    // Drops the connected notice so that the full comparison below starts with the purchase.
    log.notices.clear();
    store.Purchase("coins.small");
    EXPECT_TRUE(log.notices.empty()) << "nothing inside Purchase";
    ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 5));
    ASSERT_EQ(store.UnconfirmedOrders().size(), 1u);
    // The transaction info is JSON text, and its TransactionID must be the same id as the order's.
    auto info = nlohmann::json::parse(log.pending[0].transactionInfo);
    EXPECT_EQ(info["TransactionID"], log.pending[0].orderId);

    store.Confirm(log.pending[0]);
    // Confirm only starts the confirmation; the notice comes in a later frame.
    EXPECT_FALSE(log.Has("confirmed coins.small"));
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("confirmed coins.small"); }, 5));
    // The Purchased state is reported twice: once before the pending notice and again before the
    // confirmed one.
    EXPECT_EQ(log.notices, (std::vector<std::string>{"tx Purchasing coins.small", "tx Purchased coins.small",
                                                     "pending coins.small", "tx Purchased coins.small",
                                                     "confirmed coins.small"}));
    EXPECT_TRUE(store.UnconfirmedOrders().empty());

    // A consumable can be bought again once confirmed.
    store.Purchase("coins.small");
    // The first order is still in the log, so the second makes two. Each purchase must get its own
    // order id.
    EXPECT_TRUE(w.RunUntil([&] { return log.pending.size() == 2; }, 5));
    EXPECT_NE(log.pending[0].orderId, log.pending[1].orderId);
}

TEST(AppStore, SheetChoicesAndRefusals) {
    // In the last two cases the choice is Buy, so the failure comes from the product and not from
    // the sheet. One id is known to the game but not to the store, the other was not passed to
    // Connect at all.
    struct Case {
        const char* name;
        SheetChoice choice;
        std::string product;
        std::string expected;
    } cases[] = {
        {"cancel", SheetChoice::Cancel, "coins.small", "failed coins.small UserCancelled"},
        {"decline", SheetChoice::Decline, "coins.small", "failed coins.small PaymentDeclined"},
        {"ask to buy", SheetChoice::AskToBuy, "noads", "deferred noads"},
        {"not in the store's catalogue", SheetChoice::Buy, "not.in.store", "failed not.in.store ProductUnavailable"},
        {"not in the game's catalogue", SheetChoice::Buy, "coins.large", "failed coins.large ProductUnavailable"},
    };
    for (const auto& c : cases) {
        tests::PlatformWorld w;
        auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
        StoreLog log(store);
        Connect(w, store, log);
        store.SetSheetDecider([&](const PurchaseSheetState&) { return c.choice; });
        store.Purchase(c.product);
        EXPECT_TRUE(w.RunUntil([&] { return log.Has(c.expected); }, 5)) << c.name;
        // None of the cases may lead to a pending order, not even the deferred one, and the sheet
        // must be gone afterwards.
        EXPECT_TRUE(log.pending.empty()) << c.name;
        EXPECT_EQ(store.Sheet(), nullptr) << c.name;
    }
}

TEST(AppStore, DeferredOrderWaitsForApprovalOrDecline) {
    // Both endings start from the same deferred order, each in its own world.
    for (bool approve : {true, false}) {
        tests::PlatformWorld w;
        auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
        StoreLog log(store);
        Connect(w, store, log);
        store.SetSheetDecider([](const PurchaseSheetState&) { return SheetChoice::AskToBuy; });
        store.Purchase("noads");
        ASSERT_TRUE(w.RunUntil([&] { return !log.deferred.empty(); }, 5));
        // Gives the order plenty of time to change by itself, which it must not do.
        w.world.RunFor(5);
        EXPECT_TRUE(log.pending.empty()) << "deferred stays deferred";
        // While the first order waits, a second purchase of the same product is refused, so the
        // list of deferred orders still holds one.
        store.Purchase("noads");
        EXPECT_TRUE(w.RunUntil([&] { return log.Has("failed noads ExistingPurchasePending"); }, 5));
        ASSERT_EQ(store.DeferredOrders().size(), 1u);
        // Copied before the decision, because the order leaves this list once it is approved or
        // declined.
        const std::string id = store.DeferredOrders()[0].orderId;
        if (approve) {
            ASSERT_TRUE(store.ApproveDeferred(id));
            ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 5));
            // Approval turns the deferred order into a pending one under the same id. It does not
            // create a new order.
            EXPECT_EQ(log.pending[0].orderId, id);
        } else {
            ASSERT_TRUE(store.DeclineDeferred(id));
            EXPECT_TRUE(w.RunUntil([&] { return log.Has("failed noads PaymentDeclined"); }, 5));
            // A declined order must not leave the product owned.
            EXPECT_TRUE(store.OwnedProducts().empty());
        }
        EXPECT_TRUE(store.DeferredOrders().empty());
    }
}

TEST(AppStore, UnconfirmedOrdersComeAgainAfterARestartAndOwnedItemsAreRemembered) {
    tests::PlatformWorld w;
    LocalAppStore::Options options;
    // A ledger of its own lets several stores in turn read the same file, as one game would over
    // several starts.
    options.ledgerPath = w.world.DataDir() + "/ledger.json";
    std::string orderId;
    {
        LocalAppStore store(options);
        StoreLog log(store);
        Connect(w, store, log);
        store.SetSheetDecider([](const PurchaseSheetState&) { return SheetChoice::Buy; });
        store.Purchase("noads");
        ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 5));
        orderId = log.pending[0].orderId;
        // The game crashes before it confirms.
    }
    // The first restart leaves the order unconfirmed, so the second must deliver it again under
    // the same id. Only the second confirms it.
    for (int restart = 0; restart < 2; ++restart) {
        LocalAppStore store(options);
        StoreLog log(store);
        Connect(w, store, log);
        ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 5)) << "restart " << restart;
        EXPECT_EQ(log.pending[0].orderId, orderId);
        // The redelivered order carries its price text even though this store has fetched no
        // products.
        EXPECT_EQ(log.pending[0].cart[0].metadata.localizedPriceString, "$2.99");
        if (restart == 1) store.Confirm(log.pending[0]);
        // On the first restart the condition is true at once. On the second the store must live
        // until the confirmation is done, or the next store would deliver the order again.
        EXPECT_TRUE(w.RunUntil([&] { return restart == 0 || log.Has("confirmed noads"); }, 5));
    }
    LocalAppStore store(options);
    StoreLog log(store);
    Connect(w, store, log);
    // Unconfirmed orders arrive some time after connecting, so an empty list means something only
    // after a wait.
    w.world.RunFor(1);
    EXPECT_TRUE(log.pending.empty()) << "a confirmed order is not delivered again";
    EXPECT_EQ(store.OwnedProducts(), std::vector<std::string>{"noads"});
    // A non-consumable that is owned is refused before any sheet opens, unlike the consumable
    // above, which can be bought again.
    store.Purchase("noads");
    EXPECT_TRUE(w.RunUntil([&] { return log.Has("failed noads DuplicateTransaction"); }, 5));
    EXPECT_EQ(store.Sheet(), nullptr) << "no sheet for an owned product";

    ASSERT_TRUE(store.ResetLedger());
    // A new store on the same path proves that the reset reached the file and not just the memory
    // of the old store.
    EXPECT_TRUE(LocalAppStore(options).OwnedProducts().empty());
}

TEST(AppStore, ACorruptLedgerIsReportedSetAsideAndThePreviousVersionUsed) {
    tests::PlatformWorld w;
    LocalAppStore::Options options;
    options.ledgerPath = w.world.DataDir() + "/ledger.json";
    {
        LocalAppStore store(options);
        StoreLog log(store);
        Connect(w, store, log);
        store.SetSheetDecider([](const PurchaseSheetState&) { return SheetChoice::Buy; });
        store.Purchase("noads");
        ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 5));
        store.Purchase("coins.small");  // a second save: the first is kept as the previous version
        ASSERT_TRUE(w.RunUntil([&] { return log.pending.size() == 2; }, 5));
    }
    const std::string garbage = "{\"owned\": [\"noads\"";  // cut off mid-write by something else
    // Replaces only the current ledger. The previous version beside it is untouched and still
    // holds the first save.
    ASSERT_TRUE(engine::Files::WriteAllText(options.ledgerPath, garbage));

    LocalAppStore store(options);
    // The ledger is read when the store is built, so the problem is known before Connect.
    EXPECT_NE(store.Problem().find("corrupt"), std::string::npos) << store.Problem();
    EXPECT_EQ(engine::Files::ReadAllText(options.ledgerPath + ".bad"), garbage) << "the bad file is kept as it was";
    EXPECT_EQ(store.OwnedProducts(), std::vector<std::string>{"noads"}) << "from the previous version";
    // The lost save held two orders, noads and coins.small. The previous version was saved when
    // only noads had been bought, so one order comes back.
    EXPECT_EQ(store.UnconfirmedOrders().size(), 1u);

    // Saving again leaves the set-aside file alone.
    StoreLog log(store);
    Connect(w, store, log);
    // Confirming changes the ledger and so saves it, which is the moment when the set-aside file
    // could be overwritten.
    store.Confirm(store.UnconfirmedOrders()[0]);
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("confirmed noads"); }, 5));
    EXPECT_EQ(engine::Files::ReadAllText(options.ledgerPath + ".bad"), garbage);
}

TEST(AppStore, ALedgerWithValuesOfTheWrongTypeIsDamagedNotFatal) {
    struct Case {
        const char* name;
        std::string ledger;
        // The key with its JSON quotes, as the problem text gives it after "ledger.json: ".
        std::string key;
    } cases[] = {
        {"a text counter", R"({"orderCounter":"x"})", "\"orderCounter\""},
        {"a counter out of range", R"({"orderCounter":1e300})", "\"orderCounter\""},
        {"a negative counter", R"({"orderCounter":-4})", "\"orderCounter\""},
        {"owned not a list of ids", R"({"owned":[3]})", "\"owned\""},
        {"an order id of the wrong type", R"({"unconfirmed":[{"orderId":5,"cart":[]}]})", "\"orderId\""},
        {"a price as text", R"({"deferred":[{"orderId":"LOCAL.1","cart":[{"id":"noads","priceMicros":"1"}]}]})",
         "\"priceMicros\""},
    };
    for (const auto& c : cases) {
        tests::PlatformWorld w;
        LocalAppStore::Options options;
        options.ledgerPath = w.world.DataDir() + "/ledger.json";
        // The previous version is written by hand with counter 7 and one owned product, values the
        // checks below can recognise.
        ASSERT_TRUE(engine::Files::WriteAllText(options.ledgerPath + ".old", R"({"orderCounter":7,"owned":["noads"]})"));
        // Each text is well-formed JSON with a value of the wrong type or range. The whole file is
        // then set aside, rather than just the bad value being skipped.
        ASSERT_TRUE(engine::Files::WriteAllText(options.ledgerPath, c.ledger));
        LocalAppStore store(options);  // no exception
        EXPECT_NE(store.Problem().find("ledger.json: " + c.key), std::string::npos) << c.name << ": " << store.Problem();
        EXPECT_EQ(engine::Files::ReadAllText(options.ledgerPath + ".bad"), c.ledger) << c.name << ": set aside as it was";
        EXPECT_EQ(store.OwnedProducts(), std::vector<std::string>{"noads"}) << c.name << ": the previous version";
        // The next order carries on from the previous counter.
        StoreLog log(store);
        Connect(w, store, log);
        store.SetSheetDecider([](const PurchaseSheetState&) { return SheetChoice::Buy; });
        store.Purchase("coins.small");
        ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 5)) << c.name;
        // The counter 7 from the previous version plus one gives LOCAL.8. Starting the count over
        // could give out an id that was already used.
        EXPECT_EQ(log.pending[0].orderId, "LOCAL.8") << c.name;
    }
}

TEST(AppStore, ACatalogueWithValuesOfTheWrongTypeIsRefusedNamingTheKey) {
    // Each pair holds one bad product entry and the key that the problem text must name.
    for (auto [product, key] : {std::pair{R"({"id":"noads","title":5})", "\"title\""},
                                std::pair{R"({"id":"noads","priceMicros":"1"})", "\"priceMicros\""},
                                std::pair{R"({"id":7})", "\"id\""}}) {
        tests::PlatformWorld w;
        LocalAppStore::Options options;
        options.ledgerPath = w.world.DataDir() + "/ledger.json";
        options.catalogPath = w.world.DataDir() + "/catalog.json";
        // The first product is good and the second is bad. The store must refuse both, so one
        // wrong value empties the whole catalogue.
        ASSERT_TRUE(engine::Files::WriteAllText(options.catalogPath,
                                                std::string(R"({"products":[{"id":"coins.small","title":"Coins"},)") +
                                                    product + "]}"));
        LocalAppStore store(options);
        EXPECT_NE(store.Problem().find("catalog.json: " + std::string(key)), std::string::npos) << store.Problem();
        StoreLog log(store);
        // Fetched products are kept here because StoreLog notes only how many there were.
        std::vector<ProductMetadata> products;
        auto sub = store.onProductsFetched.Subscribe([&](const std::vector<ProductMetadata>& p) { products = p; });
        // Connecting still succeeds with a refused catalogue; only the products are absent.
        Connect(w, store, log);
        store.FetchProducts();
        // The result is ignored because running out the limit is the expected end: no product
        // should arrive.
        w.RunUntil([&] { return !products.empty(); }, 1);
        EXPECT_TRUE(products.empty()) << "no half catalogue with a price read as zero";
    }
}

TEST(AppStore, ProductsFetchedFromTheCatalogueAndInjectedFaults) {
    tests::PlatformWorld w;
    auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
    std::vector<ProductMetadata> products;
    std::string fetchFailed;
    auto s1 = store.onProductsFetched.Subscribe([&](const std::vector<ProductMetadata>& p) { products = p; });
    auto s2 = store.onProductsFetchFailed.Subscribe([&](const std::string& r) { fetchFailed = r; });
    StoreLog log(store);
    Connect(w, store, log);
    store.FetchProducts();
    ASSERT_TRUE(w.RunUntil([&] { return !products.empty(); }, 5));
    ASSERT_EQ(products.size(), 2u) << "ids the catalogue file omits are not reported";
    EXPECT_EQ(products[0].id, "coins.small");
    // Prices are whole millionths of the currency unit: 990000 / 1000000 = 0.99.
    EXPECT_EQ(products[0].priceMicros, 990000);
    EXPECT_DOUBLE_EQ(products[0].LocalizedPrice(), 0.99);
    EXPECT_EQ(products[0].isoCurrencyCode, "AUD");

    // Withholds one of the two products, so the next fetch reports 1. The setting stays in force
    // for later fetches.
    store.faults.missingIds = {"noads"};
    // Emptied so that the wait below ends on the new fetch and not on the products of the first
    // one.
    products.clear();
    store.FetchProducts();
    ASSERT_TRUE(w.RunUntil([&] { return !products.empty(); }, 5));
    EXPECT_EQ(products.size(), 1u);

    // The text set here comes back unchanged as the reason in the fetch-failed notice.
    store.faults.fetch = "network down";
    store.FetchProducts();
    EXPECT_TRUE(w.RunUntil([&] { return fetchFailed == "network down"; }, 5));

    store.faults.connect = "billing unavailable";
    // Calls the store directly because the Connect helper requires success. The store was
    // connected until now, and the failed attempt must leave it disconnected.
    store.Connect(kCatalogue);
    EXPECT_TRUE(w.RunUntil([&] { return log.Has("connectFailed billing unavailable"); }, 5));
    EXPECT_EQ(store.Connection(), StoreConnection::Disconnected);
}

TEST(AppStore, HeadlessSheetDecidesAfterTheConfiguredSeconds) {
    // No decider is set in this test, so the sheet falls back on these settings and buys after 2
    // seconds.
    tests::PlatformWorld w(nlohmann::json{{"store", {{"headlessSeconds", 2.0}, {"headlessChoice", "buy"}}}});
    auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
    StoreLog log(store);
    Connect(w, store, log);
    // Taken after connecting, so only the purchase is timed. The tolerance of 0.1 covers the
    // frames around the sheet's 2 seconds.
    double start = engine::Time::unscaledTime;
    store.Purchase("coins.small");
    ASSERT_TRUE(w.RunUntil([&] { return !log.pending.empty(); }, 10));
    EXPECT_NEAR(engine::Time::unscaledTime - start, 2.0, 0.1);
}
