/*
 * Turns touches, the mouse and controller axes into UI events. Process runs the frame: the
 * selected object gets its update event, then a move, then submit or cancel if no move was used;
 * pointers come last, and the mouse is read only when there are no touches. Moves are paced by
 * three shared fields (time, direction and count of the last moves), which
 * SendMoveEventToSelectedObject and TreatHeldDirectionAsMoved both write. Pointer records live in
 * the base class under their ids, and a touch's record is dropped here when the finger lifts.
 */
#include "ui/TavrelStandaloneInputModule.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "engine/input/Screen.h"
#include "engine/time/Time.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"

namespace vg {

using engine::ui::EventSystem;
using engine::ui::ExecuteEvents;

ENGINE_REGISTER_COMPONENT(TavrelStandaloneInputModule, "TavrelStandaloneInputModule");

namespace {
// The engine's "approximately zero": below a millionth of the value or eight smallest floats.
bool ApproximatelyZero(float v) {
    // The relative term is a millionth of the value itself, so the tiny floor decides: 0 passes,
    // while 0.001 fails against 1e-9.
    return std::abs(v) < std::max(1e-6f * std::abs(v), std::numeric_limits<float>::denorm_min() * 8);
}
float DeadZoned(float v, float deadZone) { return std::abs(v) < deadZone ? 0.0f : v; }
float Sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }
}  // namespace

// State that code sets at run time, such as the key pad, the direction hooks and the mouse switch,
// is not listed here.
void TavrelStandaloneInputModule::Describe(engine::Fields<TavrelStandaloneInputModule>& f) {
    f.Field("m_HorizontalAxis", &TavrelStandaloneInputModule::m_HorizontalAxis);
    f.Field("m_HorizontalAxis2", &TavrelStandaloneInputModule::m_HorizontalAxis2);
    f.Field("m_VerticalAxis", &TavrelStandaloneInputModule::m_VerticalAxis);
    f.Field("m_VerticalAxis2", &TavrelStandaloneInputModule::m_VerticalAxis2);
    f.Field("verticalAxisInvert", &TavrelStandaloneInputModule::verticalAxisInvert);
    f.Field("verticalAxis2Invert", &TavrelStandaloneInputModule::verticalAxis2Invert);
    f.Field("m_SubmitButton", &TavrelStandaloneInputModule::m_SubmitButton);
    f.Field("m_SubmitButton_KC", &TavrelStandaloneInputModule::m_SubmitButton_KC);
    f.Field("m_CancelButton", &TavrelStandaloneInputModule::m_CancelButton);
    f.Field("m_InputActionsPerSecond", &TavrelStandaloneInputModule::m_InputActionsPerSecond);
    f.Field("m_RepeatDelay", &TavrelStandaloneInputModule::m_RepeatDelay);
    f.Field("m_ForceModuleActive", &TavrelStandaloneInputModule::m_ForceModuleActive);
    f.Field("dragThresholdScaleDpi", &TavrelStandaloneInputModule::dragThresholdScaleDpi);
    f.Field("DEADZONE", &TavrelStandaloneInputModule::DEADZONE);
}

TavrelStandaloneInputModule::TavrelStandaloneInputModule() { current = engine::Ref<TavrelStandaloneInputModule>(this); }

void TavrelStandaloneInputModule::Start() {
    EventSystem* es = GetEventSystem();
    float dpi = engine::Screen::Dpi();
    if (!es || dpi <= 0 || dragThresholdScaleDpi <= 0) return;
    // A threshold of 10 at 320 dpi and a base of 160 becomes 20. At 96 dpi it would be 6, so the
    // max below keeps 10: the threshold can grow but not shrink.
    int scaled = static_cast<int>(static_cast<float>(es->pixelDragThreshold) * dpi / dragThresholdScaleDpi);
    es->pixelDragThreshold = std::max(es->pixelDragThreshold, scaled);
}

// True means input is to be ignored. Without an event system it returns false, so callers still
// have to test the pointer themselves.
bool TavrelStandaloneInputModule::FocusGate() const {
    // Our builds run on desktop systems, where a window without focus gets no UI input.
    EventSystem* es = GetEventSystem();
    return es && !es->IsFocused();
}

bool TavrelStandaloneInputModule::IsModuleSupported() const {
    return m_ForceModuleActive || GetInput().MousePresent() || GetInput().TouchSupported();
}

