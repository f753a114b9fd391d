#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace engine {

// An event that stays set until reset; workers set it, the main thread tests IsSet each frame.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set(initiallySet) {}

    void Set();
    void Reset();
    bool IsSet() const { return set.load(std::memory_order_acquire); }
    void Wait();
    bool WaitFor(int milliseconds);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> set;
};

}  // namespace engine
