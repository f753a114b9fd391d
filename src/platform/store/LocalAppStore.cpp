/*
 * Plays an app store on the local machine: products come from a catalogue file, orders live in a
 * JSON ledger, and a simulated sheet stands in for the payment dialogue. Connect has to succeed
 * before FetchProducts or Purchase can; Purchase opens the sheet, TickSheet looks for a choice
 * frame by frame, and Choose turns it into a paid order, a deferred order or a failure. A paid
 * order stays in `unconfirmed` until Confirm takes it out, and a deferred one waits for
 * ApproveDeferred or DeclineDeferred. A change is made in memory and saved to the ledger before
 * its notice is posted through Later, so listeners hear only of purchases already on disk.
 */
#include "platform/store/LocalAppStore.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/JsonRead.h"
#include "engine/resources/Resources.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/Settings.h"
#include "platform/ui/PlatformOverlay.h"

namespace platform {

const char* PurchaseFailureReasonName(PurchaseFailureReason reason) {
    // There is no default case, so a compiler that checks enum switches can point out a reason
    // added later without a name. The return after the switch serves values outside the enum.
    switch (reason) {
        case PurchaseFailureReason::UserCancelled: return "UserCancelled";
        case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
        case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
        case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
        case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
        case PurchaseFailureReason::Unknown: return "Unknown";
    }
    return "Unknown";
}

std::shared_ptr<AppStore> AppStore::MakeLocal() { return std::make_shared<LocalAppStore>(); }

namespace {

const char* KindName(ProductKind kind) { return kind == ProductKind::NonConsumable ? "nonConsumable" : "consumable"; }

// Anything but the exact text "nonConsumable" counts as consumable, including a missing kind,
// which CartItemFrom passes in as an empty string. KindName writes the same two words, so a kind
// survives a save and a load.
ProductKind KindFrom(const std::string& name) {
    return name == "nonConsumable" ? ProductKind::NonConsumable : ProductKind::Consumable;
}

// The keys must match those CartItemFrom and OrderFrom read, or a saved order loses data at the
// next start. The metadata's own id is not written, because CartItemFrom fills it from the product
// id.
nlohmann::json ToJson(const Order& order) {
    nlohmann::json cart = nlohmann::json::array();
    for (const auto& item : order.cart) {
        cart.push_back({{"id", item.product.id},
                        {"kind", KindName(item.product.kind)},
                        {"title", item.metadata.localizedTitle},
                        {"description", item.metadata.localizedDescription},
                        {"priceMicros", item.metadata.priceMicros},
                        {"price", item.metadata.localizedPriceString},
                        {"currency", item.metadata.isoCurrencyCode}});
    }
    return {{"orderId", order.orderId}, {"cart", cart}, {"transactionInfo", order.transactionInfo}};
}

// A product as the catalogue and the ledger write it; wrong types are errors of `m`'s file.
CartItem CartItemFrom(engine::JsonMembers& m) {
    CartItem item;
    item.product.id = m.Get("id", "");
    item.product.kind = KindFrom(m.Get("kind", ""));
    item.metadata.id = item.product.id;
    m.Read("title", item.metadata.localizedTitle);
    m.Read("description", item.metadata.localizedDescription);
    // The lower bound is zero, so a negative price is outside the accepted range. The amount stays
    // an integer in millionths, which keeps 2.99 exact as 2990000.
    m.Read("priceMicros", item.metadata.priceMicros, int64_t{0}, std::numeric_limits<int64_t>::max());
    m.Read("price", item.metadata.localizedPriceString);
    m.Read("currency", item.metadata.isoCurrencyCode);
    return item;
}

// An order of the ledger. An entry without an id or a cart is skipped, as always; a member of the
// wrong type is an error of the file (in `error`, when it holds none yet).
std::optional<Order> OrderFrom(const nlohmann::json& j, const std::string& file, std::string& error) {
    if (!j.is_object() || !j.contains("orderId") || !j.contains("cart")) return std::nullopt;
    engine::JsonMembers m(j, file);
    Order order;
    m.Read("orderId", order.orderId);
    m.Read("transactionInfo", order.transactionInfo);
    if (const auto* cart = m.Array("cart")) {
        for (const auto& c : *cart) {
            engine::JsonMembers item(c, file);
            order.cart.push_back(CartItemFrom(item));
            // A fault inside one cart item is passed up to the order's own reader. That makes the
            // Ok() check below refuse the whole order rather than keep it with a product half
            // read.
            if (!item.Ok()) m.Fail("cart", "holds a bad product (" + item.Error() + ")");
        }
    }
    if (m.Ok()) return order;
    if (error.empty()) error = m.Error();
    return std::nullopt;
}

// The parsed ledger is kept apart from the store's members, so the same reader can first check a
// document and then supply its values, without touching the store in the first pass.
struct Ledger {
    int64_t orderCounter = 0;
    std::set<std::string> owned;
    std::vector<Order> unconfirmed, deferred;
};

// The ledger's contents; the first problem (naming the file and key) in `error`.
Ledger ReadLedger(const nlohmann::json& doc, const std::string& file, std::string& error) {
    Ledger ledger;
    engine::JsonMembers m(doc, file);
    m.Read("orderCounter", ledger.orderCounter, int64_t{0}, std::numeric_limits<int64_t>::max());
    if (const auto* owned = m.Array("owned")) {
        for (const auto& id : *owned) {
            if (!id.is_string()) {
                m.Fail("owned", "must hold product ids (strings)");
                break;
            }
            ledger.owned.insert(id.get<std::string>());
        }
    }
    // Set before the order lists are read, so a problem with the counter or the owned list is the
    // one reported. OrderFrom and readOrders write to `error` only while it is empty.
    error = m.Error();
    auto readOrders = [&](const char* key, std::vector<Order>& into) {
        if (const auto* list = m.Array(key)) {
            for (const auto& o : *list)
                if (auto order = OrderFrom(o, file, error)) into.push_back(std::move(*order));
        }
        if (error.empty()) error = m.Error();
    };
    readOrders("unconfirmed", ledger.unconfirmed);
    readOrders("deferred", ledger.deferred);
    return ledger;
}

}  // namespace

LocalAppStore::LocalAppStore() : LocalAppStore(Options{}) {}

// The catalogue and the ledger are both read here, before any Connect. Neither load throws for a
// missing or malformed document; the trouble is gathered in `problem` and the store starts with
// what it could read.
LocalAppStore::LocalAppStore(Options options)
    : ledger(options.ledgerPath.empty() ? DataFile(Settings::String("/store/ledgerFile", "store_ledger.json"))
                                        : options.ledgerPath) {
    std::string catalogPath = options.catalogPath;
    if (catalogPath.empty()) {
        std::string resource = Settings::String("/store/catalog", "Platform/store_catalog");
        // When the resource is not found the path stays empty, and LoadCatalog reports that as a
        // missing catalogue.
        if (auto file = engine::Resources::Find(resource, {".json"})) catalogPath = file->file;
    }
    LoadCatalog(catalogPath);
    LoadLedger();
}

LocalAppStore::~LocalAppStore() { *alive = false; }

void LocalAppStore::LoadCatalog(const std::string& path) {
    auto text = path.empty() ? std::nullopt : engine::Files::ReadAllText(path);
    if (!text) {
        problem += "no store catalogue; ";
        engine::LogError("store: the product catalogue cannot be read");
        return;
    }
    // With exceptions turned off, a syntax error gives a discarded value. That is not an object,
    // so the shape check below catches broken JSON as well.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("products") || !doc["products"].is_array()) {
        problem += "the store catalogue is malformed; ";
        engine::LogError("store: the product catalogue is malformed");
        return;
    }
    // A product of the wrong shape makes the packaged catalogue damaged as a whole: no half
    // catalogue with a price read as zero.
    std::map<std::string, CatalogEntry> read;
    for (const auto& p : doc["products"]) {
        if (!p.is_object() || !p.contains("id")) continue;  // an entry without an id is skipped
        engine::JsonMembers m(p, path);
        CartItem item = CartItemFrom(m);
        if (!m.Ok()) {
            problem += "the store catalogue is damaged (" + m.Error() + "); ";
            engine::LogError("store: the product catalogue is damaged: " + m.Error());
            return;
        }
        // Entries are keyed by id, so of two products with the same id the later one wins. They
        // gather in `read` and reach `catalog` only after the whole list has passed.
        read[item.product.id] = CatalogEntry{item.product, item.metadata};
    }
    for (auto& [id, entry] : read) catalog[id] = std::move(entry);
}

