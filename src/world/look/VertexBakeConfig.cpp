/*
 * Looks up which bake group a material belongs to and moves baked meshes between memory and a
 * cache file, for one current theme at a time. TryGetMeshes and AddMeshes switch themes through
 * Load, which stashes the old table, then takes the wanted one from the stashes or reads it from
 * the file. AddMeshes hands the entry to SaveMeshes before putting it in the table. The current
 * theme, its table, endOfCache and the writer belong together, so Save lets the writer go before
 * the theme changes. endOfCache is the offset after the last whole entry, or -1 when unknown.
 */
#include "world/look/VertexBakeConfig.h"

#include <stdexcept>

#include "core/FileCache.h"
#include "engine/core/Log.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/MappedFile.h"
#include "engine/io/Stream.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/ResourceFields.h"
#include "world/look/BakedMeshReader.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(VertexBakeConfig, "VertexBakeConfig");

// Exists only while the current theme's file is open for appending; IsSaved tests for its absence.
struct VertexBakeConfig::Writer {
    std::unique_ptr<engine::FileStream> file;
};

void BakeSource::Describe(engine::Fields<BakeSource>& f) {
    f.Field("material", &BakeSource::material);
    f.Field("light", &BakeSource::light);
    f.Field("tint", &BakeSource::tint);
    f.Field("offsetUVs", &BakeSource::offsetUVs);
}

void BakeTarget::Describe(engine::Fields<BakeTarget>& f) {
    f.Field("material", &BakeTarget::material);
    f.Field("shadows", &BakeTarget::shadows);
    f.Field("outputColors", &BakeTarget::outputColors);
    f.Field("outputColors2", &BakeTarget::outputColors2);
    f.Field("outputNormals", &BakeTarget::outputNormals);
    f.Field("outputUVs", &BakeTarget::outputUVs);
}

