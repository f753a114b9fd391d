#pragma once

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/RefFields.h"

namespace vg {

class BaseTween;

// What a tween does when its time reaches an end.
enum class TweenMode : int32_t { Once = 1, Loop = 2, PingPong = 3, PingPongOnce = 4 };

// One playing tween's place in the manager's list of its update type. The tween owns it, so
// registering and unregistering never allocate.
struct TweenNode {
    BaseTween* tween = nullptr;
    int updateType = 0;
    TweenNode* next = nullptr;
    TweenNode* prev = nullptr;
    bool linked = false;
};

// Animates one property from a start to an end value over `duration` seconds through `curve`.
// The tween owns time, direction, play mode and callbacks; a concrete tween only turns a curve
// value into a property change in Apply. Playing tweens are advanced by the TweenManager.
class BaseTween : public engine::Component {
public:
    // When the manager advances the tween.
    enum class UpdateType : int32_t { EveryFrame = 1, AfterFrame = 2, PhysicsStep = 3 };

    static void Describe(engine::Fields<BaseTween>& f);

    engine::Event<> onTweenStart;  // Play started it
    engine::Event<> onTweenStop;   // Stop ended a playing tween
    engine::Event<> onBegin;       // the time reached the beginning
    engine::Event<> onEnd;         // the time reached the end
    engine::EventList onBeginBindings;  // "onBegin" in layouts
    engine::EventList onEndBindings;    // "onEnd" in layouts

    TweenMode mode = TweenMode::Once;
    UpdateType updateType = UpdateType::EveryFrame;
    float duration = 1;  // seconds of one pass
    bool playOnAwake = true;
    bool ignoreTimeScale = false;
    bool resetOnDisable = true;
    engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    float time = 0;        // seconds, normally 0..duration
    int32_t count = 0;     // turns taken in PingPongOnce
    bool playNextEnable = true;
    float startTime = 0;   // fraction of duration where a forward play starts
    bool randomStart = false;
    bool paused = false;   // stays registered but does not advance

    bool IsPlaying() const { return isPlaying; }
    bool IsForward() const { return isForward; }
    void SetForward(bool forward) {
        EnsureInit();
        isForward = forward;
    }
    float Progress() const { return duration <= 0 ? 0 : time / duration; }
    bool IsAtEnd() const { return time == duration; }
    bool IsAtBeginning() const { return time == 0; }
    bool IsComplete() const { return isForward ? IsAtEnd() : IsAtBeginning(); }
    bool IsInit() const { return isInit; }

    void Play();
    void ReverseAndPlay();
    void Stop();
    void Reset(bool beginning);
    void ResetAndPlay(bool beginning);
    void SetProgress(float progress);
    // Called by the manager only.
    void UpdateTween(float deltaTime);

protected:
    // Sets the property for a curve value (not clamped: curves that overshoot extrapolate).
    virtual void Apply(float value) = 0;
    // Finds the target; tweens that may move a rigid body change `updateType` here.
    virtual void OnInit() {}

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class TweenManager;
    void EnsureInit() {
        if (!isInit) Init();
    }
    void Init();
    void UpdateTime(float deltaTime);
    void RaiseBegin();
    void RaiseEnd();

    bool isInit = false;
    bool isPlaying = false;
    bool isForward = true;
    TweenNode node;
};

}  // namespace vg
