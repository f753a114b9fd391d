/*
 * Runs queued work on a fixed set of threads that start with the first queued item. One mutex
 * guards the queue, the worker list and the running count; workers sleep on one condition variable
 * and those waiting for idleness on another. Shutdown lets the workers empty the queue before they
 * end, and the exception handler has a mutex of its own.
 */
#include "engine/threads/ThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

namespace {

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    std::function<void(std::exception_ptr)> handler;
    // Items taken from the queue but not yet finished. Idle means an empty queue and a zero here.
    int running = 0;
    bool stopping = false;

    // At exit the workers finish what is queued (saves in flight) and are joined.
    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : workers)
            if (t.joinable()) t.join();
    }

    void Worker() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping and drained
            auto work = std::move(queue.front());
            queue.pop_front();
            // Counted under the same lock as the removal, so WaitIdle can't see an empty queue
            // while this item is about to run. The lock is then dropped, so work may queue more
            // work.
            ++running;
            lock.unlock();
            try {
                work();
            } catch (...) {
                Report(std::current_exception());
            }
            lock.lock();
            --running;
            if (queue.empty() && running == 0) idle.notify_all();
        }
    }

    void Report(std::exception_ptr error) {
        // The handler is copied and called outside its lock, so it may replace itself. If it
        // throws, that exception is caught below and printed.
        std::function<void(std::exception_ptr)> h;
        {
            std::lock_guard lock(handlerMutex);
            h = handler;
        }
        try {
            if (h) {
                h(error);
                return;
            }
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[threads] a work item failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[threads] a work item failed\n");
        }
    }

    std::mutex handlerMutex;
};

Pool& Instance() {
    static Pool pool;
    return pool;
}

// hardware_concurrency may return 0 when the number is unknown, which the minimum covers.
int Size() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())); }

}  // namespace

void ThreadPool::Queue(std::function<void()> work) {
    Pool& p = Instance();
    std::lock_guard lock(p.mutex);
    // An empty list means first use or a finished Shutdown, so stopping must be cleared before new
    // workers test it.
    if (p.workers.empty()) {
        p.stopping = false;
        int n = Size();
        for (int i = 0; i < n; ++i) p.workers.emplace_back([&p] { p.Worker(); });
    }
    p.queue.push_back(std::move(work));
    p.wake.notify_one();
}

void ThreadPool::SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    Pool& p = Instance();
    std::lock_guard lock(p.handlerMutex);
    p.handler = std::move(handler);
}

// Must not be called from a work item: that item counts as running, so the wait would never end.
void ThreadPool::WaitIdle() {
    Pool& p = Instance();
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&] { return p.queue.empty() && p.running == 0; });
}

void ThreadPool::Shutdown() {
    Pool& p = Instance();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(p.mutex);
        p.stopping = true;
        // The threads are moved out so that they can be joined without the mutex, which they need
        // in order to finish. The emptied list also tells Queue to start new workers.
        workers.swap(p.workers);
    }
    p.wake.notify_all();
    for (auto& t : workers) {
        // A thread can't join itself, so the calling worker is let go and ends once its item
        // returns and the queue is empty.
        if (t.get_id() == std::this_thread::get_id()) t.detach();  // called from a work item
        else t.join();
    }
}

int ThreadPool::WorkerCount() { return Size(); }

}  // namespace engine
