#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/resources/Resources.h"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;  // bools and triggers: 0 or 1
};

// If / IfNot test bools and triggers; Greater / Less test floats and ints; Equals / NotEquals ints.
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEquals };

struct AnimatorCondition {
    int parameter = -1;  // index into the controller's parameters
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int to = -1;                 // state index in the layer
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;          // normalised time of the source state; below 1 it is tested on every loop
    float duration = 0;          // crossfade, in seconds (or in source-state lengths when !fixedDuration)
    bool fixedDuration = true;
    float offset = 0;            // normalised start time of the target state
    bool canTransitionToSelf = true;  // any-state transitions only
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;  // may be empty: the state holds the pose
    float speed = 1;
    int speedParameter = -1;              // a float parameter multiplying the speed
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    int entry = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyState;
    int FindState(std::string_view stateName) const;
};

// A state machine for animators (`*.controller.json`):
//   { "parameters": [ { "name": "Open", "type": "trigger" }, { "name": "Speed", "type": "float", "default": 1 } ],
//     "layers": [ { "name": "Base", "entry": "Closed",
//       "states": [ { "name": "Closed", "clip": "res:Props/Chest/Closed", "speed": 1,
//                     "transitions": [ { "to": "Opening", "conditions": [ { "parameter": "Open", "mode": "if" } ],
//                                        "duration": 0.1 } ] },
//                   { "name": "Opening", "clip": "res:Props/Chest/Opening",
//                     "transitions": [ { "to": "Open", "exitTime": 1 } ] } ],
//       "anyState": [ ... ] } ] }
// One layer may also be written at the top level ("entry", "states", "anyState"). Condition modes:
// if, ifNot, greater, less, equals, notEquals (with "threshold"). A transition with "exitTime" waits
// for it; one without needs at least one condition.
class AnimatorController {
public:
    static ResourceLoader MakeLoader();
    // A state's "clip" is "res:Path" of an `*.anim.json` clip, or a clip written inline. Main thread.
    static bool Parse(const std::string& source, const Json& data, AnimatorController& out, std::string& error);

    int FindParameter(std::string_view parameterName) const;

    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
};

}  // namespace engine
