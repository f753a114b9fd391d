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
    // Work whose result nothing waits for (reading ahead what may be needed later): it runs on a
    // reader of its own and `Drain` does not wait for it, so a headless frame never waits for
    // it either; its completion comes at whichever poll finds it done.
    static void QueueUnwaited(std::function<void()> work, std::function<void()> then);
    // Blocks until every queued job ran and its completion was delivered (tests, shutdown); work
    // queued unwaited is left running.
    static void Drain();
    // The same for the work queued unwaited (tests).
    static void DrainUnwaited();
    static void Shutdown();
};

}  // namespace engine
