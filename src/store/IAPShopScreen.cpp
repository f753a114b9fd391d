/*
 * Runs the shop screen that sells the products of the shop table for real money. The first wake or
 * enable builds tiles from templates in the scene, placed in coloured groups or above them. Each
 * opening asks the store for prices behind a loading sign, and the answer decides which tiles
 * appear; if none comes in time, the screen leaves by itself. Tiles, prices and table rows are
 * matched by index, so the three lists must keep the same order. A tapped tile hands its product
 * to the status line, whose completion event refreshes the tiles.
 */
#include "store/IAPShopScreen.h"

#include "core/TavrelExtensions.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/hub/HubSprites.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "store/GruvelOffers.h"
#include "store/TransactionStatus.h"
#include "ui/Gamepad.h"
#include "ui/UIPalette.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(IAPShopScreen, "IAPShopScreen");

namespace {

using Item = ShopItemDataSet::ShopItemData;

// Gives null for a null root, an unknown path or an absent component alike, so callers test one
// pointer and a scene without that child still works.
template <class T>
T* Part(engine::SceneObject* root, const char* path) {
    auto* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

// Returns a copy of the table, empty when no data set is loaded. Callers walk it by index next to
// `products` and `prices`.
std::vector<Item> Items() {
    auto shop = ShopItemDataSet::instance();
    return shop ? shop->data : std::vector<Item>{};
}

// The first and second colour groups on a tile or a group: its main and its secondary colour.
void ColourGroups(engine::SceneObject* obj, IAPShopScreen::Display& d) {
    if (!obj) return;
    auto groups = obj->GetComponents<ColorGraphicGroup>();
    if (!groups.empty()) d.main = groups[0];
    if (groups.size() > 1) d.secondary = groups[1];
}

// Accepts a null tile: the result then holds only empty references, and Build still stores it to
// keep the indices aligned.
IAPShopScreen::Display Bind(engine::SceneObject* obj) {
    IAPShopScreen::Display d;
    d.obj = obj;
    d.label = Part<engine::ui::Text>(obj, "Text");
    d.price = Part<engine::ui::Text>(obj, "Price");
    d.icon = Part<engine::ui::Image>(obj, "Icon");
    ColourGroups(obj, d);
    return d;
}

}  // namespace

// The keys are the names the scene data uses, so renaming one here cuts off the values already
// saved under it.
void IAPShopScreen::IAPGroupData::Describe(engine::Fields<IAPGroupData>& f) {
    f.Field("ID", &IAPGroupData::ID);
    f.Field("mainColor", &IAPGroupData::mainColor);
    f.Field("secondaryColor", &IAPGroupData::secondaryColor);
}

void IAPShopScreen::Describe(engine::Fields<IAPShopScreen>& f) {
    f.Field("IAPGroupDataset", &IAPShopScreen::IAPGroupDataset);
    f.Operation("Back", &IAPShopScreen::Back);
}

// Takes the text between the first and second dot: "a.coins.3" gives "coins", and "a.coins" gives
// "coins" too because there is no second dot. An id without a dot gives an empty string, meaning
// no group.
std::string IAPShopScreen::GroupOf(const std::string& id) {
    auto first = id.find('.');
    if (first == std::string::npos) return {};
    auto second = id.find('.', first + 1);
    return id.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

void IAPShopScreen::Awake() {
    instance = this;
    Build();
}

void IAPShopScreen::OnDestroy() {
    *alive = false;
    // Clears the shared pointer only if it still names this screen, so a newer screen that has
    // already taken it over stays registered.
    if (instance.Get() == this) instance = nullptr;
}

void IAPShopScreen::Build() {
    // Awake and OnEnable both call this. Without the flag a second pass would clone every tile
    // again and subscribe the buttons twice.
    if (built) return;
    built = true;
    auto& root = Owner();
    if (auto* b = Part<engine::ui::Button>(&root, "Back")) b->onClick.SubscribeForever([this] { Back(); });
    scrollview = Part<engine::ui::ScrollRect>(&root, "Scrollview");
    loadingObj = root.Find("Scrollview/Viewport/Loading");
    shopListObj = root.Find("Scrollview/Viewport/Content");
    // The status line starts the purchases and says what becomes of them, as on every store
    // screen; the shop refreshes its tiles and the coin count when one goes through.
    if (engine::SceneObject* line = root.Find("TransactionStatus")) {
        status = line->GetComponent<TransactionStatus>();
        if (!status.Get()) status = &line->AddComponent<TransactionStatus>();
        line->SetActive(true);
    }
    if (TransactionStatus* s = status.Get()) {
        // The subscription outlasts a single opening. Completions of products this screen did not
        // start are ignored; a failed purchase still refreshes the tiles but leaves the coin count
        // alone.
        s->transactionComplete.SubscribeForever([this](const std::string& product, bool bought) {
            if (product != transactionProduct) return;
            transactionProduct.clear();
            UpdateState();
            if (bought) CommonScreen::UpdateCoinDisplay();
        });
    }
    ToggleTransactionStatusText(false);
    engine::SceneObject* content = shopListObj.Get();
    if (!content) return;
    engine::SceneObject* groupTemplate = content->FindChild("Group");
    engine::SceneObject* wide = content->FindChild("WideItem");
    engine::SceneObject* tall = content->FindChild("TallItem");
    for (size_t g = 0; g < IAPGroupDataset.size() && groupTemplate; ++g) {
        // The template itself becomes the first group and the later ones are clones of it. All
        // clones are made before any tile goes in, as otherwise they would carry copies of the
        // first group's tiles.
        engine::SceneObject* obj = g == 0 ? groupTemplate : engine::Instantiate(*groupTemplate, content);
        Display d;
        d.obj = obj;
        d.ID = IAPGroupDataset[g].ID;
        d.label = Part<engine::ui::Text>(obj, "Banner/Text");
        d.itemRoot = obj->Find("Items");
        ColourGroups(obj, d);
        if (auto* t = d.label.Get()) t->SetText(Translation::Get("vg." + d.ID + ".title"));
        if (auto* c = d.main.Get()) c->Set(IAPGroupDataset[g].mainColor, false);
        if (auto* c = d.secondary.Get()) c->Set(IAPGroupDataset[g].secondaryColor, false);
        obj->SetActive(true);
        groups.push_back(d);
    }
    if (groupTemplate && IAPGroupDataset.empty()) groupTemplate->SetActive(false);
    auto items = Items();
    // One blank price per item, and blank means the tile stays hidden until the store has
    // answered.
    prices.assign(items.size(), "");
    for (const auto& item : items) {
        std::string group = GroupOf(item.ID);
        engine::SceneObject* parent = nullptr;
        // With two groups of the same ID the last one gets the tiles, since the loop does not stop
        // at a match.
        for (auto& g : groups)
            if (g.ID == group) parent = g.itemRoot.Get();
        // The parent decides the shape: grouped items use the tall template, ungrouped ones the
        // wide one.
        engine::SceneObject* templ = parent ? tall : wide;
        engine::SceneObject* tile = templ ? engine::Instantiate(*templ, parent ? parent : content) : nullptr;
        if (tile && !parent) tile->SetSiblingIndex(0);  // ungrouped tiles stand above the groups
        Display d = Bind(tile);
        d.ID = item.ID;
        std::string id = item.ID;
        if (auto* b = tile ? tile->GetComponent<engine::ui::Button>() : nullptr)
            b->onClick.SubscribeForever([this, id] { StartTransaction(id); });
        if (tile) tile->SetActive(false);
        // Stored even when no tile could be made, because UpdateState pairs `products[i]` with
        // `items[i]` and `prices[i]`; skipping one would shift every later price.
        products.push_back(d);
    }
    // The templates are hidden only now, after the last clone; they are never sold as tiles
    // themselves.
    if (wide) wide->SetActive(false);
    if (tall) tall->SetActive(false);
}

void IAPShopScreen::OnEnable() {
    // The list covers the overlay's coin corner: the counter shows in the header meanwhile.
    CommonScreen::LendCoinCounter(Owner().Find("Header/Coins"));
    Build();
    // Works on the prices left from the previous opening, which are blanked a few lines further
    // down; on the first opening they are still all blank.
    UpdateState();
    if (auto* o = loadingObj.Get()) o->SetActive(true);
    if (auto* o = shopListObj.Get()) o->SetActive(false);
    auto items = Items();
    prices.assign(items.size(), "");
    // Set before the request so that an answer given during the call itself is accepted.
    waitingForPricing = true;
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    pricingWaitWakeupTime = engine::Time::time + PRICING_WAIT_DURATION;
    std::weak_ptr<bool> live = alive;
    StoreManager::GetStoreProducts(ids, [this, live, ids](const std::map<std::string, StoreProduct>& answer) {
        // An answer that comes while no wait is on, as after a timeout or closing, changes
        // nothing.
        if (live.expired() || !waitingForPricing) return;
        // Products the store does not name keep their blank price and so stay hidden.
        for (size_t i = 0; i < ids.size() && i < prices.size(); ++i)
            if (auto it = answer.find(ids[i]); it != answer.end()) prices[i] = it->second.price;
        if (auto* o = loadingObj.Get()) o->SetActive(false);
        // The list must be active before the search for the first button below, which asks for
        // tiles active in the whole hierarchy.
        if (auto* o = shopListObj.Get()) o->SetActive(true);
        UpdateState();
        waitingForPricing = false;
        // A controller or the keys start on the first product the shop shows.
        for (auto& d : products)
            if (engine::SceneObject* o = d.obj.Get(); o && o->ActiveInHierarchy())
                if (auto* b = o->GetComponent<engine::ui::Button>()) {
                    Gamepad::SetFirstButtonForNavigation(b);
                    break;
                }
    });
}

void IAPShopScreen::OnDisable() {
    CommonScreen::GiveBackCoinCounter(Owner().Find("Header/Coins"));
    ToggleTransactionStatusText(false);
    // Drops a scroll still counting down, so that it cannot fire on the next opening.
    focusInFrames = resetInFrames = -1;
    waitingForPricing = false;
}

void IAPShopScreen::Update() {
    // Leaving through Back also ends the wait, so the timeout acts once per request.
    if (waitingForPricing && engine::Time::time >= pricingWaitWakeupTime) {
        Back();  // no prices in time: the shop gives up
        return;
    }
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK)) {
        Back();
        return;
    }
    // Counts down one per frame and rests at -1. A value of 1 drops to 0 in the first Update and
    // acts in the second, which leaves the freshly shown tiles a frame to be laid out.
    if (focusInFrames >= 0 && focusInFrames-- == 0) Focus(focusNext);
    if (resetInFrames >= 0 && resetInFrames-- == 0)
        if (auto* s = scrollview.Get()) s->SetVerticalNormalizedPosition(1);
}

