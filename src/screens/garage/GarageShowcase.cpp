/*
 * Turns garage command-line options into static settings, then acts on them at two later moments.
 * TakeArguments parses the options into the statics and, for a tab or the shop, sets the opening
 * screen right away. Apply writes ownership, driver and trial to GameData, and tells the vehicle
 * and costume screens which item to show. Started needs a running CustomizationManager, because it
 * drives live screens to browse and open popups. Parsing therefore has to come before both, and a
 * setting left at -1, false or empty means that nothing was asked.
 */
#include "screens/garage/GarageShowcase.h"

#include <algorithm>
#include <cstdio>

#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "run/GameManager.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/garage/CarSelection.h"
#include "screens/garage/VehicleAbilityPopup.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "screens/menu/CustomizationManager.h"
#include "screens/run/HUDManager.h"

namespace vg {

// Each recognised option is removed together with its value, and everything else stays in `args`
// in its order. Parsing stops at the first bad value, with the options before it already removed
// and their settings kept.
bool GarageShowcase::TakeArguments(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--garage-tab" && a != "--garage-owned" && a != "--garage-driver" && a != "--garage-costume" &&
            a != "--garage-vehicle" && a != "--garage-ability" && a != "--garage-trial" && a != "--garage-popup" &&
            a != "--garage-browse" && a != "--shop-tab")
            continue;
        // The next argument is taken as the value whatever it looks like, even another option
        // name.
        if (i + 1 >= args.size()) return error = a + " needs a value", false;
        const std::string& v = args[i + 1];
        if (a == "--shop-tab") {
            if (v != "money") return error = "--shop-tab takes money", false;
            HUDManager::goToScreen = HUDManager::IAPShop;
        } else if (a == "--garage-tab") {
            if (v == "costumes") tab = 0;
            else if (v == "vehicles") tab = 1;
            else if (v == "themes") tab = 2;
            else if (v == "quick") tab = 3;
            else return error = "--garage-tab takes costumes, vehicles, themes or quick", false;
            // Tabs 0 to 2 are cast straight to CustomizationManager::State, so these numbers must
            // follow that enum's order. The quick garage, 3, is no such state and opens through
            // the HUD's screen request instead.
            if (tab < 3) CustomizationManager::openTo = CustomizationManager::State(tab);
            else HUDManager::goToScreen = HUDManager::Garage;
        } else if (a == "--garage-costume") {
            // Ids are stored unchecked here; Apply looks them up in the item sets and ignores one
            // it can't find.
            costume = v;
        } else if (a == "--garage-vehicle") {
            vehicle = v;
        } else if (a == "--garage-browse") {
            if (v != "antennas" && v != "trails") return error = "--garage-browse takes antennas or trails", false;
            browse = v;
        } else if (a == "--garage-popup") {
            if (v != "abilities" && v != "powerups" && v != "confirm")
                return error = "--garage-popup takes abilities, powerups or confirm", false;
            popup = v;
        } else if (a == "--garage-trial") {
            trialVehicle = v;
        } else if (a == "--garage-ability") {
            // The position in this list is later cast to Vehicle::Ability, so the order must match
            // the enum: "Armor" gives 2.
            static const char* const names[] = {"Missiles", "Shield", "Armor", "LMG"};
            // Clearing the value first lets an unknown name be caught below even when an earlier
            // use of the option had set a valid one.
            ability = -1;
            for (int k = 0; k < 4; ++k)
                if (v == names[k]) ability = k;
            if (ability < 0) return error = "--garage-ability takes Missiles, Shield, Armor or LMG", false;
        } else if (a == "--garage-owned") {
            if (v == "all") {
                ownAll = true;
            } else {
                // Named items: a comma-separated list of vehicle and costume ids.
                for (size_t at = 0; at <= v.size();) {
                    // With no comma left, find returns npos and min turns it into the length, so
                    // the last id ends at the end of the text. For "car.pickup,orvik.santa" the
                    // commas are taken at 10 and 22, and `at` then becomes 23, which ends the
                    // loop. Empty pieces, as in "a,,b", are skipped.
                    size_t comma = std::min(v.find(',', at), v.size());
                    if (comma > at) owned.push_back(v.substr(at, comma - at));
                    at = comma + 1;
                }
                if (owned.empty()) return error = "--garage-owned takes all or item ids", false;
            }
        } else {
            // Only --garage-driver can get here, because the name check at the top of the loop
            // lets through no other option without a branch. A new name added there needs its own
            // branch, or it would be read as a driver.
            if (v != "0" && v != "1") return error = "--garage-driver takes 0 or 1", false;
            driver = v == "1" ? 1 : 0;
        }
        // `a` and `v` refer to elements of `args`, so the erase comes after their last use.
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        // Steps back so that the loop's ++i lands on the argument that moved into this place. At
        // index 0 the unsigned value wraps round and the increment brings it back to 0.
        --i;
    }
    return true;
}

