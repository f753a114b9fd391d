/*
 * Runs the common part of a garage tab: it finds the layout's parts, groups catalogue items into
 * sets with tabs, tracks the current set and item, and follows a store purchase from request to
 * outcome. Setup wakes the screen if needed, then has the subclass create its sets and request
 * prices. The selection lives in setIndex and itemIndex, and changing it ends in the subclass's
 * UpdateState, which can use the action, note and pack helpers here. While isTransacting is set,
 * interaction is off and BACK is ignored.
 */
#include "screens/garage/TabSelectionScreen.h"

#include <algorithm>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CollectionInfo.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/menu/CustomizationManager.h"
#include "store/TransactionStatus.h"
#include "store/PackScreen.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

namespace {
// These are both the names returned by ActionName and the child names looked up under "Actions".
// They are indexed by the Action value, so the order must match the enum.
const char* const kActionNames[] = {"Play", "Equip", "CashBuy", "CoinBuy", "Trial", "Unavailable", "Loading"};

// Gives null when the root, the object on the path or the component is missing, so callers test
// the result once.
template <class T>
T* At(engine::SceneObject* root, std::string_view path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
engine::ui::Text* FirstText(engine::SceneObject* root) {
    return root ? root->GetComponentInChildren<engine::ui::Text>(true) : nullptr;
}
}  // namespace

// Count and values outside the enum give an empty string.
const char* TabSelectionScreen::ActionName(Action a) {
    int i = int(a);
    return i >= 0 && i < int(Action::Count) ? kActionNames[i] : "";
}

void FollowShownAction(engine::SceneObject& shown, std::span<const engine::Ref<engine::SceneObject>> actions) {
    auto* button = shown.GetComponent<engine::ui::Selectable>();
    // A tab set up out of sight leaves the first button to the tab in front; a popup or the pack
    // screen in front holds its own.
    if (!button || !shown.ActiveInHierarchy() || PopupDialog::AnInstanceIsActive() || PackScreen::HoldsBack())
        return;
    engine::SceneObject* selected = Gamepad::GetCurrentlySelected();
    // A selection that has gone inactive counts as being on the action row. That is the usual case
    // after HideActions has switched off the button that was selected.
    bool onActions = !selected || !selected->ActiveInHierarchy();
    for (const auto& a : actions) onActions = onActions || a.Get() == selected;
    if (onActions) Gamepad::SetFirstButtonForNavigation(button);
}

// Takes the first visible action with a selectable component, in the order of the span. For
// actionObjs that is enum order, so Play wins over Equip if both are shown.
void StartOnShownAction(std::span<const engine::Ref<engine::SceneObject>> actions) {
    if (PopupDialog::AnInstanceIsActive() || PackScreen::HoldsBack()) return;
    for (const auto& a : actions) {
        engine::SceneObject* o = a.Get();
        auto* button = o && o->ActiveInHierarchy() ? o->GetComponent<engine::ui::Selectable>() : nullptr;
        if (!button) continue;
        Gamepad::SetFirstButtonForNavigation(button);
        return;
    }
}

// ---- nested records ----

void TabSelectionScreen::InfoNote::Fill(std::shared_ptr<engine::ui::Sprite> sprite, const std::string* text,
                                        std::function<void()> tap) {
    // A null sprite or null text hides that part of the note, so a reused note keeps nothing from
    // its previous content.
    if (auto* i = icon.Get()) {
        i->Owner().SetActive(sprite != nullptr);
        i->SetSprite(std::move(sprite));
    }
    if (auto* l = label.Get()) {
        l->Owner().SetActive(text != nullptr);
        if (text) l->SetText(*text);
    }
    onTap = std::move(tap);
    // The info button is shown just for notes that do something when tapped. This tests the member
    // because `tap` has been moved from.
    if (auto* info = infoObj.Get()) info->SetActive(onTap != nullptr);
    if (auto* o = obj.Get()) o->SetActive(true);
}

TabSelectionScreen::InfoNote TabSelectionScreen::InfoNote::Wrap(engine::SceneObject& obj) {
    InfoNote note;
    note.obj = &obj;
    note.icon = At<engine::ui::Image>(&obj, "Image");
    note.label = At<engine::ui::Text>(&obj, "Text");
    note.infoObj = obj.Find("Button");
    return note;
}

TabSelectionScreen::InfoPopup TabSelectionScreen::InfoPopup::Find(engine::SceneObject* parent, const char* name) {
    InfoPopup found;
    engine::SceneObject* p = parent ? parent->FindChild(name) : nullptr;
    found.popup = p ? p->GetComponent<PopupDialog>() : nullptr;
    found.messageTxt = At<engine::ui::Text>(p, "Dialog/Message");
    if (!found.messageTxt) found.messageTxt = At<engine::ui::Text>(p, "Dialog/Content/Text");
    return found;
}

void TabSelectionScreen::InfoPopup::Show(const std::string& message, std::function<void(int)> onResult) {
    if (auto* t = messageTxt.Get()) t->SetText(message);
    if (PopupDialog* p = popup.Get()) {
        p->Show(std::move(onResult));
    } else if (onResult) {
        onResult(0);  // no popup in the layout: treated as declined
    }
}

// ---- wake, enable, frame ----

void TabSelectionScreen::Awake() { WakeStep(); }

void TabSelectionScreen::WakeStep() {
    // Both Awake and Setup can get here. The guard keeps the click handlers from being subscribed
    // twice.
    if (awake) return;
    engine::SceneObject& root = Owner();
    engine::SceneObject* actions = root.Find("Actions");
    engine::Ref<TabSelectionScreen> self(this);
    for (int i = 0; i < int(Action::Count); ++i) {
        engine::SceneObject* a = actions ? actions->FindChild(kActionNames[i]) : nullptr;
        actionObjs[size_t(i)] = a;
        auto* button = a ? a->GetComponent<engine::ui::Button>() : nullptr;
        // Trial and Loading get their object recorded but no click handler from this base class.
        if (!button || Action(i) == Action::Trial || Action(i) == Action::Loading) continue;
        // The handler goes through a Ref and checks it, so a click that arrives after the screen
        // is gone does nothing.
        button->onClick.SubscribeForever([self, i] {
            TabSelectionScreen* t = self.Get();
            if (!t) return;
            switch (Action(i)) {
                case Action::Play: t->OnPlayClicked(); break;
                case Action::Equip: t->OnEquipClicked(); break;
                case Action::CashBuy: t->OnCashBuyClicked(); break;
                case Action::CoinBuy: t->OnCoinBuyClicked(); break;
                case Action::Unavailable: t->OnUnavaliableClicked(); break;
                default: break;
            }
        });
    }
    statusObj = root.Find("TransactionStatus");
    statusLabel = FirstText(statusObj.Get());
    noteRoot = root.Find("Info");
    // This object is the pattern for further notes and also serves as the first note itself; see
    // FillTab.
    noteTemplate = noteRoot ? noteRoot->FindChild("Note") : nullptr;
    if (engine::SceneObject* parent = root.Parent()) {
        if (engine::SceneObject* packs = parent->FindChild("AllPacksScreen"))
            packManager = packs->GetComponent<AllPacksScreen>();
        infoPopup = InfoPopup::Find(parent, "InfoPopup");
        confirmPopup = InfoPopup::Find(parent, "ConfirmPopup");
    }
    itemLabel = At<engine::ui::Text>(&root, "Item/Text");
    indexLabel = At<engine::ui::Text>(&root, "Item/IndexText");
    if (engine::SceneObject* rarity = root.Find("Item/Rarity"))
        for (size_t k = 0; k < 3 && k < rarity->ChildCount(); ++k) {
            itemTiers[k] = rarity->Child(k);
            // Tier keys count from 1, so child 0 gets the text "common.rarity.tier.1".
            if (auto* t = At<engine::ui::Text>(rarity->Child(k), "Text"))
                t->SetText(Translation::Get("common.rarity.tier." + std::to_string(k + 1)));
        }
    if (engine::SceneObject* hint = root.Find("PurchaseNote")) hint->SetActive(false);
    if (engine::SceneObject* base = root.Find("Tabs/BaseTab")) baseTab = base->GetComponent<engine::ui::Button>();
    awake = true;
}

void TabSelectionScreen::OnEnable() {
    engine::Ref<TabSelectionScreen> self(this);
    transactionUpdates = StoreManager::TransactionUpdateEvent.Subscribe(
        [self](const std::string& product, StoreManager::SKPaymentTransactionState state) {
            if (TabSelectionScreen* s = self.Get()) s->OnTransactionUpdate(product, state);
        });
}

void TabSelectionScreen::OnDisable() {
    transactionUpdates = {};
    // While the whole scene is exiting, the selection is left as it is. On an ordinary disable
    // both indexes go back to -1, which makes the next CurrentItem call choose a default.
    if (CustomizationManager::exiting) return;
    statusHide.Stop();
    setIndex = itemIndex = -1;
}

void TabSelectionScreen::Update() {
    // A pack screen over the tab takes BACK for itself.
    if (inTransition || isTransacting || PopupDialog::AnInstanceIsActive() || PackScreen::HoldsBack() ||
        CustomizationManager::HoldsBack())
        return;
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK)) ToHome();
}

