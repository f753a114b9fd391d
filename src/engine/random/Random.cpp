/*
 * Draws 32-bit words from one xorshift state held for the whole process and shapes them into
 * integers, floats, points and rotations. Every result goes through NextBits, which advances the
 * shared state and the draw count, so one extra call shifts all later results. InitState replaces
 * the state but leaves the count running.
 */
#include "engine/random/Random.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdint>

namespace engine {

namespace {
// xorshift128 state.
struct State {
    uint32_t x, y, z, w;
};

State Seeded(uint32_t seed) {
    State s;
    s.x = seed;
    s.y = s.x * 1812433253u + 1u;
    s.z = s.y * 1812433253u + 1u;
    s.w = s.z * 1812433253u + 1u;
    if ((s.x | s.y | s.z | s.w) == 0) s.w = 1;
    return s;
}

State& Current() {
    // Seeded from the clock on first use, whether that is a draw or InitState, which then
    // overwrites it.
    static State state = Seeded(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    return state;
}

uint64_t draws = 0;

uint32_t NextBits() {
    ++draws;
    State& s = Current();
    uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

constexpr float kPi = 3.14159265358979323846f;
}  // namespace

uint64_t Random::Draws() { return draws; }

void Random::InitState(int seed) { Current() = Seeded(static_cast<uint32_t>(seed)); }

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty range returns without drawing, so the state and Draws stay put.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened to 64 bits because the full int range spans 4294967295. Range(-2, 3) has span 5 and
    // gives -2 to 2.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + NextBits() % span);
}

float Random::Value() { return static_cast<float>(NextBits() & 0x7FFFFFu) / 8388607.0f; }

float Random::Range(float minInclusive, float maxInclusive) {
    float t = Value();
    float v = minInclusive + (maxInclusive - minInclusive) * t;
    if (t >= 1.0f) v = maxInclusive;  // no rounding past either end
    return v;
}

glm::vec3 Random::OnUnitSphere() {
    float z = Range(-1.0f, 1.0f);
    float angle = Range(0.0f, 2.0f * kPi);
    // Equal steps of z cover equal areas of a sphere, so a uniform height and angle spread points
    // evenly.
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

glm::vec3 Random::InsideUnitSphere() {
    // Volume grows with the cube of the radius: a draw of 0.125 gives radius 0.5, which encloses
    // an eighth of the ball.
    float radius = std::cbrt(Value());
    return OnUnitSphere() * radius;
}

glm::vec2 Random::InsideUnitCircle() {
    float radius = std::sqrt(Value());
    float angle = Range(0.0f, 2.0f * kPi);
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

glm::quat Random::Rotation() {
    // Shoemake's method for uniform rotations.
    float u1 = Value(), u2 = Value() * 2.0f * kPi, u3 = Value() * 2.0f * kPi;
    float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
    return glm::quat(b * std::cos(u3), a * std::sin(u2), a * std::cos(u2), b * std::sin(u3));
}

}  // namespace engine
