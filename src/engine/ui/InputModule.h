#pragma once

#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Component.h"
#include "engine/ui/EventData.h"

namespace engine::ui {

class EventSystem;

// Where modules read input. The default reads engine::Input; tests and the game's modules may
// replace it (scripted touches, keys and axes).
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual bool MousePresent() const { return Input::MousePresent() && !Input::MouseActsAsTouch(); }
    virtual glm::vec2 MousePosition() const { return Input::MousePosition(); }
    virtual glm::vec2 MouseScrollDelta() const { return Input::MouseScrollDelta(); }
    virtual bool GetMouseButton(int b) const { return Input::GetMouseButton(b); }
    virtual bool GetMouseButtonDown(int b) const { return Input::GetMouseButtonDown(b); }
    virtual bool GetMouseButtonUp(int b) const { return Input::GetMouseButtonUp(b); }
    virtual bool TouchSupported() const { return Input::TouchSupported(); }
    virtual int TouchCount() const { return Input::TouchCount(); }
    virtual Touch GetTouch(int i) const { return Input::GetTouch(i); }
    virtual float GetAxisRaw(std::string_view name) const { return Input::GetAxisRaw(name); }
    virtual bool GetButtonDown(std::string_view name) const { return Input::GetButtonDown(name); }
    virtual bool GetKeyDown(KeyCode key) const { return Input::GetKeyDown(key); }
};

// The base of input modules: the event system calls these slots; the game's modules override
// them.
class BaseInputModule : public Component {
public:
    static constexpr int executionOrder = -890;

    // Per frame, for every module, before the current one processes.
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() const { return true; }
    virtual bool ShouldActivateModule() const { return Enabled() && Owner().ActiveInHierarchy(); }
    virtual void ActivateModule() {}
    virtual void DeactivateModule() {}
    virtual void Process() = 0;
    virtual bool IsPointerOverGameObject(int /*pointerId*/) const { return false; }
    virtual std::string ToString() const { return Type().name; }

    InputSource& GetInput() const;
    // Replaces the input source (nullptr: engine::Input again).
    void SetInputOverride(std::shared_ptr<InputSource> source) { inputOverride = std::move(source); }
    EventSystem* GetEventSystem() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

    // The first hit, or nothing.
    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& results);
    // Enter and exit events as the pointer moves from its current object to `newEnter`.
    void HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter);
    // Axis event data with the direction of the vector past the dead zone.
    AxisEventData& GetAxisEventData(float x, float y, float deadZone);
    BaseEventData& GetBaseEventData();

    std::vector<RaycastResult> raycastResultCache;

private:
    std::shared_ptr<InputSource> inputOverride;
    std::unique_ptr<AxisEventData> axisEventData;
    std::unique_ptr<BaseEventData> baseEventData;
};

// Pointer records per finger and mouse button, and the standard handling of press, release,
// move and drag that modules build on.
class PointerInputModule : public BaseInputModule {
public:
    static constexpr int kMouseLeftId = -1, kMouseRightId = -2, kMouseMiddleId = -3;

    bool IsPointerOverGameObject(int pointerId) const override;

    struct ButtonState {
        PointerEventData* data = nullptr;
        bool pressed = false, released = false;
    };
    struct MouseState {
        ButtonState buttons[3];
    };

protected:
    // The record of a pointer, made when missing (`created` says so).
    PointerEventData* GetPointerData(int id, bool create, bool& created);
    void RemovePointerData(int id);
    const std::map<int, std::unique_ptr<PointerEventData>>& PointerData() const { return pointerData; }
    // Fills the record of a touch and raycasts it; `pressed`/`released` from its phase.
    PointerEventData& GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released);
    // Records of the three mouse buttons, raycast once.
    MouseState GetMousePointerEventData();

    void ProcessTouchPress(PointerEventData& data, bool pressed, bool released);
    void ProcessMousePress(const ButtonState& state);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    void ProcessScroll(PointerEventData& data);
    // Deselects when a press lands on something else than the selection.
    void DeselectIfSelectionChanged(SceneObject* current, BaseEventData& data);
    // Exit events for every pointer, the selection cleared.
    void ClearSelection();

    static bool ShouldStartDrag(glm::vec2 pressPos, glm::vec2 currentPos, float threshold, bool useDragThreshold);

private:
    void Press(PointerEventData& data, SceneObject* current);
    void Release(PointerEventData& data, SceneObject* current);
    std::map<int, std::unique_ptr<PointerEventData>> pointerData;
    // A finger's last press outlives its record, so that a second tap can count as a double tap.
    struct LastPress {
        Ref<SceneObject> object;
        double time = 0;
        int count = 0;
    };
    std::map<int, LastPress> lastPresses;
};

// The default module: touches (the mouse is a finger unless a touch device is present) or the
// mouse, and navigation with the "Horizontal"/"Vertical" axes, "Submit" and "Cancel" with a
// repeat delay. Enough for the engine's tests and simple screens; the game brings its own.
class StandaloneInputModule : public PointerInputModule {
public:
    static void Describe(Fields<StandaloneInputModule>& f);
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    std::string submitButton = "Submit";
    std::string cancelButton = "Cancel";
    float inputActionsPerSecond = 10;
    float repeatDelay = 0.5f;
    bool forceModuleActive = false;

    void UpdateModule() override;
    bool IsModuleSupported() const override;
    bool ShouldActivateModule() const override;
    void ActivateModule() override;
    void DeactivateModule() override;
    void Process() override;

protected:
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    bool ProcessTouchEvents();
    void ProcessMouseEvent();
    glm::vec2 GetRawMoveVector() const;

    double prevActionTime = 0;
    glm::vec2 lastMoveVector{0};
    int consecutiveMoveCount = 0;
    glm::vec2 lastMousePosition{0}, mousePosition{0};
};

}  // namespace engine::ui
