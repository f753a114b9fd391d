#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
}

namespace vg {

class Wheel;

// The bike's front fork: the moving part sits between its two limits at the wheel's suspension
// fraction (kept within 0..1).
class BikeFrontForkSuspensionController : public engine::Component {
public:
    static void Describe(engine::Fields<BikeFrontForkSuspensionController>& f);
    engine::Ref<Wheel> wheel;
    engine::Ref<engine::Transform> upperLimit, lowerLimit, wheelMesh;

protected:
    void LateUpdate() override;
};

// The bike's rear swing arm: follows its wheel anchor and looks at its linkage target.
class SwingArmLinkage : public engine::Component {
public:
    static void Describe(engine::Fields<SwingArmLinkage>& f);
    engine::Ref<engine::Transform> wheelAnchor, linkageTarget;

protected:
    void LateUpdate() override;
};

}  // namespace vg
