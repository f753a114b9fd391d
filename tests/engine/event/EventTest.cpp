/*
 * Pins down how an event treats its listeners during a raise and when either side goes away. The
 * tests subscribe lambdas that record their calls, raise the event and compare the record. A
 * listener stays registered while the Subscription returned for it lives, so the tests steer
 * lifetimes by resetting, moving or scoping those handles.
 */
#include <gtest/gtest.h>

#include "engine/event/Event.h"

TEST(Events, RaiseWalksASnapshotInSubscriptionOrder) {
    engine::Event<int> e;
    std::vector<std::string> calls;
    engine::Subscription a, b, c, late;
    a = e.Subscribe([&](int v) {
        calls.push_back("a" + std::to_string(v));
        b.Reset();  // removed before its turn: skipped
        if (!late.Active()) late = e.Subscribe([&](int) { calls.push_back("late"); });  // waits for the next raise
    });
    b = e.Subscribe([&](int) { calls.push_back("b"); });
    c = e.Subscribe([&](int v) {
        calls.push_back("c" + std::to_string(v));
        c.Reset();  // unsubscribing itself mid-call is safe
    });
    e(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1"}));
    calls.clear();
    // Both b and c are gone after the first raise. The handle late is active by now, so a does not
    // subscribe it again.
    e(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "late"}));
}

TEST(Events, AThrowingListenerIsReportedAndTheOthersStillRun) {
    engine::Event<> e;
    int reports = 0, calls = 0;
    engine::SetExceptionHandler([&](std::exception_ptr, std::string_view) { ++reports; });
    auto s1 = e.Subscribe([] { throw std::runtime_error("listener"); });
    auto s2 = e.Subscribe([&] { ++calls; });
    e();
    // The handler captures the local counter by reference, so it is removed before the test
    // returns.
    engine::SetExceptionHandler(nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(calls, 1);
}

TEST(Events, SubscriptionsEndWithTheirOwnersAndOutliveTheEvent) {
    engine::Subscription outlives;
    int calls = 0;
    {
        engine::Event<> e;
        {
            auto s = e.Subscribe([&] { ++calls; });
            EXPECT_TRUE(e.HasListeners());
        }
        EXPECT_FALSE(e.HasListeners());
        outlives = e.Subscribe([&] { ++calls; });
        engine::Subscription moved = std::move(outlives);
        e();
        outlives = std::move(moved);
    }
    outlives.Reset();  // the event is gone: nothing to do, no crash
    EXPECT_EQ(calls, 1);
}
