#pragma once

// The garage: the customization scene's item tabs (their shared base here, the vehicle tab in
// VehicleScreen, the costume tab in CostumeScreen, the theme tab in ThemeScreen), the stage
// vehicle (CarSelection), the stands' props (StageProps) and the scene root (CustomizationManager
// in src/screens/menu); the garage panel (Garage), the quick garage (GarageScreen) and the
// options for looking at them (GarageShowcase, GarageGallery); the 3D item carousel that the
// garage panel's carousels and the shop's goods tabs stand on (ItemCarousel).
//
// Wiring and what the game leaves out:
// - Real-money purchases go through StoreManager::RequestProductPayment; while the store runs no
//   payment flow the request is refused, and the screen gives interaction back at once and says so.
//   The vehicle tab notes a deferred purchase (StoreManager::IsTransactionDeferred); the costume
//   tab does not ask, so it shows no deferred note.
// - No trial is offered in this game (GameData::IsTrialAvailable answers false), so the vehicle
//   tab's Trial button never shows; its video flow (VehicleScreen::WatchVehicleTrialAd) is built
//   and reached by calling it. A trial started elsewhere is followed: its vehicle is listed,
//   driven with Play and noted with the runs left, and cleared once spent.
// - The ability popup (VehicleAbilityPopup, "VehicleAbilityPopup" under the scene's canvas) is
//   opened by no flow of the game (only GarageShowcase opens it; a trial offer would fill it).
// - No content places SpecialWindow, and nothing sets its selectedAbility.
// - A locked item's pack note (FillPackNote) opens the pack beside the tabs. The packaged bundles
//   list no costumes, so the costume tab shows only owned costumes and its pack note waits for a
//   bundle that lists some.
// - The theme tab lists the fixed themes; it does not ask the season calendar (SeasonsBase).
// - The game leaves the "vehicle" and "costume" links unregistered: no start-up step calls the
//   tabs' RegisterDeeplinkHandlers (GruvelGlobal registers the challenge and HUD links only).

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
class Image;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class AllPacksScreen;
class CollectionInfo;
class PopupDialog;

// A controller or the keys start on the action a tab offers for the item it shows (Play,
// Equip, a price ...): each action shown becomes the first button, and while the selection is on
// the action row (or on nothing) it moves to the action now shown. A selection elsewhere on the
// screen (the arrows, the set tabs) stays where it is.
void FollowShownAction(engine::SceneObject& shown, std::span<const engine::Ref<engine::SceneObject>> actions);
// A tab coming to the front (the scene opening on it, or the player switching to it) puts the
// controller on its shown action.
void StartOnShownAction(std::span<const engine::Ref<engine::SceneObject>> actions);

class TabSelectionScreen : public engine::Component {
public:
    enum class Action : int32_t { Play = 0, Equip, CashBuy, CoinBuy, Trial, Unavailable, Loading, Count };
    static const char* ActionName(Action a);

    // A set of catalogue items with its tab.
    struct ItemSetInfo {
        std::string name;
        engine::Color color{1, 1, 1, 1};
        int setID = 0;
        std::vector<int> items;  // catalogue indexes
        std::shared_ptr<engine::ui::Sprite> icon;  // the set tab's icon; none keeps the layout's
    };

    struct InfoNote {
        engine::Ref<engine::SceneObject> obj;
        engine::Ref<engine::ui::Image> icon;
        engine::Ref<engine::ui::Text> label;
        engine::Ref<engine::SceneObject> infoObj;
        std::function<void()> onTap;
        void Fill(std::shared_ptr<engine::ui::Sprite> sprite, const std::string* text, std::function<void()> tap);
        // A note made from the layout's note object: its "Image", "Text" and info "Button".
        static InfoNote Wrap(engine::SceneObject& obj);
    };

    struct InfoPopup {
        engine::Ref<PopupDialog> popup;
        engine::Ref<engine::ui::Text> messageTxt;
        void Show(const std::string& message, std::function<void(int)> onResult);
        // The popup `name` among `parent`'s children, with its "Dialog/Message" text (a popup built
        // on the common dialog shows the message in "Dialog/Content/Text"); empty when missing.
        static InfoPopup Find(engine::SceneObject* parent, const char* name);
    };