void TabSelectionScreen::Setup() {
    // CreateSets may build the set tabs, and that needs the base tab found by WakeStep, so the
    // screen must be awake first.
    if (!awake) WakeStep();
    setup = true;
    CreateSets();
    RequestPrices();
}

void TabSelectionScreen::ToHome() {
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->Exit(false);
}

void TabSelectionScreen::EnableInteraction(bool on) {
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->EnableInteraction(on);
}

void TabSelectionScreen::StartTransaction(const std::string& product) {
    // Set before the request because the store may report the outcome during the call.
    // OnTransactionUpdate then clears the flag, and the test below sees that the purchase has
    // already been dealt with, so no second message is shown.
    isTransacting = true;
    EnableInteraction(false);
    if (StoreManager::RequestProductPayment(product) || !isTransacting) return;
    // A refused request gives the screen back at once and says so, instead of waiting for an
    // outcome that never comes.
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    TimedTransactionStatus(Translation::Get("iap.transactionfailed"), 2);
}

void TabSelectionScreen::OnTransactionUpdate(const std::string& product,
                                             StoreManager::SKPaymentTransactionState state) {
    // Read before CreateSets, since rebuilding the sets can change which item is current and so
    // which product this tab would match.
    std::string relevant = CurrentProduct();
    // Runs for a purchase of any product, as it may have unlocked items listed here. The rest of
    // the method is limited to the current item's product.
    if (state == StoreManager::Purchased) CreateSets();
    if (relevant.empty() || product != relevant) return;
    // Purchasing is not a final state: the message stays up without a timer and interaction
    // remains off until a later state arrives.
    if (state == StoreManager::Purchasing) {
        ShowStatus(Translation::Get(PurchaseStateKey(state)));
        return;
    }
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    UpdateState();
    // Every final state says what became of the purchase: bought, failed or cancelled, or
    // waiting for a parent's approval.
    TimedTransactionStatus(Translation::Get(PurchaseStateKey(state)), 2);
    if (state == StoreManager::Purchased)
        if (engine::SceneObject* hint = Owner().Find("PurchaseNote")) hint->SetActive(false);
}