// Items of a configured group share one key, so group "coins" gives "vg.coins.value" for all of
// them and the amount comes from the item's value. Other items use their own id with the first
// "gv." turned into "vg.": "gv.pack.1" becomes "vg.pack.1".
std::string IAPShopScreen::LabelKey(const std::string& id) const {
    std::string group = GroupOf(id);
    for (const auto& g : IAPGroupDataset)
        if (g.ID == group) return "vg." + group + ".value";
    std::string key = id;
    if (auto at = key.find("gv."); at != std::string::npos) key.replace(at, 3, "vg.");
    return key;
}

void IAPShopScreen::UpdateState() {
    // With no items there is nothing to refresh, and a waiting focus or scroll reset is kept for a
    // later call.
    if (prices.empty()) return;
    auto items = Items();
    for (size_t i = 0; i < items.size() && i < products.size(); ++i) {
        const Item& item = items[i];
        Display& d = products[i];
        engine::SceneObject* tile = d.obj.Get();
        if (!tile) continue;
        // No price means the product cannot be offered, whatever its kind.
        bool hide = i >= prices.size() || prices[i].empty();
        // One-time products also vanish once the player owns them, which is why a completed
        // purchase calls this again.
        if (!item.consumable) {
            hide = hide || (item.ID == "gruvel.removeads" && GameData::adsRemoved) ||
                   (item.ID == "vg.doubler.1" && GameData::piggybankOwned) ||
                   (item.ID == "vg.doublerdistance.1" && GameData::distanceDoublerOwned);
        } else if (item.type == Item::MILES) {
            hide = true;  // distance packs are sold by the offers, not here
        }
        if (hide) {
            tile->SetActive(false);
            continue;
        }
        if (auto* t = d.label.Get()) t->SetText(Translation::Format(LabelKey(item.ID), item.value));
        if (auto* t = d.price.Get()) t->SetText(prices[i]);
        if (auto* img = d.icon.Get(); img && !item.icon.empty()) img->SetSprite(hub::LoadSprite(item.icon));
        if (auto* c = d.main.Get()) c->Set(item.mainColor, false);
        if (auto* c = d.secondary.Get()) c->Set(item.secondaryColor, false);
        tile->SetActive(true);
    }
    // Groups without a product to show are hidden.
    for (auto& g : groups) {
        bool any = false;
        // Asks each child for its own active flag, not its state in the hierarchy: a group hidden
        // by an earlier pass would otherwise count all its tiles as hidden and never come back.
        if (auto* root = g.itemRoot.Get())
            for (size_t c = 0; c < root->ChildCount(); ++c) any = any || root->Child(c)->ActiveSelf();
        if (auto* o = g.obj.Get()) o->SetActive(any);
    }
    // A requested product wins over the scroll to the top. The request is cleared here, so it
    // serves one pass only.
    if (!openToProduct.empty()) {
        focusNext = openToProduct;
        openToProduct.clear();
        focusInFrames = 1;
    } else if (resetOnOpen) {
        resetInFrames = 1;
    }
    resetOnOpen = false;
}

