// The run's effects as the packaged templates and themes carry them: wheel dust and spray, the
// thrown rider's impact dust, the bike's suspension, the world tint on the road, props on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "RunFixture.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/FXManager.h"
#include "run/HeartBeatLightController.h"
#include "run/ImpactEffect.h"
#include "run/Wheel.h"
#include "run/looks/DriverLooks.h"
#include "run/looks/VehicleCosmetics.h"
#include "world/RandomProp.h"
#include "world/WorldBuilder.h"
#include "world/WaterZone.h"
#include "world/WorldSection.h"

namespace {

std::vector<vg::Wheel*> Wheels(runtest::RunWorld& run) { return run.Car().Owner().GetComponentsInChildren<vg::Wheel>(); }

std::string NameOf(engine::render::ParticleSystem* fx) { return fx ? fx->Owner().Name() : std::string("none"); }

}  // namespace

// Every wheel makes the current theme's dust and spray; rolling on the road the dust plays, in the
// ford's water the driving wheels switch to the spray and splash, and back to dust after it.
TEST(WheelEffects, DustOnTheGroundSprayInTheWaterAsTheThemeSays) {
    runtest::RunWorld run(1, 0);
    ASSERT_TRUE(run.Launch());
    auto theme = std::dynamic_pointer_cast<vg::GruvelThemeInfo>(vg::ThemeInfo::current());
    ASSERT_TRUE(theme);
    ASSERT_FALSE(theme->wheelGroundFX.empty());
    ASSERT_FALSE(theme->wheelWaterFX.empty());
    auto leaf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    // The ford beside the road, the vehicle put at its start.
    glm::vec3 origin{300, 0, run.Body().Position().z};
    engine::SceneObject* ford = engine::Instantiate("Gruvel/Sections/Ford");
    ASSERT_NE(ford, nullptr);
    ford->GetTransform().SetPosition(origin);
    if (auto* after = engine::Instantiate("Gruvel/Sections/StraightLong")) after->GetTransform().SetPosition(origin + glm::vec3(0, 0, 60));
    run.world->Step();
    auto wheels = Wheels(run);
    ASSERT_EQ(wheels.size(), 4u);
    auto* zone = ford->GetComponentInChildren<vg::WaterZone>();
    ASSERT_NE(zone, nullptr);
    run.Car().MoveVehicle(origin + glm::vec3(0, 0.6f, 5), glm::quat(1, 0, 0, 0));
    run.Body().SetVelocity({0, 0, 22});
    run.Body().SetAngularVelocity({0, 0, 0});
    bool sprayed = false, dustInWater = false;
    run.RunWhile(2.5, [&] {
        float z = run.Body().Position().z - origin.z;
        for (vg::Wheel* w : wheels) {
            if (!w->driveWheel || z < 27 || z > 33) continue;
            if (w->ActiveFX() == w->WaterFX() && w->WaterFX()->IsPlaying()) sprayed = true;
            if (w->GroundFX()->IsEmitting() && z > 28 && z < 32) dustInWater = true;
        }
        return z < 55 && !run.Car().crashed;
    });
    EXPECT_FALSE(run.Car().crashed) << run.Car().crashCause;
    EXPECT_TRUE(sprayed) << "spray while the driving wheels are in the water";
    EXPECT_FALSE(dustInWater) << "no dust out of the water";
    EXPECT_GT(zone->NextSplash(), 0) << "the wheels splashed into it";
    run.world->RunFor(0.5);
    for (vg::Wheel* w : wheels) {
        ASSERT_NE(w->GroundFX(), nullptr);
        ASSERT_NE(w->WaterFX(), nullptr);
        EXPECT_EQ(NameOf(w->GroundFX()).rfind(leaf(theme->wheelGroundFX), 0), 0u) << NameOf(w->GroundFX());
        EXPECT_EQ(NameOf(w->WaterFX()).rfind(leaf(theme->wheelWaterFX), 0), 0u) << NameOf(w->WaterFX());
        EXPECT_EQ(&w->GroundFX()->Owner().GetTransform().Parent()->Owner(), w->Owner().FindChild("GroundFX"));
        EXPECT_EQ(w->ActiveFX(), w->GroundFX()) << w->Owner().Name() << " dust again on the road";
        EXPECT_TRUE(w->GroundFX()->IsPlaying()) << w->Owner().Name() << " rolls on the road";
        EXPECT_FALSE(w->WaterFX()->IsEmitting());
    }
}

