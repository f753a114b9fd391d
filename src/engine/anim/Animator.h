#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/Component.h"

namespace engine {

// Normal follows game time (stops at time scale 0); Unscaled follows real frame time (menus, pauses).
enum class AnimatorUpdateMode { Normal, Unscaled };

template <>
struct EnumNames<AnimatorUpdateMode> {
    static constexpr std::array names{"normal", "unscaled"};
};

// Runs a controller's state machine on its object and applies the clips' curves to the object and
// its children. Evaluated in the animation phase of the frame (after routines, before late update);
// a disabled animator holds its pose, and enabling it starts again from the entry states.
class Animator : public Component {
public:
    static void Describe(Fields<Animator>& f);
    Animator();
    ~Animator() override;

    std::shared_ptr<AnimatorController> controller;
    float speed = 1;  // multiplies every state's speed
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

    // Swaps the state machine: parameters take the new controller's defaults, layers restart.
    void SetController(std::shared_ptr<AnimatorController> value);

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetBool(const std::string& name, bool value);
    void SetFloat(const std::string& name, float value);
    void SetInteger(const std::string& name, int value);
    bool GetBool(const std::string& name) const;
    float GetFloat(const std::string& name) const;
    int GetInteger(const std::string& name) const;
    bool HasParameter(const std::string& name) const;

    // Jumps to a state at a normalised time (0 start, 1 end), dropping any transition.
    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
    // Steps the state machine by `deltaTime` seconds (times speed) and applies the pose now;
    // Evaluate(0) applies the current pose without moving time.
    void Evaluate(float deltaTime = 0);

    int LayerCount() const;
    std::string CurrentStateName(int layer = 0) const;
    bool IsInState(std::string_view state, int layer = 0) const;
    // Of the current state: 0 at its start, 1 at the end of its first pass, above 1 after that.
    float NormalizedTime(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    std::string NextStateName(int layer = 0) const;  // empty unless in a transition

    // Every animator that is enabled on an active object, in the order they were enabled.
    static std::vector<Ref<Animator>>& Active();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct StateRun {
        int state = -1;
        float time = 0;     // clip seconds since the state began (speed applied)
        bool fresh = true;  // no step yet: events at the start time still fire
    };
    struct LayerRun {
        StateRun current;
        StateRun next;      // state < 0 unless in a transition
        StateRun left;      // a state left this step without a cross-fade: its last pose still applies
        float elapsed = 0;  // seconds into the transition
        float duration = 0;
    };
    struct Resolved;
    struct PendingEvent {
        std::string call;
        MessageArg arg;
    };

    void Restart();
    bool Ready();
    int Param(const std::string& name, AnimatorParameterType type, const char* what) const;
    float StateLength(const AnimatorState& s) const;
    float StateSpeed(const AnimatorState& s) const;
    void Advance(size_t layerIndex, float dt, std::vector<PendingEvent>& events);
    void StepState(const AnimatorLayer& layer, StateRun& run, float dt, std::vector<PendingEvent>& events);
    bool TransitionReady(const AnimatorTransition& t, const LayerRun& run, float prevN, float newN) const;
    void StartTransition(const AnimatorLayer& layer, LayerRun& run, const AnimatorTransition& t);
    const std::vector<Resolved>& Bindings(const AnimationClip& clip);
    void ApplyPose();
    struct PoseLists;
    size_t SlotOf(const std::string& key);

    std::shared_ptr<AnimatorController> bound;  // the controller the runs below belong to
    std::vector<float> values;                  // parameter values, by index
    std::vector<LayerRun> layers;
    std::unordered_map<const AnimationClip*, std::vector<Resolved>> bindings;
    // Every target and property the clips have bound, and the lists ApplyPose fills, kept from
    // frame to frame (shared with a pass under way, which outlives an animator a callback frees).
    std::shared_ptr<PoseLists> pose;
};

}  // namespace engine
