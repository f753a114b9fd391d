/*
 * Keeps a focused position in a list of items and ties it to a preview rack and a drag controller,
 * both of which call back into the carousel. A drag step arrives at TryIndexCycle, which moves the
 * position, and the rack reads the result through GetSetProgression.
 */
#include "screens/garage/ItemCarousel.h"

#include <algorithm>

#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/scene/SceneObject.h"
#include "run/AudioManager.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewObject.h"
#include "ui/ChildParts.h"
#include "ui/SnapListController.h"

namespace vg {

using parts::At;
using parts::Wire;

void ItemCarousel::FindCarouselParts() {
    engine::SceneObject& root = Owner();
    itemName = At<engine::ui::Text>(&root, "Item/Text");
    itemSetIcon = At<engine::ui::Image>(&root, "Item/Icon");
    itemPlateObj = root.Find("Item");
    actionSetObj = root.Find("Actions");
    inspectObj = root.Find("Inspection/Inspect");
    stopInspectObj = root.Find("Inspection/Back");
    // The callbacks hold a Ref and test it on each call, so one that fires after the carousel is
    // gone does nothing.
    engine::Ref<ItemCarousel> self(this);
    Wire(&root, "Inspection/Inspect", [self] {
        if (ItemCarousel* c = self.Get()) c->ToggleInspection(true);
    });
    Wire(&root, "Inspection/Back", [self] {
        if (ItemCarousel* c = self.Get()) c->ToggleInspection(false);
    });
}

void ItemCarousel::ConnectCarousel() {
    engine::Ref<ItemCarousel> self(this);
    if (ItemPreviewRack* rack = previewRack.Get())
        rack->Initialize(
            [self]() -> float {
                ItemCarousel* c = self.Get();
                return c ? c->GetSetProgression() : 0;
            },
            [self](int i) -> engine::Transform* {
                ItemCarousel* c = self.Get();
                return c ? c->GetItemObject(i) : nullptr;
            });
    if (SnapListController* drag = dragInput.Get()) {
        drag->onDirectionIncrement = [self](int direction) {
            ItemCarousel* c = self.Get();
            return c && c->TryIndexCycle(direction);
        };
        drag->onFocusClick = [self] {
            if (ItemCarousel* c = self.Get()) c->ToggleInspection(true);
        };
    }
}

// With items 4, 7, 9, a request for 7 gives position 1. An id not in the list keeps the current
// position unless that is past the end. The request is used up by setting it to -1, so a further
// call without a new one goes to the first item.
void ItemCarousel::FocusRequested(int& request) {
    if (request < 0) {
        position = 0;
    } else {
        auto it = std::find(items.begin(), items.end(), request);
        if (it != items.end()) position = int(it - items.begin());
        else if (position >= int(items.size())) position = 0;
    }
    request = -1;
}

// Position 2 with a drag of 0.25 gives 2.25, a place between two items.
float ItemCarousel::GetSetProgression() const {
    float drag = dragInput ? dragInput->progression() : 0;
    return float(position) + drag;
}

bool ItemCarousel::TryIndexCycle(int direction) {
    if (items.empty()) return false;
    // The ends don't wrap: at position 2 of 3 items, a step of +1 clamps back to 2 and returns
    // false without a state update.
    int next = std::clamp(position + direction, 0, int(items.size()) - 1);
    if (next == position) return false;
    position = next;
    UpdateState();
    return true;
}

void ItemCarousel::OnPlayClicked() {
    OnEquipClicked();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    OnExit();
}

void ItemCarousel::DisablePreviewRacks() {
    parts::SetActive(cameraRig.Get(), false);
    if (ItemPreviewRack* rack = previewRack.Get()) rack->Owner().SetActive(false);
}

}  // namespace vg