bool TavrelStandaloneInputModule::ShouldActivateModule() const {
    if (!BaseInputModule::ShouldActivateModule()) return false;
    if (m_ForceModuleActive) return true;
    const engine::ui::InputSource& in = GetInput();
    // The raw value is tested without DEADZONE, so a deflection of 0.1 is enough to ask for
    // activation although it would not cause a move.
    for (const std::string* axis : {&m_HorizontalAxis, &m_VerticalAxis, &m_HorizontalAxis2, &m_VerticalAxis2})
        if (!axis->empty() && !ApproximatelyZero(in.GetAxisRaw(*axis))) return true;
    return false;
}

void TavrelStandaloneInputModule::ActivateModule() {
    if (FocusGate()) return;
    EventSystem* es = GetEventSystem();
    if (!es) return;
    // A selection that already exists is kept; the event system's first object is only the
    // fallback. If both are null, the call below sets an empty selection.
    engine::SceneObject* toSelect = es->CurrentSelectedGameObject();
    if (!toSelect) toSelect = es->firstSelectedGameObject.Get();
    es->SetSelectedGameObject(toSelect, GetBaseEventData());
}

void TavrelStandaloneInputModule::DeactivateModule() { ClearSelection(); }

void TavrelStandaloneInputModule::DisableMouse() {
    // The flag goes first, so that an exit handler that calls ProcessMouse finds the mouse already
    // off. The records dropped next include those of touches.
    bMouseDisabled = true;
    DeselectMouse();
}

void TavrelStandaloneInputModule::DeselectMouse() {
    // Copy the ids first: exit handlers may run code that touches the records.
    std::vector<int> ids;
    for (const auto& [id, data] : PointerData()) ids.push_back(id);
    for (int id : ids) {
        bool created;
        // Passing false asks for an existing record only, so an id whose record an earlier exit
        // handler removed is skipped instead of being made anew.
        if (auto* data = GetPointerData(id, false, created)) HandlePointerExitAndEnter(*data, nullptr);
    }
    // Records go in a second pass, once every pointer has sent its exits.
    for (int id : ids) RemovePointerData(id);
    focused.Reset();
}

void TavrelStandaloneInputModule::HighlightSelected() {
    EventSystem* es = GetEventSystem();
    engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected) return;
    // A separate event object is used, so the used flag of the module's shared data stays as it
    // was. The selection itself does not change.
    engine::ui::BaseEventData data(es);
    ExecuteEvents::Execute<engine::ui::ISelectHandler, engine::ui::BaseEventData>(selected, data,
                                                                                  &engine::ui::ISelectHandler::OnSelect);
}

void TavrelStandaloneInputModule::Process() {
    if (FocusGate()) return;
    EventSystem* es = GetEventSystem();
    if (!es) return;
    bool used = SendUpdateEventToSelectedObject();
    if (es->sendNavigationEvents && !used) {
        // Submit is also tried when a direction is held but its repeat is not yet due, or when no
        // handler used the move, because both return false.
        if (!SendMoveEventToSelectedObject()) SendSubmitEventToSelectedObject();
    }
    // The touch step runs first and its result decides: with one touch present the mouse is left
    // alone for this frame.
    if (!ProcessTouchEvents() && GetInput().MousePresent() && !bMouseDisabled) ProcessMouseEvent();
}

// Unlike Process, this does not look at window focus or at whether a mouse is present.
void TavrelStandaloneInputModule::ProcessMouse() {
    if (!bMouseDisabled) ProcessMouseEvent();
}

bool TavrelStandaloneInputModule::SendUpdateEventToSelectedObject() {
    EventSystem* es = GetEventSystem();
    engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected) return false;
    engine::ui::BaseEventData& data = GetBaseEventData();
    ExecuteEvents::Execute<engine::ui::IUpdateSelectedHandler, engine::ui::BaseEventData>(
        selected, data, &engine::ui::IUpdateSelectedHandler::OnUpdateSelected);
    // A handler that marks the event used, as a text field taking keys might, keeps Process from
    // sending move, submit or cancel this frame.
    return data.used;
}

