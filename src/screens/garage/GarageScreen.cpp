/*
 * Shows the active vehicles or costumes as a grid of tiles and equips an available one when it is
 * clicked. RefreshRoutine makes the missing tiles from a template and fills them over several
 * frames; Fill leaves each tile a callback that fetches its icon. ScanVisibility runs that
 * callback once the tile is in view, and an icon not at hand is queued for Update, which makes one
 * per frame. Tile i stands for entry i of `vehicles` or `costumes`, as `shopState` says, and
 * `setLength` is the number of tiles in use.
 */
#include "screens/garage/GarageScreen.h"

#include "screens/run/CommonScreen.h"
#include "ui/PopupDialog.h"
#include "ui/Gamepad.h"

#include <algorithm>
#include <cmath>

#include "core/Global.h"
#include "core/TavrelExtensions.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/input/Screen.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/CrashEffect.h"
#include "run/GameManager.h"
#include "screens/garage/GarageShowcase.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "ui/LayoutScalers.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GarageScreen, "GarageScreen");

namespace {
constexpr int kTilesPerFrame = 12;   // the refresh pauses a frame after this many tiles
constexpr int kScanPerFrame = 10;    // tiles the visibility scan looks at per frame
// Fill gives the vehicle with this index a full-colour icon even while it is unavailable.
constexpr int kFullColourVehicle = 169;
constexpr float kLockedSaturation = 0.2f;
constexpr const char* kPreviewRig = "Gruvel/Previews/ItemPreviewRig";

engine::SceneObject* Child(engine::SceneObject& root, const char* path) { return root.Find(path); }
}  // namespace

int GarageScreen::SHOP_TILE_RENDER_SIZE() {
    // Worked out once; a negative value means not yet, so a later change of the scaler has no
    // effect. A memory reading of 768 gives 128 times the scaler, and an unknown reading of 0 or
    // less gets the largest base, 256.
    if (tileRenderSize < 0) {
        int memory = Global::SystemMemorySize();
        int base = memory > 0 && memory <= 512 ? 64 : memory > 0 && memory <= 1024 ? 128 : 256;
        tileRenderSize = base * SHOP_TILE_RENDER_SCALER;
    }
    return tileRenderSize;
}

void GarageScreen::Describe(engine::Fields<GarageScreen>& f) {
    f.Operation("Back", &GarageScreen::Back);
    f.Operation("Refresh", &GarageScreen::Refresh);
}

// ---- tiles ----

void GarageScreen::StoreTile::Bind(engine::SceneObject& tile) {
    // Children the layout lacks leave empty Refs, which the other tile methods test before use.
    obj = &tile;
    if (engine::SceneObject* i = Child(tile, "Icon")) icon = i->GetComponent<engine::ui::Image>();
    locked = Child(tile, "Locked");
    unlocked = Child(tile, "Unlocked");
    selectedBG = Child(tile, "SelectedBG");
    loading = Child(tile, "Loading");
    free = Child(tile, "Free");
    price = Child(tile, "Price");
    special = Child(tile, "Special");
    secret = Child(tile, "Secret");
    specialAbility = Child(tile, "SpecialAbility");
    if (engine::SceneObject* c = Child(tile, "Price/Coins")) coinsText = c->GetComponent<engine::ui::Text>();
}

void GarageScreen::StoreTile::Fill(int f, const std::string& ability, int coinPrice) {
    // The icon stays hidden behind the loading mark until SetIconSprite delivers; Set alone leaves
    // both untouched.
    if (auto* i = icon.Get()) i->SetEnabled(false);
    if (auto* l = loading.Get()) l->SetActive(true);
    Set(f, ability, coinPrice);
}

