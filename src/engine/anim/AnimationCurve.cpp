/*
 * Evaluates keyframed float curves and converts them to and from JSON. The constructor, SetKeys
 * and AddKey keep the keys sorted by time, and Evaluate relies on that order for its binary
 * search. A lookup wraps the time into the key range, finds the two keys around it and blends them
 * with a cubic Hermite. Reading fills in left-out tangents once the keys are in place, and an
 * infinite tangent marks a step.
 */
#include "engine/anim/AnimationCurve.h"
#include "engine/io/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Maps a time into [start, end]. With keys from 1 to 3, time 4.5 becomes 2.5 under Loop (3.5 past
// the start, less one span of 2) and 1.5 under PingPong (3.5 of the 4 there and back, so 0.5 from
// the start).
float WrapTime(float t, float start, float end, CurveWrap wrap) {
    float span = end - start;
    // Keys sharing one time leave no range to wrap in, and fmod by zero would give NaN.
    if (span <= 0) return start;
    switch (wrap) {
        case CurveWrap::Clamp:
            return std::clamp(t, start, end);
        case CurveWrap::Loop: {
            float u = std::fmod(t - start, span);
            // fmod keeps the sign of its first argument, so a time before the start needs one more
            // span.
            if (u < 0) u += span;
            return start + u;
        }
        case CurveWrap::PingPong: {
            float u = std::fmod(t - start, 2 * span);
            if (u < 0) u += 2 * span;
            return start + (u <= span ? u : 2 * span - u);
        }
    }
    return t;
}

const char* WrapName(CurveWrap w) {
    switch (w) {
        case CurveWrap::Loop: return "loop";
        case CurveWrap::PingPong: return "pingPong";
        default: return "clamp";
    }
}

bool ReadWrap(const Json& v, CurveWrap& out, FieldReader& r) {
    if (!v.is_string()) {
        r.Error("expected \"clamp\", \"loop\" or \"pingPong\"");
        return false;
    }
    const std::string s = v.get<std::string>();
    if (s == "clamp") out = CurveWrap::Clamp;
    else if (s == "loop") out = CurveWrap::Loop;
    else if (s == "pingPong") out = CurveWrap::PingPong;
    else {
        r.Error("unknown wrap mode \"" + s + "\" (clamp, loop, pingPong)");
        return false;
    }
    return true;
}

// Tangents written as "inf" or a string hold the value (a step).
bool ReadTangent(const Json& v, float& out, FieldReader& r) {
    if (v.is_number() && JsonTo(v, out)) return true;
    if (v.is_string() && (v.get<std::string>() == "inf" || v.get<std::string>() == "step")) {
        out = std::numeric_limits<float>::infinity();
        return true;
    }
    r.Error("expected a tangent (a number, or \"step\")");
    return false;
}

// JSON numbers cannot hold infinity, so a step goes out as a word ReadTangent accepts.
Json WriteTangent(float t) {
    if (std::isinf(t)) return "step";
    return t;
}

}  // namespace

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero, hence the 0. From (0, 1) to (2, 5) the slope is 2 at both
    // keys, which makes the Hermite a straight line.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

