// The camera rig's companions, the crash camera and the photo camera.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Layers.h"
#include "engine/testing/TestWorld.h"
#include "run/Autopilot.h"
#include "run/CameraCompanions.h"
#include "run/CameraManager.h"
#include "run/CrashCam.h"
#include "run/ScreenShotCameraController.h"
#include "RunFixture.h"

namespace {

using vg::DynamicFOV;

// The angle is 2 atan(height / 2 / distance), held within 35 to 65; at zero distance and behind
// the camera the widest is expected. The last case turns the formula round: a height of 6 fills 50
// degrees from 3 / tan 25, about 6.43.
TEST(CameraRig, TheFieldOfViewFramesAFixedHeightWithinItsLimits) {
    struct Case {
        float height, distance, expected;
    } cases[] = {
        {2, 2.4142136f, 45},     // 2 atan(1 / 2.414) = 45 degrees
        {2, 1, 65},              // 90 degrees wanted, held at the maximum
        {2, 100, 35},            // 1.1 degrees wanted, held at the minimum
        {2, 0, 65},              // level with the camera: widest
        {2, -5, 65},             // behind the camera: widest
        {6, 6.0f / 2 / std::tan(25 * 3.14159265f / 180), 50},
    };
    for (const Case& c : cases) EXPECT_NEAR(DynamicFOV::FieldOfView(c.height, c.distance, 35, 65), c.expected, 1e-3f) << c.distance;
}

// The camera sits at the origin, so the head's z is its distance. 45 degrees at 2.414 means a
// framed height of 2; at 50 the same height wants about 2.3 degrees, so the minimum applies.
TEST(CameraRig, ADynamicFieldOfViewFollowsItsLookAtTarget) {
    engine::testing::World world;
    auto& camObj = world.Create("Cockpit");
    auto& cam = camObj.AddComponent<engine::render::Camera>();
    auto& look = camObj.AddComponent<vg::CameraLookAt>();
    auto& fov = camObj.AddComponent<DynamicFOV>();
    auto& head = world.Create("Head");
    head.GetTransform().SetPosition({0, 0, 2.4142136f});
    look.target = &head.GetTransform();
    world.Step();
    EXPECT_NEAR(cam.fieldOfView, 45, 0.05f);
    head.GetTransform().SetPosition({0, 0, 50});
    world.Step();
    EXPECT_NEAR(cam.fieldOfView, fov.minFov, 1e-4f);
}

TEST(CameraRig, CullingSwitchesALayerInEveryListedCamera) {
    engine::testing::World world;
    auto& a = world.Create("A").AddComponent<engine::render::Camera>();
    auto& b = world.Create("B").AddComponent<engine::render::Camera>();
    auto& culling = world.Create("Culling").AddComponent<vg::CameraCulling>();
    culling.cameras = {&a, &b};
    // True takes the layer out of the mask, false puts it back.
    culling.SetCulling(5, true);
    EXPECT_FALSE(a.cullingMask.Contains(5));
    EXPECT_FALSE(b.cullingMask.Contains(5));
    EXPECT_TRUE(a.cullingMask.Contains(4));
    culling.SetCulling(5, false);
    EXPECT_TRUE(a.cullingMask.Contains(5));
    culling.SetCulling("no such layer", true);  // ignored
    // A mask has 32 bits, so there is none for layer 40; the full mask below shows that neither
    // ignored call cleared a bit.
    culling.SetCulling(40, true);               // ignored
    EXPECT_EQ(a.cullingMask.bits, 0xffffffffu);
}

// Takes one manager through three states: the chase camera active, no camera active, and a new
// base camera active. The manager keeps the UI cameras itself and puts them on the camera that is
// active, in the order they were added.
TEST(CameraRig, UiCamerasAreStackedOnTheActiveCameraOnceOneIsRegistered) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    vg::GameManager& m = run.Manager();
    auto& ui = run.world->Create("UiCam").AddComponent<engine::render::Camera>();
    auto& ui2 = run.world->Create("UiCam2").AddComponent<engine::render::Camera>();
    // The run's chase camera registered itself at the launch: UI cameras are stacked on it.
    engine::render::Camera* chase = vg::CameraManager::activeCamera.Get();
    ASSERT_NE(chase, nullptr);
    ASSERT_EQ(m.activeCamera.Get(), chase);
    m.AddUiCamera(&ui2);
    ASSERT_EQ(chase->stack.size(), 1u);
    EXPECT_EQ(chase->stack[0].Get(), &ui2);
    m.RemoveUiCamera(&ui2);
    EXPECT_TRUE(chase->stack.empty());
    // ui2 has been removed by now, so ui is the only camera waiting when the next one registers,
    // and the stack there starts with one entry.
    vg::GameManager::RemoveActiveCamera(chase);
    m.AddUiCamera(&ui);
    // No camera registered: the UI camera is only stored.
    EXPECT_EQ(m.activeCamera.Get(), nullptr);
    auto& baseObj = run.world->Create("Base");
    // Kept inactive while it is built, so that CameraRegister first switches on with the Camera
    // already beside it; activating the object is what registers the camera.
    baseObj.SetActive(false);
    auto& base = baseObj.AddComponent<engine::render::Camera>();
    baseObj.AddComponent<vg::CameraRegister>();
    baseObj.SetActive(true);
    ASSERT_EQ(m.activeCamera.Get(), &base);
    ASSERT_EQ(base.stack.size(), 1u);
    EXPECT_EQ(base.stack[0].Get(), &ui);
    m.AddUiCamera(&ui2);
    ASSERT_EQ(base.stack.size(), 2u);
    EXPECT_EQ(base.stack[1].Get(), &ui2);
    m.RemoveUiCamera(&ui);
    ASSERT_EQ(base.stack.size(), 1u);
    EXPECT_EQ(base.stack[0].Get(), &ui2);
    // Withdrawing another camera changes nothing; withdrawing the active one clears its stack.
    vg::GameManager::RemoveActiveCamera(&ui2);
    EXPECT_EQ(m.activeCamera.Get(), &base);
    // Switching the object off withdraws its camera, with the same result as RemoveActiveCamera.
    baseObj.SetActive(false);
    EXPECT_EQ(m.activeCamera.Get(), nullptr);
    EXPECT_TRUE(base.stack.empty());
}

