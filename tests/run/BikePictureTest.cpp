// Pictures of the bike from its side in a real run, for looking at: at speed on the road, in the
// air after a lift of a metre and a half (fork and swing arm at full extension), and at the deepest
// compression of the landing. Written to build/pictures/bike-side-riding.png, bike-side-airborne.png
// and bike-side-landing.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "data/GameData.h"
#include "engine/app/Engine.h"
#include "engine/app/Player.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Device.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/HeadlessRuns.h"
#include "run/RunFixture.h"
#include "run/Vehicle.h"
#include "run/Wheel.h"
#include "run/looks/VehicleCosmetics.h"
#include "store/AgeEntry.h"

namespace {

std::string PicturesDir() { return std::string(VG_BINARY_DIR) + "/pictures"; }

// Beside the player's bike: a camera of its own two and a half metres to its right, looking at
// it; two seconds into the drive the bike is lifted a metre and a half and lands on the road.
class BikeSideView : public engine::Component {
public:
    static void Describe(engine::Fields<BikeSideView>&) {}
    // Static, so the test can read them after RunPlayer has returned without holding the probe.
    // Samples are clamped to 0..1, so lowest starts above that range and riding and peak below it:
    // the first sample replaces them, and a value still at its start fails the checks.
    static inline float lowest = 2, riding = -1, peak = -1;
    static inline bool wroteRiding = false, dropped = false;

protected:
    // Works one frame behind LateUpdate: it first saves the picture asked for there, then starts
    // the clock, makes the drop and ends the run.
    void Update() override {
        engine::render::RenderSystem* renderer = engine::Engine::GetSystem<engine::render::RenderSystem>();
        std::string error;
        // The frame drawn last is the one the previous late update measured.
        if (pendingShot && renderer)
            renderer->WriteScreenshot(pendingShot == 1 ? Riding() : pendingShot == 2 ? Airborne() : Landing(), error);
        pendingShot = 0;
        vg::GameManager* manager = vg::GameManager::instance.Get();
        vg::Vehicle* bike = manager ? manager->playerVehicle.Get() : nullptr;
        if (!bike || !vg::GameManager::gameStarted) return;
        // The clock starts on the first frame with both a bike and a started game; until then
        // start stays -1, which LateUpdate takes as not riding yet.
        if (start < 0) start = engine::Time::time;
        // The flag makes this a single lift, and a bike that has crashed is not lifted.
        if (!dropped && engine::Time::time - start > 2.0 && !bike->crashed) {
            dropped = true;
            dropAt = engine::Time::time;
            bike->MoveVehicle(bike->rBody->Position() + glm::vec3(0, 1.5f, 0), bike->rBody->Rotation());
        }
        // Four seconds in is about two after the lift, past the 1.2 seconds that LateUpdate
        // measures.
        if (engine::Time::time - start > 4.0) engine::Engine::RequestQuit();
    }
    // Places the camera and reads the fork, then asks for a picture through pendingShot; this
    // frame has still to be drawn, so Update saves it next time round.
    void LateUpdate() override {
        vg::GameManager* manager = vg::GameManager::instance.Get();
        vg::Vehicle* bike = manager ? manager->playerVehicle.Get() : nullptr;
        if (!bike || !bike->rBody.Get()) return;
        if (!camera) {
            engine::SceneObject* object = engine::SceneObject::Create("BikeSideCamera");
            camera = &object->AddComponent<engine::render::Camera>();
            camera->depth = 50;
            camera->fieldOfView = 35;
        }
        glm::vec3 at = bike->rBody->Position() + glm::vec3(0, 0.6f, 0);
        // The offset is along world axes and does not turn with the bike, so the view direction
        // stays the same, nearly level and never parallel to the up vector.
        glm::vec3 eye = at + glm::vec3(4.6f, 0.2f, 0);
        camera->GetTransform().SetPosition(eye);
        camera->GetTransform().SetRotation(glm::quatLookAtLH(glm::normalize(at - eye), glm::vec3(0, 1, 0)));
        auto* fork = bike->Owner().GetComponentInChildren<vg::BikeFrontForkSuspensionController>();
        if (!fork || !fork->wheel.Get()) return;
        float k = std::clamp(fork->wheel->suspensionPosition, 0.0f, 1.0f);
        if (!dropped && start >= 0 && engine::Time::time - start > 1.5 && !wroteRiding) {
            wroteRiding = true;
            riding = k;
            pendingShot = 1;
        }
        // The fraction runs from 0 at full extension to 1 at full compression.
        if (dropped && engine::Time::time - dropAt < 1.2) {
            // A fall of 1.5 m takes about 0.55 seconds under ordinary gravity, so the 1.2 seconds
            // cover both the flight and the landing.
            if (k < lowest) {
                lowest = k;
                pendingShot = 2;
            }
            // Compression counts only once the fork has come close to full extension; otherwise
            // the riding height just after the lift would pass for the landing. Each higher value
            // asks for the picture again, so the file ends up with the deepest one.
            if (lowest < 0.05f && k > peak) {
                peak = k;
                pendingShot = 3;
            }
        }
    }

public:
    static std::string Riding() { return PicturesDir() + "/bike-side-riding.png"; }
    static std::string Airborne() { return PicturesDir() + "/bike-side-airborne.png"; }
    static std::string Landing() { return PicturesDir() + "/bike-side-landing.png"; }

private:
    engine::render::Camera* camera = nullptr;
    double start = -1, dropAt = -1;
    // 0 for none, 1 riding, 2 airborne, 3 landing.
    int pendingShot = 0;
};

// Held at file scope because the handler must outlive InstallSideView; assigning an empty
// subscription ends it.
engine::Subscription onFirstScene;

// Runs as the player's start hook: the headless runs are installed first and a failure there stops
// the start, then the probe waits for a scene to live in.
bool InstallSideView(const engine::PlayerOptions& options, std::string& error, int& status) {
    if (!vg::HeadlessRuns::Install(options, error, status)) return false;
    onFirstScene = engine::SceneManager::onSceneLoaded.Subscribe([](engine::Scene&, engine::LoadSceneMode) {
        engine::SceneObject* probe = engine::SceneObject::Create("BikeSideView");
        // Only the first scene creates a probe, so it has to last through later loads, with its
        // clock in its own fields.
        engine::SceneObject::KeepAcrossLoads(probe);
        probe->AddComponent<BikeSideView>();
        // Ends the subscription from inside the handler, so later loads don't add a second probe.
        onFirstScene = {};
    });
    return true;
}

}  // namespace