void IAPShopScreen::Focus(const std::string& product) {
    for (auto& d : products) {
        // Hidden tiles are skipped, so asking for an owned or unpriced product leaves the list
        // where it is.
        if (d.ID != product || !d.obj.Get() || !d.obj->ActiveSelf()) continue;
        if (auto* tween = d.obj->GetComponent<TweenScale>()) tween->ResetAndPlay(true);
        auto* view = scrollview.Get();
        auto* rt = d.obj->GetComponent<engine::RectTransform>();
        if (view && rt && view->content.Get()) {
            // Falls back to the screen's own rectangle when the scroll view names no viewport.
            engine::RectTransform* viewport = view->viewport.Get() ? view->viewport.Get() : Owner().GetComponent<engine::RectTransform>();
            if (viewport) TavrelExtensions::CenterOn(*viewport, *view->content.Get(), false, true, rt->Position());
        }
    }
}

void IAPShopScreen::StartTransaction(const std::string& product) {
    TransactionStatus* s = status.Get();
    if (!s) return;
    // Noted before the call, so that a completion raised while it runs is already recognised as
    // this screen's own.
    transactionProduct = product;
    // A refusal ends at once, with the failure said and the shop usable again.
    if (!s->StartTransaction(product)) transactionProduct.clear();
}

