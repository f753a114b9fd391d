#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

// The full-screen input blocker shown while a full-screen ad plays: its backdrop takes every
// touch and darkens to half black, then a working indicator fades in, all in unscaled time.
class UIBlocker : public engine::Component {
public:
    static void Describe(engine::Fields<UIBlocker>& f);

    engine::Ref<engine::SceneObject> WorkingObject;     // holds the working indicator
    engine::Ref<engine::SceneObject> backgroundImg;     // the screen-covering backdrop image
    engine::Ref<engine::SceneObject> workingIndicator;  // the indicator image

    static UIBlocker* Instance() { return instance.Get(); }
    static void Show();
    static void Hide();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    engine::Routine FadeIn();
    static inline engine::Ref<UIBlocker> instance;
};

}  // namespace vg
