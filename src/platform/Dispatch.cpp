#include "platform/Dispatch.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <mutex>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/threads/MainThread.h"
#include "engine/time/Time.h"
#include "platform/Services.h"
#include "platform/Settings.h"

namespace platform {
namespace {

struct Item {
    int64_t afterFrame;  // runs in a frame with a higher count
    double due;          // unscaled time
    uint64_t order;
    std::function<void()> work;
    bool stamped = true;  // false: posted from another thread, timed from the next pump
    double delay = 0;
};

struct Queue {
    std::mutex mutex;
    std::vector<Item> items;
    std::vector<std::function<bool()>> tickers;
    uint64_t nextOrder = 0;
};

Queue& Q() {
    static Queue q;
    return q;
}

bool shuttingDown = false;  // the engine is calling its systems' Shutdown: no system may join now

void Push(int64_t framesLater, double delay, std::function<void()> work) {
    Queue& q = Q();
    delay = std::max(0.0, delay);
    if (!engine::MainThread::IsMainThread()) {
        // The frame clock belongs to the main thread: the next pump puts the time on it.
        std::lock_guard lock(q.mutex);
        q.items.push_back({framesLater - 1, 0, q.nextOrder++, std::move(work), false, delay});
        return;
    }
    std::lock_guard lock(q.mutex);
    q.items.push_back({engine::Time::frameCount + framesLater - 1, engine::Time::unscaledTime + delay, q.nextOrder++,
                       std::move(work)});
}

// The type of a posted callback's lambda names the function that posted it.
std::string Demangled(const char* raw) {
    int status = 0;
    char* plain = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : raw;
    std::free(plain);
    return name;
}
std::string CallbackName(const std::function<void()>& work) { return Demangled(work.target_type().name()); }
std::string TickerName(const std::function<bool()>& tick) { return Demangled(tick.target_type().name()); }

void RunDue() {
    Queue& q = Q();
    std::vector<Item> due;
    std::vector<std::function<bool()>> tickers;
    {
        std::lock_guard lock(q.mutex);
        const int64_t frame = engine::Time::frameCount;
        const double now = engine::Time::unscaledTime + 1e-9;
        for (auto& i : q.items) {
            if (i.stamped) continue;
            i.afterFrame += frame - 1;  // no extra frame: the posting call ran elsewhere
            i.due = engine::Time::unscaledTime + i.delay;
            i.stamped = true;
        }
        auto split = std::stable_partition(q.items.begin(), q.items.end(),
                                           [&](const Item& i) { return !(i.afterFrame < frame && i.due <= now); });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(q.items.end()));
        q.items.erase(split, q.items.end());
        tickers.swap(q.tickers);
    }
    std::sort(due.begin(), due.end(), [](const Item& a, const Item& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (auto& item : due)
        engine::SlowCalls::Time("dispatched", [&] { return CallbackName(item.work); },
                                [&] { engine::Guarded("platform callback", item.work); });
    std::vector<std::function<bool()>> keep;
    for (auto& tick : tickers) {
        bool again = false;
        engine::SlowCalls::Time("dispatch ticker", [&] { return TickerName(tick); },
                                [&] { engine::Guarded("platform ticker", [&] { again = tick(); }); });
        if (again) keep.push_back(std::move(tick));
    }
    std::lock_guard lock(q.mutex);
    // Tickers added while ticking start next frame, after the ones that keep going.
    keep.insert(keep.end(), std::make_move_iterator(q.tickers.begin()), std::make_move_iterator(q.tickers.end()));
    q.tickers.swap(keep);
}

// The dispatcher's place in the frame. Shutting the engine down drops the queue and the
// services, so one test's world never calls into the next one's.
class DispatchSystem : public engine::EngineSystem {
public:
    void Pump() override { RunDue(); }
    void Shutdown() override {
        shuttingDown = true;
        Dispatch::Clear();
        Services::Reset();
        Dispatch::Clear();  // anything the services posted while going away
        Settings::Reset();
        shuttingDown = false;
    }
};

}  // namespace

void Dispatch::EnsureInstalled() {
    if (shuttingDown || !engine::MainThread::IsMainThread()) return;
    if (!engine::Engine::GetSystem<DispatchSystem>()) engine::Engine::AddSystem(std::make_shared<DispatchSystem>());
}

void Dispatch::Post(std::function<void()> work) { PostAfterFrames(1, std::move(work)); }

void Dispatch::PostAfter(double realSeconds, std::function<void()> work) {
    EnsureInstalled();
    Push(1, realSeconds, std::move(work));
}

void Dispatch::PostAfterFrames(int frames, std::function<void()> work) {
    EnsureInstalled();
    Push(std::max(1, frames), 0.0, std::move(work));
}

void Dispatch::EveryFrame(std::function<bool()> tick) {
    EnsureInstalled();
    Queue& q = Q();
    std::lock_guard lock(q.mutex);
    q.tickers.push_back(std::move(tick));
}

size_t Dispatch::Pending() {
    Queue& q = Q();
    std::lock_guard lock(q.mutex);
    return q.items.size();
}

void Dispatch::Clear() {
    Queue& q = Q();
    std::vector<Item> items;
    std::vector<std::function<bool()>> tickers;
    {
        std::lock_guard lock(q.mutex);
        items.swap(q.items);
        tickers.swap(q.tickers);
    }
    // destroyed outside the lock: captured objects may post while going away
}

}  // namespace platform
