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
    static void Shutdown();  // finishes the writes first
    // Makes the readers' and the writer's threads now instead of at their first job (the player,
    // after its first frame, before the network library loads on a worker): a thread's start
    // waits while another thread loads a library.
    static void StartThreads();

    // Saving: `work` runs on a writer thread of its own, one write at a time in the order they
    // were queued, so the last save of a file is the one that stays. Frames never wait for it
    // (Drain, which headless frames run, leaves it be: nothing in the game reads what it writes
    // back); `then` runs on the main thread at a poll.
    static void QueueWrite(std::function<void()> work, std::function<void()> then = {});
    // Blocks until every queued write is done (a quit, a test; completions are left to Poll).
    static void FlushWrites();
};

}  // namespace engine
