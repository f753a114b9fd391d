#include "services/CloudConfig.h"

#include "core/Global.h"

namespace vg {

void CloudConfig::GetCurrent(std::function<void(std::shared_ptr<const CloudConfig>)> callback) {
    if (callback) callback(current);
}

void CloudConfig::CheckUpdateRequired(std::function<void(UpdateStatus)> callback) {
    if (!callback) return;
    if (!Global::instance) {
        callback(UpdateStatus::Valid);
        return;
    }
    Global::After(engine::NextFrame{}, [callback] { callback(UpdateStatus::Valid); });
}

}  // namespace vg
