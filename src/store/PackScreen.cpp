/*
 * Shows what a purchasable pack contains and sells it through StoreManager. AllPacksScreen loads
 * the pack list, finds the PackScreen beside it and opens it for a product id; deep links reach
 * the same screen through the handleOpenPack callback that PackScreen::Setup installs.
 * PackScreen::Show turns the pack's product ids into sorted tiles, asks for prices, and
 * UpdateState then decides between the buy button and a status line. OnBuy starts a payment whose
 * outcome returns through OnTransactionUpdate, which is subscribed only while the screen is
 * enabled. Layout, scrolling and gamepad links follow the screen's orientation.
 */
#include "store/PackScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "data/VehicleInfo.h"
#include "engine/input/Screen.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/hub/HubSprites.h"
#include "screens/items/ItemPreviewSystem.h"
#include "screens/run/CommonScreen.h"
#include "services/DeepLinks.h"
#include "store/TransactionStatus.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AllPacksScreen, "AllPacksScreen");
ENGINE_REGISTER_COMPONENT(PackScreen, "PackScreen");
ENGINE_REGISTER_COMPONENT(PackScreenItem, "PackScreenItem");
ENGINE_REGISTER_COMPONENT(PackOverviewItem, "PackOverviewItem");

namespace {

using Sound = AudioManager::SoundType;
using Type = PackScreen::PackItem::Type;

// Looks up a child by path and returns its component, or null when either the child or the
// component is missing. The screens store that result as it is, so each use of a part has to test
// it first.
template <class T>
T* Part(engine::SceneObject& root, const char* path) {
    auto* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

std::shared_ptr<engine::ui::Sprite> Sprite(const std::string& path) { return hub::LoadSprite(path); }

// Indexed by the numeric value of PackItem::Type, so the entries must stay in the order of that
// enum. The costume entry is the male one; Show picks the female picture itself.
const char* kTypeSprites[] = {"UI/Sprites/Items/Vehicle", "UI/Sprites/Items/CostumeMale", "UI/Sprites/ShopPack"};

}  // namespace

// ---- ownership and savings ----

bool IsPackOwned(const std::vector<std::string>& ids) {
    auto vehicles = VehicleInfoSet::Instance();
    auto costumes = CostumeInfoSet::Instance();
    // Counts the entries that can be owned at all. Coins and power-ups are skipped, so a pack of
    // one owned costume and some coins is owned, while a pack of coins alone ends with 0 here and
    // can be bought again and again.
    int ownable = 0;
    for (const auto& id : ids) {
        bool owned = false;
        if (int v = vehicles ? vehicles->GetIndex(id) : -1; v >= 0) owned = GameData::GetVehicleAvailable(v);
        else if (int c = costumes ? costumes->GetIndex(id) : -1; c >= 0) owned = GameData::GetCostumeAvailable(c);
        else if (id == "gruvel.removeads") owned = GameData::adsRemoved;
        else if (id == "vg.doubler.1") owned = GameData::piggybankOwned;
        else if (id == "vg.doublerdistance.1") owned = GameData::distanceDoublerOwned;
        else if (PurchasePacks::GetPackFromPackProductID(id)) return false;  // a pack inside never counts as owned
        else continue;  // coins, power-ups, unknown ids: nothing to own
        ++ownable;
        if (!owned) return false;
    }
    // An empty list, or one with nothing ownable in it, reports false rather than passing as owned
    // because no entry failed.
    return ownable > 0;
}

// Compares the pack's price with the sum of its items' prices and returns the whole percentage
// saved, or -1 when there is nothing to show. A pack at 6000000 with two items at 4000000 each
// gives (8000000 - 6000000) / 8000000, which is 25. One item without a positive price spoils the
// whole sum, so it also gives -1.
int PackSavingsPercent(int64_t packPrice, const std::vector<int64_t>& itemPrices) {
    if (packPrice <= 0 || itemPrices.empty()) return -1;
    float sum = 0;
    for (int64_t p : itemPrices) {
        if (p <= 0) return -1;
        sum += static_cast<float>(p);
    }
    float percent = (sum - static_cast<float>(packPrice)) / sum * 100.0f;
    // A saving of 12.5 becomes 12 and one of 13.5 becomes 14. Anything that rounds to 0 counts as
    // no saving in the next line.
    auto rounded = static_cast<int16_t>(std::nearbyint(percent));  // halves to even
    return rounded > 0 ? rounded : -1;  // a pack dearer than its items shows no savings
}

// ---- AllPacksScreen ----

void AllPacksScreen::Awake() {
    // The static instance lets PackScreen::Show read largestPack when it makes its tiles.
    instance = this;
    if (auto* parent = Owner().Parent()) {
        for (size_t i = 0; i < parent->ChildCount(); ++i)
            if (auto* s = parent->Child(i)->GetComponent<PackScreen>()) packContentsScreen = s;
    }
    // An inactive pack screen has not run its Setup yet, and Setup is what installs
    // handleOpenPack. Switching it on and off once lets a deep link open the screen before anyone
    // has shown it. Its OnEnable and OnDisable run as a pair, so openScreens ends where it began.
    if (auto* s = packContentsScreen.Get(); s && !s->Owner().ActiveSelf()) {
        s->Owner().SetActive(true);  // it sets itself up
        s->Owner().SetActive(false);
    }
    if (PurchasePacks::GetAllPacks().empty()) {
        // Looking at a scene on its own (--scene), without the start-up that reads the packs.
        PurchasePacks::LoadAllFromCache();
        PurchasePacks::LoadAllFromResources();
    }
    // GetPack hands out pointers into this list, so they hold only until the list is assigned
    // again.
    packs = PurchasePacks::GetAllValidPacks();
    // The highest number of product ids in one pack. PackScreen makes its tiles once and uses this
    // number so that they suffice for later packs too.
    largestPack = 0;
    for (const auto& p : packs) largestPack = std::max(largestPack, static_cast<int>(p.productIDs.size()));
}

void AllPacksScreen::Start() {
    // This waits for Start because GoToPack needs both the pack list and the screen reference that
    // Awake fills in. An id that matches no valid pack opens nothing.
    if (!openOnStart.empty()) GoToPack(openOnStart);
}

// Takes the option and its value out of the argument list, so that whoever parses the rest does
// not meet them: "--open-pack", "a.b", "x" leaves just "x". Only the first occurrence is taken. It
// returns false, with the error text set, only when the value is missing or empty; an absent
// option is fine.
bool AllPacksScreen::TakeArguments(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--open-pack") continue;
        if (i + 1 >= args.size() || args[i + 1].empty()) return error = "--open-pack needs a pack's product id", false;
        openOnStart = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return true;
}

void AllPacksScreen::Usage() {
    std::printf("  --open-pack ID      open that pack's screen where pack screens start (the\n"
                "                      customization scene, the purchase gallery)\n");
}

void AllPacksScreen::OnDestroy() {
    // Clears the reference only if it still points here, since the Awake of a newer screen may
    // have replaced it already.
    if (instance.Get() == this) instance = nullptr;
}

PackScreen* AllPacksScreen::Screen() const { return packContentsScreen.Get(); }

const PurchasePacks::Pack* AllPacksScreen::GetPack(const std::string& id) const {
    for (const auto& p : packs)
        if (p.productId == id) return &p;
    return nullptr;
}

std::string AllPacksScreen::GetPackName(const std::string& id) const {
    const auto* p = GetPack(id);
    return p ? p->Title() : std::string();
}

// Finds the first pack, in list order, that contains the item and is not fully owned yet. The
// result is empty when no such pack exists, so a caller can use it to decide whether there is a
// pack to offer.
std::string AllPacksScreen::GetPackID(const std::string& itemId) const {
    for (const auto& p : packs)
        if (std::find(p.productIDs.begin(), p.productIDs.end(), itemId) != p.productIDs.end() && !IsPackOwned(p.productIDs))
            return p.productId;
    return {};
}

void AllPacksScreen::GoToPack(const std::string& id) {
    PackScreen* screen = packContentsScreen.Get();
    const PurchasePacks::Pack* pack = GetPack(id);
    if (!screen || !pack) return;
    // The screen is switched on before it is filled, so its OnEnable has subscribed to the store
    // and cleared isTransacting by the time Show runs.
    screen->Owner().SetActive(true);
    if (id == lastIDShown) {
        screen->UpdateState();
        return;
    }
    lastIDShown = id;
    screen->Show(*pack);
}

void AllPacksScreen::ToPackScreen(bool updateState) {
    PackScreen* screen = packContentsScreen.Get();
    if (!screen) return;
    screen->Owner().SetActive(true);
    if (updateState) screen->UpdateState();
}

void AllPacksScreen::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("pack", [](const std::string& path, const auto&) {
        // A link is ignored unless its path is a known pack id and a pack screen has installed its
        // callback. PackScreen::OnDestroy empties the callback, which is why it is tested at each
        // call and not captured here.
        if (PurchasePacks::GetPackFromPackProductID(path) && handleOpenPack) handleOpenPack(path);
    });
}

