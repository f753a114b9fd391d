/*
 * Builds small scenes in a test world, steps simulated time and reads back positions, active flags
 * and volume to pin down how moving props and enable-driven helpers behave. The wrap arithmetic
 * needs no world and is checked from a table. Where a component acts on being enabled, several
 * tests create its object inactive, finish the set-up and only then activate it. The orientation
 * and game-over tests also drive static state that is not reached through their world object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/physics/Rigidbody.h"

#include "engine/audio/AudioSource.h"
#include "engine/input/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "screens/run/GameOverScreen.h"
#include "world/Motion.h"
#include "world/SceneSwitches.h"

// posOffset (0, 2, 0) and height 1: between 1.5 and 2.5, a full cycle every 2 s at speed 1.
TEST(Motion, OscillatingMoverBobsAroundItsOffset) {
    engine::testing::World world;
    auto& o = world.Create("Buoy");
    auto& mover = o.AddComponent<vg::OscillatingMover>();
    mover.posOffset = {0, 2, 0};
    mover.useUnscaledTime = false;
    // Both start beyond any real height, so the first sample replaces them; if no frame ran, the
    // checks below would fail.
    float lo = 1e9f, hi = -1e9f;
    std::vector<std::pair<double, float>> samples;
    while (engine::Time::time < 4) {
        world.Step();
        float y = o.GetTransform().Position().y;
        lo = std::min(lo, y), hi = std::max(hi, y);
        samples.emplace_back(engine::Time::time, y);
    }
    EXPECT_NEAR(lo, 1.5f, 0.01f);
    EXPECT_NEAR(hi, 2.5f, 0.01f);
    for (auto [t, y] : samples)
        if (t > 2.1) {
            // Pairs a sample with the one a full cycle earlier, such as 3.0 s with 1.0 s. The
            // tolerance absorbs rounding in the clock, and a sample with no partner is passed
            // over.
            auto earlier = std::find_if(samples.begin(), samples.end(), [&](auto& s) { return std::abs(s.first - (t - 2)) < 1e-6; });
            if (earlier != samples.end()) { EXPECT_NEAR(earlier->second, y, 1e-3f) << "period at " << t; }
        }
}

TEST(Motion, PathWalkerWithOneNodeArrivesSwitchesOffAndStartsOverWhenEnabled) {
    engine::testing::World world;
    auto& node = world.Create("Node");
    node.GetTransform().SetPosition({0, 0, 5});
    auto& walker = world.Create("Walker");
    auto& w = walker.AddComponent<vg::PathWalker>();
    w.path.emplace_back(&node.GetTransform());
    w.moveSpeed = 2;
    w.facingSpeed = 90;
    world.RunFor(1);
    EXPECT_TRUE(walker.ActiveSelf());
    EXPECT_NEAR(walker.GetTransform().Position().z, 2, 0.1f) << "2 units a second";
    // The node is at z 5 and arrival counts from one unit away, so z 4 is reached after about 2 s,
    // well inside the 3 s run so far.
    world.RunFor(2);
    EXPECT_FALSE(walker.ActiveSelf()) << "within a unit of its last node";
    EXPECT_NEAR(walker.GetTransform().Position().z, 0, 1e-5f) << "back at the start";
    walker.SetActive(true);
    EXPECT_EQ(w.Index(), 0);
    world.RunFor(0.5);
    EXPECT_GT(walker.GetTransform().Position().z, 0.5f) << "walks again";
}

TEST(Motion, BoundedParticlesWrapToTheOppositeSide) {
    // Results lie from lo up to but not including lo + size: -4.5 needs two widths of 2 to reach
    // -0.5, and 7, exactly on the upper edge, becomes 5.
    struct Case { float p, lo, size, expected; } cases[] = {
        {0.5f, 0, 2, 0.5f}, {2.25f, 0, 2, 0.25f}, {-0.25f, 0, 2, 1.75f}, {-4.5f, -1, 2, -0.5f}, {7, 5, 2, 5},
    };
    for (const Case& c : cases) EXPECT_NEAR(vg::BoundedParticleSystem::Wrap(c.p, c.lo, c.size), c.expected, 1e-5f) << c.p;
}

TEST(Motion, SpringyWithoutARunNeverMoves) {
    engine::testing::World world;
    auto& sign = world.Create("Sign");
    sign.SetActive(false);
    auto& target = world.Create("Target", &sign);
    auto& mass = world.Create("Mass", &target);
    mass.AddComponent<engine::Rigidbody>();
    world.Create("Mesh", &sign);
    auto& springy = sign.AddComponent<vg::Springy>();
    sign.SetActive(true);
    // No position was set by hand, so the height read here, before any frame, comes from the
    // component's own set-up.
    glm::vec3 before = mass.GetTransform().Position();
    world.RunFor(1);
    EXPECT_FALSE(springy.Enabled());
    EXPECT_NEAR(before.y, 1.5f, 1e-5f) << "the mass starts above the sign";
    EXPECT_EQ(mass.GetTransform().Parent(), nullptr) << "detached into the world";
}

TEST(SceneSwitches, TimedDisableWaitsTheFullDelayAfterEachEnable) {
    engine::testing::World world;
    auto& o = world.Create("Ripple");
    o.AddComponent<vg::TimedDisableOnEnable>().delay = 1;
    world.RunFor(0.6);
    o.SetActive(false);
    world.RunFor(0.2);
    // A fresh wait starts at 0.8 s and ends at 1.8 s. The check at 1.6 s would fail if the first
    // wait had run on or merely paused; the one at 1.9 s is past the end.
    o.SetActive(true);
    world.RunFor(0.8);
    EXPECT_TRUE(o.ActiveSelf()) << "a disable stops the earlier wait";
    world.RunFor(0.3);
    EXPECT_FALSE(o.ActiveSelf());
}

TEST(SceneSwitches, OrientationListsFollowTheScreen) {
    engine::testing::World world;
    engine::Screen::SetSize(1280, 720);
    auto& holder = world.Create("Holder");
    auto& portrait = world.Create("Portrait");
    auto& landscape = world.Create("Landscape");
    auto& c = holder.AddComponent<vg::EnableObjectOnOrientation>();
    c.portraitObjects.emplace_back(&portrait);
    c.landscapeObjects.emplace_back(&landscape);
    world.Step();
    EXPECT_FALSE(portrait.ActiveSelf());
    EXPECT_TRUE(landscape.ActiveSelf());
    // Switched off by hand as a marker: reapplying the lists on every frame would turn it back on.
    landscape.SetActive(false);
    world.Step();
    EXPECT_FALSE(landscape.ActiveSelf()) << "a frame without a size change touches nothing";
    engine::Screen::SetSize(720, 1280);
    world.Step();
    EXPECT_TRUE(portrait.ActiveSelf());
    EXPECT_FALSE(landscape.ActiveSelf());
    // The size is set through a static call, so landscape is put back for whatever runs next.
    engine::Screen::SetSize(1280, 720);
}

TEST(SceneSwitches, PropSoundFadesOutAtGameOverAndComesBackWhenEnabled) {
    engine::testing::World world;
    auto& prop = world.Create("Windmill");
    prop.SetActive(false);
    auto& source = prop.AddComponent<engine::AudioSource>();
    source.volume = 1;
    auto& fader = prop.AddComponent<vg::PropAudioSource>();
    prop.SetActive(true);
    world.RunFor(0.2);
    // Raising the event directly needs no screen. The muted flag changes within the call, while
    // the volume falls over the following frames.
    vg::GameOverScreen::onDisplayed();
    EXPECT_TRUE(fader.Muted());
    world.RunFor(0.25);
    EXPECT_GT(source.volume, 0.2f);
    EXPECT_LT(source.volume, 0.8f);
    world.RunFor(0.3);
    EXPECT_EQ(source.volume, 0);
    // No frame runs between the two calls, so the volume has to return during the enable itself.
    prop.SetActive(false);
    prop.SetActive(true);
    EXPECT_EQ(source.volume, 1) << "at its start volume at once";
}

// The same world seed and place give the same choice, whichever pooled copy stands there.
TEST(SceneSwitches, RandomObjectDependsOnlyOnTheSeedAndThePlace) {
    engine::testing::World world;
    auto make = [&](float z) {
        auto& o = world.Create("Chooser");
        o.SetActive(false);
        // The place must be set before activation, because the choice is made on enable.
        o.GetTransform().SetPosition({3, 0, z});
        auto& c = o.AddComponent<vg::RandomObjectOnEnable>();
        for (int i = 0; i < 4; ++i) c.objects.emplace_back(&world.Create("Choice", &o));
        o.SetActive(true);
        int on = -1;
        for (int i = 0; i < 4; ++i)
            if (c.objects[i]->ActiveSelf()) on = on == -1 ? i : -2;
        return on;
    };
    std::vector<int> a, b;
    for (int z = 0; z < 12; ++z) a.push_back(make(z * 10.0f));
    // The second pass uses new objects at the same twelve places, so equal lists rule out
    // dependence on the object or on earlier choices.
    for (int z = 0; z < 12; ++z) b.push_back(make(z * 10.0f));
    EXPECT_EQ(a, b);
    for (int v : a) EXPECT_GE(v, 0) << "exactly one active";
    // A constant choice would satisfy both checks above, so at least two different results are
    // required.
    EXPECT_GT(std::set<int>(a.begin(), a.end()).size(), 1u) << "the choice varies along the road";
}
