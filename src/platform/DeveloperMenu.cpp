/*
 * Builds a list of labelled commands that exercise the ad network and the store, and runs one by
 * position or by label. Ad commands chain initialise, load and show through event subscriptions,
 * and purchases chain connect, buy and confirm the same way, so a command usually returns before
 * its outcome is known. Outcomes are appended to the log as they arrive. Both kinds of command
 * keep their handlers in one shared list that each new command empties first.
 */
#include "platform/DeveloperMenu.h"

#include <memory>

#include "engine/resources/Resources.h"
#include "engine/io/Files.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/store/AppStore.h"

namespace platform {

namespace {

// The first product of the store catalogue, with its kind, for the "buy" command.
std::vector<ProductDefinition> CatalogueDefinitions() {
    std::vector<ProductDefinition> defs;
    auto file = engine::Resources::Find(Settings::String("/store/catalog", "Platform/store_catalog"), {".json"});
    if (!file) return defs;
    auto text = engine::Files::ReadAllText(file->file);
    // Parsing with exceptions off turns malformed text into a discarded value, and unreadable text
    // becomes null. Neither is an object, so both give an empty list below.
    auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!doc.is_object() || !doc.contains("products") || !doc["products"].is_array()) return defs;
    // File order is kept and entries without a string id are skipped. Any kind other than
    // "nonConsumable", or none at all, counts as consumable.
    for (const auto& p : doc["products"])
        if (p.is_object() && p.contains("id") && p["id"].is_string())
            defs.push_back({p["id"], p.value("kind", "") == "nonConsumable" ? ProductKind::NonConsumable : ProductKind::Consumable});
    return defs;
}

}  // namespace

DeveloperMenu::DeveloperMenu() {
    // Capturing the bare pointer is enough because the string literals outlive the menu.
    for (const char* kind : {"rewarded", "interstitial", "appOpen", "banner"})
        items.push_back({std::string("Show ") + kind + " ad", [this, kind] { ShowAd(kind); }});
    auto defs = CatalogueDefinitions();
    for (const auto& d : defs) items.push_back({"Buy " + d.id, [this, id = d.id] { Buy(id); }});
    items.push_back({"Show ad debugger", [] { Services::Get<AdNetwork>().ShowDebugger(); }});
}

// True means the command was started, not that an ad appeared or a purchase went through.
bool DeveloperMenu::Run(size_t index) {
    if (index >= items.size()) return false;
    items[index].run();
    return true;
}

bool DeveloperMenu::Run(const std::string& label) {
    // The first match wins if two items share a label.
    for (auto& item : items)
        if (item.label == label) {
            item.run();
            return true;
        }
    return false;
}

void DeveloperMenu::ShowAd(const std::string& kind) {
    if (kind == "banner" && showBanner) {
        log.push_back("banner: asked of the game");
        showBanner();
        return;
    }
    AdNetwork& ads = Services::Get<AdNetwork>();
    const std::string unit = Settings::String("/ads/units/" + kind);
    AdFormat format = kind == "rewarded" ? AdFormat::Rewarded : kind == "interstitial" ? AdFormat::Interstitial
                    : kind == "appOpen" ? AdFormat::AppOpen : AdFormat::Banner;
    // Captures copies of the strings because it runs from the load notice, possibly after ShowAd
    // has returned.
    auto show = [this, &ads, unit, format, kind] {
        log.push_back(kind + ": showing");
        switch (format) {
            case AdFormat::Rewarded: ads.ShowRewarded(unit, "developer"); break;
            case AdFormat::Interstitial: ads.ShowInterstitial(unit, "developer"); break;
            case AdFormat::AppOpen: ads.ShowAppOpen(unit, "developer"); break;
            case AdFormat::Banner: ads.ShowBanner(unit); break;
        }
    };
    auto load = [this, &ads, unit, format, kind, show] {
        AdNotices& n = ads.NoticesFor(format);
        // The notices are shared by a whole format, so the unit is compared before showing.
        // Subscribing comes before the load call so that an immediate answer is not missed.
        subs.push_back(n.onLoaded.Subscribe([unit, show](const AdInfo& info) {
            if (info.adUnit == unit) show();
        }));
        subs.push_back(n.onLoadFailed.Subscribe([this, unit, kind](const std::string& u, const AdError& e) {
            if (u == unit) log.push_back(kind + ": load failed " + std::to_string(e.code));
        }));
        subs.push_back(n.onHidden.Subscribe([this, kind](const AdInfo&) { log.push_back(kind + ": hidden"); }));
        log.push_back(kind + ": loading");
        switch (format) {
            case AdFormat::Rewarded: ads.LoadRewarded(unit); break;
            case AdFormat::Interstitial: ads.LoadInterstitial(unit); break;
            case AdFormat::AppOpen: ads.LoadAppOpen(unit); break;
            case AdFormat::Banner: ads.CreateBanner(unit, kBottomCentre); break;
        }
    };
    // Emptied here and not inside load, which may be running from a handler that this same list
    // holds.
    subs.clear();
    if (!ads.IsInitialised()) {
        subs.push_back(ads.onInitialised.Subscribe(load));
        ads.Initialise();
    } else {
        load();
    }
}

void DeveloperMenu::Buy(const std::string& productId) {
    AppStore& store = Services::Get<AppStore>();
    subs.clear();
    subs.push_back(store.onPurchasePending.Subscribe([this, &store](const Order& o) {
        log.push_back("bought " + o.cart[0].product.id);
        store.Confirm(o);
    }));
    subs.push_back(store.onPurchaseFailed.Subscribe([this](const FailedOrder& f) {
        log.push_back(std::string("purchase failed: ") + PurchaseFailureReasonName(f.reason));
    }));
    if (store.Connection() == StoreConnection::Connected) {
        store.Purchase(productId);
        return;
    }
    // Buying waits for the connection, so the id is copied into the handler, which must be in
    // place before Connect is called.
    subs.push_back(store.onConnected.Subscribe([&store, productId] { store.Purchase(productId); }));
    subs.push_back(store.onConnectFailed.Subscribe([this](const std::string& e) { log.push_back("store: " + e); }));
    store.Connect(CatalogueDefinitions());
}

}  // namespace platform