void IAPShopScreen::Back() {
    // Makes the next refresh scroll the list to the top, unless a product is to be focused.
    resetOnOpen = true;
    waitingForPricing = false;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Button_Back);
    HUDManager::Screen last = HUDManager::LastScreen();
    // Start, no screen and the shop itself all lead to the start screen below; returning to the
    // shop would leave the player stuck in it. On that path the vehicle is shown again first.
    if (last != HUDManager::Start && last != HUDManager::None && last != HUDManager::IAPShop) {
        HUDManager::GoToScreen(last);
        return;
    }
    if (auto* gm = GameManager::instance.Get()) gm->ShowVehicle();
    HUDManager::GoToScreen(HUDManager::Start);
}

void IAPShopScreen::EnableInteraction(bool on) {
    if (auto* cg = Owner().GetComponent<engine::ui::CanvasGroup>()) cg->interactable = on;
}

bool IAPShopScreen::Interactable() const {
    auto* cg = Owner().GetComponent<engine::ui::CanvasGroup>();
    // A screen without a canvas group counts as usable, matching EnableInteraction, which does
    // nothing there.
    return !cg || cg->interactable;
}

void IAPShopScreen::ToggleTransactionStatusText(bool active) {
    if (TransactionStatus* s = status.Get()) {
        // Cancels the pending timed hide first, so an older timer does not override the state set
        // here.
        s->StopTimedHide();
        s->ToggleTransactionStatusText(active);
    }
}

