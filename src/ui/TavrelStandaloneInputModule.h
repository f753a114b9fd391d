#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/KeyCode.h"
#include "engine/scene/Ref.h"
#include "engine/ui/InputModule.h"

namespace vg {

// The input module of every scene's event system: touches, the mouse, and controller or remote
// navigation. Navigation reads two axis pairs (the left stick and the D-pad of the current
// controller), each through its own inversion flag, optional direction hook and per-axis dead
// zone, then takes the sign; a pad of four keys pressed this frame overrides the axes. Submit can
// come from a key code instead of a named input. Lifting a finger or a mouse button clears the
// selection. The controller layer (Gamepad) writes the current device's settings into it.
class TavrelStandaloneInputModule : public engine::ui::PointerInputModule {
public:
    static void Describe(engine::Fields<TavrelStandaloneInputModule>& f);

    enum class InputMode : int32_t { Mouse = 0, Buttons = 1 };
    // A direction hook: turns a pair's (x, y) into another direction.
    using CustomDirectionLogic = std::function<glm::vec2(glm::vec2)>;

    static inline engine::Ref<TavrelStandaloneInputModule> current;  // the last one made

    TavrelStandaloneInputModule();

    double m_PrevActionTime = 0;  // unscaled seconds
    glm::vec2 m_LastMoveVector{0};
    int32_t m_ConsecutiveMoveCount = 0;

    // Input names; empty means none (reads 0).
    std::string m_HorizontalAxis = "Horizontal";
    std::string m_HorizontalAxis2;
    std::string m_VerticalAxis = "Vertical";
    std::string m_VerticalAxis2;
    bool verticalAxisInvert = false;
    bool verticalAxis2Invert = false;
    // Keys for UP, DOWN, LEFT, RIGHT in entries 0 to 3 (a controller key table fits as it is).
    std::optional<std::vector<engine::KeyCode>> m_navigationPad;
    CustomDirectionLogic axis1Logic, axis2Logic;
    std::string m_SubmitButton = "Submit";  // empty: m_SubmitButton_KC submits
    engine::KeyCode m_SubmitButton_KC = engine::KeyCode::None;
    std::string m_CancelButton = "Cancel";
    float m_InputActionsPerSecond = 10;
    float m_RepeatDelay = 0.5f;
    bool m_ForceModuleActive = false;
    float dragThresholdScaleDpi = 160;
    float DEADZONE = 0.25f;
    bool bMouseDisabled = false;

    // ---- accessors ----
    InputMode inputMode() const { return InputMode::Mouse; }
    const std::optional<std::vector<engine::KeyCode>>& navigationPad() const { return m_navigationPad; }
    bool allowActivationOnMobileDevice() const { return m_ForceModuleActive; }
    void setAllowActivationOnMobileDevice(bool v) { m_ForceModuleActive = v; }
    bool forceModuleActive() const { return m_ForceModuleActive; }
    void setForceModuleActive(bool v) { m_ForceModuleActive = v; }

    void EnableMouse() { bMouseDisabled = false; }
    void DisableMouse();
    // Every pointer leaves what it is over, and every pointer record goes.
    void DeselectMouse();
    // Lights the selected object up again (a select event without event data).
    void HighlightSelected();
    glm::vec2 GetRawMoveVector() const;
    // Counts a direction held right now as already moved: it repeats only after the repeat delay.
    // The controller layer calls this when a device takes over, so that the press that wakes it
    // selects the first button without also moving on from it.
    void TreatHeldDirectionAsMoved();
    // The object under the mouse's left-button pointer.
    engine::SceneObject* FocusedObject() const { return focused.Get(); }
    // The mouse step, unless the mouse is switched off.
    void ProcessMouse();
    virtual bool ForceAutoSelect() const { return false; }

    // ---- module slots ----
    bool IsModuleSupported() const override;
    bool ShouldActivateModule() const override;
    void ActivateModule() override;
    void DeactivateModule() override;
    void UpdateModule() override {}
    void Process() override;
    std::string ToString() const override;

protected:
    void Start() override;

private:
    // Desktop systems ignore input while the window has no focus.
    bool FocusGate() const;
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    bool ProcessTouchEvents();
    void ProcessMouseEvent();
    void ClearAfterRelease();

    engine::Ref<engine::SceneObject> focused;
};

}  // namespace vg