void LocalAppStore::LoadLedger() {
    const std::string file = ledger.Path();
    // The check handed to Load runs the full reader and throws its values away; an empty string
    // means the document is good. The values are taken in a second pass over whatever document
    // Load returns, and that pass's error is not reported again.
    auto loaded = ledger.Load([&file](const nlohmann::json& doc) {
        std::string error;
        ReadLedger(doc, file, error);
        return error;
    });
    if (!loaded.ok) problem += loaded.problem + "; ";
    std::string error;
    Ledger read = ReadLedger(loaded.doc, file, error);
    orderCounter = read.orderCounter;
    owned.insert(read.owned.begin(), read.owned.end());
    for (auto& o : read.unconfirmed) unconfirmed.push_back(std::move(o));
    for (auto& o : read.deferred) deferred.push_back(std::move(o));
}

// Writes the whole state each time, not a difference. Callers change memory first and must undo
// that change when this returns false. A read-only ledger also gives false, but without an error
// in the log.
bool LocalAppStore::SaveLedger() {
    nlohmann::json doc;
    doc["orderCounter"] = orderCounter;
    doc["owned"] = owned;
    doc["unconfirmed"] = nlohmann::json::array();
    for (const auto& o : unconfirmed) doc["unconfirmed"].push_back(ToJson(o));
    doc["deferred"] = nlohmann::json::array();
    for (const auto& o : deferred) doc["deferred"].push_back(ToJson(o));
    if (ledger.Save(doc)) return true;
    if (!engine::Files::IsReadOnly(ledger.Path())) engine::LogError("store: the ledger cannot be written");
    return false;
}