std::string TabSelectionScreen::PriceOf(int i) const {
    // An index of -1, as CurrentItem returns for no item, gives an empty price, as does one past
    // the end of the list.
    return i >= 0 && size_t(i) < prices.size() ? prices[size_t(i)] : std::string();
}

// ---- packs ----

AllPacksScreen* TabSelectionScreen::PackManager() const {
    if (AllPacksScreen* m = packManager.Get()) return m;
    return AllPacksScreen::instance.Get();
}

void TabSelectionScreen::GoToPack() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    if (AllPacksScreen* m = PackManager(); m && !currentPackID.empty()) m->GoToPack(currentPackID);
}

void TabSelectionScreen::FillPackNote(int& index, const std::string& itemId, bool owned) {
    AllPacksScreen* m = PackManager();
    // An owned item clears the pack ID, so GoToPack cannot open the pack of an item shown earlier.
    // With no pack, index stays unchanged and no note is used up.
    currentPackID = owned || !m ? std::string() : m->GetPackID(itemId);
    if (currentPackID.empty()) return;
    std::string text = Translation::Format("garage.inpack", m->GetPackName(currentPackID));
    engine::Ref<TabSelectionScreen> self(this);
    // `text` is a local passed by pointer. That works because Fill reads it before returning and
    // does not keep the pointer.
    FillTab(index, packIcon, &text, [self] {
        if (TabSelectionScreen* t = self.Get()) t->GoToPack();
    });
}

