/*
 * Builds resource paths from a root folder, a folder per kind of item and the name in the
 * catalogue record, then hands them to LoadTemplate(). A record without a name is turned away
 * before a path is built, since the path would then end at the folder. Nothing is kept between
 * calls, and callers must be ready for a null result.
 */
#include "data/GruvelBundleManager.h"

#include "core/Global.h"
#include "data/AttachableInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/DriverInfo.h"
#include "data/VehicleInfo.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"

namespace vg {

namespace {
std::string Root() { return Global::ResourceRoot().value_or("Gruvel"); }
}  // namespace

std::shared_ptr<engine::Template> GruvelBundleManager::LoadTemplate(const std::string& path) {
    // Testing first makes an absent template an ordinary null result, which the costume lookup
    // relies on to try a second place.
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) return nullptr;
    return engine::Resources::Load<engine::Template>(path);
}

std::shared_ptr<engine::Template> GruvelBundleManager::LoadVehiclePrefabSync(const VehicleInfo& vehicle) {
    if (vehicle.prefabName.empty()) return nullptr;
    return LoadTemplate(Root() + "/Vehicles/" + vehicle.prefabName);
}

std::shared_ptr<engine::Template> GruvelBundleManager::LoadVehicleGhostPrefabSync(const VehicleInfo& vehicle) {
    if (vehicle.prefabNameGhost.empty()) return nullptr;
    return LoadTemplate(Root() + "/Ghosts/" + vehicle.prefabNameGhost);
}

std::shared_ptr<engine::Template> GruvelBundleManager::LoadCostumePrefabSync(const CostumeItemInfo& costume) {
    auto drivers = DriverInfoSet::Instance();
    const DriverInfo* driver = drivers ? drivers->GetData(costume.driver) : nullptr;
    // The driver's first name is a folder in the path, so a costume whose driver is not in the
    // catalogue cannot be located.
    if (!driver || costume.fbxName.empty()) return nullptr;
    std::string tail = driver->driverFirstName + "/" + costume.fbxName;
    // The root's own costume wins; the shared folder is tried when the root has none.
    if (auto own = LoadTemplate(Root() + "/Costumes/" + tail)) return own;
    return LoadTemplate("Common/Costumes/" + tail);
}

std::shared_ptr<engine::Template> GruvelBundleManager::LoadCostumeGhostPrefabSync() {
    return LoadTemplate(Root() + "/Ghosts/GhostBlue_M");
}

std::shared_ptr<engine::Template> GruvelBundleManager::LoadExhaustTrailPrefabSync(const ExhaustTrailInfo* trail) {
    if (!trail || trail->prefabName.empty()) return nullptr;
    return LoadTemplate(Root() + "/Attachables/ExhaustTrails/" + trail->prefabName);
}

std::shared_ptr<engine::Template> GruvelBundleManager::LoadAntennaPrefabSync(const AntennaInfo* antenna) {
    if (!antenna || antenna->prefabName.empty()) return nullptr;
    return LoadTemplate(Root() + "/Attachables/Antennas/" + antenna->prefabName);
}

}  // namespace vg
