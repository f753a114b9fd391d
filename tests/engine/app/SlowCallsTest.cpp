// The slow-call log: each callback, routine step and frame phase that takes at least the threshold
// is logged with its frame, its kind and who ran it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

namespace {

// sleep_for may take longer than asked but not less, so the tests depend only on a lower bound and
// not on the speed of the machine.
void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

// Sleeps in the callbacks it is told to; a sleep of 3 ms is always at least the 1 ms threshold.
class SlowProbe : public engine::Component {
public:
    bool slowStart = false, slowUpdate = false, slowRoutine = false;

protected:
    void Start() override {
        if (slowStart) Sleep();
        if (slowRoutine) StartRoutine(Steps());
    }
    void Update() override {
        if (slowUpdate) Sleep();
    }
    engine::Routine Steps() {
        // Waits for a frame before sleeping, so the time is charged to a routine step in the next
        // frame and not to the Start that launched it.
        co_await engine::NextFrame{};
        Sleep();
    }
};
ENGINE_REGISTER_COMPONENT(SlowProbe, "SlowProbe");

struct SlowCallsTest : ::testing::Test {
    std::vector<std::string> lines;
    void SetUp() override {
        // The sink captures the fixture, so TearDown has to replace it before the fixture is
        // destroyed. Other log lines are dropped, which lets a test demand that `lines` is empty.
        engine::SetLogSink([this](engine::LogLevel, std::string_view m) {
            if (m.starts_with("slow: ")) lines.emplace_back(m);
        });
    }
    void TearDown() override {
        // The threshold is static and outlives the test. Zero turns the log off, and the last test
        // relies on finding it so.
        engine::SlowCalls::thresholdMs = 0;
        engine::SetLogSink({});
    }
    // Compares only the start of a line, because the measured time at its end differs from run to
    // run.
    bool Logged(const std::string& start) const {
        for (const auto& l : lines)
            if (l.starts_with(start)) return true;
        return false;
    }
};

}  // namespace

TEST_F(SlowCallsTest, SlowCallsAreLoggedWithTheirFrameKindAndOwner) {
    engine::testing::World world;
    auto& probe = world.Create("Prober").AddComponent<SlowProbe>();
    probe.slowStart = probe.slowUpdate = probe.slowRoutine = true;
    engine::SlowCalls::thresholdMs = 1;
    world.Step(3);
    // After three steps the counter stands at the third frame. If it reads 3, Start and the first
    // Update ran in frame 1 and the routine went on in frame 2.
    const long first = static_cast<long>(engine::Time::frameCount) - 2;  // the frame that started it
    const std::string f1 = "slow: frame " + std::to_string(first) + " ";
    const std::string f2 = "slow: frame " + std::to_string(first + 1) + " ";
    EXPECT_TRUE(Logged(f1 + "Start SlowProbe on 'Prober' ")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Logged(f1 + "Update SlowProbe on 'Prober' "));
    EXPECT_TRUE(Logged(f1 + "phase updates "));
    EXPECT_TRUE(Logged(f2 + "routine SlowProbe on 'Prober' "));
    EXPECT_TRUE(Logged(f2 + "phase routines "));
    for (const auto& l : lines) EXPECT_TRUE(l.ends_with(" ms")) << l;
}

TEST_F(SlowCallsTest, NothingIsLoggedWhileTheLogIsOff) {
    engine::testing::World world;
    auto& probe = world.Create("Prober").AddComponent<SlowProbe>();
    // The callbacks sleep just as in the other test; the only difference is that the threshold is
    // left alone.
    probe.slowStart = probe.slowUpdate = probe.slowRoutine = true;
    world.Step(3);
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
}
