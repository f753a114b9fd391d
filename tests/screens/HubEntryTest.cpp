// The hub's entry animation over a real headless run: when the game-over flow first opens the hub
// its two halves grow in, then its buttons right to left; coming back from another screen finds
// the hub at rest at once.
#include <gtest/gtest.h>

#include <vector>

#include "core/Global.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "replay/GruvelReplayManager.h"
#include "run/RunFixture.h"
#include "screens/hub/HubPanel.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"
#include "store/RewardedOffer.h"
#include "ui/BaseTween.h"

namespace {

using vg::GameOverScreen;
using vg::GameOverServices;
using vg::HUDManager;

struct HubEntryTest : ::testing::Test {
    std::unique_ptr<runtest::RunWorld> run;
    void SetUp() override {
        HUDManager::ResetForTests();
        GameOverServices::Reset();
        GameOverScreen::skipToHub = false;
        vg::GruvelReplayManager::revived = false;
        GameOverServices::restartScene = [](bool) {};
        run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        ASSERT_TRUE(run->Launch(40));
        run->world->RunFor(2.0);
    }
    void TearDown() override {
        vg::RewardedOffer::ResetForTests();
        run.reset();
        GameOverServices::Reset();
        HUDManager::ResetForTests();
        vg::GameManager::revive.reset();
    }
    template <class F>
    void StepUntil(F done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) run->world->Step();
    }
    static float Scale(vg::BaseTween* t) { return t->Owner().GetTransform().LocalScale().x; }
};

TEST_F(HubEntryTest, TheHubGrowsInOnceHalvesFirstThenButtonsRightToLeftAndIsAtRestWhenShownAgain) {
    auto& t = run->Car().GetTransform();
    run->Car().Crash(t.Position(), t.Rotation(), true, false);
    run->world->Step();
    HUDManager::GoToEndScreen();
    run->world->Step(3);
    GameOverScreen& s = *GameOverScreen::instance.Get();
    StepUntil([&] {
        if (auto* p = s.reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
        return s.state == GameOverScreen::State::Progress;
    });
    ASSERT_EQ(s.state, GameOverScreen::State::Progress);
    s.nextButton.Get()->onClick.Raise();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    vg::HubPanel* hub = s.hubPanel.Get()->GetComponent<vg::HubPanel>();
    ASSERT_TRUE(hub);
    run->world->Step();  // the layout places the buttons in the hub's first frame
    std::vector<vg::BaseTween*> tweens = hub->EntryTweens();

    ASSERT_EQ(tweens.size(), 7u) << "two halves and five buttons";
    EXPECT_EQ(tweens[0]->Owner().Name(), "Left");
    EXPECT_EQ(tweens[1]->Owner().Name(), "Right");
    EXPECT_EQ(tweens[2]->Owner().Name(), "Play") << "the rightmost button first";
    EXPECT_TRUE(hub->EntryPlayed());

    // The frame each part starts to show: in list order, the halves before any button.
    std::vector<int> shown(tweens.size(), -1);
    for (int frame = 0; frame < 600; ++frame) {
        for (size_t i = 0; i < tweens.size(); ++i)
            if (shown[i] < 0 && Scale(tweens[i]) > 0.01f) shown[i] = frame;
        run->world->Step();
    }
    for (size_t i = 0; i < tweens.size(); ++i) {
        ASSERT_GE(shown[i], 0) << tweens[i]->Owner().Name();
        EXPECT_NEAR(Scale(tweens[i]), 1.0f, 1e-4f) << tweens[i]->Owner().Name() << " rests at its layout scale";
        if (i > 0) { EXPECT_GE(shown[i], shown[i - 1]) << tweens[i]->Owner().Name(); }
    }
    EXPECT_LT(shown[1], shown[2]);

    // Back from the settings: no second entry, everything at rest at once.
    HUDManager::GoToScreen(HUDManager::Settings);
    run->world->Step(2);
    HUDManager::GoToScreen(HUDManager::GameOver);
    run->world->Step();
    for (vg::BaseTween* tween : hub->EntryTweens())
        EXPECT_NEAR(Scale(tween), 1.0f, 1e-4f) << tween->Owner().Name();
}

}  // namespace
