/*
 * Turns mouse, touch and navigation input into calls on the event handlers of scene objects.
 * Process first offers the selected object its update, move and submit events, then handles
 * touches, or the mouse when there are no touches. Each pointer id keeps one event data object
 * between frames, holding what it hovers, has pressed and is dragging. A pointer is refreshed with
 * a new raycast and then goes through press or release, hover and drag in that order, since the
 * drag step relies on targets the press has set.
 */
#include "engine/ui/InputModule.h"

#include <algorithm>
#include <cmath>

#include "engine/time/Time.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(StandaloneInputModule, "StandaloneInputModule");

namespace {
InputSource& DefaultSource() {
    static InputSource source;
    return source;
}
bool Approximately(float v) { return std::abs(v) < 1e-6f; }

// Climbs from both objects and returns the closest shared ancestor, which can be one of the two
// themselves. Null means that an argument was null or that the objects lie in separate trees.
SceneObject* FindCommonRoot(SceneObject* a, SceneObject* b) {
    if (!a || !b) return nullptr;
    for (SceneObject* x = a; x; x = x->Parent())
        for (SceneObject* y = b; y; y = y->Parent())
            if (x == y) return x;
    return nullptr;
}
}  // namespace

// ---- BaseInputModule ----

InputSource& BaseInputModule::GetInput() const { return inputOverride ? *inputOverride : DefaultSource(); }
// The event system is looked up on the module's own object. It can be null, and callers that need
// it have to check.
EventSystem* BaseInputModule::GetEventSystem() const { return GetComponent<EventSystem>(); }
void BaseInputModule::OnEnable() {}
void BaseInputModule::OnDisable() {}

// Takes the first valid hit and compares nothing, so the order of the list alone decides what the
// pointer touches.
RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& results) {
    for (const auto& r : results)
        if (r.IsValid()) return r;
    return {};
}

// One object is reused for all move events, so the returned reference is good only until the next
// call rewrites it.
AxisEventData& BaseInputModule::GetAxisEventData(float x, float y, float deadZone) {
    if (!axisEventData) axisEventData = std::make_unique<AxisEventData>(GetEventSystem());
    axisEventData->Reset();
    axisEventData->eventSystem = GetEventSystem();
    axisEventData->moveVector = {x, y};
    axisEventData->moveDir = AxisEventData::DirectionOf({x, y}, deadZone);
    return *axisEventData;
}

BaseEventData& BaseInputModule::GetBaseEventData() {
    if (!baseEventData) baseEventData = std::make_unique<BaseEventData>(GetEventSystem());
    baseEventData->Reset();
    baseEventData->eventSystem = GetEventSystem();
    return *baseEventData;
}

// Tells objects when the pointer leaves or enters them, ancestors included. `hovered` lists the
// objects that have been entered, and `pointerEnter` is the innermost of them.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter) {
    // Covers both a pointer that now rests on nothing and a remembered object that no longer
    // exists. In the second case there is no chain left to climb, so the exits come from the list.
    if (!newEnter || !data.pointerEnter.Get()) {
        // The loop runs over a copy, so a handler that changes the hover list can't disturb it.
        auto hovered = data.hovered;
        for (auto& h : hovered)
            ExecuteEvents::Execute<IPointerExitHandler, PointerEventData>(h.Get(), data, &IPointerExitHandler::OnPointerExit);
        data.hovered.clear();
        if (!newEnter) {
            data.pointerEnter.Reset();
            return;
        }
    }
    if (data.pointerEnter.Get() == newEnter) return;
    // Ancestors shared by the old and new object get neither event. Going from one button to its
    // neighbour in a panel, the first button exits and the second enters, while the panel stays
    // hovered.
    SceneObject* commonRoot = FindCommonRoot(data.pointerEnter.Get(), newEnter);
    if (SceneObject* old = data.pointerEnter.Get()) {
        for (SceneObject* t = old; t && t != commonRoot; t = t->Parent()) {
            ExecuteEvents::Execute<IPointerExitHandler, PointerEventData>(t, data, &IPointerExitHandler::OnPointerExit);
            // Entries whose object is gone are dropped in the same pass.
            std::erase_if(data.hovered, [t](const Ref<SceneObject>& r) { return r.Get() == t || !r.Get(); });
        }
    }
    // Set before the enter calls, so the handlers already see the new object in the event data.
    data.pointerEnter = Ref<SceneObject>(newEnter);
    for (SceneObject* t = newEnter; t && t != commonRoot; t = t->Parent()) {
        ExecuteEvents::Execute<IPointerEnterHandler, PointerEventData>(t, data, &IPointerEnterHandler::OnPointerEnter);
        data.hovered.push_back(Ref<SceneObject>(t));
    }
}

