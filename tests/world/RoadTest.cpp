/*
 * Drives the road builder through whole worlds and checks the road that results: its length,
 * joints, recycling, props, and that the same seed gives the same road. A test usually makes a
 * world, sets the static seed, adds a builder (which makes the pools at once), steps a frame,
 * calls StartBuild and then moves a target forward while stepping. Most world state is static, so
 * the fixtures reset it before and after each test. Roads are compared as text collected from
 * onWorldSectionAdded or from the active sections, and draws are checked against a second
 * SeededRandom that makes the same calls in the same order. The later tests leave out the builder
 * and work on the tile set, the read-ahead store or the packaged rules alone.
 */
#include <gtest/gtest.h>

#include "run/GameManager.h"

#include "data/GameData.h"
#include "engine/physics/Rigidbody.h"
#include "run/Driver.h"
#include "run/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "RoadFixture.h"
#include "core/ReadAhead.h"
#include "engine/core/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/random/Random.h"
#include "engine/random/SeededRandom.h"
#include "engine/resources/Template.h"
#include "engine/routine/Routine.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "world/ObjectPool.h"
#include "world/PropBatch.h"
#include "world/RandomProp.h"
#include "world/RandomPropField.h"
#include "world/RuleProp.h"
#include "world/SectionModeProp.h"
#include "world/SequenceProducer.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

using worldtest::Json;

namespace {

// Has no behaviour of its own; it gives a test a component on which StartRoutine can be called.
class RoutineRunner : public engine::Component {};
ENGINE_REGISTER_COMPONENT(RoutineRunner, "WorldTestRoutineRunner");

// Loads the road's section and prop templates in the background, as the splash does; false when
// they did not land within a few seconds of frames (they finish on worker threads).
bool PreloadRoadTemplates(engine::testing::World& world) {
    // Runs both preloads in one routine and steps the world until the routine sets the flag. The
    // result must be checked, because a timeout returns false instead of failing the test here.
    auto& runner = world.Create("Runner").AddComponent<RoutineRunner>();
    bool done = false;
    // The lambda is a coroutine that reads its captures through the closure object, so it is kept
    // in a named local that lives through the loop. Calling a temporary lambda would leave the
    // routine with dangling captures at its first resume.
    auto both = [&]() -> engine::Routine {
        co_await vg::WorldBuilder::PreloadAsync(true);
        co_await vg::WorldBuilder::PreloadPropsAsync(true);
        done = true;
    };
    runner.StartRoutine(both());
    // Gives up after 5000 frames. The sleep of at least 1 ms a frame makes that about 5 seconds or
    // more, which leaves the worker threads time; without it the frames could run out before any
    // file had been read.
    for (int i = 0; i < 5000 && !done; ++i) {
        world.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
}

// Log lines of a test, for the reports the road must make.
struct LogCapture {
    // Holds the lines of every level, so an error is found here as well as in errors.
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    LogCapture() {
        // The sink keeps a pointer to this object, so the capture must stay where it was made and
        // be in place before the call whose report is wanted. Several tests therefore declare it
        // ahead of MakeBuilder, which already logs.
        engine::SetLogSink([this](engine::LogLevel level, std::string_view m) {
            lines.emplace_back(m);
            if (level == engine::LogLevel::Error) errors.emplace_back(m);
        });
    }
    // Sets an empty sink instead of the one that was there before, so captures must not be nested:
    // the end of an inner one would also stop the outer one.
    ~LogCapture() { engine::SetLogSink({}); }
    // Matches any part of a line, so a test can look for a name without knowing the whole message.
    bool Has(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Rounds to three decimals, so (1, 2.5, -3) becomes "(1.000 2.500 -3.000)" and differences well
// below a millimetre do not show. PutExact is the one to use where every bit counts.
std::string Fmt(const glm::vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f %.3f %.3f)", v.x, v.y, v.z);
    return buf;
}

// Everything a replay depends on about one placed section: name, reversal, position, and the
// name, position and scale of every prop placed in it.
std::string Describe(vg::WorldSection& s) {
    // The first line reads like "Short rev (0.000 0.000 40.000)", followed by an indented line for
    // each RandomProp and each field. Empty slots are skipped, so a still prop that is not
    // switched on yet leaves no trace in the text.
    std::string out = s.Owner().Name() + (s.reversed ? " rev " : " ") + Fmt(s.GetTransform().Position());
    for (vg::RandomProp* p : s.Owner().GetComponentsInChildren<vg::RandomProp>(true)) {
        out += "\n  " + p->Owner().Name() + " " + Fmt(p->GetTransform().LocalScale());
        for (const auto& child : p->Spawned())
            if (child)
                out += " " + child->Name() + Fmt(child->GetTransform().Position()) +
                       Fmt(child->GetTransform().EulerAngles()) + Fmt(child->GetTransform().LossyScale());
    }
    for (vg::RandomPropField* f : s.Owner().GetComponentsInChildren<vg::RandomPropField>(true)) {
        out += "\n  field " + f->Owner().Name();
        for (const auto& child : f->Props())
            if (child) out += " " + child->Name() + Fmt(child->GetTransform().Position()) + Fmt(child->GetTransform().EulerAngles());
    }
    return out;
}

// Counts the roots and everything Visit reaches below them. A null scene counts as 0, so the
// caller can add up scenes without checking that each exists.
size_t CountObjects(engine::Scene* scene) {
    size_t n = 0;
    if (!scene) return 0;
    for (auto& root : scene->Roots()) root->Visit([&](engine::SceneObject&) { ++n; });
    return n;
}

// A test road of its own: two short kinds of section with props, a long one with a field.
struct TestRoad : ::testing::Test {
    // Owns the temporary folder for the whole life of the fixture. TearDown drops the world first,
    // so the files outlast whatever reads them.
    worldtest::TestAssets assets;
    std::unique_ptr<engine::testing::World> world;
    // Owned by the world and set by MakeWorld; it dangles as soon as the world is reset.
    engine::SceneObject* target = nullptr;

    // Every Level line ends in Level again, so the road can go on without end. Quiet is the only
    // way to "-Short", the reversed Short, and its head carries the mode [calm]; a reversed
    // section is therefore also a calm one, which the mode test relies on.
    static constexpr const char* kRules =
        "# test road v1\n"
        "Level\n%2 Short Level\n%1 Long Level\n%1 Quiet Level\n\n"
        "Quiet [calm]\n-Short\n";
    // The heads are the axioms that the props in the section templates below name. The prefixes
    // decide how a prop is turned and what that costs in draws: in a RandomProp "*" takes a
    // NextDouble for the yaw, "+" and "^" take a Next(4) for quarter turns, and "-" adds a half
    // turn without a draw.
    static constexpr const char* kPropRules =
        "One\n*Rock\n\nTwo\n*Rock\n\nGrass\n%1 +Tuft\n%1 *Rock\n\nLamp\nRock\n\n"
        "Turned\n%1 +Rock ^-Rock\n%1 -Rock +Tuft\n";

    // Only resets state and writes files; no world exists yet. A test can therefore overwrite a
    // rule file between SetUp and MakeWorld, as several do, and the builder then reads the new
    // text.
    void SetUp() override {
        worldtest::ResetWorldState();
        assets.Write("TestRoad/rules.txt", kRules);
        assets.Write("TestRoad/prop_rules.txt", kPropRules);
        // Should be active only while its section's mode lacks "calm", which makes the mode of a
        // placed Short visible from outside.
        Json notCalm = {{"name", "NotCalm"},
                        {"components", Json::array({{{"type", "SectionModeProp"}, {"modeRequirements", "!calm"}}})}};
        // A comes before B in the hierarchy and so draws first. Their scale ranges, 1 to 2 and 3
        // to 4, do not overlap, so a mix-up of the two props would show in the scale alone.
        assets.WriteJson("TestRoad/Sections/Short.json",
                         worldtest::Section("Short", 50,
                                            {worldtest::RandomPropAt("A", -6, 10, "One", 1, 2),
                                             worldtest::RandomPropAt("B", 6, 30, "Two", 3, 4), notCalm}));
        // Stands at x = 14, so a test must take 14 off a prop's world x before it can work out the
        // tile. With min 1, each row holds at least one prop.
        Json field = {{"name", "Field"},
                      {"transform", {{"position", {14, 0, 0}}}},
                      {"components", Json::array({{{"type", "RandomPropField"}, {"axiom", "Grass"}, {"min", 1}, {"max", 3}}})}};
        Json lamp = {{"name", "Lamp"}, {"components", Json::array({{{"type", "RuleProp"}, {"axiom", "Lamp"}}})}};
        // Relative turns ("+", "-", "^") must not build on a pooled instance's last pose.
        Json turned = worldtest::RandomPropAt("Turned", 5, 50, "Turned", 1, 1.5f);
        // The end point lies 5 below the start point, so the road descends with every Long and the
        // joints are tested in height as well as in distance.
        assets.WriteJson("TestRoad/Sections/Long.json", worldtest::Section("Long", 100, {field, lamp, turned}, -5));
        // Has a StartPoint but no EndPoint. No rule names it; it is here for the pool to meet and
        // refuse with a report.
        assets.WriteJson("TestRoad/Sections/Broken.json",
                         Json{{"name", "Broken"},
                              {"components", Json::array({{{"type", "WorldSection"}}})},
                              {"children", Json::array({worldtest::Point("StartPoint", 0, 0, 0)})}});
        assets.WriteJson("TestRoad/Props/Rock.json", worldtest::Prop("Rock"));
        assets.WriteJson("TestRoad/Props/Tuft.json", worldtest::Prop("Tuft"));
        // The start section is 40 long, so the built road begins at z = 40 and not at the origin.
        assets.WriteJson("TestRoad/Start.json", worldtest::Section("StartSection", 40));
    }
    void TearDown() override {
        // The world goes before the statics are reset, so no live builder or section sees the
        // shared pools and rules cleared under it.
        world.reset();
        worldtest::ResetWorldState();
    }

    // Pass false to leave out the start section, either to test a road without one or because the
    // test makes its own. The target starts at the origin, and an earlier target pointer is
    // replaced.
    void MakeWorld(bool startSection = true) {
        world = std::make_unique<engine::testing::World>(engine::testing::WorldOptions{.extraAssetRoots = {assets.dir}});
        if (startSection) world->Instantiate("TestRoad/Start").SetName("StartSection");
        target = &world->Create("Target");
    }
    // The seed is static and must be set before the component is added. When AddComponent returns,
    // the rules and pools are already there, and tests read sectionsPool without stepping a frame.
    vg::WorldBuilder& MakeBuilder(int seed) {
        vg::WorldBuilder::rngSeed = seed;
        return world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
    }
    void Move(float dz) { target->GetTransform().Translate({0, 0, dz}, engine::Space::World); }
};

}  // namespace

// Moves the target 12 km at 4 units a frame and checks on every settled frame how far the road
// reaches ahead and how much is left behind, then walks the chain once at the end.
TEST_F(TestRoad, KeepsTheRoadAheadAndRecyclesBehindAMovingTarget) {
    MakeWorld();
    LogCapture log;
    auto& builder = MakeBuilder(3);
    EXPECT_TRUE(log.Has("Broken")) << "a template without EndPoint is refused when the pool is built";
    EXPECT_EQ(vg::WorldBuilder::sectionsPool->GetObjectIndex("Broken"), -1);
    world->Step();
    builder.StartBuild(&target->GetTransform());
    // An ordered set, so its first element is the smallest number of active sections seen and its
    // last the largest.
    std::set<size_t> activeCounts;
    for (int frame = 0; frame < 3000; ++frame) {
        Move(4);
        world->Step();
        if (frame < 40) continue;  // the road fills up at one section a frame
        float t = target->GetTransform().Position().z;
        float ahead = builder.GetLastSection()->GetEndPoint()->Position().z - t;
        float behind = t - builder.GetFirstSection()->GetEndPoint()->Position().z;
        // The road is kept 140 ahead. One frame's move of 4 may have eaten into that before the
        // builder adds to it, and 1 is left for rounding, which gives 135.
        ASSERT_GE(ahead, 140 - 4 - 1) << "frame " << frame;
        // A section is added while less than 140 lies ahead, so the overshoot is at most the
        // longest section, 100.
        ASSERT_LT(ahead, 140 + 100 + 1) << "frame " << frame;
        // A section is recycled once its end lies more than 120 behind the target; again one move
        // of 4 and a tolerance of 1 are allowed.
        ASSERT_LE(behind, 120 + 4 + 1) << "frame " << frame;
        activeCounts.insert(builder.activeSections.size());
    }
    // From 125 behind to 241 ahead is 366 units. After the first section that holds at most 7
    // Shorts of 50, which makes 8 sections, so 9 leaves one to spare.
    EXPECT_LE(*activeCounts.rbegin(), 9u);
    EXPECT_GE(*activeCounts.begin(), 3u);
    // The chain is linked both ways and joined exit to entry.
    size_t n = 0;
    // Stops at the last section, which has no next, so n counts links and not sections; n + 1 must
    // match the builder's own list.
    for (vg::WorldSection* s = builder.GetFirstSection(); s && s->next; s = s->next.Get(), ++n) {
        EXPECT_EQ(s->next->previous.Get(), s);
        glm::vec3 gap = s->next->GetStartPoint()->Position() - s->GetEndPoint()->Position();
        EXPECT_LT(glm::length(gap), 1e-3f) << Describe(*s) << "\n" << Describe(*s->next);
    }
    EXPECT_EQ(n + 1, builder.activeSections.size());
}

TEST_F(TestRoad, ReversedSectionsAreEnteredAtTheirEndPointAndModeBitsSwitchModeProps) {
    MakeWorld();
    auto& builder = MakeBuilder(11);
    world->Step();
    int reversed = 0, forward = 0;
    // Subscribed before StartBuild so that the first sections are seen too. The callback does the
    // checking, since a section is recycled long before the drive ends.
    auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) {
        // Only Short has the NotCalm child, and only Short is named with a minus in the rules.
        if (s.Owner().Name() != "Short") return;
        engine::SceneObject* notCalm = s.Owner().FindChild("NotCalm");
        if (s.reversed) {
            ++reversed;
            // GetStartPoint and GetEndPoint give the ends in the direction of travel and swap when
            // the section is reversed, while the fields startPoint and endPoint keep their
            // authored meaning.
            EXPECT_EQ(s.GetStartPoint(), s.endPoint);
            EXPECT_EQ(s.GetEndPoint(), s.startPoint);
            EXPECT_NE(s.modeFlags, 0) << "placed through the [calm] head";
            EXPECT_FALSE(notCalm->ActiveSelf()) << "\"!calm\" is off in a calm section";
        } else {
            ++forward;
            EXPECT_EQ(s.modeFlags, 0);
            EXPECT_TRUE(notCalm->ActiveSelf()) << "switched on again after recycling";
        }
    });
    builder.StartBuild(&target->GetTransform());
    for (int i = 0; i < 1500; ++i) {
        Move(5);
        world->Step();
    }
    // A drive of 7.5 km must give both kinds several times, or the checks in the callback would
    // have proved little.
    EXPECT_GT(reversed, 5);
    EXPECT_GT(forward, 5);
}

