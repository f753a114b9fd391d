#pragma once

#include <functional>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/items/ItemPreviewSystem.h"

namespace engine {
class RectTransform;
}
namespace engine::ui {
class Image;
class ScrollRect;
class GridLayoutGroup;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

struct VehicleInfo;
struct CostumeItemInfo;

// The quick garage, HUD screen `Garage`: a scrolling grid of icon tiles for vehicles or costumes
// under two tabs; tapping a tile the player may use selects it at once. Icons come from the item
// preview system as tiles scroll into view, at most one new icon a frame, newest request first.
class GarageScreen : public engine::Component {
public:
    static void Describe(engine::Fields<GarageScreen>& f);
    static constexpr int SHOP_TILE_RENDER_SCALER = 2;
    static int SHOP_TILE_RENDER_SIZE();
    static void ResetTileRenderSize() { tileRenderSize = -1; }

    struct StoreTile {
        enum StoreTileFlag : int {
            None = 0, Selected = 2, Unlocked = 4, Special = 8, Free = 16, Garage = 32, GarageScreen = 64,
            Secret = 128, LocationLocked = 256,
        };
        engine::Ref<engine::SceneObject> obj;
        engine::Ref<engine::ui::Image> icon;
        engine::Ref<engine::SceneObject> locked, unlocked, selectedBG, loading, free, price, special, secret,
            specialAbility;
        engine::Ref<engine::ui::Text> coinsText;
        std::function<void()> onVisible;
        bool loaded = false;
        float saturation = 1;  // how much colour the icon shows (1 full, 0.2 for an item not owned)
        int flags = None;

        void Bind(engine::SceneObject& tile);
        void Fill(int flags, const std::string& ability, int coinPrice);
        void Set(int flags, const std::string& ability, int coinPrice);
        void SetIconSprite(std::shared_ptr<engine::ui::Sprite> sprite, bool available, bool hack);
    };
    struct ImageFillRequest {
        std::function<void(std::shared_ptr<engine::ui::Sprite>)> onComplete;
        ItemPreviewSystem::ItemType type = ItemPreviewSystem::ItemType::Vehicle;
        int index = 0;
    };

    static inline engine::Ref<GarageScreen> instance;

    void Initialize();
    void Show(std::vector<const VehicleInfo*> vehicles, std::vector<const CostumeItemInfo*> costumes);
    // Opens the screen from the hub with every vehicle and costume of the catalogues.
    static void Open();
    void Refresh(bool respawnTiles);
    void OnSelectItem(int shopType, int index);
    void ShowStore(int itemType, bool refresh);
    void Back();

    // Inspection for tests.
    int ShopState() const { return shopState; }
    const std::vector<StoreTile>& Tiles() const { return storeTiles; }
    int ActiveTiles() const;
    size_t PendingIcons() const { return imageFillRequests.size(); }
    int GridLines() const;
    bool Processing() const { return processingTiles; }
    // The side of a square tile for a view of that size: the layout's size, grown while the
    // tab's columns are narrower than the view until they span its width (or the lines its
    // height), so a short tab fills the screen the way a long one does; never smaller.
    static float FittedCellSize(glm::vec2 view, float layoutCell, glm::vec2 spacing, int paddingWidth,
                                int paddingHeight, int items, int lines);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    engine::Routine RefreshRoutine(bool respawnTiles);
    void Fill(size_t i, bool respawn);
    void ScanVisibility();
    void FitTiles();

    static inline int tileRenderSize = -1;
    std::vector<const VehicleInfo*> vehicles;
    std::vector<const CostumeItemInfo*> costumes;
    int shopState = 0;
    std::vector<StoreTile> storeTiles;
    engine::Ref<engine::ui::ScrollRect> itemScrollview;
    engine::Ref<engine::Transform> storeContentRoot;
    engine::Ref<engine::SceneObject> storeItemTemplate;
    engine::Ref<engine::ui::GridLayoutGroup> itemsLayout;
    float layoutCellSize = 0;  // the layout's tile side, before fitting
    std::vector<engine::Ref<engine::SceneObject>> shopTabsSelected;
    int setLength = 0;
    int lastProcessedTile = -1;
    bool processingTiles = false;
    bool initialized = false;
    std::stack<ImageFillRequest> imageFillRequests;
    engine::RoutineHandle refreshing;
};

}  // namespace vg