// ---- PackScreenItem ----

void PackScreenItem::Describe(engine::Fields<PackScreenItem>& f) { f.Field("itemTypes", &PackScreenItem::itemTypes); }

void PackScreenItem::Awake() { Find(); }

// Runs from both Awake and Show, because a tile can be filled before its own Awake has run. The
// found flag keeps the button from being subscribed twice, which would make one press call
// OnSelect twice.
void PackScreenItem::Find() {
    if (found) return;
    found = true;
    auto& root = Owner();
    button = root.GetComponentInChildren<engine::ui::Button>(true);
    itemImg = Part<engine::ui::Image>(root, "ItemRender");
    itemIcon = Part<engine::ui::Image>(root, "Icon");
    itemName = Part<engine::ui::Text>(root, "Name");
    specialAbility = root.Find("SpecialAbility");
    bonusCoinsObj = root.Find("BonusCoins");
    if (auto* o = bonusCoinsObj.Get()) bonusCoinsTxt = o->GetComponentInChildren<engine::ui::Text>(true);
    // The handler goes through OnSelect, which reads onSelect at the moment of the press. Show can
    // therefore give the tile a new action without touching the subscription.
    if (auto* b = button.Get()) b->onClick.SubscribeForever([this] { OnSelect(); });
}

void PackScreenItem::Show(const Data& data, std::function<void()> onPress) {
    Find();
    onSelect = std::move(onPress);
    if (auto* img = itemImg.Get()) img->SetSprite(data.itemImage);
    size_t t = static_cast<size_t>(data.type);
    // itemTypes holds one sprite path per item type. A type beyond the end of the list leaves the
    // icon as it was.
    if (auto* icon = itemIcon.Get(); icon && t < itemTypes.size()) icon->SetSprite(Sprite(itemTypes[t]));
    if (auto* n = itemName.Get()) n->SetText(data.label);
    if (auto* a = specialAbility.Get()) {
        // An item without an ability can arrive as an empty string, as packs do, or as the name
        // "None". Both hide the whole ability part.
        bool any = !data.specialAbility.empty() && data.specialAbility != "None";
        a->SetActive(any);
        // The icons are told apart by object name, so a child of "Icons" must be named exactly
        // like the ability text that CreatePackContentList puts into the item.
        if (auto* icons = a->FindChild("Icons"))
            for (size_t i = 0; i < icons->ChildCount(); ++i)
                icons->Child(i)->SetActive(any && icons->Child(i)->Name() == data.specialAbility);
    }
    SetBonusCoins(std::to_string(data.bonusCoins));
}