// Takes one section from the pool by hand, without building a road, and replays its draws on a
// generator of its own. A change in the number or order of draws would change every seeded road,
// and it shows up here first.
TEST_F(TestRoad, PropsDrawInRegistrationOrderFromTheSectionsOwnGenerator) {
    MakeWorld();
    MakeBuilder(1);
    engine::SceneObject* object = vg::WorldBuilder::sectionsPool->GetObject("Short");
    ASSERT_TRUE(object);
    // The section is switched on before Generate, the same order the other tests with hand-held
    // sections use.
    object->SetActive(true);
    auto& section = engine::Get<vg::WorldSection>(*object);
    const int seed = 777;
    section.Generate(seed);

    // A (first in the hierarchy), then B. Each: the axiom's NextDouble, Next(1, 2) for "*Rock",
    // the yaw NextDouble, the scale NextDouble.
    engine::SeededRandom ref(seed);
    // The first two results are thrown away but must still be drawn; without them the yaw and
    // scale would be read from too early in the sequence.
    auto draws = [&] {
        ref.NextDouble();
        ref.Next(1, 2);
        double yaw = ref.NextDouble();
        double scale = ref.NextDouble();
        return std::pair{yaw, scale};
    };
    // The two calls share one generator, so their order stands for A before B and must not be
    // swapped.
    auto [yawA, scaleA] = draws();
    auto [yawB, scaleB] = draws();
    auto& a = engine::Get<vg::RandomProp>(*object->FindChild("A"));
    auto& b = engine::Get<vg::RandomProp>(*object->FindChild("B"));
    // The scale is min + draw * (max - min). A draw of 0.25 gives 1.25 for A, whose range is 1 to
    // 2, and 3.25 for B, whose range is 3 to 4.
    EXPECT_FLOAT_EQ(a.GetTransform().LocalScale().x, static_cast<float>(1 + scaleA));
    EXPECT_FLOAT_EQ(b.GetTransform().LocalScale().x, static_cast<float>(3 + scaleB));
    ASSERT_EQ(a.Spawned().size(), 1u);
    ASSERT_EQ(b.Spawned().size(), 1u);
    // The yaw draw covers a full circle, so 0.25 means 90 degrees.
    EXPECT_NEAR(a.Spawned()[0]->GetTransform().LocalEulerAngles().y, static_cast<float>(yawA * 360), 1e-2);
    EXPECT_NEAR(b.Spawned()[0]->GetTransform().LocalEulerAngles().y, static_cast<float>(yawB * 360), 1e-2);
    EXPECT_EQ(a.Spawned()[0]->Name(), "Rock");
    EXPECT_EQ(section.Rng()->Next(), ref.Next()) << "the section's generator is the one drawn from";

    // A callback registered after Generate runs at once, continuing the same sequence.
    int late = -1;
    // The callback keeps no generator of its own; its draw counts as the next one of the section
    // and moves the sequence on for whoever draws after it.
    section.OnGenerate([&](const vg::WorldSection::Generator& g) { late = g->Next(); });
    EXPECT_EQ(late, ref.Next());
    // Tear-down puts the props back and the authored scale returns at the next Generate.
    object->SetActive(false);
    // Besides returning the props, the tear-down cuts both links: the section has no generator any
    // more and the prop no section. Anything that draws has to wait for the next Generate.
    section.TearDown();
    EXPECT_EQ(section.Rng(), nullptr);
    EXPECT_EQ(a.Section(), nullptr);
    object->SetActive(true);
    section.Generate(seed);
    EXPECT_FLOAT_EQ(a.GetTransform().LocalScale().x, static_cast<float>(1 + scaleA)) << "same seed, same props";
}

TEST_F(TestRoad, APropNameThePoolLacksIsReportedAtLoadAndSkippedKeepingTheDraws) {
    // Replaces the rules of SetUp before the world exists. One now asks for a prop without a
    // template first and for a real one second, so the Rock shows whether the missing prop still
    // used its draws.
    assets.Write("TestRoad/prop_rules.txt", "One\n*Ghost *Rock\n\nTwo\n*Rock\n\nGrass\n+Tuft\n");
    MakeWorld();
    LogCapture log;
    MakeBuilder(1);
    EXPECT_TRUE(log.Has("\"Ghost\", which is no prop template"));
    // Nothing hands the section back here; the fixture drops the whole world after the test.
    engine::SceneObject* object = vg::WorldBuilder::sectionsPool->GetObject("Short");
    object->SetActive(true);
    engine::Get<vg::WorldSection>(*object).Generate(5);
    engine::SeededRandom ref(5);
    ref.NextDouble();                 // axiom
    ref.Next(1, 2);                   // *Ghost count
    ref.NextDouble();                 // its yaw
    ref.NextDouble();                 // its scale
    ref.Next(1, 2);                   // *Rock count
    // This is the sixth draw. If the missing Ghost were skipped without drawing its count, yaw and
    // scale, the Rock would take its yaw from the third draw instead.
    double yaw = ref.NextDouble();
    auto& a = engine::Get<vg::RandomProp>(*object->FindChild("A"));
    ASSERT_EQ(a.Spawned().size(), 1u);
    EXPECT_NEAR(a.Spawned()[0]->GetTransform().LocalEulerAngles().y, static_cast<float>(yaw * 360), 1e-2);
}

// Generates the same pooled Long thirty times with different seeds, tears it down and releases it
// each time, so leftovers from an earlier round would also break the checks.
TEST_F(TestRoad, FieldsKeepTheirPropsApartAndRulePropsPlaceOneFreshCopy) {
    MakeWorld();
    auto& builder = MakeBuilder(2);
    auto* pool = vg::WorldBuilder::sectionsPool.Get();
    for (int seed = 1; seed <= 30; ++seed) {
        engine::SceneObject* object = pool->GetObject("Long");
        object->SetActive(true);
        auto& section = engine::Get<vg::WorldSection>(*object);
        section.Generate(seed);
        // Still props may be left for later frames, and their slots in Props() are empty until
        // then. Switching them all on now lets the loop below dereference every slot.
        builder.SwitchOnStillProps(true);
        auto& field = engine::Get<vg::RandomPropField>(*object->FindChild("Field"));
        // 100 units of length make 50 rows of 2.
        ASSERT_EQ(section.sectionSteps, 50);
        std::map<int, std::vector<int>> byRow;
        for (const auto& p : field.Props()) {
            glm::vec3 at = p->GetTransform().Position();
            // Undoes the placing, where x = 14 + 2 * tile and z = 1 + 2 * row. A prop at (20, 0,
            // 7) is therefore on tile 3 of row 3.
            int tile = static_cast<int>(std::lround((at.x - 14) / 2));
            int row = static_cast<int>(std::lround((at.z - 1) / 2));
            ASSERT_GE(tile, -3);
            ASSERT_LE(tile, 5);
            byRow[row].push_back(tile);
        }
        // With at least one prop in each of the 50 rows there must be 50 or more.
        EXPECT_GE(field.Props().size(), 50u);
        for (auto& [row, tiles] : byRow) {
            // Two props of one row need at least one free tile between them: tiles 1 and 3 are
            // allowed, 1 and 2 are not.
            for (size_t i = 0; i < tiles.size(); ++i)
                for (size_t j = i + 1; j < tiles.size(); ++j) EXPECT_GT(std::abs(tiles[i] - tiles[j]), 1) << "row " << row;
            // Asks with count first, because operator[] on a map would insert an empty row for a
            // key that is absent.
            if (byRow.count(row + 1)) {
                for (int t : tiles) {
                    // The rule also holds between neighbouring rows, where the same tile and the
                    // diagonal ones are ruled out: a prop on tile 2 keeps 1, 2 and 3 of the next
                    // row free.
                    for (int u : byRow[row + 1]) EXPECT_GT(std::abs(t - u), 1) << "rows " << row << " and " << row + 1;
                }
            }
        }
        auto& rule = engine::Get<vg::RuleProp>(*object->FindChild("Lamp"));
        ASSERT_TRUE(rule.Prop());
        EXPECT_EQ(rule.Prop()->Name(), "Rock");
        // Handing a section back takes these steps in this order: switch it off, tear it down so
        // its props return to their pool, then release it.
        object->SetActive(false);
        section.TearDown();
        EXPECT_TRUE(field.Props().empty());
        pool->ReleaseObject(object);
    }
}

