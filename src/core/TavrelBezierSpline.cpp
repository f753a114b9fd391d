/*
 * Turns a list of nodes into a curve that can be walked by distance and sampled for position,
 * direction and rotation. RecomputeSegment derives length, binormal, roll offset and re-timing
 * from the stored points, and the queries read those results, so Refresh must run after nodes is
 * edited directly. GetSegmentAtDistance yields a segment and t for the sampling methods, which do
 * not check the index; on a spline without segments it still returns 0, which must not be sampled.
 */
#include "core/TavrelBezierSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/TavrelBezier.h"
#include "engine/math/Maths.h"
#include "engine/scene/Transform.h"

namespace vg {

namespace {
constexpr float kZero = 1e-5f;
constexpr float kPi = 3.14159265358979f;

// Gives a zero vector for lengths up to kZero, so that points lying on top of each other do not
// produce NaN directions.
glm::vec3 NormalisedOrZero(const glm::vec3& v) {
    float len = glm::length(v);
    return len <= kZero ? glm::vec3(0) : v / len;
}

// True only for 0 or a few of the smallest float steps: a length of 1 is compared with 1e-6 and
// fails, while 0 is below the denormal floor. This is far stricter than kZero.
bool CountsAsZero(float length) {
    return length < std::max(1e-6f * length, 8 * std::numeric_limits<float>::denorm_min());
}
}  // namespace

// The derivative is b + 2ta, so the squared speed is At² + Bt + C, and the result is the integral
// of its root from 0 to 1. S and Q are twice the speed at the end and at the start.
float TavrelBezier::Length(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
    glm::vec3 a = p0 - 2.0f * p1 + p2;
    glm::vec3 b = 2.0f * (p1 - p0);
    float A = 4 * glm::dot(a, a);
    float B = 4 * glm::dot(a, b);
    float C = glm::dot(b, b);
    float S = 2 * std::sqrt(A + B + C);
    float R = std::sqrt(A);
    float Q = 2 * std::sqrt(C);
    return (2 * A * R * S + B * R * (S - Q) + (4 * C * A - B * B) * std::log((2 * R + B / R + S) / (B / R + Q))) /
           (8 * A * R);
}

void TavrelBezierSpline::Node::Describe(engine::Fields<Node>& f) {
    f.Field("position", &Node::position);
    f.Field("ctrlPos", &Node::ctrlPos);
    f.Field("roll", &Node::roll);
}

void TavrelBezierSpline::Describe(engine::Fields<TavrelBezierSpline>& f) { f.Field("nodes", &TavrelBezierSpline::nodes); }

ENGINE_REGISTER_COMPONENT(TavrelBezierSpline, "TavrelBezierSpline");

void TavrelBezierSpline::Awake() {
    if (!nodes.empty()) Refresh();
}

// Needs node i + 1 to exist and, for i above 0, an up-to-date binormal in node i - 1, so segments
// are computed in ascending order.
void TavrelBezierSpline::RecomputeSegment(int i) {
    Node& node = nodes[i];
    const glm::vec3 p0 = node.position;
    const glm::vec3 c = node.ctrlPos;
    const glm::vec3 p2 = nodes[i + 1].position;

    float length = TavrelBezier::Length(p0, c, p2);
    // For the points 0, 1 and 2 on one axis A is 0 and the formula divides 0 by 0; the straight
    // distance, 2, is then the exact length.
    if (!std::isfinite(length)) length = glm::distance(p0, p2);
    node.length = length;

    node.binormal = NormalisedOrZero(TavrelBezier::Binormal(p0, c, p2));

    if (i == 0) {
        node.binormalDiff = 0;
    } else {
        // n is perpendicular to the binormal and to the starting direction, so the two dot
        // products are the previous binormal's coordinates in that plane, and atan2 gives a signed
        // angle. Equal binormals give 0; a previous binormal equal to n gives a quarter turn.
        glm::vec3 n = NormalisedOrZero(glm::cross(node.binormal, c - p0));
        const glm::vec3& previous = nodes[i - 1].binormal;
        node.binormalDiff = std::atan2(glm::dot(n, previous), glm::dot(node.binormal, previous));
    }

    float l0 = glm::length(c - p0);
    float l1 = glm::length(p2 - c);
    if (CountsAsZero(l0)) {
        node.t_smooth0 = 3;
    } else {
        // The curve starts at speed 2 * l0, and GetSmoothT starts with slope t_smooth0 = length /
        // (2 * l0), so the re-timed motion starts at speed length. The cap at 3 keeps the re-timed
        // parameter from running backwards.
        float ratio = length / (6 * l0);
        node.t_smooth0 = ratio < 0 ? 0 : 3 * std::min(ratio, 1.0f);
    }
    float ratio1 = CountsAsZero(l1) ? -1 : length / (6 * l1);
    // Sets the end slope of GetSmoothT, 3 - t_smooth1, in the same way. An evenly divided straight
    // segment of length 2 has l0 = l1 = 1, giving the values 1 and 2, for which GetSmoothT returns
    // t unchanged.
    node.t_smooth1 = ratio1 < 0 ? 3 : 3 * (1 - std::min(ratio1, 1.0f));
}

void TavrelBezierSpline::AddSegment(const glm::vec3& nodePos, const glm::vec3& ctrlPos) {
    if (nodes.empty()) throw std::logic_error("AddSegment needs the spline's first node");
    nodes.back().ctrlPos = ctrlPos;
    Node added;
    added.position = nodePos;
    nodes.push_back(added);
    // Two nodes make segment 0, hence the 2. Earlier segments do not depend on the new node, so
    // adding one length keeps the total right.
    int segment = static_cast<int>(nodes.size()) - 2;
    RecomputeSegment(segment);
    totalLength += nodes[segment].length;
}

// Erases nodes, not just the spans between them, and the node before the gap keeps its control
// point. With 5 nodes, segment 3 and count 10, the range is clamped to nodes 3 and 4, leaving two
// segments.
void TavrelBezierSpline::RemoveSegments(int segment, int count) {
    int size = static_cast<int>(nodes.size());
    int from = std::clamp(segment, 0, size);
    int to = std::clamp(segment + std::max(count, 0), from, size);
    nodes.erase(nodes.begin() + from, nodes.begin() + to);
    Refresh();
}

void TavrelBezierSpline::Refresh() {
    totalLength = 0;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        RecomputeSegment(i);
        totalLength += nodes[i].length;
    }
    // After a removal the last node may have started a segment before. GetRollAngle reads its
    // binormalDiff, so a stale value would twist the end of the spline.
    if (!nodes.empty()) {
        nodes.back().length = 0;
        nodes.back().binormal = glm::vec3(0);
        nodes.back().binormalDiff = 0;
    }
}

