/*
 * Gives the current date and time from the system clock, or from a replacement function when one
 * is set. A mutex guards the shared pointer to that function, and local time is derived from the
 * UTC reading, so an override moves both.
 */
#include "engine/time/WallClock.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace engine {

namespace {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<std::function<DateTime()>>& Override() {
    static std::shared_ptr<std::function<DateTime()>> f;
    return f;
}
}  // namespace

DateTime WallClock::UtcNow() {
    std::shared_ptr<std::function<DateTime()>> f;
    {
        std::lock_guard lock(Lock());
        // Copying the pointer lets the function run outside the lock: it may call SetOverride
        // itself without deadlock, and stays alive if another thread clears it.
        f = Override();
    }
    if (f && *f) return (*f)().WithKind(DateTimeKind::Utc);
    auto since = std::chrono::system_clock::now().time_since_epoch();
    int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return DateTime(DateTime::kUnixEpochTicks + ticks, DateTimeKind::Utc);
}

DateTime WallClock::Now() { return UtcNow().ToLocal(); }

void WallClock::SetOverride(std::function<DateTime()> utcNow) {
    std::lock_guard lock(Lock());
    Override() = std::make_shared<std::function<DateTime()>>(std::move(utcNow));
}

void WallClock::ClearOverride() {
    std::lock_guard lock(Lock());
    Override().reset();
}

}  // namespace engine
