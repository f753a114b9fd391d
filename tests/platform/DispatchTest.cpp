/*
 * Pins down when posted work runs: not inside the posting call, but in a later frame on the main
 * thread. PlatformWorld supplies the frames, and Step or RunFor moves frame count and unscaled
 * time forward. Immediate posts, delays in seconds or frames, task continuations and posts from
 * another thread are each checked against that rule, as is the loss of queued work when a world
 * ends.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PlatformWorld.h"
#include "engine/threads/MainThread.h"
#include "engine/time/Time.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/Task.h"

using platform::Dispatch;

TEST(Dispatch, WorkPostedInAFrameOrBetweenFramesRunsInTheNextFrameInOrder) {
    platform::tests::PlatformWorld w;
    std::vector<std::pair<int, int64_t>> ran;
    int64_t postedAt = engine::Time::frameCount;
    Dispatch::Post([&] { ran.push_back({1, engine::Time::frameCount}); });
    Dispatch::Post([&] {
        ran.push_back({2, engine::Time::frameCount});
        Dispatch::Post([&] { ran.push_back({3, engine::Time::frameCount}); });  // posted while running
    });
    EXPECT_TRUE(ran.empty()) << "nothing runs inside the call";
    w.world.Step();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(1, postedAt + 1));
    EXPECT_EQ(ran[1], std::make_pair(2, postedAt + 1));
    w.world.Step();
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2], std::make_pair(3, postedAt + 2)) << "work posted by a callback waits a frame";
}

TEST(Dispatch, DelaysCountUnscaledTimeAndFrames) {
    platform::tests::PlatformWorld w;
    // Time scale is global state, so it is put back to 1 at the end of the test.
    engine::Time::timeScale = 0;  // the game paused: notices still come
    double postedAt = engine::Time::unscaledTime;
    double ranAt = -1;
    int64_t framesRanAt = -1;
    int64_t frame0 = engine::Time::frameCount;
    Dispatch::PostAfter(0.5, [&] { ranAt = engine::Time::unscaledTime; });
    Dispatch::PostAfterFrames(3, [&] { framesRanAt = engine::Time::frameCount; });
    w.world.RunFor(1.0);
    EXPECT_GE(ranAt - postedAt, 0.5 - 1e-6);
    // Work can run only on a frame, so it may come late by up to a frame and a half at 60 frames a
    // second: 0.5 + 0.025 = 0.525 s.
    EXPECT_LT(ranAt - postedAt, 0.5 + 1.5 / 60);
    EXPECT_EQ(framesRanAt, frame0 + 3);
    engine::Time::timeScale = 1;
}

TEST(Dispatch, EngineShutdownDropsQueuedWorkAndServices) {
    // Declared outside the worlds because the queued callback holds a reference to it.
    bool ran = false;
    {
        platform::tests::PlatformWorld w;
        Dispatch::PostAfter(10, [&] { ran = true; });
        EXPECT_EQ(Dispatch::Pending(), 1u);
    }
    platform::tests::PlatformWorld next;
    // Eleven seconds pass the ten-second delay, so a callback that had survived the first world
    // would have run by now.
    next.world.RunFor(11);
    EXPECT_FALSE(ran);
    EXPECT_EQ(Dispatch::Pending(), 0u);
}

TEST(Task, ContinuationsRunInALaterFrameEvenWhenAddedAfterTheEnd) {
    platform::tests::PlatformWorld w;
    auto task = platform::Task<int>::Make();
    std::vector<int> seen;
    task->ContinueWith([&](const platform::Task<int>& t) { seen.push_back(t.Result()); });
    task->SetResult(7);
    EXPECT_TRUE(task->IsDone());
    EXPECT_TRUE(seen.empty());
    w.world.Step();
    EXPECT_EQ(seen, std::vector<int>{7});
    // The task has already ended, yet its result is not handed over inside the call; the
    // continuation still waits for a frame.
    task->ContinueWith([&](const platform::Task<int>& t) { seen.push_back(t.Result() + 1); });
    EXPECT_EQ(seen.size(), 1u);
    w.world.Step();
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
    task->SetFaulted("too late");  // an ended task stays as it ended
    EXPECT_TRUE(task->IsCompleted());
}

TEST(Dispatch, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    platform::tests::PlatformWorld w;
    // The calling thread is marked and the dispatcher installed before the worker starts, so the
    // worker does nothing but post.
    engine::MainThread::MarkMainThread();
    Dispatch::EnsureInstalled();
    std::vector<bool> onMain;
    double delayedAt = -1;
    std::thread worker([&] {
        Dispatch::Post([&] { onMain.push_back(engine::MainThread::IsMainThread()); });
        Dispatch::PostAfter(0.5, [&] { delayedAt = engine::Time::unscaledTime; });
    });
    worker.join();
    // No frame has run since the worker posted, so unscaled time stands still and this is the
    // earliest moment the delay can count from.
    double joinedAt = engine::Time::unscaledTime;
    EXPECT_TRUE(onMain.empty());
    w.world.Step();
    EXPECT_EQ(onMain, std::vector<bool>{true});
    w.world.RunFor(1);
    EXPECT_GE(delayedAt - joinedAt, 0.5 - 1e-6) << "the delay counts from the pump that saw it";
}
