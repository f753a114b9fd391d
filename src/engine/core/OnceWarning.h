#pragma once

#include <atomic>
#include <string_view>

#include "engine/core/Log.h"

namespace engine {

// A warning for a side file whose writes keep failing (a full disk): said at the first failure of
// the session and never again. Small writes may still fit now and then on a full disk, and each
// would start the warning afresh. The player's progress has notices of its own, which also say
// when saving works again. Writers on worker threads share it safely.
class OnceWarning {
public:
    void Failed(std::string_view message) {
        if (!said.exchange(true)) LogWarning(message);
    }
    bool Said() const { return said.load(); }

private:
    std::atomic<bool> said = false;
};

}  // namespace engine
