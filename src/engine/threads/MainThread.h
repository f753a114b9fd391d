#pragma once

#include <functional>

namespace engine {

// The main thread's identity and its post queue: work posted from any thread runs on the main
// thread when the engine drains the queue, once per frame, in posting order.
class MainThread {
public:
    static void MarkMainThread();  // the engine calls this at start-up
    static bool IsMainThread();    // true before any thread was marked, so tools and tests work
    static void Post(std::function<void()> work);
    // Runs what was posted before the call (work posted meanwhile waits for the next drain).
    // An exception escaping a work item is reported on stderr and the rest still run.
    // Returns how many ran.
    static int Drain();
};

}  // namespace engine
