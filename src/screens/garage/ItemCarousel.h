#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
}
namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace vg {

class ItemPreviewObject;
class ItemPreviewRack;
class SnapListController;

// A 3D carousel of catalogue items: the displays stand on a preview rack that follows the
// selected position and the drag in progress, a drag or swipe steps one item at a time (stopping
// at either end), a tap on the item in focus inspects it, and a name plate with the item's
// location icon, the actions and the inspection buttons sit under the carousel's object:
// "Item" with "Text" and "Icon", "Actions", "Inspection/Inspect" and "Inspection/Back".
// The garage panel's carousels and the shop's goods tabs are carousels; they differ in what they
// list, show, and do with the item.
class ItemCarousel : public engine::Component {
public:
    engine::Ref<SnapListController> dragInput;
    engine::Ref<engine::SceneObject> cameraRig;

    // Steps the selection; false (nothing changes) at either end or without items.
    bool TryIndexCycle(int direction);
    // Where the rack stands: the selected position plus the drag in progress.
    float GetSetProgression() const;
    // Equips the item in focus, then leaves for a run.
    void OnPlayClicked();
    virtual void OnEquipClicked() = 0;
    virtual void ToggleInspection(bool on) = 0;
    // Hides the stage: the camera rig and the rack.
    virtual void DisablePreviewRacks();

    const std::vector<int>& Items() const { return items; }  // catalogue indexes in display order
    int Selected() const { return position; }
    int SelectedItem() const { return items.empty() ? -1 : items[size_t(position)]; }
    bool Inspecting() const { return inspecting; }
    bool inTransition = false;

protected:
    virtual void UpdateState() = 0;
    virtual void OnExit() = 0;
    // The display of the item at a position, made when the rack first needs it.
    virtual engine::Transform* GetItemObject(int position) = 0;

    // Finds the name plate, the actions and the inspection buttons, and wires the latter.
    void FindCarouselParts();
    // Lets the rack follow the selection and the drag steer it; a tap on the item inspects it.
    void ConnectCarousel();
    // Puts the selection on the item asked for (-1: the first), then clears the request. An item
    // not listed keeps the selection where it is, or on the first item when it is past the end.
    void FocusRequested(int& request);

    engine::Ref<ItemPreviewRack> previewRack;
    std::vector<int> items;
    int position = 0;
    std::vector<engine::Ref<ItemPreviewObject>> displays;
    engine::Ref<engine::ui::Text> itemName;
    engine::Ref<engine::ui::Image> itemSetIcon;
    engine::Ref<engine::SceneObject> itemPlateObj, actionSetObj, inspectObj, stopInspectObj;
    bool inspecting = false;
};

}  // namespace vg
