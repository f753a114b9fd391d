#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Fields.h"

namespace vg {

// A chain of quadratic Bezier segments in the component's local space, each with its arc length,
// binormal, roll and a re-timing of its parameter. Node i and node i + 1 bound segment i.
class TavrelBezierSpline : public engine::Component {
public:
    struct Node {
        static void Describe(engine::Fields<Node>& f);
        glm::vec3 position{0};
        glm::vec3 ctrlPos{0};    // control point of the segment that starts here
        float roll = 0;          // radians
        glm::vec3 binormal{0};   // unit; zero for the last node
        float length = 0;        // arc length of the segment; 0 for the last node
        float binormalDiff = 0;  // radians from the previous segment's binormal
        float t_smooth0 = 0;
        float t_smooth1 = 0;
    };

    static void Describe(engine::Fields<TavrelBezierSpline>& f);

    std::vector<Node> nodes;  // stored; the derived fields are recomputed on load
    float totalLength = 0;

    // Appends a node; the previous last node takes the control point. Throws std::logic_error on
    // a spline without its first node.
    void AddSegment(const glm::vec3& nodePos, const glm::vec3& ctrlPos);
    void RemoveSegments(int segment, int count);
    void Refresh();

    int GetSegmentCount() const { return nodes.empty() ? 0 : static_cast<int>(nodes.size()) - 1; }
    const std::vector<Node>& GetNodes() const { return nodes; }
    float GetLength() const { return totalLength; }

    // Walks `distance` from (startSegment, startT). Zero-length segments are passed over; on a
    // spline without length the walk stays where it started.
    int GetSegmentAtDistance(float distance, float& t, bool wrap, int startSegment = 0, float startT = 0) const;

    float GetSmoothT(int segment, float t) const;
    glm::vec3 GetPosition(int segment, float t) const;
    glm::vec3 GetDerivative(int segment, float t) const;
    glm::vec3 GetTangent(int segment, float t) const;
    glm::vec3 GetBinormal(int segment) const;
    glm::vec3 GetNormal(int segment, float t) const;
    float GetRollAngle(int segment, float t) const;
    glm::quat GetLocalRotation(int segment, float t, float rollAngle) const;
    glm::quat GetRotation(int segment, float t, float rollAngle) const;

protected:
    void Awake() override;

private:
    void RecomputeSegment(int i);
    glm::vec3 LocalDerivative(int segment, float t) const;
};

}  // namespace vg