// Stable, so keys at the same time keep their given order: the first ends the segment before the
// jump, the last starts the one after.
void AnimationCurve::SortKeys() {
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void AnimationCurve::SetKeys(std::vector<Keyframe> value) {
    keys = std::move(value);
    SortKeys();
}

// A key at a time already taken goes in behind the existing one: adding time 1 to keys at 0, 1, 2
// returns index 2.
int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::upper_bound(keys.begin(), keys.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    return static_cast<int>(keys.insert(it, key) - keys.begin());
}

void AnimationCurve::SmoothTangents(size_t i) {
    if (i >= keys.size()) return;
    float slope = 0;
    if (keys.size() >= 2) {
        // The slope runs from the previous key to the next and ignores this key's own value: (0,
        // 0), (1, 5), (2, 2) give the middle key a slope of 1.
        const Keyframe& a = keys[i == 0 ? 0 : i - 1];
        const Keyframe& b = keys[i + 1 < keys.size() ? i + 1 : i];
        if (b.time > a.time) slope = (b.value - a.value) / (b.time - a.time);
    }
    keys[i].inTangent = keys[i].outTangent = slope;
}

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (keys.size() == 1) return keys.front().value;
    const float start = keys.front().time, end = keys.back().time;
    if (time < start) time = WrapTime(time, start, end, preWrap);
    else if (time > end) time = WrapTime(time, start, end, postWrap);
    if (time <= start) return keys.front().value;
    if (time >= end) return keys.back().value;

    // The time now lies strictly between the first and last key, so the search can return neither
    // begin nor end and both dereferences are valid.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& k1 = *it;
    const Keyframe& k0 = *(it - 1);
    const float dt = k1.time - k0.time;
    if (dt <= 0) return k1.value;
    // Must come before the blend, where an infinite tangent would turn the result into infinity or
    // NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    const float s = (time - k0.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // Tangents are slopes per second, so dt scales them to the segment. Keys (0, 0) and (2, 4)
    // with slopes of 2 give 0 + 0.5 + 2 - 0.5 = 2 at time 1.
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

bool FieldCodec<AnimationCurve>::Read(const Json& v, AnimationCurve& out, FieldReader& r) {
    const Json* keyList = &v;
    // Filled in place of out, so a failed read leaves the caller's curve untouched.
    AnimationCurve curve;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() != "keys" && it.key() != "preWrap" && it.key() != "postWrap") {
                r.Push(it.key());
                r.Error("unknown curve field (keys, preWrap, postWrap)");
                r.Pop();
                return false;
            }
        }
        if (!v.contains("keys")) {
            r.Error("a curve needs \"keys\"");
            return false;
        }
        keyList = &v["keys"];
        for (const char* name : {"preWrap", "postWrap"}) {
            if (!v.contains(name)) continue;
            r.Push(name);
            bool ok = ReadWrap(v[name], std::string(name) == "preWrap" ? curve.preWrap : curve.postWrap, r);
            r.Pop();
            if (!ok) return false;
        }
    }
    if (!keyList->is_array()) {
        r.Error("expected a curve: a list of keys [time, value, in, out]");
        return false;
    }
    std::vector<Keyframe> keys;
    std::vector<bool> needsTangents;
    for (size_t i = 0; i < keyList->size(); ++i) {
        const Json& k = (*keyList)[i];
        r.Push(std::to_string(i));
        Keyframe key;
        bool tangents = false;
        bool ok = true;
        if (k.is_array() && (k.size() == 2 || k.size() == 4) && JsonTo(k[0], key.time) && JsonTo(k[1], key.value)) {
            if (k.size() == 4) {
                ok = ReadTangent(k[2], key.inTangent, r) && ReadTangent(k[3], key.outTangent, r);
                tangents = true;
            }
        } else if (k.is_object() && k.contains("time") && k.contains("value") && JsonTo(k["time"], key.time) &&
                   JsonTo(k["value"], key.value)) {
            if (k.contains("in") != k.contains("out")) {
                r.Error("a key gives both tangents \"in\" and \"out\" or neither");
                ok = false;
            } else if (k.contains("in")) {
                ok = ReadTangent(k["in"], key.inTangent, r) && ReadTangent(k["out"], key.outTangent, r);
                tangents = true;
            }
        } else {
            r.Error("expected a key [time, value] or [time, value, in, out]");
            ok = false;
        }
        r.Pop();
        if (!ok) return false;
        // Tangents are left out of this check because an infinite one is a valid step.
        if (!std::isfinite(key.time) || !std::isfinite(key.value)) {
            r.Error("key times and values must be finite");
            return false;
        }
        keys.push_back(key);
        needsTangents.push_back(!tangents);
    }
    for (size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].time < keys[i - 1].time) {
            r.Error("keys must be in time order");
            return false;
        }
    }
    // The keys are already in order, so the stable sort moves none and needsTangents still matches
    // by index. Smoothing waits until here because it reads the following key too.
    curve.SetKeys(keys);
    for (size_t i = 0; i < keys.size(); ++i)
        if (needsTangents[i]) curve.SmoothTangents(i);
    out = std::move(curve);
    return true;
}

Json FieldCodec<AnimationCurve>::Write(const AnimationCurve& v, FieldWriter&) {
    Json keys = Json::array();
    for (const Keyframe& k : v.Keys())
        keys.push_back(Json::array({k.time, k.value, WriteTangent(k.inTangent), WriteTangent(k.outTangent)}));
    // The bare list is enough when both wraps are the default; Read accepts either form. Tangents
    // are written out, so smoothed ones come back as explicit values.
    if (v.preWrap == CurveWrap::Clamp && v.postWrap == CurveWrap::Clamp) return keys;
    Json o = Json::object();
    o["keys"] = std::move(keys);
    o["preWrap"] = WrapName(v.preWrap);
    o["postWrap"] = WrapName(v.postWrap);
    return o;
}

}  // namespace engine