// The thrown rider's limbs raise the effect manager's dust where they hit the ground (at most
// once per limb in its rate), and the rider winces.
TEST(RiderImpacts, TheThrownRiderRaisesDustWhereItLandsAndWinces) {
    runtest::RunWorld run(2, 0);
    ASSERT_TRUE(run.Launch());
    run.world->RunFor(1);
    vg::Driver& rider = run.Rider();
    auto impacts = rider.Owner().GetComponentsInChildren<vg::ImpactEffect>(true);
    ASSERT_GE(impacts.size(), 9u) << "pelvis, chest, head, arms and legs";
    for (auto* i : impacts) {
        EXPECT_EQ(i->fxType, vg::FXManager::FXType::SmallDustImpact);
        EXPECT_EQ(i->parentDriver.Get(), &rider);
    }
    vg::FXManager* fx = vg::FXManager::instance.Get();
    ASSERT_NE(fx, nullptr);
    vg::FXManager::Effect* dust = fx->BuiltIn(vg::FXManager::FXType::SmallDustImpact);
    ASSERT_NE(dust, nullptr);
    const int cursor = dust->poolIndex;
    rider.crashEffect = vg::CrashEffect::None;
    run.Car().crashCause = "test";
    run.Car().Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    bool winced = false;
    vg::DriverHead* head = vg::DriverHead::Of(rider.Owner());
    ASSERT_NE(head, nullptr);
    run.RunWhile(4, [&] {
        winced |= head->currentExpression == vg::DriverHead::Wince;
        return true;
    });
    int emitted = 0;
    for (auto* i : impacts) emitted += i->nextEmitTime > 0 ? 1 : 0;
    EXPECT_GE(emitted, 2) << "limbs hit the ground";
    EXPECT_NE(dust->poolIndex, cursor) << "dust from the pool";
    EXPECT_TRUE(winced);
}

// The bike's fork sliders sit between their marks at the front wheel's suspension travel, and its
// swing arm points at the rear axle; both move when the bike lands from a drop.
TEST(BikeSuspension, TheForkAndSwingArmFollowTheWheelsOverABump) {
    runtest::RunWorld run(1, 3);
    ASSERT_TRUE(run.Launch());
    ASSERT_TRUE(run.Car().isBike);
    run.world->RunFor(0.5);
    auto* fork = run.Car().Owner().GetComponentInChildren<vg::BikeFrontForkSuspensionController>();
    auto* arm = run.Car().Owner().GetComponentInChildren<vg::SwingArmLinkage>();
    ASSERT_NE(fork, nullptr);
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(fork->wheel.Get(), nullptr);
    ASSERT_NE(fork->wheelMesh.Get(), nullptr);
    ASSERT_NE(arm->linkageTarget.Get(), nullptr);
    EXPECT_TRUE(fork->wheel->steeringWheel) << "the front wheel";
    float low = 1e9f, high = -1e9f, travelLow = 1e9f, travelHigh = -1e9f;
    auto check = [&] {
        float k = std::clamp(fork->wheel->suspensionPosition, 0.0f, 1.0f);
        glm::vec3 want = fork->lowerLimit->Position() + (fork->upperLimit->Position() - fork->lowerLimit->Position()) * k;
        EXPECT_NEAR(glm::length(fork->wheelMesh->Position() - want), 0, 1e-3f);
        glm::vec3 toAxle = arm->linkageTarget->Position() - arm->GetTransform().Position();
        EXPECT_GT(glm::dot(glm::normalize(toAxle), arm->GetTransform().Forward()), 0.999f) << "the arm points at the rear axle";
        float y = fork->wheelMesh->LocalPosition().y;
        low = std::min(low, y), high = std::max(high, y);
        travelLow = std::min(travelLow, k), travelHigh = std::max(travelHigh, k);
    };
    // A drop of a metre and a half onto the road: the landing compresses both ends.
    glm::vec3 p = run.Body().Position();
    run.Car().MoveVehicle(p + glm::vec3(0, 1.5f, 0), run.Body().Rotation());
    run.Body().SetVelocity({0, 0, 22});
    for (int i = 0; i < 90 && !run.Car().crashed; ++i) {
        run.world->Step();
        check();
    }
    EXPECT_FALSE(run.Car().crashed) << run.Car().crashCause;
    EXPECT_GT(travelHigh - travelLow, 0.3f) << "the front suspension worked";
    EXPECT_GT(high - low, 0.08f) << "and the sliders moved with it";
}