// ---- PointerInputModule ----

bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
    // Answers from the last hover state. A lifted finger has no entry any more and so gives false.
    auto it = pointerData.find(pointerId);
    return it != pointerData.end() && it->second->pointerEnter.Get();
}

// Finds or makes the data for a pointer. The map holds pointers to it, so the result stays put
// while other ids are added, until RemovePointerData or ClearSelection deletes it. `created` warns
// the caller that there is no earlier position to measure from.
PointerEventData* PointerInputModule::GetPointerData(int id, bool create, bool& created) {
    created = false;
    auto it = pointerData.find(id);
    if (it != pointerData.end()) return it->second.get();
    if (!create) return nullptr;
    auto data = std::make_unique<PointerEventData>(GetEventSystem());
    data->pointerId = id;
    // Touch data is deleted at each lift, so the last press is brought back from here; otherwise a
    // double tap would count as two single ones.
    if (auto last = lastPresses.find(id); last != lastPresses.end()) {
        data->lastPress = last->second.object;
        data->clickTime = last->second.time;
        data->clickCount = last->second.count;
    }
    created = true;
    return pointerData.emplace(id, std::move(data)).first->second.get();
}

// Saves the click history before erasing. References to this pointer's data are dead afterwards.
void PointerInputModule::RemovePointerData(int id) {
    auto it = pointerData.find(id);
    if (it == pointerData.end()) return;
    lastPresses[id] = {it->second->lastPress, it->second->clickTime, it->second->clickCount};
    pointerData.erase(it);
}

PointerEventData& PointerInputModule::GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released) {
    bool created;
    PointerEventData& data = *GetPointerData(touch.fingerId, true, created);
    data.Reset();
    data.eventSystem = GetEventSystem();
    // A finger without stored data counts as pressed even when its phase isn't Began, so its later
    // release has a press to match.
    pressed = created || touch.phase == TouchPhase::Began;
    released = touch.phase == TouchPhase::Cancelled || touch.phase == TouchPhase::Ended;
    if (created) data.position = touch.position;
    // Must come before the stored position is overwritten. A finger going from (10, 10) to (13,
    // 14) gives (3, 4).
    data.delta = pressed ? glm::vec2(0) : touch.position - data.position;
    data.position = touch.position;
    data.button = PointerEventData::InputButton::Left;
    data.scrollDelta = {0, 0};
    // A cancelled touch is given no object under it, so the release that follows has no place to
    // click or drop.
    if (touch.phase == TouchPhase::Cancelled) {
        data.pointerCurrentRaycast.Clear();
    } else if (EventSystem* es = GetEventSystem()) {
        es->RaycastAll(data, raycastResultCache);
        data.pointerCurrentRaycast = FindFirstRaycast(raycastResultCache);
        raycastResultCache.clear();
    }
    return data;
}