TEST_F(TestRoad, SameSeedSameRoadEvenAfterAnotherRoadUsedThePool) {
    // Builds one complete road in the current world and takes it down again, leaving the section
    // pool in place for the next call. With record false the road only serves to use the pool.
    auto build = [&](int seed, float km, bool record) {
        std::vector<std::string> log;
        // A new scene brings a new start section.
        if (auto* old = engine::SceneObject::FindByName("StartSection")) engine::SceneObject::Destroy(old);
        world->Instantiate("TestRoad/Start").SetName("StartSection");
        MakeBuilder(seed);
        auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) {
            if (record) log.push_back(Describe(s));
        });
        world->Step();
        // The target outlives the single builds and stands where the last one ended, so it has to
        // go back to the origin.
        target->GetTransform().SetPosition({0, 0, 0});
        vg::WorldBuilder::instance->StartBuild(&target->GetTransform());
        // Each frame covers 10 units, so 5 km take 500 frames.
        for (int i = 0; i * 10.0f < km * 1000; ++i) {
            Move(10);
            world->Step();
        }
        // The builder and the prop pool go, but not the section pool. The next road is thus built
        // from sections that have already been placed, turned and dressed, which is the case to be
        // tested.
        engine::SceneObject::Destroy(&vg::WorldBuilder::instance->Owner());
        if (auto* props = engine::SceneObject::FindByName("Prop_Pool")) engine::SceneObject::Destroy(props);
        world->Step();
        return log;
    };
    MakeWorld(false);
    auto fresh = build(7, 5, true);
    // The first road comes from a world and static state that were not used before; both are
    // thrown away here so the second part starts with pools of its own.
    world.reset();
    worldtest::ResetWorldState();

    MakeWorld(false);
    build(1234, 3, false);  // a different road first: the pooled sections are dirty
    vg::WorldBuilder::rngSeed = -1;
    auto reused = build(7, 5, true);
    // Makes sure that enough sections were logged for the comparison to mean something.
    ASSERT_GT(fresh.size(), 60u);
    ASSERT_EQ(fresh.size(), reused.size());
    for (size_t i = 0; i < fresh.size(); ++i) ASSERT_EQ(fresh[i], reused[i]) << "section " << i;
    auto other = build(8, 5, true);
    // Compares the first 20 sections only. No section is longer than 100, so 5 km hold at least 50
    // and both ranges exist.
    EXPECT_NE(std::vector<std::string>(fresh.begin(), fresh.begin() + 20), std::vector<std::string>(other.begin(), other.begin() + 20));
}

TEST_F(TestRoad, OriginShiftNeedsArmingAndANonPositiveDistanceCountsAs25000) {
    MakeWorld();
    // Zero stands for any value that is not positive. EffectiveMaxZDistance is what turns it into
    // 25000; the field itself keeps what was set.
    vg::WorldBuilder::maxZDistance = 0;
    auto& builder = MakeBuilder(4);
    EXPECT_EQ(vg::WorldBuilder::EffectiveMaxZDistance(), 25000);
    vg::WorldBuilder::maxZDistance = 1000;
    std::vector<float> shifts;
    // The builder moves its sections back but not the target, so the subscriber has to do that.
    // Otherwise the road would jump away from under the target by the whole shift.
    auto sub = vg::WorldBuilder::OnZeroSections.Subscribe([&](float shift) {
        shifts.push_back(shift);
        target->GetTransform().Translate({0, 0, -shift}, engine::Space::World);
    });
    world->Step();
    builder.StartBuild(&target->GetTransform());
    // Drives 3000 units, three times the distance set, so a shift would have come by now if the
    // flag were not needed.
    for (int i = 0; i < 300; ++i) {
        Move(10);
        world->Step();
    }
    EXPECT_TRUE(shifts.empty()) << "not armed";
    builder.shouldZeroSections = true;
    float gapBefore = 0;
    int checks = 0;
    auto check = vg::WorldBuilder::OnZeroSections.Subscribe([&](float) { ++checks; });
    for (int i = 0; i < 300; ++i) {
        gapBefore = builder.GetLastSection()->GetEndPoint()->Position().z - target->GetTransform().Position().z;
        size_t before = shifts.size();
        Move(10);
        world->Step();
        float gap = builder.GetLastSection()->GetEndPoint()->Position().z - target->GetTransform().Position().z;
        if (shifts.size() != before) {
            EXPECT_LT(builder.GetLastSection()->GetEndPoint()->Position().z, 1000);
            // The gap shrinks by the 10 moved, and the same step may add a section of up to 100,
            // hence the wide tolerance. A shift that left the target behind would be off by 1000.
            EXPECT_NEAR(gap, gapBefore - 10, 100.5f) << "nothing jumps relative to the target";
        }
    }
    EXPECT_GE(shifts.size(), 2u);
    // The shift passed to subscribers is the distance set, not the position the target happened to
    // have reached.
    for (float s : shifts) EXPECT_EQ(s, 1000);
}

TEST_F(TestRoad, WithoutAStartSectionTheRoadStartsAtTheOriginAndIsReported) {
    MakeWorld(false);
    LogCapture log;
    // The builder is made without complaint; the missing start section is reported when the build
    // starts.
    auto& builder = MakeBuilder(5);
    world->Step();
    builder.StartBuild(&target->GetTransform());
    EXPECT_TRUE(log.Has("StartSection"));
    ASSERT_TRUE(builder.GetFirstSection());
    EXPECT_LT(glm::length(builder.GetFirstSection()->GetStartPoint()->Position()), 1e-4f);
    for (int i = 0; i < 100; ++i) {
        Move(5);
        world->Step();
    }
    // The target stands at 500 and the road reaches about 140 past it, so 600 is passed with room
    // to spare.
    EXPECT_GT(builder.GetLastSection()->GetEndPoint()->Position().z, 600);
    // A z outside the road gives the nearest end of the chain and not null. By now the first
    // section starts well beyond -100.
    EXPECT_EQ(builder.GetSectionAtWorldZ(-100), builder.GetFirstSection());
    EXPECT_EQ(builder.GetSectionAtWorldZ(1e9f), builder.GetLastSection());
}

// Starts the build with the target already far down the road, which makes the builder add many
// sections in one call and also recycle them, since most lie behind the target at once.
TEST_F(TestRoad, CatchUpAfterAJumpAheadAddsAtMostHalfItsPasses) {
    MakeWorld();
    auto& builder = MakeBuilder(6);
    world->Step();
    int added = 0;
    auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection&) { ++added; });
    target->GetTransform().SetPosition({0, 0, 5000});
    builder.StartBuild(&target->GetTransform());
    // n = int((5000 - 40) / 500 * 20) = 198, so at most 99 passes after the first section.
    EXPECT_LE(added, 1 + 99);
    EXPECT_GT(added, 20);
    float ahead = builder.GetLastSection()->endPoint->Position().z - 5000;
    // Two outcomes are allowed: the road reaches the usual 140 ahead, or the passes ran out, which
    // is exactly one first section plus 99.
    EXPECT_TRUE(ahead >= 140 || added == 100) << ahead;
    EXPECT_LE(builder.activeSections.size(), 8u) << "what fell behind went back to the pool";
}

TEST_F(TestRoad, OlderRuleTextsAreFoundByTheirHash) {
    const std::string older = "# test road v0\nLevel\nLong Level\n";
    // The same text is written under two names, so two files share one hash and the lookup has to
    // cope with either.
    assets.Write("TestRoad/Rules/road_v0.txt", older);
    assets.Write("TestRoad/Rules/road_v0_copy.txt", older);
    MakeWorld();
    const std::string hash = vg::GenerationRules::GetHashFromText(older);
    std::string text;
    EXPECT_TRUE(vg::GenerationRules::GetContentsOfCachedRules(text, hash));
    EXPECT_EQ(text, older);
    EXPECT_FALSE(vg::GenerationRules::GetContentsOfCachedRules(text, std::string(32, '0')));

    // An empty hash asks for the current file.
    auto current = vg::GenerationRules::FromResource("TestRoad/rules", "");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->hash, vg::GenerationRules::GetHashFromText(kRules));
    auto old = vg::GenerationRules::FromResource("TestRoad/rules", hash);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->hash, hash);
    // The older text has no Quiet head, so this confirms that the rules were parsed from the old
    // file and did not merely get its hash.
    EXPECT_FALSE(old->TryGetRule("Quiet"));
    auto unknown = vg::GenerationRules::FromResource("TestRoad/rules", std::string(32, 'f'));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->hash, current->hash) << "an unknown hash falls back to the current file";
    std::string error;
    // Unlike an unknown hash, a rule file that does not exist has nothing to fall back on: the
    // result is null and the reason goes into error.
    EXPECT_FALSE(vg::GenerationRules::FromResource("TestRoad/nothing", "", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);

    // A builder given the old hash builds the old road: only "Long".
    vg::WorldBuilder::rulesHash = hash;
    auto& builder = MakeBuilder(9);
    EXPECT_EQ(vg::WorldBuilder::GetRules()->hash, hash);
    world->Step();
    builder.StartBuild(&target->GetTransform());
    for (int i = 0; i < 100; ++i) {
        Move(5);
        world->Step();
    }
    // The old text has one Level line, which names only Long, so one other section on the road
    // means the current rules were used.
    builder.ForEachActiveSection([](vg::WorldSection& s) { EXPECT_EQ(s.Owner().Name(), "Long"); });
}

TEST_F(TestRoad, PreloadHoldsEachRealTemplateOnce) {
    MakeWorld();
    ASSERT_TRUE(PreloadRoadTemplates(*world));
    // The preloaded templates wait in statics until a builder takes them over, so the preload has
    // to come before MakeBuilder.
    ASSERT_TRUE(vg::WorldBuilder::sections1);
    std::vector<std::string> names;
    for (auto& t : *vg::WorldBuilder::sections1) names.push_back(t->Name());
    // The templates land in whatever order the worker threads finish, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Long", "Short"})) << "\"-Short\" is \"Short\", once";
    ASSERT_TRUE(vg::WorldBuilder::props2);
    // Rock and Tuft. Both are named several times and with different prefixes, yet each is loaded
    // once.
    EXPECT_EQ(vg::WorldBuilder::props2->size(), 2u);
    auto& builder = MakeBuilder(1);
    EXPECT_FALSE(vg::WorldBuilder::sections1) << "the pool took them";
    EXPECT_EQ(vg::WorldBuilder::sectionsPool->TemplateCount(), 2u);
    EXPECT_TRUE(builder.HasSectionPools());
}

// ---------------------------------------------------------------- the packaged road

namespace {
// Leaves the making of the builder to the test, since most of these tests set their own seed,
// speed or budgets and some build several roads in a row.
struct PackagedRoad : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    void SetUp() override {
        worldtest::ResetWorldState();
        world = std::make_unique<engine::testing::World>();
    }
    void TearDown() override {
        world.reset();
        worldtest::ResetWorldState();
    }
    // A new world holding the scene's start section, the road to be built from `seed`.
    void FreshRoad(int seed) {
        // The old world goes first, then the statics, and the seed is set last so that the reset
        // cannot overwrite it. Any reference into the old world is dead after this call, so
        // targets and builders must be made anew.
        world.reset();
        worldtest::ResetWorldState();
        world = std::make_unique<engine::testing::World>();
        world->Instantiate("Gruvel/Scenes/StartSection").SetName("StartSection");
        vg::WorldBuilder::rngSeed = seed;
    }
};
}  // namespace

// Checks the shipped content and not the code: all rules parse, they name existing templates, and
// each section has the points that the road and a revive depend on.
TEST_F(PackagedRoad, RulesLoadAndNameOnlyRealTemplates) {
    LogCapture log;
    world->Instantiate("Gruvel/Scenes/StartSection").SetName("StartSection");
    vg::WorldBuilder::rngSeed = 1;
    world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
    ASSERT_TRUE(vg::WorldBuilder::GetRules());
    ASSERT_TRUE(vg::WorldBuilder::GetPropRules());
    // Any line logged while the pools were built fails the test, whatever its level, and is
    // printed as the failure.
    for (const auto& line : log.lines) ADD_FAILURE() << line;
    size_t sections = vg::WorldBuilder::sectionsPool->TemplateCount();
    EXPECT_GE(sections, 12u);
    EXPECT_LE(sections, 20u);
    size_t props = vg::WorldBuilder::instance->propsPool->TemplateCount();
    EXPECT_GE(props, 25u);
    EXPECT_LE(props, 40u);
    for (const auto& t : vg::WorldBuilder::sectionsPool->objects) {
        // The data is const, and nlohmann's const operator[] does not insert a missing key but
        // requires it to exist. Each child therefore needs a name, and the two end points also
        // need a transform with a position.
        const Json& d = t->Data();
        int respawns = 0;
        for (const auto& c : d["children"]) {
            if (c["name"] == "RespawnPoints") respawns = static_cast<int>(c["children"].size());
            if (c["name"] == "StartPoint" || c["name"] == "EndPoint") {
                // Sections are joined end point to start point. With both at x = 0 the road stays
                // on its centre line however many sections follow one another.
                EXPECT_EQ(c["transform"]["position"][0], 0) << t->Name();
            }
        }
        EXPECT_GE(respawns, 1) << t->Name();
    }
}