void GarageScreen::StoreTile::Set(int f, const std::string& ability, int coinPrice) {
    flags = f;
    auto show = [](const engine::Ref<engine::SceneObject>& o, bool on) {
        if (auto* p = o.Get()) p->SetActive(on);
    };
    show(locked, !(f & Unlocked));
    show(unlocked, f & Unlocked);
    show(special, f & Special);
    show(specialAbility, f & Special);
    // The children of this object are the ability icons, and `ability` picks the one to leave on.
    if (engine::SceneObject* a = specialAbility.Get(); a && (f & Special)) {
        std::vector<engine::SceneObject*> icons;
        for (size_t k = 0; k < a->ChildCount(); ++k) icons.push_back(a->Child(k));
        TavrelExtensions::EnableOnly(icons, ability);
    }
    show(secret, f & Secret);
    show(free, (f & Free) && !(f & LocationLocked));
    // A price shows only for an item with none of these four marks and a price above 0: a special
    // item at 300 shows it, a secret one does not. GarageScreen::Fill passes 0, which keeps it
    // hidden.
    bool priced = !(f & (Unlocked | LocationLocked | Free | Secret)) && coinPrice > 0;
    show(price, priced);
    if (auto* t = coinsText.Get()) {
        t->Owner().SetActive(coinPrice > 0);
        t->SetText(std::to_string(coinPrice));
    }
    show(selectedBG, f & Selected);
    if (auto* i = icon.Get()) {
        // Owned items in full colour; the others faded towards grey.
        bool available = f & Unlocked;
        // An item that became available after its icon was set gets its full colour without
        // loading the icon again.
        if (saturation < 1 && available) saturation = 1;
        float s = available ? 1 : saturation;
        // At saturation 1 the tint is white and leaves the picture unchanged. At 0.2 it is 0.64,
        // 0.656, 0.696, a darker and slightly blue grey.
        i->SetColor(engine::Color{s + (1 - s) * 0.55f, s + (1 - s) * 0.57f, s + (1 - s) * 0.62f, 1});
    }
}

void GarageScreen::StoreTile::SetIconSprite(std::shared_ptr<engine::ui::Sprite> sprite, bool available, bool hack) {
    // Remembered in the tile so that a later Set, which gets no `hack` argument, keeps the same
    // tint.
    saturation = available || hack ? 1 : kLockedSaturation;
    if (auto* i = icon.Get()) {
        if (sprite) i->SetSprite(std::move(sprite));  // else the layout's picture of the kind
        i->SetEnabled(true);
        float s = saturation;
        i->SetColor(engine::Color{s + (1 - s) * 0.55f, s + (1 - s) * 0.57f, s + (1 - s) * 0.62f, 1});
    }
    // The loading mark goes away even when no sprite came, since the layout's own picture is shown
    // then.
    if (auto* l = loading.Get()) l->SetActive(false);
}

// ---- set-up ----

void GarageScreen::Awake() {
    instance = this;
    Initialize();
}

void GarageScreen::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void GarageScreen::Initialize() {
    // Guards against subscribing the buttons twice. The flag is set first, so a missing panel is
    // not looked for again.
    if (initialized) return;
    initialized = true;
    engine::SceneObject* panel = Owner().Find("GaragePanel");
    if (!panel) return;
    // The icons need the capture rig; a scene without one gets it with this screen.
    if (!ItemPreviewSystem::instance && engine::Resources::Exists(kPreviewRig))
        if (auto rig = engine::Resources::Load<engine::Template>(kPreviewRig)) engine::Instantiate(*rig, nullptr);
    engine::Ref<GarageScreen> self(this);
    if (engine::SceneObject* back = Owner().Find("GaragePanel/Back"))
        if (auto* b = back->GetComponent<engine::ui::Button>())
            b->onClick.SubscribeForever([self] {
                if (GarageScreen* s = self.Get()) s->Back();
            });
    if (engine::SceneObject* scroll = panel->Find("Scrollview")) {
        itemScrollview = scroll->GetComponent<engine::ui::ScrollRect>();
        if (auto* sr = itemScrollview.Get(); sr && sr->content.Get()) {
            engine::RectTransform* content = sr->content.Get();
            storeContentRoot = content;
            itemsLayout = content->Object().GetComponent<engine::ui::GridLayoutGroup>();
            // The cell size of the layout is kept before FitTiles overwrites it, because it
            // remains the smallest size allowed.
            if (auto* grid = itemsLayout.Get()) layoutCellSize = grid->cellSize.x;
            if (content->ChildCount() > 0) {
                // The first child of the content serves as the template: it stays hidden and
                // RefreshRoutine copies it for each tile.
                storeItemTemplate = &content->GetChild(0)->Object();
                storeItemTemplate->SetActive(false);
            }
        }
    }
    if (engine::SceneObject* tabs = panel->Find("Tabs"))
        for (size_t i = 0; i < tabs->ChildCount(); ++i) {
            engine::SceneObject* t = tabs->Child(i);
            // An entry is added even when the tab has no "Selected" child, so an index here still
            // equals the tab's number. Tab 0 lists vehicles and tab 1 costumes.
            shopTabsSelected.emplace_back(t->FindChild("Selected"));
            if (auto* b = t->GetComponent<engine::ui::Button>()) {
                int type = int(i);
                b->onClick.SubscribeForever([self, type] {
                    if (GarageScreen* s = self.Get()) s->ShowStore(type, true);
                });
            }
        }
    shopState = 0;
    for (size_t i = 0; i < shopTabsSelected.size(); ++i)
        if (auto* o = shopTabsSelected[i].Get()) o->SetActive(i == 0);
}