// The work usually captures `this`, so it must not run once the store is gone. The weak pointer
// expires with the `alive` member, and work still waiting then does nothing. A delay of 0 also
// goes through Dispatch instead of running on the spot.
void LocalAppStore::Later(double seconds, std::function<void()> work) {
    std::weak_ptr<bool> live = alive;
    Dispatch::PostAfter(seconds, [live, work = std::move(work)] {
        if (!live.expired()) work();
    });
}

void LocalAppStore::Connect(std::vector<ProductDefinition> catalogue) {
    requested.clear();
    // A new Connect replaces the earlier request altogether. Products are keyed by id, so the last
    // of two equal ids counts.
    for (auto& p : catalogue) requested[p.id] = p;
    connection = StoreConnection::Connecting;
    Later(Settings::Number("/store/connectSeconds", 0.3), [this] {
        // Only the first callback to find the store still connecting goes on. After two quick
        // calls to Connect the second callback stops here, and a Disconnect during the wait
        // cancels the attempt.
        if (connection != StoreConnection::Connecting) return;
        if (!faults.connect.empty()) {
            connection = StoreConnection::Disconnected;
            onConnectFailed.Raise(faults.connect);
            return;
        }
        // Set before the notice, so a listener that calls FetchProducts or Purchase from
        // onConnected finds the store connected.
        connection = StoreConnection::Connected;
        onConnected.Raise();
        // Paid but unconfirmed orders come again at every connection until confirmed.
        for (const auto& order : unconfirmed) {
            // Each order is delivered by its own posted call and captured by value, since
            // `unconfirmed` may change before it runs. The order is looked up again by id at that
            // time: one confirmed in the meantime is not delivered.
            Later(0, [this, order] {
                if (connection != StoreConnection::Connected) return;
                bool stillOpen = std::any_of(unconfirmed.begin(), unconfirmed.end(),
                                             [&](const Order& o) { return o.orderId == order.orderId; });
                if (stillOpen) onPurchasePending.Raise(order);
            });
        }
    });
}