// Drives 100 km and checks two things that only a long run shows: the origin shift comes at
// regular distances, and neither the scene nor the pools keep growing.
TEST_F(PackagedRoad, HundredKilometresStayFlatAndShiftEvery25000) {
    world->Instantiate("Gruvel/Scenes/StartSection").SetName("StartSection");
    vg::WorldBuilder::rngSeed = 2024;
    vg::WorldBuilder::maxZDistance = 25000;
    engine::SceneObject& target = world->Create("Target");
    auto& builder = world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
    world->Step();
    builder.shouldZeroSections = true;
    builder.StartBuild(&target.GetTransform());
    std::vector<double> shiftedAt;
    double travelled = 0;
    // Records the distance travelled at each shift. The target's own z is no use for that, as it
    // falls back with every shift.
    auto sub = vg::WorldBuilder::OnZeroSections.Subscribe([&](float shift) {
        shiftedAt.push_back(travelled);
        target.GetTransform().Translate({0, 0, -shift}, engine::Space::World);
    });
    size_t peakObjects = 0, objectsAt10 = 0, peakPooled = 0, pooledAt10 = 0;
    // Adds idle and handed-out instances of both pools, which gives all that the pools have made.
    // An instance moving between idle and in use does not change the sum, so growth means new ones
    // were made.
    auto pooled = [&] {
        auto* s = vg::WorldBuilder::sectionsPool.Get();
        auto* p = builder.propsPool.Get();
        size_t n = s->IdleCount() + p->IdleCount();
        for (int i = 0; i < static_cast<int>(s->TemplateCount()); ++i) n += s->CheckoutCount(i);
        for (int i = 0; i < static_cast<int>(p->TemplateCount()); ++i) n += p->CheckoutCount(i);
        return n;
    };
    const float step = 25;
    while (travelled < 100000) {
        float gapBefore = builder.GetLastSection()->GetEndPoint()->Position().z - target.GetTransform().Position().z;
        size_t shiftsBefore = shiftedAt.size();
        target.GetTransform().Translate({0, 0, step}, engine::Space::World);
        // Counted before the step, so a shift that happens during the step records the distance
        // including this move.
        travelled += step;
        world->Step();
        if (shiftedAt.size() != shiftsBefore) {
            float gap = builder.GetLastSection()->GetEndPoint()->Position().z - target.GetTransform().Position().z;
            // The gap may shrink by the step and grow by a section added in the same frame, which
            // the 150.5 allows for; a lost shift would be off by 25000.
            ASSERT_NEAR(gap, gapBefore - step, 150.5f) << "the road moved with the target";
            ASSERT_LT(std::abs(target.GetTransform().Position().z), 25000.0f);
        }
        size_t objects = CountObjects(engine::SceneManager::GetActiveScene()) +
                         CountObjects(engine::SceneManager::PersistentScene());
        peakObjects = std::max(peakObjects, objects);
        peakPooled = std::max(peakPooled, pooled());
        // The comparison is exact because the distance grows in whole steps of 25 and meets 10000
        // at the 400th. The peaks up to here are the yardstick for the remaining 90 km.
        if (travelled == 10000) objectsAt10 = peakObjects, pooledAt10 = peakPooled;
    }
    ASSERT_EQ(shiftedAt.size(), 4u) << "every 25000 units";
    for (size_t i = 1; i < shiftedAt.size(); ++i) EXPECT_NEAR(shiftedAt[i] - shiftedAt[i - 1], 25000, 200);
    // Allows a quarter more than the peak of the first 10 km: 1000 objects then may become 1250,
    // but not more, nine times that distance later.
    EXPECT_LE(peakObjects, objectsAt10 * 5 / 4) << "live objects stay bounded";
    EXPECT_LE(peakPooled, pooledAt10 * 5 / 4) << "pooled instances stay bounded";
    EXPECT_LE(builder.activeSections.size(), 8u);
}

// Builds three roads of 20 km, each in a fresh world, and returns only text, so nothing of a road
// is needed after its world is gone.
TEST_F(PackagedRoad, TwentyKilometresRebuildTheSameRoadFromTheSameSeed) {
    auto build = [&](int seed) {
        FreshRoad(seed);
        std::vector<std::string> log;
        auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) { log.push_back(Describe(s)); });
        engine::SceneObject& target = world->Create("Target");
        auto& builder = world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        world->Step();
        builder.StartBuild(&target.GetTransform());
        for (int i = 0; i < 1000; ++i) {
            target.GetTransform().Translate({0, 0, 20}, engine::Space::World);
            world->Step();
        }
        world.reset();
        worldtest::ResetWorldState();
        return log;
    };
    auto a = build(31337);
    auto b = build(31337);
    auto c = build(31338);
    ASSERT_GT(a.size(), 150u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "section " << i;
    EXPECT_NE(a, c);
    bool anyProps = false;
    // Looks for at least one tree in the text. Without props the roads could match even if the
    // prop draws did not.
    for (const auto& s : a) anyProps |= s.find("Tree_") != std::string::npos;
    EXPECT_TRUE(anyProps) << a[0];
}

// Loads the real scene instead of assembling a road by hand, to show that the scene, the vehicle,
// the driver and the builder find one another and that the road is built from the driver's body.
TEST_F(PackagedRoad, TheGameSceneBuildsItsRoadFromTheDriver) {
    LogCapture log;
    vg::GameManager::gameLoaded = true;  // as after the start-up; else the scene goes back to the splash
    vg::GameData::current = std::make_unique<vg::GameData>();
    vg::WorldBuilder::rngSeed = 1;  // a road the vehicle follows for 10 s without steering
    vg::GameManager::startRunsAtOnce = true;
    // The scene also draws from the global generator, which the road's seed does not cover, so it
    // gets a fixed start as well.
    engine::Random::InitState(1);
    ASSERT_TRUE(engine::SceneManager::LoadBuildTable());
    engine::SceneManager::LoadScene("Game");
    world->Step(2);
    vg::WorldBuilder* builder = vg::WorldBuilder::instance;
    ASSERT_TRUE(builder);
    ASSERT_TRUE(builder->StartSection()) << "the scene's start section is found";
    ASSERT_TRUE(vg::GameManager::instance && vg::GameManager::instance->playerVehicle);
    vg::Driver* driver = vg::GameManager::instance->playerVehicle->myDriver.Get();
    ASSERT_TRUE(driver && driver->mainBody);
    engine::Transform& target = driver->mainBody->GetTransform();
    EXPECT_EQ(builder->target.Get(), &target) << "the road is built from the driver's body";
    world->RunFor(10);  // about 240 m at the cruising speed
    // Asks for 200 units of progress where about 240 are expected. If the vehicle stopped early,
    // its crash cause is printed with the failure.
    EXPECT_GT(target.Position().z, -2000 + 200) << vg::GameManager::instance->playerVehicle->crashCause;
    ASSERT_TRUE(builder->GetLastSection());
    float ahead = builder->GetLastSection()->GetEndPoint()->Position().z - target.Position().z;
    // The usual 140 ahead, less 1 for rounding.
    EXPECT_GE(ahead, 139);
    EXPECT_GE(builder->activeSections.size(), 3u);
    vg::WorldSection* before = builder->GetFirstSection()->previous.Get();
    EXPECT_TRUE(before == nullptr || before == builder->StartSection()) << "nothing but the scene's start section before the first";
    for (const auto& line : log.errors) ADD_FAILURE() << line;
    // The world reset in TearDown does not name the game data or the game manager, so this test
    // clears what it set in them.
    vg::GameData::current.reset();
    vg::GameManager::ResetForTests();
}

// ---------------------------------------------------------------- prefixes, boxes and ground

namespace {
struct PropPlacement : TestRoad {
    // The base comes first: it resets the hooks and writes the default files, so anything set or
    // written before it would be lost. The new prop rules then replace the default ones.
    void SetUp() override {
        TestRoad::SetUp();
        assets.Write("TestRoad/prop_rules.txt",
                     "CaretMinus\n^-Rock\n\nPlusRock\n+Rock\n\nBar\n|Rock\n\nOne\n*Rock\n\nTwo\n*Rock\n\nGrass\n+Tuft\n");
        // With the random scale off, these props make no scale draw, which keeps the sequence down
        // to the axiom, the count and whatever the prefix takes.
        Json caret = worldtest::RandomPropAt("Caret", -6, 2, "CaretMinus", 1, 2, false);
        caret["components"][0]["snapToGround"] = true;
        Json plus = worldtest::RandomPropAt("Plus", -6, 4, "PlusRock", 1, 2, false);
        // Stands at x = 30, beyond the ground, so its ray finds nothing and the box has to decide
        // the position.
        Json boxed = worldtest::RandomPropAt("Boxed", 30, 6, "Bar", 1, 2, false);
        boxed["components"][0]["snapToGround"] = true;
        assets.WriteJson("TestRoad/Sections/Dressing.json", worldtest::Section("Dressing", 10, {caret, plus, boxed}));
        // Has min equal to max and no spacing rule, so neither a count per row nor blocked
        // neighbour tiles get in the way of following the draws. At 4 units its section has two
        // rows.
        Json field = {{"name", "Field"},
                      {"components", Json::array({{{"type", "RandomPropField"}, {"axiom", "PlusRock"}, {"min", 2}, {"max", 2}, {"spacedOut", false}}})}};
        assets.WriteJson("TestRoad/Sections/FieldOnly.json", worldtest::Section("FieldOnly", 4, {field}));
        // Ground at y = -2 left of x = 20; a box on the object at x = 30 with nothing under it.
        vg::WorldHooks::raycast = [](const glm::vec3& origin, const glm::vec3&, float, uint32_t mask) -> std::optional<vg::WorldHooks::RayHit> {
            if (origin.x >= 20 || !(mask & (1u << 8))) return std::nullopt;
            return vg::WorldHooks::RayHit{{origin.x, -2, origin.z}, {0, 1, 0}};
        };
        // Gives a box to the object named Boxed only; the others have none and keep their own
        // position or the ground hit.
        vg::WorldHooks::boxBounds = [](engine::SceneObject& o) -> std::optional<vg::WorldHooks::Bounds> {
            if (o.Name() != "Boxed") return std::nullopt;
            return vg::WorldHooks::Bounds{{28, 3, 4}, {4, 6, 4}};
        };
    }
    // Takes a section from the pool, dresses it completely and hands it to the caller, who must
    // switch it off, tear it down and release it. It finds the builder by its name, so MakeBuilder
    // has to come first.
    engine::SceneObject* Placed(const char* section, int seed) {
        engine::SceneObject* object = vg::WorldBuilder::sectionsPool->GetObject(section);
        object->SetActive(true);
        engine::Get<vg::WorldSection>(*object).Generate(seed);
        engine::Get<vg::WorldBuilder>(*engine::SceneObject::FindByName("WorldBuilder")).SwitchOnStillProps(true);
        return object;
    }
};
// Rounds to whole degrees and brings the result into 0 to 359, so that -90 reads as 270 and
// 359.9999 as 0. This allows exact comparison with quarter turns.
float Yaw(engine::SceneObject& o) {
    float y = o.GetTransform().LocalEulerAngles().y;
    return std::fmod(std::round(y) + 360.0f, 360.0f);
}
}  // namespace

