/*
 * Cycles through five views by game time: two garage tabs, two item popups and the coins popup.
 * Update works out the step from the elapsed time and calls Show only when it changes; Show closes
 * open popups before it opens the next view.
 */
#include "screens/garage/GarageGallery.h"

#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/scene/ComponentType.h"
#include "engine/time/Time.h"
#include "screens/garage/Garage.h"
#include "screens/items/ItemPopup.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GarageGallery, "GarageGallery");

void GarageGallery::Describe(engine::Fields<GarageGallery>& f) {
    f.Field("itemPopup", &GarageGallery::itemPopup);
    f.Field("coinsPopup", &GarageGallery::coinsPopup);
    f.Field("secondsEach", &GarageGallery::secondsEach);
}

void GarageGallery::Update() {
    elapsed += engine::Time::deltaTime;
    // With 4 seconds each, an elapsed time of 9 gives step 2, and 20 wraps round to 0. Zero or
    // negative seconds stay on step 0. `step` starts at -1, so the first update shows something.
    int next = secondsEach > 0 ? int(elapsed / secondsEach) % 5 : 0;
    if (next != step) Show(next);
}

void GarageGallery::Show(int next) {
    step = next;
    ItemPopup* popup = itemPopup.Get();
    if (popup && popup->active()) popup->Hide();
    if (InsufficientCoinsPopup* c = coinsPopup.Get(); c && c->IsOpen()) c->Dismiss();
    GarageManager* garage = GarageManager::instance.Get();
    if (garage) garage->UpdateCoins();
    switch (step) {
        case 0: if (garage) garage->SetState(GarageManager::State::Vehicles); break;
        case 1: if (garage) garage->SetState(GarageManager::State::Costumes); break;
        case 2:
            if (auto v = VehicleInfoSet::Instance(); v && popup && v->Count() > 0)
                popup->Show(*v->GetData(v->Count() - 1), nullptr);
            break;
        case 3:
            if (auto c = CostumeInfoSet::Instance(); c && popup)
                if (const CostumeItemInfo* costume = c->GetCostume(std::string_view("orvik.hamster")))
                    popup->Show(*costume, nullptr);
            break;
        default:
            if (InsufficientCoinsPopup* c = coinsPopup.Get()) c->ShowInsufficientCoinsPopup("CoinsLow", "Credits", 200);
            break;
    }
}

}  // namespace vg
