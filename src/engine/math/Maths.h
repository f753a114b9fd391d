#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <limits>

namespace engine {

// Rotation and scalar helpers in the engine's convention: left-handed, +x right, +y up,
// +z forward. Euler angles are degrees, applied Z first, then X, then Y; read back in [0, 360).
class Maths {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static glm::quat Euler(float x, float y, float z);
    static glm::quat Euler(const glm::vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    static glm::vec3 EulerAngles(const glm::quat& rotation);
    static glm::quat AngleAxis(float degrees, const glm::vec3& axis);

    static glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to);
    // +z turns to `forward`, +y as close to `up` as it can; identity for a zero forward.
    static glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
    static glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);  // t clamped to [0, 1]
    static glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);
    static float Angle(const glm::quat& a, const glm::quat& b);  // degrees, [0, 180]
    static float Angle(const glm::vec3& a, const glm::vec3& b);  // degrees, [0, 180]; 0 for zero vectors

    static float MoveTowards(float current, float target, float maxDelta);
    static glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance);
    // Critically damped spring towards `target`; `velocity` carries over between calls.
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                            float maxSpeed = kInfinity);
    static glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                                float smoothTime, float deltaTime, float maxSpeed = kInfinity);

    static float DeltaAngle(float current, float target);  // shortest difference in (-180, 180]
    static float LerpAngle(float a, float b, float t);
    static float Lerp(float a, float b, float t);           // t clamped
    static float InverseLerp(float a, float b, float value); // clamped; 0 when a == b
    static float Clamp01(float v);
    static float Repeat(float t, float length);              // in [0, length)
    static float PingPong(float t, float length);
    static float RoundHalfEven(float v);                      // 2.5 -> 2, 3.5 -> 4
    static double RoundHalfEven(double v);
    static int RoundToInt(float v) { return static_cast<int>(RoundHalfEven(v)); }
};

}  // namespace engine
