/*
 * Shows paid vehicles and costumes on tiles that change by the clock, and sells them. Prices come
 * in through SetIapPrices, which loads the tiles; a routine then calls ShowIapTimers each frame,
 * and this writes to iapIndices the item that each tile holds. The lookups by tile, the prices and
 * the taps all read iapIndices, so it must be filled first. A tap goes through IapTileSelected and
 * OnIapSelected to StartTransaction, and the store's answer comes back by event. The product
 * member names the purchase under way; states of other products are ignored.
 */
#include "store/IAPPanel.h"

#include <cmath>

#include "services/CloudSettings.h"

namespace vg::GameOver {

// Works out the item from the time alone and stores nothing, so the same moment gives the same
// item after a restart, as long as the valid items are the same. validateIndex says which items
// may be shown; without it all may.
IAPPanel::Slot IAPPanel::FillIapTimer(engine::DateTime now, int items, double period, double periodOffset,
                                       const std::function<bool(int)>& validateIndex) {
    Slot slot;
    // An empty list gets the default slot. The remainder by items below would otherwise divide by
    // zero.
    if (items <= 0) return slot;
    // Written as a negated comparison so that NaN also falls back to the default; the second test
    // catches infinity. An offset of zero is allowed, a period of zero is not.
    if (!(period > 0) || !std::isfinite(period)) period = kDefaultPeriodSeconds;
    if (!(periodOffset >= 0) || !std::isfinite(periodOffset)) periodOffset = kDefaultOffsetSeconds;

    // The offset is cut to whole seconds and shifts the start of the cycle, which is how slots
    // with different offsets change at different times.
    engine::DateTime origin = engine::DateTime(0).AddSeconds(std::trunc(periodOffset));
    double t = (now - origin).TotalSeconds();
    // Counts whole cycles through the list; a time before the origin is held at the first item.
    // With 4 items, a period of 100 s and t = 250, a is 0.625 and x is 2.5.
    double a = std::max(0.0, t / (items * period));
    double x = (a - std::floor(a)) * items;
    // The product above can round up to items itself, and the limit keeps the index inside the
    // list. In the example c is 2 and u is 0.5, so half of item 2's turn is over.
    int c = std::min(static_cast<int>(std::floor(x)), items - 1);
    double u = x - c;

    // Counted over the whole list, because the search below stops at its first hit and cannot tell
    // whether other items are left.
    int valid = 0;
    for (int i = 0; i < items; ++i)
        if (!validateIndex || validateIndex(i)) ++valid;

    // Counts the turns of items that may not be shown; the item found takes over their time as
    // well.
    int passed = 0;
    int found = -1;
    for (int k = 0; k < items; ++k) {
        // The remainder wraps the search past the list's end, so each item is tried once, starting
        // with the one whose turn it is.
        int i = (c + k) % items;
        if (!validateIndex || validateIndex(i)) {
            found = i;
            break;
        }
        ++passed;
    }
    // Stays -1 when no item is valid. Such a slot still gets a date below, so callers must look at
    // the index before showing a countdown.
    slot.index = found;
    if (valid == 1) return slot;  // the only item left: no countdown
    // In the example item 2 ends in 100 - 50 = 50 s. If it is owned, item 3 is shown at once and
    // passed is 1, so the countdown is 200 - 50 = 150 s, up to the end of item 3's own turn.
    slot.date = now.AddSeconds(period * (1 + passed) - u * period);
    return slot;
}

// Vehicle slots come first and costume slots after them; the tile lookups rely on this order. Each
// vehicle slot turns through its own block of the list, so two of them cannot show the same
// vehicle, while the costume slots all run over the whole costume list.
std::vector<IAPPanel::Slot> IAPPanel::UpdateIapTimers(engine::DateTime now, int vehicleSlots, int costumeSlots,
                                                      int paidVehicles, int paidCostumes, double period, double offset,
                                                      const std::function<bool(int)>& vehicleOwned,
                                                      const std::function<bool(int)>& costumeOwned) {
    // Repaired here although FillIapTimer checks too: a bad offset stays bad when multiplied, each
    // slot would fall back to the same default, and all would change at the same moment.
    if (!(offset >= 0) || !std::isfinite(offset)) offset = kDefaultOffsetSeconds;
    std::vector<Slot> slots;
    // With 6 vehicles and 2 slots the block is 3: the first slot shows indices 0 to 2 and the
    // second 3 to 5.
    int block = vehicleSlots > 0 ? paidVehicles / vehicleSlots : 0;
    for (int i = 0; i < vehicleSlots; ++i) {
        int first = i * block;
        // The multiplier starts at 1, so the slots use one offset, two offsets and so on. The
        // callback turns an index within the block into one of the whole list.
        Slot s = FillIapTimer(now, block, period, offset * (i + 1),
                              [&](int k) { return !(vehicleOwned && vehicleOwned(first + k)); });
        // Back from block to list index; -1 must stay -1, or an empty block would point at a
        // vehicle of the block before.
        if (s.index >= 0) s.index += first;
        if (s.index >= paidVehicles) s.index = -1;
        slots.push_back(s);
    }
    for (int j = 0; j < costumeSlots; ++j) {
        // The offsets go on counting after the vehicles: with 2 vehicle slots the first costume
        // slot uses three offsets.
        Slot s = FillIapTimer(now, paidCostumes, period, offset * (vehicleSlots + j + 1),
                              [&](int k) { return !(costumeOwned && costumeOwned(k)); });
        if (s.index >= 0) s.index += j * (2 / costumeSlots);
        if (s.index >= paidCostumes) s.index = -1;  // the shift can pass the list's end
        slots.push_back(s);
    }
    return slots;
}

// The comparison also turns NaN into the default. Infinity passes here and is caught in
// FillIapTimer.
double IAPPanel::PeriodSetting() {
    double p = CloudSettings::GetFloat("collection-iap-timer-period", static_cast<float>(kDefaultPeriodSeconds));
    return p > 0 ? p : kDefaultPeriodSeconds;
}

// Zero is a valid setting here, unlike for the period: it makes all slots start their cycles
// together.
double IAPPanel::OffsetSetting() {
    double o = CloudSettings::GetFloat("collection-iap-timer-offset", static_cast<float>(kDefaultOffsetSeconds));
    return o >= 0 ? o : kDefaultOffsetSeconds;
}

}  // namespace vg::GameOver