// The static calls find no GameManager in this world and must return without stacking or failing.
TEST(CameraRig, WithoutARunManagerRegisteringDoesNothing) {
    engine::testing::World world;
    auto& cam = world.Create("Cam").AddComponent<engine::render::Camera>();
    vg::GameManager::AddActiveCamera(&cam);
    vg::GameManager::RemoveActiveCamera(&cam);
    EXPECT_TRUE(cam.stack.empty());
}

TEST(CameraRig, OrientationPosesApplyOnlyWhenTheOrientationChanges) {
    engine::testing::World world;
    auto& portraitPose = world.Create("P");
    portraitPose.GetTransform().SetPosition({0, 5, -3});
    auto& landscapePose = world.Create("L");
    landscapePose.GetTransform().SetPosition({0, 2, -8});
    engine::Screen::SetOrientation(engine::ScreenOrientation::PortraitUpsideDown);
    auto& obj = world.Create("Cam");
    // The poses and values have to be set before the object switches on, because the controller
    // applies the current orientation's pose at that moment.
    obj.SetActive(false);
    auto& cam = obj.AddComponent<engine::render::Camera>();
    auto& oc = obj.AddComponent<vg::OrientationController>();
    oc.portraitXForm = &portraitPose.GetTransform();
    oc.landscapeXForm = &landscapePose.GetTransform();
    oc.portraitFOV = 80;
    oc.landscapeFOV = 55;
    oc.useClipValues = true;
    oc.portraitNearClip = 0.5f;
    obj.SetActive(true);
    EXPECT_EQ(obj.GetTransform().Position(), glm::vec3(0, 5, -3));
    EXPECT_FLOAT_EQ(cam.fieldOfView, 80);
    EXPECT_FLOAT_EQ(cam.nearClip, 0.5f);
    // A plain portrait reads as landscape left, as the run manager reads it.
    engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
    oc.Check(true);
    EXPECT_EQ(oc.lastOrientation, 3);
    EXPECT_EQ(obj.GetTransform().Position(), glm::vec3(0, 2, -8));
    EXPECT_FLOAT_EQ(cam.fieldOfView, 55);
    // Moved by hand and checked again with the same orientation: left alone.
    obj.GetTransform().SetPosition({1, 1, 1});
    // lastOrientation already holds this orientation, so the pose is not applied again and the
    // position set by hand survives.
    oc.Check(true);
    EXPECT_EQ(obj.GetTransform().Position(), glm::vec3(1, 1, 1));
    // The orientation is global, so a portrait left here would reach the tests that run after this
    // one.
    engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeLeft);
}

// ---- photo camera ----

struct PhotoRig {
    // Holds every object of the rig; root and orbit are plain pointers into it and must not be
    // used after it is gone.
    engine::testing::World world;
    engine::SceneObject* root = nullptr;
    vg::ScreenShotCameraController* orbit = nullptr;
    // Builds root, pivot and camera as a chain and keeps the root inactive until the camera and
    // the mask are in place. The default mask of 0 contains no layer, so the arm meets nothing.
    explicit PhotoRig(uint32_t mask = 0) {
        root = &world.Create("PhotoRoot");
        root->SetActive(false);
        auto& pivot = world.Create("Pivot", root);
        auto& eye = world.Create("Camera", &pivot);
        eye.AddComponent<engine::render::Camera>().fieldOfView = 60;
        orbit = &root->AddComponent<vg::ScreenShotCameraController>();
        orbit->collisionMask = mask;
        root->SetActive(true);
        world.Step();
    }
};

