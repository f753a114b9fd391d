// The run as the game scene assembles it: the save's free rewards reach the run, the rider's voice
// and the run's sounds, the crash screen's one opener, the device margins, leaving the road, and a
// watched replay's camera and the player's own free crash effect.
#include "RunFixture.h"

#include <algorithm>

#include "data/DriverInfo.h"
#include "engine/audio/AudioSource.h"
#include "engine/device/Device.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/resources/Template.h"
#include "platform/Services.h"
#include "platform/analytics/LocalAnalytics.h"
#include "replay/GruvelReplay.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "run/CrashCam.h"
#include "run/CrashEffect.h"
#include "run/TimeScaleController.h"
#include "run/VehicleAbilityManager.h"
#include "services/Analytics.h"
#include "store/AdConfiguration.h"
#include "store/BonusPeriodHandler.h"
#include "ui/DeviceMargin.h"
#include "world/WorldSection.h"
#include "world/look/SkyboxRenderer.h"

using runtest::RunWorld;
using vg::GameData;
using vg::Vehicle;
using vg::VehicleAbilityManager;

namespace {

void DriveToRest(RunWorld& run, double seconds = 120) {
    run.RunWhile(seconds, [&] { return !run.Rider().starsCreated; });
}

}  // namespace

// A daily-login power-up scheduled in the save: a timed one waits on the run's screen as a stored
// ability from the launch and stays scheduled until it is used; armour is put on at the launch,
// one point per scheduled unit, and the schedule is spent.
TEST(FreePowerups, AScheduledPowerupIsTheRunsFromItsLaunch) {
    struct Case {
        Vehicle::Ability ability;
        int count;
    } cases[] = {{Vehicle::Missiles, 1}, {Vehicle::Shield, 1}, {Vehicle::LMG, 1}, {Vehicle::Hourglass, 1}, {Vehicle::Armor, 2}};
    for (auto [ability, count] : cases) {
        SCOPED_TRACE(static_cast<int>(ability));
        RunWorld run(1, 0, [&] { GameData::ScheduleFreePowerup(ability, count); });
        ASSERT_TRUE(run.Launch());
        VehicleAbilityManager* abilities = VehicleAbilityManager::instance.Get();
        ASSERT_NE(abilities, nullptr);
        if (ability == Vehicle::Armor) {
            EXPECT_TRUE(abilities->IsAbilityActive(Vehicle::Armor));
            EXPECT_EQ(abilities->GetCurrentArmorPoints(), count);
            EXPECT_EQ(GameData::HasFreePowerup(), Vehicle::None) << "armour is spent at the launch";
        } else {
            EXPECT_TRUE(abilities->HasStoredAbility(ability));
            EXPECT_EQ(GameData::HasFreePowerup(), ability) << "kept until the player uses it";
        }
        for (int other = 0; other < Vehicle::GAME_ABILITY_COUNT; ++other)
            if (other != ability && other != Vehicle::Armor) { EXPECT_FALSE(abilities->HasStoredAbility(other)) << other; }
    }
}

// The closing of a run clears all six run statistics (trees hit among them); a run closed for a
// revive keeps them for the revived run.
TEST(RunManager, ClosingARunClearsEveryRunStatisticUnlessItIsRevived) {
    RunWorld run;
    ASSERT_TRUE(run.Launch());
    auto fill = [] {
        GameData::travelledDistance = 120;
        GameData::thrownDistance = 14;
        GameData::thrownHeight = 3;
        GameData::carFlips = 2;
        GameData::treesHit = 4;
        GameData::coinsCollected = 35;
    };
    fill();
    vg::GameManager::revive = std::make_unique<vg::GameManager::ReviveData>();
    run.Manager().GameEndProcess();
    EXPECT_EQ(GameData::treesHit, 4) << "kept for the revived run";
    EXPECT_EQ(GameData::travelledDistance, 120);
    vg::GameManager::revive.reset();
    run.Manager().GameEndProcess();
    EXPECT_EQ(GameData::travelledDistance, 0);
    EXPECT_EQ(GameData::thrownDistance, 0);
    EXPECT_EQ(GameData::thrownHeight, 0);
    EXPECT_EQ(GameData::carFlips, 0);
    EXPECT_EQ(GameData::treesHit, 0);
    EXPECT_EQ(GameData::coinsCollected, 0);
}

