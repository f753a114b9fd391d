#pragma once

#include <functional>
#include <memory>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneLoadOperation;
}

namespace vg {

// The start-up sequence of the splash scene (build index 0): one step per frame behind a loading
// bar, the splash animation with its sound, and the background load of the game scene, which may
// activate only once the animation has signalled its end. The splash object outlives the switch
// and removes itself when the next scene has loaded.
class Splash : public engine::Component {
public:
    static void Describe(engine::Fields<Splash>& f);

    int nextScene = 1;                         // build index loaded at the end of start-up
    engine::Ref<engine::Component> animator;   // disabled until the animation starts

    // Seconds one step may wait before a diagnostic is logged (the wait itself goes on).
    static inline double stallWarningSeconds = 30;

    // Enables the animator and starts the splash sound, unless the animator already runs.
    void StartAnimation();
    // The animation's end event.
    void LoadNextScene() { animComplete = true; }

    // Milliseconds since the splash was created (process-wide stopwatch).
    static long long getTimer();
    static void stopTimer();

    // What the sequence has reached, for the frame and for tests.
    int Step() const { return step; }
    float FillTarget() const { return fillTarget; }
    float Fill() const { return fill; }
    bool AnimationComplete() const { return animComplete; }
    const std::shared_ptr<engine::SceneLoadOperation>& SceneLoad() const { return sceneLoad; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine LoadSequence();
    engine::Routine LoadingBar();
    // Work of the game root's set-up that can be done ahead, on the quiet frames while crash
    // reporting starts, and on workers.
    engine::Routine PrepareAhead();
    engine::Routine SplashSound();
    engine::Routine WaitWhile(std::function<bool()> busy);
    void SetTarget(float value) { fillTarget = value; }
    void NoteWait(double since, bool& warned) const;

    bool animComplete = false;
    int step = -1;
    float fillTarget = 0;
    float fill = 0;
    bool soundStarted = false;
    std::shared_ptr<engine::SceneLoadOperation> sceneLoad;
    engine::Ref<engine::SceneObject> loadingBar;
    engine::Subscription onSceneLoaded;
};

}  // namespace vg
