// The game scene's own intro: the menu road loop under the standing vehicle, then the authored
// cutscene, which ends once and launches the run once.
#include <gtest/gtest.h>

#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneObject.h"
#include "run/Cutscene.h"
#include "run/IntroController.h"
#include "world/WorldSection.h"
#include "RunFixture.h"

namespace {

TEST(Intro, TheMenuLoopRunsUntilTheLaunchAndTheSceneCutsceneEndsOnceAndLaunchesOnce) {
    runtest::RunWorld run(3);
    vg::GameManager::playIntroInSessions = true;  // as a player who pressed Play
    engine::Prefs::DeleteKey(vg::Cutscene::kSkippableKey);
    int ended = 0, starts = 0, cuts = 0;
    auto endSub = vg::Cutscene::onCutSceneEnded.Subscribe([&] { ++ended; });
    auto startSub = vg::GameManager::onGameStarted.Subscribe([&] { ++starts; });
    auto cutSub = vg::Cutscene::onCameraChanged.Subscribe([&] { ++cuts; });
    run.world->Step();

    // The loop: a ring of sections long enough for the menu camera, its colliders off, with the
    // scenery around it.
    vg::IntroController* loop = run.Manager().intro.Get();
    ASSERT_NE(loop, nullptr) << "the game scene makes its menu road loop";
    EXPECT_GE(loop->sections.size(), 2u);
    EXPECT_GE(static_cast<float>(loop->sections.size()) * loop->roadSectionLength, 300.0f);
    ASSERT_NE(loop->Owner().FindChild("BackgroundMountains"), nullptr);
    const float z0 = loop->sections[0].mySection->GetTransform().LocalPosition().z;
    run.world->Step(10);
    EXPECT_LT(loop->sections[0].mySection->GetTransform().LocalPosition().z, z0) << "the road slides under the vehicle";

    vg::Cutscene* cut = vg::Cutscene::instance.Get();
    ASSERT_NE(cut, nullptr) << "the game scene holds the intro";
    EXPECT_TRUE(cut->Playing());
    EXPECT_FALSE(vg::GameManager::gameStarted);
    ASSERT_GE(cut->shots.size(), 2u);
    float total = 0;
    for (const auto& shot : cut->shots) {
        EXPECT_NE(shot.set.Get(), nullptr);
        EXPECT_NE(shot.cameraXForm.Get(), nullptr);
        total += shot.duration;
    }
    // A first time on the device: it plays to its end.
    run.RunWhile(total + 2, [&] { return !vg::GameManager::gameStarted; });
    ASSERT_TRUE(vg::GameManager::gameStarted);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(cuts, static_cast<int>(cut->shots.size()));
    EXPECT_TRUE(engine::Prefs::HasKey(vg::Cutscene::kSkippableKey));
    for (const auto& shot : cut->shots) EXPECT_FALSE(shot.set->ActiveSelf());
    EXPECT_FALSE(loop->Owner().ActiveSelf()) << "the loop is switched off at the launch";
    run.world->RunFor(2);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_GT(run.Speed(), 10.0f) << "the run rolls off";
}

}  // namespace