glm::vec2 TavrelStandaloneInputModule::GetRawMoveVector() const {
    const engine::ui::InputSource& in = GetInput();
    auto read = [&](const std::string& name) { return name.empty() ? 0.0f : in.GetAxisRaw(name); };
    glm::vec2 a{read(m_HorizontalAxis), read(m_VerticalAxis)};
    // Inversion comes before the hook, so the hook sees the corrected y, and the dead zone then
    // applies to whatever the hook returns.
    if (verticalAxisInvert) a.y = -a.y;
    if (axis1Logic) a = axis1Logic(a);
    glm::vec2 b{read(m_HorizontalAxis2), read(m_VerticalAxis2)};
    if (verticalAxis2Invert) b.y = -b.y;
    if (axis2Logic) b = axis2Logic(b);
    // Each pair's dead zone first, so that two small deflections never add up to a move.
    glm::vec2 move{Sign(DeadZoned(a.x, DEADZONE) + DeadZoned(b.x, DEADZONE)),
                   Sign(DeadZoned(a.y, DEADZONE) + DeadZoned(b.y, DEADZONE))};
    // A list with fewer than four keys is ignored. A key replaces only its own component, and if
    // opposite keys go down in one frame, right wins over left and down over up. GetKeyDown holds
    // for a single frame, so a held pad key does not repeat.
    if (m_navigationPad && m_navigationPad->size() >= 4) {
        const auto& pad = *m_navigationPad;
        if (in.GetKeyDown(pad[3])) move.x = 1;
        else if (in.GetKeyDown(pad[2])) move.x = -1;
        if (in.GetKeyDown(pad[1])) move.y = -1;
        else if (in.GetKeyDown(pad[0])) move.y = 1;
    }
    return move;
}

// Writes the state a first move would have left, without sending an event. Called at 10.0 s with a
// delay of 0.5, it holds back timed moves in a similar direction until after 10.5 s. If nothing is
// held, the state stays untouched.
void TavrelStandaloneInputModule::TreatHeldDirectionAsMoved() {
    glm::vec2 m = GetRawMoveVector();
    if (ApproximatelyZero(m.x) && ApproximatelyZero(m.y)) return;
    m_PrevActionTime = engine::Time::unscaledTime;
    m_LastMoveVector = m;
    m_ConsecutiveMoveCount = 1;
}

bool TavrelStandaloneInputModule::SendMoveEventToSelectedObject() {
    double time = engine::Time::unscaledTime;
    glm::vec2 m = GetRawMoveVector();
    if (ApproximatelyZero(m.x) && ApproximatelyZero(m.y)) {
        // Letting go ends the run, so the next press counts as a first move and does not wait for
        // the repeat delay.
        m_ConsecutiveMoveCount = 0;
        return false;
    }
    const engine::ui::InputSource& in = GetInput();
    bool allowed = false;
    // An axis that went down in this frame skips the timer, so quick separate taps are not
    // swallowed.
    for (const std::string* axis : {&m_HorizontalAxis, &m_VerticalAxis, &m_HorizontalAxis2, &m_VerticalAxis2})
        if (!axis->empty() && in.GetButtonDown(*axis)) allowed = true;
    // Directions are similar when less than 90 degrees apart: right and right-up give 1, right and
    // up give 0, right and left give -1.
    bool similar = glm::dot(m, m_LastMoveVector) > 0;
    if (!allowed) {
        // The first repeat waits m_RepeatDelay and later ones 1 / m_InputActionsPerSecond. With
        // 0.5 and 10, a move at 2.0 s is followed by one just after 2.5 s, then by one about every
        // 0.1 s.
        double wait = similar && m_ConsecutiveMoveCount == 1 ? m_RepeatDelay : 1.0 / m_InputActionsPerSecond;
        allowed = time > m_PrevActionTime + wait;
    }
    if (!allowed) return false;
    engine::ui::AxisEventData& data = GetAxisEventData(m.x, m.y, 0.6f);
    if (data.moveDir == engine::ui::MoveDirection::None) {
        m_ConsecutiveMoveCount = 0;
        return data.used;
    }
    EventSystem* es = GetEventSystem();
    ExecuteEvents::Execute<engine::ui::IMoveHandler, engine::ui::AxisEventData>(
        es ? es->CurrentSelectedGameObject() : nullptr, data, &engine::ui::IMoveHandler::OnMove);
    // The pacing state is written whether or not a handler used the event. A turn to a direction
    // that is not similar starts again at 1, so its first repeat waits the long delay.
    m_ConsecutiveMoveCount = similar ? m_ConsecutiveMoveCount + 1 : 1;
    m_PrevActionTime = time;
    m_LastMoveVector = m;
    return data.used;
}

