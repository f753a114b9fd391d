#pragma once

namespace vg {

// Objects a costume drops behind the thrown rider. For now only the enumeration the costume
// catalogue names; the spawner comes with its own issue.
class ObjectTrail {
public:
    enum Trail { None = -1, Christmas = 0 };
};

}  // namespace vg
