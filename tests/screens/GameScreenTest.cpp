// The in-run game screen from its real layout inside the HUD: running and stored power-ups, the
// hint shown once per process, taps on a stored power-up, the armour row; the speedometer needle
// and the head-start streak.
#include "screens/run/GameScreen.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "ui/BaseTween.h"
#include "engine/ui/Text.h"
#include "run/CameraManager.h"
#include "run/GameManager.h"
#include "run/VehicleAbilityManager.h"
#include "screens/run/HUDManager.h"
#include "screens/run/SpeedoNeedle.h"

namespace {

using vg::GameScreen;
using vg::HUDManager;
using vg::Vehicle;
using vg::VehicleAbilityManager;

// Each test starts from a HUD built from its layout with the Game screen current. The tests then
// raise the static events of VehicleAbilityManager and read the screen's own members, so no
// vehicle or run is needed. The screen pointer is borrowed from the world and is good only for the
// length of one test.
struct GameScreenTest : ::testing::Test {
    engine::testing::World world;
    GameScreen* screen = nullptr;

    void SetUp() override {
        HUDManager::ResetForTests();
        // The flag is static and one of the tests clears it, so it is set both here and in
        // TearDown; otherwise the outcome would depend on the order of the tests.
        GameScreen::bShouldDisplayStoredPickupHelper = true;
        world.Create("Global").AddComponent<vg::Global>();
        world.Instantiate("res:Gruvel/Screens/HUD");
        // One step before the switch and one after it: the HUD's objects get a frame before they
        // are asked to change screen, and the change gets one before the instance is read.
        world.Step();
        HUDManager::GoToScreen(HUDManager::Game);
        world.Step();
        screen = GameScreen::instance.Get();
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies use screen
        // without checking it again.
        ASSERT_NE(screen, nullptr);
        screen->EnableRoot();
    }
    void TearDown() override {
        HUDManager::ResetForTests();
        GameScreen::bShouldDisplayStoredPickupHelper = true;
    }
    // ActiveSelf reads the object's own flag, so an inactive parent does not count as a hidden
    // hint.
    bool HintShown() const { return screen->storedPickupHelper.Get()->ActiveSelf(); }
    std::string Banner() const { return screen->pickupText.Get()->GetText(); }
};

TEST_F(GameScreenTest, ARunningPowerUpShowsItsDisplayAndItsNameAndHidesWhenItEnds) {
    VehicleAbilityManager::onPickupStatusChanged.Raise(Vehicle::Shield, true);
    EXPECT_TRUE(screen->abilities[Vehicle::Shield].active());
    EXPECT_EQ(Banner(), "Shield");
    // The hint belongs to stored power-ups; a running one must leave it alone.
    EXPECT_FALSE(HintShown());
    VehicleAbilityManager::onPickupStatusChanged.Raise(Vehicle::Shield, false);
    EXPECT_FALSE(screen->abilities[Vehicle::Shield].active());
    // Armour has its row, not a display.
    VehicleAbilityManager::onPickupStatusChanged.Raise(Vehicle::Armor, true);
    EXPECT_FALSE(screen->abilities[Vehicle::Armor].active());
}

TEST_F(GameScreenTest, ARunThatStartsBeforeTheScreenIsUpShowsTheRunsDisplaysWhenItComesUp) {
    // As a run launched from the start screen or the hub: the run starts, then the HUD switches.
    engine::SceneObject* root = screen->root.Get();
    ASSERT_NE(root, nullptr);
    root->SetActive(false);
    HUDManager::GoToScreen(HUDManager::Start);
    world.Step();
    // Guards the premise: if the screen were still up here, it would hear the start event directly
    // and the test would prove nothing.
    ASSERT_FALSE(screen->Owner().ActiveInHierarchy());
    // The order matters: the event is raised while the screen is down, so the screen has to catch
    // up with the run when the switch below brings it back.
    vg::GameManager::onGameStarted.Raise();
    HUDManager::GoToScreen(HUDManager::Game);
    world.Step();
    EXPECT_TRUE(root->ActiveInHierarchy()) << "the place's name, the speedometer and the power-ups show";
    // ActiveInHierarchy also covers the parents, so the speedometer is really visible and not just
    // flagged active under a hidden root.
    EXPECT_TRUE(root->Find("Speedometer")->ActiveInHierarchy());
}

TEST_F(GameScreenTest, AStoredPowerUpShowsFullWithTheHintOnceAndATapUsesIt) {
    VehicleAbilityManager::onStoredPickupStatusChanged.Raise(Vehicle::Missiles, true);
    GameScreen::AbilityDisplay& d = screen->abilities[Vehicle::Missiles];
    EXPECT_TRUE(d.active());
    EXPECT_FLOAT_EQ(d.fill.Get()->FillAmount(), 1.0f);
    EXPECT_TRUE(d.tween.Get()->IsPlaying());  // bobbing
    ASSERT_TRUE(HintShown());
    world.Step(3);
    EXPECT_TRUE(d.tween.Get()->IsPlaying());  // a stored one keeps bobbing

    // Already shown: a second gain changes nothing.
    VehicleAbilityManager::onStoredPickupStatusChanged.Raise(Vehicle::Missiles, true);
    EXPECT_TRUE(HintShown());

    // The tap alone must disable the button and hide the hint; no status event has arrived yet at
    // this point.
    d.button.Get()->onClick.Raise();
    EXPECT_FALSE(d.button.Get()->IsInteractable());
    EXPECT_EQ(Banner(), "Missiles");
    EXPECT_FALSE(HintShown());
    EXPECT_FALSE(GameScreen::bShouldDisplayStoredPickupHelper);

    // The hint never shows again in this process.
    VehicleAbilityManager::onStoredPickupStatusChanged.Raise(Vehicle::Missiles, false);
    EXPECT_FALSE(d.active());
    // A different ability is used on purpose: it shows that the hint is spent for all power-ups,
    // not just for the one tapped.
    VehicleAbilityManager::onStoredPickupStatusChanged.Raise(Vehicle::Hourglass, true);
    EXPECT_TRUE(screen->abilities[Vehicle::Hourglass].active());
    EXPECT_FALSE(HintShown());
}

TEST_F(GameScreenTest, TappingAStoredArmourHidesItsDisplayForTheRow) {
    VehicleAbilityManager::onStoredPickupStatusChanged.Raise(Vehicle::Armor, true);
    ASSERT_TRUE(screen->abilities[Vehicle::Armor].active());
    screen->OnStoredAbilityButtonClicked(Vehicle::Armor);
    EXPECT_FALSE(screen->abilities[Vehicle::Armor].active());
    EXPECT_EQ(Banner(), "Armour");
}

TEST_F(GameScreenTest, TheArmourRowStartsHiddenAtItsOutScale) {
    for (auto& icon : screen->armorIcons) {
        ASSERT_NE(icon.Get(), nullptr);
        // Hidden in three ways at once: inactive, at the out scale and fully transparent, which is
        // the state an entrance has to start from.
        EXPECT_FALSE(icon.Get()->Owner().ActiveSelf());
        EXPECT_FLOAT_EQ(icon.Get()->Owner().GetTransform().LocalScale().x, GameScreen::ARMOUR_ICON_SCALE_OUT);
        EXPECT_FLOAT_EQ(icon.Get()->GetColor().a, 0.0f);
    }
    EXPECT_FLOAT_EQ(screen->armorRowGap, 35.0f);  // half the 70-unit spacing
}

// The angle is linear between the two velocities and clamped outside them. For speed 25: (25 - 10)
// / (30 - 10) = 0.75 of the way, and 100 + 0.75 * (-200) = -50.
TEST(SpeedoNeedleTest, TheNeedleFollowsTheSpeedAndPinsAtBothEnds) {
    vg::SpeedoNeedle needle;
    needle.baseVelocity = 10;
    needle.peakVelocity = 30;
    // The minimum angle is the larger number, so the needle's angle falls as the speed rises.
    needle.needleMin = 100;
    needle.needleMax = -100;
    struct Case {
        float speed, angle;
    } cases[] = {{0, 100}, {10, 100}, {20, 0}, {25, -50}, {30, -100}, {80, -100}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(needle.Angle(c.speed), c.angle) << c.speed;
}

TEST(StreakControllerTest, TheStreakFadesInNarrowsTheViewAndGivesItBack) {
    engine::testing::World world;
    engine::SceneObject& camObj = world.Create("Camera");
    auto& cam = camObj.AddComponent<engine::render::Camera>();
    cam.fieldOfView = 60;
    // A static pointer to a camera this test's world owns; it is cleared on the last line, before
    // the world goes out of scope.
    vg::CameraManager::activeCamera = &cam;
    engine::SceneObject& o = world.Create("Streaks");
    auto& ps = o.AddComponent<engine::render::ParticleSystem>();
    // With no start of its own, any emission seen later comes from the controller.
    ps.playOnAwake = false;
    auto& streak = o.AddComponent<vg::StreakController>();
    streak.speedStart = 0.2f;
    streak.speedEnd = 0.8f;
    streak.speedFadeInTime = 1;
    streak.speedFadeOutTime = 2;
    world.Step();

    vg::StreakController::Activate();
    // 1.2 seconds is longer than the fade-in, so the level has to stop at exactly 1 and not run
    // past it.
    world.RunFor(1.2);  // full speed
    EXPECT_FLOAT_EQ(streak.speed, 1.0f);
    EXPECT_TRUE(ps.IsEmitting());
    EXPECT_NEAR(cam.fieldOfView, 39.0f, 0.01f);  // 65 % of 60
    EXPECT_NEAR(ps.startColor.max.a, 1.0f, 0.01f);

    vg::StreakController::Deactivate();
    // The level must fall from 1 to below 0.2 in 0.6 seconds. A straight two-second fade would
    // still stand at 0.7, so speedFadeOutTime is not the length of such a fade.
    world.RunFor(0.6);  // below the start level again
    EXPECT_LT(streak.speed, streak.speedStart);
    EXPECT_FALSE(ps.IsEmitting());
    EXPECT_FLOAT_EQ(cam.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(ps.startColor.max.a, 0.0f);
    vg::CameraManager::activeCamera = nullptr;
}

}  // namespace
