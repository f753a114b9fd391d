#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace engine {

// A counting semaphore. With a maximum count, releases beyond it are ignored.
class Semaphore {
public:
    explicit Semaphore(int initialCount = 0, int maxCount = INT32_MAX);

    void Release(int count = 1);  // any thread
    void Wait();
    bool TryWait();               // takes one when available, never blocks
    bool WaitFor(int milliseconds);
    int Count() const;

private:
    mutable std::mutex mutex;
    std::condition_variable available;
    int count;
    int maxCount;
};

}  // namespace engine