int TavrelBezierSpline::GetSegmentAtDistance(float distance, float& t, bool wrap, int startSegment,
                                             float startT) const {
    int count = GetSegmentCount();
    if (count <= 0) {
        t = 0;
        return 0;
    }
    int seg = std::clamp(startSegment, 0, count - 1);
    // From here on a is the distance from the start of seg. With lengths 2 and 3, walking 4 from
    // the start leaves a = 2 in segment 1, so t = 2/3.
    float a = nodes[seg].length * startT + distance;
    // Without this check a wrapping walk would never end on zero-length segments or an infinite
    // distance. The negated comparison also catches a NaN total.
    if (!(totalLength > 0) || !std::isfinite(a)) {  // nowhere to go: stay put
        t = startT;
        return seg;
    }
    if (a >= 0) {
        // Landing exactly on a node stays in the earlier segment with t = 1.
        while (a > nodes[seg].length || nodes[seg].length <= 0) {
            a -= nodes[seg].length;
            if (seg + 1 < count) {
                ++seg;
            } else if (wrap) {
                seg = 0;
            } else {
                t = 1;
                return count - 1;
            }
        }
    } else {
        while (a < 0) {
            if (seg > 0) {
                --seg;
            } else if (wrap) {
                seg = count - 1;
            } else {
                t = 0;
                return 0;
            }
            a += nodes[seg].length;
        }
    }
    t = nodes[seg].length > 0 ? a / nodes[seg].length : 0;
    return seg;
}

// A cubic that maps 0 to 0 and 1 to 1, with t_smooth0 and t_smooth1 shaping its two ends.
float TavrelBezierSpline::GetSmoothT(int segment, float t) const {
    const Node& n = nodes[segment];
    float u = 1 - t;
    return t * (u * u * n.t_smooth0 + u * t * n.t_smooth1 + t * t);
}

glm::vec3 TavrelBezierSpline::LocalDerivative(int segment, float t) const {
    return TavrelBezier::Derivative(nodes[segment].position, nodes[segment].ctrlPos, nodes[segment + 1].position, t);
}

glm::vec3 TavrelBezierSpline::GetPosition(int segment, float t) const {
    glm::vec3 local = TavrelBezier::Compute(nodes[segment].position, nodes[segment].ctrlPos, nodes[segment + 1].position, t);
    return GetTransform().TransformPoint(local);
}

glm::vec3 TavrelBezierSpline::GetDerivative(int segment, float t) const {
    return GetTransform().TransformDirection(LocalDerivative(segment, t));
}

glm::vec3 TavrelBezierSpline::GetTangent(int segment, float t) const {
    return NormalisedOrZero(GetDerivative(segment, t));
}

glm::vec3 TavrelBezierSpline::GetBinormal(int segment) const {
    return GetTransform().TransformDirection(nodes[segment].binormal);
}

// Is zero on a straight segment, whose binormal is zero.
glm::vec3 TavrelBezierSpline::GetNormal(int segment, float t) const {
    glm::vec3 local = glm::cross(nodes[segment].binormal, LocalDerivative(segment, t));
    return NormalisedOrZero(GetTransform().TransformDirection(local));
}

float TavrelBezierSpline::GetRollAngle(int segment, float t) const {
    float r0 = nodes[segment].roll;
    float r1 = nodes[segment + 1].roll + nodes[segment + 1].binormalDiff;
    // Adding binormalDiff expresses the next node's roll relative to this segment's binormal.
    float shifted = (r1 - r0) + kPi;
    // Wraps the difference so the roll takes the shorter way round: from 3 to -3 it turns by about
    // 0.28, not by -6. The clamp absorbs rounding at the edges.
    float wrapped = shifted - std::floor(shifted / (2 * kPi)) * (2 * kPi);
    float difference = std::clamp(wrapped, 0.0f, 2 * kPi) - kPi;
    return r0 + difference * t;
}

glm::quat TavrelBezierSpline::GetLocalRotation(int segment, float t, float rollAngle) const {
    glm::quat look = engine::Maths::LookRotation(LocalDerivative(segment, t), nodes[segment].binormal);
    // Multiplying on the right applies the roll about the local z axis, before the look rotation.
    return look * engine::Maths::AngleAxis(glm::degrees(rollAngle), glm::vec3(0, 0, 1));
}

glm::quat TavrelBezierSpline::GetRotation(int segment, float t, float rollAngle) const {
    return GetTransform().Rotation() * GetLocalRotation(segment, t, rollAngle);
}

}  // namespace vg
