/*
 * Keeps the CPU side of a mesh: box arithmetic, bounds and normals computed from the arrays,
 * checks, and merging of several meshes into one. The vertex arrays run parallel by vertex index,
 * and an empty optional array means the mesh has no such data, which ColorAt and UvAt answer with
 * a default. The methods here that edit the arrays end in MarkChanged, which touches the GPU slot.
 * RecalculateBounds only refreshes the stored box, and it has to run again after positions change.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>

namespace engine::render {

void Bounds::Encapsulate(const glm::vec3& p) {
    glm::vec3 lo = glm::min(Min(), p), hi = glm::max(Max(), p);
    *this = FromMinMax(lo, hi);
}

void Bounds::Encapsulate(const Bounds& b) {
    glm::vec3 lo = glm::min(Min(), b.Min()), hi = glm::max(Max(), b.Max());
    *this = FromMinMax(lo, hi);
}

// Gets the new half size without visiting the eight corners: each output axis adds up how far
// every input axis reaches along it, whatever the sign. Extents (1, 1, 1) turned 45 degrees about
// y give 0.707 + 0.707 = 1.414 on x and z, and 1 on y. The matrix must be affine, as w is dropped.
Bounds Bounds::Transformed(const glm::mat4& m) const {
    glm::vec3 c = glm::vec3(m * glm::vec4(center, 1));
    glm::vec3 e(0);
    // glm stores columns, so m[j][i] is row i of column j.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * extents[j];
    return {c, e};
}

size_t Mesh::IndexCount() const {
    size_t n = 0;
    for (const SubMesh& s : subMeshes) n += s.indices.size();
    return n;
}

// Fills one slot and leaves the others alone. A negative slot is ignored, and one past the end
// creates the slots between: slot 2 on an empty mesh leaves 0 and 1 without indices. Indices are
// not compared with the vertex count here; Validate does that.
void Mesh::SetTriangles(std::vector<uint32_t> indices, int subMesh) {
    if (subMesh < 0) return;
    if (static_cast<size_t>(subMesh) >= subMeshes.size()) subMeshes.resize(subMesh + 1);
    subMeshes[subMesh].indices = std::move(indices);
    subMeshes[subMesh].topology = Topology::Triangles;
    MarkChanged();
}

// The index format and the readable flag survive too, so a mesh that went to 32-bit indices stays
// there.
void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    colors.clear();
    colors32.clear();
    for (auto& u : uv) u.clear();
    colors2.clear();
    subMeshes.clear();
    bounds = {};
    MarkChanged();
}

void Mesh::ReleaseStorage() {
    // clear() would keep the capacity; swapping with an empty temporary frees it.
    std::vector<glm::vec3>().swap(vertices);
    std::vector<glm::vec3>().swap(normals);
    std::vector<Color>().swap(colors);
    std::vector<Color32>().swap(colors32);
    for (auto& u : uv) std::vector<glm::vec2>().swap(u);
    std::vector<Color32>().swap(colors2);
    std::vector<SubMesh>().swap(subMeshes);
    bounds = {};
    gpu.object.reset();
    MarkChanged();
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    // Four vertices (twelve floats) a step in three four-float vector registers; lane k holds
    // axis k % 3. Baked sections have tens of thousands of vertices.
    static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
    typedef float Lanes __attribute__((vector_size(16)));
    const float* f = &vertices[0].x;
    const size_t n = vertices.size();
    constexpr float kMax = std::numeric_limits<float>::max();
    Lanes lo4[3], hi4[3];
    // Starting from the far ends lets the first vertex replace both limits. A NaN fails both
    // comparisons below and leaves the limits as they were.
    for (int r = 0; r < 3; ++r) {
        lo4[r] = Lanes{kMax, kMax, kMax, kMax};
        hi4[r] = -lo4[r];
    }
    size_t i = 0;
    for (; i + 4 <= n; i += 4, f += 12)
        for (int r = 0; r < 3; ++r) {
            Lanes v;
            // Register 0 takes x0 y0 z0 x1, register 1 takes y1 z1 x2 y2 and register 2 takes z2
            // x3 y3 z3. Copying avoids relying on 16-byte alignment, which an array of vec3 does
            // not promise.
            std::memcpy(&v, f + 4 * r, sizeof v);
            lo4[r] = v < lo4[r] ? v : lo4[r];
            hi4[r] = v > hi4[r] ? v : hi4[r];
        }
    float lo[12], hi[12];
    std::memcpy(lo, lo4, sizeof lo);
    std::memcpy(hi, hi4, sizeof hi);
    // Up to three vertices are left: 10 vertices make two steps of four and leave 2. They go into
    // lanes 0 to 2, which hold x, y and z.
    for (; i < n; ++i, f += 3)
        for (int k = 0; k < 3; ++k) {
            lo[k] = f[k] < lo[k] ? f[k] : lo[k];
            hi[k] = f[k] > hi[k] ? f[k] : hi[k];
        }
    glm::vec3 low(lo[0], lo[1], lo[2]), high(hi[0], hi[1], hi[2]);
    // Folds the other nine lanes into their axes. With fewer than four vertices these still hold
    // the start values, which cannot win.
    for (int k = 3; k < 12; ++k) {
        low[k % 3] = std::min(low[k % 3], lo[k]);
        high[k % 3] = std::max(high[k % 3], hi[k]);
    }
    bounds = Bounds::FromMinMax(low, high);
}

// Sums the face normals at each vertex, then normalizes. The cross product's length is twice the
// triangle's area, so large faces weigh more. Vertices duplicated along an edge are summed apart,
// which keeps that edge hard.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), glm::vec3(0));
    for (const SubMesh& s : subMeshes) {
        if (s.topology != Topology::Triangles) continue;
        // Testing i + 2 drops an incomplete last triple and, unlike size() - 2, cannot wrap round
        // on an empty list.
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
            // Front faces wind clockwise seen from the front (left-handed axes).
            glm::vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    }
    for (auto& n : normals) {
        float len = glm::length(n);
        // A vertex in no triangle, or one whose faces cancel out, has no direction to normalize
        // and points up instead.
        n = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
    }
    MarkChanged();
}

Color Mesh::ColorAt(size_t i) const {
    if (i < colors.size()) return colors[i];
    if (i < colors32.size()) {
        const Color32& c = colors32[i];
        return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    }
    return Color::White();
}

// Real floats win over the packed colour. `k` is not range checked, so it must be 0 to 3.
glm::vec2 Mesh::UvAt(int k, size_t i) const {
    const std::vector<glm::vec2>& channel = uv[size_t(k)];
    if (i < channel.size()) return channel[i];
    if ((k == 1 || k == 2) && i < colors2.size()) {
        const Color32& c = colors2[i];
        return k == 1 ? glm::vec2(c.r / 255.0f, c.g / 255.0f) : glm::vec2(c.b / 255.0f, c.a / 255.0f);
    }
    return glm::vec2(0);
}

// Stops at the first problem and writes `error` only then. Empty arrays pass, as they mean the
// data is absent.
bool Mesh::Validate(std::string& error) const {
    const size_t n = vertices.size();
    auto sizeOk = [&](size_t count, const char* what) {
        if (count != 0 && count != n) {
            error = name + ": " + what + " has " + std::to_string(count) + " entries for " + std::to_string(n) +
                    " vertices";
            return false;
        }
        return true;
    };
    if (!sizeOk(normals.size(), "normals") || !sizeOk(colors.size(), "colors") ||
        !sizeOk(colors32.size(), "colors32") || !sizeOk(colors2.size(), "colors2"))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!sizeOk(uv[i].size(), ("uv" + std::to_string(i)).c_str())) return false;
    if (!colors2.empty() && (!uv[1].empty() || !uv[2].empty())) {
        error = name + ": colors2 and uv1 or uv2 both hold texture channels 1 and 2";
        return false;
    }
    // 65536 vertices still fit, since the highest index is then 65535.
    if (indexFormat == IndexFormat::UInt16 && n > 65536) {
        error = name + ": " + std::to_string(n) + " vertices need 32-bit indices";
        return false;
    }
    for (size_t s = 0; s < subMeshes.size(); ++s)
        for (uint32_t index : subMeshes[s].indices)
            if (index >= n) {
                error = name + ": sub-mesh " + std::to_string(s) + " refers to vertex " + std::to_string(index) +
                        " of " + std::to_string(n);
                return false;
            }
    return true;
}

// Finds the union of channels over this mesh and the parts, pads what is here to that union, then
// appends each part with its indices shifted. Every channel in use must grow by one entry per
// vertex, or later entries would belong to the wrong vertex. A part must not be this same mesh,
// because its vertex count is read while vertices are appended. Parts without a mesh are skipped.
void Mesh::Combine(const std::vector<CombineInstance>& parts, bool mergeSubMeshes) {
    bool anyFloatColours = !colors.empty();
    bool anyColours = anyFloatColours || !colors32.empty();
    std::array<bool, 4> anyUv{};
    for (int k = 0; k < 4; ++k) anyUv[k] = !uv[k].empty();
    bool anyColours2 = !colors2.empty();
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        anyColours |= !p.mesh->colors.empty() || !p.mesh->colors32.empty();
        anyFloatColours |= !p.mesh->colors.empty();
        for (int k = 0; k < 4; ++k) anyUv[k] |= !p.mesh->uv[k].empty();
        anyColours2 |= !p.mesh->colors2.empty();
    }
    // Channels 1 and 2 stay packed while no part holds them as floats; otherwise every part's
    // go in as floats, the packed ones unpacked.
    const bool packed2 = anyColours2 && !anyUv[1] && !anyUv[2];
    if (anyColours2 && !packed2) {
        anyUv[1] = anyUv[2] = true;
        if (!colors2.empty()) {
            for (int k = 1; k <= 2; ++k) {
                std::vector<glm::vec2> unpacked(colors2.size());
                // UvAt reads the packed colour only where uv[k] has no entry, so the floats are
                // built aside and moved in afterwards. colors2 must last until both channels are
                // done.
                for (size_t i = 0; i < colors2.size(); ++i) unpacked[i] = UvAt(k, i);
                uv[size_t(k)] = std::move(unpacked);
            }
            colors2.clear();
        }
    }
    // Bring what exists up to the union of channels.
    const size_t before = vertices.size();
    if (anyColours) {
        if (anyFloatColours && colors.size() < before) {
            colors.resize(before, Color::White());
            for (size_t i = 0; i < colors32.size() && i < before; ++i) colors[i] = ColorAt(i);
            colors32.clear();
        } else if (!anyFloatColours) {
            colors32.resize(before);
        }
    }
    for (int k = 0; k < 4; ++k)
        if (anyUv[k]) uv[k].resize(before, glm::vec2(0));
    // Zero is also what UvAt gives for a vertex without data.
    if (packed2) colors2.resize(before, Color32{0, 0, 0, 0});
    normals.resize(before, glm::vec3(0, 1, 0));
    size_t adding = 0;
    for (const auto& p : parts)
        if (p.mesh) adding += p.mesh->vertices.size();
    vertices.reserve(before + adding);
    normals.reserve(before + adding);
    if (anyColours) (anyFloatColours ? colors.reserve(before + adding) : colors32.reserve(before + adding));
    for (int k = 0; k < 4; ++k)
        if (anyUv[k]) uv[k].reserve(before + adding);
    if (packed2) colors2.reserve(before + adding);

    for (const auto& p : parts) {
        if (!p.mesh) continue;
        const Mesh& src = *p.mesh;
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        // The inverse transpose keeps normals square to their surface under uneven scale, where
        // the plain matrix would tilt them.
        glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(p.transform)));
        bool mirrored = glm::determinant(glm::mat3(p.transform)) < 0;
        for (size_t i = 0; i < src.vertices.size(); ++i) {
            vertices.push_back(glm::vec3(p.transform * glm::vec4(src.vertices[i], 1)));
            glm::vec3 n = i < src.normals.size() ? src.normals[i] : glm::vec3(0, 1, 0);
            n = nm * n;
            float len = glm::length(n);
            normals.push_back(len > 1e-12f ? n / len : glm::vec3(0, 1, 0));
            if (anyColours) {
                if (anyFloatColours) {
                    colors.push_back(src.ColorAt(i));
                } else {
                    colors32.push_back(i < src.colors32.size() ? src.colors32[i] : Color32{});
                }
            }
            for (int k = 0; k < 4; ++k)
                if (anyUv[k]) uv[k].push_back(src.UvAt(k, i));
            if (packed2) colors2.push_back(i < src.colors2.size() ? src.colors2[i] : Color32{0, 0, 0, 0});
        }
        for (size_t s = 0; s < src.subMeshes.size(); ++s) {
            // All the part's vertices were copied even when one sub-mesh is chosen, so its indices
            // need only `base` added.
            if (p.subMesh >= 0 && static_cast<size_t>(p.subMesh) != s) continue;
            // Merging overrides `targetSubMesh`. Otherwise source slot 2 stays 2, or goes to 5
            // when the target is 5. Sources sharing a slot need the same topology, as the last one
            // written sets it.
            size_t slot = mergeSubMeshes ? 0 : (p.targetSubMesh >= 0 ? p.targetSubMesh : s);
            if (slot >= subMeshes.size()) subMeshes.resize(slot + 1);
            subMeshes[slot].topology = src.subMeshes[s].topology;
            auto& out = subMeshes[slot].indices;
            const auto& in = src.subMeshes[s].indices;
            // A mirroring transform reverses the winding, so 0 1 2 is written as 0 2 1 to restore
            // it. Lines have no winding and are copied index by index.
            const bool flip = mirrored && src.subMeshes[s].topology == Topology::Triangles;
            for (size_t i = 0; i + (flip ? 2 : 0) < in.size(); i += flip ? 3 : 1) {
                if (flip) {
                    out.push_back(base + in[i]);
                    out.push_back(base + in[i + 2]);
                    out.push_back(base + in[i + 1]);
                } else {
                    out.push_back(base + in[i]);
                }
            }
        }
    }
    if (vertices.size() > 65536) indexFormat = IndexFormat::UInt32;
    RecalculateBounds();
    MarkChanged();
}

}  // namespace engine::render