void PackScreenItem::SetBonusCoins(const std::string& text) {
    // The test is on the text: a bonus of 0 arrives as "0" and hides the badge, while 500 shows it
    // with "+500".
    if (auto* o = bonusCoinsObj.Get()) o->SetActive(text != "0");
    if (auto* t = bonusCoinsTxt.Get()) t->SetText("+" + text);
}

void PackScreenItem::OnSelect() {
    if (onSelect) onSelect();
}

std::string PackScreenItem::Name() const {
    auto* n = itemName.Get();
    return n ? n->GetText() : std::string();
}

// ---- PackOverviewItem ----

void PackOverviewItem::Awake() { Find(); }

void PackOverviewItem::Find() {
    if (found) return;
    found = true;
    engine::SceneObject* root = Owner().FindChild("Root");
    xForm = root;
    if (!root) return;
    if (engine::SceneObject* folder = root->FindChild("SpecialAbilities")) {
        // The ability icons in ability order; the folder's last child is the piggy bank.
        for (size_t i = 0; i + 1 < folder->ChildCount(); ++i) {
            // The entry is stored even when no child has that name, so that position i always
            // belongs to the ability with value i. AbilityIcon indexes by that value, and leaving
            // out a gap would shift the later icons.
            engine::SceneObject* named = folder->FindChild(Vehicle::AbilityName(static_cast<Vehicle::Ability>(i)));
            abilityIcons.push_back(named);
        }
        piggybankIcon = folder->FindChild("Money");
    }
    label = Part<engine::ui::Text>(*root, "Label");
    price = Part<engine::ui::Text>(*root, "Price");
    icon = Part<engine::ui::Image>(*root, "Icon");
    button = Owner().GetComponentInChildren<engine::ui::Button>(true);
}

engine::SceneObject* PackOverviewItem::AbilityIcon(Vehicle::Ability ability) const {
    auto i = static_cast<size_t>(ability);
    // Values below zero or past the list give null, and Show then lights no icon for them.
    return ability >= 0 && i < abilityIcons.size() ? abilityIcons[i].Get() : nullptr;
}

std::string PackOverviewItem::Label() const { return label.Get() ? label->GetText() : std::string(); }

void PackOverviewItem::SetPrice(const std::string& text) {
    Find();
    if (auto* t = price.Get()) t->SetText(text);
}

