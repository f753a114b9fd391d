#pragma once

#include "engine/scene/Component.h"

namespace vg {

// Ad mediation: added to the app root's object once the age popup is closed, which starts it.
// For now it only marks that mediation has started.
class AdMediation : public engine::Component {
public:
    static inline int started = 0;  // how many times mediation was started in this process

protected:
    void Awake() override { ++started; }
};

}  // namespace vg
