#include "engine/resources/BackgroundJobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

namespace {
struct Job {
    std::function<void()> work;
    std::function<void()> then;
};

struct Jobs {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    std::vector<std::function<void()>> done;
    std::vector<std::thread> threads;
    int busy = 0;
    bool stopping = false;

    ~Jobs() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                job = std::move(queue.front());
                queue.pop_front();
                ++busy;
            }
            Guarded("background job", [&] { job.work(); });
            {
                std::lock_guard lock(mutex);
                done.push_back(std::move(job.then));
                --busy;
            }
            idle.notify_all();
        }
    }
};

Jobs& J() {
    static Jobs jobs;
    return jobs;
}

struct Writes {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    std::thread thread;
    bool busy = false;
    bool stopping = false;

    ~Writes() { Stop(); }

    // Every queued write is done before the thread ends: nothing saved is dropped at exit.
    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        std::lock_guard lock(mutex);
        stopping = false;
    }

    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                job = std::move(queue.front());
                queue.pop_front();
                busy = true;
            }
            Guarded("background write", [&] { job.work(); });
            if (job.then) {
                Jobs& j = J();
                std::lock_guard lock(j.mutex);
                j.done.push_back(std::move(job.then));
            }
            {
                std::lock_guard lock(mutex);
                busy = false;
            }
            idle.notify_all();
        }
    }
};

Writes& W() {
    J();  // made first so it outlives the writer, which hands it completions until it stops
    static Writes writes;
    return writes;
}
}  // namespace

void BackgroundJobs::Queue(std::function<void()> work, std::function<void()> then) {
    Jobs& j = J();
    std::lock_guard lock(j.mutex);
    if (j.threads.empty()) {
        j.stopping = false;
        for (int i = 0; i < 2; ++i) j.threads.emplace_back([&j] { j.Run(); });
    }
    j.queue.push_back({std::move(work), std::move(then)});
    j.wake.notify_one();
}

void BackgroundJobs::Poll() {
    Jobs& j = J();
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(j.mutex);
        ready.swap(j.done);
    }
    for (auto& fn : ready)
        if (fn) Guarded("background completion", fn);
}

void BackgroundJobs::Drain() {
    Jobs& j = J();
    for (;;) {
        {
            std::unique_lock lock(j.mutex);
            j.idle.wait(lock, [&] { return j.queue.empty() && j.busy == 0; });
            if (j.done.empty()) return;
        }
        Poll();
    }
}

void BackgroundJobs::QueueWrite(std::function<void()> work, std::function<void()> then) {
    Writes& w = W();
    std::lock_guard lock(w.mutex);
    if (!w.thread.joinable()) w.thread = std::thread([&w] { w.Run(); });
    w.queue.push_back({std::move(work), std::move(then)});
    w.wake.notify_one();
}

void BackgroundJobs::FlushWrites() {
    Writes& w = W();
    std::unique_lock lock(w.mutex);
    w.idle.wait(lock, [&] { return w.queue.empty() && !w.busy; });
}

void BackgroundJobs::Shutdown() {
    W().Stop();
    Jobs& j = J();
    {
        std::lock_guard lock(j.mutex);
        j.stopping = true;
    }
    j.wake.notify_all();
    for (auto& t : j.threads) t.join();
    j.threads.clear();
    std::lock_guard lock(j.mutex);
    j.queue.clear();
    j.done.clear();
}

}  // namespace engine
