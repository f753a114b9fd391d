/*
 * Turns float colours into bytes and appends quads and rectangles to the mesh lists, each as four
 * vertices and six indices.
 */
#include "engine/ui/VertexHelper.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

Color32 Color32::From(const Color& c) {
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

void VertexHelper::AddQuad(const UiVertex (&quad)[4]) {
    // Taken before the push, so the indices hold when vertices are already there: after 8 of them,
    // the triangles are 8, 9, 10 and 10, 11, 8.
    int start = CurrentVertCount();
    for (const auto& v : quad) vertices.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddRect(glm::vec2 min, glm::vec2 max, Color32 color, glm::vec2 uvMin, glm::vec2 uvMax) {
    UiVertex q[4] = {UiVertex::Make({min.x, min.y, 0}, color, {uvMin.x, uvMin.y}),
                     UiVertex::Make({min.x, max.y, 0}, color, {uvMin.x, uvMax.y}),
                     UiVertex::Make({max.x, max.y, 0}, color, {uvMax.x, uvMax.y}),
                     UiVertex::Make({max.x, min.y, 0}, color, {uvMax.x, uvMin.y})};
    AddQuad(q);
}

}  // namespace engine::ui
