// Turntables, the live item preview and the preview rack in a headless world: the short way to
// a target angle, taps and drags, tilt limits, coasting after a drag, the camera presets, the
// rack's rounding, spawning and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Image.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/items/ItemPreviewSystem.h"
#include "screens/items/Pivot.h"

namespace {

using vg::ItemPreviewSystem;

float Yaw(engine::SceneObject& o) { return o.GetTransform().LocalEulerAngles().y; }
float Wrap(float a) { return std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f); }

struct TurntableTest : ::testing::Test {
    engine::testing::World world;
    void TearDown() override {
        engine::Input::Reset();
        engine::Device::SetTotalMemoryMB(0);
    }
};

TEST_F(TurntableTest, RotateToTakesTheShortWayAndAPressCancelsIt) {
    auto& o = world.Create("Turntable");
    auto& pivot = o.AddComponent<vg::Pivot>();
    o.GetTransform().SetLocalEulerAngles({0, 10, 0});
    pivot.RotateTo(0, 350, 1);
    pivot.Step(0.1f);
    // d = 340 wraps to -20: the first step turns by -2 degrees, through 0.
    EXPECT_NEAR(Yaw(o), 8, 1e-3);
    for (int i = 0; i < 400 && pivot.targetActive[1]; ++i) pivot.Step(0.1f);
    EXPECT_FALSE(pivot.targetActive[1]);
    EXPECT_NEAR(Wrap(Yaw(o) - 350 + 180) - 180, 0, 0.02);

    pivot.interactable = true;
    pivot.RotateTo(0, 90, 1);
    pivot.Press();
    EXPECT_FALSE(pivot.targetActive[0]);
    EXPECT_FALSE(pivot.targetActive[1]);
}

TEST_F(TurntableTest, AutomaticSpinTapsDragsAndMomentum) {
    auto& o = world.Create("Turntable");
    auto& pivot = o.AddComponent<vg::Pivot>();
    pivot.autoSpeed = {0, 2};
    // Not interactable: still spins by itself and follows RotateTo.
    pivot.Step(1.0f / 60);
    EXPECT_NEAR(Yaw(o), 2, 1e-3);

    // A short tap pauses the spin, a longer press lets it run again.
    pivot.interactable = true;
    engine::Time::unscaledTime = 10;
    pivot.Press();
    engine::Time::unscaledTime = 10.03;
    pivot.ReleasePress();
    EXPECT_TRUE(pivot.paused);
    float before = Yaw(o);
    pivot.Step(1.0f / 60);
    EXPECT_EQ(Yaw(o), before);
    pivot.Press();
    engine::Time::unscaledTime = 10.5;
    pivot.ReleasePress();
    EXPECT_FALSE(pivot.paused);

    // A drag spins it against the pointer and the momentum dies away.
    pivot.horizontal = true;
    pivot.Drag({-3, 0});
    EXPECT_NEAR(pivot.rotSpeed.y, 20 * -3 * (-3.14159265f / 180), 1e-4);
    before = Yaw(o);
    float dragTurn = pivot.rotSpeed.y;
    pivot.Step(1.0f / 60);
    // The frame of the drag turns by the drag alone, not by the larger automatic spin.
    EXPECT_NEAR(Wrap(Yaw(o) - before), dragTurn, 1e-3);
    for (int i = 0; i < 600; ++i) pivot.Step(1.0f / 60);
    EXPECT_NEAR(pivot.rotSpeed.y, 0, 1e-3);
}

TEST_F(TurntableTest, WithoutAutomaticSpinATapNeverPauses) {
    auto& pivot = world.Create("Turntable").AddComponent<vg::Pivot>();
    pivot.interactable = true;
    engine::Time::unscaledTime = 5;
    pivot.Press();
    pivot.ReleasePress();
    EXPECT_FALSE(pivot.paused);
    EXPECT_EQ(vg::Pivot::AbsMax(-3, 2), -3);
    EXPECT_EQ(vg::Pivot::AbsMax(2, -2), 2);
}

