/*
 * Connects the game to the platform's store: it fetches prices, takes purchase requests and turns
 * paid orders into items in the save. Create subscribes to the store and connects; OnConnected
 * then fetches products, whose prices answer the queued requests in order. A paid order arrives in
 * OnPurchasePending, is granted, journalled and saved by GrantOrder, and is confirmed with the
 * store last, so that an interruption before that leaves it to be delivered again. The journal
 * tells whether such an order was already granted. The state is static, and handlers may call back
 * into it.
 */
#include "store/StoreManager.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "core/Persist.h"
#include "core/TavrelIO.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "engine/core/Log.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/JsonFile.h"
#include "platform/Services.h"
#include "platform/store/AppStore.h"
#include "services/Analytics.h"
#include "store/GruvelOffers.h"

namespace vg {

namespace {

engine::DateTime UtcNow() { return engine::WallClock::UtcNow(); }

// Lets the `checkpoint` hook halt a purchase at a named step; with no hook set the step passes. A
// halted grant returns with nothing undone, just as if the process had ended there.
bool Step(const char* name) { return !StoreManager::checkpoint || StoreManager::checkpoint(name); }

// The purchase ledgers of the save that a grant moves; a grant interrupted by the end of the
// process is told apart by them (see the journal below).
constexpr std::array<const char*, 8> kLedgerNames = {"coinsPurchased", "shieldsByPurchase", "lmgsByPurchase",
                                                     "rocketsByPurchase", "armorByPurchase", "hourglassByPurchase",
                                                     "headstartByPurchase", "distanceFromPurchase"};
// The values stand in the order of kLedgerNames, and the two are matched by index, so a new ledger
// must be added at the same place in both.
std::array<double, 8> Ledgers(const GameData& g) {
    return {double(g.coinsPurchased), double(g.shieldsByPurchase), double(g.lmgsByPurchase), double(g.rocketsByPurchase),
            double(g.armorByPurchase), double(g.hourglassByPurchase), double(g.headstartByPurchase),
            double(g.distanceFromPurchase)};
}

// The journal: orders granted and saved but not yet confirmed with the store, and the order
// being granted with the ledger values its grant leads to. Written before the save and after
// it, so that at the next start an order delivered again is known granted (confirm only) or not
// (grant). Orders the store no longer holds unconfirmed are dropped from it.
struct Journal {
    std::set<std::string> granted;
    std::string granting;
    std::map<std::string, double> grantingLedgers;  // the moved ledgers' values after the grant

