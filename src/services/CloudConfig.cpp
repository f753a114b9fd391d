#include "services/CloudConfig.h"

namespace vg {

void CloudConfig::GetCurrent(std::function<void(std::shared_ptr<const CloudConfig>)> callback) {
    if (callback) callback(current);
}

}  // namespace vg
