#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/store/AppStore.h"

namespace platform {

// A scripted app store for tests: a headless responder with a queue of purchase outcomes,
// injected connection and fetch failures, latencies in frames or unscaled seconds, a record of
// calls and confirmed orders. Its ledger is a shared object, so a test "restarts the process" by
// making a new store on the same ledger and sees unconfirmed orders delivered again.
class ScriptedAppStore : public AppStore {
public:
    struct Ledger {
        std::set<std::string> owned;
        std::vector<Order> unconfirmed;
        std::vector<Order> deferred;
        int orderCounter = 0;
    };
    struct Outcome {
        enum class Kind { Buy, Cancel, Fail, Defer, Hang } kind = Kind::Buy;
        PurchaseFailureReason reason = PurchaseFailureReason::Unknown;  // for Fail
    };

    explicit ScriptedAppStore(std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>());
    ~ScriptedAppStore() override { *alive = false; }

    // ---- script ----
    void SetProducts(std::vector<ProductMetadata> products) { catalog = std::move(products); }
    void QueueOutcome(Outcome outcome) { outcomes.push_back(outcome); }
    std::string connectFailure;   // non-empty: Connect fails
    std::string fetchFailure;     // non-empty: FetchProducts fails
    int latencyFrames = 1;        // used when latencySeconds is 0
    double latencySeconds = 0;
    void Disconnect(const std::string& description);
    bool ApproveDeferred(const std::string& orderId);
    bool DeclineDeferred(const std::string& orderId);

    // ---- inspection ----
    const std::vector<std::string>& Calls() const { return calls; }  // "Connect", "Purchase noads", ...
    const std::vector<Order>& ConfirmedOrders() const { return confirmed; }
    const std::shared_ptr<Ledger>& SharedLedger() const { return ledger; }

    void Connect(std::vector<ProductDefinition> catalogue) override;
    StoreConnection Connection() const override { return connection; }
    void FetchProducts() override;
    void Purchase(const std::string& productId) override;
    void Confirm(const Order& order) override;
    std::vector<std::string> OwnedProducts() const override { return {ledger->owned.begin(), ledger->owned.end()}; }
    std::vector<Order> UnconfirmedOrders() const override { return ledger->unconfirmed; }

private:
    void Later(std::function<void()> work);
    std::optional<CartItem> ItemFor(const std::string& id) const;
    void Fail(const CartItem& item, PurchaseFailureReason reason);
    void Pay(Order order);

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<Ledger> ledger;
    std::vector<ProductDefinition> definitions;
    std::vector<ProductMetadata> catalog;
    std::deque<Outcome> outcomes;
    std::vector<std::string> calls;
    std::vector<Order> confirmed;
    StoreConnection connection = StoreConnection::Disconnected;
};

}  // namespace platform
