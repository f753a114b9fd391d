/*
 * Fills a fixed set of rows from the static ability list when the popup is enabled, and hides them
 * and empties the list when it is disabled. Show joins the two: it stores the list and then opens
 * the dialog, redrawing the rows in place if the popup is already active.
 */
#include "screens/garage/VehicleAbilityPopup.h"

#include "core/Translation.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleAbilityPopup, "VehicleAbilityPopup");

void VehicleAbilityPopup::Describe(engine::Fields<VehicleAbilityPopup>& f) {
    f.Field("abilityCells", &VehicleAbilityPopup::abilityCells);
    f.Field("abilityIcons", &VehicleAbilityPopup::abilityIcons);
    f.Field("abilityTranslation", &VehicleAbilityPopup::abilityTranslation);
}

void VehicleAbilityPopup::Awake() {
    instance = this;
    dialog = GetComponent<PopupDialog>();
    if (abilityCells.empty())
        if (engine::SceneObject* rows = Owner().Find("Dialog/Rows"))
            for (size_t i = 0; i < rows->ChildCount(); ++i) abilityCells.emplace_back(rows->Child(i));
    for (auto& cell : abilityCells) {
        engine::SceneObject* c = cell.Get();
        engine::SceneObject* icon = c ? c->FindChild("Image") : nullptr;
        engine::SceneObject* text = c ? c->FindChild("Text") : nullptr;
        // Nulls are stored too, so image, text and cell share one index.
        abilityImages.emplace_back(icon ? icon->GetComponent<engine::ui::Image>() : nullptr);
        abilityText.emplace_back(text ? text->GetComponent<engine::ui::Text>() : nullptr);
        if (c) c->SetActive(false);
    }
}

void VehicleAbilityPopup::OnDestroy() {
    // Leaves the reference alone if another popup has taken it since.
    if (instance.Get() == this) instance = nullptr;
}

void VehicleAbilityPopup::Show(std::vector<Vehicle::Ability> list) {
    if (!dialog) dialog = GetComponent<PopupDialog>();  // not woken yet: the popup starts hidden
    // Comes before the assignment because OnDisable empties the list; the argument is a copy, so
    // even passing `abilities` itself works.
    if (Owner().ActiveSelf()) OnDisable();               // already open: the rows follow the new list
    abilities = std::move(list);
    if (Owner().ActiveSelf()) OnEnable();
    if (PopupDialog* d = dialog.Get()) d->Show();
    else Owner().SetActive(true);
}

void VehicleAbilityPopup::OnEnable() {
    // Entries beyond the last row are not shown. Ability 3 reads icon and text 4; an index past
    // either table leaves that part of the row as it was.
    for (size_t i = 0; i < abilities.size() && i < abilityCells.size(); ++i) {
        size_t a = size_t(int(abilities[i]) + 1);  // Money (-1) is the first entry
        // A value below -1 would wrap round as an unsigned index, so its row stays hidden.
        if (int(abilities[i]) + 1 < 0) continue;
        if (a < abilityIcons.size())
            if (engine::ui::Image* icon = abilityImages[i].Get()) icon->SetSprite(abilityIcons[a]);
        if (a < abilityTranslation.size())
            if (engine::ui::Text* text = abilityText[i].Get()) text->SetText(Translation::Get(abilityTranslation[a]));
        if (engine::SceneObject* c = abilityCells[i].Get()) c->SetActive(true);
    }
}

void VehicleAbilityPopup::OnDisable() {
    abilities.clear();
    for (auto& cell : abilityCells)
        if (engine::SceneObject* c = cell.Get()) c->SetActive(false);
}

int VehicleAbilityPopup::RowsShown() const {
    int n = 0;
    for (const auto& cell : abilityCells)
        if (const engine::SceneObject* c = cell.Get(); c && c->ActiveSelf()) ++n;
    return n;
}

}  // namespace vg