// Each character's voice reaches the scene's sound table, and the thrown rider screams at the
// ejection (once, from its head).
TEST(RiderVoice, TheThrownRiderScreamsInItsCharactersVoice) {
    for (int driver : {0, 1}) {
        SCOPED_TRACE(driver);
        RunWorld run(1, 0, [&] { GameData::current->driverIndex = driver; });
        ASSERT_TRUE(run.Launch());
        vg::AudioManager* audio = vg::AudioManager::instance.Get();
        ASSERT_NE(audio, nullptr);
        const vg::DriverInfo* info = vg::DriverInfoSet::Instance()->GetData(driver);
        ASSERT_NE(info, nullptr);
        ASSERT_FALSE(info->screams.empty());
        using Sound = vg::AudioManager::SoundType;
        for (auto [type, clips] : {std::pair{Sound::PlayerScream, &info->screams}, std::pair{Sound::PlayerHurt, &info->hurtSounds},
                                   std::pair{Sound::ShortScream, &info->shortScreams}}) {
            ASSERT_NE(audio->Find(type), nullptr);
            EXPECT_EQ(audio->Find(type)->clips, *clips) << static_cast<int>(type);
        }
        const int screamsBefore = vg::AudioManager::played[static_cast<int>(Sound::PlayerScream)];
        run.RunWhile(1, [] { return true; });
        EXPECT_EQ(vg::AudioManager::played[static_cast<int>(Sound::PlayerScream)], screamsBefore) << "silent while seated";
        auto& t = run.Car().GetTransform();
        run.Car().Crash(t.Position(), t.Rotation(), true, false);
        EXPECT_TRUE(run.Rider().ejected);
        EXPECT_EQ(vg::AudioManager::played[static_cast<int>(Sound::PlayerScream)], screamsBefore + 1);
    }
}

// The crash screen opens at the crash, except in photo mode, where the photo screen stays.
TEST(CrashScreen, OpensAtTheCrashButNotOverThePhotoScreen) {
    for (bool photo : {false, true}) {
        SCOPED_TRACE(photo);
        RunWorld run;
        ASSERT_TRUE(run.Launch());
        run.RunWhile(0.5, [] { return true; });
        ASSERT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Game);
        if (photo) run.Manager().ScreenshotMode();
        run.world->Step();
        auto& t = run.Car().GetTransform();
        run.Car().Crash(t.Position(), t.Rotation(), true, false);
        run.world->Step();
        EXPECT_EQ(vg::HUDManager::CurrentScreen(), photo ? vg::HUDManager::Screenshot : vg::HUDManager::Crashed);
        if (photo) run.Manager().ScreenshotMode();
    }
}