// Refreshes the data of three buttons from a single raycast. The left button's data leads and the
// other two copy its position, movement and hit.
PointerInputModule::MouseState PointerInputModule::GetMousePointerEventData() {
    InputSource& in = GetInput();
    MouseState state;
    const int ids[3] = {kMouseLeftId, kMouseRightId, kMouseMiddleId};
    bool created;
    PointerEventData& left = *GetPointerData(kMouseLeftId, true, created);
    left.Reset();
    left.eventSystem = GetEventSystem();
    glm::vec2 pos = in.MousePosition();
    // On first use this makes the movement zero instead of a jump from the default position.
    if (created) left.position = pos;
    left.delta = pos - left.position;
    left.position = pos;
    left.scrollDelta = in.MouseScrollDelta();
    left.button = PointerEventData::InputButton::Left;
    if (EventSystem* es = GetEventSystem()) {
        es->RaycastAll(left, raycastResultCache);
        left.pointerCurrentRaycast = FindFirstRaycast(raycastResultCache);
        raycastResultCache.clear();
    }
    for (int b = 0; b < 3; ++b) {
        PointerEventData* d = &left;
        if (b > 0) {
            d = GetPointerData(ids[b], true, created);
            d->Reset();
            d->eventSystem = GetEventSystem();
            d->position = left.position;
            d->delta = left.delta;
            // Only the left button's data carries the wheel, and ProcessScroll is given just that
            // one.
            d->scrollDelta = {0, 0};
            d->pointerCurrentRaycast = left.pointerCurrentRaycast;
            // The index also selects the id and the button queried from the input source, so
            // `ids`, the enum and the source must agree on left, right, middle.
            d->button = static_cast<PointerEventData::InputButton>(b);
        }
        state.buttons[b] = {d, in.GetMouseButtonDown(b), in.GetMouseButtonUp(b)};
    }
    return state;
}

// Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 100 against 100
// and starts the drag.
bool PointerInputModule::ShouldStartDrag(glm::vec2 pressPos, glm::vec2 currentPos, float threshold, bool useDragThreshold) {
    if (!useDragThreshold) return true;
    glm::vec2 d = pressPos - currentPos;
    return d.x * d.x + d.y * d.y >= threshold * threshold;
}

// Clears the selection when the press lands outside the selected object. A press on a child whose
// select handler is the selected object leaves it alone. Nothing new is selected here.
void PointerInputModule::DeselectIfSelectionChanged(SceneObject* current, BaseEventData& data) {
    EventSystem* es = GetEventSystem();
    if (!es) return;
    SceneObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(current);
    if (selectHandler != es->CurrentSelectedGameObject()) es->SetSelectedGameObject(nullptr, data);
}

// Hovered objects get their exit calls while the pointer data still exists; after that the data
// and the selection are dropped. Data references taken before this call are dead.
void PointerInputModule::ClearSelection() {
    EventSystem* es = GetEventSystem();
    for (auto& [id, data] : pointerData) HandlePointerExitAndEnter(*data, nullptr);
    pointerData.clear();
    if (es) es->SetSelectedGameObject(nullptr, GetBaseEventData());
}

