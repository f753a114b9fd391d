#pragma once

#include "engine/ui/InputModule.h"

namespace vg {

// A touch-only input module: every frame's touches are pressed, released, moved and dragged as
// usual, then the selection and every pointer record are cleared, so that nothing outlives the
// frame. A finger held on a button therefore presses it every frame and clicks once when lifted.
class TavrelTouchInputModule : public engine::ui::PointerInputModule {
public:
    static void Describe(engine::Fields<TavrelTouchInputModule>& f);

    bool m_ForceModuleActive = false;
    bool allowActivationOnStandalone() const { return m_ForceModuleActive; }
    void setAllowActivationOnStandalone(bool v) { m_ForceModuleActive = v; }
    bool forceModuleActive() const { return m_ForceModuleActive; }
    void setForceModuleActive(bool v) { m_ForceModuleActive = v; }

    // Pointer records left after the last frame (always none between frames).
    size_t PointerRecordCount() const { return PointerData().size(); }

    std::string ToString() const override;
    void Process() override;
    bool ShouldActivateModule() const override;
    void DeactivateModule() override;
    void UpdateModule() override {}
    bool IsModuleSupported() const override;
};

}  // namespace vg