void GarageScreen::OnEnable() {
    // The grid's panel covers the overlay's coin corner: the counter shows in the panel meanwhile.
    CommonScreen::LendCoinCounter(Owner().Find("GaragePanel/Coins"));
    // Only a screen without lists loads them here; a later showing keeps its tiles.
    if (vehicles.empty() && costumes.empty()) Open();
}

// Pairs with the loan in OnEnable and must name the same object.
void GarageScreen::OnDisable() { CommonScreen::GiveBackCoinCounter(Owner().Find("GaragePanel/Coins")); }

void GarageScreen::Open() {
    GarageShowcase::Apply();
    // These point into the catalogue's own entries and are kept after this call, so the catalogue
    // must neither be freed nor rearranged while the screen uses them.
    std::vector<const VehicleInfo*> v;
    std::vector<const CostumeItemInfo*> c;
    if (auto set = VehicleInfoSet::Instance())
        for (const VehicleInfo& info : set->data)
            if (info.active()) v.push_back(&info);
    if (auto set = CostumeInfoSet::Instance())
        for (const CostumeItemInfo& info : set->data)
            if (info.active()) c.push_back(&info);
    // The lists go to the registered screen, so Awake must have run before this has any effect on
    // tiles.
    if (GarageScreen* s = instance.Get()) s->Show(std::move(v), std::move(c));
    HUDManager::GoToScreen(HUDManager::Garage);
}

void GarageScreen::Show(std::vector<const VehicleInfo*> v, std::vector<const CostumeItemInfo*> c) {
    vehicles = std::move(v);
    costumes = std::move(c);
    // The old routine has to end first, or two of them would add tiles and fill them side by side.
    refreshing.Stop();
    refreshing = StartRoutine(RefreshRoutine(true));
}

void GarageScreen::Refresh(bool respawnTiles) {
    // At once: the routine's frame pauses are skipped.
    refreshing.Stop();
    processingTiles = false;
    lastProcessedTile = 0;
    // No tiles are created here, so entries beyond the existing tiles are passed over until
    // RefreshRoutine makes room for them.
    setLength = int(shopState == 0 ? vehicles.size() : costumes.size());
    for (size_t i = 0; i < storeTiles.size(); ++i) {
        if (auto* o = storeTiles[i].obj.Get()) o->SetActive(int(i) < setLength);
        // Clearing `loaded` lets the scan ask for the icon again. Without respawning, icons stay
        // and just the marks are updated.
        if (int(i) < setLength && respawnTiles) storeTiles[i].loaded = false;
    }
    for (int i = 0; i < setLength && size_t(i) < storeTiles.size(); ++i) Fill(size_t(i), respawnTiles);
    processingTiles = true;
}

int GarageScreen::ActiveTiles() const {
    int n = 0;
    for (const StoreTile& t : storeTiles)
        if (t.obj && t.obj->ActiveSelf()) ++n;
    return n;
}

