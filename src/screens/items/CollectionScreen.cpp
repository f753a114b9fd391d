/*
 * Builds a book of collections from template objects and shows one panel of tiles at a time. Build
 * makes a tab per group, and a panel and numbered tab per collection; the tab handlers lead
 * through TopTabSelected and BottomTabSelected to the panel shown. Enabling a panel refreshes its
 * unlocks, loads its open tiles one by one and marks the current choices, and picking a tile
 * writes the choice to GameData or ThemeInfo. Grow and Shrink open and close the book, and static
 * counters tell other screens whether BACK belongs to it.
 */
#include "screens/items/CollectionScreen.h"

#include <algorithm>
#include <cmath>

#include "core/TavrelExtensions.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"
#include "ui/LayoutScalers.h"
#include "ui/PropertyTweens.h"

namespace vg::GameOver {

ENGINE_REGISTER_COMPONENT(CollectionPanel, "CollectionPanel");
ENGINE_REGISTER_COMPONENT(CollectionScreen, "CollectionScreen");

namespace {
const char* const kGroupTitles[CollectionScreen::kGroups] = {"collectionscreen.premium", "collectionscreen.unlocks",
                                                             "collectionscreen.regions", "collectionscreen.legacy"};

template <class T>
T* At(engine::SceneObject* root, std::string_view path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
// The part of a tab that is switched on and off. The tab itself stays, so its position and child
// index in the row do not change.
engine::SceneObject* Face(engine::SceneObject* tab) { return tab && tab->ChildCount() ? tab->Child(0) : nullptr; }
void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}
// A copy of `row` next to it, without buttons and gradients: the selected look of its tabs.
engine::SceneObject* SelectedLookCopy(engine::SceneObject& row) {
    engine::SceneObject* copy = engine::Instantiate(row, row.Parent());
    if (!copy) return nullptr;
    copy->SetName(row.Name() + "Active");
    for (size_t i = 0; i < copy->ChildCount(); ++i) {
        engine::SceneObject* tab = copy->Child(i);
        auto* button = tab->GetComponent<engine::ui::Button>();
        if (!button) continue;
        // Only the button component and the gradient below the tab are destroyed, never the tab,
        // so the index of the loop stays valid.
        engine::SceneObject::DestroyImmediate(button);
        if (auto* gradient = tab->Find("BG/Gradient")) engine::SceneObject::DestroyImmediate(gradient);
    }
    return copy;
}
}  // namespace

// ---- a panel ----

void CollectionPanel::Describe(engine::Fields<CollectionPanel>& f) { f.Field("tileDelay", &CollectionPanel::tileDelay); }

// Fills the grid with one tile per item and binds each to a vehicle, a costume pair or a location.
// It works once; later calls and a null collection are ignored. groupItemIndex is the number of
// non-free items in the group's earlier collections, from which UpdateUnlocks counts on.
void CollectionPanel::Initialize(std::shared_ptr<CollectionInfo> c, int groupItemIndex, bool shuffle) {
    if (_initialized || !c) return;
    _collection = std::move(c);
    _driver = GameData::GetDriver();
    _itemIndex = groupItemIndex;
    vehicles = _collection->GetCollectionVehicles();
    costumes = _collection->GetCollectionCostumes();
    locations = _collection->GetCollectionLocations();

    int n = _collection->vehicleCount + _collection->costumeCount + _collection->locationCount;
    engine::SceneObject& grid = Owner();
    // The first active child with a CollectionTile serves as the pattern. Without one there are no
    // tiles, and n drops to 0 below.
    engine::SceneObject* templ = nullptr;
    for (size_t i = 0; i < grid.ChildCount() && !templ; ++i)
        if (grid.Child(i)->ActiveSelf() && grid.Child(i)->GetComponent<CollectionTile>()) templ = grid.Child(i);
    tiles.clear();
    if (templ) {
        for (int i = 0; i < n; ++i) {
            engine::SceneObject* copy = engine::Instantiate(*templ, &grid);
            copy->GetTransform().SetLocalScale(glm::vec3(1));
            copy->SetName("Tile" + std::to_string(i));
            tiles.emplace_back(copy->GetComponent<CollectionTile>());
        }
        engine::SceneObject::DestroyImmediate(templ);
    }
    n = int(tiles.size());

    // Maps an item's position to its tile: shuffleIndex[0] = 5 puts the first item on tile 5.
    // Positions run through vehicles, then costumes, then locations. ItemOfTile reads the map
    // backwards.
    shuffleIndex.resize(size_t(n));
    for (int i = 0; i < n; ++i) shuffleIndex[size_t(i)] = i;
    // The same order on every visit: seeded from the profile's creation millisecond.
    engine::Random::InitState(GameData::GetCreationDate().Millisecond());
    if (shuffle) TavrelExtensions::Shuffle(shuffleIndex);

    int vehicleCount = _collection->vehicleCount, costumeCount = _collection->costumeCount;
    // Vehicles past vehicleCount are spares. With a count of 4 and 6 vehicles, entries 4 and 5 can
    // take the place of ones the player does not have.
    size_t nextSpare = size_t(std::max(0, vehicleCount));
    int group = int(_collection->style);
    // The tiles' callbacks hold this reference instead of a raw pointer, so a call that comes
    // after the panel is gone does nothing.
    engine::Ref<CollectionPanel> self(this);
    for (int i = 0; i < n; ++i) {
        int tileIndex = shuffleIndex[size_t(i)];
        CollectionTile* t = tiles[size_t(tileIndex)].Get();
        if (!t) continue;
        t->onTileSelected = [self](CollectionInfo::ItemType type, CollectionTile& tile, int item) {
            if (CollectionPanel* p = self.Get()) p->TileSelected(type, tile, item);
        };
        t->Initialize(_collection->GetCollectionCost());
        if (i < vehicleCount) {
            const VehicleInfo* v = size_t(i) < vehicles.size() ? vehicles[size_t(i)] : nullptr;
            int item = i;
            // The spare's own index goes to the tile as its item, because selection and
            // highlighting look the vehicle up in vehicles by that number. Each spare is used
            // once, and when they run out the unavailable vehicle keeps its place.
            if (v && !GameData::GetVehicleAvailable(v->index) && nextSpare < vehicles.size()) {
                item = int(nextSpare);
                v = vehicles[nextSpare++];
            }
            t->InitializeVehicle(v, tileIndex, item, CollectionInfo::Group(group), true);
        } else if (i < vehicleCount + costumeCount) {
            size_t j = size_t(i - vehicleCount);
            CollectionTile::CostumePair pair{nullptr, nullptr};
            if (j < costumes[0].size()) pair[0] = costumes[0][j];
            // One costume tile stands for the same entry in both drivers' lists; a legacy
            // collection fills only the first half of the pair.
            if (_collection->style != CollectionInfo::legacy && j < costumes[1].size()) pair[1] = costumes[1][j];
            t->InitializeCostume(pair, tileIndex, int(j), CollectionInfo::Group(group), true);
        } else {
            size_t j = size_t(i - vehicleCount - costumeCount);
            std::optional<std::string> loc;
            if (j < locations.size()) loc = locations[j];
            t->InitializeLocation(loc, tileIndex, int(j), CollectionInfo::Group(group), true);
        }
        t->onPlateTimerExpired = [self](int index) {
            if (CollectionPanel* p = self.Get()) p->UnlockNonIapPlate(index);
        };
        t->SetTileColor(_collection->color);
        t->SetPlateColor(_collection->color);
        // Every tile starts locked, and UpdateUnlocks then opens those that qualify.
        t->LockPlate();
    }
    // The square root is rounded down, so 12 children give 3 columns and 16 give 4.
    if (auto* layout = grid.GetComponent<DynamicGridLayoutGroup>()) {
        // At least one column, also for an empty collection.
        layout->constraintCount = std::max(1, int(std::sqrt(double(grid.ChildCount()))));
        layout->CalculateGridLayout();
    }
    // Set last: OnEnable and OnDisable do nothing until the tiles are complete.
    _initialized = true;
}

// Finds the item position placed on a tile, or -1 for an unknown tile.
int CollectionPanel::ItemOfTile(int tile) const {
    for (size_t i = 0; i < shuffleIndex.size(); ++i)
        if (shuffleIndex[i] == tile) return int(i);
    return -1;
}

// A location is playable when a GruvelThemeInfo in the theme set bears its name.
bool CollectionPanel::LocationPlayable(const std::string& location) {
    auto themes = ThemeInfoSet::instance();
    if (!themes) return false;
    for (const auto& theme : themes->data)
        if (auto* g = dynamic_cast<GruvelThemeInfo*>(theme.get()); g && g->themeUIname == location) return true;
    return false;
}

// Opens the tiles that are owned, are locations or have been reached by the reward progress, and
// returns whether at least one qualifies. A tile that does not qualify is left as it stands, so
// nothing is locked again here.
bool CollectionPanel::UpdateUnlocks() {
    _unlocked = false;
    if (!_collection) return false;
    // The progress is rounded up and compared with positions counted across the whole group. With
    // _itemIndex 5 and progress 6.2, end is 7, so the first two non-free items here, at positions
    // 5 and 6, are revealed and the third is not.
    int end = int(std::ceil(GameData::GetRewardProgress()));
    int p = _itemIndex;
    auto freeVehicles = _collection->GetFreeVehicles();
    auto freeCostumes = _collection->GetFreeCostumes();
    bool revealing = _collection->style == CollectionInfo::unlocks;
    // Walks in item order through the map, not in the order of the grid; otherwise the shuffle
    // would decide which items the progress reveals.
    for (size_t i = 0; i < shuffleIndex.size(); ++i) {
        CollectionTile* t = tiles[size_t(shuffleIndex[i])].Get();
        if (!t) continue;
        const VehicleInfo* v = t->vehicle();
        const CostumeItemInfo* c0 = t->driverCostume() ? (*t->driverCostume())[0] : nullptr;
        bool isLocation = t->type() == CollectionInfo::location;
        bool owned = false;
        if (v) {
            // The vehicle of a running trial counts as owned.
            owned = GameData::GetVehicleAvailable(v->index) ||
                    (GameData::IsTrial() && GameData::GetTrialVehicle() == v->index);
        } else if (c0) {
            owned = GameData::GetCostumeAvailable(c0->index);
        }
        bool free = (v && std::find(freeVehicles.begin(), freeVehicles.end(), v) != freeVehicles.end()) ||
                    (c0 && std::find(freeCostumes[0].begin(), freeCostumes[0].end(), c0) != freeCostumes[0].end());
        bool revealed = false;
        // Free items neither need the progress nor use up a position. Build leaves them out of the
        // offsets in the same way, and both counts must agree.
        if (revealing && (v || c0) && !free) {
            revealed = p < end;
            if (revealed) ++p;
        }
        if (!(owned || isLocation || revealed)) continue;
        if (t->locked()) t->Unlock(true);
        _unlocked = true;
        if (v || c0) {
            // An item that is revealed but not owned can be seen but not picked.
            t->interactable(owned || !revealed);
        } else if (isLocation && t->location()) {
            t->interactable(LocationPlayable(*t->location()));
        }
    }
    return _unlocked;
}

void CollectionPanel::OnEnable() {
    if (!_initialized) return;
    // Unlocks come before loading, because LoadRoutine passes over locked tiles.
    UpdateUnlocks();
    LoadPanel();
    for (auto& t : tiles)
        if (t) t->SetEnabled(true);
}

void CollectionPanel::OnDisable() {
    if (!_initialized) return;
    UnloadPanel();
    for (auto& t : tiles)
        if (t) t->SetEnabled(false);
}

void CollectionPanel::LoadPanel() {
    LoadTiles();
    HighSelectedItems();
}

void CollectionPanel::LoadTiles() {
    // An earlier load may still be running, and two at once would both work through the same
    // tiles.
    loader.Stop();
    loader = StartRoutine(LoadRoutine());
}

engine::Routine CollectionPanel::LoadRoutine() {
    for (size_t i = 0; i < tiles.size(); ++i) {
        CollectionTile* t = tiles[i].Get();
        if (!t || t->locked()) continue;
        // Waits for each tile before starting the next, which spreads the loading out by
        // tileDelay. If the routine is stopped on the way, the callback below is not called.
        co_await t->Load(tileDelay);
    }
    if (onNonIapTilesLoaded) onNonIapTilesLoaded();
}

void CollectionPanel::UnloadPanel() {
    // The loader stops first, or it would go on loading tiles that have just been unloaded.
    loader.Stop();
    for (auto& t : tiles)
        if (t) t->Unload();
}

void CollectionPanel::Reset() {
    for (auto& t : tiles)
        if (t) t->Reset();
}

void CollectionPanel::ChangeDriver(int d) {
    // Asking for the driver already in use costs nothing, so the book can call this on every
    // opening.
    if (!_initialized || d == _driver) return;
    _driver = d;
    for (auto& t : tiles)
        if (t) t->ChangeDriver(d);
}

CollectionTile* CollectionPanel::SelectedTile(CollectionInfo::ItemType type) const {
    switch (type) {
        case CollectionInfo::vehicle: return selectedVehicleTile.Get();
        case CollectionInfo::costume: return selectedCostumeTile.Get();
        case CollectionInfo::location: return selectedLocationTile.Get();
        default: return nullptr;
    }
}

// Marks the tiles that match the vehicle, costume and location in use, and remembers them so that
// ItemSelected can clear the old mark when another is picked.
void CollectionPanel::HighSelectedItems() {
    // During a trial the vehicle on trial is marked, not the one saved as chosen.
    int vehicle = GameData::IsTrial() ? GameData::GetTrialVehicle() : GameData::GetVehicle();
    int d = GameData::GetDriver();
    int costume = GameData::GetCostume(d);
    // Uses the driver's own costume list, or the first list when the driver is out of range or
    // that list is empty. ItemSelected chooses in the same way.
    int list = d >= 0 && d < 2 && !costumes[size_t(d)].empty() ? d : 0;
    int themePreference = ThemeInfo::GetThemePreference();
    // Stays empty without a valid theme preference, and then no location is marked.
    std::string currentLocation;
    if (auto themes = ThemeInfoSet::instance(); themes && themePreference >= 0 && size_t(themePreference) < themes->data.size())
        if (auto* g = dynamic_cast<GruvelThemeInfo*>(themes->data[size_t(themePreference)].get()))
            currentLocation = g->themeUIname;
    for (auto& ref : tiles) {
        CollectionTile* t = ref.Get();
        if (!t) continue;
        int j = t->itemIndex();
        bool on = false;
        switch (t->type()) {
            case CollectionInfo::vehicle:
                on = j >= 0 && size_t(j) < vehicles.size() && vehicles[size_t(j)] && vehicles[size_t(j)]->index == vehicle;
                if (on) selectedVehicleTile = t;
                break;
            case CollectionInfo::costume: {
                const auto& l = costumes[size_t(list)];
                on = j >= 0 && size_t(j) < l.size() && l[size_t(j)] && l[size_t(j)]->index == costume;
                if (on) selectedCostumeTile = t;
                break;
            }
            case CollectionInfo::location:
                on = !currentLocation.empty() && j >= 0 && size_t(j) < locations.size() &&
                     locations[size_t(j)] == currentLocation;
                if (on) selectedLocationTile = t;
                break;
            default: break;
        }
        t->selected(on);
    }
}

void CollectionPanel::TileSelected(CollectionInfo::ItemType type, CollectionTile& tile, int item) {
    ItemSelected(type, item, tile);
}

// Applies a picked item, reports it, then moves the mark from the previous tile of that type to
// this one. An invalid vehicle returns before anything is reported or marked.
void CollectionPanel::ItemSelected(CollectionInfo::ItemType type, int j, CollectionTile& tile) {
    int reported = 0;
    if (type == CollectionInfo::vehicle) {
        if (j < 0 || size_t(j) >= vehicles.size() || !vehicles[size_t(j)]) return;
        GameData::SetVehicle(vehicles[size_t(j)]->index);
        reported = vehicles[size_t(j)]->index;
    } else if (type == CollectionInfo::costume) {
        // Both drivers' versions are unlocked and put on together, so switching driver keeps the
        // matching look. The id decides whose costume is set: "mirela." goes to driver 1 and
        // "orvik." to driver 0, whatever list it came from.
        for (int d = 0; d < 2; ++d) {
            if (j < 0 || size_t(j) >= costumes[size_t(d)].size() || !costumes[size_t(d)][size_t(j)]) continue;
            const CostumeItemInfo* c = costumes[size_t(d)][size_t(j)];
            GameData::SetCostumeUnlocked(c->index);
            if (c->id.find("mirela.") != std::string::npos) {
                GameData::SetCostume(1, c->index);
            } else if (c->id.find("orvik.") != std::string::npos) {
                GameData::SetCostume(0, c->index);
            }
        }
        // The callback receives the version of the current driver, or 0 when that list has no such
        // entry.
        int d = GameData::GetDriver();
        int list = d >= 0 && d < 2 && !costumes[size_t(d)].empty() ? d : 0;
        if (j >= 0 && size_t(j) < costumes[size_t(list)].size() && costumes[size_t(list)][size_t(j)])
            reported = costumes[size_t(list)][size_t(j)]->index;
    } else if (type == CollectionInfo::location) {
        int themeIndex = -1;
        if (j >= 0 && size_t(j) < locations.size())
            if (auto themes = ThemeInfoSet::instance())
                for (size_t k = 0; k < themes->data.size(); ++k)
                    if (auto* g = dynamic_cast<GruvelThemeInfo*>(themes->data[k].get());
                        g && g->themeUIname == locations[size_t(j)])
                        themeIndex = int(k);
        // The preference is read back from currentIndex, so SetTheme has to run first. A location
        // without a theme clears the preference to -1.
        if (themeIndex >= 0) {
            ThemeInfo::SetTheme(themeIndex);
            ThemeInfo::SetThemePreference(ThemeInfo::currentIndex());
        } else {
            ThemeInfo::SetThemePreference(-1);
        }
    }
    if (onItemSelected) onItemSelected(type, reported);
    engine::Ref<CollectionTile>* slot = type == CollectionInfo::vehicle   ? &selectedVehicleTile
                                        : type == CollectionInfo::costume ? &selectedCostumeTile
                                                                          : &selectedLocationTile;
    // Picking the marked tile again must not clear its mark.
    if (CollectionTile* previous = slot->Get(); previous && previous != &tile) previous->selected(false);
    *slot = &tile;
    tile.selected(true);
}

// The listener hears of the reveal before the tile opens.
void CollectionPanel::UnlockNonIapPlate(int index) {
    if (onNonIapTileReveal) onNonIapTileReveal(*this);
    UnlockTile(index);
}

// The index is that of the tile in the grid, not the position of the item; a bad one is ignored.
void CollectionPanel::UnlockTile(int index) {
    if (index < 0 || size_t(index) >= tiles.size()) return;
    CollectionTile* t = tiles[size_t(index)].Get();
    if (!t) return;
    // Loaded before the plate opens, as LoadRoutine skipped this tile while it was locked.
    t->Load();
    // The falling loose plates need 2D bodies, which the book's layout does not have: nothing pops.
    t->Unlock(false);
    t->Select();
}

void CollectionPanel::NonIapPlateSelected(ItemPreviewSystem::ItemType, int) {
    if (_collection && _collection->style == CollectionInfo::premium) return;
    // The handler returns true when it takes the selection; otherwise, or without a handler, the
    // plate is deselected at once. Premium collections never get this far.
    if (onNonIapPlateSelected && onNonIapPlateSelected(*this)) return;
    if (onNonIapPlateDeselected) onNonIapPlateDeselected(*this);
}

void CollectionPanel::NonIapPlateDeselected() {
    if (onNonIapPlateDeselected) onNonIapPlateDeselected(*this);
}

// ---- the book ----

void CollectionScreen::Describe(engine::Fields<CollectionScreen>& f) {
    f.Field("topTab", &CollectionScreen::topTab);
    f.Field("bottomTab", &CollectionScreen::bottomTab);
    f.Field("panel", &CollectionScreen::panel);
    f.Field("scaler", &CollectionScreen::scaler);
    f.Field("previewRig", &CollectionScreen::previewRigTemplate);
    // The layout's open and close controls.
    f.Operation("Grow", &CollectionScreen::Grow);
    f.Operation("Shrink", &CollectionScreen::Shrink);
}

void CollectionScreen::Awake() {
    // A rig is made only when no preview system exists yet. previewRig remembers just that one, so
    // OnDestroy removes no rig that belongs to someone else.
    if (!ItemPreviewSystem::instance.Get() && previewRigTemplate)
        if (engine::SceneObject* rig = engine::Instantiate(*previewRigTemplate)) previewRig = rig;
    Build();
}

void CollectionScreen::OnDestroy() {
    if (engine::SceneObject* rig = previewRig.Get()) engine::SceneObject::Destroy(rig);
}

void CollectionScreen::Build() {
    if (built) return;
    // Set before the templates are checked, so a layout that lacks one is not tried again.
    built = true;
    engine::ui::Button* topTemplate = topTab.Get();
    engine::SceneObject* bottomTemplate = bottomTab.Get();
    CollectionPanel* panelTemplate = panel.Get();
    if (!topTemplate || !bottomTemplate || !panelTemplate) return;

    std::vector<std::shared_ptr<CollectionInfo>> legacy = CollectionInfoSet::CreateLegacyCollections();
    auto catalogue = CollectionInfoSet::instance();
    std::array<std::vector<std::shared_ptr<CollectionInfo>>, kGroups> byGroup;
    if (catalogue)
        for (const auto& c : catalogue->data)
            if (c && int(c->style) >= 0 && int(c->style) < 3) byGroup[size_t(c->style)].push_back(c);
    // The first three groups are indexed by the style of their collections; the fourth holds the
    // legacy collections, which are created separately.
    byGroup[3] = legacy;

    engine::SceneObject* topRow = topTemplate->Owner().Parent();
    topTabsInactive = topRow;
    for (int g = 0; g < kGroups; ++g) {
        engine::Color colour = byGroup[size_t(g)].empty() ? engine::Color{0, 0, 0, 1} : byGroup[size_t(g)][0]->color;
        engine::SceneObject* row = engine::Instantiate(*bottomTemplate, bottomTemplate->Parent());
        row->SetName("BottomTabs" + std::to_string(g));
        // Puts the new row ahead of its siblings.
        row->SetSiblingIndex(0);
        bottomTabsInactive[size_t(g)] = row;
        engine::SceneObject* tab = engine::Instantiate(topTemplate->Owner(), topRow);
        tab->SetName("Tab" + std::to_string(g));
        if (auto* bg = At<engine::ui::Image>(tab, "BG")) bg->SetColor(colour);
        if (auto* text = At<engine::ui::Text>(tab, "BG/Text")) text->SetText(Translation::Get(kGroupTitles[g]));
        engine::Ref<CollectionScreen> self(this);
        if (auto* b = tab->GetComponent<engine::ui::Button>())
            b->onClick.SubscribeForever([self, g] {
                if (CollectionScreen* s = self.Get()) {
                    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                    s->TopTabSelected(g);
                }
            });
    }
    // The template goes before the row is copied, so that child g is the tab of group g in both
    // rows; TopTabSelected relies on this.
    engine::SceneObject::DestroyImmediate(&topTemplate->Owner());
    topTabsActive = topRow ? SelectedLookCopy(*topRow) : nullptr;

    // Running number of non-free items per group. If the first collection has 12 items of which 2
    // are free, the second starts at 10.
    std::array<int, kGroups> offset{0, 0, 0, 0};
    for (int g = 0; g < kGroups; ++g) {
        for (const auto& c : byGroup[size_t(g)]) {
            int k = int(panels[size_t(g)].size());
            engine::SceneObject* copy = engine::Instantiate(panelTemplate->Owner(), panelTemplate->Owner().Parent());
            copy->SetName("Panel_" + c->id);
            auto* p = copy->GetComponent<CollectionPanel>();
            // Locations keep their listed order; the other groups are shuffled.
            p->Initialize(c, offset[size_t(g)], g != CollectionInfo::locations);
            // Overwritten by each later collection with an open tile, so the group first shows the
            // last of them.
            if (p->UpdateUnlocks()) bottomTabIndex[size_t(g)] = k;
            panels[size_t(g)].emplace_back(p);
            engine::SceneObject* row = bottomTabsInactive[size_t(g)].Get();
            if (engine::SceneObject* buttonTemplate = row && row->ChildCount() ? row->Child(0) : nullptr) {
                engine::SceneObject* tab = engine::Instantiate(*buttonTemplate, row);
                tab->SetName("Tab" + std::to_string(k));
                if (auto* bg = At<engine::ui::Image>(tab, "BG")) bg->SetColor(c->color);
                if (auto* text = At<engine::ui::Text>(tab, "BG/Text")) text->SetText(std::to_string(k + 1));
                engine::Ref<CollectionScreen> self(this);
                if (auto* b = tab->GetComponent<engine::ui::Button>())
                    b->onClick.SubscribeForever([self, k] {
                        if (CollectionScreen* s = self.Get()) {
                            AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                            s->BottomTabSelected(s->topTabIndex, k);
                        }
                    });
            }
            offset[size_t(g)] += c->itemCount() - int(c->freeItemIds.size());
            // Panels wait switched off, and only the chosen one is turned on.
            copy->SetActive(false);
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        engine::SceneObject* row = bottomTabsInactive[size_t(g)].Get();
        if (!row) continue;
        if (row->ChildCount()) engine::SceneObject::DestroyImmediate(row->Child(0));
        // The row is expected to hold one more child beside the button template. Once the template
        // is gone, that child comes first and moves to the end: [other, Tab0, Tab1] becomes [Tab0,
        // Tab1, other]. Child k is then the tab of collection k, as BottomTabSelected needs.
        if (row->ChildCount()) row->Child(0)->SetSiblingIndex(int(row->ChildCount()) - 1);
        // Copied after the reordering, so both looks share the same child indices.
        bottomTabsActive[size_t(g)] = SelectedLookCopy(*row);
    }
    // The templates can go only now, when every copy has been made.
    engine::SceneObject::DestroyImmediate(&panelTemplate->Owner());
    engine::SceneObject::DestroyImmediate(bottomTemplate);
    panel = nullptr;
    bottomTab = nullptr;
    for (engine::SceneObject* row : {topTabsActive.Get(), topTabsInactive.Get()}) {
        if (!row) continue;
        // The tab of group 2 is hidden in both rows although its panels are built; the legacy tab
        // is hidden when it has nothing to show.
        SetActive(row->Child(2), false);
        if (legacy.empty()) SetActive(row->Child(3), false);
    }
    TopTabSelected(1);
}

CollectionPanel* CollectionScreen::CurrentPanel() const {
    if (topTabIndex < 0 || topTabIndex >= kGroups) return nullptr;
    const auto& group = panels[size_t(topTabIndex)];
    int k = bottomTabIndex[size_t(topTabIndex)];
    return k >= 0 && size_t(k) < group.size() ? group[size_t(k)].Get() : nullptr;
}

// Switches the group and reopens the collection last chosen in it. The two top rows complement
// each other: one shows the face of the chosen tab, the other the faces of the rest.
void CollectionScreen::TopTabSelected(int index) {
    if (index < 0 || index >= kGroups) return;
    // A group without collections selects nothing.
    if (panels[size_t(index)].empty()) return;
    for (int g = 0; g < kGroups; ++g) {
        SetActive(bottomTabsActive[size_t(g)].Get(), g == index);
        SetActive(bottomTabsInactive[size_t(g)].Get(), g == index);
        if (auto* row = topTabsActive.Get()) SetActive(Face(row->Child(size_t(g))), g == index);
        if (auto* row = topTabsInactive.Get()) SetActive(Face(row->Child(size_t(g))), g != index);
    }
    // topTabIndex is still the old group here, which lets BottomTabSelected find and close the
    // panel on show before it stores the new index.
    BottomTabSelected(index, bottomTabIndex[size_t(index)]);
    engine::SceneObject* row = bottomTabsInactive[size_t(index)].Get();
    // The last child is not a tab, so 3 children mean 2 collections and the row is shown; with 2
    // children there is nothing to choose between and it is hidden.
    bool several = row && int(row->ChildCount()) - 1 >= 2;
    SetActive(bottomTabsActive[size_t(index)].Get(), several);
    SetActive(row, several);
}

void CollectionScreen::BottomTabSelected(int topIndex, int bottomIndex) {
    if (topIndex < 0 || topIndex >= kGroups) return;
    const auto& group = panels[size_t(topIndex)];
    if (bottomIndex < 0 || size_t(bottomIndex) >= group.size()) return;
    // CurrentPanel depends on both indices, so the old panel must be closed before they change.
    if (CollectionPanel* shown = CurrentPanel()) {
        shown->Owner().SetActive(false);
        shown->UnloadPanel();
    }
    topTabIndex = topIndex;
    bottomTabIndex[size_t(topIndex)] = bottomIndex;
    CollectionPanel* next = group[size_t(bottomIndex)].Get();
    if (!next) return;
    engine::Color colour = next->collection() ? next->collection()->color : engine::Color::White();
    if (auto* bg = At<engine::ui::Image>(&Owner(), "CollectionPanel/Body/BG")) bg->SetColor(colour);
    for (engine::SceneObject* row : {topTabsActive.Get(), topTabsInactive.Get()})
        if (row)
            if (auto* bg = At<engine::ui::Image>(row->Child(size_t(topIndex)), "BG")) bg->SetColor(colour);
    engine::SceneObject* active = bottomTabsActive[size_t(topIndex)].Get();
    engine::SceneObject* inactive = bottomTabsInactive[size_t(topIndex)].Get();
    // The chosen tab shows its selected face and other tabs their plain one, but only for
    // collections with something unlocked; the rest show neither.
    for (size_t i = 0; i < group.size(); ++i) {
        bool current = int(i) == bottomIndex;
        SetActive(active ? Face(active->Child(i)) : nullptr, current);
        SetActive(inactive ? Face(inactive->Child(i)) : nullptr, !current && group[i] && group[i]->unlocked());
    }
    TweenScale* s = scaler.Get();
    // While the book is still growing the panel stays off, and Grow turns it on when the tween
    // ends.
    if (!s || s->IsAtEnd()) ShowCurrentPanel(true);
}

void CollectionScreen::ShowCurrentPanel(bool show) {
    if (CollectionPanel* p = CurrentPanel()) p->Owner().SetActive(show);
}

void CollectionScreen::Grow() {
    // Activating the book runs OnEnable, which refreshes the unlocks and selects the tab again
    // before the tween starts.
    Owner().SetActive(true);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_WooshIn);
    TweenScale* s = scaler.Get();
    // Drops the handlers of an earlier Grow or Shrink, so that a reversed animation does not
    // trigger the wrong one.
    tweenBegin = {};
    tweenEnd = {};
    if (!s) {
        ShowCurrentPanel(true);
        return;
    }
    engine::Ref<CollectionScreen> self(this);
    // Subscribed before the tween is played, so its end cannot be missed.
    tweenEnd = s->onEnd.Subscribe([self] {
        if (CollectionScreen* c = self.Get()) c->ShowCurrentPanel(true);
    });
    s->ResetAndPlay(true);
}

void CollectionScreen::Shrink() {
    TweenScale* s = scaler.Get();
    tweenBegin = {};
    tweenEnd = {};
    if (!s) {
        ShowCurrentPanel(false);
        Owner().SetActive(false);
        return;
    }
    engine::Ref<CollectionScreen> self(this);
    // The book stays active while it shrinks and is switched off only in this handler; an inactive
    // object could not finish its own closing. HoldsBack remains true until then.
    tweenBegin = s->onBegin.Subscribe([self] {
        if (CollectionScreen* c = self.Get()) {
            c->ShowCurrentPanel(false);
            c->Owner().SetActive(false);
        }
    });
    s->ReverseAndPlay();
}

void CollectionScreen::ChangeDriver(int d) {
    for (auto& group : panels)
        for (auto& p : group)
            if (p) p->ChangeDriver(d);
}

// The frame number covers the press that closed the book: openBooks may already be 0 in that
// frame, yet the screen beneath must not react to the same press.
bool CollectionScreen::HoldsBack() { return openBooks > 0 || closedByBackFrame == engine::Time::frameCount; }

void CollectionScreen::Update() {
    // The controller's BACK closes the book as its corner button does; a popup over it takes BACK first.
    if (closedByBackFrame == engine::Time::frameCount || PopupDialog::AnInstanceIsActive()) return;
    if (!Gamepad::GetButtonDown(Gamepad::Button::BACK)) return;
    closedByBackFrame = engine::Time::frameCount;
    Shrink();
}

void CollectionScreen::OnEnable() {
    // Counted before the early return, because OnDisable always takes one off again.
    ++openBooks;
    if (!built) return;
    // Unlocks may have changed while the book was closed. They are refreshed before the tab is
    // selected, as the tab faces depend on them.
    for (auto& group : panels)
        for (auto& p : group)
            if (p) p->UpdateUnlocks();
    ChangeDriver(GameData::GetDriver());
    BottomTabSelected(topTabIndex, bottomTabIndex[size_t(topTabIndex)]);
}

void CollectionScreen::OnDisable() {
    --openBooks;
    TweenScale* s = scaler.Get();
    // Covers a book switched off while fully grown, without Shrink: its panel goes off too, so
    // that it does not appear before the next growth has finished.
    if (s && s->IsAtEnd()) ShowCurrentPanel(false);
}

}  // namespace vg::GameOver
