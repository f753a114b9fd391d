/*
 * Drives TweenSet, which shows and hides a panel by playing the tweens of several child objects
 * together. Build makes a panel with one child per requested mode, and each test then starts a
 * show or hide, moves time on with Advance and checks tween positions, callbacks and events. The
 * fixture's counters are fed by the set's two completion events, while callbacks passed to a call
 * are counted apart by each test.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/TweenSet.h"

using vg::TweenMode;
using vg::TweenSet;
using vgtest::Advance;
using vgtest::ProbeTween;

namespace {

struct Sets : ::testing::Test {
    engine::testing::World world;
    engine::SceneObject* panel = nullptr;
    std::vector<ProbeTween*> tweens;
    int shows = 0, hides = 0;
    // Holds the subscription handles for the whole test; declared after world, they are destroyed
    // before it.
    std::vector<engine::Subscription> subs;

    // A panel whose set holds one object per mode, each with a 1 s tween.
    TweenSet& Build(std::vector<TweenMode> modes, bool disableOnHide = false) {
        panel = &world.Create("Panel");
        // Stays inactive until the set's fields are filled, so activation finds the tweens and
        // disableOnHide in place.
        panel->SetActive(false);
        std::vector<engine::Ref<engine::SceneObject>> objects;
        for (size_t i = 0; i < modes.size(); ++i) {
            auto& child = world.Create("Item" + std::to_string(i), panel);
            auto& t = vgtest::AddConfigured<ProbeTween>(child, [&](ProbeTween& p) {
                p.mode = modes[i];
                p.playOnAwake = false;  // the set plays them
            }, false);
            tweens.push_back(&t);
            objects.emplace_back(&child);
        }
        auto& set = panel->AddComponent<TweenSet>();
        set.tweens = objects;
        set.disableOnHide = disableOnHide;
        subs.push_back(set.onShowComplete.Subscribe([this] { ++shows; }));
        subs.push_back(set.onHideComplete.Subscribe([this] { ++hides; }));
        panel->SetActive(true);  // created: loads and applies the hidden state
        // Counting starts here, so events raised while the hidden state is applied don't disturb
        // the tests.
        shows = hides = 0;
        return set;
    }
};

TEST_F(Sets, ASetWithoutTweensCompletesAtOnceWithoutEvents) {
    TweenSet& set = Build({});
    // Switched off first, so the check below proves that Show itself activates the panel.
    panel->SetActive(false);
    int done = 0;
    set.Show([&] { ++done; });
    EXPECT_TRUE(panel->ActiveSelf());
    set.Hide([&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(shows + hides, 0);
}

TEST_F(Sets, OnlyLoopingTweensNeverComplete) {
    TweenSet& set = Build({TweenMode::Loop, TweenMode::PingPong});
    int done = 0;
    set.Show([&] { ++done; });
    // 300 steps of 0.05 s make 15 s, many rounds of a 1 s tween.
    for (int i = 0; i < 300; ++i) Advance(0.05f);
    EXPECT_TRUE(tweens[0]->IsPlaying());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(set.IsPlaying());
}

TEST_F(Sets, HideHalfwayThroughAShowTurnsBackAndDropsTheShowCallback) {
    TweenSet& set = Build({TweenMode::Once, TweenMode::Once}, true);
    int showDone = 0, hideDone = 0;
    set.Show([&] { ++showDone; });
    EXPECT_EQ(set.ActiveTweens(), 2);
    Advance(0.5f);
    set.Hide([&] { ++hideDone; });
    EXPECT_NEAR(tweens[0]->time, 0.5f, 1e-6) << "turned round where it stood";
    // Running back from 0.5 s, 0.2 s is left after this step, and the next one passes the start.
    Advance(0.3f);
    EXPECT_EQ(hideDone, 0);
    Advance(0.3f);
    EXPECT_EQ(showDone, 0);
    EXPECT_EQ(hideDone, 1);
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(panel->ActiveSelf()) << "disableOnHide";
}

TEST_F(Sets, ShowImmediateDuringAHideFinishesTwice) {
    TweenSet& set = Build({TweenMode::Once});
    set.ShowImmediate();
    shows = 0;
    int done = 0;
    set.Hide([&] { ++done; });
    Advance(0.3f);
    set.ShowImmediate();
    // One call raises the show event twice while a hide is running, and the hide's own callback
    // still fires although the panel ends up shown.
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tweens[0]->time, 1.0f);
    EXPECT_TRUE(set.isShown);
}

TEST_F(Sets, PlaySnapsAShownPanelHiddenThenAnimatesTheShow) {
    TweenSet& set = Build({TweenMode::Once});
    set.ShowImmediate();
    set.Play();
    EXPECT_TRUE(tweens[0]->IsPlaying());
    EXPECT_EQ(tweens[0]->time, 0.0f);
    // The snap counts as a hide. The two shows below are one from ShowImmediate and one from the
    // animation.
    EXPECT_EQ(hides, 1);
    Advance(1.0f);
    EXPECT_EQ(shows, 2);
}

TEST_F(Sets, ShowOnAShownPanelPlaysTheShowAgainAndToggleFlips) {
    TweenSet& set = Build({TweenMode::Once});
    set.Show();
    Advance(1.0f);
    EXPECT_EQ(shows, 1);
    set.Show();
    EXPECT_EQ(tweens[0]->time, 0.0f);
    Advance(1.0f);
    EXPECT_EQ(shows, 2);
    set.Toggle();
    // The state flips as soon as Toggle is called, before the 1 s hide has run.
    EXPECT_FALSE(set.isShown);
    Advance(1.0f);
    // This single hide is Toggle's, so replaying the show raised no hide event, unlike Play.
    EXPECT_EQ(hides, 1);
}

}  // namespace