// ---- actions, notes, status ----

void TabSelectionScreen::HideActions() {
    for (auto& a : actionObjs)
        if (auto* o = a.Get()) o->SetActive(false);
}

// Adds an action without hiding the others, so a caller wanting a single button calls HideActions
// first. The object must be active before FollowShownAction, which ignores buttons that are out of
// sight.
void TabSelectionScreen::ShowAction(Action action) {
    if (auto* o = ActionObject(action)) {
        o->SetActive(true);
        FollowShownAction(*o, actionObjs);
    }
}

// Fills the note at `index` and moves index on. Notes are created on first use and then reused:
// index 0 takes the layout's own note, index 1 a copy of it. Callers start at 0 and go up one by
// one, because index may be at most infoNotes.size(). Without a template nothing happens and index
// stays, so the final count is right for UpdateInfoNotes.
void TabSelectionScreen::FillTab(int& index, std::shared_ptr<engine::ui::Sprite> sprite, const std::string* text,
                                 std::function<void()> onTap) {
    engine::SceneObject* templ = noteTemplate.Get();
    if (!templ) return;
    if (index == int(infoNotes.size())) {
        engine::SceneObject* obj = index == 0 ? templ : engine::Instantiate(*templ, noteRoot.Get());
        InfoNote note = InfoNote::Wrap(*obj);
        if (auto* b = obj->GetComponent<engine::ui::Button>()) {
            engine::Ref<TabSelectionScreen> self(this);
            size_t at = infoNotes.size();
            // The handler keeps the note's position, not a pointer, because infoNotes may move its
            // elements as it grows. It looks up onTap at click time, so a refilled note runs its
            // newest action.
            b->onClick.SubscribeForever([self, at] {
                TabSelectionScreen* t = self.Get();
                if (t && at < t->infoNotes.size() && t->infoNotes[at].onTap) t->infoNotes[at].onTap();
            });
        }
        infoNotes.push_back(std::move(note));
    }
    infoNotes[size_t(index)].Fill(std::move(sprite), text, std::move(onTap));
    ++index;
}

// `noteCount` is the index left by the FillTab calls. With 1 note used and 3 created, notes 1 and
// 2 are hidden but kept for reuse.
void TabSelectionScreen::UpdateInfoNotes(int noteCount) {
    if (auto* root = noteRoot.Get()) root->SetActive(noteCount > 0);
    for (size_t i = size_t(std::max(0, noteCount)); i < infoNotes.size(); ++i)
        if (auto* o = infoNotes[i].obj.Get()) o->SetActive(false);
}

void TabSelectionScreen::ShowStatus(const std::string& message) {
    if (auto* o = statusObj.Get()) o->SetActive(true);
    if (auto* l = statusLabel.Get()) l->SetText(message);
}

void TabSelectionScreen::HideStatus() {
    if (auto* o = statusObj.Get()) o->SetActive(false);
}

std::string TabSelectionScreen::StatusText() const { return statusLabel ? statusLabel->GetText() : std::string(); }
bool TabSelectionScreen::StatusShown() const { return statusObj && statusObj->ActiveSelf(); }

void TabSelectionScreen::TimedTransactionStatus(const std::string& message, float duration) {
    ShowStatus(message);
    // Ends the previous timer, which would otherwise hide the new message early. With 2 second
    // messages at 0 and 1.5 seconds, the second stays until 3.5 rather than vanishing at 2.
    statusHide.Stop();
    statusHide = StartRoutine(HideStatusLater(duration));
}

