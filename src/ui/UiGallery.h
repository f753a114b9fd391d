#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

class DynamicDialog;
class TimedPopupDialog;
class TweenSet;
class UILayoutGroupTween;

// Drives the "UiGallery" scene: plays every toolkit piece in turn on a loop (the tween set, a
// coin flight, the layout tween, a dialog with three options, a timed popup, the tutorial
// highlight and the blocker), so each can be looked at at rest and mid-animation.
class UiGallery : public engine::Component {
public:
    static void Describe(engine::Fields<UiGallery>& f);
    UiGallery();
    ~UiGallery() override;

    engine::Ref<engine::SceneObject> tweenPanel;   // carries the TweenSet
    engine::Ref<engine::SceneObject> chest;        // where reward coins burst from
    engine::Ref<engine::SceneObject> shelf;        // carries the layout tween
    engine::Ref<engine::SceneObject> crate;        // the highlighted element
    engine::Ref<engine::SceneObject> dialog;       // a popup layout for the dynamic dialog
    engine::Ref<engine::SceneObject> timedPopup;
    engine::Ref<engine::SceneObject> ticker;       // shown once the gallery gave it strings
    float period = 15;  // seconds of one loop

protected:
    void Start() override;
    void Update() override;

private:
    void At(float t);
    std::unique_ptr<DynamicDialog> dynamicDialog;
    double startedAt = 0;
    float last = -1;
};

}  // namespace vg
