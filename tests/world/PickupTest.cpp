#include <gtest/gtest.h>

#include <array>
#include <set>

#include "../run/RunFixture.h"
#include "data/GameData.h"
#include "engine/random/Random.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "world/Pickup.h"
#include "world/PickupManager.h"
#include "world/WorldBuilder.h"
#include "engine/physics/Collider.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "run/GameManager.h"
#include "run/Driver.h"
#include "services/CloudSettings.h"

using vg::PickupManager;

namespace {

struct TableReset {
    TableReset() {
        PickupManager::ResetForTests();
        vg::GameData::travelledDistance = 0;
        PickupManager::StartScene(7);
    }
    ~TableReset() {
        PickupManager::ResetForTests();
        vg::GameData::travelledDistance = 0;
    }
};

}  // namespace

// The candidates are coin 1, crash effect 0.6 and 0.25 per eligible power-up; armour and
// hourglass never come; the far end of the draw takes the last candidate.
TEST(PickupChanceTable, WeightsAndDrawEdges) {
    TableReset reset;
    EXPECT_FLOAT_EQ(PickupManager::CandidateTotal(-1), 1 + 0.6f + 3 * 0.25f);
    struct Case { float r; int mask; int expected; };
    for (const Case& c : {Case{0, -1, 0}, Case{0.999f, -1, 0}, Case{1.0f, -1, 1}, Case{1.6f, -1, 3}, Case{2.0f, -1, 4}, Case{2.11f, -1, 5},
                          Case{2.35f, -1, 5}, Case{0, PickupManager::ShieldPickup, 3}, Case{0.25f, PickupManager::ShieldPickup, 3},
                          Case{0, PickupManager::ArmorPickup | PickupManager::HourglassPickup, -1}}) {
        EXPECT_EQ(PickupManager::ChooseIndex(c.r, c.mask), c.expected) << "r " << c.r << " mask " << c.mask;
    }

    // Over many draws the kinds come in the weights' proportions.
    std::array<int, PickupManager::kKindCount> counts{};
    float total = PickupManager::CandidateTotal(-1);
    for (int i = 0; i < 10000; ++i) ++counts[PickupManager::ChooseIndex(engine::Random::Range(0.0f, total), -1)];
    std::array<float, PickupManager::kKindCount> weights{1, 0.6f, 0, 0.25f, 0.25f, 0.25f, 0};
    for (int k = 0; k < PickupManager::kKindCount; ++k)
        EXPECT_NEAR(counts[k] / 10000.0, weights[k] / total, 0.02) << PickupManager::PickupTypeName(PickupManager::IndexToPickupType(k));
}

TEST(PickupChanceTable, EligibilityRules) {
    TableReset reset;
    auto& shield = PickupManager::pickups[3];
    PickupManager::lastSpawnType = PickupManager::ShieldPickup;
    EXPECT_FALSE(shield.isEligible()) << "no repeat of the last kind";
    PickupManager::lastSpawnType = PickupManager::CoinPickup;
    shield.onField = true;
    EXPECT_FALSE(shield.isEligible()) << "one on the road at a time";
    shield.onField = false;
    shield.nextDistanceAllowed = 750;
    vg::GameData::travelledDistance = 749;
    EXPECT_FALSE(shield.isEligible()) << "cool-down";
    vg::GameData::travelledDistance = 750;
    EXPECT_TRUE(shield.isEligible());
    PickupManager::Hooks::hasStoredAbility = [](vg::Vehicle::Ability a) { return a == vg::Vehicle::Shield; };
    EXPECT_FALSE(shield.isEligible()) << "held ability";
    PickupManager::Hooks::driverHoldsCrashEffect = [] { return true; };
    EXPECT_FALSE(PickupManager::pickups[1].isEligible());
    EXPECT_TRUE(PickupManager::pickups[0].isEligible()) << "coins always";
    EXPECT_EQ(PickupManager::VehicleAbilityByPickupType(PickupManager::LauncherPickup), vg::Vehicle::Missiles);
    EXPECT_EQ(PickupManager::PickupTypebyVehicleAbility(vg::Vehicle::HeadStart), PickupManager::CoinPickup);
}

// The manager's start draws the kinds from the millisecond of the game's clock: a session on a
// calendar of its own meets the same pickups in every process, and a new millisecond new ones.
TEST(PickupChanceTable, StartSeedsTheDrawsFromTheGameClocksMillisecond) {
    struct Reset {
        ~Reset() {
            engine::WallClock::ClearOverride();
            PickupManager::ResetForTests();
        }
    } reset;
    engine::testing::World world;
    const bool atOnce = vg::GameManager::startRunsAtOnce;
    vg::GameManager::startRunsAtOnce = false;
    auto drawsAfterStart = [&](int millisecond) {
        engine::WallClock::SetOverride([millisecond] {
            return engine::DateTime(2026, 3, 2, 9, 0, 0, millisecond, engine::DateTimeKind::Utc);
        });
        engine::SceneObject& o = world.Create("Pickups");
        o.AddComponent<PickupManager>();
        world.Step();
        std::vector<float> draws;
        for (int i = 0; i < 8; ++i) draws.push_back(engine::Random::Value());
        engine::SceneObject::Destroy(&o);
        world.Step();
        return draws;
    };
    auto seeded = [](int seed) {
        engine::Random::InitState(seed);
        std::vector<float> draws;
        for (int i = 0; i < 8; ++i) draws.push_back(engine::Random::Value());
        return draws;
    };
    const std::vector<float> at250 = drawsAfterStart(250);
    const std::vector<float> at731 = drawsAfterStart(731);
    vg::GameManager::startRunsAtOnce = atOnce;
    EXPECT_EQ(at250, seeded(250));
    EXPECT_EQ(at731, seeded(731));
    EXPECT_NE(at250, at731);
}

