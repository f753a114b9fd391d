#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/Mesh.h"
#include "engine/resources/DataAsset.h"
#include "world/LightBakeParams.h"

namespace engine {
class BinaryReader;
class BinaryWriter;
}  // namespace engine

namespace engine::render {
class Material;
class MeshFilter;
}  // namespace engine::render

namespace vg {

class GenerationRules;

// The vertex channels a bake produces (a bit set). Positions and indices always exist. The
// second colour set never comes without the first: `Colors2` holds the `Colors` bit, and a test
// for the second set looks at either bit (kAnyColors).
struct VertexChannels {
    static constexpr uint16_t None = 0, Colors = 2, Normals = 4, UVs = 16, Colors2 = 258, All = 65535;
    static constexpr uint16_t kAnyColors = 0x102;
};

// One theme colour filter: colours inside the hue, saturation and value box are moved by the
// multipliers and offsets. Its name is the asset name without a trailing "Filter".
class VertexFilterSettings : public engine::DataAsset {
public:
    static void Describe(engine::Fields<VertexFilterSettings>& f);

    float hueMin = 0.145f, hueMax = 0.249f;
    float satMin = 0.6999999f, satMax = 1;
    float valMin = 0.1725f, valMax = 0.718f;
    float hueMul = 1, hueAdd = 0, satMul = 1, satAdd = 0, valMul = 1, valAdd = 0;

    bool Matches(float hue, float sat, float val) const;
    void ApplyHSV(float& hue, float& sat, float& val) const;
    glm::vec4 ApplyModifier(float hue, float sat, float val) const;
    // The filter's name for an asset name.
    static std::string FilterName(const std::string& assetName);
};

// One baked mesh before it becomes an engine mesh. Every array but `indicies` has one entry per
// vertex; a record has both colour sets or neither.
struct VertexFilteredMeshInfo {
    // The cache file's record marks: this format, and the two before it (refused with a message).
    static constexpr uint32_t kMagic = 0x3D9A61F5u;
    static constexpr uint32_t kOldMagic = 0xF8EC90A8u;
    static constexpr uint32_t kOlderMagic = 0x0856F6CBu;
    // The counts, channels and bounds of a record, after its name.
    static constexpr size_t kCountsBytes = 4 + 4 + 2 + 24;
    // The bytes of a record's arrays after its counts, from the counts and channels.
    static size_t ArrayBytes(size_t indices, size_t vertices, uint16_t channels);
    // Colours come in both sets or neither: the second set's bit without the first is damage.
    static bool ColourChannelsWhole(uint16_t channels);
    // Throws std::runtime_error for the mark of an earlier format.
    static void RefuseEarlierFormats(uint32_t magic);
    // Combined with a record's length into its trailer.
    static constexpr uint32_t kTrailerMask = 0x5A17C3E9u;
    // Counts beyond these are damage, refused before anything is allocated.
    static constexpr int32_t kMaxVertices = 65000;
    static constexpr int32_t kMaxIndices = 1 << 24;

    std::string name;
    std::vector<int32_t> indicies;
    std::vector<glm::vec3> positions;
    std::vector<engine::render::Color32> colors;
    std::vector<engine::render::Color32> colors2;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;

    uint16_t GetChannels() const;
    void Clear();
    // Fills the mesh: the second colour set goes to uv channels 1 (r, g) and 2 (b, 0).
    void Apply(engine::render::Mesh& mesh, bool markNoLongerReadable) const;
    std::shared_ptr<engine::render::Mesh> ToMesh(bool markNoLongerReadable) const;
    // The same, moving the arrays into the mesh (the record is cleared).
    std::shared_ptr<engine::render::Mesh> TakeMesh(bool markNoLongerReadable);

    // The record, little-endian: the mark, the name, the index and vertex counts (32-bit), the
    // channels (16-bit), the mesh's bounds (centre and extents), then the indices (16-bit), the
    // positions, both colour sets as a baked mesh holds them (four bytes a vertex each: the day set
    // opaque, the night set with no alpha), the normals and the uvs, and a trailer: the length
    // from the counts on, with kTrailerMask. `bounds`: those of the mesh made from this record
    // (ToMesh), or none to work them out here the same way.
    void Write(engine::BinaryWriter& writer, const engine::render::Bounds* bounds = nullptr) const;
    // False for damage (the stream then stands somewhere inside the record). Throws
    // std::runtime_error on a record of an earlier format.
    bool Read(engine::BinaryReader& reader);
    // A record read straight into a mesh, as Read and TakeMesh give it; null for damage. A stream
    // over memory is read as the cache file's reader reads it (BakedMeshReader), with no record
    // between.
    static std::shared_ptr<engine::render::Mesh> ReadMesh(engine::BinaryReader& reader, bool markNoLongerReadable);
};

// One part of a bake: a mesh, its placement in the bake's space and the index of its source
// (the material entry of the bake group) that says how it is lit and tinted.
struct BakeInstance {
    const engine::render::Mesh* mesh = nullptr;
    glm::mat4 transform{1};
    int source = 0;
};

struct BakeSource;  // VertexBakeConfig.h

// The theme colour filters and the combine-light-filter bake every baking component shares.
// Main thread only: the maps are process-wide and unguarded.
class VertexFilter {
public:
    static constexpr const char* kFolder = "Common/VertexFilters";
    static constexpr const char* kRulesPath = "Common/VertexFilters/filter_rules";
    static constexpr size_t kMaxVertices = 65000;

    static inline std::shared_ptr<GenerationRules> rules;
    static inline std::map<std::string, std::shared_ptr<VertexFilterSettings>> filters;
    // Recoloured copies by mesh name and filter state.
    static inline std::map<std::string, std::shared_ptr<engine::render::Mesh>> rebakedMeshes;
    // How many bakes ran (BakeMesh calls that reached the vertex work), for tests and benchmarks.
    static inline uint64_t bakeCount = 0;

    static void LoadFilters();
    static int32_t GetFlags(const std::vector<std::string>& stateLabels);
    // The filter pass over float RGBA colours, in place; `normals` (or none) drive the snow.
    static void ApplyColorFilters(const std::string& meshName, int32_t state, std::vector<glm::vec4>* colours,
                                  const std::vector<glm::vec3>* normals);
    // Replaces the filter's mesh by a recoloured copy, shared by every caller of the same state.
    static void RebakeMesh(engine::render::MeshFilter& filter, int32_t state);
    // Combines, lights and filters the instances; none over the vertex limit.
    static std::optional<VertexFilteredMeshInfo> BakeMesh(const std::vector<BakeInstance>& instances,
                                                          const std::vector<BakeSource>& sources, uint16_t channels,
                                                          int32_t state1, int32_t state2,
                                                          const LightBakeParams* params1,
                                                          const LightBakeParams* params2);
    // Bakes in as few parts as fit the vertex limit: a list over the limit is halved until each
    // part fits. An instance over the limit on its own is left out and reported in `tooLarge`
    // (its caller keeps showing it unbaked). An empty list gives one empty part.
    static std::vector<std::optional<VertexFilteredMeshInfo>> BakeMeshParts(
        const std::vector<BakeInstance>& instances, const std::vector<BakeSource>& sources, uint16_t channels,
        int32_t state1, int32_t state2, const LightBakeParams* params1, const LightBakeParams* params2,
        std::vector<size_t>* tooLarge = nullptr);

    // Tests and a changed resource tree: forget the loaded filters and rules.
    static void Reset();

private:
    static inline bool filtersLoaded = false;
    static inline bool rulesLoaded = false;
};

}  // namespace vg