void GarageShowcase::Usage() {
    std::printf("  --garage-tab NAME   open the customization scene on costumes, vehicles or\n"
                "                      themes, or the game scene on the quick garage\n"
                "  --garage-owned all  own every vehicle and costume while looking at the garage\n"
                "                      (or the listed ids: car.pickup,orvik.santa)\n"
                "  --garage-driver N   look at driver 0 or 1\n"
                "  --garage-costume ID show that costume on the costume tab\n"
                "  --garage-vehicle ID show that vehicle on the vehicle tab\n"
                "  --garage-ability A  give every vehicle the ability A (Missiles, Shield, Armor,\n"
                "                      LMG) for the visit, to look at its visual on the stand\n"
                "  --garage-trial ID   start a trial of that vehicle (kept once a screen saves)\n"
                "  --garage-popup P    open the ability popup (abilities: the shown vehicle's\n"
                "                      and armour), the power-up popup (powerups) or the tabs'\n"
                "                      yes/no popup (confirm) on arrival\n"
                "  --garage-browse B   browse antennas or trails on the vehicle tab, one step on\n"
                "  --shop-tab money    open the game scene on the real-money shop\n");
}

void GarageShowcase::Apply() {
    // The tab, popup and browse settings aren't tested, as nothing below uses them; without any of
    // the others the profile is left alone.
    if (!ownAll && owned.empty() && driver < 0 && costume.empty() && vehicle.empty() && ability < 0 && trialVehicle.empty())
        return;
    // The changes below are made on the loaded profile, so a save has to be in place first.
    if (!GameData::IsLoaded()) GameManager::LoadSaveGame();
    if (ownAll) {
        if (auto v = VehicleInfoSet::Instance())
            for (const VehicleInfo& info : v->data) GameData::SetVehicleUnlocked(info.index);
        if (auto c = CostumeInfoSet::Instance())
            for (const CostumeItemInfo& info : c->data) GameData::SetCostumeUnlocked(info.index);
    }
    for (const std::string& id : owned) {
        // An id doesn't say which kind it is, so it is tried in both sets; a negative index means
        // the set doesn't have it.
        if (auto v = VehicleInfoSet::Instance(); v && v->GetIndex(id) >= 0) GameData::SetVehicleUnlocked(v->GetIndex(id));
        if (auto c = CostumeInfoSet::Instance(); c && c->GetIndex(id) >= 0) GameData::SetCostumeUnlocked(c->GetIndex(id));
    }
    if (driver >= 0) GameData::IdentitySelected(driver);  // a chosen driver: no driver choice first
    if (auto v = VehicleInfoSet::Instance()) {
        if (!vehicle.empty() && v->GetIndex(vehicle) >= 0) VehicleScreen::showThisVehicle = v->GetIndex(vehicle);
        // This overwrites the entries of the vehicle set itself, not the profile.
        if (ability >= 0)
            for (VehicleInfo& info : v->data) info.specialAbility = Vehicle::Ability(ability);
        // A trial already running for this vehicle isn't activated again when another garage scene
        // wakes and calls this.
        if (!trialVehicle.empty() && v->GetIndex(trialVehicle) >= 0 && GameData::GetTrialVehicle() != v->GetIndex(trialVehicle))
            GameData::ActivateTrial(v->GetIndex(trialVehicle));
    }
    if (!costume.empty())
        if (auto c = CostumeInfoSet::Instance(); c && c->GetIndex(costume) >= 0) {
            CostumeScreen::showThisCostume = c->GetIndex(costume);
            // Comes after the driver option above, so the costume's own driver is the last one
            // set.
            GameData::SetDriver(c->GetDriver(CostumeScreen::showThisCostume));
        }
}

}  // namespace vg

namespace vg {

void GarageShowcase::Started(CustomizationManager& manager) {
    // Browsing needs the vehicle tab to be the one showing; on another tab the option does
    // nothing.
    if (VehicleScreen* tab = manager.vehicleScreen.Get(); tab && !browse.empty() && tab->Owner().ActiveInHierarchy()) {
        if (browse == "antennas") tab->OnAntennasPressed();
        else tab->OnTrailsPressed();
        // The step comes after the list is opened, so that it moves within the antennas or trails.
        tab->MoveIndex(true);
    }
    if (popup == "powerups") {
        manager.OnUpgradeClicked();
    } else if (popup == "confirm") {
        // The tabs' yes/no popup, as a coin purchase asks it.
        if (VehicleScreen* tab = manager.vehicleScreen.Get())
            if (const VehicleInfo* v = tab->currentVehicle())
                tab->confirmPopup.Show(Translation::Format("common.buythisforcoins", v->label, v->GetCoinsCost()), {});
    } else if (popup == "abilities") {
        engine::SceneObject* o = manager.canvasRoot ? manager.canvasRoot->Object().Find("VehicleAbilityPopup") : nullptr;
        VehicleAbilityPopup* p = o ? o->GetComponent<VehicleAbilityPopup>() : nullptr;
        CarSelection* car = manager.carSelection.Get();
        auto vehicles = VehicleInfoSet::Instance();
        const VehicleInfo* shown = car && vehicles ? vehicles->GetData(car->CarIndex()) : nullptr;
        // As a trial offer fills it: the vehicle's ability, then the armour of every trial run.
        std::vector<Vehicle::Ability> list;
        // A vehicle with Shield gives Shield, Armor; one without an ability, or no vehicle at all,
        // gives just Armor.
        if (shown && shown->specialAbility != Vehicle::None) list.push_back(shown->specialAbility);
        list.push_back(Vehicle::Armor);
        if (p) p->Show(list);
    }
}

}  // namespace vg
