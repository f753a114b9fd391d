// The packaged road dressed over frames: a section's fields place their props in one step and
// build their batch in the next, the prop pool makes props ahead between sections, and traffic
// builds its cars with the pooled section. What a spread can break: a section not finished when
// the car arrives, props left behind by a tear-down, props still handed out after a clean-up.
#include <gtest/gtest.h>

#include <string>

#include "RoadFixture.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "world/ObjectPool.h"
#include "world/RandomPropField.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"
#include "world/hazards/Traffic.h"

namespace {

struct RoadDressing : worldtest::PackagedRoadTest {
    static bool FieldsDone(const vg::WorldSection& s) {
        for (vg::RandomPropField* f : s.Owner().GetComponentsInChildren<vg::RandomPropField>(true))
            if (f->BatchDue()) return false;
        return true;
    }
    // Fields and props left under the sections idle in the section pool.
    static void ExpectPooledSectionsEmpty(const char* when) {
        engine::SceneObject& pooled = vg::WorldBuilder::sectionsPool->Owner();
        for (size_t i = 0; i < pooled.ChildCount(); ++i) {
            engine::SceneObject* section = pooled.Child(i);
            for (vg::RandomPropField* f : section->GetComponentsInChildren<vg::RandomPropField>(true)) {
                EXPECT_TRUE(f->Props().empty()) << when << ": " << section->Name() << "/" << f->Owner().Name();
                EXPECT_FALSE(f->BatchDue()) << when << ": " << section->Name();
                EXPECT_TRUE(f->Batch().Renderers().empty()) << when << ": " << section->Name() << " keeps a batch showing";
            }
        }
    }
};

}  // namespace

// At 60 m/s (well above any vehicle's top speed) every section the target enters is dressed to
// its batches, and the road keeps far enough ahead.
TEST_F(RoadDressing, EverySectionIsFinishedBeforeTheTargetReachesItEvenAtTopSpeed) {
    int sectionsEntered = 0, framesWithFieldSteps = 0;
    const vg::WorldSection* entered = nullptr;
    for (int frame = 0; frame < 60 * 90; ++frame) {
        Step(60);
        const float z = target->GetTransform().Position().z;
        vg::WorldSection* under = builder->GetSectionAtWorldZ(z);
        ASSERT_TRUE(under);
        if (under != entered) {
            entered = under;
            ++sectionsEntered;
        }
        // The section under the target is whole, batches and all.
        ASSERT_TRUE(under->IsGenerated() && !under->IsGenerating()) << under->Owner().Name() << " at frame " << frame;
        ASSERT_TRUE(FieldsDone(*under)) << under->Owner().Name() << " at frame " << frame;
        ASSERT_NE(builder->DressingSection(), under);
        if (vg::WorldSection* d = builder->DressingSection(); d && !FieldsDone(*d)) ++framesWithFieldSteps;
    }
    EXPECT_GT(sectionsEntered, 30) << "5.4 km driven";
    EXPECT_GT(framesWithFieldSteps, 30) << "fields built their batches in steps of their own";
}

// Sections torn down behind the target go back to the pool with nothing of their dressing; a
// clean-up (a scene change, a restart) in the middle of a field's steps hands every prop back.
TEST_F(RoadDressing, TearDownsAndACleanUpMidFieldLeaveNoPropBehind) {
    for (int frame = 0; frame < 60 * 60; ++frame) Step(40);
    ExpectPooledSectionsEmpty("after 2.4 km");

    // Up to the next field between its props and its batch.
    vg::RandomPropField* midway = nullptr;
    for (int frame = 0; frame < 60 * 30 && !midway; ++frame) {
        Step(40);
        if (vg::WorldSection* d = builder->DressingSection())
            for (vg::RandomPropField* f : d->Owner().GetComponentsInChildren<vg::RandomPropField>(false))
                if (f->BatchDue()) midway = f;
    }
    ASSERT_TRUE(midway) << "no field was caught between its steps";
    ASSERT_FALSE(midway->Props().empty());
    ASSERT_TRUE(builder->propsPool->HasCheckouts());

    builder->CleanUpScene();
    EXPECT_EQ(builder->DressingSection(), nullptr);
    EXPECT_TRUE(midway->Props().empty());
    EXPECT_FALSE(builder->propsPool->HasCheckouts()) << "every prop placed went back to the prop pool";
    ExpectPooledSectionsEmpty("after the clean-up");
}

// Between sections the prop pool makes ahead what one section took, so that later sections'
// fields take every prop ready made.
TEST_F(RoadDressing, ThePropPoolMakesAheadSoLaterFieldsTakeThemReadyMade) {
    for (int frame = 0; frame < 60 * 30; ++frame) Step(30);
    vg::ObjectPool& props = *builder->propsPool;
    const int tuft = props.GetObjectIndex("Grass_Tuft");
    ASSERT_GE(tuft, 0);
    EXPECT_GT(props.Demand(tuft), 10) << "a section takes tens of tufts";
    EXPECT_GE(static_cast<int>(props.IdleCount(tuft)), props.Demand(tuft)) << "made ahead while nothing else was built";

    // Fields dressed from here find their props in the pool: the pool makes none on their frames.
    size_t madeWhileDressing = 0, fieldsDressed = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        const size_t before = props.IdleCount(tuft) + static_cast<size_t>(props.CheckoutCount(tuft));
        vg::WorldSection* dressing = builder->DressingSection();
        Step(30);
        const size_t after = props.IdleCount(tuft) + static_cast<size_t>(props.CheckoutCount(tuft));
        if (dressing && builder->DressingSection() == dressing) {
            madeWhileDressing += after - before;
            ++fieldsDressed;
        }
    }
    EXPECT_GT(fieldsDressed, 0u);
    EXPECT_EQ(madeWhileDressing, 0u) << "tufts made on dressing frames";
}

// A traffic section's cars are built when the pooled copy is made, not when it is first placed.
TEST_F(RoadDressing, TrafficCarsAreBuiltWithThePooledSection) {
    // Idle in the pool, so never placed yet.
    engine::SceneObject& pooled = vg::WorldBuilder::sectionsPool->Owner();
    int spawners = 0;
    for (size_t i = 0; i < pooled.ChildCount(); ++i)
        for (vg::TrafficSpawner* s : pooled.Child(i)->GetComponentsInChildren<vg::TrafficSpawner>(true)) {
            ++spawners;
            EXPECT_FALSE(s->vehicles.empty()) << pooled.Child(i)->Name();
            for (const auto& car : s->vehicles) {
                ASSERT_TRUE(car.Get());
                EXPECT_FALSE(car->ActiveSelf()) << "waiting for the spawner";
            }
        }
    EXPECT_GT(spawners, 0) << "the packaged sections hold traffic";
}
