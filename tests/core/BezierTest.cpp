/*
 * Checks quadratic Bezier curves, the splines chained from them and the component that moves an
 * object along a spline. Curve results are compared with hand-worked values and with lengths
 * summed from chords. The shared fixture starts a spline with one node; AddSegment then appends an
 * end node, and the length of segment i is read from nodes[i]. Distance walks turn a start
 * segment, a start t and a signed distance into a new segment and t, and the follower tests check
 * the same movement over simulated time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "core/TavrelBezier.h"
#include "core/TavrelBezierSpline.h"
#include "core/TavrelBezierSplineHandle.h"
#include "core/TavrelSplineFollower.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

namespace {
// Arc length by summing many short chords.
float NumericLength(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
    float sum = 0;
    glm::vec3 last = p0;
    for (int i = 1; i <= 20000; ++i) {
        // The divisor is a float on purpose: integer division would give t = 0 for every step but
        // the last.
        glm::vec3 p = vg::TavrelBezier::Compute(p0, p1, p2, i / 20000.0f);
        sum += glm::distance(last, p);
        last = p;
    }
    return sum;
}

constexpr float kPi = 3.14159265f;
}  // namespace

TEST(Bezier, EvaluationTable) {
    // A point is (1-t)²·p0 + 2(1-t)t·p1 + t²·p2. At t = 0.25 the weights are 0.5625, 0.375 and
    // 0.0625, which gives (0.5, 0.75, 0).
    glm::vec3 p0(0, 0, 0), p1(1, 2, 0), p2(2, 0, 0);
    struct Case {
        float t;
        glm::vec3 point, derivative;
    } cases[] = {
        {0, {0, 0, 0}, {2, 4, 0}},
        {0.5f, {1, 1, 0}, {2, 0, 0}},
        {1, {2, 0, 0}, {2, -4, 0}},
        {0.25f, {0.5f, 0.75f, 0}, {2, 2, 0}},
    };
    for (auto c : cases) {
        glm::vec3 p = vg::TavrelBezier::Compute(p0, p1, p2, c.t);
        glm::vec3 d = vg::TavrelBezier::Derivative(p0, p1, p2, c.t);
        EXPECT_NEAR(glm::distance(p, c.point), 0, 1e-5) << "t " << c.t;
        EXPECT_NEAR(glm::distance(d, c.derivative), 0, 1e-5) << "t " << c.t;
    }
    // The result is not normalised: (1, 2, 0) x (1, -2, 0), the two control polygon edges, is (0,
    // 0, -4).
    EXPECT_NEAR(glm::distance(vg::TavrelBezier::Binormal(p0, p1, p2), glm::vec3(0, 0, -4)), 0, 1e-5);

    struct LengthCase {
        glm::vec3 a, b, c;
    } lengths[] = {
        {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}},
        {{0, 0, 0}, {5, 0, 5}, {10, 0, 0}},
        {{1, 1, 1}, {1, 3, 2}, {4, 2, 6}},
    };
    for (auto l : lengths) {
        EXPECT_NEAR(vg::TavrelBezier::Length(l.a, l.b, l.c), NumericLength(l.a, l.b, l.c), 2e-3);
    }
    // With the control at the midpoint p0 - 2·p1 + p2 is zero and the length formula breaks down.
    // Code that measures straight segments has to handle them separately.
    EXPECT_FALSE(std::isfinite(vg::TavrelBezier::Length({0, 0, 0}, {1, 0, 0}, {2, 0, 0}))) << "midpoint control";
}

namespace {
struct Splines : ::testing::Test {
    engine::testing::World world;
    vg::TavrelBezierSpline* spline = nullptr;
    void SetUp() override {
        spline = &world.Create("Spline").AddComponent<vg::TavrelBezierSpline>();
        // AddSegment continues from the last node and throws on a spline without one, so the start
        // node at the origin must exist first.
        spline->nodes.push_back({});
    }
};
}  // namespace

TEST_F(Splines, StraightSegmentsTakeTheirDistanceAndTotalsAddUp) {
    spline->AddSegment({10, 0, 0}, {5, 0, 0});  // control at the midpoint
    spline->AddSegment({10, 0, 10}, {15, 0, 5});
    EXPECT_FLOAT_EQ(spline->nodes[0].length, 10);
    EXPECT_NEAR(spline->nodes[1].length, NumericLength({10, 0, 0}, {15, 0, 5}, {10, 0, 10}), 2e-3);
    EXPECT_NEAR(spline->GetLength(), spline->nodes[0].length + spline->nodes[1].length, 1e-4);
    float total = spline->GetLength();
    // Refreshing an unchanged spline must give the same total; adding to the old sum would double
    // it.
    spline->Refresh();
    EXPECT_NEAR(spline->GetLength(), total, 1e-4);
    // The last node only ends a segment and starts none, so its derived values stay zero.
    EXPECT_EQ(spline->nodes.back().length, 0);
    EXPECT_EQ(spline->nodes.back().binormal, glm::vec3(0));
    for (int s = 0; s < spline->GetSegmentCount(); ++s) {
        EXPECT_NEAR(spline->GetSmoothT(s, 0), 0, 1e-6);
        EXPECT_NEAR(spline->GetSmoothT(s, 1), 1, 1e-6);
    }
    spline->RemoveSegments(2, 1);  // the last node goes
    EXPECT_EQ(spline->GetSegmentCount(), 1);
    EXPECT_FLOAT_EQ(spline->GetLength(), 10);

    vg::TavrelBezierSpline empty;
    EXPECT_THROW(empty.AddSegment({1, 0, 0}, {0, 0, 0}), std::logic_error);
}

TEST_F(Splines, DistanceWalkWithAndWithoutWrap) {
    spline->AddSegment({10, 0, 0}, {5, 0, 0});
    spline->AddSegment({20, 0, 0}, {15, 0, 0});
    spline->AddSegment({30, 0, 0}, {25, 0, 0});
    // Each segment is 10 long, so a walk can be checked by position: from segment 1 at 0.5 (15),
    // -6 leads to 9, which is segment 0 at 0.9. Without wrap the result stops at either end; with
    // wrap 35 becomes 5 and -5 becomes 25. A distance landing exactly on a joint stays in the
    // earlier segment at t = 1.
    struct Case {
        float distance;
        bool wrap;
        int startSeg;
        float startT;
        int seg;
        float t;
    } cases[] = {
        {5, false, 0, 0, 0, 0.5f},   {15, false, 0, 0, 1, 0.5f}, {10, false, 0, 0, 0, 1.0f},
        {35, false, 0, 0, 2, 1.0f},  {35, true, 0, 0, 0, 0.5f},  {-6, false, 1, 0.5f, 0, 0.9f},
        {-25, false, 2, 0, 0, 0.0f}, {-5, true, 0, 0, 2, 0.5f},  {2.5f, false, 1, 0.5f, 1, 0.75f},
    };
    for (auto c : cases) {
        // Starts outside the valid range, so a walk that never writes its t fails the check.
        float t = -1;
        int seg = spline->GetSegmentAtDistance(c.distance, t, c.wrap, c.startSeg, c.startT);
        EXPECT_EQ(seg, c.seg) << c.distance << " wrap " << c.wrap << " from " << c.startSeg;
        EXPECT_NEAR(t, c.t, 1e-5) << c.distance << " wrap " << c.wrap << " from " << c.startSeg;
    }
}

TEST_F(Splines, ZeroLengthSegmentsAreSkippedAndAllZeroStaysPut) {
    spline->AddSegment({10, 0, 0}, {5, 0, 0});
    spline->AddSegment({10, 0, 0}, {10, 0, 0});  // zero length
    spline->AddSegment({20, 0, 0}, {15, 0, 0});
    float t = 0;
    EXPECT_EQ(spline->GetSegmentAtDistance(15, t, false), 2);
    EXPECT_NEAR(t, 0.5f, 1e-5);
    EXPECT_EQ(spline->GetSegmentAtDistance(-6, t, false, 2, 0.5f), 0) << "backwards over the zero segment";
    EXPECT_NEAR(t, 0.9f, 1e-5);
    // A zero distance must not hop over the joint, while the 0.5 below passes the empty segment 1
    // and lands 0.5 / 10 into segment 2.
    EXPECT_EQ(spline->GetSegmentAtDistance(0, t, false, 0, 1.0f), 0) << "the end of segment 0";
    EXPECT_EQ(spline->GetSegmentAtDistance(0.5f, t, false, 0, 1.0f), 2) << "forwards over the zero segment";
    EXPECT_NEAR(t, 0.05f, 1e-5);

    vg::TavrelBezierSpline flat;
    flat.nodes.push_back({});
    flat.AddSegment({0, 0, 0}, {0, 0, 0});
    flat.AddSegment({0, 0, 0}, {0, 0, 0});
    // With a total length of zero no step can use up the distance, so the start segment and t must
    // come back, wrapped or not.
    for (bool wrap : {false, true}) {
        t = 0.25f;
        EXPECT_EQ(flat.GetSegmentAtDistance(3, t, wrap, 1, 0.25f), 1);
        EXPECT_FLOAT_EQ(t, 0.25f);
    }
}

TEST_F(Splines, RollDifferenceIsWrappedToTheShortWay) {
    spline->AddSegment({10, 0, 0}, {5, 0, 0});
    // `half` is the roll at t = 0.5. A difference of 1.5 pi is taken as -pi/2, so half of it is
    // -pi/4; a full turn counts as no difference.
    struct Case {
        float r0, r1, half;
    } cases[] = {
        {0, kPi / 2, kPi / 4},
        {0, -kPi / 2, -kPi / 4},
        {0, 1.5f * kPi, -kPi / 4},  // the long way round is not taken
        {0, -1.5f * kPi, kPi / 4},
        {0.5f, 0.5f + 2 * kPi, 0.5f},
    };
    for (auto c : cases) {
        spline->nodes[0].roll = c.r0;
        spline->nodes[1].roll = c.r1;
        EXPECT_NEAR(spline->GetRollAngle(0, 0.5f), c.half, 1e-4) << c.r0 << " -> " << c.r1;
        EXPECT_NEAR(spline->GetRollAngle(0, 0), c.r0, 1e-5);
    }
}

TEST_F(Splines, FollowerMovesAtItsSpeedAndStopsOrWraps) {
    spline->AddSegment({0, 0, 10}, {0, 0, 5});
    spline->AddSegment({0, 0, 20}, {0, 0, 15});
    // Moves the spline off the origin, so a follower that used local positions would miss by 100
    // in x.
    spline->Owner().GetTransform().SetPosition({100, 0, 0});
    // Two segments of 10 make 20 units: speed 10 for 2.5 s covers 25, which wraps to 5, or segment
    // 0 at 0.5.
    struct Case {
        float speed;
        bool wrap;
        double seconds;
        int seg;
        float t;
    } cases[] = {{10, false, 0.5, 0, 0.5f}, {10, false, 5, 1, 1.0f}, {10, true, 2.5, 0, 0.5f}, {-10, false, 1, 0, 0.0f}};
    for (auto c : cases) {
        auto& object = world.Create("Rider");
        auto& follower = object.AddComponent<vg::TavrelSplineFollower>();
        follower.spline = spline;
        follower.speed = c.speed;
        follower.wrap = c.wrap;
        world.Step();  // starts at segment 0, t = 0, then moves one frame
        // The step above already used one frame of 1/60 s, so it is taken off the running time.
        world.RunFor(c.seconds - 1.0 / 60);
        EXPECT_EQ(follower.Segment(), c.seg) << c.speed << " for " << c.seconds << " s";
        // One frame at speed 10 moves about 0.17 units, or 0.017 of a segment, so the tolerance
        // allows for one frame more or less.
        EXPECT_NEAR(follower.SegmentT(), c.t, 0.02f) << c.speed << " for " << c.seconds << " s";
        // SegmentT measures the share of distance covered, so it goes through GetSmoothT to become
        // a curve parameter before the position is computed.
        glm::vec3 expected = spline->GetPosition(follower.Segment(), spline->GetSmoothT(follower.Segment(), follower.SegmentT()));
        EXPECT_NEAR(glm::distance(object.GetTransform().Position(), expected), 0, 1e-4);
        EXPECT_NEAR(object.GetTransform().Position().x, 100, 1e-4) << "in the spline's world space";
        engine::SceneObject::DestroyImmediate(&object);
    }
}

TEST_F(Splines, HandlesNameThemselvesAndFindTheirSpline) {
    auto& node = world.Create("Node", &spline->Owner());
    auto& handle = node.AddComponent<vg::TavrelBezierSplineHandle>();
    handle.index = 7;
    handle.RefreshName();
    // The number in the name is derived from the handle's index and is not the index itself: 7
    // gives 3.
    EXPECT_EQ(node.Name(), "SplineNode[3]");
    // The handle sits on a child object, so the spline is found on its parent.
    EXPECT_EQ(handle.GetSpline(), spline);
}

TEST(SplineData, ASplineFromATemplateComputesItsLengthsAndCarriesItsRider) {
    engine::testing::World world;
    // The nodes come from the template and AddSegment never runs, so loading has to fill in the
    // lengths that the rider's movement depends on.
    auto& path = world.Instantiate("res:Test/Core/SplinePath");
    auto& spline = engine::Get<vg::TavrelBezierSpline>(path);
    ASSERT_EQ(spline.GetSegmentCount(), 2);
    EXPECT_FLOAT_EQ(spline.GetLength(), 20) << "derived fields are computed on load";
    auto* rider = path.Find("Rider");
    ASSERT_NE(rider, nullptr);
    auto& follower = engine::Get<vg::TavrelSplineFollower>(*rider);
    world.RunFor(1);
    EXPECT_EQ(follower.Segment(), 0);
    EXPECT_NEAR(follower.SegmentT(), 0.5f, 0.02f);
    EXPECT_NEAR(rider->GetTransform().Position().z, 50, 1e-4);
    world.RunFor(5);
    EXPECT_EQ(follower.Segment(), 1);
    EXPECT_FLOAT_EQ(follower.SegmentT(), 1);
    EXPECT_NEAR(rider->GetTransform().Position().x, 20, 1e-3) << "stopped at the end";
}