// Behind the garage and the shop the ambience is off with the vehicle, and comes back with it;
// the road noise slows down with the time scale.
TEST(RunSounds, TheAmbienceGoesWithTheVehicleAndTheRoadNoiseFollowsTheTimeScale) {
    RunWorld run;
    ASSERT_TRUE(run.Launch());
    vg::AudioManager* audio = vg::AudioManager::instance.Get();
    ASSERT_NE(audio, nullptr);
    engine::SceneObject* ambience = audio->ambience.Get();
    ASSERT_NE(ambience, nullptr);
    run.Manager().HideVehicle();
    EXPECT_FALSE(run.Car().Owner().ActiveSelf());
    EXPECT_FALSE(ambience->ActiveSelf());
    run.Manager().ShowVehicle();
    EXPECT_TRUE(run.Car().Owner().ActiveSelf());
    EXPECT_TRUE(ambience->ActiveSelf());
    if (engine::AudioSource* loop = audio->ambienceSource.Get(); loop && loop->clip) { EXPECT_TRUE(loop->IsPlaying()); }

    engine::SceneObject* noiseObject = run.Car().Owner().Find("Body/Sound/RoadNoiseSoundSource");
    ASSERT_NE(noiseObject, nullptr);
    engine::AudioSource* noise = noiseObject->GetComponent<engine::AudioSource>();
    ASSERT_NE(noise, nullptr);
    auto* follower = noise->GetComponent<vg::TimeScalePitch>();
    ASSERT_NE(follower, nullptr) << "the vehicle gives its road noise a pitch follower";
    // Through the crash's slow motion and back, frame by frame.
    vg::TimeScaleController* time = vg::TimeScaleController::instance.Get();
    ASSERT_NE(time, nullptr);
    time->SetTimescale(0.25f, 1.5f);
    float slowest = 1;
    for (int frame = 0; frame < 150; ++frame) {
        run.world->Step();
        EXPECT_FLOAT_EQ(noise->pitch, follower->startPitch * engine::Time::timeScale) << "frame " << frame;
        slowest = std::min(slowest, engine::Time::timeScale);
    }
    EXPECT_LT(slowest, 0.5f) << "the slow motion ran";
    EXPECT_FLOAT_EQ(noise->pitch, follower->startPitch) << "and ended";
}

// The run manager applies the device margins again on its first frame and every 30 s of game time.
TEST(RunManager, TheDeviceMarginsAreRefreshedEveryThirtySeconds) {
    std::vector<double> at;
    auto counted = vg::DeviceMargin::onRefresh.Subscribe([&] { at.push_back(engine::Time::time); });
    RunWorld run;
    ASSERT_TRUE(run.Launch());
    ASSERT_EQ(at.size(), 1u) << "from the first frame";
    run.RunWhile(65, [] { return true; });
    ASSERT_EQ(at.size(), 3u);
    for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 30.0, 0.05) << i;
}

// Off the road beyond the verges on the open land the drive is over; on the verge it goes on.
TEST(OffRoad, DrivingOnTheLandBesideTheRoadEndsTheRun) {
    struct Case {
        float sideways;
        bool ends;
    } cases[] = {{6, false}, {-8, false}, {20, true}, {-26, true}};
    for (auto [sideways, ends] : cases) {
        SCOPED_TRACE(sideways);
        RunWorld run;
        ASSERT_TRUE(run.Launch());
        run.RunWhile(2, [] { return true; });
        ASSERT_FALSE(run.Car().crashed);
        // The vehicle put down beside the road, driving on as it did.
        glm::vec3 v = run.Body().Velocity();
        run.Car().MoveBody(run.Body().Position() + glm::vec3(sideways, 0.6f, 0), run.Body().Rotation());
        run.Body().SetVelocity(v);
        run.RunWhile(1.5, [&] { return !run.Car().crashed; });
        EXPECT_EQ(run.Car().crashed, ends) << run.Car().crashCause;
        if (!ends) continue;
        EXPECT_EQ(run.Car().crashCause, "off road");
        DriveToRest(run);
        EXPECT_TRUE(run.Rider().starsCreated) << "the thrown rider comes to rest and the run ends";
    }
}

