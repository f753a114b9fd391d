#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/FilledGraphicItem.h"
#include "data/ThemeMapDatabase.h"
#include "engine/event/Event.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Image;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class PopupDialog;

// What a run reached on the journey map: a milestone's reward, or a new place.
struct MapReward {
    float distance = 0;
    std::optional<MapMilestone> milestone;  // none: the place `locationId` was unlocked
    std::string locationId;
};

// The progress still to show on the map, granted: every milestone it passed is unlocked (each
// once: the caller then marks the progress as shown, ThemeMapDatabase::ApplyDistanceUpdate, in the
// same step as the save) and listed with the places it unlocked, in distance order.
std::vector<MapReward> GrantMapRewards();
// The places the progress still to show passes, in the map's order; nothing is granted.
std::vector<const MapLocation*> PlacesPassed();

// The milestone popup ("MilestonePopup"): the reward's picture and name; Equip for an item the
// player can put on at once. Graphics [image "Panel/Frame/Image", text "Panel/Name"]; the
// power-up pictures "Panel/Frame/Armor", "Shield", "LMG", "Missile"; "Panel/Distance" the map
// distance; buttons "Panel/Options/Equip" and "Panel/Options/Done". The root's PopupDialog opens
// and closes it; a plain dismissal (the back key) counts as Done.
class MilestonePopup : public FilledGraphicItem {
public:
    explicit MilestonePopup(engine::SceneObject* root);

    engine::Ref<engine::ui::Image> image;
    std::shared_ptr<engine::ui::Sprite> coinSprite;
    engine::Ref<engine::SceneObject> equipBtnObj;
    engine::Ref<engine::ui::Image> armorImage, shieldImage, lmgImage, missileImage;
    std::string analyticsTag;
    MapMilestone milestone;
    std::function<void()> equipAction;
    engine::Event<> onEquipAction;
    engine::Event<MapMilestone> onDoneAction;

    // Fills the popup for a reached milestone (its reward is already granted) and opens it.
    void Show(const MapMilestone& reached);
    void OnEquipPressed();
    void OnDonePressed();
    bool Open() const;
    PopupDialog* Popup() const { return popup.Get(); }

private:
    void Close(int result);
    engine::Ref<PopupDialog> popup;
    engine::Ref<engine::ui::Text> distanceText;
    bool answered = true;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// The new-place postcard ("UnlockPopup"): graphics [image "Panel/Photo/Icon", text
// "Panel/Name/Value", text "Panel/Name/Note", image "Panel/Photo/Frame/Image"]: the place's
// picture on its colour, its name, where it opened and its map pin as the stamp. "Panel/Close"
// hides it.
class PostcardPopup : public FilledGraphicItem {
public:
    explicit PostcardPopup(engine::SceneObject* root);

    void Show(MapLocation& location);
    // Starts decoding the postcard's pictures of `location` on a background reader nothing waits
    // for, so that Show finds them decoded; what is not ready by then Show decodes as before.
    static void ReadPicturesAhead(const MapLocation& location);
    void Hide();
    bool Open() const;
    PopupDialog* Popup() const { return popup.Get(); }

private:
    engine::Ref<PopupDialog> popup;
    engine::Ref<engine::ui::Image> photo;
    engine::Ref<engine::ui::Image> shot;
    engine::Ref<engine::ui::Image> icon;
};

}  // namespace vg
