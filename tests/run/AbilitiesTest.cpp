#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "run/GameManager.h"
#include "run/VehicleAbilityManager.h"
#include "run/abilities/ProtectionFX.h"
#include "services/CloudSettings.h"

using vg::Vehicle;
using vg::VehicleAbilityManager;

namespace {

// A world with the app root, a remote-config service whose defaults stand for the downloaded
// values, a fresh profile and one ability manager (no run manager: timers are stepped by hand).
struct Abilities : ::testing::Test {
    engine::testing::World world;
    std::shared_ptr<platform::LocalRemoteConfig> remote = std::make_shared<platform::LocalRemoteConfig>();
    std::vector<std::pair<Vehicle::Ability, bool>> events, stored;
    engine::Subscription onEvent, onStored;

    void SetUp() override {
        world.Create("Global").AddComponent<vg::Global>();
        platform::Services::Set<platform::RemoteConfig>(remote);
        vg::CloudSettings::Reset();
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::GameManager::ResetForTests();
        VehicleAbilityManager::ResetForTests();
        onEvent = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
            [this](Vehicle::Ability a, bool on) { events.emplace_back(a, on); });
        onStored = VehicleAbilityManager::onStoredPickupStatusChanged.Subscribe(
            [this](Vehicle::Ability a, bool on) { stored.emplace_back(a, on); });
    }
    void TearDown() override {
        VehicleAbilityManager::ResetForTests();
        vg::GameManager::ResetForTests();
        vg::GameData::current.reset();
    }
    VehicleAbilityManager& Make(const std::map<std::string, std::string>& values = {}) {
        remote->SetDefaults(values);
        return world.Create("Car").AddComponent<VehicleAbilityManager>();
    }
    // Steps an ability's timer by `seconds` in frames of 1/60 s (game time = real time).
    static void Run(VehicleAbilityManager& m, float seconds, float timeScale = 1) {
        for (float t = 0; t < seconds; t += 1.0f / 60)
            for (auto& a : m.abilities)
                if (a->active) a->Update(timeScale / 60, 1.0f / 60);
    }
};

// Durations are the remote value x (scaler + the save's multiplier); a remote value that is 0,
// negative or unreadable falls back to the built-in one, and the maximum armour is at least 1.
TEST_F(Abilities, DurationsFromRemoteValuesFallBackOnBadOnes) {
    struct Case {
        std::map<std::string, std::string> remote;
        float multiplier;
        Vehicle::Ability ability;
        float expected;
    } cases[] = {
        {{}, 0, Vehicle::Missiles, 5},
        {{}, 0, Vehicle::Shield, 4},
        {{}, 0, Vehicle::LMG, 4},
        {{}, 0, Vehicle::Hourglass, 3},
        {{}, 0, Vehicle::Armor, 3},
        {{{"powerups_duration_shield", "6"}}, 0, Vehicle::Shield, 6},
        {{{"powerups_duration_shield", "0"}}, 0, Vehicle::Shield, 4},
        {{{"powerups_duration_shield", "-3"}}, 0, Vehicle::Shield, 4},
        {{{"powerups_duration_shield", "nan"}}, 0, Vehicle::Shield, 4},
        {{{"powerups_duration_lmg", "inf"}}, 0, Vehicle::LMG, 4},
        {{{"powerups_duration_scaler", "1.5"}}, 0.5f, Vehicle::Missiles, 10},
        {{}, 0.5f, Vehicle::Hourglass, 4.5f},
        {{{"powerups_duration_scaler", "-1"}}, 0, Vehicle::Shield, 4},
        {{{"powerups_max_armor", "5"}}, 0.5f, Vehicle::Armor, 5},
        {{{"powerups_max_armor", "0"}}, 0, Vehicle::Armor, 1},
        {{{"powerups_max_armor", "-4"}}, 0, Vehicle::Armor, 1},
    };
    for (const auto& c : cases) {
        vg::GameData::current->powerupDurationMultiplier = c.multiplier;
        VehicleAbilityManager& m = Make(c.remote);
        SCOPED_TRACE(std::to_string(c.ability) + " " + (c.remote.empty() ? "" : c.remote.begin()->second));
        EXPECT_FLOAT_EQ(m.AbilityDuration(c.ability), c.expected);
        if (c.ability == Vehicle::Armor) { EXPECT_EQ(m.Armor().maxArmor, static_cast<int>(c.expected)); }
        float n = m.GetNormalizedTimeRemaining(c.ability);
        EXPECT_TRUE(std::isfinite(n));
    }
    VehicleAbilityManager::VehicleAbility zero;
    zero.duration = 0;
    zero.currentDuration = 2;
    EXPECT_EQ(zero.NormalizedTimeRemaining(), 0) << "never NaN or infinite";
}