    static platform::JsonFile File() { return platform::JsonFile(StoreManager::JournalPath()); }
    // Missing or wrongly typed parts are skipped one by one, so the rest of the journal is still
    // read.
    static Journal Read() {
        Journal j;
        auto loaded = File().Load();
        const auto& doc = loaded.doc;
        if (doc.contains("granted") && doc["granted"].is_array())
            for (const auto& id : doc["granted"])
                if (id.is_string()) j.granted.insert(id.get<std::string>());
        if (doc.contains("granting") && doc["granting"].is_object()) {
            const auto& g = doc["granting"];
            if (g.contains("order") && g["order"].is_string()) j.granting = g["order"].get<std::string>();
            if (g.contains("ledgers") && g["ledgers"].is_object())
                for (auto it = g["ledgers"].begin(); it != g["ledgers"].end(); ++it)
                    if (it.value().is_number()) j.grantingLedgers[it.key()] = it.value().get<double>();
        }
        return j;
    }
    bool Write() const {
        nlohmann::json doc;
        doc["granted"] = granted;
        if (!granting.empty()) doc["granting"] = {{"order", granting}, {"ledgers", grantingLedgers}};
        return File().Save(doc);
    }
};

Journal& TheJournal() {
    static Journal journal;
    return journal;
}
bool journalRead = false;
bool journalRecovered = false;

// Reads the file at the first use and works in memory from then on; changes reach the disk only
// through Write.
Journal& J() {
    if (!journalRead) {
        TheJournal() = Journal::Read();
        journalRead = true;
    }
    return TheJournal();
}

// What a grant touches that is not saved: taken back with the record when the save fails.
struct GrantSnapshot {
    GameData record;
    std::array<uint8_t, GameData::kVehicleMaskBytes> vehicles;
    std::array<uint8_t, GameData::kCostumeMaskBytes> costumes;
    bool adsRemoved, piggybank, distanceDoubler;
    // Needs a loaded save, since it copies the record behind GameData::current.
    static GrantSnapshot Take() {
        return {*GameData::current, GameData::purchasedVehicles, GameData::purchasedCostumes, GameData::adsRemoved,
                GameData::piggybankOwned, GameData::distanceDoublerOwned};
    }
    // Writes into the existing record instead of replacing it, so pointers to GameData::current
    // stay good.
    void Restore() const {
        *GameData::current = record;
        GameData::purchasedVehicles = vehicles;
        GameData::purchasedCostumes = costumes;
        GameData::adsRemoved = adsRemoved;
        GameData::piggybankOwned = piggybank;
        GameData::distanceDoublerOwned = distanceDoubler;
    }
};

std::shared_ptr<platform::AppStore>& Controller() { return StoreManager::appStore; }
bool controllerStarted = false;

}  // namespace

const char* StoreManager::StateName(SKPaymentTransactionState state) {
    switch (state) {
        case Purchasing: return "Purchasing";
        case Purchased: return "Purchased";
        case Failed: return "Failed";
        case Deferred: return "Deferred";
        case Canceled: return "Canceled";
        case Restored: return "Restored";
    }
    return "Failed";
}

std::string StoreManager::JournalPath() { return TavrelIO::PersistentDataPath() + "/store_orders.json"; }

bool StoreManager::PurchasedAnything() {
    // As the store's records tell: products it reports owned, purchases reported, paid coins.
    if (analytics > 0) return true;
    if (Controller() && !Controller()->OwnedProducts().empty()) return true;
    return GameData::current && GameData::current->coinsPurchased > 0;
}

// True as soon as Create has a store, whether or not that is connected; callers that need the
// connection check it separately.
bool StoreManager::isInitalised() { return controllerStarted && Controller() != nullptr; }

// `raise` is false when Create enters Initialising, so listeners first hear of the connection's
// outcome.
void StoreManager::SetState(StoreInitializationState s, bool raise) {
    currentState = s;
    if (raise) onInitialiseStateChanged.Raise(s);
}

void StoreManager::Create(ProductIds nonConsumables, ProductIds consumables) {
    nonConsumableIds = std::move(nonConsumables);
    consumableIds = std::move(consumables);
    // A later call just replaces the id sources; the catalogue and the connection stay those of
    // the first call.
    if (created) return;
    created = true;
    productDefinitions.clear();
    std::vector<platform::ProductDefinition> catalogue;
    auto add = [&](const ProductIds& ids, bool consumable) {
        if (!ids) return;
        for (const auto& id : ids()) {
            // The game's own list keeps the plain id, the store's catalogue the suffixed one;
            // GetTavrelProductID turns the second back into the first.
            productDefinitions.emplace_back(id, consumable);
            catalogue.push_back({id + identifierSuffix, consumable ? platform::ProductKind::Consumable
                                                                   : platform::ProductKind::NonConsumable});
        }
    };
    add(nonConsumableIds, false);
    add(consumableIds, true);
    SetState(Initialising, false);
    // The platform's store, the one its own screens (the purchase sheet, the developer menu) see.
    if (!Controller()) Controller() = platform::Services::Shared<platform::AppStore>();
    controllerStarted = true;
    auto& store = *Controller();
    // Subscribed before Connect, so that an answer given inside that call is not missed.
    subscriptions.push_back(store.onConnected.Subscribe(&StoreManager::OnConnected));
    subscriptions.push_back(store.onConnectFailed.Subscribe(&StoreManager::OnConnectFailed));
    if (GameData::IsLoaded()) {
        // Recovery comes first because RestoreOwned reads the set of granted orders that it
        // settles.
        RecoverJournal();
        RestoreOwned();
    } else {
        loadedSubscription = GameData::gameLoaded.Subscribe([] {
            RecoverJournal();
            RestoreOwned();
        });
    }
    // Comes last, so that with a loaded save the journal is settled before the store can deliver
    // orders.
    store.Connect(std::move(catalogue));
}

void StoreManager::RecoverJournal() {
    // Runs once per process and waits until the save is loaded, since the save is what decides.
    if (journalRecovered || !GameData::current) return;
    journalRecovered = true;
    Journal& j = J();
    bool changed = false;
    if (!j.granting.empty()) {
        // The process ended between the journal and the end of the grant: the save tells.
        auto now = Ledgers(*GameData::current);
        // Say the order took coinsPurchased from 500 to 700, so the journal holds 700. A save with
        // 700 has the grant; one with 500 was written before it. With no ledgers noted there is
        // nothing to compare, and the order counts as not granted.
        bool landed = !j.grantingLedgers.empty();
        for (size_t i = 0; i < kLedgerNames.size(); ++i) {
            auto it = j.grantingLedgers.find(kLedgerNames[i]);
            if (it != j.grantingLedgers.end() && now[i] != it->second) landed = false;
        }
        if (landed) j.granted.insert(j.granting);
        engine::LogInfo(std::string("store: an order interrupted at the last start was ") +
                    (landed ? "granted; it is only confirmed" : "not granted; it is granted when delivered again"));
        j.granting.clear();
        j.grantingLedgers.clear();
        changed = true;
    }
    // Orders the store no longer holds unconfirmed were confirmed: forget them.
    std::set<std::string> open;
    if (Controller())
        for (const auto& o : Controller()->UnconfirmedOrders()) open.insert(o.orderId);
    for (auto it = j.granted.begin(); it != j.granted.end();) {
        if (!open.count(*it)) {
            it = j.granted.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) j.Write();
}

void StoreManager::RestoreOwned() {
    if (!Controller()) return;
    // Products of orders still waiting to be granted get their grant (and bonus coins) then.
    std::set<std::string> waiting;
    for (const auto& o : Controller()->UnconfirmedOrders())
        if (!J().granted.count(o.orderId))
            for (const auto& item : o.cart) waiting.insert(GetTavrelProductID(item.product.id));
    for (const auto& id : Controller()->OwnedProducts()) {
        std::string game = GetTavrelProductID(id);
        if (waiting.count(game) || IsConsumable(game)) continue;
        GameData::RestoreNonConsumable(game);
    }
}

void StoreManager::OnConnected() {
    auto& store = *Controller();
    subscriptions.push_back(store.onDisconnected.Subscribe(&StoreManager::OnDisconnect));
    subscriptions.push_back(store.onProductsFetched.Subscribe(&StoreManager::OnProductsFetched));
    subscriptions.push_back(store.onProductsFetchFailed.Subscribe(&StoreManager::OnProductsFetchedFailed));
    subscriptions.push_back(store.onPurchasePending.Subscribe(&StoreManager::OnPurchasePending));
    subscriptions.push_back(store.onPurchaseDeferred.Subscribe(&StoreManager::OnPurchaseDeferred));
    subscriptions.push_back(store.onPurchaseConfirmed.Subscribe(&StoreManager::OnPurchaseConfirmed));
    subscriptions.push_back(store.onPurchaseFailed.Subscribe(&StoreManager::OnPurchaseFailed));
    // Set before the call, since a store that answers inside FetchProducts clears it again; set
    // afterwards it would stay true and block later fetches.
    fetchInFlight = true;
    store.FetchProducts();
    SetState(Success, true);
}

void StoreManager::OnConnectFailed(const std::string& description) {
    // No payment can be taken: the store says so instead of accepting requests nobody answers.
    engine::LogError("Store Manager::Connect failed - " + description);
    // The state changes before the queue is answered, so that a handler asking again gets an empty
    // answer at once instead of joining the queue.
    SetState(PurchasingUnavailable, true);
    AnswerAllEmpty();
}

// Waiting requests are left in the queue, where the cache, the timeout or the next
// GetStoreProducts call answers them.
void StoreManager::OnDisconnect(const std::string& description) {
    engine::LogError("Store Manager::Disconnect - " + description);
    SetState(PurchasingUnavailable, true);
}

void StoreManager::OnProductsFetched(const std::vector<platform::ProductMetadata>& products) {
    fetchInFlight = false;
    // Marks that a fetch has completed. A request asked at generation 3 may, once this is 4, be
    // answered with just the products that are known.
    ++fetchGeneration;
    auto validTil = UtcNow().AddMinutes(kProductValidMinutes);
    for (const auto& p : products) {
        StoreProduct record;
        record.id = GetTavrelProductID(p.id);
        record.localizedTitle = p.localizedTitle;
        record.localizedDescription = p.localizedDescription;
        record.SetLocalizedPrice(p.LocalizedPrice());
        record.price = p.localizedPriceString;
        record.priceCurrencyCode = p.isoCurrencyCode;
        record.validTil = validTil;
        cachedStoreProducts[record.id] = record;
    }
    if (!queue.empty()) IssueNextProductRequest();
}

void StoreManager::OnProductsFetchedFailed(const std::string& reason) {
    fetchInFlight = false;
    // The queue is not answered here: the ticker tries again after this pause, until a fetch
    // succeeds or the oldest request times out.
    nextFetchAllowed = engine::Time::unscaledTime + kFetchRetrySeconds;
    engine::LogWarning("Store Manager::Product Fetch Failed -  " + reason);
    SetState(NoProductsAvailable, true);
    EnsureTicker();
}

// ---- prices ----

std::optional<StoreProduct> StoreManager::GetCachedProductInfo(const std::string& productId, engine::DateTime validAt) {
    auto it = cachedStoreProducts.find(productId);
    // A product is still valid at the very moment of validTil and out of date after it.
    if (it == cachedStoreProducts.end() || it->second.validTil < validAt) return std::nullopt;
    return it->second;
}

// All or nothing: one unknown or outdated id gives no answer at all, and IssueNextProductRequest
// then fetches or settles for the known ones. An empty list gives an empty map, so it counts as
// answered.
std::optional<std::map<std::string, StoreProduct>> StoreManager::GetCachedProductInfos(const std::vector<std::string>& ids) {
    std::map<std::string, StoreProduct> out;
    auto now = UtcNow();
    for (const auto& id : ids) {
        auto p = GetCachedProductInfo(id, now);
        if (!p) return std::nullopt;
        out[id] = *p;
    }
    return out;
}

// Unlike the functions above, this ignores validTil, so a price may be outdated; unknown ids are
// present with no value.
std::map<std::string, std::optional<StoreProduct>> StoreManager::GetProducts(const std::vector<std::string>& ids) {
    std::map<std::string, std::optional<StoreProduct>> out;
    for (const auto& id : ids) {
        auto it = cachedStoreProducts.find(id);
        out[id] = it == cachedStoreProducts.end() ? std::nullopt : std::optional<StoreProduct>(it->second);
    }
    return out;
}

void StoreManager::RequestProducts() {
    if (!isInitalised() || fetchInFlight) return;
    if (Controller()->Connection() != platform::StoreConnection::Connected) return;
    // Too early after a failed fetch: the ticker asks again in later frames while requests wait.
    if (engine::Time::unscaledTime < nextFetchAllowed) {
        EnsureTicker();
        return;
    }
    fetchInFlight = true;
    Controller()->FetchProducts();
}

void StoreManager::AnswerAllEmpty() {
    // Handlers may call GetStoreProducts and so change `queue`; the loop runs over a moved-out
    // queue to keep its iterators good. The clear is needed because a moved-from container may
    // still hold something.
    auto waiting = std::move(queue);
    queue.clear();
    for (auto& r : waiting)
        if (r.handler) r.handler({});
}

void StoreManager::FlushQueue() {
    // Checks the oldest request alone, as the waits are all equally long; when it has run out,
    // younger ones are answered empty along with it.
    if (!queue.empty() && queue.front().timeout <= UtcNow()) AnswerAllEmpty();
}

void StoreManager::GetStoreProducts(const std::vector<std::string>& productIds, ProductsHandler handler) {
    FlushQueue();
    if (!created || currentState == PurchasingUnavailable) {
        // No store to ask (never created, or it could not connect): no prices, at once.
        AnswerAllEmpty();
        if (handler) handler({});
        return;
    }
    // The current generation is noted so that only a fetch completed after this moment counts as
    // the store's answer.
    queue.push_back({UtcNow().AddSeconds(kRequestTimeoutSeconds), productIds, std::move(handler), fetchGeneration});
    if (queue.size() == 1) IssueNextProductRequest();
    EnsureTicker();
}

void StoreManager::IssueNextProductRequest() {
    if (issuing) return;  // a handler asking again: its request is answered in this pass
    issuing = true;
    while (!queue.empty()) {
        ProductRequest& head = queue.front();
        auto answer = GetCachedProductInfos(head.productIds);
        if (!answer && fetchGeneration > head.fetchGeneration) {
            // A fetch completed since this was asked: what the store did not report, it does not
            // sell. The answer holds the ids it knows.
            std::map<std::string, StoreProduct> known;
            auto now = UtcNow();
            for (const auto& id : head.productIds)
                if (auto p = GetCachedProductInfo(id, now)) known[id] = *p;
            answer = std::move(known);
        }
        if (!answer) {
            // The head stays in the queue and blocks those behind it. If the store answers inside
            // this call, `issuing` turns the nested pass away and the ticker serves the head in a
            // later frame.
            RequestProducts();
            break;
        }
        // Taken out of the queue before its handler runs, because the handler may add requests or
        // empty the queue, which could leave `head` dangling.
        ProductRequest done = std::move(head);
        queue.pop_front();
        if (done.handler) done.handler(*answer);
    }
    issuing = false;
}

void StoreManager::EnsureTicker() {
    if (tickerRunning) return;
    tickerRunning = true;
    platform::Dispatch::EveryFrame([] {
        FlushQueue();
        if (!queue.empty() && !fetchInFlight) IssueNextProductRequest();
        // Decided after the handlers have run: a request they added saw tickerRunning as true and
        // started no second ticker, so this one must go on.
        tickerRunning = !queue.empty();
        return tickerRunning;
    });
}

// ---- purchases ----

std::string StoreManager::GetTavrelProductID(const std::string& productId) {
    // With a suffix of "_b", "coins_b" becomes "coins", while "coins" is returned unchanged. The
    // length is compared first so that the subtraction cannot wrap around.
    if (!identifierSuffix.empty() && productId.size() >= identifierSuffix.size() &&
        productId.compare(productId.size() - identifierSuffix.size(), identifierSuffix.size(), identifierSuffix) == 0)
        return productId.substr(0, productId.size() - identifierSuffix.size());
    return productId;
}

bool StoreManager::IsConsumable(const std::string& productId) {
    for (const auto& [id, consumable] : productDefinitions)
        if (id == productId) return consumable;
    return false;
}

void StoreManager::BroadcastTransactionUpdate(const std::string& product, SKPaymentTransactionState state) {
    // The set is brought up to date before the event, so listeners see the new state. Purchasing
    // leaves a deferred mark in place; the states other than Deferred remove it.
    if (state == Deferred) deferredProducts.insert(product);
    else if (state != Purchasing) deferredProducts.erase(product);
    TransactionUpdateEvent.Raise(product, state);
}

// True means that the request was handed on, not that the product was bought; the outcome comes
// through TransactionUpdateEvent.
bool StoreManager::RequestProductPayment(const std::string& productId) {
    // A set hook takes the request over completely: no checks, events or counting.
    if (requestPayment) {
        requestPayment(productId);
        return true;
    }
    // Only a connected store takes payments; anything else is refused at once, not left pending.
    if (!isInitalised() || currentState == Initialising || currentState == PurchasingUnavailable ||
        Controller()->Connection() != platform::StoreConnection::Connected)
        return false;
    Analytics::IAPEvent("Purchasing", productId);
    BroadcastTransactionUpdate(productId, Purchasing);
    // Noted before Purchase is called, since a store that delivers the order inside the call leads
    // to ShouldCompletePurchase, which compares with it.
    requestedProductId = productId;
    Controller()->Purchase(productId + identifierSuffix);
    ++purchases;
    return true;
}

// Grants the whole cart or nothing. The order of steps is fixed: change the record in memory,
// write the journal with the expected ledgers, save, then mark the order granted. Were the save
// written first, an end of the process before the journal would make the order be granted twice.
StoreManager::Grant StoreManager::GrantOrder(const platform::Order& order) {
    if (!GameData::current) return Grant::Failed;
    GrantSnapshot before = GrantSnapshot::Take();
    auto ledgersBefore = Ledgers(*GameData::current);
    auto shop = ShopItemDataSet::instance();
    for (const auto& item : order.cart) {
        std::string id = GetTavrelProductID(item.product.id);
        bool ok = false;
        if (item.product.kind == platform::ProductKind::Consumable) {
            const ShopItemDataSet::ShopItemData* data = shop ? shop->GetItem(id) : nullptr;
            ok = data && GameData::AddShopItem(*data, 1);
        } else {
            ok = GameData::ApplyNonConsumable(id);
        }
        if (!ok) {
            engine::LogWarning("STOREMANAGER:: error applying consumable " + id);
            // Also takes back items granted earlier in this cart: if the second of two is refused,
            // the first goes too.
            before.Restore();
            return Grant::Failed;
        }
    }
    if (!Step("granted")) return Grant::Stopped;
    Journal& j = J();
    auto after = Ledgers(*GameData::current);
    j.granting = order.orderId;
    j.grantingLedgers.clear();
    // Only moved ledgers are noted: 2 shields on top of 3 give shieldsByPurchase = 5 and nothing
    // else.
    for (size_t i = 0; i < kLedgerNames.size(); ++i)
        if (after[i] != ledgersBefore[i]) j.grantingLedgers[kLedgerNames[i]] = after[i];
    if (!j.Write()) {
        engine::LogWarning("STOREMANAGER:: the order journal cannot be written; order " + order.orderId + " waits");
        j.granting.clear();
        j.grantingLedgers.clear();
        before.Restore();
        return Grant::Failed;
    }
    if (!Step("journal")) return Grant::Stopped;
    if (!GameData::Save(true)) {
        for (const auto& item : order.cart)
            engine::LogWarning("STOREMANAGER:: error applying consumable " + GetTavrelProductID(item.product.id));
        j.granting.clear();
        j.grantingLedgers.clear();
        // Withdraws the entry on disk as well, as the order is no longer being granted.
        j.Write();
        before.Restore();
        return Grant::Failed;
    }
    if (!Step("saved")) return Grant::Stopped;
    j.granting.clear();
    j.grantingLedgers.clear();
    j.granted.insert(order.orderId);
    j.Write();  // when this fails, the next start tells the grant from the save
    // Offers and analytics are told only after the save, so a grant that was taken back leaves no
    // trace in them.
    for (const auto& item : order.cart) {
        std::string id = GetTavrelProductID(item.product.id);
        if (item.product.kind != platform::ProductKind::Consumable) continue;
        GruvelOffers::RecordPurchase(id);
        if (const auto* data = shop ? shop->GetItem(id) : nullptr) Analytics::IAPResource(data->type, data->value);
    }
    return Grant::Done;
}

void StoreManager::ReportGranted(const platform::Order& order) {
    for (const auto& item : order.cart) {
        std::string id = GetTavrelProductID(item.product.id);
        BroadcastTransactionUpdate(id, Purchased);
        // Consumables are reported each time they are granted. Other products count only if they
        // were requested in this run and are not yet in the record, which keeps an order that
        // comes without a request out of the figures.
        if (item.product.kind != platform::ProductKind::Consumable && !ConsumablePurchases::ShouldCompletePurchase(id))
            continue;
        Analytics::IAPEvent("Purchased", id);
        ++analytics;
        Analytics::Transaction(id, item.metadata.LocalizedPrice(), item.metadata.isoCurrencyCode, order.transactionInfo);
    }
}

void StoreManager::OnPurchasePending(const platform::Order& order) { ProcessPurchase(order); }

void StoreManager::ProcessPurchase(const platform::Order& order) {
    RecoverJournal();
    // An order known as granted skips the grant and the analytics and is only announced and
    // confirmed.
    if (!J().granted.count(order.orderId)) {
        Grant result = GrantOrder(order);
        if (result == Grant::Stopped) return;
        if (result == Grant::Failed) {
            // Not confirmed: the store delivers the order again at the next start.
            for (const auto& item : order.cart) BroadcastTransactionUpdate(GetTavrelProductID(item.product.id), Failed);
            return;
        }
        ReportGranted(order);
    } else {
        for (const auto& item : order.cart) BroadcastTransactionUpdate(GetTavrelProductID(item.product.id), Purchased);
    }
    if (!Step("confirming")) return;
    // Confirming ends the store's redelivery, so it has to wait until the grant is saved.
    Controller()->Confirm(order);
}

void StoreManager::OnPurchaseDeferred(const platform::Order& order) {
    for (const auto& item : order.cart) BroadcastTransactionUpdate(GetTavrelProductID(item.product.id), Deferred);
}

void StoreManager::OnPurchaseConfirmed(const platform::Order& order) {
    Journal& j = J();
    // Writes the file only when the order was in the set. If writing fails, RecoverJournal drops
    // the id at a later start.
    if (j.granted.erase(order.orderId)) j.Write();
    // For an order granted just now this is a second Purchased event, after the one from
    // ReportGranted, so listeners must cope with both.
    for (const auto& item : order.cart) BroadcastTransactionUpdate(GetTavrelProductID(item.product.id), Purchased);
}

void StoreManager::OnPurchaseFailed(const platform::FailedOrder& failed) {
    for (const auto& item : failed.cart) {
        std::string id = GetTavrelProductID(item.product.id);
        engine::LogWarning("Purchase for " + id + " failed with reason " + platform::PurchaseFailureReasonName(failed.reason));
        auto state = failed.reason == platform::PurchaseFailureReason::UserCancelled ? Canceled : Failed;
        Analytics::IAPEvent(StateName(state), id);
        BroadcastTransactionUpdate(id, state);
    }
}

// ---- the "purchases" record ----

StoreManager::ConsumablePurchases& StoreManager::ConsumablePurchases::Instance() {
    static ConsumablePurchases instance;
    return instance;
}

// Answers true once per product: for the one last requested, if the saved record lacks it. The
// request is used up by the first match even when the record already has the product.
bool StoreManager::ConsumablePurchases::ShouldCompletePurchase(const std::string& productId) {
    if (requestedProductId.empty() || requestedProductId != productId) return false;
    requestedProductId.clear();
    auto& self = Instance();
    self.Load();
    if (self.purchases.count(productId)) return false;
    self.purchases.insert(productId);
    self.Save();
    return true;
}

void StoreManager::ConsumablePurchases::Load() {
    if (loaded) return;
    std::string base = TavrelIO::PersistentDataPath() + "/purchases";
    filePath = base + ".dat";
    tempPath = base + ".tmp";
    backupPath = base + ".old";
    Persist::LoadDataOrBackup(filePath, tempPath, backupPath, [this](engine::Stream& s) { return LoadData(s); }, false);
    loaded = true;
}

bool StoreManager::ConsumablePurchases::Save() {
    if (filePath.empty()) Load();
    return Persist::SaveDataWithBackupSync(filePath, tempPath, backupPath, [this](engine::Stream& s) { SaveData(s); }, false);
}

bool StoreManager::ConsumablePurchases::LoadData(engine::Stream& input) {
    engine::BinaryReader r(input);
    if (r.ReadU32() != kMagic || !r.ok()) return false;
    if (r.ReadU16() != 0) return false;
    if (r.ReadU16() > 1) return false;
    int16_t count = r.ReadI16();
    for (int i = 0; i < count && r.ok(); ++i) {
        std::string id = r.ReadString();
        if (!r.ok()) return false;
        purchases.insert(id);
    }
    // The marker is repeated at the end, so a file cut short is refused.
    return r.ReadU32() == kMagic && r.ok();
}

void StoreManager::ConsumablePurchases::SaveData(engine::Stream& output) const {
    engine::BinaryWriter w(output);
    w.WriteU32(kMagic);
    w.WriteU16(0);
    w.WriteU16(1);
    // The limit is the largest count LoadData can read back as signed: 40000 would come out as
    // -25536.
    size_t n = std::min<size_t>(purchases.size(), 32767);
    w.WriteU16(static_cast<uint16_t>(n));
    size_t i = 0;
    for (const auto& id : purchases) {
        if (i++ >= n) break;
        w.WriteString(id);
    }
    w.WriteU32(kMagic);
}

// Clears memory alone; the journal and purchases files stay on disk and are read again at the next
// use.
void StoreManager::ResetForTests() {
    subscriptions.clear();
    loadedSubscription = {};
    appStore.reset();
    controllerStarted = false;
    created = false;
    currentState = PurchasingUnavailable;
    analytics = purchases = 0;
    productDefinitions.clear();
    queue.clear();
    cachedStoreProducts.clear();
    deferredProducts.clear();
    fetchGeneration = 0;
    fetchInFlight = false;
    tickerRunning = false;
    issuing = false;
    nextFetchAllowed = 0;
    requestedProductId.clear();
    requestPayment = nullptr;
    checkpoint = nullptr;
    TheJournal() = {};
    journalRead = journalRecovered = false;
    auto& record = ConsumablePurchases::Instance();
    record = {};
}

}  // namespace vg