TEST_F(PropPlacement, PrefixesGroundSnapAndBoxesDrawAndPlaceAsWritten) {
    MakeWorld();
    MakeBuilder(1);
    for (int seed = 1; seed <= 20; ++seed) {
        engine::SceneObject* object = Placed("Dressing", seed);
        // Follows the section's generator step by step. The props draw in the order Caret, Plus,
        // Boxed, so the calls below must stay in that order.
        engine::SeededRandom ref(seed);
        // "^-Rock": axiom, count, Next(4) for the quarter turns; "-" then adds a half turn.
        ref.NextDouble();
        ref.Next(1, 2);
        int quarters = ref.Next(4);
        // "+Rock": axiom, count, Next(4).
        ref.NextDouble();
        ref.Next(1, 2);
        int plusQuarters = ref.Next(4);
        auto& caret = engine::Get<vg::RandomProp>(*object->FindChild("Caret"));
        auto& plus = engine::Get<vg::RandomProp>(*object->FindChild("Plus"));
        auto& boxed = engine::Get<vg::RandomProp>(*object->FindChild("Boxed"));
        ASSERT_EQ(caret.Spawned().size(), 1u);
        // Three quarter turns plus the half turn are 270 + 180 = 450, which wraps to 90.
        EXPECT_EQ(Yaw(*caret.Spawned()[0]), std::fmod(quarters * 90.0f + 180.0f, 360.0f)) << seed;
        EXPECT_FLOAT_EQ(caret.Spawned()[0]->GetTransform().Position().y, -2) << "snapped to the ground hit";
        EXPECT_EQ(Yaw(*plus.Spawned()[0]), plusQuarters * 90.0f) << seed;
        EXPECT_FLOAT_EQ(plus.Spawned()[0]->GetTransform().Position().y, 0) << "no snapping asked for";
        glm::vec3 inBox = boxed.Spawned()[0]->GetTransform().Position();
        EXPECT_EQ(inBox, glm::vec3(28, 3, 4)) << "no ground under the box: its bottom corner";
        EXPECT_EQ(Yaw(*boxed.Spawned()[0]), 0);
        // "|Rock": axiom and count only.
        ref.NextDouble();
        ref.Next(1, 2);
        // If both generators now give the same number, they have made the same draws; one extra or
        // missing draw in any of the three props would show here.
        EXPECT_EQ(engine::Get<vg::WorldSection>(*object).Rng()->Next(), ref.Next()) << "no other draws";
        object->SetActive(false);
        engine::Get<vg::WorldSection>(*object).TearDown();
        vg::WorldBuilder::sectionsPool->ReleaseObject(object);
    }
}

// Replays a field's draws with a tile set of the test's own, so the position of each prop can be
// foretold exactly.
TEST_F(PropPlacement, AFieldWithEqualMinAndMaxDrawsNoCountAndLeavesPlusPropsUnrotated) {
    MakeWorld();
    MakeBuilder(1);
    for (int seed = 1; seed <= 20; ++seed) {
        engine::SceneObject* object = Placed("FieldOnly", seed);
        auto& section = engine::Get<vg::WorldSection>(*object);
        auto& field = engine::Get<vg::RandomPropField>(*object->FindChild("Field"));
        ASSERT_EQ(section.sectionSteps, 2);
        ASSERT_EQ(field.Props().size(), 4u) << "two rows of two";
        engine::SeededRandom ref(seed);
        ref.NextDouble();  // the producer's axiom
        std::vector<int> tiles;
        for (int row = 0; row < 2; ++row) {
            // A new full set for each row, since without spacing one row does not restrict the
            // next.
            vg::RandomPropField::TileRangeSet set(-3, 5);
            for (int i = 0; i < 2; ++i) {
                // The draw is an index among the tiles still free, not a tile number. After tile 0
                // is taken from -3 to 5, index 3 means tile 1.
                int tile = set.At(ref.Next(set.total));
                // Takes out the tile itself only, so a second prop may stand right beside it but
                // not on it.
                set.Remove(tile, tile);
                tiles.push_back(tile);
                ref.Next(1, 2);    // "+Rock" count
                ref.NextDouble();  // Reset of the producer
            }
        }
        for (size_t i = 0; i < 4; ++i) {
            glm::vec3 at = field.Props()[i]->GetTransform().Position();
            EXPECT_FLOAT_EQ(at.x, 2.0f * tiles[i]) << seed;
            // The integer division turns the slot into its row: slots 0 and 1 are at z = 1, slots
            // 2 and 3 at z = 3.
            EXPECT_FLOAT_EQ(at.z, 1.0f + 2.0f * static_cast<float>(i / 2)) << seed;
            EXPECT_EQ(Yaw(*field.Props()[i]), 0) << "\"+\" means no rotation in a field";
        }
        // Had the field drawn a count for its rows, its generator would be ahead of this one.
        EXPECT_EQ(section.Rng()->Next(), ref.Next());
        object->SetActive(false);
        section.TearDown();
        vg::WorldBuilder::sectionsPool->ReleaseObject(object);
    }
}

// Follows one set through a series of cuts. Its ranges are a flat list of inclusive first and last
// tiles, and total is the number of tiles left in them.
TEST(TileRangeSet, RemovesTrimsSplitsAndCounts) {
    vg::RandomPropField::TileRangeSet set(-3, 5);
    // Both ends count: -3 to 5 are 9 tiles.
    EXPECT_EQ(set.total, 9);
    set.Remove(0, 0);
    // A cut inside a range splits it in two, here -3 to -1 and 1 to 5, with 3 + 5 = 8 tiles.
    EXPECT_EQ(set.ranges, (std::vector<int>{-3, -1, 1, 5}));
    EXPECT_EQ(set.total, 8);
    // Indices run through the ranges in order: 0, 1 and 2 are the tiles -3, -2 and -1, and index 3
    // is the first tile after the gap.
    EXPECT_EQ(set.At(3), 1);
    // Starts below the lowest tile; the part outside the set is ignored and only -3 and -2 go,
    // leaving 1 + 5 = 6 tiles.
    set.Remove(-5, -2);
    EXPECT_EQ(set.ranges, (std::vector<int>{-1, -1, 1, 5}));
    EXPECT_EQ(set.total, 6);
    // Leaves -1 and 1 to 3, which are 4 tiles.
    set.Remove(4, 9);
    EXPECT_EQ(set.total, 4);
    EXPECT_EQ(set.At(0), -1);
    EXPECT_EQ(set.At(3), 3);
    // An index past the end gives -1, which is also a real tile of this set, as At(0) shows. A
    // caller has to compare its index with total and cannot tell from the result.
    EXPECT_EQ(set.At(4), -1);
    // Reaches across the gap and removes both ranges whole.
    set.Remove(-1, 3);
    EXPECT_EQ(set.total, 0);
    EXPECT_TRUE(set.ranges.empty());
}

// A set reset after other trims (a field's kept set, at its next row or section) holds what a
// new set given the same trims holds.
TEST(TileRangeSet, AResetSetHoldsWhatANewOneHolds) {
    // Each list is one round of cuts: two separate ones, one wider than the whole set, both ends
    // and the middle, none, and one inside a wider one.
    const std::vector<std::vector<std::pair<int, int>>> trims = {
        {{0, 0}, {3, 4}}, {{-5, 10}}, {{-3, -3}, {5, 5}, {1, 1}}, {}, {{-1, 1}, {-2, 2}}};
    vg::RandomPropField::TileRangeSet reused(-3, 5);
    reused.Remove(-1, 0);  // split, and with room for several ranges
    reused.Remove(3, 3);
    for (const auto& list : trims) {
        vg::RandomPropField::TileRangeSet fresh(-3, 5);
        reused.Reset(-3, 5);
        for (auto [lo, hi] : list) {
            fresh.Remove(lo, hi);
            reused.Remove(lo, hi);
        }
        EXPECT_EQ(reused.ranges, fresh.ranges);
        EXPECT_EQ(reused.total, fresh.total);
        // Goes from below the first index to past the last, so the answer for indices outside the
        // set is compared too.
        for (int i = -1; i <= 10; ++i) EXPECT_EQ(reused.At(i), fresh.At(i)) << i;
    }
    // A first tile above the last means an empty set and not an error.
    reused.Reset(2, 1);  // no tiles
    EXPECT_TRUE(reused.ranges.empty());
    EXPECT_EQ(reused.total, 0);
}

// The length is rounded to a whole number, a half going to the even side, and then halved with the
// remainder dropped: 49.5 becomes 50 and gives 25, 51 gives 25, and 52.5 becomes 52 and gives 26.
// A section of length 1 has no row at all.
TEST(SectionSteps, RoundHalfToEvenThenHalve) {
    struct Case {
        float length;
        int steps;
    } cases[] = {{49.5f, 25}, {50.5f, 25}, {51, 25}, {52.5f, 26}, {60, 30}, {1, 0}, {3, 1}};
    for (const auto& c : cases) EXPECT_EQ(vg::WorldSection::StepsFor(c.length), c.steps) << c.length;
}

TEST_F(TestRoad, SectionQueuesRunOnceInOrderAndLateCallbacksWaitForTheNextGenerate) {
    MakeWorld();
    MakeBuilder(1);
    // A section made by hand without props, so the only callbacks in its queues are the ones
    // registered here.
    engine::SceneObject& o = world->Create("Bare");
    auto& section = o.AddComponent<vg::WorldSection>();
    std::vector<std::string> calls;
    section.OnGenerate([&](const vg::WorldSection::Generator&) { calls.push_back("g1"); });
    // Registers another callback while the section is generating; it must still run within the
    // same Generate, after the one that added it.
    section.OnGenerate([&](const vg::WorldSection::Generator&) {
        calls.push_back("g2");
        section.OnGenerate([&](const vg::WorldSection::Generator&) { calls.push_back("g3"); });
    });
    section.OnTearDown([&] { calls.push_back("t1"); });
    section.Generate(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"g1", "g2", "g3"}));
    // The queue was emptied by the first run. A component that wants to act at every Generate
    // therefore has to register again each time.
    section.Generate(2);  // again without tear-down: only what was queued since, i.e. nothing
    EXPECT_EQ(calls.size(), 3u);
    section.TearDown();
    EXPECT_EQ(calls.back(), "t1");
    section.OnGenerate([&](const vg::WorldSection::Generator&) { calls.push_back("g4"); });
    EXPECT_EQ(calls.back(), "t1") << "after tear-down it waits";
    section.Generate(3);
    EXPECT_EQ(calls.back(), "g4");
}

TEST_F(TestRoad, SpacedOutFieldsKeepClearOfTheSameAxiomAtThePreviousSectionsEnd) {
    // With Long as the only section, each one has a field and follows another with the same field,
    // so nearly every joint can be checked.
    assets.Write("TestRoad/rules.txt", "Level\nLong Level\n");
    MakeWorld();
    auto& builder = MakeBuilder(21);
    world->Step();
    int pairs = 0;
    auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) {
        vg::WorldSection* prev = s.previous.Get();
        // Skips a section that follows nothing or the start section, which has no field.
        if (!prev || !prev->Owner().FindChild("Field")) return;
        // Fills the empty slots of both fields, so the loops below can dereference every prop.
        builder.SwitchOnStillProps(true);  // the still props, where they were worked out
        auto& before = engine::Get<vg::RandomPropField>(*prev->Owner().FindChild("Field"));
        auto& now = engine::Get<vg::RandomPropField>(*s.Owner().FindChild("Field"));
        float row0 = s.Owner().FindChild("Field")->GetTransform().Position().z + 1;
        for (const auto& p : now.Props()) {
            glm::vec3 at = p->GetTransform().Position();
            // The props are listed row by row, so the first one past row 0 ends the search.
            if (at.z > row0 + 0.5f) break;  // row 0 only
            for (const auto& q : before.Props()) {
                glm::vec3 old = q->GetTransform().Position();
                // Rows are 2 apart, so this keeps just the last row of the previous section.
                if (old.z < row0 - 2) continue;
                // Tiles are 2 wide. A distance above 2.5 rules out the same tile (0) and the next
                // one (2), so at least one tile stays free across the joint.
                EXPECT_GT(std::abs(at.x - old.x), 2.5f) << "next to the previous section's prop";
            }
        }
        ++pairs;
    });
    builder.StartBuild(&target->GetTransform());
    for (int i = 0; i < 400; ++i) {
        Move(10);
        world->Step();
    }
    // 4000 units of road in sections of 100 give about 40 joints.
    EXPECT_GT(pairs, 30);
}

