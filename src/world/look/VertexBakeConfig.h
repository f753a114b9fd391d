#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/OnceWarning.h"
#include "engine/resources/DataAsset.h"
#include "world/look/VertexFilter.h"

namespace engine {
class BinaryWriter;
class FileStream;
class Stream;
}  // namespace engine

namespace engine::render {
class Material;
class Mesh;
}  // namespace engine::render

namespace vg {

class BakedMeshReader;
class FileCache;

// A material whose renderers are baked into a group, and how.
struct BakeSource {
    static void Describe(engine::Fields<BakeSource>& f);
    std::shared_ptr<engine::render::Material> material;
    bool light = false;      // the vertices are lit
    bool tint = false;       // the colours are multiplied by the material's main colour
    bool offsetUVs = false;  // the uvs move by the main texture's offset and scale
};

// The material the baked meshes of a group are drawn with, and what they carry.
struct BakeTarget {
    static void Describe(engine::Fields<BakeTarget>& f);
    std::shared_ptr<engine::render::Material> material;
    bool shadows = false;
    bool outputColors = false, outputColors2 = false, outputNormals = false, outputUVs = false;
    std::string MaterialName() const;
};

struct BakeGroup {
    static void Describe(engine::Fields<BakeGroup>& f);
    std::vector<BakeSource> sources;
    BakeTarget target;
    uint16_t GetOutputChannels() const;
};

// Which materials are baked into which target, and the per-theme cache of the baked meshes: one
// table from bake name to mesh slots per theme, mirrored in an append-only file "<theme>.vfm" of
// a versioned temporary-cache folder so that the next launch skips the bake. Tables of other
// themes stay in memory as stashes until unloaded. Main thread only.
//
// File: entries up to the end, each the bake name (varint-length UTF-8), a slot count byte, then
// per slot the byte 0x00 (empty) or a mesh record (VertexFilteredMeshInfo::Write). Loading stops
// at the first damaged entry and the next write truncates the file there.
class VertexBakeConfig : public engine::DataAsset {
public:
    static void Describe(engine::Fields<VertexBakeConfig>& f);
    static constexpr const char* CACHE_FORMAT = "b";
    using MeshArray = std::vector<std::shared_ptr<engine::render::Mesh>>;  // entries may be none
    using Table = std::map<std::string, MeshArray>;

    std::vector<BakeGroup> bakeGroups;
    std::string cacheVersion;  // empty: memory only

    VertexBakeConfig();  // out of line: the cache and writer types are complete only there
    ~VertexBakeConfig() override;

    // Group and source index of a material; both -1 when it is not baked.
    void GetBakeSource(const engine::render::Material* material, int32_t& group, int32_t& source) const;

    // The current table's slots for a bake name, loading `theme` first when it is given and not
    // current. True when the key is present, also with no slots.
    bool TryGetMeshes(const std::string* theme, const std::string& bakeName, MeshArray& meshes);
    bool TryGetMeshes(const std::string& theme, const std::string& bakeName, MeshArray& meshes) {
        return TryGetMeshes(&theme, bakeName, meshes);
    }
    // Appends the records to the theme's file and the meshes to its table (unless the key is
    // there). A theme other than the current one is loaded first, so a bake that crosses a theme
    // switch never lands in the wrong file.
    void AddMeshes(const std::string& theme, const std::string& bakeName,
                   const std::vector<std::optional<VertexFilteredMeshInfo>>* records, const MeshArray* meshes);
    void Load(const std::string& theme);
    // Every entry up to the end or the first damaged one (false then), from the stream's position.
    bool LoadAllMeshes(engine::Stream& stream);
    bool LoadAllMeshes(BakedMeshReader& reader);
    // Appends the records to the theme's file; `meshes` (or none): the meshes made from them, whose
    // bounds the file keeps.
    void SaveMeshes(const std::string& bakeName, const std::vector<std::optional<VertexFilteredMeshInfo>>* records,
                    const MeshArray* meshes = nullptr);
    // Ends the cache file's writing; the file is made durable and closed on a worker.
    void Save();
    bool IsSaved() const { return writer == nullptr; }
    void StashTheme();
    bool TryUnstashTheme(const std::string& theme);
    void UnloadCurrent();
    void Unload(const std::string* keep);
    const std::optional<std::string>& GetCurrentTheme() const { return currentTheme; }
    const Table* CurrentTable() const { return bakedMeshes ? &*bakedMeshes : nullptr; }
    int64_t EndOfCache() const { return endOfCache; }
    const FileCache* Cache() const { return cache.get(); }
    size_t StashCount() const { return themeStashes.size(); }

    static void SaveAllBakes();
    static void UnloadAllBakes(const std::string* keep);
    static const std::set<VertexBakeConfig*>& Configs() { return configs; }
    // Counts the times any configuration emptied the meshes of a table (an unload, or the
    // configuration itself going with the scene that loaded it). Renderers that keep such a mesh
    // draw nothing: whoever keeps baked renderers longer than a scene compares this count with
    // the one it saw when it took its meshes.
    static uint64_t MeshUnloads() { return meshUnloads; }

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    struct Writer;

    std::map<const engine::render::Material*, int32_t> srcLookup;
    std::map<std::string, int32_t> srcLookupByPath;  // the same by resource path (reloaded materials)
    std::unique_ptr<FileCache> cache;
    std::optional<std::string> currentTheme;
    std::optional<Table> bakedMeshes;
    int64_t endOfCache = -1;
    std::unique_ptr<Writer> writer;
    std::future<void> closing;  // the last writer's file, until a worker closed it
    void AwaitClose();
    // The entries from the reader's start, which lies at `start` in the file.
    bool LoadEntries(BakedMeshReader& reader, int64_t start);
    std::map<std::string, Table> themeStashes;
    static inline std::set<VertexBakeConfig*> configs;
    static inline engine::OnceWarning writeWarning;  // shared: every configuration writes one folder
    static inline uint64_t meshUnloads = 0;
};

}  // namespace vg