// The game scene with the run started: spawn points' requests place pickups from the pool, the
// same kinds for the same generator state, and the vehicle driving through a coin row collects
// every coin.
TEST(PickupRun, PlacementIsRepeatableAndTheVehicleCollectsACoinRow) {
    struct HookReset {
        ~HookReset() { PickupManager::ResetForTests(); }
    } hookReset;
    runtest::RunWorld run;
    // The road's own spawn points place nothing here (a forced kind outside the table), so only
    // this test's pickups are on the road.
    PickupManager::onHandlePercentilesBefore = [] { return 0; };
    ASSERT_TRUE(run.Launch());
    PickupManager::onHandlePercentilesBefore = {};
    ASSERT_TRUE(vg::PickupPool::instance);

    auto placeKinds = [&](int seed) {
        PickupManager::StartScene(seed);
        std::vector<int> kinds;
        engine::SceneObject& point = run.world->Create("Point");
        point.GetTransform().SetPosition({500, -50, 0});  // out of the vehicle's way
        for (int i = 0; i < 12; ++i) {
            PickupManager::RequestSpawn(point.GetTransform(), false, -1);
            kinds.push_back(PickupManager::lastSpawnType);
            for (auto& info : PickupManager::pickups) info.onField = false;
        }
        return kinds;
    };
    EXPECT_EQ(placeKinds(42), placeKinds(42));

    PickupManager::StartScene(1);
    glm::vec3 car = run.Body().Owner().GetTransform().Position();
    engine::SceneObject& point = run.world->Create("RowPoint");
    int coinsBefore = vg::GameData::coinsCollected;
    const int row = 6;
    for (int i = 0; i < row; ++i) {
        point.GetTransform().SetPosition(car + glm::vec3(0, 0.2f, 12 + 3.0f * i));
        PickupManager::RequestSpawn(point.GetTransform(), false, PickupManager::CoinPickup);
    }
    PickupManager::onHandlePercentilesBefore = [] { return 0; };
    int farCoins = vg::PickupPool::instance->CheckoutCount(0) - row;
    run.RunWhile(6, [&] { return vg::PickupPool::instance->CheckoutCount(0) > farCoins; });
    EXPECT_EQ(vg::PickupPool::instance->CheckoutCount(0), farCoins);
    EXPECT_EQ(vg::GameData::coinsCollected - coinsBefore, row * vg::GameData::GetCoinValue());
}

// With "powerups-disabled" set remotely, every request places a coin, even one whose mask leaves
// coins out; the remote value reaches the table when settings refresh.
TEST(PickupRun, RemoteSwitchTurnsEveryPickupIntoACoin) {
    struct Reset {
        ~Reset() {
            PickupManager::ResetForTests();
            platform::Services::Reset();
        }
    } reset;
    auto service = std::make_shared<platform::LocalRemoteConfig>();
    platform::Services::Set<platform::RemoteConfig>(service);
    runtest::RunWorld run;
    PickupManager::onHandlePercentilesBefore = [] { return 0; };  // the road's own points place nothing
    ASSERT_TRUE(run.Launch());
    PickupManager::onHandlePercentilesBefore = {};
    EXPECT_FALSE(PickupManager::bPowerupsDisabled);
    service->SetDefaults({{"powerups_disabled", "true"}});
    vg::CloudSettings::onRefresh();
    ASSERT_TRUE(PickupManager::bPowerupsDisabled);
    engine::SceneObject& point = run.world->Create("Point");
    point.GetTransform().SetPosition({500, -50, 0});
    int before = vg::PickupPool::instance->CheckoutCount(0);
    PickupManager::RequestSpawn(point.GetTransform(), false, PickupManager::ShieldPickup | PickupManager::LMGPickup);
    EXPECT_EQ(PickupManager::lastSpawnType, PickupManager::CoinPickup);
    EXPECT_EQ(vg::PickupPool::instance->CheckoutCount(0), before + 1);
}