// ---------------------------------------------------------------- the component

#include "core/TavrelConnectivity.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "core/Translation.h"
#include "run/AudioManager.h"
#include "screens/items/CollectionTile.h"
#include "screens/items/ItemPreviewSystem.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "store/AdConfiguration.h"

namespace vg::GameOver {

ENGINE_REGISTER_COMPONENT(IAPPanel, "IAPPanel");

// The strings are separate from the members' names, so renaming a member in C++ does not change
// the name it is described by.
void IAPPanel::Describe(engine::Fields<IAPPanel>& f) {
    f.Field("offerRoot", &IAPPanel::offerRoot);
    f.Field("noAdsButton", &IAPPanel::noAdsButton);
    f.Field("shopButton", &IAPPanel::shopButton);
    f.Field("tileDelay", &IAPPanel::tileDelay);
    f.Field("iapVehicleSlots", &IAPPanel::iapVehicleSlots);
    f.Field("iapCostumeSlots", &IAPPanel::iapCostumeSlots);
    f.Operation("InitializePricing", &IAPPanel::InitializePricing);
}

namespace {
using Sound = AudioManager::SoundType;
// While the hook is not set, the removal counts as not bought and the button stays on offer.
bool RemoveAdsBought() { return AdConfiguration::hasPaidToRemoveAds && AdConfiguration::hasPaidToRemoveAds(); }
// A missing root or child is passed over, so a button may lack some of the parts that
// ShowButtonState switches.
void SetChildActive(engine::SceneObject* root, const char* name, bool on) {
    if (engine::SceneObject* o = root ? root->Find(name) : nullptr) o->SetActive(on);
}
}  // namespace

// The localNow hook replaces the clock for this panel; the choice of items and the countdowns both
// go through here.
engine::DateTime IAPPanel::Now() const { return localNow ? localNow() : engine::WallClock::Now(); }

// Asks for the pictures of paid and free items ahead of their display, at the tile size of the
// game-over screen.
void IAPPanel::Preload() {
    if (preloaded) return;
    ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
    auto collections = CollectionInfoSet::instance();
    if (!previews || !collections) return;
    // Set only once both sources exist, so a call that came too early can be repeated and still do
    // the work.
    preloaded = true;
    const int size = GameOverScreen::SHOP_TILE_RENDER_SIZE();
    using Type = ItemPreviewSystem::ItemType;
    for (const auto& list : {collections->GetIapVehicles(), collections->GetFreeVehicles()})
        for (const VehicleInfo* v : list)
            if (v) previews->CreateItemSprite(Type::Vehicle, v->index, size);
    for (const auto& lists : {collections->GetIapCostumes(), collections->GetFreeCostumes()})
        for (int d = 0; d < 2; ++d)
            for (const CostumeItemInfo* c : lists[static_cast<size_t>(d)])
                if (c) previews->CreateItemSprite(ItemPreviewSystem::CostumeType(d), c->index, size);
}

// Builds the per-tile lists, connects the tiles and buttons and subscribes to the store. Tiles are
// not filled yet; that waits for the prices.
void IAPPanel::Awake() {
    // Asked once here and kept; the buttons' looks and the panel's visibility use this stored
    // answer.
    internetConnected = internetReachable ? internetReachable() : TavrelConnectivity::Reachable();
    if (auto collections = CollectionInfoSet::instance()) {
        iapVehicles = collections->GetIapVehicles();
        iapCostumes = collections->GetIapCostumes();
    }
    // Without a loaded save the panel starts with driver 0.
    driver = GameData::IsLoaded() ? GameData::GetDriver() : 0;
    // The tiles: every collection tile under the offer root, in order.
    if (engine::SceneObject* root = offerRoot.Get())
        for (CollectionTile* t : root->GetComponentsInChildren<CollectionTile>(true)) iapTiles.emplace_back(t);
    // -2 means never shown and -1 means no item to show. The difference makes ShowIapTimers treat
    // each tile as changed the first time.
    iapIndices.assign(iapTiles.size(), -2);
    iapSlots.assign(iapTiles.size(), Slot{});
    // The callbacks below can outlive the panel, so they hold this reference and test it instead
    // of capturing the bare pointer.
    engine::Ref<IAPPanel> self = this;
    for (auto& ref : iapTiles) {
        CollectionTile* t = ref.Get();
        t->onTileSelected = [self](CollectionInfo::ItemType type, CollectionTile& tile, int index) {
            if (IAPPanel* p = self.Get()) p->IapTileSelected(type, tile, index);
        };
        t->Initialize(0);
        t->Unlock(true);
    }
    // Before the prices are in, a usable button keeps its loading look; SetIapPrices calls both
    // updates again.
    UpdateNoAdsButton();
    UpdateShopButton();
    if (auto* b = noAdsButton.Get()) {
        b->onClick.SubscribeForever([self] {
            IAPPanel* p = self.Get();
            if (!p) return;
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            Analytics::LogEvent("No Ads Button Press");
            p->product = kRemoveAdsProduct;
            // The status goes up before the request, because a refusal inside StartTransaction
            // takes it down at once and must come last.
            if (p->showStatus) p->showStatus(true);
            p->StartTransaction(p->product);
        });
    }
    if (auto* b = shopButton.Get()) {
        b->onClick.SubscribeForever([self] {
            IAPPanel* p = self.Get();
            if (!p) return;
            AudioManager::PlaySoundEffect(Sound::UI_Select);
            Analytics::OpenScreen("Iap Shop");
            if (p->openShop) p->openShop();
            else HUDManager::GoToScreen(HUDManager::IAPShop);
        });
    }
    // Only the purchase this panel started; other products' states are someone else's.
    transactionSub = StoreManager::TransactionUpdateEvent.Subscribe(
        [self](const std::string& id, StoreManager::SKPaymentTransactionState state) {
            IAPPanel* p = self.Get();
            // An empty product means that this panel has no purchase running, and the store's
            // states are left to other listeners.
            if (!p || p->product.empty() || id != p->product) return;
            if (state == StoreManager::Purchased || state == StoreManager::Restored) {
                // The product must still be set here: IapPurchaseSuccess compares the id with it
                // and clears it itself.
                p->IapPurchaseSuccess(id);
            } else if (state != StoreManager::Purchasing) {  // failed, cancelled or deferred
                p->product.clear();
                if (p->showStatus) p->showStatus(false);
            }
        });
    // From now on OnEnable may load tiles; before this, the lists it needs are not sized.
    awake = true;
    // Without a connection the whole panel is hidden. This comes last, so the set-up is complete
    // should the panel be shown later.
    if (!internetConnected) Owner().SetActive(false);
}

void IAPPanel::OnEnable() {
    // Each time the panel is shown again the tiles load afresh, which also restarts the routine
    // that OnDisable stopped.
    if (awake) LoadIapTiles();
}

void IAPPanel::OnDisable() { StopRoutine(tileRoutine); }

// Gives a button one of three looks: empty when it cannot be used, loading until the prices are
// in, and ready. The unusable case is tested first, so it does not wait for prices.
void IAPPanel::ShowButtonState(engine::ui::Button* button, bool usable) {
    if (!button) return;
    engine::SceneObject* root = &button->Owner();
    if (!usable) {
        button->SetInteractable(false);
        SetChildActive(root, "Loading", false);
        SetChildActive(root, "Image", false);
        SetChildActive(root, "Label", false);
        SetChildActive(root, "Empty", true);
        return;
    }
    if (!pricesLoaded()) return;  // keeps its loading look
    button->SetInteractable(true);
    SetChildActive(root, "Loading", false);
    SetChildActive(root, "Image", true);
    SetChildActive(root, "Label", true);
    SetChildActive(root, "Empty", false);
}

void IAPPanel::UpdateNoAdsButton() { ShowButtonState(noAdsButton.Get(), !RemoveAdsBought() && internetConnected); }

void IAPPanel::UpdateShopButton() { ShowButtonState(shopButton.Get(), internetConnected); }

// Asks the store about all vehicles and costumes, not just those on the tiles. Old prices are
// dropped first, so GetPrice finds none until the answer arrives.
void IAPPanel::InitializePricing() {
    prices.clear();
    std::vector<std::string> ids;
    if (auto vehicles = VehicleInfoSet::Instance())
        for (const auto& v : vehicles->data) ids.push_back(v.id);
    if (auto costumes = CostumeInfoSet::Instance())
        for (const auto& c : costumes->data) ids.push_back(c.id);
    engine::Ref<IAPPanel> self = this;
    // The answer may come after the panel is gone, hence the test of the reference.
    StoreManager::GetStoreProducts(ids, [self](const std::map<std::string, StoreProduct>& answered) {
        IAPPanel* p = self.Get();
        if (!p) return;
        for (const auto& [id, item] : answered) p->prices[id] = item.price;
        p->SetIapPrices(p->prices);
    });
}

// Distinguishes a product the store did not name from one with an empty price text; callers here
// turn both into an empty string.
std::optional<std::string> IAPPanel::GetPrice(const std::string& id) const {
    auto it = prices.find(id);
    if (it == prices.end()) return std::nullopt;
    return it->second;
}

void IAPPanel::SetIapPrices(const std::map<std::string, std::string>& answered) {
    // InitializePricing passes the panel's own map, which needs no copy; an outside caller's map
    // replaces it.
    if (&answered != &prices) prices = answered;
    pricesAnswered = true;
    // The price lists run parallel to iapVehicles and to driver 0's costumes, so one index from
    // iapIndices serves both item and price. A missing item or price leaves an empty text.
    iapVehiclePrices.assign(iapVehicles.size(), std::string());
    iapCostumePrices.assign(iapCostumes[0].size(), std::string());
    for (size_t i = 0; i < iapVehicles.size(); ++i)
        if (iapVehicles[i]) iapVehiclePrices[i] = GetPrice(iapVehicles[i]->id).value_or("");
    for (size_t i = 0; i < iapCostumes[0].size(); ++i)
        if (iapCostumes[0][i]) iapCostumePrices[i] = GetPrice(iapCostumes[0][i]->id).value_or("");
    UpdateNoAdsButton();
    UpdateShopButton();
    // A hidden panel skips the loading here; OnEnable does it when the panel is shown.
    if (Owner().ActiveInHierarchy()) LoadIapTiles();
}



// Tiles below iapVehicleSlots hold vehicles and the rest costumes. Both negative marks in
// iapIndices, -1 and -2, give null.
const VehicleInfo* IAPPanel::vehicleForIapIndex(int tile) const {
    if (tile < 0 || tile >= iapVehicleSlots || tile >= static_cast<int>(iapIndices.size())) return nullptr;
    int index = iapIndices[static_cast<size_t>(tile)];
    return index >= 0 && index < static_cast<int>(iapVehicles.size()) ? iapVehicles[static_cast<size_t>(index)] : nullptr;
}

// One index is used in both drivers' lists, so the lists must keep matching costumes at the same
// position.
const CostumeItemInfo* IAPPanel::costumeForIapIndex(int forDriver, int tile) const {
    if (tile < iapVehicleSlots || tile >= static_cast<int>(iapIndices.size()) || forDriver < 0 || forDriver > 1)
        return nullptr;
    int index = iapIndices[static_cast<size_t>(tile)];
    const auto& list = iapCostumes[static_cast<size_t>(forDriver)];
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

// A costume tile gives the text Error, while a vehicle tile without an item or price gives an
// empty string.
std::string IAPPanel::vehiclePriceForIapIndex(int tile) const {
    if (tile >= iapVehicleSlots) return "Error";
    int index = tile >= 0 && tile < static_cast<int>(iapIndices.size()) ? iapIndices[static_cast<size_t>(tile)] : -1;
    return index >= 0 && index < static_cast<int>(iapVehiclePrices.size()) ? iapVehiclePrices[static_cast<size_t>(index)]
                                                                           : std::string();
}

// The mirror of the vehicle lookup: here it is the vehicle tiles that give Error.
std::string IAPPanel::costumePriceForIapIndex(int tile) const {
    if (tile < iapVehicleSlots) return "Error";
    int index = tile < static_cast<int>(iapIndices.size()) ? iapIndices[static_cast<size_t>(tile)] : -1;
    return index >= 0 && index < static_cast<int>(iapCostumePrices.size()) ? iapCostumePrices[static_cast<size_t>(index)]
                                                                           : std::string();
}

void IAPPanel::LoadIapTiles() {
    if (!pricesLoaded()) return;
    // Must come first, since the prices and the routine read the indices it sets.
    ShowIapTimers();
    UpdateIapPrices();
    // Ends the earlier routine, so that two of them do not load and time the same tiles.
    StopRoutine(tileRoutine);
    tileRoutine = StartRoutine(TileRoutine());
}

engine::Routine IAPPanel::TileRoutine() {
    engine::Ref<IAPPanel> self = this;
    for (size_t i = 0; i < iapTiles.size(); ++i) {
        // Tiles without an item are skipped; ShowIapTimers has already given them their empty
        // face.
        if (CollectionTile* t = iapTiles[i].Get(); t && iapIndices[i] >= 0) t->Load();
        co_await engine::Seconds{tileDelay};
        // The panel may have been destroyed during the wait, so this test comes before the loop
        // touches a member again.
        if (!self.Get()) co_return;
    }
    // Once all tiles are loaded, the timers are refreshed each frame; this is also how an item
    // whose time is up gets replaced.
    while (self.Get()) {
        ShowIapTimers();
        co_await engine::NextFrame{};
    }
}

void IAPPanel::UpdateIapPrices() {
    for (size_t i = 0; i < iapTiles.size(); ++i) {
        CollectionTile* t = iapTiles[i].Get();
        if (!t) continue;
        int tile = static_cast<int>(i);
        std::string text;
        // The text starts empty and stays so for an owned item or an empty tile, which clears a
        // price left from the item before.
        if (const VehicleInfo* v = vehicleForIapIndex(tile)) {
            if (!GameData::GetVehicleAvailable(v->index)) text = vehiclePriceForIapIndex(tile);
        } else if (const CostumeItemInfo* c = costumeForIapIndex(0, tile)) {
            if (!GameData::GetCostumeAvailable(c->index)) text = costumePriceForIapIndex(tile);
        }
        t->price(text);
    }
}

void IAPPanel::ShowIapTimers() {
    // Copied before the new indices are written, to find the tiles whose item has changed.
    std::vector<int> previous = iapIndices;
    // An index outside the list or a null entry counts as owned, so the timer passes over it and
    // no tile tries to show it.
    auto vehicleOwned = [this](int i) {
        const VehicleInfo* v = i >= 0 && i < static_cast<int>(iapVehicles.size()) ? iapVehicles[static_cast<size_t>(i)] : nullptr;
        return !v || GameData::GetVehicleAvailable(v->index);
    };
    auto costumeOwned = [this](int i) {
        const auto& list = iapCostumes[0];
        const CostumeItemInfo* c = i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
        return !c || GameData::GetCostumeAvailable(c->index);
    };
    // Taken once for the whole pass, so the choice of items and the time left are measured from
    // the same moment.
    engine::DateTime now = Now();
    std::vector<Slot> slots =
        UpdateIapTimers(now, iapVehicleSlots, iapCostumeSlots, static_cast<int>(iapVehicles.size()),
                        static_cast<int>(iapCostumes[0].size()), PeriodSetting(), OffsetSetting(), vehicleOwned, costumeOwned);
    // Slot settings and tiles in the scene may differ in number; the smaller count keeps both
    // lists in bounds.
    size_t n = std::min(slots.size(), iapTiles.size());
    for (size_t i = 0; i < n; ++i) {
        iapSlots[i] = slots[i];
        iapIndices[i] = slots[i].index;
    }
    for (size_t i = n; i < iapTiles.size(); ++i) iapIndices[i] = -1;  // tiles beyond the slots
    bool changed = false;
    for (size_t i = 0; i < iapTiles.size(); ++i) {
        CollectionTile* t = iapTiles[i].Get();
        // This runs each frame, so a tile with the same item is left alone and is not rebuilt.
        if (!t || iapIndices[i] == previous[i]) continue;
        changed = true;
        int tile = static_cast<int>(i);
        // No item is left for this tile: it changes to the sold-out face and skips the set-up
        // below.
        if (iapIndices[i] < 0) {
            t->OutOfStock(tile);
            if (previous[i] == -2) t->Load();  // never shown: straight to its empty face
            if (engine::SceneObject* e = t->Part("Empty"))
                if (auto* text = e->GetComponent<engine::ui::Text>()) text->SetText(Translation::Get("iappanel.soldout"));
            continue;
        }
        if (const VehicleInfo* v = vehicleForIapIndex(tile)) {
            t->InitializeVehicle(v, tile, iapIndices[i], CollectionInfo::unlocks, true);
        } else {
            // The tile gets both drivers' costumes, so that ChangeDriver can switch between them
            // later without a new set-up.
            CollectionTile::CostumePair pair{costumeForIapIndex(0, tile), costumeForIapIndex(1, tile)};
            t->InitializeCostume(pair, tile, iapIndices[i], CollectionInfo::unlocks, true);
            t->ChangeDriver(driver);
        }
        t->interactable(true);
    }
    // After the loop, when all indices are new, and only on a change, so the prices are not
    // rewritten each frame.
    if (changed) UpdateIapPrices();
    for (size_t i = 0; i < iapTiles.size(); ++i) {
        CollectionTile* t = iapTiles[i].Get();
        if (!t) continue;
        // No timer for tiles beyond the slots, for the last item left, which does not rotate, or
        // for an empty tile, even if its slot has a date.
        if (i >= n || !iapSlots[i].HasCountdown() || iapIndices[i] < 0) {
            t->HideTimer();
        } else {
            // Held at zero, so that a date already reached does not show a negative time.
            double left = std::max(0.0, (iapSlots[i].date - now).TotalSeconds());
            t->SetTimer(left);
        }
    }
}

void IAPPanel::IapTileSelected(CollectionInfo::ItemType type, CollectionTile& tile, int) {
    int index = tile.tileIndex();
    if (type == CollectionInfo::costume) {
        // The player sees the current driver's costume, but the product bought is driver 0's. With
        // driver 1 the two ids can differ, and unless both exist the tap does nothing.
        const CostumeItemInfo* preview = costumeForIapIndex(driver, index);
        const CostumeItemInfo* purchase = costumeForIapIndex(0, index);
        if (preview && purchase) OnIapSelected(preview->id, purchase->id);
    } else if (const VehicleInfo* v = vehicleForIapIndex(index)) {
        OnIapSelected(v->id, v->id);
    }
}

void IAPPanel::OnIapSelected(const std::string& previewId, const std::string& purchaseId) {
    if (onButtonPressed) onButtonPressed();
    // Set before the popup opens, as the purchase reads it when the player confirms.
    product = purchaseId;
    CollectionInfo::ItemType kind = CollectionInfo::GetItemType(previewId);
    if (kind != CollectionInfo::vehicle && kind != CollectionInfo::costume) return;
    Analytics::OpenScreen(kind == CollectionInfo::vehicle ? "Vehicle Iap Panel" : "Costume Iap Panel");
    engine::Ref<IAPPanel> self = this;
    auto buy = [self] {
        IAPPanel* p = self.Get();
        // The panel may be gone or the product cleared by the time the popup confirms; nothing is
        // bought then.
        if (!p || p->product.empty()) return;
        if (p->showStatus) p->showStatus(true);
        p->StartTransaction(p->product);
    };
    // Without a popup hook the purchase starts at once. With one, it gets the preview's id and
    // price, and the purchase waits for its callback.
    if (openItemPopup) openItemPopup(previewId, GetPrice(previewId).value_or(""), buy);
    else buy();
}

void IAPPanel::StartTransaction(const std::string& productId) {
    // Set before the request, so that a state sent during it is recognised. The argument may be
    // the member itself, so it must not be read after the clear below.
    product = productId;
    if (StoreManager::RequestProductPayment(productId)) return;
    // Refused at once (no store): no state will follow, so the status line goes at once.
    product.clear();
    if (showStatus) showStatus(false);
}

// Applies a completed purchase to the panel and the player's selection, then frees the panel for
// the next one. The repeated test of the id keeps a direct call from acting on another product.
void IAPPanel::IapPurchaseSuccess(const std::string& id) {
    if (id.empty() || id != product) return;
    // The button is refreshed through RemoveAdsBought, so its look depends on that hook's answer
    // at this moment.
    if (id == kRemoveAdsProduct) {
        UpdateNoAdsButton();
    } else if (CollectionInfo::GetItemType(id) == CollectionInfo::costume) {
        if (onIapPopupClose) onIapPopupClose();
        auto collections = CollectionInfoSet::instance();
        auto costumes = CostumeInfoSet::Instance();
        std::vector<std::string> ids = collections ? collections->GetIapCostumeIds() : std::vector<std::string>{};
        for (size_t i = 0; costumes && i < iapCostumes[0].size(); ++i) {
            const CostumeItemInfo* bought = iapCostumes[0][i];
            if (!bought || bought->id != id) continue;
            // The product belongs to driver 0's list; the costume at the same position in the
            // current driver's list is the one to wear.
            const auto& mine = iapCostumes[static_cast<size_t>(driver == 1 ? 1 : 0)];
            // Falls back to the bought costume when the driver's list is shorter or has no entry
            // there.
            const CostumeItemInfo* wear = i < mine.size() && mine[i] ? mine[i] : bought;
            GameData::SetCostumeUnlocked(wear->index);
            GameData::SetCostume(wear->driver, wear->index);
            // Refreshes the coin display alone, if either costume of the pair carries a bonus; no
            // coins are added in this method.
            if (wear->bonusCoins > 0 || bought->bonusCoins > 0) CommonScreen::UpdateCoinDisplay();
            break;
        }
    } else if (CollectionInfo::GetItemType(id) == CollectionInfo::vehicle) {
        if (onIapPopupClose) onIapPopupClose();
        for (const VehicleInfo* v : iapVehicles) {
            if (!v || v->id != id) continue;
            if (v->bonusCoins > 0) CommonScreen::UpdateCoinDisplay();
            // The new vehicle is selected at once, so it is in use without a visit to the vehicle
            // list.
            GameData::SetVehicle(v->index);
            break;
        }
    }
    if (showStatus) showStatus(false);
    product.clear();
    // Ownership has changed, so the tiles are worked out again now and the bought item gives way
    // to the next one without waiting for the routine, which does not run while the panel is
    // hidden.
    ShowIapTimers();
}

void IAPPanel::ChangeDriver(int newDriver) {
    // Before Awake there are no tiles and the call is ignored; Awake takes the driver from the
    // save itself.
    if (iapTiles.empty() || newDriver == driver) return;
    // Stored as well as passed on, since later tile changes, taps and costume purchases read it.
    driver = newDriver;
    for (auto& ref : iapTiles)
        if (CollectionTile* t = ref.Get()) t->ChangeDriver(driver);
}

}  // namespace vg::GameOver
