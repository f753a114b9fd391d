#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CollectionInfo.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/items/CollectionTile.h"

namespace engine {
class Template;
}
namespace engine::ui {
class Button;
}

namespace vg {

class TweenScale;

namespace GameOver {

// One collection's grid: a tile per item in an order shuffled from the profile's creation
// millisecond, unlocked by ownership, by location or by the reward progress of the `unlocks`
// group, icons loaded one after another, equipped items highlighted, taps equip.
class CollectionPanel : public engine::Component {
public:
    static void Describe(engine::Fields<CollectionPanel>& f);

    std::vector<engine::Ref<CollectionTile>> tiles;
    std::vector<int> shuffleIndex;
    std::vector<const VehicleInfo*> vehicles;
    CollectionInfo::CostumeLists costumes;
    std::vector<std::string> locations;
    std::function<bool(CollectionPanel&)> onNonIapPlateSelected;
    std::function<void(CollectionPanel&)> onNonIapPlateDeselected;
    std::function<void(CollectionPanel&)> onNonIapTileReveal;
    std::function<void(CollectionInfo::ItemType, int)> onItemSelected;
    std::function<void()> onNonIapTilesLoaded;
    float tileDelay = 0.05f;

    void Initialize(std::shared_ptr<CollectionInfo> collection, int groupItemIndex, bool shuffle);
    bool UpdateUnlocks();
    void LoadPanel();
    void LoadTiles();
    void UnloadPanel();
    void Reset();
    void ChangeDriver(int driver);
    void HighSelectedItems();
    void TileSelected(CollectionInfo::ItemType type, CollectionTile& tile, int itemIndex);
    void UnlockNonIapPlate(int index);
    void UnlockTile(int index);
    void NonIapPlateSelected(ItemPreviewSystem::ItemType type, int index);
    void NonIapPlateDeselected();

    bool unlocked() const { return _unlocked; }
    const std::shared_ptr<CollectionInfo>& collection() const { return _collection; }
    int itemIndex() const { return _itemIndex; }
    int driver() const { return _driver; }
    int nonIapCost() const { return _collection ? _collection->GetCollectionCost() : 0; }
    bool initialized() const { return _initialized; }
    bool loading() const { return loader.IsRunning(); }
    CollectionTile* SelectedTile(CollectionInfo::ItemType type) const;
    // The item shown on a tile: its position in item order (vehicles, costume pairs, locations).
    int ItemOfTile(int tile) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine LoadRoutine();
    void ItemSelected(CollectionInfo::ItemType type, int itemIndex, CollectionTile& tile);
    static bool LocationPlayable(const std::string& location);

    std::shared_ptr<CollectionInfo> _collection;
    bool _initialized = false;
    bool _unlocked = false;
    int _itemIndex = 0;
    int _driver = 0;
    engine::Ref<CollectionTile> selectedCostumeTile, selectedVehicleTile, selectedLocationTile;
    engine::RoutineHandle loader;
};

// The collection book: one panel per collection, a row of four group tabs and, per group, a row
// of numbered collection tabs; grows in and shrinks out with a scale tween.
class CollectionScreen : public engine::Component {
public:
    static void Describe(engine::Fields<CollectionScreen>& f);
    static constexpr int kGroups = 4;

    engine::Ref<engine::ui::Button> topTab;
    engine::Ref<engine::SceneObject> bottomTab;
    engine::Ref<CollectionPanel> panel;
    engine::Ref<TweenScale> scaler;
    // The tile icons render through the scene's preview system; a scene without one gets this rig,
    // kept as long as the book.
    std::shared_ptr<engine::Template> previewRigTemplate;

    engine::Ref<engine::SceneObject> topTabsActive, topTabsInactive;
    std::array<engine::Ref<engine::SceneObject>, kGroups> bottomTabsActive, bottomTabsInactive;
    std::array<std::vector<engine::Ref<CollectionPanel>>, kGroups> panels;
    std::array<int, kGroups> bottomTabIndex{0, 0, 0, 0};
    int topTabIndex = 0;

    void Grow();
    void Shrink();
    void TopTabSelected(int index);
    void BottomTabSelected(int topIndex, int bottomIndex);
    void ChangeDriver(int driver);
    // The panel on show (none for a group without collections).
    CollectionPanel* CurrentPanel() const;
    bool Built() const { return built; }
    // While a book is open, or in the frame the controller's BACK closed one, BACK is the book's:
    // the screen beneath leaves it alone.
    static bool HoldsBack();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void Build();
    void ShowCurrentPanel(bool show);
    engine::Subscription tweenBegin, tweenEnd;
    engine::Ref<engine::SceneObject> previewRig;
    bool built = false;
    static inline int openBooks = 0;
    static inline int64_t closedByBackFrame = -1;
};

}  // namespace GameOver
}  // namespace vg
