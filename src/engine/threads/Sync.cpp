/*
 * Blocking primitives and the main thread's work queue. The semaphore and the event each pair a
 * mutex with a condition variable and wait on a predicate, so spurious wake-ups are harmless.
 * Posted work collects in one process-wide queue, which a drain takes over in a single swap and
 * then runs without holding the lock.
 */
#include "engine/threads/MainThread.h"
#include "engine/threads/ManualResetEvent.h"
#include "engine/threads/Semaphore.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

namespace engine {

// Out-of-range arguments are corrected rather than refused: the maximum is at least 1 and the
// count ends up between 0 and the maximum.
Semaphore::Semaphore(int initialCount, int maxCount_)
    : count(initialCount < 0 ? 0 : initialCount), maxCount(maxCount_ < 1 ? 1 : maxCount_) {
    if (count > maxCount) count = maxCount;
}

void Semaphore::Release(int n) {
    if (n <= 0) return;
    {
        std::lock_guard lock(mutex);
        // The sum is made in 64 bits because count + n can pass the int range when the maximum is
        // INT32_MAX.
        int64_t next = static_cast<int64_t>(count) + n;
        count = next > maxCount ? maxCount : static_cast<int>(next);
    }
    // One release may free several waiters, so all are woken. Those that find the count back at
    // zero go on waiting.
    available.notify_all();
}

void Semaphore::Wait() {
    std::unique_lock lock(mutex);
    available.wait(lock, [&] { return count > 0; });
    --count;
}

bool Semaphore::TryWait() {
    std::lock_guard lock(mutex);
    if (count == 0) return false;
    --count;
    return true;
}

bool Semaphore::WaitFor(int milliseconds) {
    std::unique_lock lock(mutex);
    // A negative timeout counts as zero. On a timeout nothing is taken from the count.
    if (!available.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                            [&] { return count > 0; }))
        return false;
    --count;
    return true;
}

int Semaphore::Count() const {
    std::lock_guard lock(mutex);
    return count;
}

void ManualResetEvent::Set() {
    {
        // The flag is atomic, but the lock is still needed: without it, the store and the notify
        // could fall between a waiter's test and its sleep, and that waiter would miss the
        // wake-up.
        std::lock_guard lock(mutex);
        set.store(true, std::memory_order_release);
    }
    changed.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex);
    set.store(false, std::memory_order_release);
}

void ManualResetEvent::Wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return set.load(); });
}

bool ManualResetEvent::WaitFor(int milliseconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                            [&] { return set.load(); });
}

namespace {
struct PostQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> items;
    std::thread::id mainId;
    bool marked = false;
};
// Created on first use, so posting also works while other static objects are still being
// constructed.
PostQueue& Queue() {
    static PostQueue q;
    return q;
}
}  // namespace

void MainThread::MarkMainThread() {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.mainId = std::this_thread::get_id();
    q.marked = true;
}

bool MainThread::IsMainThread() {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    return !q.marked || q.mainId == std::this_thread::get_id();
}

void MainThread::Post(std::function<void()> work) {
    if (!work) return;
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.items.push_back(std::move(work));
}

int MainThread::Drain() {
    auto& q = Queue();
    std::vector<std::function<void()>> items;
    {
        std::lock_guard lock(q.mutex);
        // Items run after the lock is released, so they may call Post themselves. What they add
        // goes into the now empty shared queue and waits for the next drain.
        items.swap(q.items);
    }
    for (auto& item : items) {
        try {
            item();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[main thread] a posted item failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[main thread] a posted item failed\n");
        }
    }
    // Items that threw are counted too.
    return static_cast<int>(items.size());
}

}  // namespace engine
