#pragma once

#include <string_view>

#include "engine/core/Log.h"

namespace engine {

// A warning for a write that keeps failing (a full disk): said at the first failure, not again
// while the failures last; a success ends the spell, so the next failure is said again.
class SpellWarning {
public:
    void Failed(std::string_view message) {
        if (!failing) LogWarning(message);
        failing = true;
    }
    void Succeeded() { failing = false; }
    bool Failing() const { return failing; }

private:
    bool failing = false;
};

}  // namespace engine