    // ---- set-up ----
    // Called once by the scene root after every component has woken.
    void Setup();
    void ToHome();
    void EnableInteraction(bool on);
    // A real-money purchase of the product; the outcome comes back as a purchase state.
    void StartTransaction(const std::string& product);
    // A purchase state from the store: the tab acts only on its own product (the current item's).
    virtual void OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state);
    // The store product of the current item; empty when none.
    virtual std::string CurrentProduct() { return {}; }
    // The store's price text of a catalogue item; empty while none has arrived.
    std::string PriceOf(int catalogueIndex) const;

    // ---- packs ----
    // Opens the all-packs screen beside the tab on `currentPackID` (nothing without one).
    void GoToPack();
    // The pack offered for the current item: set by each UpdateState, empty when none.
    const std::string& CurrentPackID() const { return currentPackID; }
    AllPacksScreen* PackManager() const;

    // ---- shared operations ----
    void HideActions();
    void ShowAction(Action action);
    engine::SceneObject* ActionObject(Action action) const { return actionObjs[size_t(action)].Get(); }
    void FillTab(int& index, std::shared_ptr<engine::ui::Sprite> sprite, const std::string* text,
                 std::function<void()> onTap);
    void UpdateInfoNotes(int noteCount);
    // A locked item that a pack on offer holds gets a note naming the pack; tapping it opens the
    // pack. The pack is the first on offer that lists the item (the all-packs screen's order: the
    // downloaded packs, then the packaged ones by priority) and is not owned whole.
    void FillPackNote(int& index, const std::string& itemId, bool owned);
    void TimedTransactionStatus(const std::string& message, float duration);
    void ShowStatus(const std::string& message);
    void HideStatus();
    std::string StatusText() const;
    bool StatusShown() const;

    // ---- sets ----
    const std::vector<ItemSetInfo>& Sets() const { return sets; }
    int SetCount() const { return int(sets.size()); }
    int LengthOfSet(int set) const { return set >= 0 && set < SetCount() ? int(sets[size_t(set)].items.size()) : 0; }
    int SetIndex() const { return setIndex; }
    int ItemIndex() const { return itemIndex; }
    void ChangeSet(int newSetIndex, int newItemIndex);
    // The catalogue index of the current item; the position is clamped to an existing set and
    // item first (-1 when there is no item at all).
    int CurrentItem();
    virtual void MoveIndex(bool increase);
    const std::vector<engine::Ref<engine::ui::Button>>& Tabs() const { return tabs; }

    bool inTransition = false;
    bool isTransacting = false;
    InfoPopup infoPopup, confirmPopup;
    std::shared_ptr<engine::ui::Sprite> packIcon;  // the pack note's icon

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    virtual void WakeStep();
    virtual void CreateSets() = 0;
    virtual void UpdateState() = 0;
    virtual void OnPlayClicked() {}
    virtual void OnEquipClicked() {}
    virtual void OnCashBuyClicked() {}
    virtual void OnCoinBuyClicked() {}
public:
    virtual void OnUnavaliableClicked() {}

protected:
    virtual void OnExit() {}
    virtual void RequestPrices() {}

    // Builds the sets: the owned items outside the reached bundles in a first "legacy" set, then
    // one set per bundle from bundle 1 up to the first without an owned item.
    void GenerateSets(const std::vector<int>& catalogue, const std::function<bool(int)>& owned,
                      const std::function<std::vector<int>(int bundle)>& bundleItems,
                      const std::function<bool(int bundle, const std::vector<int>&)>& bundleReached);
    // The set and position of a catalogue index; false when no set holds it.
    bool FindSetAndIndex(int catalogueIndex);
    static engine::Color BundleColor(int bundle);
    // The bundle collection "Collections/Bundle_0<i>" under the resource root; none when missing.
    static std::shared_ptr<CollectionInfo> LoadBundle(int bundle);
    // Puts each set's icon on its tab.
    void RefreshTabIcons();

    std::array<engine::Ref<engine::SceneObject>, size_t(Action::Count)> actionObjs;
    engine::Ref<engine::ui::Text> itemLabel, indexLabel;
    std::array<engine::Ref<engine::SceneObject>, 3> itemTiers;
    engine::Ref<engine::SceneObject> statusObj;
    engine::Ref<engine::ui::Text> statusLabel;
    engine::Ref<engine::SceneObject> noteRoot, noteTemplate;
    std::vector<InfoNote> infoNotes;
    engine::Ref<engine::ui::Button> baseTab;
    std::vector<engine::Ref<engine::ui::Button>> tabs;
    engine::Color tabDefaultColor{1, 1, 1, 1};
    std::vector<ItemSetInfo> sets;
    std::vector<std::string> prices;  // by catalogue index
    std::string currentPackID;
    engine::Ref<AllPacksScreen> packManager;
    int setIndex = -1, itemIndex = -1;
    bool awake = false, setup = false;

private:
    void BuildTabs();
    engine::Routine HideStatusLater(float duration);
    engine::RoutineHandle statusHide;
    engine::Subscription transactionUpdates;
};

}  // namespace vg
