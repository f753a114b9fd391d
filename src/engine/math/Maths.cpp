/*
 * Builds, reads and blends rotations, and eases, wraps and interpolates numbers. Angles are
 * degrees at the interface and radians only inside the trigonometry. The functions keep no state:
 * damping carries its speed in the caller's velocity reference. Degenerate input is caught before
 * each division by a length, and the angle helpers rest on Repeat and Clamp01.
 */
#include "engine/math/Maths.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

namespace {
constexpr float kDeg = 57.29577951308232f;
constexpr float kRad = 0.017453292519943295f;

// fmod keeps the sign, so -30 needs the added 360 to become 330. A tiny negative value can round
// to exactly 360 in that sum, which the last test brings back to 0.
float Wrap360(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
}  // namespace

glm::quat Maths::AngleAxis(float degrees, const glm::vec3& axis) {
    float len = glm::length(axis);
    if (len == 0) return glm::quat(1, 0, 0, 0);
    return glm::angleAxis(degrees * kRad, axis / len);
}

glm::quat Maths::Euler(float x, float y, float z) {
    // The rightmost factor acts on a vector first, so the order of this product is the order of
    // the turns.
    return AngleAxis(y, {0, 1, 0}) * AngleAxis(x, {1, 0, 0}) * AngleAxis(z, {0, 0, 1});
}

glm::vec3 Maths::EulerAngles(const glm::quat& rotation) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    auto at = [&](int row, int col) { return m[col][row]; };  // glm is column-major
    // In this turn order the element equals -sin(x). Rounding can push it just past 1, where asin
    // would return NaN.
    float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Within about a quarter of a degree of 90, cos(x) nearly vanishes from both atan2 arguments,
    // and y and z turn about the same axis.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {  // looking straight up or down: put the whole turn in y
        y = std::atan2(-at(2, 0), at(0, 0));
        z = 0;
    }
    return {Wrap360(x * kDeg), Wrap360(y * kDeg), Wrap360(z * kDeg)};
}

glm::quat Maths::FromToRotation(const glm::vec3& from, const glm::vec3& to) {
    float lf = glm::length(from), lt = glm::length(to);
    if (lf == 0 || lt == 0) return glm::quat(1, 0, 0, 0);
    // glm::rotation expects unit vectors.
    return glm::rotation(from / lf, to / lt);
}

glm::quat Maths::LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    float lf = glm::length(forward);
    if (lf < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 z = forward / lf;
    // This operand order gives +x for up +y and forward +z. up need not be unit length or
    // perpendicular; y is rebuilt below from z and x.
    glm::vec3 x = glm::cross(up, z);
    float lx = glm::length(x);
    if (lx < 1e-6f) return FromToRotation({0, 0, 1}, z);  // up along forward
    x /= lx;
    glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

glm::quat Maths::Slerp(const glm::quat& a, const glm::quat& b, float t) {
    return glm::normalize(glm::slerp(a, b, Clamp01(t)));
}

float Maths::Angle(const glm::quat& a, const glm::quat& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    // acos is very sensitive near 1, so turns under about 0.16 degrees count as none.
    // RotateTowards then returns its target exactly.
    if (d > 1.0f - 1e-6f) return 0.0f;
    return 2.0f * std::acos(std::min(d, 1.0f)) * kDeg;
}

float Maths::Angle(const glm::vec3& a, const glm::vec3& b) {
    float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denom < 1e-15f) return 0.0f;
    return std::acos(std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f)) * kDeg;
}

glm::quat Maths::RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The share of the turn allowed in this step: 30 degrees out of 90 gives t = 1/3.
    float t = std::min(1.0f, maxDegrees / angle);
    return glm::normalize(glm::slerp(from, to, t));
}

float Maths::MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

glm::vec3 Maths::MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance) {
    glm::vec3 d = target - current;
    float dist = glm::length(d);
    // Equal points return here before the division by dist. A negative maxDistance skips the
    // arrival test and moves away from the target.
    if (dist == 0 || (maxDistance >= 0 && dist <= maxDistance)) return target;
    return current + d / dist * maxDistance;
}

float Maths::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates exp(-x) without calling it: x = 1 gives 0.3683 against 0.3679. It stays between
    // 0 and 1 for long frames, so the spring does not blow up.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    change = std::clamp(change, -maxChange, maxChange);
    // The spring pulls towards a point no farther than maxChange; originalTo keeps the real target
    // for the overshoot test.
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float output = target + (change + temp) * e;
    // Both sides agree when the step has passed the target, from below or above. Output is set
    // first, so the velocity becomes zero.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : 0.0f;
    }
    return output;
}

glm::vec3 Maths::SmoothDamp(const glm::vec3& current, const glm::vec3& targetIn, glm::vec3& velocity,
                            float smoothTime, float deltaTime, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    glm::vec3 change = current - targetIn;
    glm::vec3 originalTo = targetIn;
    float maxChange = maxSpeed * smoothTime;
    float len = glm::length(change);
    // Scaling by length limits the speed without changing direction, which clamping each axis
    // would.
    if (len > maxChange) change = change / len * maxChange;
    glm::vec3 target = current - change;
    glm::vec3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    glm::vec3 output = target + (change + temp) * e;
    // A positive dot product means the output lies beyond the target along the line of travel.
    if (glm::dot(originalTo - current, output - originalTo) > 0) {
        output = originalTo;
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : glm::vec3(0);
    }
    return output;
}

float Maths::Repeat(float t, float length) {
    if (length == 0) return 0;
    // floor rounds down, so negative input wraps upwards: -30 over 360 gives 330. The clamp
    // absorbs rounding error.
    return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Maths::PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    // Folds the second half back: t = 4 with length 3 gives 3 - |4 - 3| = 2.
    return length - std::fabs(t - length);
}

float Maths::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    // From 10 to 350 the wrapped difference is 340, so the short way is -20.
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

// The result is not wrapped: halfway from 350 to 10 is 360.
float Maths::LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
float Maths::Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float Maths::InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }
float Maths::Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// nearbyint follows the current rounding mode, and half to even is the default one.
float Maths::RoundHalfEven(float v) { return std::nearbyint(v); }
double Maths::RoundHalfEven(double v) { return std::nearbyint(v); }

}  // namespace engine