ENGINE_REGISTER_COMPONENT(BikeSideView, "BikeSideViewProbe");

TEST(BikePicture, TheForkExtendsInTheAirAndCompressesOnLanding) {
    {
        std::string error;
        if (!engine::render::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    std::filesystem::create_directories(PicturesDir());
    // Pictures left from an earlier run would satisfy the existence checks below even if this run
    // wrote none.
    std::filesystem::remove(BikeSideView::Riding());
    std::filesystem::remove(BikeSideView::Airborne());
    std::filesystem::remove(BikeSideView::Landing());
    std::string dir = engine::testing::MakeTempDir("vg-bike-side");
    runtest::RunWorld::Reset();
    vg::GameData::current = std::make_unique<vg::GameData>();
    vg::GameData::current->vehicleIndex = 3;  // the bike
    vg::GameData::current->identitySelected = true;
    vg::GameData::SetUnlocked(vg::GameData::current->vehiclesUnlocked.data(), vg::GameData::current->vehiclesUnlocked.size(), 3, true);
    vg::GameManager::gameLoaded = true;
    vg::GameManager::startRunsAtOnce = true;
    vg::AgeEntry::askForAge = false;
    std::string error;
    auto options = engine::ParsePlayerArguments({"--headless", "--scene", "Game", "--seed", "1", "--width",
                                                 "960", "--height", "540", "--seconds", "30", "--data-dir", dir + "/data"},
                                                error);
    ASSERT_TRUE(options) << error;
    // The hook is global, so it is set just around this one player and taken off again before the
    // checks.
    engine::SetPlayerStartHook(&InstallSideView);
    int status = engine::RunPlayer(*options);
    engine::SetPlayerStartHook(nullptr);
    onFirstScene = {};
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(BikeSideView::dropped) << "the run reached its drop";
    EXPECT_TRUE(std::filesystem::exists(BikeSideView::Riding()));
    EXPECT_TRUE(std::filesystem::exists(BikeSideView::Airborne()));
    EXPECT_TRUE(std::filesystem::exists(BikeSideView::Landing()));
    std::printf("front suspension: riding %.3f, in the air %.3f, landing %.3f\n", BikeSideView::riding, BikeSideView::lowest,
                BikeSideView::peak);
    // The fraction can't go below 0, so this passes only with riding above 0.5; at 0.6, for
    // example, lowest must be under 0.1 and the landing above 0.75.
    EXPECT_LT(BikeSideView::lowest, BikeSideView::riding - 0.5f) << "in the air the fork extends";
    // Riding, the fork sits near the middle of its travel, so a landing has room to sink into.
    EXPECT_GT(BikeSideView::riding, 0.3f) << "riding, the fork keeps travel to extend";
    EXPECT_LT(BikeSideView::riding, 0.7f) << "riding, the fork keeps travel to compress";
    EXPECT_GT(BikeSideView::peak, BikeSideView::riding + 0.15f) << "the landing compresses it clearly past its riding height";
    runtest::RunWorld::Reset();
    std::filesystem::remove_all(dir);
}