void PackOverviewItem::Show(const std::vector<std::string>& itemIds, const std::string& name, std::function<void()> onPress) {
    Find();
    // Only ids found in the vehicle data are kept, so the list stays empty when there is no
    // vehicle data. That is why the loop further down can use the vehicles pointer without testing
    // it.
    bundleVehicles.clear();
    auto vehicles = VehicleInfoSet::Instance();
    for (const auto& id : itemIds)
        if (int v = vehicles ? vehicles->GetIndex(id) : -1; v >= 0) bundleVehicles.push_back(v);
    if (auto* t = label.Get()) t->SetText(name);
    // The tile is reused, so every icon goes dark before the new bundle lights its own. Two
    // vehicles with the same ability share one icon.
    for (auto& o : abilityIcons)
        if (auto* icon = o.Get()) icon->SetActive(false);
    if (auto* p = piggybankIcon.Get()) p->SetActive(false);
    for (int index : bundleVehicles) {
        const VehicleInfo* v = vehicles->GetData(index);
        if (!v || v->specialAbility == Vehicle::None) continue;
        // The piggy bank icon lies outside abilityIcons, so it is chosen separately, either by the
        // vehicle's index or by the Money ability.
        bool piggybank = index == kPiggybankVehicle || v->specialAbility == Vehicle::Money;
        engine::SceneObject* shown = piggybank ? piggybankIcon.Get() : AbilityIcon(v->specialAbility);
        if (shown) shown->SetActive(true);
    }
    if (auto* b = button.Get()) {
        // Drops the action of the previous Show; otherwise one press would also run the older
        // ones. With no onPress the button is left without a handler.
        b->onClick.Clear();
        if (onPress) b->onClick.SubscribeForever(std::move(onPress));
    }
}

// ---- PackScreen ----

bool PackScreen::PackItem::IsUnlocked() const {
    // A pack inside a pack falls to the default and never counts as unlocked, in line with
    // IsPackOwned.
    switch (type) {
        case Type::Vehicle: return GameData::GetVehicleAvailable(itemIndex);
        case Type::Costume: return GameData::GetCostumeAvailable(itemIndex);
        default: return false;
    }
}

// Turns product ids into tile data by walking the vehicle, costume and pack lists in turn and
// taking each match out of a working copy of the ids. The result therefore follows those lists and
// not the order in the pack: a costume id followed by a vehicle id comes out vehicle first. Ids
// found in none of the lists, such as coins, stay behind and get no tile.
std::vector<PackScreen::PackItem> PackScreen::CreatePackContentList(const std::vector<std::string>& ids) {
    std::vector<std::string> left = ids;
    std::vector<PackItem> out;
    auto take = [&](const std::string& id) {
        // Erases a single occurrence, so an id listed twice in the pack still gives one tile for
        // one data entry.
        auto it = std::find(left.begin(), left.end(), id);
        if (it == left.end()) return false;
        left.erase(it);
        return true;
    };
    if (auto vehicles = VehicleInfoSet::Instance()) {
        for (const auto& v : vehicles->data) {
            if (!take(v.id)) continue;
            PackItem item;
            item.type = Type::Vehicle;
            item.ID = v.id;
            item.label = v.label;
            item.specialAbility = Vehicle::AbilityName(v.specialAbility);
            item.itemIndex = v.index;
            item.bonusCoins = v.bonusCoins;
            item.special = v.special;
            out.push_back(item);
        }
    }
    if (auto costumes = CostumeInfoSet::Instance()) {
        for (const auto& c : costumes->data) {
            if (!take(c.id)) continue;
            PackItem item;
            item.type = Type::Costume;
            item.ID = c.id;
            item.label = Translation::Get(c.label());
            item.specialAbility = engine::EnumNames<CrashEffect::Effect>::names[static_cast<size_t>(c.specialAbility)];
            item.itemIndex = c.index;
            item.bonusCoins = c.bonusCoins;
            item.premium = c.premium;
            out.push_back(item);
        }
    }
    for (const auto& id : PurchasePacks::GetPackIDs()) {
        if (!take(id)) continue;
        PackItem item;
        item.type = Type::Pack;
        item.ID = id;
        if (const auto* p = PurchasePacks::GetPackFromPackProductID(id)) item.label = p->Title();
        item.specialAbility.clear();
        out.push_back(item);
    }
    return out;
}

void PackScreen::Awake() { Setup(); }

// Awake, OnEnable and Show all call this, and whichever comes first does the work. The flag
// prevents a second subscription, with which one press of Buy would request two payments.
void PackScreen::Setup() {
    if (setup) return;
    auto& root = Owner();
    backBtn = Part<engine::ui::Button>(root, "Back");
    buyBtn = Part<engine::ui::Button>(root, "Buy");
    priceText = Part<engine::ui::Text>(root, "Buy/BG/Text");
    savingsText = Part<engine::ui::Text>(root, "Savings");
    packName = Part<engine::ui::Text>(root, "Header/Text");
    itemsView = root.GetComponentInChildren<engine::ui::ScrollRect>(true);
    transactionStatus = root.Find("TransactionStatus");
    if (auto* s = transactionStatus.Get(); s && s->ChildCount() > 0)
        transactionStatusText = s->Child(0)->GetComponent<engine::ui::Text>();
    if (auto* b = backBtn.Get()) b->onClick.SubscribeForever([this] { CloseScreen(); });
    if (auto* b = buyBtn.Get()) b->onClick.SubscribeForever([this] { OnBuy(); });
    if (auto* s = transactionStatus.Get()) s->SetActive(false);
    setup = true;
    // The callback is static and could outlast this screen. The weak pointer expires together with
    // the screen's own alive pointer, and the callback then does nothing instead of using a dead
    // object.
    std::weak_ptr<bool> live = alive;
    AllPacksScreen::handleOpenPack = [this, live](const std::string& path) {
        if (!live.expired()) HandleShowPack(path);
    };
}

