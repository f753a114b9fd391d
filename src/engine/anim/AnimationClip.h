#pragma once

#include <string>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Fields.h"

namespace engine {

// One animated float: the object at `path` below the animator's object ("" for that object), the
// component type, and the property of it (see anim::AnimatedProperties). Two special properties
// need no type: "active" (the object's active flag, on when the value is above 0.5) and, with a
// type, "enabled" (that component's enabled flag).
struct AnimationBinding {
    std::string path;
    std::string type;  // component type name; "Transform" when empty (except for "active")
    std::string property;
    AnimationCurve curve;
};

// A call at a clip time: the named operation on the components of the animator's object.
struct AnimationEvent {
    float time = 0;
    std::string call;
    MessageArg arg;
};

// Keyframed curves and events over a length of time (`*.anim.json`):
//   { "length": 1.0, "loop": true,
//     "curves": [ { "path": "Lid", "type": "Transform", "property": "localEulerAngles.x",
//                   "curve": [[0, 0], [1, -80]] } ],
//     "events": [ { "time": 0.5, "call": "OnLidOpen", "arg": 1 } ] }
// Without "length" the clip is as long as its last key or event.
class AnimationClip {
public:
    static ResourceLoader MakeLoader();
    // Reads a clip from its JSON text; false with a message naming the place when it is malformed.
    static bool Parse(const std::string& source, const Json& data, AnimationClip& out, std::string& error);

    float Length() const { return length; }
    bool Loop() const { return loop; }

    std::string name;
    float length = 0;
    bool loop = false;
    std::vector<AnimationBinding> curves;
    std::vector<AnimationEvent> events;  // in time order
};

}  // namespace engine
