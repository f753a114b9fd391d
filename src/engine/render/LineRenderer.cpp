/*
 * Builds the strip meshes for lines and trails. Both renderers turn their state into points,
 * widths and colours in PrepareFrame and hand them to BuildRibbon, which rewrites the mesh that
 * DrawMesh returns. A line uses its positions as given, while a trail gathers its own in
 * LateUpdate, dropping old points and adding new ones as the object moves. Changes to either
 * therefore show only after the next PrepareFrame.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine::render {

// Widths and colors must hold count entries each. Fewer than two points make no segment, so the
// mesh is emptied and gets default bounds.
void BuildRibbon(Mesh& mesh, const glm::vec3* points, size_t count, const float* widths, const Color* colors) {
    const size_t n = count >= 2 ? count : 0;
    mesh.vertices.resize(n * 2);
    mesh.normals.resize(n * 2);
    mesh.colors.resize(n * 2);
    mesh.uv[0].resize(n * 2);
    mesh.uv[1].resize(n * 2);
    if (mesh.subMeshes.empty()) mesh.subMeshes.resize(1);
    auto& idx = mesh.subMeshes[0].indices;
    idx.resize(n ? (n - 1) * 6 : 0);
    // Exactly 65536 vertices still fit 16 bits, since the highest index is then 65535.
    mesh.indexFormat = n * 2 > 65536 ? IndexFormat::UInt32 : IndexFormat::UInt16;
    glm::vec3 lo(1e30f), hi(-1e30f);
    float maxWidth = 0;
    for (size_t i = 0; i < n; ++i) {
        // The direction runs from the previous point to the next, which smooths corners; the ends
        // use their single neighbour. It is not normalised: for x = 0, 1, 3 the middle point gets
        // 3.
        glm::vec3 along = points[std::min(i + 1, n - 1)] - points[i == 0 ? 0 : i - 1];
        float t = float(i) / float(n - 1);
        for (int s = 0; s < 2; ++s) {
            size_t v = i * 2 + s;
            mesh.vertices[v] = points[i];
            mesh.normals[v] = along;
            mesh.colors[v] = colors[i];
            mesh.uv[0][v] = {t, float(s)};
            // Both vertices of a pair sit on the point itself, and the strip gets its width only
            // when drawn, from this signed half width: 0.1 gives -0.05 and 0.05.
            mesh.uv[1][v] = {(s ? 0.5f : -0.5f) * widths[i], 0};
        }
        lo = glm::min(lo, points[i]);
        hi = glm::max(hi, points[i]);
        maxWidth = std::max(maxWidth, widths[i]);
        if (i + 1 < n) {
            uint32_t b = uint32_t(i * 2);
            // Two triangles join this pair of vertices to the next one. The second segment has b =
            // 2 and gives 2, 3, 5 and 2, 5, 4.
            uint32_t q[6] = {b, b + 1, b + 3, b, b + 3, b + 2};
            std::copy(q, q + 6, idx.begin() + long(i * 6));
        }
    }
    Bounds b = n ? Bounds::FromMinMax(lo, hi) : Bounds{};
    // The vertices lie on the centre line, so the box is padded by half the widest width to cover
    // the strip whichever way it faces.
    if (n) b.extents += glm::vec3(maxWidth * 0.5f);
    mesh.SetBounds(b);
    mesh.MarkChanged();
}

namespace {
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

void LineRenderer::Describe(Fields<LineRenderer>& f) {
    f.Inherit<Renderer>();
    f.Field("positions", &LineRenderer::positions);
    f.Field("useWorldSpace", &LineRenderer::useWorldSpace);
    f.Field("startWidth", &LineRenderer::startWidth);
    f.Field("endWidth", &LineRenderer::endWidth);
    f.Field("startColor", &LineRenderer::startColor);
    f.Field("endColor", &LineRenderer::endColor);
}

LineRenderer::LineRenderer() : mesh("Line") { castShadows = false; }

void LineRenderer::SetPositions(std::vector<glm::vec3> points) { positions = std::move(points); }
void LineRenderer::SetPosition(size_t index, const glm::vec3& point) {
    if (index < positions.size()) positions[index] = point;
}

glm::mat4 LineRenderer::DrawMatrix() const {
    return useWorldSpace ? glm::mat4(1) : GetTransform().LocalToWorldMatrix();
}

void LineRenderer::PrepareFrame() {
    // The buffers are kept per thread, so later frames reuse their capacity.
    thread_local std::vector<float> widths;
    thread_local std::vector<Color> colors;
    const size_t n = positions.size();
    widths.resize(n);
    colors.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A single point takes t = 0, which avoids dividing by zero.
        float t = n > 1 ? float(i) / float(n - 1) : 0;
        widths[i] = startWidth + (endWidth - startWidth) * t;
        colors[i] = Mix(startColor, endColor, t);
    }
    BuildRibbon(mesh, positions.data(), n, widths.data(), colors.data());
}

void TrailRenderer::Describe(Fields<TrailRenderer>& f) {
    f.Inherit<Renderer>();
    f.Field("time", &TrailRenderer::time);
    f.Field("startWidth", &TrailRenderer::startWidth);
    f.Field("endWidth", &TrailRenderer::endWidth);
    f.Field("widthCurve", &TrailRenderer::widthCurve);
    f.Field("startColor", &TrailRenderer::startColor);
    f.Field("endColor", &TrailRenderer::endColor);
    f.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
    f.Field("emitting", &TrailRenderer::emitting);
    f.Operation("Clear", &TrailRenderer::Clear);
}

TrailRenderer::TrailRenderer() : mesh("Trail") { castShadows = false; }

void TrailRenderer::Clear() {
    points.clear();
    mesh.MarkChanged();
}

// Expects the keys sorted by position and holds the end widths outside their range. With keys [0,
// 1] and [0.5, 0.2], t = 0.25 gives 1 - 0.8 * 0.25 / 0.5 = 0.6.
float TrailRenderer::WidthAt(float t) const {
    if (widthCurve.empty()) return startWidth + (endWidth - startWidth) * t;
    if (t <= widthCurve.front().x) return widthCurve.front().y;
    for (size_t i = 1; i < widthCurve.size(); ++i)
        if (t <= widthCurve[i].x) {
            float span = std::max(widthCurve[i].x - widthCurve[i - 1].x, 1e-6f);
            return widthCurve[i - 1].y + (widthCurve[i].y - widthCurve[i - 1].y) * (t - widthCurve[i - 1].x) / span;
        }
    return widthCurve.back().y;
}

void TrailRenderer::LateUpdate() {
    const double now = Time::time;
    // Points are added in time order, so the expired ones are all at the front. This runs before
    // the emitting check so that a trail that stopped emitting still shrinks away.
    size_t expired = 0;
    while (expired < points.size() && now - points[expired].born > time) ++expired;
    points.erase(points.begin(), points.begin() + long(expired));
    if (!emitting) return;
    glm::vec3 p = GetTransform().Position();
    // The distance is taken from the last stored point, not the last frame, so slow movement adds
    // up until it earns a point.
    if (points.empty() || glm::distance(points.back().position, p) >= minVertexDistance)
        points.push_back({p, now});
}

void TrailRenderer::PrepareFrame() {
    // Newest point first: the head of the trail is its start.
    thread_local std::vector<glm::vec3> pts;
    thread_local std::vector<float> widths;
    thread_local std::vector<Color> colors;
    pts.clear();
    widths.clear();
    colors.clear();
    if (IsActiveAndEnabled()) {
        glm::vec3 head = GetTransform().Position();
        // The live position joins the strip to the object between stored points without being
        // stored. It is left out when it equals the newest point, which would add a segment of no
        // length.
        if (emitting && (points.empty() || points.back().position != head)) {
            pts.push_back(head);
        }
    }
    for (auto it = points.rbegin(); it != points.rend(); ++it) pts.push_back(it->position);
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        float t = n > 1 ? float(i) / float(n - 1) : 0;
        widths.push_back(WidthAt(t));
        colors.push_back(Mix(startColor, endColor, t));
    }
    BuildRibbon(mesh, pts.data(), n, widths.data(), colors.data());
}

ENGINE_REGISTER_COMPONENT(LineRenderer, "LineRenderer");
ENGINE_REGISTER_COMPONENT(TrailRenderer, "TrailRenderer");

}  // namespace engine::render
