// The customization scene's turntables taken by the pointer as a player takes them: the scene
// loaded whole in a headless world (null renderer), a finger pressed on the plinth and moved
// sideways through the event system (the camera's 3D raycaster finds the plinth's collider, the
// plinth's turntable gets the press, the drag and the release), and the interface in front keeps
// its taps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "data/GameData.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/items/Pivot.h"
#include "screens/menu/CustomizationManager.h"

namespace {

using vg::CustomizationManager;
using vg::Pivot;

struct TurntableDragTest : ::testing::TestWithParam<glm::ivec2> {
    std::unique_ptr<engine::testing::World> world;
    std::unique_ptr<engine::ui::UiTestKit> kit;

    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        engine::anim::Install();
        platform::Services::Reset();
        platform::Services::Set<platform::RemoteConfig>(std::make_shared<platform::LocalRemoteConfig>());
        kit = std::make_unique<engine::ui::UiTestKit>(*world, GetParam());
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        engine::SceneObject::KeepAcrossLoads(&global);
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::VehicleScreen::showThisVehicle = -1;
        vg::StartScreen::quickStart = false;
    }
    void TearDown() override {
        kit.reset();
        world.reset();
        vg::GameData::current.reset();
        platform::Services::Reset();
    }
    void Open(CustomizationManager::State state) {
        CustomizationManager::openTo = state;
        engine::SceneManager::LoadScene("Customization");
        world->Step(3);
        ASSERT_NE(CustomizationManager::instance.Get(), nullptr);
        world->RunFor(1);  // the camera settles on the stand
    }
    static Pivot& Turntable(const char* path) {
        engine::SceneObject* o = engine::SceneObject::FindByName("Stage")->Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->GetComponent<Pivot>();
    }
    // Where the middle of the plinth's top shows on the screen.
    static glm::vec2 OnScreen(Pivot& p, float height) {
        engine::render::Camera* camera = engine::render::Camera::Main();
        EXPECT_NE(camera, nullptr);
        glm::vec3 s = camera->WorldToScreenPoint(p.GetTransform().Position() + glm::vec3(0, height, 0));
        EXPECT_GT(s.z, 0) << "the stand is in front of the camera";
        return {s.x, s.y};
    }
    static float Yaw(Pivot& p) { return p.GetTransform().LocalEulerAngles().y; }
    static float Turned(float from, float to) {
        float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
        return d;
    }
};

TEST_P(TurntableDragTest, DraggingTheVehiclePlinthSidewaysTurnsItAgainstTheFingerAndAReverseDragTurnsItBack) {
    Open(CustomizationManager::State::Vehicles);
    Pivot& plinth = Turntable("Turntable");
    ASSERT_TRUE(plinth.interactable) << "the vehicle tab hands the plinth to the player";
    glm::vec2 at = OnScreen(plinth, 0.8f);
    float width = float(GetParam().x);

    // The automatic spin alone, for the same number of frames as a drag.
    float before = Yaw(plinth);
    world->Step(12);
    float idle = std::abs(Turned(before, Yaw(plinth)));

    before = Yaw(plinth);
    kit->Drag(at, at + glm::vec2(width * 0.25f, 0), 10);
    float right = Turned(before, Yaw(plinth));
    EXPECT_LT(right, -5.0f) << "a drag to the right turns the plinth the other way round, much more than the spin (" << idle << ")";

    before = Yaw(plinth);
    kit->Drag(at, at - glm::vec2(width * 0.25f, 0), 10);
    float left = Turned(before, Yaw(plinth));
    EXPECT_GT(left, 5.0f) << "a drag to the left turns it back";
}

TEST_P(TurntableDragTest, AButtonOverTheStandKeepsItsPressAndTheAreaBesideTheStandTurnsNothing) {
    Open(CustomizationManager::State::Vehicles);
    Pivot& plinth = Turntable("Turntable");
    engine::ui::EventSystem* events = engine::ui::EventSystem::Current();
    ASSERT_NE(events, nullptr);

    // What the pointer finds over the plinth: the plinth itself, seen by the camera's raycaster.
    engine::ui::PointerEventData data(events);
    data.position = OnScreen(plinth, 0.8f);
    std::vector<engine::ui::RaycastResult> hits;
    events->RaycastAll(data, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().gameObject.Get(), &plinth.Owner());

    // Over the Home button, the button comes first even where a collider lies behind it.
    engine::SceneObject* home = engine::SceneObject::FindByName("Canvas")->Find("Main/Buttons/Home");
    ASSERT_NE(home, nullptr);
    data.position = engine::ui::UiTestKit::ScreenCentre(*home);
    events->RaycastAll(data, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_NE(hits.front().gameObject.Get(), &plinth.Owner());

    // The sky above the stand: a drag there leaves the plinth to its spin.
    glm::vec2 sky = OnScreen(plinth, 12.0f);
    float before = Yaw(plinth);
    kit->Drag(sky, sky + glm::vec2(float(GetParam().x) * 0.25f, 0), 10);
    EXPECT_LT(std::abs(Turned(before, Yaw(plinth))), 3.0f);
}

TEST_P(TurntableDragTest, TheCostumeStandTurnsWhenDraggedOnTheCostumeTab) {
    Open(CustomizationManager::State::Costumes);
    Pivot& stand = Turntable("CostumeStand/Turntable");
    ASSERT_TRUE(stand.interactable);
    glm::vec2 at = OnScreen(stand, 1.0f);
    float before = Yaw(stand);
    kit->Drag(at, at + glm::vec2(float(GetParam().x) * 0.2f, 0), 10);
    EXPECT_LT(Turned(before, Yaw(stand)), -5.0f);
}

INSTANTIATE_TEST_SUITE_P(Orientations, TurntableDragTest, ::testing::Values(glm::ivec2{1280, 720}, glm::ivec2{720, 1280}),
                         [](const auto& info) { return info.param.x > info.param.y ? "Landscape" : "Portrait"; });

}  // namespace
