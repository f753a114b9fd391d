/*
 * Builds a scene that shows the whole item catalogue at once and keeps it moving. Start lays out
 * the icon grid, connects the rack and shows the first item; Update then derives both the
 * previewed item and the rack position from the global time. The rack is not pushed to: it pulls
 * rackPosition through a callback handed over in Start. Two small openers at the end bring up
 * other screens as soon as their scene starts.
 */
#include "screens/items/ItemGallery.h"

#include <algorithm>
#include <cmath>

#include "engine/resources/ResourceFields.h"
#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "screens/garage/VehicleTrialScreen.h"
#include "screens/items/CollectionScreen.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/items/ItemPreviewSystem.h"
#include "screens/run/GameOverScreen.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ItemGallery, "ItemGallery");
ENGINE_REGISTER_COMPONENT(CollectionBookOpener, "CollectionBookOpener");
ENGINE_REGISTER_COMPONENT(TrialOfferOpener, "TrialOfferOpener");

namespace {
constexpr float kTileStepX = 170, kTileStepY = 190;
constexpr int kColumns = 4;
constexpr float kSecondsPerItem = 4;
constexpr float kRackSecondsPerItem = 3;

struct Entry {
    ItemPreviewSystem::ItemType kind;
    int index;
    std::string label;
};

// Lists the vehicles first and the costumes after them, and a set that is not available adds
// nothing. The list is built anew on each call, so an index into it stays meaningful only while
// both sets keep their size and order.
std::vector<Entry> Catalogue() {
    std::vector<Entry> out;
    if (auto vehicles = VehicleInfoSet::Instance())
        for (const VehicleInfo& v : vehicles->data)
            out.push_back({ItemPreviewSystem::ItemType::Vehicle, v.index, v.label.empty() ? v.id : v.label});
    if (auto costumes = CostumeInfoSet::Instance())
        for (const CostumeItemInfo& c : costumes->data)
            out.push_back({ItemPreviewSystem::CostumeType(c.driver), c.index, c.label()});
    return out;
}
}  // namespace

void ItemGallery::Describe(engine::Fields<ItemGallery>& f) {
    f.Field("tile", &ItemGallery::tile);
    f.Field("grid", &ItemGallery::grid);
    f.Field("preview", &ItemGallery::preview);
}

// Leaves early when the preview system, the grid or the tile template is missing. shownItem then
// stays at -1, which also keeps Update away from the preview.
void ItemGallery::Start() {
    ItemPreviewSystem* system = ItemPreviewSystem::instance.Get();
    engine::SceneObject* gridRoot = grid.Get();
    if (!system || !gridRoot || !tile) return;
    std::vector<Entry> items = Catalogue();
    for (size_t i = 0; i < items.size(); ++i) {
        engine::SceneObject* t = engine::Instantiate(*tile, gridRoot);
        if (!t) continue;
        // Fills row by row, four tiles wide, with rows going down as negative y. Tile 5 has column
        // 5 % 4 = 1 and row 5 / 4 = 1, so it lands at (170, -190).
        if (auto* rect = dynamic_cast<engine::RectTransform*>(&t->GetTransform()))
            rect->SetAnchoredPosition({kTileStepX * float(i % kColumns), -kTileStepY * float(i / kColumns)});
        if (auto* icon = t->Find("Icon"))
            if (auto* img = icon->GetComponent<engine::ui::Image>())
                img->SetSprite(system->CreateItemSprite(items[i].kind, items[i].index,
                                                        GameOverScreen::SHOP_TILE_RENDER_SIZE()));
        if (auto* label = t->Find("Label"))
            if (auto* text = label->GetComponent<engine::ui::Text>()) text->SetText(items[i].label);
    }
    if (engine::SceneObject* stage = engine::SceneObject::FindByName("RackStage")) {
        rack = stage->GetComponent<ItemPreviewRack>();
        if (ItemPreviewRack* r = rack.Get()) {
            // The first callback captures this and reads the position at the time of the call, so
            // the gallery has to outlive the rack's use of it. The second captures nothing and
            // looks the system and vehicles up each time, giving null past the last vehicle.
            r->Initialize([this] { return rackPosition; },
                          [](int i) -> engine::Transform* {
                              auto vehicles = VehicleInfoSet::Instance();
                              ItemPreviewSystem* s = ItemPreviewSystem::instance.Get();
                              if (!s || !vehicles || i >= vehicles->Count()) return nullptr;
                              ItemPreviewObject* obj = s->GetPreviewObject(ItemPreviewSystem::ItemType::Vehicle, i);
                              return obj ? &obj->GetTransform() : nullptr;
                          });
        }
    }
    if (ItemPreview* p = preview.Get()) p->UpdateFrame();
    ShowInPreview(0);
}

void ItemGallery::ShowInPreview(int item) {
    std::vector<Entry> items = Catalogue();
    ItemPreview* p = preview.Get();
    if (!p || items.empty()) return;
    // Wraps around, so a steadily growing counter can be passed in: with 10 entries, item 12 shows
    // entry 2. The modulo needs the check for an empty list above it.
    shownItem = item % int(items.size());
    const Entry& e = items[size_t(shownItem)];
    if (e.kind == ItemPreviewSystem::ItemType::Vehicle) {
        p->Show(e.kind, e.index, {0, 3, -12});
    } else {
        p->Show(e.kind, e.index, {0, ItemPreview::CostumeCameraHeight(16.0f / 9.0f), -6});
    }
}

void ItemGallery::Update() {
    // Whole periods since time zero: at 9 seconds, 9 / 4 = 2.25 gives item 2.
    int due = int(engine::Time::time / kSecondsPerItem);
    if (due != shownItem && shownItem >= 0) ShowInPreview(due);
    auto vehicles = VehicleInfoSet::Instance();
    int count = vehicles ? vehicles->Count() : 1;
    // Glides from vehicle to vehicle and back, resting a moment at each.
    float t = float(engine::Time::time) / kRackSecondsPerItem;
    // Kept at 1 or more because fmod with a divisor of zero gives NaN, which would spread into
    // rackPosition.
    float span = float(std::max(1, count - 1));
    // Folds time into a back-and-forth path. With 5 vehicles the span is 4 and a full cycle takes
    // 8 steps, so t = 6 gives phase 6 and p = 8 - 6 = 2, on the way back.
    float phase = std::fmod(t, 2 * span);
    float p = phase <= span ? phase : 2 * span - phase;
    float whole = std::floor(p), frac = p - whole;
    // Squeezes the movement into the middle third of each step. A frac of 0.25 gives -0.25 and is
    // clamped to 0, 0.5 gives 0.5, and 0.9 gives 1.7 and is clamped to 1. Of the 3 seconds per
    // step, the rack therefore moves for one and rests for two.
    rackPosition = whole + std::clamp((frac - 0.5f) * 3 + 0.5f, 0.0f, 1.0f);
}

void CollectionBookOpener::Start() {
    if (auto* book = Owner().GetComponent<GameOver::CollectionScreen>()) book->Grow();
}

void TrialOfferOpener::Start() {
    // The vehicle is settled before the screen below is activated, so the screen has one to show
    // from its first moment.
    if (!VehicleTrialScreen::SetupTrialOffer()) VehicleTrialScreen::trialVehicle = 1;  // something to look at
    if (auto* screen = Owner().FindChild("VehicleTrialScreen")) screen->SetActive(true);
}

}  // namespace vg