engine::Routine TabSelectionScreen::HideStatusLater(float duration) {
    co_await engine::Seconds{duration};
    HideStatus();
}

// ---- sets ----

engine::Color TabSelectionScreen::BundleColor(int bundle) {
    static const engine::Color colours[] = {{0.36f, 0.62f, 0.95f, 1}, {0.42f, 0.78f, 0.36f, 1}, {0.98f, 0.7f, 0.2f, 1},
                                            {0.85f, 0.4f, 0.85f, 1},  {0.3f, 0.8f, 0.8f, 1},    {0.95f, 0.45f, 0.35f, 1}};
    // Bundles count from 1 and the table from 0. Numbers outside 1 to 6 take the nearest end: 0
    // gets the first colour, 9 the last.
    return colours[std::clamp(bundle - 1, 0, 5)];
}

// Starts with all owned items in the legacy list and takes out those that a bundle lists. With 2,
// 5 and 9 owned and a reached bundle 1 listing 5 and 6, legacy becomes 2 and 9, and set 1 holds 5
// and 6, including the item not owned.
void TabSelectionScreen::GenerateSets(const std::vector<int>& catalogue, const std::function<bool(int)>& owned,
                                      const std::function<std::vector<int>(int)>& bundleItems,
                                      const std::function<bool(int, const std::vector<int>&)>& bundleReached) {
    sets.clear();
    std::vector<int> legacy;
    for (int i : catalogue)
        if (owned(i)) legacy.push_back(i);
    for (int bundle = 1; bundle <= 6; ++bundle) {
        std::vector<int> items = bundleItems(bundle);
        for (int i : items)
            if (owned(i)) legacy.erase(std::remove(legacy.begin(), legacy.end(), i), legacy.end());
        // The first bundle not reached ends the search, so later ones are not looked at and set
        // positions follow bundle numbers without gaps.
        if (!bundleReached(bundle, items)) break;
        ItemSetInfo s;
        s.name = std::to_string(bundle);
        s.color = BundleColor(bundle);
        // One less than the set's final position, because the legacy set goes in front afterwards.
        // The tabs and setIndex use the position in `sets`, not this ID.
        s.setID = bundle - 1;
        s.items = std::move(items);
        sets.push_back(std::move(s));
    }
    ItemSetInfo first;
    first.name = Translation::Get("collectionscreen.legacy");
    first.color = {1, 0, 0, 1};
    first.setID = 0;
    first.items = std::move(legacy);
    sets.insert(sets.begin(), std::move(first));
    BuildTabs();
    if (!tabs.empty())
        if (auto* t = tabs[0].Get()) t->Owner().SetActive(!sets[0].items.empty());
}

void TabSelectionScreen::BuildTabs() {
    engine::ui::Button* base = baseTab.Get();
    if (!base || !tabs.empty()) return;  // built once; later regenerations reuse them
    if (auto* icon = At<engine::ui::Image>(&base->Owner(), "Icon")) tabDefaultColor = icon->GetColor();
    // The base button serves as the pattern and stays hidden; each copy is activated once it is
    // filled in.
    base->Owner().SetActive(false);
    engine::Ref<TabSelectionScreen> self(this);
    for (size_t s = 0; s < sets.size(); ++s) {
        engine::SceneObject* copy = engine::Instantiate(base->Owner(), base->Owner().Parent());
        copy->SetName("Tab" + std::to_string(s));
        if (auto* bg = At<engine::ui::Image>(copy, "BG")) bg->SetColor(sets[s].color);
        if (auto* text = At<engine::ui::Text>(copy, "Text")) text->SetText(sets[s].name);
        auto* button = copy->GetComponent<engine::ui::Button>();
        int set = int(s);
        if (button)
            button->onClick.SubscribeForever([self, set] {
                if (TabSelectionScreen* t = self.Get()) {
                    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                    t->ChangeSet(set, 0);
                }
            });
        copy->SetActive(true);
        // Added even when the copy has no button, so that a tab's position stays equal to its
        // set's position.
        tabs.emplace_back(button);
    }
}

