#pragma once

#include <glm/vec3.hpp>

#include "engine/scene/Component.h"

namespace engine::render {

// Turns its object at a steady rate in game time (the render demo's turntable).
class DemoSpinner : public Component {
public:
    static void Describe(Fields<DemoSpinner>& f);
    glm::vec3 degreesPerSecond{0, 45, 0};

protected:
    void Update() override;
};

}  // namespace engine::render