void PackScreen::OnDestroy() {
    *alive = false;
    AllPacksScreen::handleOpenPack = nullptr;
}

void PackScreen::CreatePackContentTabs(int maxItems) {
    // The tile already in the layout is both the template and the first tile, so the loop starts
    // at 1: a maximum of 6 makes five copies.
    PackScreenItem* templ = Owner().GetComponentInChildren<PackScreenItem>(true);
    if (!templ) return;
    // The template's own size is the base for the grid. RefreshContentView keeps one side of it
    // and stretches the other to the viewport.
    if (auto* rt = templ->Owner().GetComponent<engine::RectTransform>()) cellSize = rt->GetRect().Size();
    packContentTabs.push_back(templ);
    for (int i = 1; i < maxItems; ++i) {
        engine::SceneObject* copy = engine::Instantiate(templ->Owner(), templ->Owner().Parent());
        if (auto* item = copy ? copy->GetComponent<PackScreenItem>() : nullptr) packContentTabs.push_back(item);
    }
}

void PackScreen::Show(const std::string& productId) {
    if (const auto* p = PurchasePacks::GetPackFromPackProductID(productId)) Show(*p);
}

void PackScreen::HandleShowPack(const std::string& path) {
    if (!PurchasePacks::GetPackFromPackProductID(path)) return;
    Owner().SetActive(true);
    Show(path);
}

void PackScreen::Show(const PurchasePacks::Pack& pack) {
    Setup();
    currentPack = pack;
    if (auto* t = packName.Get()) t->SetText(pack.Title());
    // Tiles are made on the first Show only and are switched on or off afterwards. The number is
    // the larger of the biggest known pack and this one, which also covers a scene without an
    // AllPacksScreen.
    if (packContentTabs.empty()) {
        int most = AllPacksScreen::instance ? AllPacksScreen::instance->largestPack : 0;
        CreatePackContentTabs(std::max<int>(most, static_cast<int>(pack.productIDs.size())));
    }
    packContents = CreatePackContentList(pack.productIDs);
    // Groups the tiles by type, with special vehicles and premium costumes leading their groups.
    // The sort is stable, so equal items keep their data order: plain vehicle A, special vehicle B
    // and costume C become B, A, C.
    std::stable_sort(packContents.begin(), packContents.end(), [](const PackItem& a, const PackItem& b) {
        if (a.type != b.type) return a.type < b.type;
        if (a.type == Type::Vehicle) return a.special > b.special;
        if (a.type == Type::Costume) return a.premium > b.premium;
        return false;
    });
    ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
    auto costumes = CostumeInfoSet::Instance();
    for (auto& item : packContents) {
        using IT = ItemPreviewSystem::ItemType;
        if (previews && item.type == Type::Vehicle) item.itemImage = previews->CreateItemSprite(IT::Vehicle, item.itemIndex, 256);
        if (previews && item.type == Type::Costume) {
            int driver = costumes ? costumes->GetDriver(item.itemIndex) : 0;
            item.itemImage = previews->CreateItemSprite(driver == 0 ? IT::MaleCostume : IT::FemaleCostume, item.itemIndex, 256);
        }
        // Reached when there is no preview system, when it returned no picture, or when the item
        // is a pack, for which no preview is requested. The tile then gets the general picture of
        // its type.
        if (!item.itemImage) {
            bool female = item.type == Type::Costume && costumes && costumes->GetDriver(item.itemIndex) == 1;
            item.itemImage = Sprite(female ? "UI/Sprites/Items/CostumeFemale" : kTypeSprites[static_cast<size_t>(item.type)]);
        }
    }
    for (size_t i = 0; i < packContentTabs.size(); ++i) {
        PackScreenItem* tile = packContentTabs[i].Get();
        if (!tile) continue;
        // Tiles beyond the contents are hidden and kept, ready for a pack with more items.
        bool on = i < packContents.size();
        tile->Owner().SetActive(on);
        if (!on) continue;
        const PackItem& item = packContents[i];
        std::function<void()> press;
        if (item.type != Type::Pack) press = [] {};
        tile->Show({item.type, item.label, item.specialAbility, item.bonusCoins, item.itemImage}, press);
    }
    if (auto* s = itemsView.Get()) s->SetNormalizedPosition({0, 1});
    // Forced because the set of visible tiles has changed, so cell sizes and gamepad links must be
    // redone even though the screen's shape has not.
    UpdateContentOrientation(true);
    // The pack and its items go into one request, so the savings can be worked out from a single
    // answer.
    std::vector<std::string> ids = {pack.productId};
    for (const auto& item : packContents) ids.push_back(item.ID);
    std::weak_ptr<bool> live = alive;
    std::string packId = pack.productId;
    StoreManager::GetStoreProducts(ids, [this, live, packId](const std::map<std::string, StoreProduct>& answer) {
        // The answer may come after the screen is gone or has moved on to another pack. Without
        // the second test the old pack's price would appear under the new pack's name.
        if (live.expired() || currentPack.productId != packId) return;
        for (auto& item : packContents)
            if (auto it = answer.find(item.ID); it != answer.end()) item.price = it->second.priceAmountMicros;
        if (auto it = answer.find(packId); it != answer.end()) {
            packPrice = it->second.priceAmountMicros;
            if (auto* t = priceText.Get()) t->SetText(it->second.price);
        }
        UpdateState();
    });
    // Draws the state at once, without waiting for the prices; the answer above runs it again.
    UpdateState();
}