// A recorded run watched again: the crash camera films it from the first frame, and the free
// crash effect of the player's save is neither the watched rider's nor spent by its crash.
TEST(WatchedReplay, UsesTheReplayCameraAndKeepsThePlayersFreeCrashEffect) {
    using Manager = vg::GruvelReplayManager;
    std::vector<uint8_t> file;
    {
        Manager::ResetForTests();
        RunWorld run(3, 0);
        ASSERT_TRUE(run.Launch());
        run.RunWhile(1.5, [&] {
            vg::InputManager::steeringInputValue = 1;
            return true;
        });
        vg::InputManager::steeringInputValue = 0;
        DriveToRest(run);
        ASSERT_TRUE(run.Rider().starsCreated);
        Manager::NotifyOnGameEnd();
        ASSERT_NE(Manager::previousReplay(), nullptr);
        file = Manager::previousReplay()->SaveDataToMemory().value_or(std::vector<uint8_t>{});
        Manager::AbsoluteEnd();
    }
    ASSERT_FALSE(file.empty());
    auto watched = std::make_shared<vg::GruvelReplay>();
    ASSERT_TRUE(watched->LoadDataFromMemory(file, false));
    Manager::ViewThisReplayNext(watched);
    RunWorld run(3, 0, [] { GameData::ScheduleFreeCrashEffect(vg::CrashEffect::RocketPack); });
    ASSERT_TRUE(run.Launch());
    ASSERT_EQ(Manager::state, Manager::State::Playing);
    run.world->Step();
    vg::CameraManager* rig = vg::CameraManager::instance.Get();
    ASSERT_NE(rig, nullptr);
    ASSERT_FALSE(run.Car().crashed);
    EXPECT_EQ(rig->currentState, vg::CameraManager::Crashed) << "the replay state hands over to the crash camera";
    engine::SceneObject* crashCam = rig->crashCam.Get();
    ASSERT_NE(crashCam, nullptr);
    EXPECT_TRUE(crashCam->ActiveInHierarchy());
    EXPECT_EQ(vg::CameraManager::activeCamera.Get(), crashCam->GetComponent<engine::render::Camera>());
    EXPECT_NE(run.Rider().crashEffect, vg::CrashEffect::RocketPack) << "not given to the watched rider";
    DriveToRest(run);
    EXPECT_TRUE(run.Car().crashed);
    EXPECT_EQ(GameData::HasFreeCrashEffect(), vg::CrashEffect::RocketPack) << "still the player's for the next run";
    Manager::NotifyOnGameEnd();
    Manager::AbsoluteEnd();
    Manager::ResetForTests();
}

// Loading the save, once per process: a new player gets the first-time-player ads, the start-up is
// reported once, and the save follows the server's bonus periods from then on.
TEST(RunManager, LoadingTheSaveSetsUpTheAdsTheStartupReportAndTheBonusPeriods) {
    engine::testing::World world;
    vg::GameManager::ResetForTests();
    vg::AdConfiguration::ResetForTests();
    vg::Analytics::Reset();
    vg::BonusPeriodHandler::ResetForTests();
    GameData::current.reset();
    auto startups = [] {
        const auto& events = dynamic_cast<platform::LocalEngineAnalytics&>(platform::Services::Get<platform::EngineAnalytics>())
                                 .Recorder()
                                 .Events();
        return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.dump().find("Startup") != std::string::npos; });
    };
    const auto before = startups();
    vg::GameManager::LoadSaveGame();
    ASSERT_TRUE(GameData::IsLoaded());
    EXPECT_TRUE(GameData::IsNewSaveGame());
    EXPECT_TRUE(vg::AdConfiguration::firstTimePlayerAds);
    EXPECT_EQ(startups(), before + 1);
    EXPECT_TRUE(vg::BonusPeriodHandler::onShowDialog) << "the period popups have a dialog";
    vg::GameManager::LoadSaveGame();
    EXPECT_EQ(startups(), before + 1) << "once per process";

    vg::BonusPeriodHandler::BonusPeriod coins;
    coins.id = "p";
    coins.type = "coins";
    const int plain = GameData::GetCoinValue();
    vg::BonusPeriodHandler::onActivated.Raise(coins);
    EXPECT_TRUE(GameData::doubleCoinsBonus);
    EXPECT_EQ(GameData::GetCoinValue(), 2 * plain);
    vg::BonusPeriodHandler::onDeactivated.Raise(coins);
    EXPECT_FALSE(GameData::doubleCoinsBonus);

    vg::BonusPeriodHandler::ResetForTests();
    vg::AdConfiguration::ResetForTests();
    vg::Analytics::Reset();
    vg::GameManager::ResetForTests();
    GameData::current.reset();
}

