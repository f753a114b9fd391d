#pragma once

#include <vector>

#include "engine/render/Renderer.h"

namespace engine::render {

// A strip through a list of points, facing the camera, drawn with the "Line" shader.
class LineRenderer : public Renderer {
public:
    static void Describe(Fields<LineRenderer>& f);
    LineRenderer();

    std::vector<glm::vec3> positions;
    bool useWorldSpace = true;
    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor = Color::White(), endColor = Color::White();

    void SetPositions(std::vector<glm::vec3> points);
    void SetPosition(size_t index, const glm::vec3& point);
    size_t PositionCount() const { return positions.size(); }

    const Mesh* DrawMesh() const override { return &mesh; }
    glm::mat4 DrawMatrix() const override;
    void PrepareFrame() override;

private:
    Mesh mesh;
};

// Leaves a fading strip behind its object while emitting. Points live `time` seconds.
class TrailRenderer : public Renderer {
public:
    static void Describe(Fields<TrailRenderer>& f);
    TrailRenderer();

    float time = 1;
    float startWidth = 0.5f, endWidth = 0;
    // Width over the trail's length as [position 0..1, width] keys; overrides start/end width.
    std::vector<glm::vec2> widthCurve;
    Color startColor = Color::White(), endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    bool emitting = true;

    void Clear();
    size_t PointCount() const { return points.size(); }

    const Mesh* DrawMesh() const override { return &mesh; }
    glm::mat4 DrawMatrix() const override { return glm::mat4(1); }
    void PrepareFrame() override;

protected:
    void LateUpdate() override;

private:
    float WidthAt(float t) const;
    struct Point {
        glm::vec3 position;
        double born;
    };
    std::vector<Point> points;  // oldest first; a vector so a steady trail never allocates
    Mesh mesh;
};

// Shared by lines and trails: a camera-facing strip through points (world or local).
void BuildRibbon(Mesh& mesh, const glm::vec3* points, size_t count, const float* widths, const Color* colors);

}  // namespace engine::render
