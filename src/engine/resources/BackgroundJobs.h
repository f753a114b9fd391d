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
    static void Shutdown();  // finishes the writes first

    // Saving: `work` runs on a writer thread of its own, one write at a time in the order they
    // were queued, so the last save of a file is the one that stays. Frames never wait for it
    // (Drain, which headless frames run, leaves it be: nothing in the game reads what it writes
    // back); `then` runs on the main thread at a poll.
    static void QueueWrite(std::function<void()> work, std::function<void()> then = {});
    // Blocks until every queued write is done (a quit, a test; completions are left to Poll).
    static void FlushWrites();
};

}  // namespace engine