TEST_F(TestRoad, ANewThemeRedressesThePoolOrRebuildsItWhenBakesAreMissing) {
    MakeWorld();
    int theme = 0;
    // The hook reads the local by reference, so assigning theme below is enough to change the
    // theme.
    vg::WorldHooks::themeIndex = [&] { return theme; };
    MakeBuilder(1);
    vg::ObjectPool* first = vg::WorldBuilder::sectionsPool.Get();
    auto* lamp = first->Owner().Find("Long/Lamp");
    ASSERT_TRUE(lamp);
    // Held by Ref and not by plain pointer, because the copy is expected to be destroyed and its
    // state is asked for afterwards.
    engine::Ref<engine::SceneObject> oldCopy(engine::Get<vg::RuleProp>(*lamp).Prop());
    ASSERT_TRUE(oldCopy);

    theme = 1;  // every bake is cached: the same pool, re-dressed
    // PoolSections compares the current theme with the one the pool was made for; calling it after
    // a change of theme is what brings the pool up to date.
    vg::WorldBuilder::PoolSections();
    EXPECT_EQ(vg::WorldBuilder::sectionsPool.Get(), first);
    EXPECT_EQ(vg::WorldBuilder::sectionsPoolTheme, 1);
    EXPECT_FALSE(oldCopy && oldCopy->IsAlive()) << "the rule prop was rebuilt";
    EXPECT_TRUE(engine::Get<vg::RuleProp>(*lamp).Prop());

    theme = 2;  // a bake is missing: the pool is made again
    vg::WorldHooks::hasCachedBakes = [](vg::WorldSection&) { return false; };
    vg::WorldBuilder::PoolSections();
    // The earlier pool is replaced as a whole here, so pointers to its sections, such as lamp
    // above, are no longer to be used.
    EXPECT_NE(vg::WorldBuilder::sectionsPool.Get(), first);
    EXPECT_EQ(vg::WorldBuilder::sectionsPool->TemplateCount(), 2u);
    EXPECT_EQ(vg::WorldBuilder::sectionsPoolTheme, 2);
}

TEST_F(TestRoad, CulledSymbolsFollowTheThemeState) {
    // The first Level line applies in snow only. Its road is expected to use Short both ways,
    // through Snowy and as "-Short", and the road without snow to use Long alone.
    assets.Write("TestRoad/rules.txt", "Level\n(snow) Snowy -Short Level\nLong Level\n\nSnowy\nShort\n");
    MakeWorld();
    MakeBuilder(1);
    EXPECT_EQ(vg::WorldBuilder::GetCulledSectionSymbols(), (std::set<std::string>{"Long"}));
    // The symbols follow the flags at the time of the call, so the hook can change after the
    // builder was made.
    vg::WorldHooks::themeStateFlags = [] { return std::vector<std::string>{"snow"}; };
    EXPECT_EQ(vg::WorldBuilder::GetCulledSectionSymbols(), (std::set<std::string>{"Short", "-Short"}));
    // Symbols keep their sign but templates do not, so two symbols lead to one object here.
    auto objects = vg::WorldBuilder::GetCulledSectionObjects();
    ASSERT_EQ(objects.size(), 1u) << "one template for Short and -Short";
    EXPECT_EQ(objects[0]->Name(), "Short");
}

namespace {
// Appends " <v in hexadecimal>", a float written to the bit.
void PutExact(std::string& out, float v) {
    char buffer[64];
    // The %a format writes a float without rounding, so equal text means equal values, and it also
    // tells -0 from 0, which a comparison with == does not.
    std::snprintf(buffer, sizeof buffer, " %a", static_cast<double>(v));
    out += buffer;
}

// Every object of the section, with its pose to the bit: name, local position, rotation and scale.
std::string ExactPoses(vg::WorldSection& s) {
    std::string out;
    auto put = [&](float v) { PutExact(out, v); };
    // One line for each object, beginning with its name and " (off)" when it is not active. Code
    // below sorts and filters this text by line, so the name must stay in front.
    s.Owner().Visit([&](engine::SceneObject& o) {
        const engine::Transform& t = o.GetTransform();
        out += o.Name() + (o.ActiveSelf() ? "" : " (off)");
        for (int i = 0; i < 3; ++i) put(t.LocalPosition()[i]);
        for (int i = 0; i < 4; ++i) put(t.LocalRotation()[i]);
        for (int i = 0; i < 3; ++i) put(t.LocalScale()[i]);
        out += "\n";
    }, false);
    return out;
}

// Each field's props slot by slot, to the bit: template name, world position, local rotation,
// whether it is on; then how many renderers its batch draws.
std::string FieldProps(vg::WorldSection& s) {
    std::string out;
    auto put = [&](float v) { PutExact(out, v); };
    for (vg::RandomPropField* field : s.Owner().GetComponentsInChildren<vg::RandomPropField>(true)) {
        out += field->Owner().Name() + ":\n";
        for (const auto& placed : field->Props()) {
            engine::SceneObject* p = placed.Get();
            // A slot that is still waiting is written out as such, so that the slot numbers of two
            // roads stay comparable.
            if (!p) {
                out += "(none)\n";
                continue;
            }
            out += p->Name() + (p->ActiveSelf() ? "" : " (off)");
            for (int i = 0; i < 3; ++i) put(p->GetTransform().Position()[i]);
            for (int i = 0; i < 4; ++i) put(p->GetTransform().LocalRotation()[i]);
            out += "\n";
        }
        // Adds the size of the batch, because the props could stand correctly while the batch
        // drawn for them was put together from too few.
        out += "batch " + std::to_string(field->Batch().Renderers().size()) + "\n";
    }
    return out;
}

// The section's objects and poses, their order aside: a field's still props switched on after
// its other props come after them among its children.
std::string PosesInAnyOrder(vg::WorldSection& s) {
    // Sorts the lines of ExactPoses, so two sections match when they hold the same objects in the
    // same poses, whatever the order of the children.
    std::istringstream lines(ExactPoses(s));
    std::vector<std::string> sorted;
    for (std::string line; std::getline(lines, line);) sorted.push_back(line);
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (const auto& line : sorted) out += line + "\n";
    return out;
}

// A section is finished only when none of its fields has still props waiting or a batch yet to be
// made; until then its text would depend on the frame in which it was taken.
bool StillPropsDone(const vg::WorldSection& s) {
    for (vg::RandomPropField* f : s.Owner().GetComponentsInChildren<vg::RandomPropField>(true))
        if (f->StillPropsPending() || f->BatchDue()) return false;
    return true;
}

// The road driven at 25 m/s for two minutes: each section as it stands once its dressing and its
// fields' still props are done, in the order they were placed.
struct DressedRoad {
    std::vector<std::string> sections;
    int framesDressing = 0;
    int framesWithStillPropsWaiting = 0;
    int propsOffWhenDressed = 0;  // still props not yet switched on when the dressing was done
};

// Drives 7200 frames and writes each section down once it is finished. In the first budget 0
// dresses a section at once, and in the second 0 switches the still props on with the rest. The
// result is text and counters only, so it stays valid when the next FreshRoad drops the world.
DressedRoad DriveAndLog(engine::testing::World& world, int dressPerFrame, int stillPropsPerFrame) {
    DressedRoad out;
    // Sections that have been placed but not written down yet, oldest first. It runs in step with
    // offSlots, so entries must be added to and removed from both together.
    std::vector<engine::Ref<vg::WorldSection>> waiting;
    std::vector<std::vector<std::vector<size_t>>> offSlots;  // per waiting section, per field
    auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) {
        // Done dressing: every prop that collides or runs is on, only still props may wait.
        std::vector<std::vector<size_t>> off;
        for (vg::RandomPropField* f : s.Owner().GetComponentsInChildren<vg::RandomPropField>(true)) {
            off.emplace_back();
            // A field keeps the slot of a prop that is not on yet and leaves it empty. The slot
            // number is noted so the prop can be looked up later, when it has arrived.
            for (size_t i = 0; i < f->Props().size(); ++i) {
                engine::SceneObject* p = f->Props()[i].Get();
                if (!p) off.back().push_back(i);
                else EXPECT_TRUE(p->ActiveSelf()) << s.Owner().Name() << " " << p->Name();
            }
            out.propsOffWhenDressed += static_cast<int>(off.back().size());
        }
        waiting.emplace_back(&s);
        offSlots.push_back(std::move(off));
    });
    engine::SceneObject& target = world.Create("Target");
    auto& builder = world.Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
    // The budgets are set between making the builder and StartBuild, so they hold from the first
    // section on.
    builder.dressCallbacksPerFrame = dressPerFrame;
    builder.stillPropsPerFrame = stillPropsPerFrame;
    world.Step();
    builder.StartBuild(&target.GetTransform());
    for (int i = 0; i < 7200; ++i) {
        // 25 m/s at 60 frames a second, which over two minutes comes to 3 km.
        target.GetTransform().Translate({0, 0, 25.0f / 60.0f}, engine::Space::World);
        world.Step();
        out.framesDressing += builder.DressingSection() != nullptr;
        out.framesWithStillPropsWaiting += builder.FieldsWithStillProps() > 0;
        // Looks at the oldest section only, so the text comes in placing order even when a later
        // section is finished first.
        while (!waiting.empty() && waiting.front() && StillPropsDone(*waiting.front())) {
            vg::WorldSection& s = *waiting.front();
            auto fields = s.Owner().GetComponentsInChildren<vg::RandomPropField>(true);
            for (size_t f = 0; f < fields.size(); ++f)
                for (size_t slot : offSlots.front()[f]) {
                    // Tearing down empties a field's props, so a noted slot beyond the end means
                    // the section was recycled before its props came.
                    if (slot >= fields[f]->Props().size()) {
                        ADD_FAILURE() << s.Owner().Name() << " was torn down before its still props were on";
                        continue;
                    }
                    engine::SceneObject* p = fields[f]->Props()[slot].Get();
                    EXPECT_TRUE(p) << s.Owner().Name() << ": a still prop was never switched on";
                    if (p) {
                        // Only props that neither collide nor run may be late; one that does would
                        // be missing from the game for some frames.
                        EXPECT_TRUE(vg::PropBatch::OnlyStill(*p)) << p->Name() << " waited but collides or runs";
                    }
                }
            out.sections.push_back(s.Owner().Name() + " at\n" + PosesInAnyOrder(s) + FieldProps(s));
            waiting.erase(waiting.begin());
            offSlots.erase(offSlots.begin());
        }
    }
    return out;
}

// Two drives of equal length may end with one of them still finishing its last section. One
// section of difference is accepted and only the common part is compared.
void ExpectSameRoad(const DressedRoad& a, const DressedRoad& b, const char* what) {
    ASSERT_GT(a.sections.size(), 20u) << what;
    const size_t n = std::min(a.sections.size(), b.sections.size());
    // The last section may still be dressing when one of the two stops.
    ASSERT_LE(std::max(a.sections.size(), b.sections.size()), n + 1) << what;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(a.sections[i], b.sections[i]) << what << ": section " << i;
}
}  // namespace

TEST_F(PackagedRoad, DressingSpreadOverFramesGivesTheRoadDressedAtOnceToTheBit) {
    // The same 3 km at 25 m/s, dressed a callback a frame and all at once.
    FreshRoad(2024);
    DressedRoad spread = DriveAndLog(*world, 1, 24);
    FreshRoad(2024);
    DressedRoad atOnce = DriveAndLog(*world, 0, 24);
    // Guards against a comparison of two equal runs: the spread drive must really have used frames
    // for dressing.
    EXPECT_GT(spread.framesDressing, 40) << "dressing took frames of its own";
    EXPECT_EQ(atOnce.framesDressing, 0);
    EXPECT_EQ(atOnce.framesWithStillPropsWaiting, 0) << "dressed at once, still props and all";
    ExpectSameRoad(spread, atOnce, "spread against at once");
}

