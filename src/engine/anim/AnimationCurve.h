#pragma once

#include <vector>

#include "engine/scene/Fields.h"

namespace engine {

// One key of a curve: a value at a time, with the slopes (value per second) arriving at it and
// leaving it. An infinite out-tangent holds the value until the next key (a step).
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

// What a curve does before its first key and after its last one.
enum class CurveWrap { Clamp, Loop, PingPong };

// A value over time, keyframed with Hermite tangents. Data assets, templates and animation clips
// all hold curves in this one form.
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) : keys(std::move(keys)) { SortKeys(); }

    static AnimationCurve Constant(float t0, float t1, float value);
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat tangents at both ends: starts and stops gently.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;

    const std::vector<Keyframe>& Keys() const { return keys; }
    size_t KeyCount() const { return keys.size(); }
    bool Empty() const { return keys.empty(); }
    int AddKey(const Keyframe& key);  // index of the new key
    void SetKeys(std::vector<Keyframe> value);
    // Time of the first and last key (0 for an empty curve).
    float FirstKeyTime() const { return keys.empty() ? 0 : keys.front().time; }
    float LastKeyTime() const { return keys.empty() ? 0 : keys.back().time; }
    // Tangents from the neighbouring keys (a Catmull-Rom shape; ends take their one-sided slope).
    void SmoothTangents(size_t index);

    CurveWrap preWrap = CurveWrap::Clamp;
    CurveWrap postWrap = CurveWrap::Clamp;

private:
    void SortKeys();
    std::vector<Keyframe> keys;
};

// In data a curve is a list of keys, each [time, value] or [time, value, in, out] or
// {"time", "value", "in", "out"}; or an object {"keys": [...], "preWrap": "clamp", "postWrap": "loop"}.
// Keys without tangents get smooth ones from their neighbours (two such keys make a straight line).
template <>
struct FieldCodec<AnimationCurve> {
    static bool Read(const Json& v, AnimationCurve& out, FieldReader& r);
    static Json Write(const AnimationCurve& v, FieldWriter& w);
};

}  // namespace engine
