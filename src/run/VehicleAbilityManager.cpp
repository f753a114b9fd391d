#include "run/VehicleAbilityManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleAbilityManager, "VehicleAbilityManager");

}  // namespace vg
