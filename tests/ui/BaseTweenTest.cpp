/*
 * Checks how a tween moves through its duration, what happens at either end and which events it
 * raises on the way. Make adds a ProbeTween that does not start by itself; the tests play it, push
 * time on with Advance, then compare its time, direction and the events gathered in a TweenLog.
 * Playing tweens sit in the list of one shared TweenManager, so the last tests stop, start and
 * destroy tweens, and the manager itself, around that list.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/time/Time.h"
#include "ui/BaseTween.h"
#include "ui/TweenManager.h"

using vg::BaseTween;
using vg::TweenMode;
using vgtest::Advance;
using vgtest::ProbeTween;
using vgtest::TweenLog;

namespace {

struct Tweens : ::testing::Test {
    engine::testing::World world;
    ProbeTween& Make(TweenMode mode = TweenMode::Once, float duration = 1, std::string name = "Tween") {
        auto& object = world.Create(name);
        return vgtest::AddConfigured<ProbeTween>(object, [&](ProbeTween& t) {
            t.mode = mode;
            t.duration = duration;
            t.playOnAwake = false;
        });
    }
};

// Places a stopped tween at `time` facing `forward`, then plays it there.
void PlayFrom(ProbeTween& t, float time, bool forward) {
    t.Reset(forward);
    t.Play();
    // Written after Play, because playing a stopped tween moves time to its start point, as
    // StartPointsOfAPlay checks; a value set before Play would be lost.
    t.time = time;
}

TEST_F(Tweens, EndsReflectByMode) {
    // Overshoot at an end depends on the mode. Once clamps: 0.6 + 0.6 = 1.2 becomes 1. Loop wraps:
    // 0.9 + 0.3 = 1.2 becomes 0.2. PingPong reflects and turns round: 1.2 becomes 0.8, and 0.2 -
    // 0.5 = -0.3 becomes 0.3. PingPongOnce goes 0.3, 0.6, 0.9, 0.8, 0.5, 0.2, then -0.1, and stops
    // at the reflected 0.1 rather than at 0.
    struct Case {
        const char* name;
        TweenMode mode;
        float start;
        bool forward;
        std::vector<float> steps;
        float time;
        bool forwardAfter, playingAfter;
        int ends, begins;
    } cases[] = {
        {"once forward", TweenMode::Once, 0, true, {0.6f, 0.6f}, 1.0f, true, false, 1, 1},
        {"once backward", TweenMode::Once, 1, false, {0.7f, 0.7f}, 0.0f, false, false, 1, 1},
        {"loop forward", TweenMode::Loop, 0.9f, true, {0.3f}, 0.2f, true, true, 1, 1},
        {"loop backward", TweenMode::Loop, 0.1f, false, {0.3f}, 0.8f, false, true, 1, 1},
        {"pingpong forward", TweenMode::PingPong, 0.9f, true, {0.3f}, 0.8f, false, true, 1, 1},
        {"pingpong backward", TweenMode::PingPong, 0.2f, false, {0.5f}, 0.3f, true, true, 1, 1},
        {"pingpongonce", TweenMode::PingPongOnce, 0, true, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, 0.1f, false, false, 1, 2},
    };
    for (const auto& c : cases) {
        ProbeTween& t = Make(c.mode, 1, c.name);
        TweenLog log;
        PlayFrom(t, c.start, c.forward);  // raises begin (forward) or end (backward) as it starts
        log.Watch(t);
        for (float dt : c.steps) Advance(dt);
        EXPECT_NEAR(t.time, c.time, 1e-5) << c.name;
        EXPECT_EQ(t.IsForward(), c.forwardAfter) << c.name;
        EXPECT_EQ(t.IsPlaying(), c.playingAfter) << c.name;
        // The log was attached after the play began, so the one event raised by the start is added
        // here and the table can hold totals. "once backward" logs only a begin; the added end
        // makes it 1 and 1.
        int startEnd = c.forward ? 0 : 1, startBegin = c.forward ? 1 : 0;
        EXPECT_EQ(log.Count("end") + startEnd, c.ends) << c.name;
        EXPECT_EQ(log.Count("begin") + startBegin, c.begins) << c.name;
        // Looping tweens are still playing here and would run on through the Advance calls of
        // later cases.
        t.Stop();
    }
}

TEST_F(Tweens, OnceStopsAtItsEndAndAppliesTheEndValueAfterTheStop) {
    ProbeTween& t = Make();
    TweenLog log;
    log.Watch(t);
    t.Play();
    Advance(0.6f);
    std::vector<std::string> appliedAtStop;
    // Captures the last applied value at the moment of the stop. It is still 0.6 from the first
    // Advance, although time has already reached the end.
    auto sub = t.onTweenStop.Subscribe([&] { appliedAtStop.push_back(std::to_string(t.Last())); });
    Advance(0.6f);
    EXPECT_EQ(t.time, 1.0f);
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "begin", "end", "stop"}));
    EXPECT_NEAR(std::stof(appliedAtStop.at(0)), 0.6f, 1e-5);  // the end value comes after the stop
    EXPECT_EQ(t.Last(), 1.0f);
    EXPECT_EQ(vg::TweenManager::Instance()->CountPlaying(BaseTween::UpdateType::EveryFrame), 0);
}

TEST_F(Tweens, PlayWhilePlayingChangesNothingAndReverseTurnsRoundInPlace) {
    ProbeTween& t = Make();
    t.Play();
    Advance(0.5f);
    t.Play();
    EXPECT_NEAR(t.time, 0.5f, 1e-6);
    TweenLog log;
    log.Watch(t);
    // Turning round in mid-play is not a new play: time goes on from 0.5 to 0.2, then -0.1 is
    // clamped to 0, and the log holds no start event.
    t.ReverseAndPlay();
    EXPECT_NEAR(t.time, 0.5f, 1e-6);
    Advance(0.3f);
    EXPECT_NEAR(t.time, 0.2f, 1e-6);
    Advance(0.3f);
    EXPECT_EQ(t.time, 0.0f);
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "stop"}));
}

TEST_F(Tweens, StartPointsOfAPlay) {
    // startTime is a fraction of the duration, which is 2 here, so 0.25 starts a forward play at
    // 0.5. A backward play starts at 2 in spite of that startTime and raises an end there. With
    // startTime 1 a forward play is at its end already, so Play alone, with no frame run, raises
    // end twice and stops the tween.
    struct Case {
        const char* name;
        float startTime;
        bool forward;
        float expected;
        int ends;
        bool playing;
    } cases[] = {
        {"forward from startTime", 0.25f, true, 0.5f, 0, true},
        {"backward from the end", 0.25f, false, 2.0f, 1, true},
        {"startTime 1 ends twice and stops", 1.0f, true, 2.0f, 2, false},
    };
    for (const auto& c : cases) {
        ProbeTween& t = Make(TweenMode::Once, 2, c.name);
        t.startTime = c.startTime;
        t.time = 1.7f;  // stopped somewhere else: a play starts again from its start point
        t.SetForward(c.forward);
        TweenLog log;
        log.Watch(t);
        t.Play();
        EXPECT_EQ(t.time, c.expected) << c.name;
        EXPECT_EQ(log.Count("end"), c.ends) << c.name;
        EXPECT_EQ(t.IsPlaying(), c.playing) << c.name;
    }
}

TEST_F(Tweens, ZeroDurationNeverMovesNorEndsButPlaysAndStops) {
    ProbeTween& t = Make(TweenMode::Once, 0);
    TweenLog log;
    log.Watch(t);
    size_t appliedBefore = t.applied.size();
    t.Play();
    Advance(5);
    // A tween of no duration does not finish by itself: it applies no value, raises no end and
    // goes on playing until Stop. Progress has to answer 0 here instead of dividing by the
    // duration.
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_EQ(t.applied.size(), appliedBefore);
    EXPECT_EQ(t.Progress(), 0.0f);
    t.Stop();
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "begin", "stop"}));
}

TEST_F(Tweens, TheWalkSurvivesSelfStopsAndLeavesTweensStartedDuringItForTheNextPass) {
    ProbeTween& a = Make(TweenMode::Loop, 1, "A");
    ProbeTween& b = Make(TweenMode::Loop, 1, "B");
    ProbeTween& c = Make(TweenMode::Loop, 1, "C");
    ProbeTween& late = Make(TweenMode::Loop, 1, "Late");
    a.Play();
    b.Play();
    c.Play();  // the walk goes C, B, A
    // C stops itself and B, and starts Late, all from its own update.
    auto sub = c.onEnd.Subscribe([&] {
        c.Stop();
        b.Stop();
        late.Play();
    });
    // The step of 0.1 carries C past 1, so onEnd fires inside C's own update, while B and A are
    // still waiting for their turn in the same walk.
    c.time = 0.95f;
    Advance(0.1f);
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_EQ(b.time, 0.0f);        // stopped before its turn: not advanced
    EXPECT_NEAR(a.time, 0.1f, 1e-6);  // the walk went on
    EXPECT_EQ(late.time, 0.0f);     // joined behind the walk
    Advance(0.1f);
    EXPECT_NEAR(late.time, 0.1f, 1e-6);
    EXPECT_EQ(vg::TweenManager::Instance()->CountPlaying(BaseTween::UpdateType::EveryFrame), 2);
}

TEST_F(Tweens, InactiveObjectsDeferPlayAndDisableResets) {
    ProbeTween& t = Make();
    t.Owner().SetActive(false);
    t.Play();
    EXPECT_FALSE(t.IsPlaying());
    t.Owner().SetActive(true);
    EXPECT_TRUE(t.IsPlaying()) << "a deferred play runs on enable";

    Advance(0.5f);
    TweenLog log;
    log.Watch(t);
    t.Owner().SetActive(false);  // resetOnDisable: back to the beginning, armed by playOnAwake (false)
    EXPECT_EQ(log.events, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(t.time, 0.0f);
    t.Owner().SetActive(true);
    EXPECT_FALSE(t.IsPlaying());

    t.Owner().SetActive(false);
    t.Play();
    t.Stop();  // cancels the pending play
    t.Owner().SetActive(true);
    EXPECT_FALSE(t.IsPlaying());

    // Without the reset, disabling stops the tween but keeps its time. playOnAwake is true by now
    // and still does not restart it on enable, since it is the reset that arms that play.
    t.resetOnDisable = false;
    t.playOnAwake = true;
    t.Play();
    Advance(0.4f);
    t.Owner().SetActive(false);
    t.Owner().SetActive(true);
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_NEAR(t.time, 0.4f, 1e-6) << "kept where it was";
}

TEST_F(Tweens, DefaultsPlayOnEveryActivationAndUnscaledTweensMoveAtTimeScaleZero) {
    auto& object = world.Create("Defaults");
    auto& scaled = object.AddComponent<ProbeTween>();  // playOnAwake by default
    auto& unscaled = vgtest::AddConfigured<ProbeTween>(object, [](ProbeTween& t) { t.ignoreTimeScale = true; });
    ASSERT_TRUE(scaled.IsPlaying());
    ASSERT_TRUE(unscaled.IsPlaying());
    // The time scale is global, so it is put back right after the step. The ASSERTs stand above
    // this line, because a failing one returns from the test and would leave the scale at 0.
    engine::Time::timeScale = 0;
    world.Step(30);
    engine::Time::timeScale = 1;
    EXPECT_EQ(scaled.time, 0.0f);
    EXPECT_NEAR(unscaled.time, 0.5f, 0.02f);
}

TEST_F(Tweens, ADestroyedTweenLeavesTheList) {
    ProbeTween& a = Make(TweenMode::Loop, 1, "A");
    ProbeTween& b = Make(TweenMode::Loop, 1, "B");
    a.Play();
    b.Play();
    // b refers to a destroyed component from here on, so only a may be used below.
    engine::SceneObject::DestroyImmediate(&b.Owner());
    Advance(0.25f);
    EXPECT_NEAR(a.time, 0.25f, 1e-6);
    EXPECT_EQ(vg::TweenManager::Instance()->CountPlaying(BaseTween::UpdateType::EveryFrame), 1);
}

}  // namespace

namespace {

TEST(TweenManagerInstance, AManagerPlacedInTheSceneIsTakenUpAndASecondOneRemoved) {
    engine::testing::World world;
    auto& placed = world.Create("Placed");
    // Both managers are added to inactive objects, so the test decides by SetActive which one is
    // created first and becomes the instance.
    placed.SetActive(false);
    auto& manager = placed.AddComponent<vg::TweenManager>();  // not created yet: inactive
    auto& spare = world.Create("Spare");
    spare.SetActive(false);
    spare.AddComponent<vg::TweenManager>();
    placed.SetActive(true);  // created: it publishes itself
    EXPECT_EQ(vg::TweenManager::Instance(), &manager);
    spare.SetActive(true);   // a second one removes itself
    world.Step();
    EXPECT_EQ(engine::SceneObject::FindByName("Spare"), nullptr);
    auto& t = vgtest::AddConfigured<ProbeTween>(world.Create("T"), [](ProbeTween&) {});
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_EQ(vg::TweenManager::Instance(), &manager);
    engine::SceneObject::DestroyImmediate(&placed);
    EXPECT_EQ(vg::TweenManager::Instance(), nullptr);
    t.Stop();  // the list died with its manager: nothing to unlink, nothing breaks
    // Instance() only reports a manager and gave null above; it is Play that makes a new one.
    t.Play();
    ASSERT_NE(vg::TweenManager::Instance(), nullptr) << "made again on the next play";
    EXPECT_EQ(vg::TweenManager::Instance()->Owner().Name(), "TweenManager");
}

}  // namespace
