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

// A queue of jobs and the threads that run them. A queue's threads finish every job queued
// before they end, whether at a shutdown or at exit.
struct Jobs {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    std::vector<std::function<void()>> done;
    std::vector<std::thread> threads;
    int busy = 0;
    bool stopping = false;
    int threadCount;
    const char* what;               // names a job that throws
    Jobs* deliverTo = nullptr;      // whose poll runs the completions; this queue's own when null

    Jobs(int threads, const char* what, Jobs* deliverTo = nullptr)
        : threadCount(threads), what(what), deliverTo(deliverTo) {}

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
            Guarded(what, [&] { job.work(); });
            if (deliverTo && job.then) {
                std::lock_guard lock(deliverTo->mutex);
                deliverTo->done.push_back(std::move(job.then));
            }
            {
                std::lock_guard lock(mutex);
                if (!deliverTo) done.push_back(std::move(job.then));
                --busy;
            }
            idle.notify_all();
        }
    }
};

Jobs& J() {
    static Jobs jobs(2, "background job");
    return jobs;
}

// Work nothing waits for, on a reader of its own, so that it never holds up the jobs above.
Jobs& Spare() {
    static Jobs jobs(1, "background job");
    return jobs;
}

// With the queue's lock held.
void StartLocked(Jobs& j) {
    if (!j.threads.empty()) return;
    j.stopping = false;
    for (int i = 0; i < j.threadCount; ++i) j.threads.emplace_back([&j] { j.Run(); });
}

void QueueOn(Jobs& j, std::function<void()> work, std::function<void()> then) {
    std::lock_guard lock(j.mutex);
    StartLocked(j);
    j.queue.push_back({std::move(work), std::move(then)});
    j.wake.notify_one();
}

void PollOn(Jobs& j) {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(j.mutex);
        ready.swap(j.done);
    }
    for (auto& fn : ready)
        if (fn) Guarded("background completion", fn);
}

void DrainOn(Jobs& j) {
    for (;;) {
        {
            std::unique_lock lock(j.mutex);
            j.idle.wait(lock, [&] { return j.queue.empty() && j.busy == 0; });
            if (j.done.empty()) return;
        }
        PollOn(j);
    }
}

void ShutdownOn(Jobs& j) {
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

// Saving: one writer, so writes run one at a time in the order they were queued; their
// completions run at the readers' poll. Made after the readers, so it ends first and hands them
// its last completions while they still stand.
Jobs& W() {
    static Jobs writes(1, "background write", &J());
    return writes;
}
}  // namespace

void BackgroundJobs::Queue(std::function<void()> work, std::function<void()> then) {
    QueueOn(J(), std::move(work), std::move(then));
}

void BackgroundJobs::QueueUnwaited(std::function<void()> work, std::function<void()> then) {
    QueueOn(Spare(), std::move(work), std::move(then));
}

void BackgroundJobs::Poll() {
    PollOn(J());
    PollOn(Spare());
}

void BackgroundJobs::Drain() { DrainOn(J()); }

void BackgroundJobs::DrainUnwaited() { DrainOn(Spare()); }

void BackgroundJobs::QueueWrite(std::function<void()> work, std::function<void()> then) {
    QueueOn(W(), std::move(work), std::move(then));
}

void BackgroundJobs::FlushWrites() {
    Jobs& w = W();
    std::unique_lock lock(w.mutex);
    w.idle.wait(lock, [&] { return w.queue.empty() && w.busy == 0; });
}

void BackgroundJobs::StartThreads() {
    for (Jobs* j : {&J(), &Spare(), &W()}) {
        std::lock_guard lock(j->mutex);
        StartLocked(*j);
    }
}

void BackgroundJobs::Shutdown() {
    ShutdownOn(W());
    ShutdownOn(Spare());
    ShutdownOn(J());
}

}  // namespace engine