TEST(PhotoCamera, PitchStopsAtTheVerticalAndYawWraps) {
    PhotoRig rig;
    auto& o = *rig.orbit;
    // One unit of Orbit is 180 degrees, and a positive second argument lowers the pitch.
    o.Orbit(0, -1);  // +180 degrees of pitch asked
    EXPECT_FLOAT_EQ(o.pitch, 90);
    // From 90 this asks for 90 - 360 = -270 and stops at -90.
    o.Orbit(0, 2);
    EXPECT_FLOAT_EQ(o.pitch, -90);
    o.ResetCamera();
    o.Orbit(359.0f / 180, 0);
    EXPECT_NEAR(o.yaw, 359, 1e-3f);
    // 359 + 2 = 361 wraps to 1; the next call takes 1 - 3 = -2 to 358.
    o.Orbit(2.0f / 180, 0);
    EXPECT_NEAR(o.yaw, 1, 1e-3f);
    o.Orbit(-3.0f / 180, 0);
    EXPECT_NEAR(o.yaw, 358, 1e-3f);
}

TEST(PhotoCamera, TheArmShortensAgainstAWallBehindThePivot) {
    const int ground = 9;  // any layer of the mask
    PhotoRig rig(1u << static_cast<unsigned>(ground));
    EXPECT_FLOAT_EQ(rig.orbit->ArmLength(), 8);
    auto& wall = rig.world.Create("Wall");
    wall.SetLayer(ground);
    wall.GetTransform().SetPosition({0, 0, -3.5f});
    wall.AddComponent<engine::BoxCollider>().SetSize({20, 20, 1});  // its face 3 behind the pivot
    // Makes the wall's position known to physics queries before the rig steps again.
    engine::Physics::SyncTransforms();
    rig.world.Step();
    // The wall's near face is at -3.5 + 0.5 = -3 and the arm ends 1 short of it, which leaves 2;
    // the camera's local z is the arm's length negated.
    EXPECT_NEAR(rig.orbit->ArmLength(), 2, 1e-3f);
    EXPECT_NEAR(rig.orbit->Cam()->GetTransform().LocalPosition().z, -2, 1e-3f);
}

TEST(PhotoCamera, APinchStartsPastTwentyFivePixelsAndZoomsWithinItsLimits) {
    PhotoRig rig;
    auto& o = *rig.orbit;
    engine::Screen::SetSize(1000, 1000);
    // Touches are global state, so the test clears them before it starts and again at its end.
    engine::Input::Reset();
    engine::Input::FeedTouchBegan(0, {500, 500});
    engine::Input::FeedTouchBegan(1, {525, 500});  // 25 pixels apart: no pinch
    rig.world.Step();
    EXPECT_FALSE(o.pinchGesture);
    // The limit itself is excluded: 26 pixels start the pinch, and the zoom below is measured
    // against that separation.
    engine::Input::FeedTouchMoved(1, {526, 500});
    rig.world.Step();
    ASSERT_TRUE(o.pinchGesture);
    // Spread to twice the separation: the field of view halves (60 -> 30).
    engine::Input::FeedTouchMoved(1, {552, 500});
    rig.world.Step();
    EXPECT_NEAR(o.Cam()->fieldOfView, 30, 0.01f);
    // 200 pixels apart asks for 60 * 26 / 200 = 7.8 degrees, and the 1 pixel further down for
    // 1560, so each ends at a limit.
    engine::Input::FeedTouchMoved(1, {700, 500});
    rig.world.Step();
    EXPECT_NEAR(o.Cam()->fieldOfView, o.minFOV, 1e-4f);
    engine::Input::FeedTouchMoved(1, {501, 500});
    rig.world.Step();
    EXPECT_NEAR(o.Cam()->fieldOfView, o.maxFOV, 1e-4f);
    engine::Input::FeedTouchEnded(1, {501, 500});
    engine::Input::FeedTouchEnded(0, {500, 500});
    rig.world.Step();
    rig.world.Step();
    EXPECT_FALSE(o.pinchGesture);
    engine::Input::Reset();
}

TEST(PhotoCamera, SwitchingOnResetsOrbitZoomAndPan) {
    PhotoRig rig;
    auto& o = *rig.orbit;
    o.Orbit(0.3f, 0.2f);
    o.Cam()->fieldOfView = 30;
    // Switching the root off and on is what resets the controller; 60 is the field of view the rig
    // gave its camera.
    rig.root->SetActive(false);
    rig.root->SetActive(true);
    EXPECT_EQ(o.pitch, 0);
    EXPECT_EQ(o.yaw, 0);
    EXPECT_FLOAT_EQ(o.Cam()->fieldOfView, 60);
}

