#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine::ui {

class EventSystem;
class BaseRaycaster;
class Graphic;

// One hit of a pointer raycast.
struct RaycastResult {
    Ref<SceneObject> gameObject;
    BaseRaycaster* module = nullptr;
    Graphic* graphic = nullptr;
    int sortingOrder = 0;   // of the drawing canvas
    int depth = 0;          // draw order inside it
    int index = 0;          // position in the sorted list
    glm::vec2 screenPosition{0};
    glm::vec3 worldPosition{0};
    bool IsValid() const { return gameObject.Get() != nullptr; }
    void Clear() { *this = RaycastResult{}; }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
    virtual ~BaseEventData() = default;
    EventSystem* eventSystem;
    bool used = false;
    void Use() { used = true; }
    void Reset() { used = false; }
    SceneObject* SelectedObject() const;
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;
    glm::vec2 moveVector{0};
    MoveDirection moveDir = MoveDirection::None;
    // The direction a vector points to, or none inside the dead zone.
    static MoveDirection DirectionOf(glm::vec2 v, float deadZone);
};

// The state of one pointer (a finger, or a mouse button) across frames.
class PointerEventData : public BaseEventData {
public:
    enum class InputButton { Left = 0, Right = 1, Middle = 2 };
    using BaseEventData::BaseEventData;

    int pointerId = 0;  // finger id, or -1/-2/-3 for the mouse buttons
    glm::vec2 position{0}, delta{0}, pressPosition{0};
    glm::vec2 scrollDelta{0};
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<SceneObject> pointerEnter;     // the object the pointer is over
    Ref<SceneObject> pointerPress;     // receives up and click
    Ref<SceneObject> rawPointerPress;  // what was hit at press, handler or not
    Ref<SceneObject> lastPress;
    Ref<SceneObject> pointerDrag;
    Ref<SceneObject> pointerClick;
    std::vector<Ref<SceneObject>> hovered;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    bool dragging = false;
    int clickCount = 0;
    double clickTime = 0;  // unscaled seconds
    InputButton button = InputButton::Left;

    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
    bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }
};

}  // namespace engine::ui
