#pragma once

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/GpuObject.h"

namespace engine {
struct ResourceLoader;
}

namespace engine::render {

// Axis-aligned box: centre and half size.
struct Bounds {
    glm::vec3 center{0};
    glm::vec3 extents{0};
    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    static Bounds FromMinMax(const glm::vec3& lo, const glm::vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    void Encapsulate(const glm::vec3& p);
    void Encapsulate(const Bounds& b);
    // The box around this one moved by a matrix.
    Bounds Transformed(const glm::mat4& m) const;
};

enum class Topology { Triangles, Lines };
enum class IndexFormat { UInt16, UInt32 };

struct SubMesh {
    std::vector<uint32_t> indices;
    Topology topology = Topology::Triangles;
};

// An 8-bit RGBA colour.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Color32&, const Color32&) = default;
};

// Triangles with positions, normals, colours (float or 8-bit), four uv channels and sub-meshes
// (one a material slot). Build it, then it uploads on the next draw. A mesh marked no longer
// readable still draws (the back end keeps its copy to survive a lost context), but code that
// reworks meshes (bakes) must refuse it; a draw batch may copy it as it stands.
class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name(std::move(name)) {}

    std::string name;

    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<Color> colors;      // float colours; when empty, colors32 are used
    std::vector<Color32> colors32;  // 8-bit colours
    std::array<std::vector<glm::vec2>, 4> uv;
    // A second 8-bit colour set, a quarter of the memory of two float channels: shaders read it
    // as texture channels 1 (r / 255, g / 255) and 2 (b / 255, a / 255), in place of uv[1] and
    // uv[2], which stay empty beside it. Baked meshes keep their night colour here.
    std::vector<Color32> colors2;
    std::vector<SubMesh> subMeshes;
    IndexFormat indexFormat = IndexFormat::UInt16;

    size_t VertexCount() const { return vertices.size(); }
    size_t SubMeshCount() const { return subMeshes.size(); }
    size_t IndexCount() const;
    void SetTriangles(std::vector<uint32_t> indices, int subMesh = 0);
    void Clear();  // keeps the name
    // Empties the mesh as Clear does and also gives back the arrays' memory and the back end's
    // copy, for a mesh put away until it is refilled (Clear keeps both for a mesh rebuilt often).
    void ReleaseStorage();

    const Bounds& GetBounds() const { return bounds; }
    void SetBounds(const Bounds& b) { bounds = b; }
    void RecalculateBounds();
    void RecalculateNormals();

    // Read by the back end: the float colour of a vertex, white when there is none.
    Color ColorAt(size_t i) const;
    // Texture channel k (0 to 3) of a vertex as shaders see it (channels 1 and 2 from `colors2`
    // when it is set), zero when the channel has none.
    glm::vec2 UvAt(int k, size_t i) const;

    // False once the CPU copy was dropped; bakes refuse to read such meshes.
    bool IsReadable() const { return readable; }
    void MarkNoLongerReadable() { readable = false; }
    // Call after changing the arrays (dynamic meshes call it each frame).
    void MarkChanged() { gpu.Touch(); }
    // Whether every index fits the index format; a 16-bit mesh with more vertices switches to 32 bits.
    bool Validate(std::string& error) const;

    struct CombineInstance {
        const Mesh* mesh = nullptr;
        int subMesh = -1;  // -1: all sub-meshes
        glm::mat4 transform{1};
        int targetSubMesh = -1;  // merged into this slot when merging by slot; -1: keep the source slot
    };
    // Appends the instances: with `mergeSubMeshes` everything lands in one sub-mesh, otherwise each
    // source sub-mesh keeps (or moves to `targetSubMesh`) its slot.
    void Combine(const std::vector<CombineInstance>& parts, bool mergeSubMeshes = false);

    // Resource loading: "*.mesh.json" recipes.
    static ResourceLoader MakeLoader();

    // Back end use.
    mutable GpuSlot gpu;

private:
    Bounds bounds;
    bool readable = true;
};

}  // namespace engine::render