// A timed ability: one on-event, a refresh restarts the timer silently, it ends on the frame
// after its time ran out; slow time counts in unscaled time; a doubled ability is doubled once.
TEST_F(Abilities, TimedAbilitiesRefreshDoubleAndEnd) {
    VehicleAbilityManager& m = Make();
    m.ActivateAbility(Vehicle::Shield, 0);
    Run(m, 2);
    m.ActivateAbility(Vehicle::Shield, 0);
    EXPECT_NEAR(m.GetAbilityCurrentDuration(Vehicle::Shield), 4, 1e-4);
    EXPECT_EQ(events, (decltype(events){{Vehicle::Shield, true}}));
    Run(m, 4.05f);
    EXPECT_FALSE(m.IsAbilityActive(Vehicle::Shield));
    EXPECT_EQ(events.back(), std::make_pair(Vehicle::Shield, false));

    // Slow time lasts its seconds of real time while the game clock runs at a quarter.
    m.ActivateAbility(Vehicle::Hourglass, 0);
    Run(m, 2.9f, 0.25f);
    EXPECT_TRUE(m.IsAbilityActive(Vehicle::Hourglass));
    Run(m, 0.2f, 0.25f);
    EXPECT_FALSE(m.IsAbilityActive(Vehicle::Hourglass));

    // Double power: the first activation twice as long, later ones the default.
    m.abilities[Vehicle::LMG]->DoublePower();
    EXPECT_TRUE(m.abilities[Vehicle::LMG]->HasDoublePower());
    m.ActivateAbility(Vehicle::LMG, 0);
    EXPECT_FLOAT_EQ(m.GetAbilityCurrentDuration(Vehicle::LMG), 8);
    Run(m, 8.1f);
    EXPECT_FALSE(m.IsAbilityActive(Vehicle::LMG));
    m.ActivateAbility(Vehicle::LMG, 0);
    EXPECT_FLOAT_EQ(m.GetAbilityCurrentDuration(Vehicle::LMG), 4);
}

// Armour: a pickup adds 1 (2 with double power) up to the maximum, only below 3 points; hits
// within 0.1 s cost one point; the last point switches prop collisions back on.
TEST_F(Abilities, ArmourPointsPickupsAndHits) {
    VehicleAbilityManager& m = Make({{"powerups_max_armor", "4"}});
    auto& armor = m.Armor();
    m.ActivateAbility(Vehicle::Armor, 0);
    EXPECT_EQ(m.GetCurrentArmorPoints(), 1);
    EXPECT_FALSE(vg::GameManager::GetPropCollisionsEnabled());
    armor.Activate(0.0f);
    armor.Activate(0.0f);
    EXPECT_EQ(m.GetCurrentArmorPoints(), 3);
    armor.Activate(0.0f);
    EXPECT_EQ(m.GetCurrentArmorPoints(), 3) << "a pickup at 3 points does nothing";
    armor.doubleArmor = true;
    armor.currentArmor = 2;
    armor.Activate(0.0f);
    EXPECT_EQ(m.GetCurrentArmorPoints(), 4) << "min(2 + 2, maxArmor)";

    armor.currentArmor = 2;
    events.clear();
    world.RunFor(0.2);
    m.DeactivateAbility(Vehicle::Armor);
    world.Step();
    m.DeactivateAbility(Vehicle::Armor);
    EXPECT_EQ(m.GetCurrentArmorPoints(), 1) << "two hits within 0.1 s cost one point";
    world.RunFor(0.15);
    m.DeactivateAbility(Vehicle::Armor);
    EXPECT_EQ(m.GetCurrentArmorPoints(), 0);
    EXPECT_FALSE(m.IsAbilityActive(Vehicle::Armor));
    EXPECT_TRUE(vg::GameManager::GetPropCollisionsEnabled());
    EXPECT_EQ(events.back(), std::make_pair(Vehicle::Armor, false));
    world.RunFor(0.15);
    m.DeactivateAbility(Vehicle::Armor);
    EXPECT_EQ(vg::GameManager::collisionDisableCount, 0) << "a hit without armour gives nothing back";
}

