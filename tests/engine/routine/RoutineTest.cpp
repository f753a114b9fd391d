/*
 * Starts coroutines on a component inside a small test world, steps whole frames and checks how
 * far each has got. A routine runs at once up to its first wait and later frames carry it on, so
 * the tests compare a log, a flag or a tick counter before and after stepping. Waits on frames,
 * game time, real time, conditions and child routines are covered, then the ways a routine ends:
 * its handle, its owner's deactivation or destruction, or an exception.
 */
#include <gtest/gtest.h>

#include "engine/routine/Routine.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"

namespace {

class Runner : public engine::Component {
public:
    std::vector<std::string> log;
};


}  // namespace

TEST(Routines, RunSynchronouslyToTheFirstWaitAndResumeOnlyInLaterFrames) {
    engine::testing::World world;
    auto& r = world.Create("r").AddComponent<Runner>();
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // its parameters in its own frame. Captures would live in the temporary closure, which is gone
    // after this statement while the routine still waits.
    r.StartRoutine([](Runner& self) -> engine::Routine {
        self.log.push_back("a");
        co_await engine::NextFrame{};
        self.log.push_back("b");
        co_await engine::NextFrame{};
        self.log.push_back("c");
    }(r));
    EXPECT_EQ(r.log, (std::vector<std::string>{"a"}));
    world.Step();
    EXPECT_EQ(r.log, (std::vector<std::string>{"a", "b"}));
    world.Step();
    EXPECT_EQ(r.log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Routines, GameTimeWaitsStopAtTimeScaleZeroRealTimeWaitsDoNot) {
    engine::testing::World world;
    auto& r = world.Create("r").AddComponent<Runner>();
    bool game = false, real = false;
    r.StartRoutine([](bool& done) -> engine::Routine {
        co_await engine::Seconds{0.5};
        done = true;
    }(game));
    r.StartRoutine([](bool& done) -> engine::Routine {
        co_await engine::RealSeconds{0.5};
        done = true;
    }(real));
    // Both routines already sit in their 0.5 second waits when game time freezes. The 1.0 second
    // run therefore outlasts the real-time wait and leaves the game-time one pending.
    engine::Time::timeScale = 0;
    world.RunFor(1.0);
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
    engine::Time::timeScale = 1;
    world.RunFor(0.6);
    EXPECT_TRUE(game);
}

TEST(Routines, ConditionsEndOfFrameAndNestedRoutinesWithValues) {
    engine::testing::World world;
    auto& r = world.Create("r").AddComponent<Runner>();
    bool flag = false;
    int result = 0;
    auto child = [](bool& f) -> engine::RoutineOf<int> {
        // The condition reads the test's own flag through the reference, so setting it later is
        // what releases the child.
        co_await engine::Until{[&f] { return f; }};
        co_return 42;
    };
    r.StartRoutine([](Runner& self, int& out, auto child, bool& f) -> engine::Routine {
        out = co_await child(f);
        self.log.push_back("child done");
        co_await engine::EndOfFrame{};
        self.log.push_back("end of frame");
    }(r, result, child, flag));
    world.Step(3);
    EXPECT_EQ(result, 0);
    flag = true;
    // One frame carries the whole chain: the condition holds, the child returns 42, the parent
    // stores it and logs, and its end-of-frame wait ends in that same frame.
    world.Step();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(r.log, (std::vector<std::string>{"child done", "end of frame"}));
}

TEST(Routines, StopOnDeactivationAndDestructionButNotOnComponentDisable) {
    struct Case {
        const char* name;
        std::function<void(engine::SceneObject&, Runner&)> act;
        bool keepsRunning;
    };
    std::vector<Case> cases = {
        {"component disabled", [](auto&, Runner& r) { r.SetEnabled(false); }, true},
        {"object deactivated", [](engine::SceneObject& o, auto&) { o.SetActive(false); }, false},
        {"object destroyed", [](engine::SceneObject& o, auto&) { engine::SceneObject::Destroy(&o); }, false},
        {"component destroyed", [](auto&, Runner& r) { engine::SceneObject::Destroy(&r); }, false},
        {"stopped by handle", [](auto&, Runner&) {}, false},
    };
    for (auto& c : cases) {
        engine::testing::World world;
        auto& o = world.Create("o");
        auto& r = o.AddComponent<Runner>();
        int ticks = 0;
        auto handle = r.StartRoutine([](int& t) -> engine::Routine {
            for (;;) {
                co_await engine::NextFrame{};
                ++t;
            }
        }(ticks));
        world.Step();
        c.act(o, r);
        // The table's action cannot reach the handle, so this case has an empty action and is
        // stopped here by its name.
        if (std::string(c.name) == "stopped by handle") handle.Stop();
        world.Step(3);
        if (c.keepsRunning) {
            // One tick from the step before the action plus three after it.
            EXPECT_EQ(ticks, 4) << c.name;
            EXPECT_TRUE(handle.IsRunning()) << c.name;
        } else {
            EXPECT_LE(ticks, 2) << c.name;
            EXPECT_FALSE(handle.IsRunning()) << c.name;
        }
    }
}

TEST(Routines, AnExceptionEndsOnlyThatRoutine) {
    engine::testing::World world;
    int reports = 0;
    // The handler refers to a local counter, so it has to be cleared before the test returns.
    engine::SetExceptionHandler([&](std::exception_ptr, std::string_view) { ++reports; });
    auto& r = world.Create("r").AddComponent<Runner>();
    int ticks = 0;
    r.StartRoutine([]() -> engine::Routine {
        co_await engine::NextFrame{};
        throw std::runtime_error("bad step");
    }());
    r.StartRoutine([](int& t) -> engine::Routine {
        for (;;) {
            co_await engine::NextFrame{};
            ++t;
        }
    }(ticks));
    world.Step(3);
    engine::SetExceptionHandler(nullptr);
    EXPECT_EQ(reports, 1);
    // The second routine ticks in the frame of the throw too, although it was started after the
    // one that throws.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(engine::Routines::RunningCount(), 1u);
}

TEST(Routines, ResumeInStartOrder) {
    engine::testing::World world;
    auto& r = world.Create("r").AddComponent<Runner>();
    for (int i = 0; i < 5; ++i) {
        // The number is passed by value, so each routine keeps its own while the loop variable
        // moves on. The five waits end together, leaving start order to decide the log.
        r.StartRoutine([](Runner& self, int n) -> engine::Routine {
            co_await engine::Seconds{0.1};
            self.log.push_back(std::to_string(n));
        }(r, i));
    }
    world.RunFor(0.2);
    EXPECT_EQ(r.log, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

namespace {
// Destroys its target (the object or only the component) from its frame callback when armed.
class Destroyer : public engine::Component {
public:
    engine::Ref<engine::SceneObject> object;
    engine::Ref<engine::Component> component;
    bool armed = false;
    void Update() override {
        if (!armed) return;
        // Disarmed first, so one arming destroys once. Whichever of the two handles was left empty
        // is skipped.
        armed = false;
        if (auto* o = object.Get()) engine::SceneObject::Destroy(o);
        if (auto* c = component.Get()) engine::SceneObject::Destroy(c);
    }
};
}  // namespace

TEST(Routines, StopFromTheDestroyCallNotAtTheEndOfTheFrame) {
    for (bool wholeObject : {true, false}) {
        engine::testing::World world;
        auto& target = world.Create("target");
        auto& r = target.AddComponent<Runner>();
        auto& d = world.Create("destroyer").AddComponent<Destroyer>();
        if (wholeObject) {
            d.object = engine::Ref<engine::SceneObject>(&target);
        } else {
            d.component = engine::Ref<engine::Component>(&r);
        }
        int ticks = 0;
        auto handle = r.StartRoutine([](int& t) -> engine::Routine {
            for (;;) {
                co_await engine::NextFrame{};
                ++t;
            }
        }(ticks));
        world.Step();
        ASSERT_EQ(ticks, 1);
        d.armed = true;
        world.Step();  // the update destroys the owner before the routine pass of the same frame
        // Still the one tick of the first step: waiting for the end of the frame to stop the
        // routine would have let it reach 2.
        EXPECT_EQ(ticks, 1) << (wholeObject ? "object" : "component");
        EXPECT_FALSE(handle.IsRunning());
    }
}
