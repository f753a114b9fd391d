/*
 * Plays an app store whose answers are scripted by the test. Each request does its checks and
 * ledger changes at once, then hands its events to Later, so listeners hear back after the
 * configured latency and not inside the call. Purchase takes the next queued outcome and ends in
 * Pay, Fail, a deferred order or silence; Confirm settles what Pay left unconfirmed. Owned
 * products, open orders and the order counter live in the shared ledger and outlast the store,
 * while call records and confirmed orders belong to one instance.
 */
#include "platform/testing/ScriptedAppStore.h"

#include <algorithm>
#include <optional>

#include "platform/Dispatch.h"

namespace platform {

ScriptedAppStore::ScriptedAppStore(std::shared_ptr<Ledger> l) : ledger(std::move(l)) {}

// The weak pointer expires when the store is destroyed, so work still waiting in Dispatch is
// dropped instead of running on a dead `this`.
void ScriptedAppStore::Later(std::function<void()> work) {
    std::weak_ptr<bool> live = alive;
    auto guarded = [live, work = std::move(work)] {
        if (!live.expired()) work();
    };
    if (latencySeconds > 0) {
        Dispatch::PostAfter(latencySeconds, guarded);
    } else {
        // A latency of 0 or less still waits one frame, so a caller can finish its own setup
        // before the answer arrives.
        Dispatch::PostAfterFrames(std::max(1, latencyFrames), guarded);
    }
}

void ScriptedAppStore::Connect(std::vector<ProductDefinition> catalogue) {
    calls.push_back("Connect");
    definitions = std::move(catalogue);
    connection = StoreConnection::Connecting;
    Later([this] {
        // The failure text is read when the answer is delivered, so a test may still change it
        // after calling Connect.
        if (!connectFailure.empty()) {
            connection = StoreConnection::Disconnected;
            return onConnectFailed.Raise(connectFailure);
        }
        connection = StoreConnection::Connected;
        onConnected.Raise();
        for (const auto& order : ledger->unconfirmed) onPurchasePending.Raise(order);
    });
}

void ScriptedAppStore::Disconnect(const std::string& description) {
    // The state changes immediately but the event comes later: a Purchase made in between already
    // fails as not connected.
    connection = StoreConnection::Disconnected;
    Later([this, description] { onDisconnected.Raise(description); });
}

void ScriptedAppStore::FetchProducts() {
    calls.push_back("FetchProducts");
    Later([this] {
        if (!fetchFailure.empty()) return onProductsFetchFailed.Raise(fetchFailure);
        std::vector<ProductMetadata> found;
        // Results follow the order of the definitions passed to Connect, and a definition without
        // metadata in the catalog is left out.
        for (const auto& d : definitions)
            for (const auto& m : catalog)
                if (m.id == d.id) found.push_back(m);
        onProductsFetched.Raise(found);
    });
}

// An id needs both a definition from Connect and metadata from SetProducts; with either missing,
// Purchase reports the product as unavailable.
std::optional<CartItem> ScriptedAppStore::ItemFor(const std::string& id) const {
    for (const auto& d : definitions)
        if (d.id == id)
            for (const auto& m : catalog)
                if (m.id == id) return CartItem{d, m};
    return std::nullopt;
}

void ScriptedAppStore::Fail(const CartItem& item, PurchaseFailureReason reason) {
    Later([this, item, reason] {
        onTransactionUpdate.Raise(TransactionState::Failed, item.product.id);
        onPurchaseFailed.Raise(FailedOrder{{item}, reason, PurchaseFailureReasonName(reason)});
    });
}

// The ledger is updated before the event is scheduled, so an order paid just before the store is
// destroyed is still there for the next store on that ledger.
void ScriptedAppStore::Pay(Order order) {
    ledger->unconfirmed.push_back(order);
    if (order.cart[0].product.kind == ProductKind::NonConsumable) ledger->owned.insert(order.cart[0].product.id);
    Later([this, order] {
        onTransactionUpdate.Raise(TransactionState::Purchased, order.cart[0].product.id);
        onPurchasePending.Raise(order);
    });
}

void ScriptedAppStore::Purchase(const std::string& productId) {
    calls.push_back("Purchase " + productId);
    auto item = ItemFor(productId);
    CartItem unknown{{productId, ProductKind::Consumable}, {}};
    // These refusals come before the outcome queue and the order counter are touched, so a
    // rejected purchase uses up neither.
    if (connection != StoreConnection::Connected) return Fail(unknown, PurchaseFailureReason::Unknown);
    if (!item) return Fail(unknown, PurchaseFailureReason::ProductUnavailable);
    if (item->product.kind == ProductKind::NonConsumable && ledger->owned.count(productId))
        return Fail(*item, PurchaseFailureReason::DuplicateTransaction);
    Later([this, productId] { onTransactionUpdate.Raise(TransactionState::Purchasing, productId); });
    Outcome outcome;
    // With an empty queue the default outcome stands, which is Buy.
    if (!outcomes.empty()) {
        outcome = outcomes.front();
        outcomes.pop_front();
    }
    Order order;
    // The counter sits in the ledger, so ids stay unique across stores sharing it: a fresh ledger
    // gives SCRIPTED.1, and a second store continues from there.
    order.orderId = "SCRIPTED." + std::to_string(++ledger->orderCounter);
    order.cart = {*item};
    order.transactionInfo = "{\"Store\":\"Scripted\",\"TransactionID\":\"" + order.orderId + "\"}";
    switch (outcome.kind) {
        case Outcome::Kind::Buy: Pay(order); break;
        case Outcome::Kind::Cancel: Fail(*item, PurchaseFailureReason::UserCancelled); break;
        case Outcome::Kind::Fail: Fail(*item, outcome.reason); break;
        case Outcome::Kind::Defer:
            ledger->deferred.push_back(order);
            Later([this, order] {
                onTransactionUpdate.Raise(TransactionState::Deferred, order.cart[0].product.id);
                onPurchaseDeferred.Raise(order);
            });
            break;
        // The buyer hears of Purchasing and then nothing; the order is not kept in the ledger.
        case Outcome::Kind::Hang: break;
    }
}

void ScriptedAppStore::Confirm(const Order& order) {
    calls.push_back("Confirm " + order.orderId);
    auto& u = ledger->unconfirmed;
    auto it = std::find_if(u.begin(), u.end(), [&](const Order& o) { return o.orderId == order.orderId; });
    // An unknown or already confirmed order is logged in the calls but raises no event.
    if (it == u.end()) return;
    Order done = *it;
    u.erase(it);
    Later([this, done] {
        confirmed.push_back(done);
        onTransactionUpdate.Raise(TransactionState::Purchased, done.cart[0].product.id);
        onPurchaseConfirmed.Raise(done);
    });
}

bool ScriptedAppStore::ApproveDeferred(const std::string& orderId) {
    auto& d = ledger->deferred;
    auto it = std::find_if(d.begin(), d.end(), [&](const Order& o) { return o.orderId == orderId; });
    if (it == d.end()) return false;
    Order order = *it;
    d.erase(it);
    // Approval turns the deferred order into an ordinary paid one under the same id, which then
    // waits for Confirm.
    Pay(order);
    return true;
}

bool ScriptedAppStore::DeclineDeferred(const std::string& orderId) {
    auto& d = ledger->deferred;
    auto it = std::find_if(d.begin(), d.end(), [&](const Order& o) { return o.orderId == orderId; });
    if (it == d.end()) return false;
    // Copied before the erase, which would leave a reference into the order dangling.
    CartItem item = it->cart[0];
    d.erase(it);
    Fail(item, PurchaseFailureReason::PaymentDeclined);
    return true;
}

}  // namespace platform