// Rebuilds everything that depends on prices, ownership and the transaction: savings text, buy
// button and status line. It overwrites the status text, so a caller with its own message must set
// it after this call. An owned pack shows the already owned message, and otherwise a deferred
// payment shows its own; both hide the buy button.
void PackScreen::UpdateState() {
    EnableInteraction(!isTransacting);
    if (auto* s = transactionStatus.Get()) s->SetActive(false);
    std::vector<int64_t> prices;
    for (const auto& item : packContents) prices.push_back(item.price);
    int savings = PackSavingsPercent(packPrice, prices);
    if (auto* t = savingsText.Get()) t->SetText(savings > 0 ? Translation::Format("pack.savings", savings) : std::string());
    bool owned = IsPackOwned(currentPack.productIDs);
    if (auto* t = transactionStatusText.Get()) t->SetText(owned ? Translation::Get("pack.alreadyowned") : std::string());
    ToggleTransactionStatusText(owned);
    if (!owned && StoreManager::IsTransactionDeferred(currentPack.productId)) {
        SetStatus("iap.transactiondeferred");
        if (auto* b = buyBtn.Get()) b->Owner().SetActive(false);
    }
}

void PackScreen::ToggleTransactionStatusText(bool active) {
    // The buy button and the status line exclude each other. A negative packPrice means no price
    // is known, and then the button and the savings stay hidden even without a status.
    bool buy = packPrice >= 0 && !active;
    if (auto* b = buyBtn.Get()) b->Owner().SetActive(buy);
    if (auto* t = savingsText.Get()) t->Owner().SetActive(buy);
    if (auto* s = transactionStatus.Get()) s->SetActive(active);
}

void PackScreen::SetStatus(const std::string& key) {
    if (auto* t = transactionStatusText.Get()) t->SetText(Translation::Get(key));
    ToggleTransactionStatusText(true);
}

void PackScreen::EnableInteraction(bool interactable) {
    // The canvas group covers the whole screen, so its buttons are blocked and released together.
    if (auto* cg = Owner().GetComponent<engine::ui::CanvasGroup>()) cg->interactable = interactable;
}

void PackScreen::OnBuy() {
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    if (!StoreManager::RequestProductPayment(currentPack.productId)) {
        SetStatus("iap.transactionfailed");  // refused at once: said so, the screen stays usable
        return;
    }
    // From here on the result arrives through OnTransactionUpdate. Until then the buttons are
    // blocked, and Update ignores the gamepad's back button as well.
    isTransacting = true;
    EnableInteraction(false);
}

void PackScreen::OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) {
    // The event reports every product's transactions, so those of other products are passed over.
    if (product != currentPack.productId) return;
    // Purchasing is only a stage on the way, so isTransacting stays set and the screen stays
    // blocked.
    if (state == StoreManager::Purchasing) {
        SetStatus("iap.purchasing");
        return;
    }
    // Cleared before UpdateState, which enables the buttons according to this flag. The result
    // text comes after UpdateState, which would otherwise wipe it.
    isTransacting = false;
    UpdateState();
    if (state == StoreManager::Purchased) {
        SetStatus("iap.purchasesuccessful");
        UpdateParentScene();
    } else if (state == StoreManager::Deferred) {
        // Only the words are replaced here. Whether the line is visible was decided by UpdateState
        // just before, from what StoreManager reports as deferred.
        if (auto* t = transactionStatusText.Get()) t->SetText(Translation::Get("iap.transactiondeferred"));
    } else {
        SetStatus("iap.transactionfailed");
    }
}

void PackScreen::UpdateParentScene() {
    auto* parent = Owner().Parent();
    if (!parent) return;
    // The garage tabs beside the screen show what the pack brought; the coin count what it paid.
    if (auto* o = parent->FindChild("VehicleScreen"); o && o->ActiveInHierarchy())
        if (auto* tab = o->GetComponent<VehicleScreen>()) tab->GenerateData();
    if (auto* o = parent->FindChild("CostumeScreen"); o && o->ActiveInHierarchy())
        if (auto* tab = o->GetComponent<CostumeScreen>()) tab->GenerateData();
    if (auto* o = parent->FindChild("CommonScreen"); o && o->ActiveInHierarchy()) CommonScreen::UpdateCoinDisplay();
}

void PackScreen::CloseScreen() {
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
    Owner().SetActive(false);
}

