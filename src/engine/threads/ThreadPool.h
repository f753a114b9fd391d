#pragma once

#include <exception>
#include <functional>
#include <string>

namespace engine {

// The process-wide worker pool, sized from the hardware (at least two workers). Work items
// run in queue order as workers free up; an exception escaping one is caught and passed to
// the exception handler (by default a line on stderr), and the worker carries on.
class ThreadPool {
public:
    static void Queue(std::function<void()> work);
    // Called on the worker thread with what escaped a work item.
    static void SetExceptionHandler(std::function<void(std::exception_ptr)> handler);
    // Blocks until the queue is empty and no item runs (tests, shutdown).
    static void WaitIdle();
    // Runs what is queued, then joins the workers. Queue after Shutdown starts a new pool.
    static void Shutdown();
    static int WorkerCount();
};

}  // namespace engine