// Submit and cancel can both go out in one frame. They share one event object and go to the object
// selected on entry, even if the submit handler changes the selection.
bool TavrelStandaloneInputModule::SendSubmitEventToSelectedObject() {
    EventSystem* es = GetEventSystem();
    engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected) return false;
    engine::ui::BaseEventData& data = GetBaseEventData();
    const engine::ui::InputSource& in = GetInput();
    using engine::ui::BaseEventData;
    if (!m_SubmitButton.empty() && in.GetButtonDown(m_SubmitButton))
        ExecuteEvents::Execute<engine::ui::ISubmitHandler, BaseEventData>(selected, data, &engine::ui::ISubmitHandler::OnSubmit);
    if (!m_CancelButton.empty() && in.GetButtonDown(m_CancelButton))
        ExecuteEvents::Execute<engine::ui::ICancelHandler, BaseEventData>(selected, data, &engine::ui::ICancelHandler::OnCancel);
    // The key code counts only when no submit name is set, so one press cannot submit through both
    // routes.
    if (m_SubmitButton.empty() && m_SubmitButton_KC != engine::KeyCode::None && in.GetKeyDown(m_SubmitButton_KC))
        ExecuteEvents::Execute<engine::ui::ISubmitHandler, BaseEventData>(selected, data, &engine::ui::ISubmitHandler::OnSubmit);
    return data.used;
}

void TavrelStandaloneInputModule::ClearAfterRelease() {
    if (EventSystem* es = GetEventSystem()) es->SetSelectedGameObject(nullptr, GetBaseEventData());
}

bool TavrelStandaloneInputModule::ProcessTouchEvents() {
    const engine::ui::InputSource& in = GetInput();
    int count = in.TouchCount();
    for (int i = 0; i < count; ++i) {
        engine::Touch touch = in.GetTouch(i);
        // Indirect touches send no pointer events but still count in the result, so they too keep
        // the mouse step from running.
        if (touch.type == engine::TouchType::Indirect) continue;
        bool pressed, released;
        engine::ui::PointerEventData& data = GetTouchPointerEventData(touch, pressed, released);
        ProcessTouchPress(data, pressed, released);
        // The press step has already dealt with the release, so a lifted finger gets no move or
        // drag. The id is read before the record goes, and data is not used after that.
        if (released) {
            RemovePointerData(data.pointerId);
            ClearAfterRelease();
        } else {
            ProcessMove(data);
            ProcessDrag(data);
        }
    }
    return count > 0;
}

void TavrelStandaloneInputModule::ProcessMouseEvent() {
    MouseState state = GetMousePointerEventData();
    // Taken before any handler runs, so FocusedObject gives what the raycast hit at the start of
    // this step.
    focused = engine::Ref<engine::SceneObject>(state.buttons[0].data->pointerCurrentRaycast.gameObject.Get());
    ProcessMousePress(state.buttons[0]);
    // The selection is cleared after the press step, so release and click handlers still see it.
    if (state.buttons[0].released) ClearAfterRelease();
    ProcessMove(*state.buttons[0].data);
    ProcessDrag(*state.buttons[0].data);
    // The other two buttons press and drag, but hovering is tracked through the first button's
    // pointer alone; a move step for each would repeat the enter and exit work.
    for (int b = 1; b < 3; ++b) {
        ProcessMousePress(state.buttons[b]);
        if (state.buttons[b].released) ClearAfterRelease();
        ProcessDrag(*state.buttons[b].data);
    }
    ProcessScroll(*state.buttons[0].data);
}

std::string TavrelStandaloneInputModule::ToString() const {
    std::ostringstream out;
    out << "TavrelStandaloneInputModule pointers=" << PointerData().size() << " mouse=" << (bMouseDisabled ? "off" : "on")
        << " axes=" << m_HorizontalAxis << "," << m_VerticalAxis << "," << m_HorizontalAxis2 << "," << m_VerticalAxis2;
    return out.str();
}

}  // namespace vg