engine::Routine GarageScreen::RefreshRoutine(bool respawn) {
    if (respawn)
        if (auto* sr = itemScrollview.Get()) sr->SetHorizontalNormalizedPosition(0);
    // Holds ScanVisibility off while tiles may still be missing, since it indexes the tiles up to
    // `setLength`.
    processingTiles = false;
    lastProcessedTile = 0;
    setLength = int(shopState == 0 ? vehicles.size() : costumes.size());
    engine::SceneObject* templ = storeItemTemplate.Get();
    // Tiles are reused and never removed: going from 30 vehicles to 12 costumes keeps 30 tiles and
    // hides 18.
    size_t wanted = std::max(storeTiles.size(), size_t(setLength));
    while (templ && storeTiles.size() < wanted) {
        engine::SceneObject* copy = engine::Instantiate(*templ, &storeContentRoot->Object());
        StoreTile tile;
        tile.Bind(*copy);
        if (auto* b = copy->GetComponent<engine::ui::Button>()) {
            engine::Ref<GarageScreen> self(this);
            // The handler keeps the tile's position, not its item, and looks the item up when
            // clicked, so one tile serves both tabs. A position beyond the current length is
            // ignored.
            size_t at = storeTiles.size();
            b->onClick.SubscribeForever([self, at] {
                GarageScreen* s = self.Get();
                if (!s || int(at) >= s->setLength) return;
                int index = s->shopState == 0 ? s->vehicles[at]->index : s->costumes[at]->index;
                s->OnSelectItem(s->shopState, index);
            });
        }
        storeTiles.push_back(std::move(tile));
    }
    for (size_t i = 0; i < storeTiles.size(); ++i) {
        if (auto* o = storeTiles[i].obj.Get()) o->SetActive(int(i) < setLength);
        if (int(i) < setLength) storeTiles[i].loaded = false;
    }
    co_await engine::NextFrame{};
    for (int i = 0; i < setLength && size_t(i) < storeTiles.size(); ++i) {
        Fill(size_t(i), respawn);
        // With 30 tiles the routine pauses after the 12th and the 24th.
        if ((i + 1) % kTilesPerFrame == 0) co_await engine::NextFrame{};
    }
    // All tiles in use are filled now, so the scan may start.
    processingTiles = true;
    // A controller or the keys start on the item in use (the first tile when none is).
    engine::ui::Button* first = nullptr;
    for (int i = 0; i < setLength && size_t(i) < storeTiles.size(); ++i) {
        engine::SceneObject* o = storeTiles[size_t(i)].obj.Get();
        auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        if (!b) continue;
        bool inUse = shopState == 0 ? GameData::GetVehicle() == vehicles[size_t(i)]->index
                                    : GameData::GetDriver() == costumes[size_t(i)]->driver &&
                                          GameData::GetCostume() == costumes[size_t(i)]->index;
        // The first button found is a stand-by that the item in use replaces, after which the
        // search ends.
        if (!first || inUse) first = b;
        if (inUse) break;
    }
    if (first) Gamepad::SetFirstButtonForNavigation(first);
}

