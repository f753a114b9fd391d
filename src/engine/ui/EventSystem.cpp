/*
 * Keeps the enabled event systems in one shared list, in the order they were enabled, and lets
 * only the front one tick. A tick brings layout up to date, updates the owner's enabled modules,
 * settles which of them is current and then lets that one process input. Selection changes go out
 * through ExecuteEvents, and the hits of all enabled raycasters are merged into one sorted list.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/scene/RefFields.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/InputModule.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(EventSystem, "EventSystem");

namespace {
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> all;
    return all;
}
}  // namespace

SceneObject* BaseEventData::SelectedObject() const { return eventSystem ? eventSystem->CurrentSelectedGameObject() : nullptr; }

MoveDirection AxisEventData::DirectionOf(glm::vec2 v, float deadZone) {
    if (v.x * v.x + v.y * v.y < deadZone * deadZone) return MoveDirection::None;
    // The longer axis wins and a tie goes to the vertical one: (0.5, 0.5) gives Up, (0.6, -0.5)
    // gives Right.
    if (std::abs(v.x) > std::abs(v.y)) return v.x > 0 ? MoveDirection::Right : MoveDirection::Left;
    return v.y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

void EventSystem::Describe(Fields<EventSystem>& f) {
    f.Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject);
    f.Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);
    f.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
}

EventSystem* EventSystem::Current() { return Systems().empty() ? nullptr : Systems().front(); }
size_t EventSystem::EnabledCount() { return Systems().size(); }

void EventSystem::OnEnable() {
    Systems().push_back(this);
    CanvasUpdate::EnsureSystem();
}

void EventSystem::OnDisable() {
    // The module is told to deactivate while it is still current; the list entry goes last, and
    // with it the next system in line becomes Current().
    if (currentModule) {
        currentModule->DeactivateModule();
        currentModule = nullptr;
    }
    std::erase(Systems(), this);
}

bool EventSystem::IsFocused() const { return Input::ApplicationFocused(); }

void EventSystem::SetSelectedGameObject(SceneObject* object) {
    BaseEventData data(this);
    SetSelectedGameObject(object, data);
}

void EventSystem::SetSelectedGameObject(SceneObject* object, BaseEventData& data) {
    // Set while the deselect and select handlers run. A handler that tries to change the selection
    // from inside them is logged and ignored, so the two events of one change are not interleaved
    // with another's.
    if (selecting) {
        LogError("SetSelectedGameObject while already selecting: " + (object ? object->Name() : std::string("nothing")));
        return;
    }
    if (object == selected.Get()) return;
    selecting = true;
    SceneObject* old = selected.Get();
    ExecuteEvents::Execute<IDeselectHandler, BaseEventData>(old, data, &IDeselectHandler::OnDeselect);
    // Deselect handlers still see the old object as selected, select handlers already see the new
    // one.
    selected = Ref<SceneObject>(object);
    ExecuteEvents::Execute<ISelectHandler, BaseEventData>(object, data, &ISelectHandler::OnSelect);
    selecting = false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) {
    results.clear();
    for (BaseRaycaster* r : BaseRaycaster::All()) {
        if (r->IsActiveAndEnabled()) r->Raycast(data, results);
    }
    // Order is module priority, then canvas order, then depth, each highest first. The stable sort
    // keeps hits that tie on all three in the order the raycasters reported them.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        int pa = a.module ? a.module->SortOrderPriority() : 0, pb = b.module ? b.module->SortOrderPriority() : 0;
        if (pa != pb) return pa > pb;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
    for (size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    return currentModule && currentModule->IsPointerOverGameObject(pointerId);
}

void EventSystem::Update() { Tick(); }

void EventSystem::Tick() {
    // The frame check lets Update and a direct call share a frame: whichever comes second does
    // nothing.
    if (Current() != this || tickedFrame == Time::frameCount) return;
    tickedFrame = Time::frameCount;
    CanvasUpdate::RunLayout();
    modules.clear();
    Owner().GetComponents(modules);
    std::erase_if(modules, [](BaseInputModule* m) { return !m->IsActiveAndEnabled(); });
    for (auto* m : modules) m->UpdateModule();
    auto change = [&](BaseInputModule* next) {
        if (next == currentModule) return;
        if (currentModule) currentModule->DeactivateModule();
        currentModule = next;
        if (next) next->ActivateModule();
    };
    if (currentModule && (std::find(modules.begin(), modules.end(), currentModule) == modules.end() ||
                          !currentModule->IsModuleSupported())) {
        change(nullptr);
    }
    bool changed = false;
    // The first module in component order that is supported and asks to be active wins, even over
    // a current module that comes later. When none asks, the current one stays.
    for (auto* m : modules) {
        if (m->IsModuleSupported() && m->ShouldActivateModule()) {
            if (currentModule != m) {
                change(m);
                changed = true;
            }
            break;
        }
    }
    // With nothing current and nobody asking, the first supported module is taken, so that input
    // has a receiver.
    if (!currentModule) {
        for (auto* m : modules) {
            if (m->IsModuleSupported()) {
                change(m);
                changed = true;
                break;
            }
        }
    }
    // A module that was switched in during this tick only gets activated; it processes input from
    // the next tick on.
    if (!changed && currentModule) currentModule->Process();
}

}  // namespace engine::ui