// Still props (grass, flowers: meshes only) worked out with their field's draws and ground rays
// and switched on over later frames stand exactly where and as they stand when switched on with
// the rest, and the road after them is the same road; whatever collides or runs is on when the
// section's dressing is done.
TEST_F(PackagedRoad, StillPropsSwitchedOnOverLaterFramesStandWhereTheirFieldPutThem) {
    FreshRoad(2024);
    // A budget of 0 gives the reference, in which nothing is left for later frames. The two other
    // drives differ from it only in how many still props they switch on in a frame.
    DressedRoad withTheRest = DriveAndLog(*world, 1, 0);
    FreshRoad(2024);
    DressedRoad later = DriveAndLog(*world, 1, 24);
    FreshRoad(2024);
    DressedRoad slowly = DriveAndLog(*world, 1, 4);
    EXPECT_EQ(withTheRest.framesWithStillPropsWaiting, 0);
    EXPECT_EQ(withTheRest.propsOffWhenDressed, 0);
    EXPECT_GT(later.framesWithStillPropsWaiting, 40) << "still props took frames of their own";
    EXPECT_GT(later.propsOffWhenDressed, 100) << "the fields left their grass for later frames";
    // With 4 a frame instead of 24, the same props must take more frames and leave more of them
    // off when the dressing ends.
    EXPECT_GT(slowly.framesWithStillPropsWaiting, later.framesWithStillPropsWaiting);
    EXPECT_GT(slowly.propsOffWhenDressed, later.propsOffWhenDressed);
    ExpectSameRoad(withTheRest, later, "24 a frame");
    ExpectSameRoad(withTheRest, slowly, "4 a frame");
}

// Before the road is first built, the prop pool makes what one section of the scene's start or
// the pool takes on average, on the scene's first frame, so the first sections' dressing takes
// ready-made props also when the run is launched at once; the road is the one built with nothing
// made ahead, to the bit.
TEST_F(PackagedRoad, ThePropsTheFirstSectionsTakeAreMadeBeforeTheRoadIsBuilt) {
    // What one build leaves behind: the text of its sections and the counts of props handed out,
    // made during StartBuild, and idle before it.
    struct Built {
        std::vector<std::string> log;
        size_t handedOut = 0, madeWhileBuilding = 0, idleBefore = 0;
        int grassDemand = 0;
    };
    auto build = [&](int aheadPerFrame, int startScreenFrames) {
        FreshRoad(2);
        Built out;
        // Each section as it stands once its still props are on too.
        std::vector<engine::Ref<vg::WorldSection>> waiting;
        auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) { waiting.emplace_back(&s); });
        auto logDone = [&] {
            // Called after every step, since a section is written down at the moment it is
            // finished and would be changed by recycling later.
            while (!waiting.empty() && waiting.front() && StillPropsDone(*waiting.front())) {
                vg::WorldSection& s = *waiting.front();
                // A crossing's lamps blink from a start drawn from the clock, not from the road.
                std::string poses, line;
                std::istringstream lines(ExactPoses(s));
                // Drops the lines of the blinking lamps, which would differ between two runs of
                // the same road. The space in the pattern keeps other names that merely begin the
                // same way.
                while (std::getline(lines, line))
                    if (line.rfind("LampA ", 0) != 0 && line.rfind("LampB ", 0) != 0) poses += line + "\n";
                out.log.push_back(s.Owner().Name() + " at" + poses);
                waiting.erase(waiting.begin());
            }
        };
        engine::SceneObject& target = world->Create("Target");
        auto& builder = world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        builder.propsMadeAheadPerFrame = aheadPerFrame;
        vg::ObjectPool& pool = *builder.propsPool;
        for (int i = 0; i < startScreenFrames; ++i) world->Step();  // the start screen
        out.grassDemand = pool.Demand(pool.GetObjectIndex("Grass_Tuft"));
        std::vector<size_t> before(pool.TemplateCount());
        // Notes the idle props of each template before the build, so that the props made during it
        // can be worked out afterwards.
        for (size_t i = 0; i < before.size(); ++i) {
            before[i] = pool.IdleCount(static_cast<int>(i));
            out.idleBefore += before[i];
            EXPECT_EQ(pool.CheckoutCount(static_cast<int>(i)), 0) << "nothing handed out before the build";
        }
        builder.StartBuild(&target.GetTransform());
        // No frame is stepped between StartBuild and this count, so it covers what the build
        // itself took and nothing from later frames.
        for (size_t i = 0; i < before.size(); ++i) {
            const int index = static_cast<int>(i);
            const size_t taken = static_cast<size_t>(pool.CheckoutCount(index));
            out.handedOut += taken;
            // Whatever exists now and was not idle before must have been made by the build: with
            // 10 idle before, 4 idle after and 9 taken, 4 + 9 - 10 = 3 were made.
            out.madeWhileBuilding += pool.IdleCount(index) + taken - before[i];
        }
        for (int i = 0; i < 1200; ++i) {
            target.GetTransform().Translate({0, 0, 25.0f / 60.0f}, engine::Space::World);
            world->Step();
            logDone();
        }
        return out;
    };
    const Built none = build(0, 600);
    // The reference must show the cost: more than half of the props handed out had to be made on
    // the spot.
    EXPECT_GT(none.madeWhileBuilding * 2, none.handedOut) << "without making ahead the build makes them";
    // Once with a long start screen and once with a single frame, as when the run is launched at
    // once. Both must have the props ready.
    for (int frames : {600, 1}) {
        SCOPED_TRACE(std::to_string(frames) + " start screen frames");
        const Built ahead = build(4, frames);
        EXPECT_GT(ahead.grassDemand, 10) << "the grass fields' share is known before any section is placed";
        EXPECT_GT(ahead.handedOut, 50u);
        EXPECT_GT(ahead.idleBefore, ahead.handedOut) << "the first sections' props were made before the build";
        // At most one prop in ten may still be made during the build.
        EXPECT_LE(ahead.madeWhileBuilding * 10, ahead.handedOut) << "the build itself made few";
        ASSERT_GT(ahead.log.size(), 5u);
        EXPECT_EQ(ahead.log, none.log);
    }
}

// The splash reads ahead what the section and prop templates name; the pools then build from
// those reads (they parse no mesh of their own), and the road is the one built without them, to
// the bit. Once the pools are built nothing read ahead is kept.
TEST_F(PackagedRoad, ThePoolsBuildFromWhatWasReadAheadAndTheRoadIsTheSame) {
    struct Built {
        std::vector<std::string> log;
        size_t kept = 0, keptAfterPools = 0, loadedByPools = 0;
    };
    auto build = [&](bool readAhead) {
        FreshRoad(2);
        // The cache outlives a world, so it is emptied; otherwise the second build would find the
        // meshes the first one had loaded.
        engine::Resources::ClearCache();
        Built out;
        if (readAhead) {
            EXPECT_TRUE(PreloadRoadTemplates(*world));
            // Nested templates name more as they land.
            for (int i = 0; i < 3; ++i) engine::BackgroundJobs::DrainUnwaited();
            out.kept = vg::ReadAhead::Kept();
        }
        auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection& s) {
            std::string poses, line;
            std::istringstream lines(ExactPoses(s));
            while (std::getline(lines, line))
                if (line.rfind("LampA ", 0) != 0 && line.rfind("LampB ", 0) != 0) poses += line + "\n";
            out.log.push_back(s.Owner().Name() + " at" + poses);
        });
        const size_t cachedBefore = engine::Resources::CachedCount();
        engine::SceneObject& target = world->Create("Target");
        auto& builder = world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        // The growth of the cache while the builder is made is the number of resources the pools
        // had to load themselves.
        out.loadedByPools = engine::Resources::CachedCount() - cachedBefore;
        out.keptAfterPools = vg::ReadAhead::Kept();
        world->Step();
        builder.StartBuild(&target.GetTransform());
        for (int i = 0; i < 1200; ++i) {
            target.GetTransform().Translate({0, 0, 25.0f / 60.0f}, engine::Space::World);
            world->Step();
        }
        return out;
    };
    const Built ahead = build(true);
    const Built none = build(false);
    EXPECT_GT(ahead.kept, 100u) << "the sections' and props' meshes and the traffic templates";
    EXPECT_EQ(ahead.keptAfterPools, 0u);
    // Compares the two builds instead of asking for zero, since the pools may load some things in
    // both cases.
    EXPECT_GT(none.loadedByPools, ahead.loadedByPools + 100) << "without reading ahead the pools parse every mesh";
    ASSERT_GT(ahead.log.size(), 5u);
    EXPECT_EQ(ahead.log, none.log);
}

// What a template or scene names is read ahead by kind: a mesh by its file, a template only where
// its field says it names templates; a template read ahead has its own meshes read too, and what
// lands after everything was let go is not kept.
TEST(ReadAhead, ReadsMeshesAndNamedTemplatesAndKeepsNothingLetGo) {
    // This test has no fixture, so it resets the static state itself and begins with an empty
    // cache and nothing read ahead.
    worldtest::ResetWorldState();
    auto world = std::make_unique<engine::testing::World>();  // the packaged resources
    engine::Resources::ClearCache();
    vg::ReadAhead::Drop();
    // One round is not enough: a template that lands names further files, whose reads are only
    // then started.
    auto settle = [] {
        for (int i = 0; i < 3; ++i) engine::BackgroundJobs::DrainUnwaited();
    };
    // Loads the mesh and sees whether the cache grew. If not, it was there before. The question
    // itself puts a missing mesh into the cache, so the cache has to be cleared before the next
    // case.
    auto cached = [](const std::string& path) {
        const size_t before = engine::Resources::CachedCount();
        auto mesh = engine::Resources::Load<engine::render::Mesh>(path);
        return mesh && engine::Resources::CachedCount() == before;
    };

    // A ".json" file in a field that names no template is left alone.
    vg::ReadAhead::WhatItNames(Json{{"config", "res:Gruvel/Traffic/Car"}, {"missing", "res:Gruvel/Meshes/NoSuchMesh"}});
    settle();
    EXPECT_EQ(vg::ReadAhead::Kept(), 0u);
    EXPECT_FALSE(cached("Gruvel/Meshes/Traffic/Car_Wreck"));
    engine::Resources::ClearCache();

    // Named as a template, in a list below the field: the template and the meshes it names.
    vg::ReadAhead::WhatItNames(Json{{"components", Json::array({{{"vehicleTemplates", {{"any", Json::array({"res:Gruvel/Traffic/Car"})}}}}})},
                                    {"mesh", "res:Gruvel/Meshes/Traffic/Van"}});
    settle();
    // One template, its four meshes and the van make 6.
    EXPECT_GE(vg::ReadAhead::Kept(), 6u) << "the car, its four meshes and the van";
    EXPECT_TRUE(cached("Gruvel/Meshes/Traffic/Car_Wreck")) << "named by the car template only";
    EXPECT_TRUE(cached("Gruvel/Meshes/Traffic/Van"));

    // A sound clip by its file; a picture only in a sprite's field.
    engine::Resources::ClearCache();
    vg::ReadAhead::Drop();
    // The same test as cached, for any kind of resource: the caller passes the load to be made.
    auto held = [](auto loaded) {
        const size_t before = engine::Resources::CachedCount();
        auto resource = loaded();
        return resource && engine::Resources::CachedCount() == before;
    };
    vg::ReadAhead::WhatItNames(Json{{"clips", Json::array({"res:Audio/Ui/Click"})}, {"texture", "res:UI/Sprites/Coin"}});
    settle();
    EXPECT_EQ(vg::ReadAhead::Kept(), 1u) << "the clip, not the picture named as a texture";
    EXPECT_TRUE(held([] { return engine::Resources::Load<engine::AudioClip>("Audio/Ui/Click"); }));
    vg::ReadAhead::WhatItNames(Json{{"normalSprite", "res:UI/Sprites/Coin"}});
    settle();
    // The clip of the step before is still held, so the sprite makes it two.
    EXPECT_EQ(vg::ReadAhead::Kept(), 2u);
    EXPECT_TRUE(held([] { return engine::Resources::Load<engine::render::Sprite>("UI/Sprites/Coin"); }));

    // Let go before the reads land: nothing is kept, and the same names can be read ahead again.
    engine::Resources::ClearCache();
    vg::ReadAhead::Drop();
    vg::ReadAhead::WhatItNames(Json{{"mesh", "res:Gruvel/Meshes/Traffic/Van"}});
    // Comes before settle, while the read is still under way. A result that arrives later belongs
    // to what was let go and must not be kept.
    vg::ReadAhead::Drop();
    settle();
    EXPECT_EQ(vg::ReadAhead::Kept(), 0u);
    vg::ReadAhead::WhatItNames(Json{{"mesh", "res:Gruvel/Meshes/Traffic/Van"}});
    settle();
    EXPECT_EQ(vg::ReadAhead::Kept(), 1u);
    // Both stores outlast the test, so they are emptied for whatever runs next.
    vg::ReadAhead::Drop();
    engine::Resources::ClearCache();
}