// Reads the present state of entry i and passes it to its tile. Respawning also hides the icon and
// installs a new callback to fetch it.
void GarageScreen::Fill(size_t i, bool respawn) {
    StoreTile& tile = storeTiles[i];
    bool isVehicle = shopState == 0;
    int index = isVehicle ? vehicles[i]->index : costumes[i]->index;
    bool available = isVehicle ? GameData::GetVehicleAvailable(index) : GameData::GetCostumeAvailable(index);
    bool special = isVehicle ? vehicles[i]->special : costumes[i]->specialAbility != CrashEffect::None;
    std::string ability = isVehicle ? Vehicle::AbilityName(int(vehicles[i]->specialAbility))
                                    : CrashEffect::Name(costumes[i]->specialAbility);
    bool secret = isVehicle && vehicles[i]->available_secret;
    bool inUse = isVehicle ? GameData::GetVehicle() == index
                           : GameData::GetDriver() == costumes[i]->driver && GameData::GetCostume() == index;
    // LocationLocked and Free are not set on this screen, so neither mark affects its tiles.
    int flags = (available ? StoreTile::Unlocked : 0) | (special ? StoreTile::Special : 0) |
                (secret ? StoreTile::Secret : 0) | (inUse ? StoreTile::Selected : 0);
    if (!respawn) {
        tile.Set(flags, ability, 0);
        return;
    }
    tile.Fill(flags, ability, 0);
    auto kind = isVehicle ? ItemPreviewSystem::ItemType::Vehicle : ItemPreviewSystem::CostumeType(costumes[i]->driver);
    bool hack = isVehicle && index == kFullColourVehicle;
    engine::Ref<GarageScreen> self(this);
    // Runs from ScanVisibility, possibly many frames later, so it holds values and a Ref instead
    // of references to locals.
    tile.onVisible = [self, i, kind, index, available, hack] {
        GarageScreen* s = self.Get();
        ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
        if (!s) return;
        // May be called after `storeTiles` has grown and moved its elements, so the tile is found
        // again by position instead of being held by address.
        auto setIcon = [self, i, available, hack](std::shared_ptr<engine::ui::Sprite> sprite) {
            if (GarageScreen* g = self.Get(); g && i < g->storeTiles.size())
                g->storeTiles[i].SetIconSprite(std::move(sprite), available, hack);
        };
        // A sprite that is already there goes straight in; otherwise, or without a preview system,
        // the request waits for Update.
        if (auto sprite = previews ? previews->TryGetSprite(kind, index, SHOP_TILE_RENDER_SIZE()) : nullptr) {
            setIcon(sprite);
            return;
        }
        s->imageFillRequests.push(ImageFillRequest{setIcon, kind, index});
    };
}

// ---- each frame ----

int GarageScreen::GridLines() const {
    int w = engine::Screen::Width(), h = engine::Screen::Height();
    // Below 1.7 the screen counts as narrow: 4:3 is about 1.33 and gets 4 lines, while 16:9 is
    // about 1.78 and gets 2. At scaler 2 the tiles are bigger and the lines are halved.
    bool narrow = h > 0 && float(w) / float(h) < 1.7f;
    if (SHOP_TILE_RENDER_SCALER == 2) return narrow ? 2 : 1;
    return narrow ? 4 : 2;
}

void GarageScreen::Update() {
    // One request a frame spreads the cost of making icons. It is taken off the queue before its
    // callback runs.
    if (!imageFillRequests.empty()) {
        ImageFillRequest r = std::move(imageFillRequests.top());
        imageFillRequests.pop();
        ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
        // Without a preview system the sprite is null, and the callback still ends the tile's
        // loading state.
        auto sprite = previews ? previews->CreateItemSprite(r.type, r.index, SHOP_TILE_RENDER_SIZE()) : nullptr;
        if (r.onComplete) r.onComplete(std::move(sprite));
    }
    if (auto* grid = itemsLayout.Get()) {
        int lines = GridLines();
        // The grid is marked dirty only on a change, so it is not laid out anew every frame.
        if (grid->constraintCount != lines) {
            grid->constraintCount = lines;
            grid->SetDirty();
        }
    }
    // Follows the line count, which it reads, and precedes the scan.
    FitTiles();
    ScanVisibility();
    // The back key leaves as the Back button does, as on every menu screen.
    if (!PopupDialog::AnInstanceIsActive() && Gamepad::GetButtonDown(Gamepad::Button::BACK)) Back();
}

float GarageScreen::FittedCellSize(glm::vec2 view, float layoutCell, glm::vec2 spacing, int paddingWidth,
                                   int paddingHeight, int items, int lines) {
    // Without tiles, lines or a measured view there is nothing to divide, so the layout's size
    // stands.
    if (items <= 0 || lines <= 0 || view.x <= 0 || view.y <= 0) return layoutCell;
    // Rounds up, so 13 items in 2 lines need 7 columns. In a 1280 by 600 view with spacing 10 and
    // total padding 20 each way, 12 items in 2 lines allow 201 across and 285 down, giving 201.
    // Forty items allow only 53 across, so a layout size of 150 wins and the grid scrolls.
    const int columns = (items + lines - 1) / lines;
    const float across = (view.x - float(paddingWidth) - spacing.x * float(columns - 1)) / float(columns);
    const float down = (view.y - float(paddingHeight) - spacing.y * float(lines - 1)) / float(lines);
    return std::max(layoutCell, std::floor(std::min(across, down)));
}

