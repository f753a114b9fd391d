/*
 * Sends bursts and streams of sprites from one screen point to another through UIBlinger and
 * checks their number, size, mesh and completion callbacks. SetUp registers the "star" type that
 * the tests look up by name; Bling then starts items, and stepping the world moves, grows and
 * retires them.
 */
#include <gtest/gtest.h>

#include "engine/input/Screen.h"
#include "engine/random/Random.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/RenderBridge.h"
#include "ui/UIBlinger.h"

using vg::UIBlinger;
using vg::UIBlingRenderer;

namespace {

struct Bling : ::testing::Test {
    engine::testing::World world;
    void SetUp() override {
        // A fixed seed makes the random part of the motion the same on every run.
        engine::Random::InitState(3);
        world.Step(2);
        auto sprite = engine::ui::ToUiSprite(*engine::Resources::Load<engine::render::Sprite>("UI/Sprites/Star"));
        UIBlinger::BlingParams params;
        params.size = 24;
        params.impulseScale = 0.2f;
        // The scale runs from 0 to 1 over an item's life, so its size runs from 0 to 24, the
        // bounds checked below.
        params.scaleOverLifetime = engine::AnimationCurve::Linear(0, 0, 1, 1);
        UIBlinger::AddBlingType("star", sprite, 64, params);
        UIBlinger::AddBlingType("star", nullptr, 1, UIBlinger::BlingParams{});  // already there: ignored
    }
};

TEST_F(Bling, ABurstHomesInWithinASecondGrowingOnTheWay) {
    int done = 0;
    UIBlinger::Bling(10, "star", {200, 200}, {1000, 600}, [&] { ++done; });
    UIBlingRenderer* r = UIBlinger::Type("star");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ActiveItems().size(), 10u);
    EXPECT_EQ(r->ActiveItems()[0].Size(), 0.0f) << "nothing at the source";
    world.Step(5);
    ASSERT_FALSE(r->ActiveItems().empty());
    for (const auto& item : r->ActiveItems()) {
        EXPECT_GT(item.Size(), 0.0f);
        EXPECT_LE(item.Size(), 24.0f);
    }
    EXPECT_EQ(done, 0);
    world.RunFor(1.05);
    EXPECT_TRUE(r->ActiveItems().empty());
    // The whole burst of ten shares one callback, called when it has finished, not once per item.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(r->QueuedCounters(), 0u);
    EXPECT_EQ(r->Mesh().CurrentVertCount(), 0);
}

TEST_F(Bling, AStreamEmitsPerFrameAndCompletesEachBatch) {
    // A copy, so the longer emission applies to this call and leaves the type's own parameters
    // alone.
    UIBlinger::BlingParams stream = UIBlinger::Type("star")->blingParams;
    // 30 items over 0.5 s at 60 frames/s is one item a frame.
    stream.maxEmissionDuration = 0.5f;
    int done = 0;
    UIBlinger::Bling(30, "star", {100, 100}, {1100, 600}, [&] { ++done; }, &stream);
    UIBlingRenderer* r = UIBlinger::Type("star");
    EXPECT_EQ(r->ActiveItems().size(), 1u) << "one a frame";
    world.Step(9);
    // Ten frames have emitted ten items. Each is its own batch, so it is either still flying or
    // has already called back once.
    EXPECT_EQ(r->ActiveItems().size() + done, 10u);
    world.RunFor(2);
    EXPECT_EQ(done, 30);
}

TEST_F(Bling, AnUnknownTypeDoesNothing) {
    int done = 0;
    UIBlinger::Bling(5, "nonesuch", {0, 0}, {10, 10}, [&] { ++done; });
    world.Step(5);
    // The callback is dropped too, so a caller waiting for it would wait forever.
    EXPECT_EQ(done, 0);
}

TEST_F(Bling, EachItemIsOneQuadOfTwoTriangles) {
    UIBlinger::Bling(3, "star", {640, 360}, {640, 700});
    world.Step(5);
    const auto& mesh = UIBlinger::Type("star")->Mesh();
    // Three items give 3 x 4 vertices and 3 x 6 indices.
    EXPECT_EQ(mesh.CurrentVertCount(), 12);
    EXPECT_EQ(mesh.CurrentIndexCount(), 18);
}

}  // namespace