// The material's own name comes first, then the last part of its resource path:
// "Common/Materials/SkyMaterial" gives "SkyMaterial".
std::string BakeTarget::MaterialName() const {
    if (!material) return "None";
    if (!material->name.empty()) return material->name;
    std::string path = engine::detail::ResourcePathOf(material.get());
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void BakeGroup::Describe(engine::Fields<BakeGroup>& f) {
    f.Field("sources", &BakeGroup::sources);
    f.Field("target", &BakeGroup::target);
}

// The second colour set takes precedence: with both colour flags on, only the Colors2 value goes
// in and Colors is not added.
uint16_t BakeGroup::GetOutputChannels() const {
    uint16_t c = target.outputColors2 ? VertexChannels::Colors2 : target.outputColors ? VertexChannels::Colors : 0;
    if (target.outputNormals) c |= VertexChannels::Normals;
    if (target.outputUVs) c |= VertexChannels::UVs;
    return c;
}

void VertexBakeConfig::Describe(engine::Fields<VertexBakeConfig>& f) {
    f.Field("bakeGroups", &VertexBakeConfig::bakeGroups);
    f.Field("cacheVersion", &VertexBakeConfig::cacheVersion);
}

VertexBakeConfig::VertexBakeConfig() = default;
// Repeats the erase of OnDestroy, which is harmless when the entry is gone, so that the static set
// never keeps a pointer to a dead configuration.
VertexBakeConfig::~VertexBakeConfig() { configs.erase(this); }

void VertexBakeConfig::OnEnable() {
    // Without a table there is no theme state to keep, so it starts clean; with one, enabling
    // again only rebuilds the material lookups.
    if (!bakedMeshes) {
        Save();
        currentTheme.reset();
        endOfCache = -1;
    }
    // The format suffix makes the version string change with the file layout too: "3" becomes
    // "3b". An existing cache is kept, so a cacheVersion changed later is not picked up here.
    if (!cacheVersion.empty() && !cache) cache = std::make_unique<FileCache>(Name(), cacheVersion + CACHE_FORMAT);
    configs.insert(this);
    srcLookup.clear();
    srcLookupByPath.clear();
    for (size_t g = 0; g < bakeGroups.size(); ++g) {
        const auto& sources = bakeGroups[g].sources;
        // The source index has 16 bits in the lookup key, so 65535 is the highest that fits. A
        // larger group is left out whole and its materials count as not baked.
        if (sources.size() > 65536) {
            engine::LogError("bake configuration " + Path() + ": group " + std::to_string(g) + " has more than 65536 sources");
            continue;
        }
        for (size_t s = 0; s < sources.size(); ++s) {
            const auto* material = sources[s].material.get();
            if (!material) continue;
            // Group in the upper bits, source in the lower 16: group 2, source 5 is 2 * 65536 + 5
            // = 131077. GetBakeSource takes it apart again.
            int32_t key = static_cast<int32_t>((g << 16) | s);
            if (!srcLookup.emplace(material, key).second) {
                engine::LogError("bake configuration " + Path() + ": material " +
                                 engine::detail::ResourcePathOf(material) + " is a source twice (the first is used)");
                continue;
            }
            std::string path = engine::detail::ResourcePathOf(material);
            if (!path.empty()) srcLookupByPath.emplace(path, key);
        }
    }
}

void VertexBakeConfig::OnDestroy() {
    // Empties the meshes of the current theme and of the stashes, so renderers that outlive the
    // configuration draw nothing.
    Unload(nullptr);
    configs.erase(this);
}

void VertexBakeConfig::GetBakeSource(const engine::render::Material* material, int32_t& group, int32_t& source) const {
    group = source = -1;
    if (!material) return;
    auto found = srcLookup.find(material);
    // A reloaded material is a new object with the same resource path, so a miss by pointer is
    // tried again by path. A material without a path cannot be matched that way and stays at -1.
    if (found == srcLookup.end()) {
        std::string path = engine::detail::ResourcePathOf(material);
        if (path.empty()) return;
        auto byPath = srcLookupByPath.find(path);
        if (byPath == srcLookupByPath.end()) return;
        found = srcLookup.end();
        group = byPath->second >> 16;
        source = byPath->second & 0xFFFF;
        return;
    }
    group = found->second >> 16;
    source = found->second & 0xFFFF;
}

bool VertexBakeConfig::TryGetMeshes(const std::string* theme, const std::string& bakeName, MeshArray& meshes) {
    if (theme && (!currentTheme || *currentTheme != *theme)) Load(*theme);
    // Cleared before the lookup, so a miss leaves no slots of an earlier call. On a hit the caller
    // shares the meshes with the table, and a later unload empties them for both.
    meshes.clear();
    if (!bakedMeshes) return false;
    auto found = bakedMeshes->find(bakeName);
    if (found == bakedMeshes->end()) return false;
    meshes = found->second;
    return true;
}

void VertexBakeConfig::AddMeshes(const std::string& theme, const std::string& bakeName,
                                 const std::vector<std::optional<VertexFilteredMeshInfo>>* records,
                                 const MeshArray* meshes) {
    if (!currentTheme || *currentTheme != theme) Load(theme);
    SaveMeshes(bakeName, records, meshes);
    if (!bakedMeshes) bakedMeshes.emplace();
    // A key already in the table keeps its old meshes although the file got another entry. Loading
    // also keeps the first entry of a key, so both agree.
    bakedMeshes->emplace(bakeName, meshes ? *meshes : MeshArray{});
}

void VertexBakeConfig::Load(const std::string& theme) {
    if (currentTheme && *currentTheme == theme) return;
    StashTheme();
    if (TryUnstashTheme(theme)) return;
    currentTheme = theme;
    bakedMeshes.emplace();
    // No whole entry is known yet; LoadEntries moves this forward after each one it reads.
    endOfCache = 0;
    if (!cache) return;
    // Read at offsets: one copy out of the page cache and no mapping to set up and tear down.
    engine::ReadOnlyFile file;
    if (!cache->OpenRead(theme + ".vfm", file)) return;
    BakedMeshReader reader(file);
    try {
        // The result is not needed: after a damaged entry the table holds the whole entries before
        // it, and endOfCache marks where they end.
        LoadAllMeshes(reader);
    } catch (...) {
        // Nothing past the entries already in the table was read: the rest is baked again.
    }
}

bool VertexBakeConfig::LoadAllMeshes(engine::Stream& stream) {
    // Bytes already in memory are parsed in place, without a copy, and the stream is then moved to
    // where the reader stopped. Other streams are read to their end first, so they stay there even
    // when an entry is damaged.
    if (auto* span = dynamic_cast<engine::SpanStream*>(&stream)) {
        const int64_t start = span->Position();
        const uint8_t* at = span->Take(0);  // null too over no bytes at all
        if (!at && span->Length() > start) return false;
        BakedMeshReader reader(at, size_t(span->Length() - start));
        const bool whole = LoadEntries(reader, start);
        span->Seek(start + reader.Position(), engine::SeekOrigin::Begin);
        return whole;
    }
    const int64_t start = stream.Position();
    std::vector<uint8_t> bytes = stream.ReadToEnd();
    BakedMeshReader reader(bytes.data(), bytes.size());
    return LoadEntries(reader, start);
}

// Offsets count from 0 here, so the reader has to begin at the start of the file for endOfCache to
// be right.
bool VertexBakeConfig::LoadAllMeshes(BakedMeshReader& reader) { return LoadEntries(reader, 0); }

bool VertexBakeConfig::LoadEntries(BakedMeshReader& reader, int64_t start) {
    if (!bakedMeshes) bakedMeshes.emplace();
    try {
        while (!reader.AtEnd()) {
            std::string key;
            uint8_t n = 0;
            if (!reader.ReadString(key) || !reader.ReadU8(n)) return false;
            MeshArray meshes(n);
            for (uint8_t i = 0; i < n; ++i) {
                uint8_t first = 0;
                // The byte is only peeked at, because a non-zero one is already part of the mesh
                // record and ReadMesh has to see it.
                if (!reader.PeekU8(first)) return false;
                if (first == 0) {
                    reader.ReadU8(first);  // an empty slot
                    continue;
                }
                meshes[i] = reader.ReadMesh(true);
                if (!meshes[i]) return false;
            }
            bakedMeshes->emplace(std::move(key), std::move(meshes));  // the first entry of a key wins
            // Moves only after a whole entry. With a start of 0, a first entry of 40 bytes and a
            // damaged second one, it stays at 40 and the next writer cuts the file there.
            endOfCache = start + reader.Position();
        }
    } catch (const std::runtime_error& e) {
        engine::LogError(std::string("baked-mesh cache ") + (currentTheme ? *currentTheme : "") + ".vfm: " + e.what());
        return false;
    }
    return true;
}

void VertexBakeConfig::SaveMeshes(const std::string& bakeName,
                                  const std::vector<std::optional<VertexFilteredMeshInfo>>* records,
                                  const MeshArray* meshes) {
    if (!cache || !currentTheme) return;
    if (records && records->size() > 255) {
        // The count byte cannot hold it: keep the bake in memory only.
        engine::LogWarning("bake \"" + bakeName + "\" has " + std::to_string(records->size()) +
                           " slots, more than the cache file holds; it stays in memory");
        return;
    }
    // The writer stays open between bakes, so opening and cutting the file happen once per run of
    // entries. It is used without checking its theme, which is why each theme change has to go
    // through Save first.
    if (!writer) {
        AwaitClose();
        auto file = cache->OpenWrite(*currentTheme + ".vfm", engine::FileMode::OpenOrCreateExclusive);
        if (!file) return;
        // A theme back from the stashes does not know where the good part ends: append after it.
        if (endOfCache >= 0 && !file->SetLength(endOfCache)) return;
        file->Seek(0, engine::SeekOrigin::End);
        writer = std::make_unique<Writer>();
        writer->file = std::move(file);
    }
    // The entry is built in memory and written in one go.
    engine::MemoryStream entry;
    engine::BinaryWriter w(entry);
    w.WriteString(bakeName);
    // Without records the entry still goes in, with a count of 0, so after a reload TryGetMeshes
    // finds the key and reports it as present. The cast relies on the check above: 256 slots would
    // be stored as 0, and their bytes would be read as the next entry.
    w.WriteU8(static_cast<uint8_t>(records ? records->size() : 0));
    if (records)
        for (size_t k = 0; k < records->size(); ++k) {
            const auto& record = (*records)[k];
            if (!record) {
                w.WriteU8(0);
                continue;
            }
            // The bounds of the mesh made from the record, as a warm cache gives them back.
            const engine::render::Mesh* mesh = meshes && k < meshes->size() ? (*meshes)[k].get() : nullptr;
            // Bounds are stored only if the mesh has as many vertices as the record has positions;
            // otherwise the record is written without them.
            const bool made = mesh && mesh->vertices.size() == record->positions.size();
            record->Write(w, made ? &mesh->GetBounds() : nullptr);
        }
    std::vector<uint8_t> bytes = entry.ToVector();
    if (!writer->file->Write(bytes.data(), int64_t(bytes.size()))) {
        // Every bake of a full disk fails the same way: one line a session. The next writer cuts
        // the file back to its last whole entry.
        writeWarning.Failed("baked-mesh cache " + *currentTheme + ".vfm: entries cannot be written (" +
                            cache->GetPath() + "); bakes stay in memory");
        Save();
        return;
    }
    // Reached only after a complete write, so a failed one leaves the offset at the end of the
    // entry before it.
    endOfCache = writer->file->Position();
}

void VertexBakeConfig::Save() {
    if (!writer) return;
    // The entries are in the file already (written straight through); making them durable and
    // letting the file go take tens of milliseconds of the disk, so a worker does it. A writer
    // opened meanwhile waits for it (the file is locked until then).
    std::shared_ptr<engine::FileStream> file(std::move(writer->file));
    writer.reset();
    auto closed = std::make_shared<std::promise<void>>();
    // Cannot replace a future that is still pending: SaveMeshes calls AwaitClose before it opens a
    // writer, and without a writer Save returns early.
    closing = closed->get_future();
    engine::BackgroundJobs::Queue(
        [file, closed] {
            file->Flush();
            file->Close();
            closed->set_value();
        },
        {});
}

void VertexBakeConfig::AwaitClose() {
    // Sleeps until the worker let the file go (a writer opened right after a save waits for the
    // disk, not on a core).
    if (!closing.valid()) return;
    closing.wait();  // ready too when the job was dropped at shutdown: the file closed with it
    closing = {};
}

void VertexBakeConfig::StashTheme() {
    if (!currentTheme) return;
    // The open writer belongs to the theme being put away; left open, it would take the next
    // theme's entries.
    Save();
    themeStashes[*currentTheme] = bakedMeshes ? std::move(*bakedMeshes) : Table{};
    bakedMeshes.reset();
    currentTheme.reset();
    endOfCache = -1;
}

bool VertexBakeConfig::TryUnstashTheme(const std::string& theme) {
    auto found = themeStashes.find(theme);
    if (found == themeStashes.end()) return false;
    bakedMeshes = std::move(found->second);
    themeStashes.erase(found);
    currentTheme = theme;
    // The offset was not kept with the stash, so the next writer appends at the file's end without
    // cutting it.
    endOfCache = -1;
    return true;
}

void VertexBakeConfig::UnloadCurrent() {
    Save();
    bool emptied = false;
    if (bakedMeshes)
        for (auto& [key, meshes] : *bakedMeshes)
            for (auto& mesh : meshes)
                if (mesh) {
                    mesh->Clear();  // renderers still holding it draw nothing
                    emptied = true;
                }
    // Goes up once per emptied table, not per mesh, and not at all when the table held no meshes.
    if (emptied) ++meshUnloads;
    bakedMeshes.reset();
    currentTheme.reset();
    endOfCache = -1;
}

// Leaves at most the kept theme in memory, and makes it current if it was loaded; null keeps none.
// Stashes are freed by making each one current in turn, so UnloadCurrent does all the emptying.
// The kept theme, when current, waits among the stashes meanwhile.
void VertexBakeConfig::Unload(const std::string* keep) {
    const bool keepIsCurrent = keep ? currentTheme && *currentTheme == *keep : !currentTheme;
    if (keepIsCurrent) {
        if (themeStashes.empty()) return;
        StashTheme();
    }
    UnloadCurrent();
    // The names are copied first because TryUnstashTheme erases from the map, which would break a
    // loop running over it.
    std::vector<std::string> names;
    for (const auto& [name, table] : themeStashes) names.push_back(name);
    for (const std::string& name : names) {
        if (keep && name == *keep) continue;
        TryUnstashTheme(name);
        UnloadCurrent();
    }
    if (keep) TryUnstashTheme(*keep);
}

void VertexBakeConfig::SaveAllBakes() {
    for (VertexBakeConfig* config : configs)
        if (!config->IsSaved()) config->Save();
}

void VertexBakeConfig::UnloadAllBakes(const std::string* keep) {
    // Works on a copy, so the loop does not depend on the set staying unchanged while
    // configurations unload.
    std::vector<VertexBakeConfig*> all(configs.begin(), configs.end());
    for (VertexBakeConfig* config : all) config->Unload(keep);
}

}  // namespace vg