// A target that jumps far ahead (a revive) skips the sections it left behind: only their draws
// are made, yet the road around it and ahead is the road driven out to there, to the bit.
TEST_F(PackagedRoad, ARoadSkippedOutToItsTargetIsTheRoadDrivenThere) {
    // What one run leaves behind for the comparison, as text, since the next build drops its
    // world.
    struct Road {
        std::vector<std::string> atArrival;  // the sections on the road, dressed, by seed and pose
        std::vector<std::string> later;      // the whole road 600 m further on
        int placedOnArrival = 0;
        float z = 0;
    };
    // Writes down the sections now on the road, each as its seed, name and poses. The section
    // still being dressed gets a mark instead, because its poses depend on how far the dressing
    // has come.
    auto chain = [](vg::WorldBuilder& builder) {
        std::vector<std::string> out;
        builder.ForEachActiveSection([&](vg::WorldSection& s) {
            out.push_back(std::to_string(s.generatedSeed) + " " + s.Owner().Name() + ":" +
                          (&s == builder.DressingSection() ? std::string(" (dressing)") : ExactPoses(s)));
        });
        return out;
    };
    // With 0 the target is driven to 4000; with a positive value it is put there in one move. Both
    // runs then drive on in the same way.
    auto build = [&](float jumpTo) {
        FreshRoad(77);
        engine::SceneObject& target = world->Create("Target");
        auto& builder = world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        world->Step();
        builder.StartBuild(&target.GetTransform());
        Road road;
        int placed = 0;
        // Subscribed after the first StartBuild, so the sections placed at the start are not
        // counted, only those placed on the way.
        auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection&) { ++placed; });
        const float step = 25.0f / 60.0f;
        if (jumpTo > 0) {
            target.GetTransform().SetPosition({0, 0, jumpTo});
            // The order matters: the target is moved first, then the sections behind its new place
            // are skipped, and only then is the road built on from there.
            builder.SkipBehindTarget();
            builder.StartBuild();
            world->Step();
        } else {
            while (target.GetTransform().Position().z < 4000) {
                target.GetTransform().Translate({0, 0, step}, engine::Space::World);
                world->Step();
            }
        }
        road.placedOnArrival = placed;
        road.z = target.GetTransform().Position().z;
        road.atArrival = chain(builder);
        // 1440 frames at 25 m/s are 600 m, enough for the sections around the arrival to be
        // dressed and recycled in both runs.
        for (int i = 0; i < 1440; ++i) {
            target.GetTransform().Translate({0, 0, step}, engine::Space::World);
            world->Step();
        }
        road.later = chain(builder);
        return road;
    };
    Road driven = build(0);
    // Uses the place where the driven target really stopped, which is a little past 4000, so both
    // targets stand at the same z.
    Road skipped = build(driven.z);
    EXPECT_LE(skipped.placedOnArrival, 12) << "the sections behind were not placed";
    EXPECT_GT(driven.placedOnArrival, 40);
    ASSERT_GE(skipped.atArrival.size(), 3u);
    // The driven road may still be dressing its newest section, and may not yet have recycled
    // the last one behind.
    for (const std::string& s : skipped.atArrival) {
        // Seed and name together identify a section; the part after the colon is either its poses
        // or the dressing mark.
        const std::string name = s.substr(0, s.find(':'));
        bool same = std::find(driven.atArrival.begin(), driven.atArrival.end(), s) != driven.atArrival.end() ||
                    std::find(driven.atArrival.begin(), driven.atArrival.end(), name + ": (dressing)") != driven.atArrival.end();
        EXPECT_TRUE(same) << "not on the driven road: " << name;
    }
    // By now both roads must hold the same sections in the same order, with no allowance for one
    // still being dressed.
    ASSERT_EQ(driven.later.size(), skipped.later.size());
    for (size_t i = 0; i < driven.later.size(); ++i) ASSERT_EQ(driven.later[i], skipped.later[i]) << "section " << i;
}

namespace {
// The packaged rules' first 400 symbols for a theme's state flags and a seed.
std::vector<std::string> DrawRoad(const std::shared_ptr<vg::GenerationRules>& r, const std::vector<std::string>& flags, int seed,
                                  const std::string& axiom = "Level") {
    // Runs the grammar alone, without a builder or any placing, so hundreds of symbols cost very
    // little. The flags decide through the logic state which conditional lines apply.
    auto rng = std::make_shared<engine::SeededRandom>(seed);
    vg::SequenceProducer producer(r, axiom, rng, r->GetLogicState(flags));
    std::vector<std::string> out;
    int32_t mode = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string* s = producer.GetNextSymbol(mode);
        // Null means the sequence has ended, as it does for axioms that do not lead back to
        // themselves. It is started again from the same generator, and as that uses one of the 400
        // passes, the result can be shorter than 400.
        if (!s) {
            producer.Reset(axiom, rng);
            continue;
        }
        out.push_back(*s);
    }
    return out;
}
// Counts whole symbols, including their prefix: "*Tree_Oak" does not count "*Tree_OakAutumn".
long CountOf(const std::vector<std::string>& v, const std::string& name) { return std::count(v.begin(), v.end(), name); }

// The packaged rules as they are, and as they were without `lines`.
void RulesWithAndWithout(const std::vector<std::string>& lines, std::shared_ptr<vg::GenerationRules>& now,
                         std::shared_ptr<vg::GenerationRules>& before, const std::string& file = "Gruvel/rules") {
    // Returns through its parameters because gtest's ASSERT macros need a void function. A failed
    // ASSERT leaves only this function, so callers must test both pointers before using them.
    std::string text, hash;
    ASSERT_TRUE(vg::GenerationRules::GetContentsAndHashOfFile(file, text, hash));
    std::string old = text;
    for (const std::string& line : lines) {
        const size_t at = old.find(line);
        // The lines must stand in the file letter by letter. Whoever rewords one of these rules
        // has to change the test too, or it stops here and names the line.
        ASSERT_NE(at, std::string::npos) << line;
        // Takes out the first match with its line break, so no blank line is left that could end
        // the rule early.
        old.erase(at, line.size());
    }
    std::string error;
    now = vg::GenerationRules::Parse(text, error);
    ASSERT_TRUE(now) << error;
    before = vg::GenerationRules::Parse(old, error);
    ASSERT_TRUE(before) << error;
}
}  // namespace

// The ford comes by the sea only: a coast theme's road fords its calm stretches, and every other
// theme draws exactly the sections it drew before the ford was written into the rules.
TEST(PackagedRules, TheFordComesByTheSeaAndLeavesOtherThemesDrawsAlone) {
    engine::testing::World world;  // the packaged resources
    std::shared_ptr<vg::GenerationRules> rules, old;
    RulesWithAndWithout({"(coast) CoinRow Ford\n"}, rules, old);
    ASSERT_TRUE(rules && old);
    for (int seed : {1, 4, 77}) {
        for (const auto& flags : std::vector<std::vector<std::string>>{{"summer"}, {"snow", "winter"}, {"autumn"}, {"summer", "night"}}) {
            SCOPED_TRACE(std::to_string(seed) + " " + flags[0]);
            auto now = DrawRoad(rules, flags, seed);
            // Equal sequences show more than the absence of the Ford: a line whose condition fails
            // must not use a draw or change the odds of the others.
            EXPECT_EQ(now, DrawRoad(old, flags, seed));
            EXPECT_EQ(CountOf(now, "Ford"), 0);
        }
        auto coast = DrawRoad(rules, {"summer", "coast"}, seed);
        EXPECT_GT(CountOf(coast, "Ford"), 3) << seed;
        // By night the coast has none: the line carries no condition against it, so this pins down
        // how the rest of the rules deal with lamps and night.
        EXPECT_EQ(CountOf(DrawRoad(rules, {"summer", "coast", "night"}, seed), "Ford"), 0) << "lamps by night";
    }
}

// The cliff edge comes in the mountains and canyons by day: snow and desert themes meet it after
// the fog dip, and every other theme (and those by night) draws what it drew before.
TEST(PackagedRules, TheCliffComesInSnowAndDesertByDayAndLeavesOtherThemesDrawsAlone) {
    engine::testing::World world;
    std::shared_ptr<vg::GenerationRules> rules, old;
    // Both lines are removed together, so the old rules know no cliff at all.
    RulesWithAndWithout({"(snow !night) FogDip CliffEdge\n", "(desert !night) FogDip CliffEdge\n"}, rules, old);
    ASSERT_TRUE(rules && old);
    for (int seed : {1, 4, 77}) {
        for (const auto& flags : std::vector<std::vector<std::string>>{
                 {"summer", "green"}, {"autumn"}, {"summer", "coast"}, {"snow", "winter", "night"}, {"desert", "dry", "night"}}) {
            SCOPED_TRACE(std::to_string(seed) + " " + flags[0] + (flags.back() == "night" ? " night" : ""));
            auto now = DrawRoad(rules, flags, seed);
            // Themes that do have snow or desert are in this list with night added, because the
            // condition asks for both.
            EXPECT_EQ(now, DrawRoad(old, flags, seed));
            EXPECT_EQ(CountOf(now, "CliffEdge"), 0);
        }
        for (const auto& flags : std::vector<std::vector<std::string>>{{"snow", "winter"}, {"desert", "dry"}}) {
            auto now = DrawRoad(rules, flags, seed);
            EXPECT_GT(CountOf(now, "CliffEdge"), 0) << seed << " " << flags[0];
            // Checks the order as well as the presence. The test for k > 0 comes first, so a cliff
            // as the very first symbol fails instead of reading before the start.
            for (size_t k = 0; k < now.size(); ++k)
                if (now[k] == "CliffEdge") { EXPECT_TRUE(k > 0 && now[k - 1] == "FogDip") << "after the fog dip"; }
        }
    }
}

// Dry lands grow cacti and dead trees by the road and autumn woods turn: those themes' verges
// draw their own trees and no green woods, and every other theme's verges draw exactly what they
// drew before.
TEST(PackagedRules, DryAndAutumnVergesGrowTheirOwnTreesAndLeaveOtherThemesPropsAlone) {
    engine::testing::World world;
    std::shared_ptr<vg::GenerationRules> rules, old;
    // Works on the prop rules instead of the section rules; the axioms are then the two verges and
    // not Level.
    RulesWithAndWithout({"(dry) DryTree\n", "(autumn) AutumnTree\n"}, rules, old, "Gruvel/prop_rules");
    ASSERT_TRUE(rules && old);
    // Pairs a theme's flags with a tree that its verges must grow.
    struct Own {
        std::vector<std::string> flags;
        const char* tree;
    } owns[] = {{{"desert", "dry"}, "*Cactus"}, {{"dry", "ash"}, "*Cactus"}, {{"autumn"}, "*Tree_OakAutumn"}};
    for (int seed : {1, 4, 77}) {
        for (const std::string axiom : {"VergeLeft", "VergeRight"}) {
            for (const auto& flags : std::vector<std::vector<std::string>>{
                     {"summer", "green"}, {"snow", "winter"}, {"summer", "coast"}, {"green", "fog"}, {"summer", "farm"}}) {
                SCOPED_TRACE(std::to_string(seed) + " " + axiom + " " + flags[0]);
                auto now = DrawRoad(rules, flags, seed, axiom);
                EXPECT_EQ(now, DrawRoad(old, flags, seed, axiom));
                for (const char* own : {"*Cactus", "*Tree_OakAutumn", "*Tree_BirchAutumn"}) EXPECT_EQ(CountOf(now, own), 0) << own;
            }
            for (const Own& own : owns) {
                SCOPED_TRACE(std::to_string(seed) + " " + axiom + " " + own.flags[0]);
                auto now = DrawRoad(rules, own.flags, seed, axiom);
                // A few would not do: among up to 400 symbols the theme's own tree has to be
                // common.
                EXPECT_GT(CountOf(now, own.tree), 10);
                for (const char* green : {"*Tree_Oak", "*Tree_Birch", "*Tree_SnowPine"}) EXPECT_EQ(CountOf(now, green), 0) << green;
            }
        }
    }
}
