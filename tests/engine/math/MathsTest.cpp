/*
 * Fixes the conventions that callers of the maths and colour helpers rely on: axis directions,
 * rotation order, angle ranges, clamping and rounding. Rotations are mostly checked by applying
 * them to a vector or by measuring the angle to an expected rotation, so their components need not
 * match. Angles and colours are also converted forth and back. The helpers are called without an
 * object; SmoothDamp alone carries state between calls, in a velocity that the caller owns.
 */
#include "engine/math/Color.h"
#include "engine/math/Maths.h"

#include <gtest/gtest.h>

#include <glm/gtx/quaternion.hpp>

namespace {

using engine::Maths;

void ExpectVec(const glm::vec3& got, const glm::vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Compares across the wrap at 360, so 359.99 and 0 count as 0.01 apart, not 359.99.
float AngleDistance(float a, float b) { return std::fabs(Maths::DeltaAngle(a, b)); }

TEST(Maths, EulerFollowsTheEngineConvention) {
    const glm::vec3 forward(0, 0, 1), up(0, 1, 0), right(1, 0, 0);
    ExpectVec(Maths::Euler(0, 90, 0) * forward, right);     // yaw right
    ExpectVec(Maths::Euler(90, 0, 0) * forward, -up);       // pitch down
    ExpectVec(Maths::Euler(0, 0, 90) * right, up);          // roll
    // Z first, then X, then Y.
    glm::quat composed = Maths::Euler(0, 30, 0) * Maths::Euler(20, 0, 0) * Maths::Euler(0, 0, 10);
    EXPECT_NEAR(Maths::Angle(Maths::Euler(20, 30, 10), composed), 0.0f, 1e-3f);

    // Each pitch here lies strictly between -90 and 90 degrees (350 is -10, 300 is -60), where the
    // three angles are unique and can be compared one by one.
    const glm::vec3 cases[] = {{10, 20, 30}, {350, 5, 270}, {80, 200, 45}, {0, 0, 0}, {300, 359, 1}};
    for (const auto& e : cases) {
        glm::vec3 back = Maths::EulerAngles(Maths::Euler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_LT(AngleDistance(back.x, e.x) + AngleDistance(back.y, e.y) + AngleDistance(back.z, e.z), 0.05f);
    }
    EXPECT_NEAR(Maths::EulerAngles(Maths::Euler(-10, 0, 0)).x, 350.0f, 1e-3f);
    // Straight down keeps the same rotation even though the angles are not unique.
    glm::quat down = Maths::Euler(90, 40, 0);
    EXPECT_NEAR(Maths::Angle(Maths::Euler(Maths::EulerAngles(down)), down), 0.0f, 0.05f);
}

TEST(Maths, RotationsBetweenDirections) {
    ExpectVec(Maths::FromToRotation({1, 0, 0}, {0, 1, 0}) * glm::vec3(1, 0, 0), {0, 1, 0});
    // Opposite vectors have a zero cross product and so give no rotation axis; one must be chosen.
    // The length 2 of the target must not scale the result.
    ExpectVec(Maths::FromToRotation({0, 0, 1}, {0, 0, -2}) * glm::vec3(0, 0, 1), {0, 0, -1});
    glm::quat look = Maths::LookRotation({1, 0, 1});
    ExpectVec(look * glm::vec3(0, 0, 1), glm::normalize(glm::vec3(1, 0, 1)));
    ExpectVec(look * glm::vec3(0, 1, 0), {0, 1, 0});
    EXPECT_NEAR(Maths::EulerAngles(Maths::LookRotation({-1, 0, 0})).y, 270.0f, 1e-3f);
    ExpectVec(Maths::LookRotation({0, 1, 0}) * glm::vec3(0, 0, 1), {0, 1, 0});  // up along forward
    // A zero direction gives the identity, written with w first.
    EXPECT_EQ(Maths::LookRotation({0, 0, 0}), glm::quat(1, 0, 0, 0));

    glm::quat a = Maths::Euler(0, 0, 0), b = Maths::Euler(0, 90, 0);
    EXPECT_NEAR(Maths::Angle(a, b), 90.0f, 1e-3f);
    EXPECT_NEAR(Maths::Angle(a, Maths::Slerp(a, b, 0.5f)), 45.0f, 1e-3f);
    // The factor is clamped to 1; going on to 2 would end at 180 degrees.
    EXPECT_NEAR(Maths::Angle(a, Maths::Slerp(a, b, 2.0f)), 90.0f, 1e-3f);
    EXPECT_NEAR(Maths::Angle(a, Maths::RotateTowards(a, b, 30)), 30.0f, 1e-3f);
    // A step of 120 is longer than the 90 degrees left, so it stops on the target.
    EXPECT_NEAR(Maths::Angle(b, Maths::RotateTowards(a, b, 120)), 0.0f, 1e-3f);
    EXPECT_NEAR(Maths::Angle(glm::vec3(1, 0, 0), glm::vec3(0, 0, 5)), 90.0f, 1e-4f);
    // A zero vector has no direction; the answer is exactly 0 instead of the NaN that dividing by
    // its length would give.
    EXPECT_EQ(Maths::Angle(glm::vec3(0), glm::vec3(1, 0, 0)), 0.0f);
}

TEST(Maths, ScalarHelpers) {
    // The short way round from 350 to 10 is +20, not -340.
    EXPECT_FLOAT_EQ(Maths::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Maths::DeltaAngle(10, 350), -20);
    // 350 plus half of the 20 degree difference is 360; the result is not wrapped to 0.
    EXPECT_FLOAT_EQ(Maths::LerpAngle(350, 10, 0.5f), 360);
    // Negative input wraps upwards into the range, where std::fmod would return -1.
    EXPECT_FLOAT_EQ(Maths::Repeat(-1, 3), 2);
    EXPECT_FLOAT_EQ(Maths::Repeat(7, 3), 1);
    // The value runs up to 3 and back down, so 4 is one step past the top: 3 - 1 = 2.
    EXPECT_FLOAT_EQ(Maths::PingPong(4, 3), 2);
    EXPECT_FLOAT_EQ(Maths::PingPong(1, 3), 1);
    EXPECT_FLOAT_EQ(Maths::InverseLerp(10, 20, 15), 0.5f);
    // An empty range gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(Maths::InverseLerp(10, 10, 15), 0);
    EXPECT_FLOAT_EQ(Maths::Clamp01(-3), 0);
    EXPECT_FLOAT_EQ(Maths::MoveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Maths::MoveTowards(9, 10, 3), 10);
    ExpectVec(Maths::MoveTowards(glm::vec3(0), glm::vec3(0, 0, 10), 4), {0, 0, 4});
    // Ties go to the even neighbour; std::round would turn 0.5 into 1 and 2.5 into 3.
    const std::pair<float, float> rounding[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-2.5f, -2}, {3.5f, 4}, {2.6f, 3}};
    for (auto [v, want] : rounding) EXPECT_EQ(Maths::RoundHalfEven(v), want) << v;
    EXPECT_EQ(Maths::RoundHalfEven(4.5), 4.0);
    EXPECT_EQ(Maths::RoundToInt(-0.5f), 0);
}

TEST(Maths, SmoothDampSettlesWithoutOvershoot) {
    float value = 0, velocity = 0;
    for (int i = 0; i < 300; ++i) {
        // The velocity goes in and comes back changed, so the same variable must be passed on
        // every step. 300 steps of 1/60 s make 5 seconds, long against the smoothing time of 0.3.
        value = Maths::SmoothDamp(value, 10, velocity, 0.3f, 1.0f / 60.0f);
        EXPECT_LE(value, 10.0f);
    }
    EXPECT_NEAR(value, 10.0f, 1e-3f);
    float limited = 0, v2 = 0;
    limited = Maths::SmoothDamp(limited, 100, v2, 0.1f, 0.1f, 5.0f);
    EXPECT_LE(limited, 0.5f + 1e-4f);  // max speed 5 per second over 0.1 s
    glm::vec3 p(0), vel(0);
    for (int i = 0; i < 300; ++i) p = Maths::SmoothDamp(p, glm::vec3(1, 2, 3), vel, 0.2f, 1.0f / 60.0f);
    ExpectVec(p, {1, 2, 3}, 1e-3f);
}

TEST(Color, ConversionsRoundTrip) {
    engine::Color c(0.2f, 0.5f, 0.9f, 0.4f);
    engine::Color back = c.Linear().Gamma();
    EXPECT_NEAR(back.r, c.r, 1e-5f);
    EXPECT_NEAR(back.b, c.b, 1e-5f);
    // Alpha is not converted, hence the exact comparison.
    EXPECT_EQ(back.a, c.a);
    // The sRGB curve: ((0.5 + 0.055) / 1.055) to the power 2.4 is about 0.21404. The next value,
    // 0.01, lies on the straight part near black, which divides by 12.92.
    EXPECT_NEAR(engine::Color(0.5f, 0.5f, 0.5f).Linear().r, 0.21404f, 1e-4f);
    EXPECT_NEAR(engine::Color(0.01f, 0, 0).Linear().r, 0.01f / 12.92f, 1e-7f);

    float h, s, v;
    engine::Color::RGBToHSV(engine::Color(1, 0, 0), h, s, v);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(v, 1);
    engine::Color::RGBToHSV(engine::Color(0, 0, 1), h, s, v);
    // Hue runs from 0 to 1, so blue at 240 degrees is 240 / 360.
    EXPECT_NEAR(h, 2.0f / 3.0f, 1e-6f);
    for (float hue : {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.95f}) {
        engine::Color rgb = engine::Color::HSVToRGB(hue, 0.6f, 0.8f);
        engine::Color::RGBToHSV(rgb, h, s, v);
        EXPECT_NEAR(h, hue, 1e-5f);
        EXPECT_NEAR(s, 0.6f, 1e-5f);
        EXPECT_NEAR(v, 0.8f, 1e-5f);
    }
    // Hue 1 is a full turn and gives the same red as hue 0.
    EXPECT_EQ(engine::Color::HSVToRGB(1.0f, 1, 1), engine::Color(1, 0, 0));
    EXPECT_EQ(engine::Color::Lerp(engine::Color::Black(), engine::Color::White(), 0.5f), engine::Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(engine::Color::Lerp(engine::Color::Black(), engine::Color::White(), 3.0f), engine::Color::White());
    EXPECT_EQ(engine::Color::FromHex("#ff8000")->ToHex(), "#ff8000");  // the old API still works
}

}  // namespace