// Starts a press: resets the click and drag state, notifies the object under the pointer and
// records the targets that Release and ProcessDrag use later.
void PointerInputModule::Press(PointerEventData& data, SceneObject* current) {
    data.eligibleForClick = true;
    data.delta = {0, 0};
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    // Runs before the pointer down call, so a handler that selects its object on press doesn't
    // lose that selection again.
    DeselectIfSelectionChanged(current, data);
    // A touch has had no chance to hover before, so it enters the object here, ahead of the down
    // event.
    if (data.pointerEnter.Get() != current) HandlePointerExitAndEnter(data, current);
    SceneObject* newPressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler, PointerEventData>(current, data, &IPointerDownHandler::OnPointerDown);
    SceneObject* newClick = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    // An object that handles clicks but not pointer down still counts as pressed.
    if (!newPressed) newPressed = newClick;
    double time = Time::unscaledTime;
    // Reads the previous press target and time, so both must be updated after this. A second press
    // on the same object 0.2 seconds later counts 2; after 0.4 seconds it starts again at 1.
    if (newPressed && newPressed == data.lastPress.Get() && time - data.clickTime < 0.3) ++data.clickCount;
    else data.clickCount = 1;
    data.clickTime = time;
    data.pointerPress = Ref<SceneObject>(newPressed);
    data.rawPointerPress = Ref<SceneObject>(current);
    data.pointerClick = Ref<SceneObject>(newClick);
    data.lastPress = Ref<SceneObject>(newPressed);
    // Only a candidate so far: `dragging` stays false until ProcessDrag sees enough movement.
    data.pointerDrag = Ref<SceneObject>(ExecuteEvents::GetEventHandler<IDragHandler>(current));
    if (SceneObject* drag = data.pointerDrag.Get())
        ExecuteEvents::Execute<IInitializePotentialDragHandler, PointerEventData>(
            drag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

// Ends a press in a fixed order: up, click, drop, end of drag. The drop comes while the dragged
// object is still recorded, so its handler can read what was dropped.
void PointerInputModule::Release(PointerEventData& data, SceneObject* current) {
    ExecuteEvents::Execute<IPointerUpHandler, PointerEventData>(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
    SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    SceneObject* clickTarget = data.pointerClick.Get();
    // The click needs the same handler at press and release, so sliding off a button before
    // letting go cancels it.
    if (clickTarget && clickTarget == clickHandler && data.eligibleForClick) {
        ExecuteEvents::Execute<IPointerClickHandler, PointerEventData>(clickTarget, data, &IPointerClickHandler::OnPointerClick);
    }
    if (data.pointerDrag.Get() && data.dragging)
        ExecuteEvents::ExecuteHierarchy<IDropHandler, PointerEventData>(current, data, &IDropHandler::OnDrop);
    // Press targets are cleared before the end of drag call, whose handlers therefore no longer
    // see them; the drag target goes last because that call still needs it.
    data.eligibleForClick = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    data.pointerClick.Reset();
    if (data.pointerDrag.Get() && data.dragging)
        ExecuteEvents::Execute<IEndDragHandler, PointerEventData>(data.pointerDrag.Get(), data, &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag.Reset();
}

// A short tap can be pressed and released in the same frame, in which case both branches run,
// press first.
void PointerInputModule::ProcessTouchPress(PointerEventData& data, bool pressed, bool released) {
    SceneObject* current = data.pointerCurrentRaycast.gameObject.Get();
    if (pressed) Press(data, current);
    if (released) {
        Release(data, current);
        // A lifted finger hovers over nothing.
        HandlePointerExitAndEnter(data, nullptr);
    }
}

void PointerInputModule::ProcessMousePress(const ButtonState& state) {
    PointerEventData& data = *state.data;
    SceneObject* current = data.pointerCurrentRaycast.gameObject.Get();
    if (state.pressed) Press(data, current);
    if (state.released) {
        Release(data, current);
        // The mouse stays where it is after a release, so it goes on hovering over whatever is
        // there now.
        if (current != data.pointerEnter.Get()) HandlePointerExitAndEnter(data, current);
    }
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.Get());
}

// Moves a drag on, first starting it once the pointer is far enough from where it was pressed. The
// begin event and the first drag event go out in the same frame.
void PointerInputModule::ProcessDrag(PointerEventData& data) {
    if (!data.IsPointerMoving() || !data.pointerDrag.Get()) return;
    EventSystem* es = GetEventSystem();
    float threshold = es ? static_cast<float>(es->pixelDragThreshold) : 10.0f;
    if (!data.dragging && ShouldStartDrag(data.pressPosition, data.position, threshold, data.useDragThreshold)) {
        ExecuteEvents::Execute<IBeginDragHandler, PointerEventData>(data.pointerDrag.Get(), data, &IBeginDragHandler::OnBeginDrag);
        data.dragging = true;
    }
    if (data.dragging) {
        // When the drag belongs to another object than the press, such as a list around a button,
        // the pressed object gets its up event early and loses the click. If one object handles
        // both, a click can still follow the drag.
        if (data.pointerPress.Get() != data.pointerDrag.Get()) {
            ExecuteEvents::Execute<IPointerUpHandler, PointerEventData>(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
            data.eligibleForClick = false;
            data.pointerPress.Reset();
            data.rawPointerPress.Reset();
        }
        ExecuteEvents::Execute<IDragHandler, PointerEventData>(data.pointerDrag.Get(), data, &IDragHandler::OnDrag);
    }
}

// Sends the wheel to the object under the pointer, whatever is selected.
void PointerInputModule::ProcessScroll(PointerEventData& data) {
    if (Approximately(data.scrollDelta.x) && Approximately(data.scrollDelta.y)) return;
    SceneObject* current = data.pointerCurrentRaycast.gameObject.Get();
    ExecuteEvents::ExecuteHierarchy<IScrollHandler, PointerEventData>(current, data, &IScrollHandler::OnScroll);
}

// ---- StandaloneInputModule ----

void StandaloneInputModule::Describe(Fields<StandaloneInputModule>& f) {
    f.Field("horizontalAxis", &StandaloneInputModule::horizontalAxis);
    f.Field("verticalAxis", &StandaloneInputModule::verticalAxis);
    f.Field("submitButton", &StandaloneInputModule::submitButton);
    f.Field("cancelButton", &StandaloneInputModule::cancelButton);
    f.Field("inputActionsPerSecond", &StandaloneInputModule::inputActionsPerSecond);
    f.Field("repeatDelay", &StandaloneInputModule::repeatDelay);
    f.Field("forceModuleActive", &StandaloneInputModule::forceModuleActive);
}

// Keeps the two latest mouse positions so that ShouldActivateModule can tell whether the mouse has
// moved.
void StandaloneInputModule::UpdateModule() {
    lastMousePosition = mousePosition;
    mousePosition = GetInput().MousePosition();
}

bool StandaloneInputModule::IsModuleSupported() const {
    return forceModuleActive || GetInput().MousePresent() || GetInput().TouchSupported();
}

// Any sign of use is enough: a button, an axis away from zero, a mouse move or click, or a touch.
bool StandaloneInputModule::ShouldActivateModule() const {
    if (!BaseInputModule::ShouldActivateModule()) return false;
    const InputSource& in = GetInput();
    bool should = forceModuleActive || in.GetButtonDown(submitButton) || in.GetButtonDown(cancelButton) ||
                  !Approximately(in.GetAxisRaw(horizontalAxis)) || !Approximately(in.GetAxisRaw(verticalAxis)) ||
                  mousePosition != lastMousePosition || in.GetMouseButtonDown(0) || in.TouchCount() > 0;
    return should;
}

void StandaloneInputModule::ActivateModule() {
    EventSystem* es = GetEventSystem();
    // Making both positions equal means that no mouse movement is seen until the next update.
    mousePosition = lastMousePosition = GetInput().MousePosition();
    if (!es) return;
    SceneObject* toSelect = es->CurrentSelectedGameObject();
    // Keeps an existing selection and falls back to the configured first object only when there is
    // none.
    if (!toSelect) toSelect = es->firstSelectedGameObject.Get();
    es->SetSelectedGameObject(toSelect, GetBaseEventData());
}

void StandaloneInputModule::DeactivateModule() { ClearSelection(); }

// Nothing at all is handled without focus. The navigation steps run in order and stop at the first
// event marked as used, so one key press doesn't both edit and navigate.
void StandaloneInputModule::Process() {
    EventSystem* es = GetEventSystem();
    if (!es || !es->IsFocused()) return;
    bool used = SendUpdateEventToSelectedObject();
    if (es->sendNavigationEvents) {
        if (!used) used |= SendMoveEventToSelectedObject();
        if (!used) SendSubmitEventToSelectedObject();
    }
    // The touch step runs every time and its result decides about the mouse, so a frame with
    // touches handles no mouse buttons or wheel.
    if (!ProcessTouchEvents() && GetInput().MousePresent()) ProcessMouseEvent();
}

bool StandaloneInputModule::SendUpdateEventToSelectedObject() {
    EventSystem* es = GetEventSystem();
    SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected) return false;
    BaseEventData& data = GetBaseEventData();
    ExecuteEvents::Execute<IUpdateSelectedHandler, BaseEventData>(selected, data, &IUpdateSelectedHandler::OnUpdateSelected);
    return data.used;
}

// On the frame an axis button goes down, its value snaps to a full step. A smoothed axis that has
// only reached 0.2 counts as 1 and so clears the 0.6 dead zone at once.
glm::vec2 StandaloneInputModule::GetRawMoveVector() const {
    const InputSource& in = GetInput();
    glm::vec2 move{in.GetAxisRaw(horizontalAxis), in.GetAxisRaw(verticalAxis)};
    if (in.GetButtonDown(horizontalAxis)) move.x = move.x < 0 ? -1.0f : move.x > 0 ? 1.0f : 0.0f;
    if (in.GetButtonDown(verticalAxis)) move.y = move.y < 0 ? -1.0f : move.y > 0 ? 1.0f : 0.0f;
    return move;
}

// Sends a move event at a limited rate while a direction is held. With a delay of 0.5 and 10
// actions per second, a held key moves at 0, again just after 0.5 seconds, then about every 0.1.
bool StandaloneInputModule::SendMoveEventToSelectedObject() {
    double time = Time::unscaledTime;
    glm::vec2 movement = GetRawMoveVector();
    if (Approximately(movement.x) && Approximately(movement.y)) {
        // Letting go ends the series, so the next move counts as a first one again.
        consecutiveMoveCount = 0;
        return false;
    }
    const InputSource& in = GetInput();
    // A positive dot product means less than 90 degrees between this move and the last one sent.
    bool similar = glm::dot(movement, lastMoveVector) > 0;
    bool allow = in.GetButtonDown(horizontalAxis) || in.GetButtonDown(verticalAxis);
    if (!allow) {
        // The long delay applies only between the first and second move of a series; turning to
        // another direction waits just the normal interval.
        if (similar && consecutiveMoveCount == 1) allow = time > prevActionTime + repeatDelay;
        else allow = time > prevActionTime + 1.0 / inputActionsPerSecond;
    }
    if (!allow) return false;
    AxisEventData& data = GetAxisEventData(movement.x, movement.y, 0.6f);
    if (data.moveDir != MoveDirection::None) {
        EventSystem* es = GetEventSystem();
        ExecuteEvents::Execute<IMoveHandler, AxisEventData>(es ? es->CurrentSelectedGameObject() : nullptr, data,
                                                            &IMoveHandler::OnMove);
        // A new direction starts its own series, so the count becomes 1 and the long delay applies
        // to it again. The timing is recorded even when nothing is selected.
        if (!similar) consecutiveMoveCount = 0;
        ++consecutiveMoveCount;
        prevActionTime = time;
        lastMoveVector = movement;
    } else {
        consecutiveMoveCount = 0;
    }
    return data.used;
}

// Submit and cancel share one event data object, so the result tells whether either was used. Both
// are sent if both buttons went down in the same frame.
bool StandaloneInputModule::SendSubmitEventToSelectedObject() {
    EventSystem* es = GetEventSystem();
    SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected) return false;
    BaseEventData& data = GetBaseEventData();
    const InputSource& in = GetInput();
    if (in.GetButtonDown(submitButton))
        ExecuteEvents::Execute<ISubmitHandler, BaseEventData>(selected, data, &ISubmitHandler::OnSubmit);
    if (in.GetButtonDown(cancelButton))
        ExecuteEvents::Execute<ICancelHandler, BaseEventData>(selected, data, &ICancelHandler::OnCancel);
    return data.used;
}

// Takes each finger through its whole sequence before the next one. The result reports whether
// there were touches, including the indirect ones skipped in the loop.
bool StandaloneInputModule::ProcessTouchEvents() {
    const InputSource& in = GetInput();
    int count = in.TouchCount();
    for (int i = 0; i < count; ++i) {
        Touch touch = in.GetTouch(i);
        if (touch.type == TouchType::Indirect) continue;
        bool pressed, released;
        PointerEventData& data = GetTouchPointerEventData(touch, pressed, released);
        ProcessTouchPress(data, pressed, released);
        if (!released) {
            ProcessMove(data);
            ProcessDrag(data);
        } else {
            // Once lifted, the finger's state is dropped, so a later touch with the same id starts
            // as a new press. `data` is dead from here on.
            RemovePointerData(data.pointerId);
        }
    }
    return count > 0;
}

// The left button is handled completely before the others, and hover is updated between its press
// and its drag. The other buttons skip the separate hover step because they share the left one's
// position.
void StandaloneInputModule::ProcessMouseEvent() {
    MouseState state = GetMousePointerEventData();
    ProcessMousePress(state.buttons[0]);
    ProcessMove(*state.buttons[0].data);
    ProcessDrag(*state.buttons[0].data);
    for (int b = 1; b < 3; ++b) {
        ProcessMousePress(state.buttons[b]);
        ProcessDrag(*state.buttons[b].data);
    }
    ProcessScroll(*state.buttons[0].data);
}

}  // namespace engine::ui
