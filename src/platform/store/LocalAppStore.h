#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/JsonFile.h"
#include "platform/store/AppStore.h"

namespace platform {

// The choices of the purchase sheet; Decline and AskToBuy only in developer builds.
enum class SheetChoice { None, Buy, Cancel, Decline, AskToBuy };

// The modal purchase sheet as the UI layer draws it (PurchaseSheetView is the seam): the
// product's title and price and the choices offered. It waits as long as it takes.
struct PurchaseSheetState {
    ProductMetadata product;
    double openFor = 0;  // unscaled seconds
    bool developerChoices = false;
};

// The local app store: products, prices and currencies from the catalogue file
// ("/store/catalogFile", assets/Platform/store_catalog.json by default), its own ledger in the
// data folder (owned non-consumables, unconfirmed and deferred orders, the order counter), a
// purchase sheet decided by a hook (tests, the UI) or, headless, by "/store/headlessChoice"
// after "/store/headlessSeconds".
class LocalAppStore : public AppStore {
public:
    struct Options {
        std::string ledgerPath;   // empty: "store_ledger.json" in the data folder
        std::string catalogPath;  // empty: from the settings
    };
    LocalAppStore();
    explicit LocalAppStore(Options options);
    ~LocalAppStore() override;

    void Connect(std::vector<ProductDefinition> catalogue) override;
    StoreConnection Connection() const override { return connection; }
    void FetchProducts() override;
    void Purchase(const std::string& productId) override;
    void Confirm(const Order& order) override;
    std::vector<std::string> OwnedProducts() const override;
    std::vector<Order> UnconfirmedOrders() const override;

    // ---- the sheet, for the UI layer and tests ----
    const PurchaseSheetState* Sheet() const { return sheet ? &sheet->state : nullptr; }
    bool Choose(SheetChoice choice);  // false when no sheet is open or the choice is not offered
    void SetSheetDecider(std::function<SheetChoice(const PurchaseSheetState&)> decider);

    // ---- deferred orders (a parent approving or declining) ----
    std::vector<Order> DeferredOrders() const;
    bool ApproveDeferred(const std::string& orderId);
    bool DeclineDeferred(const std::string& orderId);

    // ---- developer commands and fault injection ----
    bool ResetLedger();  // forgets every order and owned product
    void Disconnect(const std::string& description);
    struct Faults {
        std::string connect;          // non-empty: Connect fails with this description
        std::string fetch;            // non-empty: FetchProducts fails with this reason
        std::set<std::string> missingIds;  // not reported by FetchProducts
    } faults;
    // Problems with the ledger or the catalogue (corrupt files); empty when all is well.
    const std::string& Problem() const { return problem; }
    const std::string& LedgerPath() const { return ledger.Path(); }
    std::vector<Order> ConfirmedOrders() const { return confirmed; }  // this session

private:
    struct CatalogEntry {
        ProductDefinition definition;
        ProductMetadata metadata;
    };
    struct OpenSheet {
        PurchaseSheetState state;
        CartItem item;
    };
    void LoadCatalog(const std::string& path);
    void LoadLedger();
    bool SaveLedger();
    std::optional<CartItem> ItemFor(const std::string& productId) const;
    Order MakeOrder(const CartItem& item);
    void Fail(CartItem item, PurchaseFailureReason reason, std::string message);
    void Pay(Order order);
    bool TickSheet();
    void Later(double seconds, std::function<void()> work);

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    JsonFile ledger;
    std::map<std::string, CatalogEntry> catalog;   // the catalogue file
    std::map<std::string, ProductDefinition> requested;  // what Connect asked for
    StoreConnection connection = StoreConnection::Disconnected;
    std::set<std::string> owned;
    std::vector<Order> unconfirmed;
    std::vector<Order> deferred;
    std::vector<Order> confirmed;
    int64_t orderCounter = 0;
    std::optional<OpenSheet> sheet;
    std::function<SheetChoice(const PurchaseSheetState&)> decider;
    std::string problem;
};

}  // namespace platform