TEST_F(TurntableTest, TiltStaysWithinItsLimitsAndTwoFingersStopTheMomentum) {
    EXPECT_EQ(vg::VerticalPivot::ClampAngle(400, -30, 30), 30);
    EXPECT_EQ(vg::VerticalPivot::ClampAngle(-370, -30, 30), -10);
    auto& o = world.Create("Tilt");
    auto& tilt = o.AddComponent<vg::VerticalPivot>();
    world.Step();
    tilt.speed = 50;
    tilt.useLerping = false;
    for (int i = 0; i < 10; ++i) {
        tilt.speed = 50;
        tilt.Step(1.0f / 60);
    }
    EXPECT_GE(tilt.rotationY, -30);
    EXPECT_LE(tilt.rotationY, 30);
    EXPECT_EQ(tilt.rotationY, -30);

    auto& spin = world.Create("Spin").AddComponent<vg::HorizontalPivot>();
    spin.speed = 4;
    engine::Input::FeedTouchBegan(1, {10, 10});
    engine::Input::FeedTouchBegan(2, {50, 10});
    world.Step();
    spin.speed = 4;
    spin.Step(1.0f / 60);
    EXPECT_EQ(spin.speed, 0);
    EXPECT_EQ(spin.lastTouch, 2);
}

TEST_F(TurntableTest, LivePreviewCameraPresetsAndTextureCaps) {
    EXPECT_NEAR(vg::ItemPreview::CostumeCameraHeight(4.0f / 3.0f), 2.25, 1e-3);
    EXPECT_NEAR(vg::ItemPreview::CostumeCameraHeight(1.0f), 2.25, 1e-3);
    EXPECT_NEAR(vg::ItemPreview::CostumeCameraHeight(21.0f / 9.0f), 2.0, 1e-3);
    EXPECT_NEAR(vg::ItemPreview::CostumeCameraHeight(3.0f), 2.0, 1e-3);
    struct Case {
        int mb, cap;
    };
    for (Case c : {Case{512, 512}, Case{1024, 1024}, Case{2048, 2048}, Case{8192, 2048}}) {
        engine::Device::SetTotalMemoryMB(c.mb);
        EXPECT_EQ(vg::ItemPreview::WidthCap(), c.cap) << c.mb;
    }
}

// The live preview and the rack over the real capture rig (null renderer: nothing is drawn, the
// turning, lending and texture sizes still run).
struct LivePreviewTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    ItemPreviewSystem* system = nullptr;
    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        system = world->Instantiate("Gruvel/Previews/ItemPreviewRig").GetComponent<ItemPreviewSystem>();
        world->Step();
    }
    void TearDown() override {
        world.reset();
        engine::Device::SetTotalMemoryMB(0);
    }
};

TEST_F(LivePreviewTest, TurnsTheItemEveryFrameAndCoastsAfterADrag) {
    ASSERT_NE(system, nullptr);
    engine::Device::SetTotalMemoryMB(2048);
    auto& holder = *engine::SceneObject::Create("Preview", nullptr, true);
    auto& image = holder.AddComponent<engine::ui::RawImage>();
    auto* rect = dynamic_cast<engine::RectTransform*>(&holder.GetTransform());
    ASSERT_NE(rect, nullptr);
    rect->SetSizeDelta({3000, 600});
    auto& preview = holder.AddComponent<vg::ItemPreview>();
    preview.image = &image;
    world->Step();
    preview.UpdateFrame();
    ASSERT_TRUE(preview.Target());
    // A 3000-pixel-wide image on a 2 GB device: 2048 wide, the height in proportion.
    EXPECT_EQ(preview.Target()->Width(), 2048);
    EXPECT_EQ(preview.Target()->Height(), 409);

    preview.Show(ItemPreviewSystem::ItemType::Vehicle, 0, {0, 3, -12});
    world->Step(30);
    EXPECT_GE(preview.FramesRendered(), 30);
    // Half a second at 30 degrees a second.
    EXPECT_NEAR(preview.rotation, 15, 0.6);
    // The same lent object stays while shown; the image shows the render texture.
    vg::ItemPreviewObject* item = preview.Item();
    ASSERT_NE(item, nullptr);
    world->Step();
    EXPECT_EQ(preview.Item(), item);
    EXPECT_EQ(image.Texture().handle, preview.Target());
    EXPECT_EQ(image.Texture().kind, engine::ui::UiTexture::Kind::RenderTarget);

    // Dragging left turns positively, one degree per pixel; after release it coasts.
    engine::ui::PointerEventData e;
    e.position = {500, 100};
    preview.OnBeginDrag(e);
    e.position = {480, 100};
    preview.OnDrag(e);
    float atRelease = preview.rotation;
    EXPECT_EQ(preview.dragVel, 20);
    preview.OnEndDrag(e);
    preview.Step(1.0f / 60);
    EXPECT_GT(preview.rotation - atRelease, 20);
    for (int i = 0; i < 600; ++i) preview.Step(1.0f / 60);
    EXPECT_EQ(preview.dragVel, 0);
    EXPECT_GE(preview.rotation, 0);
    EXPECT_LT(preview.rotation, 360);
    // Dragging the other way keeps the angle within 0..360 too.
    preview.rotation = 1;
    preview.OnBeginDrag(e);
    e.position = {560, 100};
    preview.OnDrag(e);
    preview.OnEndDrag(e);
    preview.Step(1.0f / 60);
    EXPECT_GE(preview.rotation, 0);
    EXPECT_LT(preview.rotation, 360);

    // Hiding gives the object back to its pool.
    preview.Release();
    EXPECT_FALSE(item->Owner().ActiveSelf());
}

