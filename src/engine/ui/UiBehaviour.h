#pragma once

#include <cstdint>

#include <glm/vec2.hpp>

#include "engine/scene/Component.h"

namespace engine::ui {

// A component that wants to hear when its rectangle changes size (orientation margins, capped
// bars, fitters of its own). The canvas update checks after each layout pass.
class UiBehaviour : public Component {
public:
    // Engine use: called by the canvas update.
    void CheckDimensions();

protected:
    void OnEnable() override;
    void OnDisable() override;
    virtual void OnRectTransformDimensionsChange() {}

private:
    glm::vec2 lastSize{-1, -1};
    // The rectangle's layout count when its size was last read: an equal count, the same size.
    uint64_t lastVersion = 0;
    const void* lastRect = nullptr;
};

}  // namespace engine::ui
