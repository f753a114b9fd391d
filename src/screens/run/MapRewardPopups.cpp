/*
 * Collects the map rewards a driven distance has brought and shows them in two popups.
 * GrantMapRewards unlocks the reached milestones, adds the places from PlacesPassed and sorts both
 * by distance; MilestonePopup shows a milestone and PostcardPopup a place. Each popup looks up its
 * widgets by path when built and copes with missing ones. Each opens through a PopupDialog if its
 * root has one, and otherwise by switching its root on and off. A milestone must be answered once,
 * by Equip or Done, and the answered flag keeps the button presses and the dialog's close callback
 * from counting twice.
 */
#include "screens/run/MapRewardPopups.h"

#include <algorithm>

#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/hub/HubSprites.h"
#include "services/Analytics.h"
#include "ui/PopupDialog.h"

namespace vg {

namespace {
// A null root, an unknown path and a missing component all give null, so callers need just one
// test.
template <class T>
T* At(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
// No handle is kept that could end the subscription, so the action itself must cope with being
// called after its popup is gone.
void OnClick(engine::SceneObject* root, const char* path, std::function<void()> action) {
    if (auto* b = At<engine::ui::Button>(root, path)) b->onClick.SubscribeForever(std::move(action));
}
// The fraction is cut off, not rounded: 1234.9 gives "1234".
std::string Metres(float d) { return std::to_string(static_cast<long long>(d)); }
// The place's photo has its pin's name.
std::string PhotoPath(const MapLocation& location) { return "Common/Map/Photos/" + location.iconStr; }
}  // namespace

// Lists the places between the applied distance, exclusive, and the total distance, inclusive.
// With 1000 applied and 2500 in total, a place at 1000 is left out and one at 2500 is listed.
// Neither distance is moved here, so asking again gives the same places until the applied one
// catches up. The pointers lead into the database.
std::vector<const MapLocation*> PlacesPassed() {
    std::vector<const MapLocation*> out;
    if (!GameData::IsLoaded()) return out;
    float applied = ThemeMapDatabase::GetCurrentDistance(true), total = ThemeMapDatabase::GetCurrentDistance(false);
    if (auto db = ThemeMapDatabase::instance())
        for (const MapLocation* l : db->GetAllValidLocations())
            if (l->unlockDistance > 0 && applied < l->unlockDistance && l->unlockDistance <= total) out.push_back(l);
    return out;
}

std::vector<MapReward> GrantMapRewards() {
    std::vector<MapReward> out;
    if (!GameData::IsLoaded()) return out;
    if (auto set = MapMilestoneInfoSet::instance())
        for (int i : set->UnlockReachedMilestones()) {
            const MapMilestone& m = set->data[static_cast<size_t>(i)];
            out.push_back({static_cast<float>(m.unlockDistance), m, {}});
        }
    for (const MapLocation* l : PlacesPassed()) out.push_back({l->unlockDistance, std::nullopt, l->id});
    // A place and a milestone at one distance: the place first.
    std::stable_sort(out.begin(), out.end(), [](const MapReward& a, const MapReward& b) {
        // Two places, or two milestones, at one distance compare equal, and the stable sort leaves
        // them in the order they were added.
        if (a.distance != b.distance) return a.distance < b.distance;
        return !a.milestone && b.milestone;
    });
    return out;
}

// ---------------------------------------------------------------- milestone

MilestonePopup::MilestonePopup(engine::SceneObject* r) : FilledGraphicItem(r) {
    if (!r) return;
    popup = r->GetComponent<PopupDialog>();
    image = At<engine::ui::Image>(r, "Panel/Frame/Image");
    // The layout's own picture serves as the coin picture. It is saved now because Show later puts
    // costume and vehicle pictures into the same image.
    if (auto* i = image.Get()) coinSprite = i->GetSprite();
    // The order of these calls must match the list given to FillGraphics in Show: picture, then
    // name.
    AddGraphic(image.Get());
    AddGraphic(At<engine::ui::Text>(r, "Panel/Name"));
    equipBtnObj = r->Find("Panel/Options/Equip");
    armorImage = At<engine::ui::Image>(r, "Panel/Frame/Armor");
    shieldImage = At<engine::ui::Image>(r, "Panel/Frame/Shield");
    lmgImage = At<engine::ui::Image>(r, "Panel/Frame/LMG");
    missileImage = At<engine::ui::Image>(r, "Panel/Frame/Missile");
    distanceText = At<engine::ui::Text>(r, "Panel/Distance");
    // The click handlers hold a bare this. The weak pointer expires with the popup's alive member,
    // so it is tested before this is touched.
    std::weak_ptr<int> guard = alive;
    OnClick(r, "Panel/Options/Equip", [this, guard] {
        if (!guard.expired()) OnEquipPressed();
    });
    OnClick(r, "Panel/Options/Done", [this, guard] {
        if (!guard.expired()) OnDonePressed();
    });
}

bool MilestonePopup::Open() const {
    if (PopupDialog* p = popup.Get()) return p->IsOpen();
    return Active();
}

// Fills the popup for one milestone and opens it. The switch settles the picture, the name and
// what Equip would do; everything after it works from those results, whatever the type.
void MilestonePopup::Show(const MapMilestone& reached) {
    milestone = reached;
    equipAction = nullptr;
    // Kept for the analytics call made on Equip or Done; a milestone at 1500 gives
    // "milestone.1500".
    analyticsTag = "milestone." + std::to_string(reached.unlockDistance);
    using Type = MapMilestone::Type;
    // Types that choose no picture of their own, and items that are not found, keep the coin
    // picture.
    std::shared_ptr<engine::ui::Sprite> picture = coinSprite;
    std::string name;
    engine::ui::Image* powerup = nullptr;
    const char* powerupKey = nullptr;
    switch (reached.type) {
        case Type::Coins: name = Translation::Format("map.milestone.coins", reached.Amount()); break;
        case Type::Shields: powerup = shieldImage.Get(), powerupKey = "game.pickup.shield"; break;
        case Type::Armor: powerup = armorImage.Get(), powerupKey = "game.pickup.armor"; break;
        case Type::LMG: powerup = lmgImage.Get(), powerupKey = "game.pickup.lmg"; break;
        case Type::Rockets: powerup = missileImage.Get(), powerupKey = "game.pickup.missiles"; break;
        case Type::Costume:
            if (auto set = CostumeInfoSet::Instance()) {
                int index = set->GetIndex(reached.value);
                if (const CostumeItemInfo* c = set->GetCostume(index)) {
                    name = c->label();
                    picture = hub::LoadSprite(c->driver == 0 ? "UI/Sprites/Items/CostumeMale" : "UI/Sprites/Items/CostumeFemale");
                    // Only plain numbers go into the action, which runs later, so it does not
                    // depend on the costume record staying in place.
                    int driver = c->driver;
                    equipAction = [driver, index] {
                        GameData::SetCostume(driver, index);
                        GameData::Save(false);
                    };
                }
            }
            break;
        case Type::Vehicle:
            if (auto set = VehicleInfoSet::Instance()) {
                int index = set->GetIndex(reached.value);
                if (const VehicleInfo* v = set->GetData(index)) {
                    name = v->label.empty() ? v->id : v->label;
                    picture = hub::LoadSprite("UI/Sprites/Items/Vehicle");
                    equipAction = [index] {
                        GameData::SetVehicle(index);
                        GameData::Save(false);
                    };
                }
            }
            break;
        case Type::NONE: break;
    }
    if (powerupKey) name = Translation::Format("map.milestone.count", reached.Amount(), Translation::Get(powerupKey));
    // An item the data does not know, or a type without a name, shows its raw value instead of an
    // empty line.
    if (name.empty()) name = reached.value;
    // Either one power-up icon or the main image is shown. If the layout lacks the icon, powerup
    // is null, so the other icons are hidden and the main image appears with the coin picture.
    for (engine::ui::Image* i : {armorImage.Get(), shieldImage.Get(), lmgImage.Get(), missileImage.Get()})
        if (i) i->Owner().SetActive(i == powerup);
    if (auto* i = image.Get()) i->Owner().SetActive(!powerup);
    FillGraphics({picture, name});
    if (auto* t = distanceText.Get()) t->SetText(Translation::Format("map.milestone.distance", Metres(reached.unlockDistance)));
    // Coins, power-ups and unknown items have no equip action, so they offer only Done.
    if (auto* o = equipBtnObj.Get()) o->SetActive(equipAction != nullptr);
    // The popup object is reused, so the answer to the milestone before must be cleared before it
    // opens.
    answered = false;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::PresentAwardLarge);
    if (PopupDialog* p = popup.Get()) {
        std::weak_ptr<int> guard = alive;
        // The back key closes it without a press: as Done.
        p->Show([this, guard](int) {
            if (!guard.expired() && !answered) OnDonePressed();
        });
    } else {
        SetActive(true);
    }
}

void MilestonePopup::Close(int result) {
    // Set before the dismissal, because the callback given in Show takes a close that is still
    // unanswered as Done.
    answered = true;
    if (PopupDialog* p = popup.Get()) {
        if (p->IsOpen() && !p->IsClosing()) p->DismissWithResult(result);
    } else {
        SetActive(false);
    }
}

void MilestonePopup::OnEquipPressed() {
    if (answered) return;  // a second press while it closes
    // The item is put on and saved before the event is raised, so listeners see the new state.
    if (equipAction) equipAction();
    onEquipAction.Raise();
    if (auto* o = equipBtnObj.Get()) o->SetActive(false);
    Analytics::CompletedMapMilestone(analyticsTag, true);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    Close(1);
}

// Done leaves the item as it is: only Equip puts it on.
void MilestonePopup::OnDonePressed() {
    if (answered) return;
    // Set ahead of the event, so a listener that leads back here finds the press already answered.
    answered = true;
    onDoneAction.Raise(milestone);
    Close(0);
    Analytics::CompletedMapMilestone(analyticsTag, false);
}

// ---------------------------------------------------------------- postcard

PostcardPopup::PostcardPopup(engine::SceneObject* r) : FilledGraphicItem(r) {
    if (!r) return;
    popup = r->GetComponent<PopupDialog>();
    // The order must match the FillGraphics list in Show: theme icon, name, distance note, stamp.
    AddGraphic(At<engine::ui::Image>(r, "Panel/Photo/Icon"));
    AddGraphic(At<engine::ui::Text>(r, "Panel/Name/Value"));
    AddGraphic(At<engine::ui::Text>(r, "Panel/Name/Note"));
    AddGraphic(At<engine::ui::Image>(r, "Panel/Photo/Frame/Image"));
    photo = At<engine::ui::Image>(r, "Panel/Photo/Picture");
    shot = At<engine::ui::Image>(r, "Panel/Photo/Picture/Shot");
    icon = At<engine::ui::Image>(r, "Panel/Photo/Icon");
    // The click handler captures these two handles and not this, so it needs no guard against the
    // popup object being gone.
    engine::Ref<PopupDialog> target = popup;
    engine::Ref<engine::SceneObject> self = r;
    OnClick(r, "Panel/Close", [target, self] {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        if (PopupDialog* p = target.Get()) {
            if (p->IsOpen() && !p->IsClosing()) p->DismissWithResult(0);
        } else if (engine::SceneObject* o = self.Get()) {
            o->SetActive(false);
        }
    });
}

bool PostcardPopup::Open() const {
    if (PopupDialog* p = popup.Get()) return p->IsOpen();
    return Active();
}

void PostcardPopup::Show(MapLocation& location) {
    std::shared_ptr<engine::ui::Sprite> picture, stamp = location.iconSprite;
    if (location.theme) {
        picture = hub::LoadSprite(location.theme->themeIcon);
        if (auto* p = photo.Get()) p->SetColor(location.theme->themeIconBGColor);
    }
    FillGraphics({picture, location.name(), Translation::Format("map.postcard.note", Metres(location.unlockDistance)), stamp});
    // The place's photo has its pin's name; kept on the place until memory runs low.
    if (!location.photoSprite) location.photoSprite = hub::LoadSprite(PhotoPath(location));
    if (auto* s = shot.Get()) {
        s->SetSprite(location.photoSprite);
        // The photo and the theme icon exclude each other: the icon shows only when no photo could
        // be loaded.
        s->Owner().SetActive(location.photoSprite != nullptr);
    }
    if (auto* i = icon.Get()) i->Owner().SetActive(location.photoSprite == nullptr);
    if (!stamp) {
        // The pin comes in the background; the stamp shows once it has.
        std::string id = location.id;
        // The callback may run after this popup or the location reference is gone, so it carries a
        // handle to the root and the place's id, and looks the place up again. A lost root or an
        // index of -1 leaves the stamp as it is.
        engine::Ref<engine::SceneObject> target = root;
        location.LoadAssetsAsync([target, id] {
            auto db = ThemeMapDatabase::instance();
            int i = db ? db->GetMapIndex(id) : -1;
            if (auto* stampImage = At<engine::ui::Image>(target.Get(), "Panel/Photo/Frame/Image"); stampImage && i >= 0)
                stampImage->SetSprite(db->content[static_cast<size_t>(i)].iconSprite);
        });
    }
    AudioManager::PlaySoundEffect(AudioManager::SoundType::PresentAwardLarge);
    if (PopupDialog* p = popup.Get()) p->Show();
    else SetActive(true);
}

// Requests the theme icon and photo that Show would otherwise have to load on the spot, so it
// helps only when called some time before Show. A photo already kept on the place is not requested
// again.
void PostcardPopup::ReadPicturesAhead(const MapLocation& location) {
    std::vector<std::string> paths;
    if (location.theme) paths.push_back(location.theme->themeIcon);
    if (!location.photoSprite) paths.push_back(PhotoPath(location));
    const engine::ResourceLoader* loader = engine::Resources::LoaderOf<engine::render::Sprite>();
    for (std::string path : paths) {
        // The loop works on a copy of each path because the prefix is cut off here: "res:Common/a"
        // becomes "Common/a".
        if (path.rfind("res:", 0) == 0) path.erase(0, 4);
        if (path.empty() || !engine::Resources::IsValidPath(path)) continue;
        // The decoded picture waits in the resource cache; a missing one stays an empty answer.
        engine::Resources::StartAsync(typeid(engine::render::Sprite), loader, path, [](std::shared_ptr<void>, std::string) {},
                                      true);
    }
}

// The test for an open dialog that is not yet closing makes repeated calls harmless.
void PostcardPopup::Hide() {
    if (PopupDialog* p = popup.Get()) {
        if (p->IsOpen() && !p->IsClosing()) p->DismissWithResult(0);
    } else {
        SetActive(false);
    }
}

}  // namespace vg
