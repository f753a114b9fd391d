#include "ui/SdfImage.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(SdfImage, "SdfImage");

}  // namespace vg