// ---- crash camera ----

TEST(CrashCamera, KeepsTheRiderInViewThroughScriptedCrashes) {
    // The seed also sets how long the autopilot may drive, 4, 10 or 18 seconds, so the crashes
    // come at different points of the run.
    for (int seed : {2, 5, 9}) {
        runtest::RunWorld run(seed);
        // Scripted crashes: the autopilot drives for a while, then holds full left lock.
        auto& session = run.world->Create("RunSession");
        auto& pilot = session.AddComponent<vg::Autopilot>();
        ASSERT_TRUE(run.Launch());
        run.RunWhile(2.0 * seed, [&] { return !run.Car().crashed; });
        (void)pilot;
        // A run may have crashed by itself already; then no wall is needed and the next wait ends
        // at once.
        if (!run.Car().crashed) {
            // A wall across the road just ahead.
            auto& wall = run.world->Create("Wall");
            glm::vec3 p = run.Body().Position();
            wall.GetTransform().SetPosition(p + glm::vec3(0, 1, 12));
            wall.AddComponent<engine::BoxCollider>().SetSize({30, 6, 1});
            engine::Physics::SyncTransforms();
        }
        run.RunWhile(10, [&] { return !run.Car().crashed; });
        ASSERT_TRUE(run.Car().crashed) << seed;
        run.world->Step();
        vg::CrashCam* cc = vg::CrashCam::instance.Get();
        ASSERT_NE(cc, nullptr) << seed;
        ASSERT_EQ(vg::CameraManager::activeCamera.Get(), cc->Owner().GetComponent<engine::render::Camera>());
        engine::render::Camera* cam = vg::CameraManager::activeCamera.Get();
        int framesOut = 0, frames = 0;
        run.RunWhile(8, [&] {
            glm::vec3 v = cam->WorldToViewportPoint(run.Rider().head->Position());
            ++frames;
            // In view means in front of the camera and within 0 to 1 on both viewport axes.
            if (v.z <= 0 || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) ++framesOut;
            return !run.Rider().rested;
        });
        // The camera may lose the rider for a moment when it is re-placed, never for long.
        EXPECT_LE(framesOut, frames / 20) << "seed " << seed << ": " << framesOut << " of " << frames;
    }
}

TEST(CrashCamera, AZoneEndsWhenAnyColliderLeaves) {
    engine::testing::World world;
    auto& zoneObj = world.Create("Zone");
    zoneObj.SetActive(false);
    auto& camX = world.Create("CamXForm", &zoneObj);
    camX.GetTransform().SetPosition({3, 4, 5});
    auto& zone = zoneObj.AddComponent<vg::CrashCamZone>();
    zone.minFOV = 30;
    auto& trigger = zoneObj.AddComponent<engine::BoxCollider>();
    trigger.SetSize({10, 10, 10});
    trigger.SetIsTrigger(true);
    zoneObj.SetActive(true);
    // Kinematic bodies are not moved by gravity or contacts, so the MovePosition calls alone
    // decide who enters the zone and who leaves.
    auto mover = [&](const char* name, glm::vec3 at, bool vehicle) -> engine::SceneObject& {
        auto& o = world.Create(name);
        o.GetTransform().SetPosition(at);
        auto& body = o.AddComponent<engine::Rigidbody>();
        body.SetIsKinematic(true);
        o.AddComponent<engine::BoxCollider>();
        if (vehicle) o.AddComponent<vg::Vehicle>();
        return o;
    };
    auto& car = mover("Car", {0, 0, -20}, true);
    auto& stone = mover("Stone", {0, 0, 20}, false);
    // The trigger reaches 5 to each side of the origin: z 0 and 2 are inside, -20 and 20 well
    // outside.
    car.GetComponent<engine::Rigidbody>()->MovePosition({0, 0, 0});
    world.Step(3);
    ASSERT_TRUE(vg::CrashCamZone::inCrashCamZone);
    // The position comes from the CamXForm child, not from the zone object, which stands at the
    // origin.
    EXPECT_EQ(vg::CrashCamZone::crashCamPos, glm::vec3(3, 4, 5));
    EXPECT_FLOAT_EQ(vg::CrashCamZone::sMinFOV, 30);
    stone.GetComponent<engine::Rigidbody>()->MovePosition({0, 0, 2});
    world.Step(3);
    stone.GetComponent<engine::Rigidbody>()->MovePosition({0, 0, 20});
    world.Step(3);
    // The stone left; the car is still inside, and the zone is over all the same.
    EXPECT_FALSE(vg::CrashCamZone::inCrashCamZone);
    EXPECT_FALSE(zone.iAmActive);
}

}  // namespace