// The crash-effect pickup shows one effect at a time, changes every two seconds, passes over the
// fourth effect, and hands the effect on show to the player's driver; the replay hooks supply the
// start and, when they have one, the effect given.
TEST(PickupRun, CrashEffectPickupCyclesAndGivesTheEffectOnShow) {
    struct HookReset {
        ~HookReset() { PickupManager::ResetForTests(); }
    } hookReset;
    runtest::RunWorld run;
    PickupManager::onHandlePercentilesBefore = [] { return 0; };
    ASSERT_TRUE(run.Launch());
    int reported = -2;
    vg::CrashEffectPickup::onHandleGetSeedForCrashEffectPickup = [](int& index, int count) {
        EXPECT_EQ(count, 4);
        index = 2;
    };
    vg::CrashEffectPickup::onHandleGetReplayCrashEffect = [] { return -1; };
    vg::CrashEffectPickup::onHandleSetReplayCrashEffect = [&](int index) { reported = index; };
    PickupManager::onHandlePercentilesBefore = [] { return int(PickupManager::CrashEffectPickup); };
    engine::SceneObject& point = run.world->Create("Point");
    point.GetTransform().SetPosition({500, -50, 0});
    PickupManager::RequestSpawn(point.GetTransform(), true, -1);
    PickupManager::onHandlePercentilesBefore = [] { return 0; };
    ASSERT_EQ(vg::PickupPool::instance->CheckoutCount(1), 1);
    auto* pickup = point.GetComponentInChildren<vg::CrashEffectPickup>(false);
    ASSERT_NE(pickup, nullptr);
    run.world->Step();
    ASSERT_EQ(pickup->effects.size(), 4u);
    auto shown = [&] {
        int on = -1, count = 0;
        for (size_t i = 0; i < pickup->effects.size(); ++i)
            if (pickup->effects[i]->ActiveSelf()) on = int(i), ++count;
        return count == 1 ? on : -1;
    };
    std::vector<int> sequence{shown()};
    double until = engine::Time::time + 9.1;
    while (engine::Time::time < until) {
        run.world->Step();
        if (shown() != sequence.back()) sequence.push_back(shown());
    }
    EXPECT_EQ(sequence, (std::vector<int>{2, 0, 1, 2, 0})) << "two seconds each, never the bomb boost";

    // The player's vehicle collects it: its driver carries the effect on show.
    vg::Driver* driver = run.Car().myDriver.Get();
    ASSERT_NE(driver, nullptr);
    driver->crashEffect = vg::CrashEffect::None;
    auto* collider = run.Body().Owner().GetComponentInChildren<engine::Collider>(true);
    ASSERT_NE(collider, nullptr);
    int onShow = pickup->selectionIndex;
    pickup->OnCollected(*collider);
    EXPECT_EQ(reported, onShow);
    EXPECT_EQ(driver->crashEffect, static_cast<vg::CrashEffect::Effect>(onShow + 1));
    EXPECT_EQ(vg::PickupPool::instance->CheckoutCount(1), 0);
    EXPECT_FALSE(PickupManager::pickups[1].onField);
}

// The pool reads the meshes its pickups draw from its creation and holds them: through the start
// screen's unload, the first pickup of every kind is built from those very meshes instead of
// parsing its own on the frame it is placed.
TEST(PickupPoolMeshes, EveryKindIsBuiltFromTheMeshesReadAheadEvenAfterAnUnload) {
    TableReset reset;
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    vg::PickupPool* pool = vg::PickupPool::instance.Get();
    ASSERT_NE(pool, nullptr);
    engine::BackgroundJobs::DrainUnwaited();  // read as work nothing waits for
    run.world->Step();
    std::set<const engine::render::Mesh*> ahead;
    for (const auto& op : pool->MeshLoads()) {
        ASSERT_TRUE(op->IsDone());
        auto* load = dynamic_cast<engine::ResourceRequest<engine::render::Mesh>*>(op.get());
        ASSERT_NE(load, nullptr);
        ASSERT_TRUE(load->Asset()) << load->Error();
        ahead.insert(load->Asset().get());
    }
    EXPECT_GE(ahead.size(), 9u) << "the coin, the power-up shell, its marks and the crash effects";
    const auto* props = vg::WorldBuilder::PropPool();
    ASSERT_NE(props, nullptr);
    EXPECT_GE(props->MeshLoads().size(), 10u) << "the road's props read theirs too";
    auto unload = engine::Resources::UnloadUnusedAssets();
    run.world->Step();
    ASSERT_TRUE(unload->IsDone());

    auto& spot = run.world->Create("Spot");
    for (int kind = 0; kind < PickupManager::kKindCount; ++kind) {
        SCOPED_TRACE(PickupManager::PickupTypeName(PickupManager::IndexToPickupType(kind)));
        engine::SceneObject* made = pool->GetObject(kind);
        ASSERT_NE(made, nullptr);
        size_t meshes = 0;
        for (auto* filter : made->GetComponentsInChildren<engine::render::MeshFilter>(true)) {
            ASSERT_TRUE(filter->mesh);
            EXPECT_TRUE(ahead.count(filter->mesh.get())) << filter->Owner().Name() << " parsed its mesh again";
            ++meshes;
        }
        EXPECT_GT(meshes, 0u);
        made->SetParent(&spot, false);
        pool->ReleaseObject(made);
    }
}
