#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/EventData.h"

namespace engine::ui {

class BaseInputModule;

// Keeps the selected object and runs the input modules on its object: each frame every module
// updates, the current one is swapped when it is no longer supported or another wants to be
// active, and the current one processes input.
class EventSystem : public Component {
public:
    static constexpr int executionOrder = -900;
    static void Describe(Fields<EventSystem>& f);

    // The first enabled event system.
    static EventSystem* Current();
    // How many event systems are enabled.
    static size_t EnabledCount();

    Ref<SceneObject> firstSelectedGameObject;
    bool sendNavigationEvents = true;
    int pixelDragThreshold = 10;

    SceneObject* CurrentSelectedGameObject() const { return selected.Get(); }
    // Deselect goes to the old object, then select to the new one.
    void SetSelectedGameObject(SceneObject* object);
    void SetSelectedGameObject(SceneObject* object, BaseEventData& data);
    bool AlreadySelecting() const { return selecting; }

    BaseInputModule* CurrentInputModule() const { return currentModule; }
    bool IsFocused() const;

    // Every raycaster's hits for the pointer, topmost first.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results);
    bool IsPointerOverGameObject(int pointerId = -1) const;

    // Runs the modules once (the frame's update does this; tests may call it).
    void Tick();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Ref<SceneObject> selected;
    bool selecting = false;
    BaseInputModule* currentModule = nullptr;
    int64_t tickedFrame = -1;
    std::vector<BaseInputModule*> modules;  // the tick's enabled modules (kept: no allocation a frame)
};

}  // namespace engine::ui