// Tells other code that the back button belongs to a pack screen. The frame test covers the frame
// of closing: after a press in frame 900 openScreens is already 0, yet a later question in frame
// 900 still gets true, and in frame 901 false. Without it one press could close two screens.
bool PackScreen::HoldsBack() { return openScreens > 0 || closedByBackFrame == engine::Time::frameCount; }

void PackScreen::OnEnable() {
    Setup();
    // The subscription lasts only while the screen is enabled, since OnDisable drops it by
    // emptying sub.
    sub = StoreManager::TransactionUpdateEvent.Subscribe(
        [this](const std::string& id, StoreManager::SKPaymentTransactionState s) { OnTransactionUpdate(id, s); });
    if (auto* b = backBtn.Get()) Gamepad::SetFirstButtonForNavigation(b);
    if (auto* s = itemsView.Get()) s->SetNormalizedPosition({0, 1});
    UpdateContentOrientation(true);
    isTransacting = false;
    // Must stay paired with the decrement in OnDisable, or HoldsBack would keep or lose the back
    // button for good.
    ++openScreens;
}

void PackScreen::OnDisable() {
    --openScreens;
    if (auto* b = buyBtn.Get()) b->Owner().SetActive(false);
    if (auto* t = savingsText.Get()) t->SetText("");
    packPrice = -1;
    sub = {};
    isTransacting = false;
}

void PackScreen::Update() {
    UpdateContentOrientation(false);
    // A countdown of 1 becomes 0 in the Update that starts it, and the next Update refreshes the
    // view and leaves -1, which means idle.
    if (layoutInFrames >= 0 && layoutInFrames-- == 0) RefreshContentView(layoutLandscape);
    if (!isTransacting && Gamepad::GetButtonDown(Gamepad::Button::BACK)) {
        closedByBackFrame = engine::Time::frameCount;
        CloseScreen();
    }
}

// Runs in fixed steps, so the scrolling pace does not depend on the frame rate.
void PackScreen::FixedUpdate() {
    if (Gamepad::UsingGamepad()) ControllerScroll(engine::Time::fixedDeltaTime);
}

// Moves the view so that the selected tile drifts towards the middle of the screen. With an extent
// of 1000, a tile at 300 lowers the position, one at 700 raises it, and between 450 and 550 it
// rests, which keeps the view from trembling around the centre. The result stays within 0 and 1.
float PackScreen::ControllerScrollPosition(float tilePos, float screenExtent, float position, float step,
                                           float contentExtent, bool landscape) {
    if (contentExtent <= 0) return position;
    float speed = landscape ? kScrollSpeedLandscape : kScrollSpeedPortrait;
    // The position is a fraction of the content, so the distance is divided by the content's size.
    // Content twice as long moves by half the fraction and keeps the same visible pace.
    float delta = kScrollPace * speed * step / contentExtent;
    if (tilePos < 0.45f * screenExtent && position > 0) return std::max(0.0f, position - delta);
    if (tilePos > 0.55f * screenExtent && position < 1) return std::min(1.0f, position + delta);
    return position;
}

void PackScreen::ControllerScroll(float step) {
    engine::ui::ScrollRect* view = itemsView.Get();
    engine::SceneObject* selected = Gamepad::GetCurrentlySelected();
    if (!view || !selected || !view->content.Get()) return;
    PackScreenItem* tile = selected->GetComponent<PackScreenItem>();
    // Scrolls only for tiles of this screen; with Back or Buy selected the view stays put.
    if (!tile || std::find(packContentTabs.begin(), packContentTabs.end(), engine::Ref<PackScreenItem>(tile)) == packContentTabs.end())
        return;
    auto* canvas = selected->GetComponentInParent<engine::ui::Canvas>();
    glm::vec3 world = selected->GetTransform().Position();
    glm::vec2 onScreen = canvas ? canvas->WorldToScreenPoint(world) : glm::vec2(world.x, world.y);
    glm::vec2 contentSize = view->content->GetRect().Size();
    if (layoutLandscape) {
        float x = ControllerScrollPosition(onScreen.x, static_cast<float>(engine::Screen::Width()),
                                           view->HorizontalNormalizedPosition(), step, contentSize.x, true);
        view->SetHorizontalNormalizedPosition(x);
    } else {
        float y = ControllerScrollPosition(onScreen.y, static_cast<float>(engine::Screen::Height()),
                                           view->VerticalNormalizedPosition(), step, contentSize.y, false);
        view->SetVerticalNormalizedPosition(y);
    }
}

void PackScreen::UpdateContentOrientation(bool force) {
    int w = engine::Screen::Width(), h = engine::Screen::Height();
    float ratio = h == 0 ? 0.0f : static_cast<float>(w / h);
    if (ratio == lastAspect && !force) return;
    // A square screen counts as portrait. The view then scrolls along one axis only, sideways in
    // landscape and up and down in portrait.
    layoutLandscape = h < w;
    if (auto* s = itemsView.Get()) {
        s->horizontal = layoutLandscape;
        s->vertical = !layoutLandscape;
    }
    layoutInFrames = 1;  // one frame later, once the layout has its size
    lastAspect = ratio;
}