// The verge's boulders stand in the crash camera's line of sight: a camera behind one
// does not count as seeing the rider, so at rest it never films the inside of a rock.
TEST(CrashCamera, TheVergesRocksBlockItsLineOfSight) {
    RunWorld run;
    ASSERT_TRUE(run.Launch());
    auto& t = run.Car().GetTransform();
    run.Car().Crash(t.Position(), t.Rotation(), true, false);
    run.world->Step();
    vg::CrashCam* cam = vg::CrashCam::instance.Get();
    ASSERT_NE(cam, nullptr);
    // The boulders the road's prop rules placed are solid.
    int placed = 0;
    vg::WorldBuilder::instance->ForEachActiveSection([&](vg::WorldSection& section) {
        for (auto* c : section.Owner().GetComponentsInChildren<engine::SphereCollider>(false)) {
            const std::string& name = c->Owner().Name();
            if (name.rfind("Boulder", 0) != 0) continue;
            ++placed;
            EXPECT_TRUE(c->IsActiveAndEnabled()) << name;
        }
    });
    EXPECT_GT(placed, 0) << "the verges carry boulders";
    const glm::vec3 rider = run.Rider().mainBody->Position();
    const glm::vec3 from = rider + glm::vec3(0, 0.5f, 0), behind = rider + glm::vec3(24, 0.5f, 20);
    auto blocked = [&] { return engine::Physics::Linecast(from, behind, nullptr, cam->lineOfSightmask, engine::QueryTriggerInteraction::Ignore); };
    for (const char* rock : {"Common/Props/Boulder"}) {
        SCOPED_TRACE(rock);
        EXPECT_FALSE(blocked()) << "open land first";
        // On the ground halfway between the rider and the camera's place.
        glm::vec3 at = rider + glm::vec3(12, 10, 10);
        engine::RaycastHit ground;
        ASSERT_TRUE(engine::Physics::Raycast(at, {0, -1, 0}, &ground, 30, cam->groundMask, engine::QueryTriggerInteraction::Ignore));
        engine::SceneObject* o = engine::Instantiate(rock);
        ASSERT_NE(o, nullptr);
        o->GetTransform().SetPosition(ground.point);
        run.world->Step();
        EXPECT_TRUE(blocked());
        engine::SceneObject::Destroy(o);
        run.world->Step();
    }
}

// The game scene's sky as the device's memory decides it: at or below the app's low-memory
// threshold the cube maps are half size and 16-bit, above it full size and 24-bit.
TEST(RunAsAssembled, TheSkyFollowsTheDevicesMemory) {
    struct Case {
        int memoryMB;
        engine::render::CubeFormat format;
    };
    int fullEdge = 0;
    for (Case c : {Case{8192, engine::render::CubeFormat::RGB24}, Case{1024, engine::render::CubeFormat::RGB565}}) {
        SCOPED_TRACE(c.memoryMB);
        engine::Device::SetTotalMemoryMB(c.memoryMB);
        vg::SkyboxRenderer::Reset();
        {
            RunWorld run(3);
            ASSERT_TRUE(run.Launch());
            while (vg::SkyboxRenderer::asyncLoadInProgress && engine::Time::unscaledTime < 30) run.world->Step();
            ASSERT_TRUE(vg::SkyboxRenderer::currentTex1) << "the run manager applies the theme's sky";
            EXPECT_EQ(vg::SkyboxRenderer::currentTex1->Format(), c.format);
            if (c.format == engine::render::CubeFormat::RGB24) fullEdge = vg::SkyboxRenderer::currentTex1->Edge();
            else EXPECT_EQ(vg::SkyboxRenderer::currentTex1->Edge(), fullEdge / 2);
        }
        vg::SkyboxRenderer::Reset();
    }
    engine::Device::SetTotalMemoryMB(-1);
}