// Stored slots and next-run grants at the run start: ad grants are stored and used up, purchase
// grants are stored and kept until used, armour grants arrive as points; a stored ability reads
// full on the game screen and runs for exactly its stored time.
TEST_F(Abilities, RunStartGrantsAndStoredSlots) {
    VehicleAbilityManager& m = Make();
    VehicleAbilityManager::SetAdDuration(Vehicle::Missiles, 7);
    VehicleAbilityManager::SetAdDuration(Vehicle::Armor, 2);
    VehicleAbilityManager::SetIAPItemDuration(Vehicle::Hourglass, -1);
    EXPECT_FLOAT_EQ(VehicleAbilityManager::iapItemTimes[Vehicle::Hourglass], 6) << "twice the built-in duration";
    VehicleAbilityManager::SetIAPItemDuration(Vehicle::Shield, 5);
    VehicleAbilityManager::SetAdDuration(Vehicle::Shield, 3);
    m.SetupRunAbilities();

    EXPECT_TRUE(m.HasStoredAbility(Vehicle::Missiles));
    EXPECT_FLOAT_EQ(m.storedAbilityDuration[Vehicle::Missiles], 7);
    EXPECT_FALSE(VehicleAbilityManager::IsAdReady(Vehicle::Missiles)) << "an ad grant is used up";
    EXPECT_FLOAT_EQ(m.storedAbilityDuration[Vehicle::Shield], 3) << "the ad grant filled the slot first";
    EXPECT_TRUE(VehicleAbilityManager::IsIAPReady(Vehicle::Shield)) << "the purchase grant waits for the next run";
    EXPECT_TRUE(m.HasStoredAbility(Vehicle::Hourglass));
    EXPECT_TRUE(VehicleAbilityManager::IsIAPReady(Vehicle::Hourglass));
    EXPECT_EQ(m.GetCurrentArmorPoints(), 2);
    EXPECT_EQ(m.GetNormalizedTimeRemaining(Vehicle::Missiles), 1);
    EXPECT_EQ(stored.size(), 3u);

    EXPECT_FALSE(m.UseStoredAbilities()) << "nothing before the run has started";
    vg::GameManager::gameStarted = true;
    EXPECT_TRUE(m.UseStoredAbilities());
    EXPECT_FALSE(m.HasStoredAbility(Vehicle::Missiles));
    EXPECT_FLOAT_EQ(m.GetAbilityCurrentDuration(Vehicle::Missiles), 7);
    EXPECT_FLOAT_EQ(m.GetNormalizedTimeRemaining(Vehicle::Missiles), 1);
    EXPECT_FALSE(VehicleAbilityManager::IsIAPReady(Vehicle::Hourglass)) << "spent when used";
    Run(m, 7.1f);
    EXPECT_FALSE(m.IsAbilityActive(Vehicle::Missiles));
    EXPECT_FLOAT_EQ(m.AbilityDuration(Vehicle::Missiles), 5) << "back to its own duration";
    vg::GameManager::gameStarted = false;
}

// The counted prop-collision switch ends where it started after every combination of armour,
// shield and booster, crashes and timers (each holder holds it once and gives it back once).
TEST_F(Abilities, PropCollisionSwitchAlwaysComesBack) {
    using Op = std::function<void(VehicleAbilityManager&)>;
    auto step = [this](float s) { return Op([this, s](VehicleAbilityManager&) { world.RunFor(s); }); };
    Op armorStart = [](VehicleAbilityManager& m) { m.Armor().Activate(3); };
    Op armorPickup = [](VehicleAbilityManager& m) { m.Armor().Activate(0.0f); };
    Op hit = [this](VehicleAbilityManager& m) {
        m.DeactivateAbility(Vehicle::Armor);
        world.RunFor(0.15);
    };
    Op shield = [](VehicleAbilityManager& m) { m.ActivateAbility(Vehicle::Shield, 0); };
    Op boosterOn = [](VehicleAbilityManager&) { vg::GameManager::OnToggleHeadstart.Raise(true); };
    Op boosterOff = [](VehicleAbilityManager&) { vg::GameManager::OnToggleHeadstart.Raise(false); };
    Op crash = [](VehicleAbilityManager&) { Vehicle::onVehicleCrashed.Raise(); };
    Op cliff = [](VehicleAbilityManager&) { Vehicle::onVehicleCliffed.Raise(); };
    struct Case {
        const char* name;
        std::vector<Op> ops;
    } cases[] = {
        {"armour granted three times then a crash", {armorStart, armorStart, armorStart, crash}},
        {"armour hit to zero", {armorStart, hit, hit, hit}},
        {"armour pickups then hits", {armorPickup, armorPickup, hit, hit}},
        {"shield runs out", {shield, step(5.5f)}},
        {"shield during the booster", {boosterOn, shield, boosterOff, step(5.5f)}},
        {"booster alone then a crash", {boosterOn, crash, step(1.5f), boosterOff}},
        {"booster ends under a shield", {shield, boosterOn, boosterOff, step(5.5f)}},
        {"crash under shield and armour", {armorStart, shield, step(0.5f), crash, step(1.5f)}},
        {"cliff under the shield", {shield, cliff, step(1.5f)}},
        {"two shields back to back", {shield, step(3.2f), shield, step(6)}},
        {"armour and shield end apart", {shield, armorPickup, step(5), hit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vg::GameManager::ResetForTests();
        VehicleAbilityManager& m = Make();
        VehicleAbilityManager::instance = &m;
        auto& fx = world.Create("ShieldFX");
        world.Create("Bubble", &fx);
        fx.AddComponent<vg::ShieldFXController>();
        auto& rings = world.Create("ArmorRings");
        rings.AddComponent<vg::ArmorEffectsController>();
        // The manager's timers run from its own frame update here.
        for (const auto& op : c.ops) {
            op(m);
            for (int i = 0; i < 2; ++i) {
                world.Step();
                Run(m, 1.0f / 60);
            }
        }
        for (int i = 0; i < 600 && m.IsAbilityActive(Vehicle::Shield); ++i) {
            world.Step();
            Run(m, 1.0f / 60);
        }
        world.RunFor(1.5);
        m.DestroyAllArmor();
        EXPECT_EQ(vg::GameManager::collisionDisableCount, 0);
        EXPECT_TRUE(vg::GameManager::GetPropCollisionsEnabled());
        engine::SceneObject::DestroyImmediate(&fx);
        engine::SceneObject::DestroyImmediate(&rings);
        engine::SceneObject::DestroyImmediate(&m.Owner());
    }
}

}  // namespace
