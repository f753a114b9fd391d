/*
 * Delivers UI events to components by interface: a component takes part by deriving from a handler
 * struct, and ExecuteEvents finds it with dynamic_cast. Execute sends to one object, while
 * ExecuteHierarchy first climbs from the target through GetEventHandler, with CanHandle as the
 * test at each level, and then sends to the single object found. Handlers run synchronously,
 * inside the call that sends the event.
 */
#pragma once

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventData.h"

namespace engine::ui {

// Components receive UI events by implementing these.
struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
struct IInitializePotentialDragHandler { virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
struct IDropHandler { virtual ~IDropHandler() = default; virtual void OnDrop(PointerEventData&) = 0; };
struct IScrollHandler { virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData&) = 0; };
struct IUpdateSelectedHandler { virtual ~IUpdateSelectedHandler() = default; virtual void OnUpdateSelected(BaseEventData&) = 0; };
struct ISelectHandler { virtual ~ISelectHandler() = default; virtual void OnSelect(BaseEventData&) = 0; };
struct IDeselectHandler { virtual ~IDeselectHandler() = default; virtual void OnDeselect(BaseEventData&) = 0; };
struct IMoveHandler { virtual ~IMoveHandler() = default; virtual void OnMove(AxisEventData&) = 0; };
struct ISubmitHandler { virtual ~ISubmitHandler() = default; virtual void OnSubmit(BaseEventData&) = 0; };
struct ICancelHandler { virtual ~ICancelHandler() = default; virtual void OnCancel(BaseEventData&) = 0; };

// Sends an event to the active and enabled components of one object that handle it.
struct ExecuteEvents {
    // True means that a handler was found, not that it succeeded: it is also the answer when a
    // handler threw or when the loop stopped early.
    template <class Handler, class Data>
    static bool Execute(SceneObject* target, Data& data, void (Handler::*fn)(Data&)) {
        if (!target) return false;
        // The handlers are gathered before the first call, so a handler that adds a component to
        // the object does not disturb the walk over Components(); the new component misses this
        // event.
        std::vector<Handler*> handlers;
        for (const auto& c : target->Components()) {
            if (!c->IsActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<Handler*>(c.get())) handlers.push_back(h);
        }
        // The raw target pointer cannot tell that its object is gone; the Ref can, and it is asked
        // again before each handler.
        Ref<SceneObject> alive(target);
        for (Handler* h : handlers) {
            if (!alive.Get()) break;  // a handler destroyed the object
            try {
                (h->*fn)(data);
            } catch (...) {
                // An exception ends only the handler that threw it; it is reported here and the
                // remaining handlers still get the event.
                ReportException(std::current_exception(), "UI event handler");
            }
        }
        return !handlers.empty();
    }

    template <class Handler>
    static bool CanHandle(const SceneObject* target) {
        if (!target || !target->ActiveInHierarchy()) return false;
        for (const auto& c : target->Components())
            if (c->IsActiveAndEnabled() && dynamic_cast<Handler*>(c.get())) return true;
        return false;
    }

    // The object itself or its nearest parent with a handler.
    template <class Handler>
    static SceneObject* GetEventHandler(SceneObject* target) {
        for (SceneObject* o = target; o; o = o->Parent())
            if (CanHandle<Handler>(o)) return o;
        return nullptr;
    }

    // Up the hierarchy to the first handler; answers the object that handled it.
    template <class Handler, class Data>
    static SceneObject* ExecuteHierarchy(SceneObject* target, Data& data, void (Handler::*fn)(Data&)) {
        SceneObject* h = GetEventHandler<Handler>(target);
        // The event stops at this object: parents further up are not told, even if they have a
        // handler too. Null comes back when nobody in the chain handles it.
        if (h) Execute<Handler>(h, data, fn);
        return h;
    }
};

}  // namespace engine::ui