void GarageScreen::FitTiles() {
    auto* grid = itemsLayout.Get();
    auto* scroll = itemScrollview.Get();
    if (!grid || !scroll || layoutCellSize <= 0 || setLength <= 0) return;
    engine::RectTransform* view = scroll->viewport.Get();
    // A scroll view without a viewport is measured by its own rectangle.
    if (!view) view = dynamic_cast<engine::RectTransform*>(&scroll->Owner().GetTransform());
    if (!view) return;
    float side = FittedCellSize(view->GetRect().Size(), layoutCellSize, grid->spacing, grid->padding.Horizontal(),
                                grid->padding.Vertical(), setLength, grid->constraintCount);
    // Differences under half a unit are ignored, which stops needless layouts once the size has
    // settled.
    if (std::abs(grid->cellSize.x - side) < 0.5f && std::abs(grid->cellSize.y - side) < 0.5f) return;
    grid->cellSize = glm::vec2(side, side);
    grid->SetDirty();
}

void GarageScreen::ScanVisibility() {
    if (!processingTiles || setLength <= 0) return;
    // The scan resumes where the last frame stopped: with 25 tiles it looks at 0 to 9, then 10 to
    // 19, then 20 to 24 and 0 to 4. The clamp keeps the start inside the current list.
    int start = std::clamp(lastProcessedTile, 0, setLength - 1);
    int i = start;
    for (int n = 0; n < kScanPerFrame; ++n) {
        StoreTile& tile = storeTiles[size_t(i)];
        auto* rect = tile.obj ? dynamic_cast<engine::RectTransform*>(&tile.obj->GetTransform()) : nullptr;
        if (tile.onVisible && !tile.loaded && rect && RectTransformExtension::IsVisible(*rect)) {
            // Set before the callback, so the icon is asked for once until a refresh clears the
            // mark.
            tile.loaded = true;
            tile.onVisible();
        }
        i = (i + 1) % setLength;
        // A list shorter than the frame's quota is gone through once, not repeatedly.
        if (i == start) break;
    }
    lastProcessedTile = i;
}

// ---- choosing ----

void GarageScreen::OnSelectItem(int shopType, int index) {
    std::string option;
    if (shopType == 1) {
        auto set = CostumeInfoSet::Instance();
        const CostumeItemInfo* c = set ? set->GetData(index) : nullptr;
        if (!c) return;
        bool inUse = GameData::GetDriver() == c->driver && GameData::GetCostume() == index;
        // Clicking the item in use or an unavailable one does nothing. A costume is in use only
        // when its driver is the current one as well.
        if (inUse || !GameData::GetCostumeAvailable(index)) return;
        GameData::SetDriver(c->driver);
        GameData::SetCostume(c->driver, index);
        option = "costumeselect-quick";
    } else {
        if (GameData::GetVehicle() == index || !GameData::GetVehicleAvailable(index)) return;
        GameData::SetVehicle(index);
        option = "vehicleselect-quick";
    }
    // Moves the selected mark without fetching the icons again.
    Refresh(false);
    Analytics::MapOptionButton(option);
}

void GarageScreen::ShowStore(int itemType, bool refresh) {
    shopState = itemType;
    for (size_t i = 0; i < shopTabsSelected.size(); ++i)
        if (auto* o = shopTabsSelected[i].Get()) o->SetActive(int(i) == itemType);
    // Without `refresh` just the state and the tab marks change; the tiles follow at the next
    // refresh.
    if (refresh) {
        refreshing.Stop();
        refreshing = StartRoutine(RefreshRoutine(true));
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    }
}

void GarageScreen::Back() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Button_Back);
    // Returns to the screen the player came from. Only on the way to Start is the vehicle asked to
    // show first.
    if (HUDManager::LastScreen() != HUDManager::Start) {
        HUDManager::GoToScreen(HUDManager::LastScreen());
        return;
    }
    if (GameManager* m = GameManager::instance.Get()) m->ShowVehicle();
    HUDManager::GoToScreen(HUDManager::Start);
}

}  // namespace vg
