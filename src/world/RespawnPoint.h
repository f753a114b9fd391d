#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
}

namespace vg {

// A place on a section where a revive may put the vehicle back on the road. Enabled points are
// listed in enabling order; the revive takes the last one behind the vehicle.
class RespawnPoint : public engine::Component {
public:
    static void Describe(engine::Fields<RespawnPoint>& f);

    static const std::vector<engine::Ref<RespawnPoint>>& ActivePoints() { return activePoints; }

    // The enabled point with the greatest z below the player vehicle's body; when none lies
    // behind it, the one with the smallest z; null when no point is enabled.
    static engine::Transform* GetLastRespawnPoint();
    static engine::Transform* GetLastRespawnPoint(float vehicleZ);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static inline std::vector<engine::Ref<RespawnPoint>> activePoints;
};

}  // namespace vg