// An open sheet is dropped without a purchase failure; onDisconnected is the only notice posted
// here. The state changes at once, so a Purchase made before that notice arrives already fails as
// not connected.
void LocalAppStore::Disconnect(const std::string& description) {
    connection = StoreConnection::Disconnected;
    sheet.reset();
    Later(0, [this, description] { onDisconnected.Raise(description); });
}

void LocalAppStore::FetchProducts() {
    Later(Settings::Number("/store/fetchSeconds", 0.2), [this] {
        // The connection and the faults are looked at when the delay is over, not when the call is
        // made, so losing the connection in between makes the fetch fail.
        if (connection != StoreConnection::Connected) return onProductsFetchFailed.Raise("not connected");
        if (!faults.fetch.empty()) return onProductsFetchFailed.Raise(faults.fetch);
        std::vector<ProductMetadata> products;
        // An id that ItemFor cannot resolve is left out and the fetch still succeeds: three
        // products requested with one absent from the catalogue give a list of two. The list is in
        // id order, because `requested` is a map.
        for (const auto& [id, _] : requested)
            if (auto item = ItemFor(id)) products.push_back(item->metadata);
        onProductsFetched.Raise(products);
    });
}

// A product can be sold only if Connect asked for it and the catalogue has it. The definition, and
// so the kind that decides ownership, comes from the request; the texts and the price come from
// the catalogue.
std::optional<CartItem> LocalAppStore::ItemFor(const std::string& productId) const {
    auto req = requested.find(productId);
    auto cat = catalog.find(productId);
    if (req == requested.end() || cat == catalog.end() || faults.missingIds.count(productId)) return std::nullopt;
    return CartItem{req->second, cat->second.metadata};
}

// Both notices go out in one posted call, the transaction update first. Purchase can therefore
// return Fail(...) at once and the caller still hears of it later.
void LocalAppStore::Fail(CartItem item, PurchaseFailureReason reason, std::string message) {
    Later(0, [this, item = std::move(item), reason, message = std::move(message)] {
        onTransactionUpdate.Raise(TransactionState::Failed, item.product.id);
        onPurchaseFailed.Raise(FailedOrder{{item}, reason, message});
    });
}

void LocalAppStore::Purchase(const std::string& productId) {
    // Used when no real item can be resolved: it carries the requested id, so listeners can tell
    // which product failed, but has empty metadata and a nominal kind.
    CartItem unknown{{productId, ProductKind::Consumable}, {}};
    if (connection != StoreConnection::Connected)
        return Fail(unknown, PurchaseFailureReason::Unknown, "the store is not connected");
    auto item = ItemFor(productId);
    if (!item) return Fail(unknown, PurchaseFailureReason::ProductUnavailable, "no such product in the store");
    if (sheet) return Fail(*item, PurchaseFailureReason::ExistingPurchasePending, "another purchase is in progress");
    // Ownership blocks only non-consumables. A consumable can be bought again as soon as its
    // earlier order is confirmed.
    if (item->product.kind == ProductKind::NonConsumable && owned.count(productId))
        return Fail(*item, PurchaseFailureReason::DuplicateTransaction, "the product is already owned");
    // The emptiness test has to come first, as cart[0] of an empty cart is undefined. An order
    // waiting for confirmation or approval blocks a second purchase of the same product, but not
    // of others.
    auto sameProduct = [&](const Order& o) { return !o.cart.empty() && o.cart[0].product.id == productId; };
    if (std::any_of(unconfirmed.begin(), unconfirmed.end(), sameProduct) ||
        std::any_of(deferred.begin(), deferred.end(), sameProduct))
        return Fail(*item, PurchaseFailureReason::ExistingPurchasePending, "a purchase of this product is pending");

    OpenSheet open;
    open.item = *item;
    open.state.product = item->metadata;
    open.state.developerChoices = Settings::Flag("/developerBuild", false);
    sheet = open;
    PlatformOverlay::InstallIfWindowed();
    Later(0, [this, productId] { onTransactionUpdate.Raise(TransactionState::Purchasing, productId); });
    std::weak_ptr<bool> live = alive;
    // TickSheet runs every frame and the callback returns true while the sheet stays open. This
    // does not go through Later, so it checks for itself that the store still exists before
    // touching `this`.
    Dispatch::EveryFrame([this, live] { return !live.expired() && TickSheet(); });
}