std::shared_ptr<CollectionInfo> TabSelectionScreen::LoadBundle(int i) {
    std::string path = Global::ResourceRoot().value_or("Gruvel") + "/Collections/Bundle_0" + std::to_string(i);
    // Checking first lets a bundle that is not there come back as null without a load being tried.
    if (!engine::Resources::Exists(path)) return nullptr;
    return engine::Resources::Load<CollectionInfo>(path);
}

void TabSelectionScreen::RefreshTabIcons() {
    for (size_t s = 0; s < tabs.size() && s < sets.size(); ++s) {
        engine::ui::Button* b = tabs[s].Get();
        // A set without an icon leaves the picture already on its tab.
        if (!b || !sets[s].icon) continue;
        if (auto* icon = At<engine::ui::Image>(&b->Owner(), "Icon")) icon->SetSprite(sets[s].icon);
    }
}

// The first set holding the item wins. When none does, the current selection is kept, apart from
// an index of -1, which becomes 0.
bool TabSelectionScreen::FindSetAndIndex(int catalogueIndex) {
    bool found = false;
    for (size_t s = 0; s < sets.size() && !found; ++s) {
        const auto& items = sets[s].items;
        auto it = std::find(items.begin(), items.end(), catalogueIndex);
        if (it != items.end()) {
            setIndex = int(s);
            itemIndex = int(it - items.begin());
            found = true;
        }
    }
    if (setIndex < 0) setIndex = 0;
    if (itemIndex < 0) itemIndex = 0;
    return found;
}

// Can change the selection as well as read it. If either index is out of range both are replaced,
// so position 7 in a set of 4 goes to the first item of set 1, not to item 3.
int TabSelectionScreen::CurrentItem() {
    bool valid = setIndex >= 0 && setIndex < SetCount() && itemIndex >= 0 && itemIndex < LengthOfSet(setIndex);
    if (!valid) {
        // Set 1 when it exists, else the legacy set; the first item, or none at all.
        setIndex = SetCount() > 1 ? 1 : 0;
        itemIndex = 0;
        // The preferred set can be empty, for instance a legacy set with nothing owned; the first
        // set with items is then taken.
        if (LengthOfSet(setIndex) == 0) {
            for (int s = 0; s < SetCount(); ++s)
                if (LengthOfSet(s) > 0) {
                    setIndex = s;
                    break;
                }
        }
    }
    if (setIndex < 0 || setIndex >= SetCount() || LengthOfSet(setIndex) == 0) return -1;
    return sets[size_t(setIndex)].items[size_t(itemIndex)];
}

void TabSelectionScreen::ChangeSet(int newSetIndex, int newItemIndex) {
    setIndex = newSetIndex;
    itemIndex = newItemIndex;
    UpdateState();
    // Tabs are marked after UpdateState and read setIndex again, so a correction made by
    // CurrentItem during that call is what gets marked. The chosen tab is made non-interactable,
    // so it cannot be tapped again.
    for (size_t s = 0; s < tabs.size(); ++s) {
        engine::ui::Button* b = tabs[s].Get();
        if (!b) continue;
        bool chosen = int(s) == setIndex;
        b->SetInteractable(!chosen);
        if (auto* icon = At<engine::ui::Image>(&b->Owner(), "Icon"))
            icon->SetColor(chosen ? engine::Color::White() : tabDefaultColor);
    }
}

void TabSelectionScreen::MoveIndex(bool increase) {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Also brings the indexes into range, so the set has at least one item below and the
    // wrap-around has somewhere to land.
    if (CurrentItem() < 0) return;
    int n = LengthOfSet(setIndex);
    itemIndex += increase ? 1 : -1;
    // Wraps within the current set and does not cross into the next. In a set of 4, going on from
    // 3 gives 4 and then 0, while going back from 0 gives -1 and then 3.
    if (itemIndex >= n) itemIndex = 0;
    if (itemIndex < 0) itemIndex = n - 1;
    UpdateState();
}

}  // namespace vg
