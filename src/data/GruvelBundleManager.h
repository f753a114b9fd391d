#pragma once

#include <memory>
#include <string>

namespace engine {
class Template;
}

namespace vg {

struct VehicleInfo;
struct CostumeItemInfo;
struct ExhaustTrailInfo;
struct AntennaInfo;

// Turns catalogue records into their templates' paths and loads them at once; none when the path
// names no template.
class GruvelBundleManager {
public:
    static std::shared_ptr<engine::Template> LoadVehiclePrefabSync(const VehicleInfo& vehicle);
    static std::shared_ptr<engine::Template> LoadVehicleGhostPrefabSync(const VehicleInfo& vehicle);
    static std::shared_ptr<engine::Template> LoadCostumePrefabSync(const CostumeItemInfo& costume);
    static std::shared_ptr<engine::Template> LoadCostumeGhostPrefabSync();
    static std::shared_ptr<engine::Template> LoadExhaustTrailPrefabSync(const ExhaustTrailInfo* trail);
    static std::shared_ptr<engine::Template> LoadAntennaPrefabSync(const AntennaInfo* antenna);
    // A template by resource path; none, without an error, when the path holds nothing.
    static std::shared_ptr<engine::Template> LoadTemplate(const std::string& path);
};

}  // namespace vg
