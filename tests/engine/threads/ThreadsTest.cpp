/*
 * Real threads drive the semaphore, event, thread pool, exception handler and main-thread queue.
 * Blocking calls order the threads instead of sleeps, and totals are read after a join, WaitIdle
 * or Drain, when they have settled. The exception handlers and the log sink are global and refer
 * to a test's local variables, so each is removed before its test returns.
 */
#include "engine/core/Log.h"
#include "engine/threads/MainThread.h"
#include "engine/threads/ManualResetEvent.h"
#include "engine/threads/Semaphore.h"
#include "engine/threads/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Semaphore, CountsAcrossThreads) {
    engine::Semaphore s(0);
    EXPECT_FALSE(s.TryWait());
    EXPECT_FALSE(s.WaitFor(0));
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
        s.Wait();
        ++taken;
    });
    // Three permits serve four waiters, so the last join depends on the extra release from the
    // other thread. Permits are counted, so it does not matter whether a waiter arrives before or
    // after its release.
    s.Release(3);
    std::thread releaser([&] { s.Release(); });
    for (auto& t : waiters) t.join();
    releaser.join();
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(s.Count(), 0);
}

TEST(Semaphore, MaximumCountIgnoresExtraReleases) {
    engine::Semaphore s(0, 2);
    // Five releases are capped at the maximum of two, so two waits succeed and the third fails.
    s.Release(5);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_TRUE(s.TryWait());
    EXPECT_TRUE(s.TryWait());
    EXPECT_FALSE(s.TryWait());
}

TEST(ManualResetEvent, SetByAWorkerSeenWithoutBlocking) {
    engine::ManualResetEvent done;
    engine::Semaphore go(0);
    std::thread worker([&] {
        // The worker is held here until the main thread has seen the event unset; otherwise Set
        // could run before that check.
        go.Wait();
        done.Set();
    });
    EXPECT_FALSE(done.IsSet());
    go.Release();
    done.Wait();
    EXPECT_TRUE(done.IsSet());
    EXPECT_TRUE(done.WaitFor(0));  // stays set
    done.Reset();
    EXPECT_FALSE(done.IsSet());
    EXPECT_FALSE(done.WaitFor(1));
    worker.join();
}

TEST(ThreadPool, RunsItemsAndSurvivesThrowingOnes) {
    std::atomic<int> errors{0};
    engine::ThreadPool::SetExceptionHandler([&](std::exception_ptr) { ++errors; });
    std::atomic<int> sum{0};
    for (int i = 1; i <= 100; ++i) {
        engine::ThreadPool::Queue([&sum, i] {
            // Ten of the hundred items throw before adding, so the sum is 5050 - 550 = 4500 and
            // the handler runs ten times.
            if (i % 10 == 0) throw std::runtime_error("boom");
            sum += i;
        });
    }
    // Reading the totals earlier would race with items still queued or running.
    engine::ThreadPool::WaitIdle();
    EXPECT_EQ(sum, 5050 - (10 + 20 + 30 + 40 + 50 + 60 + 70 + 80 + 90 + 100));
    EXPECT_EQ(errors, 10);
    engine::ThreadPool::Shutdown();
    engine::ThreadPool::Queue([&] { sum = -1; });  // a fresh pool after shutdown
    engine::ThreadPool::WaitIdle();
    EXPECT_EQ(sum, -1);
    engine::ThreadPool::SetExceptionHandler(nullptr);
    engine::ThreadPool::Shutdown();
}

// Workers report exceptions while the main thread installs and removes the handler (the crash
// reporter installs it a moment after start-up, as the first scenes load on workers).
TEST(ExceptionHandler, WorkersReportWhileTheMainThreadSwapsIt) {
    // Each report should reach either the handler or the log sink, and these counters check that
    // split.
    std::atomic<int> logged{0}, handled{0}, reported{0};
    engine::SetLogSink([&](engine::LogLevel, std::string_view) { ++logged; });
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            while (!stop) {
                engine::ReportException(std::make_exception_ptr(std::runtime_error("worker failure")), "test worker");
                ++reported;
            }
        });
    // The handler copies this string, so it holds data of its own that is destroyed with it. A
    // worker still inside a handler that had been removed too early would read the dead string.
    const std::string captured = "a handler that owns memory";
    for (int round = 0; round < 200; ++round) {
        const int until = reported + 50;  // the workers report in between every swap
        engine::SetExceptionHandler([&handled, captured](std::exception_ptr, std::string_view) {
            if (!captured.empty()) ++handled;
        });
        while (reported < until) std::this_thread::yield();
        // With the handler gone, reports fall back to the log until the next round installs a new
        // one.
        engine::SetExceptionHandler(nullptr);
    }
    stop = true;
    // The workers are joined before the sink is removed, so no late report misses the count.
    for (auto& w : workers) w.join();
    engine::SetLogSink(nullptr);
    EXPECT_EQ(handled + logged, reported);
    EXPECT_GT(handled, 0);
}

TEST(MainThread, PostedWorkRunsOnTheMainThreadInOrder) {
    engine::MainThread::MarkMainThread();
    EXPECT_TRUE(engine::MainThread::IsMainThread());
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    std::thread other([&] {
        offMain = !engine::MainThread::IsMainThread();
        for (int i = 0; i < 3; ++i) engine::MainThread::Post([&order, i] { order.push_back(i); });
        // A throwing item counts as run and must not stop the items behind it.
        engine::MainThread::Post([] { throw std::runtime_error("posted failure"); });
    });
    other.join();
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(order.empty());
    engine::MainThread::Post([&] { engine::MainThread::Post([&] { order.push_back(99); }); });
    // Three pushes, the throwing item and the outer post make five. The inner post is queued
    // during this drain and waits for the next.
    EXPECT_EQ(engine::MainThread::Drain(), 5);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(engine::MainThread::Drain(), 1);  // posted during the drain: next time
    EXPECT_EQ(order.back(), 99);
}

}  // namespace