// A flash is drawn by the world's own materials: the road's baked renderer takes the tint while
// it lasts and loses it after.
TEST(WorldTint, AFlashTintsTheRoadAndPasses) {
    runtest::RunWorld run(1, 0);
    ASSERT_TRUE(run.Launch());
    run.world->RunFor(0.5);
    auto set = vg::ThemeInfoSet::instance();
    ASSERT_TRUE(set);
    ASSERT_FALSE(set->goochShadedMaterials.empty());
    // The baked road under the vehicle.
    engine::render::Material* road = nullptr;
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(run.Body().Position() + glm::vec3(0, 2, 0), {0, -1, 0}, &hit, 10,
                                         engine::Layers::GetMask({"Ground"})));
    auto* section = hit.Object()->GetComponentInParent<vg::WorldSection>();
    ASSERT_NE(section, nullptr);
    for (auto* r : section->Owner().GetComponentsInChildren<engine::render::MeshRenderer>())
        for (auto& m : r->materials)
            if (m && std::any_of(set->goochShadedMaterials.begin(), set->goochShadedMaterials.end(),
                                 [&](auto& g) { return g == m; }) && r->Owner().Name().rfind("Bake_", 0) == 0)
                road = m.get();
    ASSERT_NE(road, nullptr) << "a baked renderer of the section draws with a tinted material";
    auto tint = [&] { return road->GetColor("_HeartbeatColor"); };
    EXPECT_LT(tint().r + tint().g + tint().b, 1e-4f) << "no tint at rest";
    vg::HeartBeatLightController::CreateFlash(engine::Color(1, 0.9f, 0.2f, 1), 0.2f, 0.5f, 0.24f);
    run.world->RunFor(0.3);
    EXPECT_GT(tint().r, 0.1f);
    EXPECT_GT(tint().g, 0.1f);
    run.world->RunFor(0.5);
    EXPECT_LT(tint().r + tint().g + tint().b, 1e-4f) << "gone after the flash";
}

// Props marked to snap stand on the ground under them, on every kind of section the road has
// placed so far.
TEST(PropPlacement, SnappingPropsStandOnTheGroundInARun) {
    runtest::RunWorld run(3, 0);
    ASSERT_TRUE(run.Launch());
    run.world->RunFor(4);
    engine::Physics::SyncTransforms();
    const uint32_t ground = engine::Layers::GetMask({"Ground"});
    int checked = 0, off = 0;
    std::set<vg::WorldSection*> sections;
    for (auto& s : vg::WorldBuilder::instance->activeSections)
        if (s.Get()) sections.insert(s.Get());
    ASSERT_GE(sections.size(), 3u);
    std::vector<vg::RandomProp*> props;
    for (vg::WorldSection* s : sections)
        for (auto* p : s->Owner().GetComponentsInChildren<vg::RandomProp>()) props.push_back(p);
    for (auto* prop : props) {
        if (!prop->snapToGround || !prop->Owner().ActiveInHierarchy()) continue;
        for (size_t i = 0; i < prop->Owner().ChildCount(); ++i) {
            engine::SceneObject* placed = prop->Owner().Child(i);
            if (!placed->ActiveSelf()) continue;
            glm::vec3 at = placed->GetTransform().Position();
            engine::RaycastHit below;
            if (!engine::Physics::Raycast(at + glm::vec3(0, 4, 0), {0, -1, 0}, &below, 8, ground, engine::QueryTriggerInteraction::Ignore))
                continue;
            ++checked;
            if (std::abs(below.point.y - at.y) > 0.1f) {
                ++off;
                ADD_FAILURE() << prop->Owner().Name() << " in " << prop->Owner().GetComponentInParent<vg::WorldSection>()->BaseName()
                              << ": at y " << at.y << ", ground " << below.point.y;
            }
        }
    }
    EXPECT_GE(checked, 20);
    EXPECT_EQ(off, 0);
}

// A bush driven through bursts into leaves from the effect manager's pool as the vehicle enters
// and again as it leaves.
TEST(BushEffects, DrivingThroughABushThrowsLeaves) {
    runtest::RunWorld run(1, 0);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    vg::FXManager* fx = vg::FXManager::instance.Get();
    ASSERT_NE(fx, nullptr);
    vg::FXManager::Effect* leaves = nullptr;
    for (auto& e : fx->Effects())
        if (e->fx && e->fx->Name() == "Leaves") leaves = e.get();
    ASSERT_NE(leaves, nullptr) << "the leaves are pooled";
    engine::SceneObject* bush = engine::Instantiate("Common/Props/Bush_Round");
    ASSERT_NE(bush, nullptr);
    auto* trigger = bush->GetComponentInChildren<vg::FXTrigger>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->enter.get(), leaves->fx.get()) << "the bush's effect is the pooled one";
    bush->GetTransform().SetPosition(run.Body().Position() + glm::vec3(0, 0, 20));
    const int cursor = leaves->poolIndex;
    run.world->RunFor(1.5);
    EXPECT_FALSE(run.Car().crashed) << run.Car().crashCause;
    const int used = (leaves->poolIndex - cursor + leaves->fx->poolSize) % leaves->fx->poolSize;
    EXPECT_GE(used, 2) << "leaves on the way in and on the way out";
}
