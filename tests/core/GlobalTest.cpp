#include <gtest/gtest.h>

#include <thread>

#include "core/Global.h"
#include "engine/device/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"

namespace {
struct Root : ::testing::Test {
    engine::testing::World world;
    vg::Global* root = nullptr;
    void SetUp() override { root = &world.Create("Global").AddComponent<vg::Global>(); }
};
}  // namespace

TEST_F(Root, PublishesItselfAndSurvivesSceneLoads) {
    EXPECT_EQ(vg::Global::instance, root);
    EXPECT_TRUE(root->Owner().KeptAcrossLoads());
    engine::SceneObject::Destroy(&root->Owner());
    world.Step();
    EXPECT_EQ(vg::Global::instance, nullptr);
}

TEST_F(Root, AWaiterReleasedInTheFrameItWasMadeCallsBackOnceAtTheNextFrame) {
    int calls = 0;
    auto waiter = vg::Global::CreateWaiter([&] { ++calls; });
    vg::Global::ReleaseWaiter(waiter);
    vg::Global::ReleaseWaiter(waiter);  // extra releases are ignored
    EXPECT_EQ(calls, 0) << "never inside the call";
    world.Step();
    EXPECT_EQ(calls, 1);
    world.Step(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(Root, AWaiterReleasedByAWorkerCallsBackOnTheMainThread) {
    std::thread::id callbackThread;
    int result = 0;
    engine::RoutineHandle handle;
    auto waiter = vg::Global::CreateWaiter([&] { callbackThread = std::this_thread::get_id(); }, &handle);
    std::thread worker([&] {
        result = 42;
        vg::Global::ReleaseWaiter(waiter);
    });
    worker.join();
    EXPECT_TRUE(handle.IsRunning());
    world.Step();
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(Root, AfterWaitsOnceThenCallsBack) {
    int calls = 0;
    vg::Global::After(engine::Seconds{0.5}, [&] { ++calls; });
    vg::Global::After(engine::EndOfFrame{}, [&] { calls += 10; });
    EXPECT_EQ(calls, 0);
    world.Step();
    EXPECT_EQ(calls, 10);
    world.RunFor(0.6);
    EXPECT_EQ(calls, 11);
}

TEST_F(Root, LowMemoryThresholdAndDevice) {
    EXPECT_EQ(vg::Global::LowMemoryThreshold(), 2048);
    engine::Device::SetTotalMemoryMB(0);
    EXPECT_FALSE(vg::Global::LowMemoryDevice()) << "a device reporting 0 MB is never low on memory";
    engine::Device::SetTotalMemoryMB(2048);
    EXPECT_TRUE(vg::Global::LowMemoryDevice());
    engine::Device::SetTotalMemoryMB(4096);
    EXPECT_FALSE(vg::Global::LowMemoryDevice());
}