void LocalAppStore::SetSheetDecider(std::function<SheetChoice(const PurchaseSheetState&)> d) { decider = std::move(d); }

// Time is unscaled, so a paused game does not hold the sheet up. A decider, when set, is asked
// every frame and the headless settings are then not used.
bool LocalAppStore::TickSheet() {
    if (!sheet) return false;
    sheet->state.openFor += engine::Time::unscaledDeltaTime;
    SheetChoice choice = SheetChoice::None;
    if (decider) {
        choice = decider(sheet->state);
    } else if (sheet->state.openFor + 1e-9 >= Settings::Number("/store/headlessSeconds", 1.0)) {
        std::string c = Settings::String("/store/headlessChoice", "buy");
        // Any text other than the three named ones buys the product.
        choice = c == "cancel" ? SheetChoice::Cancel : c == "decline" ? SheetChoice::Decline
               : c == "askToBuy" ? SheetChoice::AskToBuy : SheetChoice::Buy;
    }
    if (choice != SheetChoice::None) Choose(choice);
    return sheet.has_value();
}

bool LocalAppStore::Choose(SheetChoice choice) {
    if (!sheet || choice == SheetChoice::None) return false;
    // A choice that is not offered leaves the sheet open, so TickSheet asks again in the next
    // frame.
    if ((choice == SheetChoice::Decline || choice == SheetChoice::AskToBuy) && !sheet->state.developerChoices) return false;
    // Copied before the reset, which destroys the sheet and the item in it. The sheet is closed
    // before the outcome is handled.
    CartItem item = sheet->item;
    sheet.reset();
    switch (choice) {
        case SheetChoice::Buy: Pay(MakeOrder(item)); break;
        case SheetChoice::Cancel: Fail(item, PurchaseFailureReason::UserCancelled, "the purchase was cancelled"); break;
        case SheetChoice::Decline: Fail(item, PurchaseFailureReason::PaymentDeclined, "the card was declined"); break;
        case SheetChoice::AskToBuy: {
            Order order = MakeOrder(item);
            deferred.push_back(order);
            // The order must be on disk before the game hears of it, since approval may come after
            // a restart. If the save fails the order is removed again and the purchase fails.
            if (!SaveLedger()) {
                deferred.pop_back();
                Fail(item, PurchaseFailureReason::Unknown, "the order could not be recorded");
                break;
            }
            Later(0, [this, order] {
                onTransactionUpdate.Raise(TransactionState::Deferred, order.cart[0].product.id);
                onPurchaseDeferred.Raise(order);
            });
            break;
        }
        case SheetChoice::None: break;
    }
    return true;
}

// The counter goes up before use, so a fresh ledger starts with "LOCAL.1". It is stored by the
// caller's next SaveLedger. A failed save does not turn it back: if LOCAL.5 cannot be recorded,
// the next order is LOCAL.6.
Order LocalAppStore::MakeOrder(const CartItem& item) {
    ++orderCounter;
    Order order;
    order.orderId = "LOCAL." + std::to_string(orderCounter);
    order.cart = {item};
    // The payload is turned into text before it goes into the outer object, so a reader has to
    // parse twice: first the transaction info, then its "Payload" string.
    order.transactionInfo = nlohmann::json{{"Store", "LocalStore"},
                                           {"TransactionID", order.orderId},
                                           {"Payload", nlohmann::json{{"productId", item.product.id},
                                                                      {"purchaseTime", engine::WallClock::UtcNow().ToUnixMilliseconds()}}
                                                           .dump()}}
                                .dump();
    return order;
}

