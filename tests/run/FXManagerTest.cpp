/*
 * Exercises the pooled effects and the contact filter that sits on top of them. Each pool test
 * gets a fresh world and manager from the fixture, requests copies through the static CreateFX
 * overloads and inspects the particle system that comes back, where null means nothing was played.
 * Copies are handed out in turn, so the small pool sizes decide which request wraps round to a
 * used copy. The last test drives an ImpactEffect through a timed series of contacts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/FXManager.h"
#include "run/ImpactEffect.h"

using vg::FXManager;
using FX = FXManager::FXType;
using engine::render::ParticleSystem;

namespace {

std::shared_ptr<engine::Template> Effect(const char* name) {
    return engine::Resources::Load<engine::Template>(std::string("Gruvel/Effects/FX/") + name);
}

// A manager with the game's templates, small pools and the game's data effects.
struct FXScene : ::testing::Test {
    engine::testing::World world;
    FXManager* fx = nullptr;

    FXScene() {
        engine::SceneObject& o = world.Create("FX");
        o.SetActive(false);  // fields first, then the pools are made
        fx = &o.AddComponent<FXManager>();
        // The pool sizes are part of what the tests check: with 3 dust copies the fourth request
        // wraps to the first, and with 2 sparks the third does.
        fx->numSmallDustImpact = 3;
        fx->smallDustImpactEffect = Effect("SmallDustImpact");
        fx->sparkEffect = Effect("Spark");
        fx->numSparks = 2;
        fx->fenceTopEffect = Effect("FenceTop");
        fx->effectsFolder = "Gruvel/ParticleFX";
        // Activation has to come last, because the counts, templates and folder set above are what
        // the pools are built from.
        o.SetActive(true);
    }
};

}  // namespace

TEST_F(FXScene, APoolOfThreeServesTheFourthRequestWithTheFirstCopy) {
    ParticleSystem* first = FXManager::CreateFX(FX::SmallDustImpact, {0, 0, 5}, {1, 0, 0, 0});
    ASSERT_NE(first, nullptr);
    ParticleSystem* second = FXManager::CreateFX(FX::SmallDustImpact, {0, 0, 6}, {1, 0, 0, 0});
    ParticleSystem* third = FXManager::CreateFX(FX::SmallDustImpact, {0, 0, 7}, {1, 0, 0, 0});
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    // A few frames pass so that the first copy has live particles, which makes the next request a
    // reuse in mid-play.
    world.Step(3);
    EXPECT_TRUE(first->HasLiveParticles());
    // The position differs from the first three requests, so a copy returned without being moved
    // would be noticed.
    ParticleSystem* fourth = FXManager::CreateFX(FX::SmallDustImpact, {4, 1, 9}, {1, 0, 0, 0});
    EXPECT_EQ(fourth, first) << "the oldest copy is reused even while it still plays";
    EXPECT_EQ(fourth->GetTransform().Position(), glm::vec3(4, 1, 9));
    EXPECT_TRUE(fourth->Owner().ActiveInHierarchy());
    EXPECT_TRUE(fourth->IsPlaying());
}

TEST_F(FXScene, RequestsThatNameNoPooledEffectGiveNothing) {
    EXPECT_EQ(FXManager::CreateFX(std::string(""), {0, 0, 0}, {1, 0, 0, 0}), nullptr) << "built-in kinds have no name";
    EXPECT_EQ(FXManager::CreateFX(std::string(""), {0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0}, true), nullptr);
    EXPECT_EQ(FXManager::CreateFX(std::string("NoSuchEffect"), {0, 0, 0}, {1, 0, 0, 0}), nullptr);
    // Ids start at 1 and the fixture loads three data effects, so 99 lies past the last id and 0
    // lies before the first.
    EXPECT_EQ(FXManager::CreateFX(99, {0, 0, 0}, {1, 0, 0, 0}), nullptr);
    EXPECT_EQ(FXManager::CreateFX(0, {0, 0, 0}, {1, 0, 0, 0}), nullptr);
    // The cast selects the overload that takes a data effect, so this tests a null asset and not a
    // null name.
    EXPECT_EQ(FXManager::CreateFX(static_cast<const vg::ParticleFX*>(nullptr), {0, 0, 0}, {1, 0, 0, 0}), nullptr);
    EXPECT_EQ(FXManager::CreateFX(FX::None, {0, 0, 0}, {1, 0, 0, 0}), nullptr);
    EXPECT_EQ(FXManager::CreateFX(FX::Explosion, {0, 0, 0}, {1, 0, 0, 0}), nullptr) << "a kind without a template";
    auto stray = std::make_shared<vg::ParticleFX>();
    EXPECT_EQ(FXManager::CreateFX(stray.get(), {0, 0, 0}, {1, 0, 0, 0}), nullptr) << "an asset that was never pooled";
}

// Covers both ways to reach a data effect, by name and by id. The force {0, 3, 0} with the final
// true must arrive unchanged as a world-space velocity over lifetime.
TEST_F(FXScene, DataEffectsByLoadOrderAndNameWithAWorldForce) {
    ASSERT_EQ(fx->effectLookupByID.size(), 3u);
    ParticleSystem* byName = FXManager::CreateFX(std::string("Leaves"), {1, 0, 0}, {1, 0, 0, 0}, {0, 3, 0}, true);
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->velocityOverLifetimeEnabled);
    EXPECT_EQ(byName->velocityOverLifetimeSpace, engine::render::SimulationSpace::World);
    EXPECT_EQ(byName->velocityOverLifetime, glm::vec3(0, 3, 0));
    int ids = 0;
    // The walk expects ascending ids, 1, 2, 3, so the lookup's iteration order matters here as
    // well as its contents.
    for (auto& [id, e] : fx->effectLookupByID) {
        EXPECT_EQ(id, ++ids) << "ids count the load order from 1";
        EXPECT_EQ(e->fx->typeID, id);
        // Read before the request, because poolIndex names the copy to be handed out next. The
        // Leaves pool has already served a request above, so its slot can't be assumed to be 0.
        ParticleSystem* next = e->pool[static_cast<size_t>(e->poolIndex)].Get();
        EXPECT_EQ(FXManager::CreateFX(id, {0, 0, 0}, {1, 0, 0, 0}), next);
    }
}

// With two spark copies, the first request gives a, the second gives the other copy and the third
// gives a again, after its colour and material were spoiled.
TEST_F(FXScene, ReuseResetsTheStartColourAndMaterial) {
    ParticleSystem* a = FXManager::CreateFX(FX::Spark, {0, 0, 0}, {1, 0, 0, 0});
    // Saved before the overwrite below, as the template's own colour is what reuse must bring
    // back.
    const auto colour = a->startColor.min;
    a->startColor = engine::render::ColorRange(engine::Color{0, 1, 0, 1});
    a->materials[0] = nullptr;
    // Only uses up the second copy, so that the next request comes back to the first.
    FXManager::CreateFX(FX::Spark, {0, 0, 0}, {1, 0, 0, 0});
    ParticleSystem* again = FXManager::CreateFX(FX::Spark, {0, 0, 0}, {1, 0, 0, 0}, {0, 0, 2});
    ASSERT_EQ(again, a);
    EXPECT_EQ(again->startColor.min, colour);
    EXPECT_NE(again->materials[0], nullptr);
    EXPECT_TRUE(again->velocityOverLifetimeEnabled);
}

TEST_F(FXScene, ImpactsRespectTheThresholdAndTheRate) {
    engine::SceneObject& limb = world.Create("Limb");
    auto& impact = limb.AddComponent<vg::ImpactEffect>();
    impact.fxType = FX::SmallDustImpact;
    impact.impactMagnitude = 2;
    const int ground = engine::Layers::NameToLayer("Ground");
    const int other = engine::Layers::NameToLayer("Vehicle");
    ASSERT_GE(ground, 0);
    struct Case {
        int layer;
        float speed;
        double wait;  // game seconds before the contact
        bool emits;
    } script[] = {
        {ground, 2.0f, 0.5, false},   // exactly the threshold: nothing
        {other, 9.0f, 0.0, false},    // not ground or breakable
        {ground, 2.5f, 0.0, true},
        {ground, 8.0f, 0.1, false},   // within the rate
        {ground, 8.0f, 0.1, false},
        {ground, 8.0f, 0.1, true},    // 0.3 s after the last
        {ground, 1.0f, 0.5, false},
    };
    int step = 0;
    // The rows form one sequence and depend on the clock left by earlier rows. A contact emits at
    // about 0.5 s, those at 0.6 and 0.7 are refused, and 0.8 emits again. Refused contacts
    // therefore don't restart the interval.
    for (const Case& c : script) {
        // Whole frames are stepped until the wait has passed, so a wait may run slightly long but
        // never short.
        const double until = engine::Time::time + c.wait;
        while (engine::Time::time < until) world.Step();
        EXPECT_EQ(impact.Impact(c.layer, c.speed, {0, 0, 0}, {0, 1, 0}), c.emits) << "contact " << step;
        ++step;
    }
}