TEST_F(LivePreviewTest, TheRackRoundsHalvesToEvenAndSpawnsAroundTheIndexOnce) {
    ASSERT_NE(system, nullptr);
    auto& stage = world->Create("Rack");
    auto& rig = world->Create("Rig", &stage);
    rig.GetTransform().SetLocalPosition({0, 0, -10});
    auto& camObj = world->Create("Camera", &rig);
    camObj.AddComponent<engine::render::Camera>().fieldOfView = 40;
    auto& rack = stage.AddComponent<vg::ItemPreviewRack>();
    rack.cameraRig = &rig.GetTransform();
    rack.adjacentItemScaleCurve = engine::AnimationCurve::Linear(0, 1, 1, 0.5f);

    float position = 0;
    std::vector<int> asked;
    std::vector<engine::SceneObject*> made;
    rack.Initialize([&] { return position; },
                    [&](int i) -> engine::Transform* {
                        asked.push_back(i);
                        if (i >= 4) return nullptr;  // past the end
                        made.push_back(&world->Create("Item" + std::to_string(i)));
                        return &made.back()->GetTransform();
                    });
    EXPECT_GT(rack.itemSpacing, 0);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(rack.LastIndex(), 0);
    EXPECT_NEAR(made[1]->GetTransform().LocalPosition().x, rack.itemSpacing, 1e-4);
    EXPECT_EQ(made[0]->Parent(), &stage);

    position = 2.5f;  // rounds to 2
    rack.Step(1.0f / 60);
    EXPECT_EQ(rack.LastIndex(), 2);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    position = 3.5f;  // rounds to 4: index 4 answers none and is asked again later
    rack.Step(1.0f / 60);
    EXPECT_EQ(rack.LastIndex(), 4);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    position = 3;
    rack.Step(1.0f / 60);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 4}));

    // The rig glides there; the item in the centre is full size, its neighbours smaller.
    rack.SetItemFocus(3);
    EXPECT_NEAR(rig.GetTransform().Position().x, 3 * rack.itemSpacing, 1e-3);
    EXPECT_NEAR(made[3]->GetTransform().LocalScale().x, 1, 1e-3);
    EXPECT_NEAR(made[2]->GetTransform().LocalScale().x, 0.5f, 1e-3);
    for (int i = 0; i < 300; ++i) rack.Step(1.0f / 60);
    EXPECT_NEAR(rig.GetTransform().Position().x, 3 * rack.itemSpacing, 1e-2);
}

TEST_F(LivePreviewTest, PacksFillTheirSlotsInOrderAndLeaveTheRestWhereTheyWereMade) {
    ASSERT_NE(system, nullptr);
    auto& diorama = world->Create("Pack");
    auto& pack = diorama.AddComponent<vg::PackPreviewObject>();
    auto& slot = world->Create("Slot0", &diorama);
    pack.itemSlots = {&slot.GetTransform()};
    pack.Skin({"car.hatchback", "not.an.item", "car.pickup"});
    ASSERT_EQ(slot.ChildCount(), 1u);
    // The second vehicle found no free slot and stayed under the pack.
    EXPECT_EQ(diorama.ChildCount(), 2u);
}

}  // namespace