// Records a paid order and announces it. A non-consumable becomes owned here, at payment, not when
// the game confirms.
void LocalAppStore::Pay(Order order) {
    const CartItem& item = order.cart[0];
    unconfirmed.push_back(order);
    // insert().second is true only if the id was not owned before. Without that distinction,
    // undoing a failed save could take away a product owned from an earlier order.
    bool newlyOwned = item.product.kind == ProductKind::NonConsumable && owned.insert(item.product.id).second;
    if (!SaveLedger()) {
        unconfirmed.pop_back();
        if (newlyOwned) owned.erase(item.product.id);
        return Fail(item, PurchaseFailureReason::Unknown, "the order could not be recorded");
    }
    Later(0, [this, order] {
        onTransactionUpdate.Raise(TransactionState::Purchased, order.cart[0].product.id);
        onPurchasePending.Raise(order);
    });
}

void LocalAppStore::Confirm(const Order& order) {
    auto it = std::find_if(unconfirmed.begin(), unconfirmed.end(), [&](const Order& o) { return o.orderId == order.orderId; });
    if (it == unconfirmed.end()) return;  // confirmed before, or not ours: as the store, nothing happens
    // Copied because the erase below invalidates the iterator. The stored order is used from here
    // on, as the caller's argument serves only for its id.
    Order done = *it;
    unconfirmed.erase(it);
    if (!SaveLedger()) {
        unconfirmed.push_back(done);  // stays pending; delivered again at the next connection
        return;
    }
    Later(Settings::Number("/store/confirmSeconds", 0.1), [this, done] {
        // Added together with the notice, so ConfirmedOrders does not show the order during the
        // delay, although it has already left the ledger.
        confirmed.push_back(done);
        onTransactionUpdate.Raise(TransactionState::Purchased, done.cart[0].product.id);
        onPurchaseConfirmed.Raise(done);
    });
}

std::vector<std::string> LocalAppStore::OwnedProducts() const { return {owned.begin(), owned.end()}; }
std::vector<Order> LocalAppStore::UnconfirmedOrders() const { return unconfirmed; }
std::vector<Order> LocalAppStore::DeferredOrders() const { return deferred; }

// The order keeps its id and goes through Pay like a direct purchase, with the same notices. The
// result tells only whether such an order was waiting.
bool LocalAppStore::ApproveDeferred(const std::string& orderId) {
    auto it = std::find_if(deferred.begin(), deferred.end(), [&](const Order& o) { return o.orderId == orderId; });
    if (it == deferred.end()) return false;
    Order order = *it;
    deferred.erase(it);
    Pay(order);  // saves the ledger with the order moved to unconfirmed
    return true;
}

// False means either that no such order is waiting or that the ledger could not be saved. In the
// second case the order goes back on the list and no failure notice is posted.
bool LocalAppStore::DeclineDeferred(const std::string& orderId) {
    auto it = std::find_if(deferred.begin(), deferred.end(), [&](const Order& o) { return o.orderId == orderId; });
    if (it == deferred.end()) return false;
    Order order = *it;
    deferred.erase(it);
    if (!SaveLedger()) {
        deferred.push_back(order);
        return false;
    }
    Fail(order.cart[0], PurchaseFailureReason::PaymentDeclined, "the request to buy was declined");
    return true;
}

bool LocalAppStore::ResetLedger() {
    owned.clear();
    unconfirmed.clear();
    deferred.clear();
    // Numbering starts over, so the next order is "LOCAL.1" again. The session's confirmed list
    // and an open sheet are left as they are.
    orderCounter = 0;
    return SaveLedger();
}

}  // namespace platform
