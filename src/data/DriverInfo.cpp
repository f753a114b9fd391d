/*
 * Registers the driver catalogue as a data asset and ties its stored field names to the members of
 * DriverInfo and DriverInfoSet; lookup and loading come from the ItemCatalogue base, so a new
 * driver field needs a line in Describe here.
 */
#include "data/DriverInfo.h"

#include "engine/audio/AudioClip.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(DriverInfoSet, "DriverInfoSet");

void DriverInfo::Describe(engine::Fields<DriverInfo>& f) {
    f.Field("index", &DriverInfo::index);
    f.Field("id", &DriverInfo::id);
    f.Field("driverFirstName", &DriverInfo::driverFirstName);
    f.Field("driverLastName", &DriverInfo::driverLastName);
    f.Field("prefab", &DriverInfo::prefab);
    f.Field("shortScreams", &DriverInfo::shortScreams);
    f.Field("screams", &DriverInfo::screams);
    f.Field("hurtSounds", &DriverInfo::hurtSounds);
}

void DriverInfoSet::Describe(engine::Fields<DriverInfoSet>& f) { f.Field("data", &DriverInfoSet::data); }

}  // namespace vg