void PackScreen::RefreshContentView(bool landscape) {
    engine::ui::ScrollRect* view = itemsView.Get();
    if (!view) return;
    engine::RectTransform* content = view->content.Get();
    if (!content) return;
    content->SetAnchoredPosition({0, 0});
    engine::RectTransform* viewport = view->viewport.Get();
    // Without a viewport the template's size stands in, so the cells stay close to their original
    // shape.
    glm::vec2 size = viewport ? viewport->GetRect().Size() : glm::vec2(cellSize.x, cellSize.y);
    if (auto* grid = content->Owner().GetComponent<engine::ui::GridLayoutGroup>()) {
        using C = engine::ui::GridLayoutGroup::Constraint;
        grid->constraint = landscape ? C::FixedRowCount : C::FixedColumnCount;
        grid->constraintCount = 1;
        // Landscape is one row of cells as high as the viewport less 16, portrait one column as
        // wide as the viewport less 16. A 300 by 350 template in a 1000 by 400 viewport gives 300
        // by 384 or 984 by 350.
        grid->cellSize = landscape ? glm::vec2(cellSize.x, size.y - 16) : glm::vec2(size.x - 16, cellSize.y);
    }
    if (landscape) view->SetHorizontalNormalizedPosition(0);
    else view->SetVerticalNormalizedPosition(1);
    // Controller navigation: back, the tiles in order, buy.
    std::vector<engine::ui::Selectable*> tiles;
    // Hidden tiles are left out, so the gamepad cannot land on one.
    for (auto& t : packContentTabs)
        if (auto* tile = t.Get(); tile && tile->Owner().ActiveSelf() && tile->GetButton()) tiles.push_back(tile->GetButton());
    // Changes a copy of the navigation and writes it back, so directions that fn does not set keep
    // their values. A missing button is skipped.
    auto link = [](engine::ui::Selectable* s, auto fn) {
        if (!s) return;
        auto n = s->GetNavigation();
        n.mode = engine::ui::Navigation::Mode::Explicit;
        fn(n);
        s->SetNavigation(n);
    };
    engine::ui::Selectable* back = backBtn.Get();
    engine::ui::Selectable* buy = buyBtn.Get();
    // Portrait links one vertical chain. With tiles A and B, down leads from Back to A, B and Buy,
    // and up leads back the same way.
    if (!landscape) {
        std::vector<engine::ui::Selectable*> chain;
        chain.push_back(back);
        chain.insert(chain.end(), tiles.begin(), tiles.end());
        chain.push_back(buy);
        for (size_t i = 0; i < chain.size(); ++i) {
            engine::ui::Selectable* next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
            engine::ui::Selectable* prev = i > 0 ? chain[i - 1] : nullptr;
            link(chain[i], [&](auto& n) {
                if (next) n.selectOnDown = next;
                if (prev) n.selectOnUp = prev;
            });
        }
        return;
    }
    // The links below read the first tile, so an empty row must stop here.
    if (tiles.empty()) return;
    link(back, [&](auto& n) { n.selectOnDown = tiles[0]; });
    link(buy, [&](auto& n) { n.selectOnUp = tiles[0]; });
    // In landscape the tiles form a row: left and right step through it without wrapping at the
    // ends, and up and down leave it for Back and Buy from any tile.
    for (size_t i = 0; i < tiles.size(); ++i) {
        link(tiles[i], [&](auto& n) {
            if (i > 0) n.selectOnLeft = tiles[i - 1];
            if (i + 1 < tiles.size()) n.selectOnRight = tiles[i + 1];
            if (buy) n.selectOnDown = buy;
            if (back) n.selectOnUp = back;
        });
    }
}

std::string PackScreen::Title() const { return packName.Get() ? packName->GetText() : std::string(); }
std::string PackScreen::PriceText() const { return priceText.Get() ? priceText->GetText() : std::string(); }
// Hiding the savings leaves their text in place, so the visibility is tested too. StatusText
// differs: it returns the text even while hidden, and StatusShown tells whether it can be seen.
std::string PackScreen::SavingsText() const {
    auto* t = savingsText.Get();
    return t && t->Owner().ActiveSelf() ? t->GetText() : std::string();
}
std::string PackScreen::StatusText() const {
    return transactionStatusText.Get() ? transactionStatusText->GetText() : std::string();
}
bool PackScreen::BuyShown() const { return buyBtn.Get() && buyBtn->Owner().ActiveSelf(); }
bool PackScreen::StatusShown() const { return transactionStatus.Get() && transactionStatus->ActiveSelf(); }
size_t PackScreen::TilesShown() const {
    size_t n = 0;
    for (const auto& t : packContentTabs)
        if (t.Get() && t->Owner().ActiveSelf()) ++n;
    return n;
}

}  // namespace vg
