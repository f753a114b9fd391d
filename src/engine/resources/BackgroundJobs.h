#pragma once

#include <functional>

namespace engine {

// Background reading for resources and scenes: `work` runs on a reader thread, `then` on the
// main thread at the next poll (once per frame), never inside the call that queued it.
class BackgroundJobs {
public:
    static void Queue(std::function<void()> work, std::function<void()> then);
    // Main thread only; runs the completions that are ready.
    static void Poll();
    // Blocks until every queued job ran and its completion was delivered (tests, shutdown).
    static void Drain();
    static void Shutdown();
};

}  // namespace engine
