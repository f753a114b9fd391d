#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/ItemCatalogue.h"

namespace engine {
class Template;
class AudioClip;
}  // namespace engine

namespace vg {

// One of the two driver characters: names, ragdoll template and voice.
struct DriverInfo {
    int index = 0;
    std::string id;  // not shown; keeps the catalogue's id map meaningful
    std::string driverFirstName;
    std::string driverLastName;
    std::shared_ptr<engine::Template> prefab;  // the ragdoll rider
    std::vector<std::shared_ptr<engine::AudioClip>> shortScreams;
    std::vector<std::shared_ptr<engine::AudioClip>> screams;
    std::vector<std::shared_ptr<engine::AudioClip>> hurtSounds;

    static void Describe(engine::Fields<DriverInfo>& f);
};

// The drivers in order: 0 the male driver, 1 the female driver.
class DriverInfoSet : public ItemCatalogue<DriverInfoSet, DriverInfo> {
public:
    static constexpr size_t kMaxItems = 2;
    static std::string ResourcePath() { return UnderRoot("DriverSet"); }
    static void Describe(engine::Fields<DriverInfoSet>& f);
};

}  // namespace vg