// Spends the distance tier by tier and returns the index of the tier it ends in. With tiers 100
// and 200, a distance of 250 leaves 150 after the first and gives 1; exactly 100 still gives 0;
// 350 exceeds both and gives -1. Without a table the result is 0.
int IAPShopScreen::GetUsersFlyerMilesTier() {
    auto shop = ShopItemDataSet::instance();
    if (!shop || shop->flyerMileTiers.empty()) return GameData::current ? 0 : 0;
    float remaining = GameData::current ? GameData::GetDistanceFromPurchase() : 0;
    for (size_t i = 0; i < shop->flyerMileTiers.size(); ++i) {
        if (remaining <= shop->flyerMileTiers[i]) return static_cast<int>(i);
        remaining -= shop->flyerMileTiers[i];
    }
    return -1;
}

// Finds the first tier at least as large as the value and accepts it only if it is the one right
// after the player's. With tiers 100, 200 and 500 and a player in tier 0, 150 falls to index 1 and
// passes, while 80 (index 0) and 300 (index 2) do not. A complete map or a value above every tier
// is refused.
bool IAPShopScreen::FlyerMilesValid(float value) const {
    if (GruvelOffers::MapComplete()) return false;
    auto shop = ShopItemDataSet::instance();
    if (!shop) return false;
    for (size_t i = 0; i < shop->flyerMileTiers.size(); ++i)
        if (shop->flyerMileTiers[i] >= value) return static_cast<int>(i) == GetUsersFlyerMilesTier() + 1;
    return false;
}

std::vector<std::string> IAPShopScreen::ShownProducts() const {
    std::vector<std::string> out;
    // Reads each tile's own flag, so products count as shown even while the list around them is
    // hidden for loading.
    for (const auto& d : products)
        if (d.obj.Get() && d.obj->ActiveSelf()) out.push_back(d.ID);
    return out;
}

// Gives the text last set on the tile, even if it is hidden now; an unknown id gives an empty
// string.
std::string IAPShopScreen::TileLabel(const std::string& id) const {
    for (const auto& d : products)
        if (d.ID == id && d.label.Get()) return d.label->GetText();
    return {};
}

std::string IAPShopScreen::TilePrice(const std::string& id) const {
    for (const auto& d : products)
        if (d.ID == id && d.price.Get()) return d.price->GetText();
    return {};
}

engine::ui::Button* IAPShopScreen::TileButton(const std::string& id) const {
    for (const auto& d : products)
        if (d.ID == id && d.obj.Get()) return d.obj->GetComponent<engine::ui::Button>();
    return nullptr;
}

std::string IAPShopScreen::StatusText() const { return status.Get() ? status->StatusText() : std::string(); }
bool IAPShopScreen::StatusShown() const { return status.Get() && status->Shown(); }
bool IAPShopScreen::Loading() const { return loadingObj.Get() && loadingObj->ActiveSelf(); }

}  // namespace vg
