#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/math/Color.h"

namespace engine::ui {

struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color32 From(const Color& c);  // clamps each channel to [0, 1] first
    friend bool operator==(const Color32&, const Color32&) = default;
};

// One vertex of a UI mesh. Custom shaders read the extra channels (distance-field band, shadow
// spread and offset in uv1..uv3, shadow colour in the normal, outline in the tangent).
struct UiVertex {
    glm::vec3 position{0};
    Color32 color{};
    glm::vec4 uv0{0}, uv1{0}, uv2{0}, uv3{0};
    glm::vec3 normal{0, 0, -1};
    glm::vec4 tangent{1, 0, 0, -1};

    static UiVertex Make(glm::vec3 position, Color32 color, glm::vec2 uv) {
        UiVertex v;
        v.position = position;
        v.color = color;
        v.uv0 = {uv.x, uv.y, 0, 0};
        return v;
    }
};

// The vertex and triangle lists a graphic fills when its mesh is rebuilt (in the graphic's local
// space, relative to its pivot).
class VertexHelper {
public:
    void Clear() {
        vertices.clear();
        indices.clear();
    }
    int CurrentVertCount() const { return static_cast<int>(vertices.size()); }
    int CurrentIndexCount() const { return static_cast<int>(indices.size()); }
    void AddVert(const UiVertex& v) { vertices.push_back(v); }
    void AddVert(glm::vec3 position, Color32 color, glm::vec2 uv) { vertices.push_back(UiVertex::Make(position, color, uv)); }
    void AddTriangle(int a, int b, int c) {
        indices.push_back(static_cast<uint32_t>(a));
        indices.push_back(static_cast<uint32_t>(b));
        indices.push_back(static_cast<uint32_t>(c));
    }
    // Four corners in order (e.g. bottom-left, top-left, top-right, bottom-right) as two triangles.
    void AddQuad(const UiVertex (&quad)[4]);
    void AddRect(glm::vec2 min, glm::vec2 max, Color32 color, glm::vec2 uvMin, glm::vec2 uvMax);
    UiVertex GetVert(int i) const { return vertices.at(static_cast<size_t>(i)); }
    void SetVert(int i, const UiVertex& v) { vertices.at(static_cast<size_t>(i)) = v; }

    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
};

}  // namespace engine::ui
