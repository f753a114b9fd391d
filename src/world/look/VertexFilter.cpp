/*
 * Recolours mesh vertices by theme rules, bakes many placed meshes into one and keeps the result
 * as a binary record. LoadFilters fetches the rules and colour filters once; ApplyColorFilters
 * picks filters by mesh name and state, serving both RebakeMesh (one mesh, cached) and BakeMesh
 * (many, combined). BakeMeshParts splits long lists so that BakeMesh stays within its vertex
 * limit. A baked record becomes a mesh through Apply, ToMesh or TakeMesh, or passes through Write
 * and returns by Read or ReadMesh. Rules, filters and recoloured meshes are static state that
 * lasts until Reset.
 */
#include "world/look/VertexFilter.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/core/Log.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextUtil.h"
#include "world/GenerationRules.h"
#include "world/SequenceProducer.h"
#include "world/look/BakedMeshReader.h"
#include "world/look/VertexBakeConfig.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(VertexFilterSettings, "VertexFilterSettings");

namespace {

using engine::render::Color32;
using engine::render::Mesh;

float ToLinear(float c) { return engine::Color(c, c, c).Linear().r; }
float ToGamma(float c) { return engine::Color(c, c, c).Gamma().r; }

uint8_t ToByte(float c) { return static_cast<uint8_t>(std::nearbyint(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }
Color32 ToColor32(const glm::vec4& c) { return {ToByte(c.x), ToByte(c.y), ToByte(c.z), ToByte(c.w)}; }

// The second colour set as a mesh holds it: its alpha is not kept, so shaders read (r, g) and
// (b, 0) in texture channels 1 and 2.
Color32 NightColour(Color32 c) { return {c.r, c.g, c.b, 0}; }

// `count` little-endian floats in one read (per-value reads dominate loading a cache file).
template <class V>
void ReadFloats(engine::BinaryReader& r, std::vector<V>& out, size_t vertices) {
    constexpr size_t per = sizeof(V) / sizeof(float);
    // Filled with zeros first, so that values a short read doesn't reach are still defined.
    out.assign(vertices, V(0));
    float* dst = reinterpret_cast<float*>(out.data());
    if constexpr (std::endian::native == std::endian::little) {
        // Straight into the array; a short read leaves zeros (the trailer check then fails).
        r.BaseStream().Read(dst, int64_t(vertices * per * 4));
        return;
    }
    std::vector<uint8_t> bytes = r.ReadBytes(vertices * per * 4);
    // Counts only whole floats that really arrived; the rest of the array stays zero.
    const size_t n = std::min(vertices * per, bytes.size() / 4);
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                        uint32_t(bytes[4 * i + 3]) << 24;
        std::memcpy(dst + i, &bits, 4);
    }
}

glm::vec4 ColourOf(const Mesh& mesh, size_t i) {
    engine::Color c = mesh.ColorAt(i);
    return {c.r, c.g, c.b, c.a};
}

glm::vec4 MaterialColour(const engine::render::Material* m) {
    // White leaves the vertex colours as they are when BakeMesh multiplies by the tint.
    if (!m) return glm::vec4(1);
    engine::Color c = m->MainColor();
    return {c.r, c.g, c.b, c.a};
}

}  // namespace

// ---- filter settings ----

void VertexFilterSettings::Describe(engine::Fields<VertexFilterSettings>& f) {
    f.Field("hueMin", &VertexFilterSettings::hueMin);
    f.Field("hueMax", &VertexFilterSettings::hueMax);
    f.Field("satMin", &VertexFilterSettings::satMin);
    f.Field("satMax", &VertexFilterSettings::satMax);
    f.Field("valMin", &VertexFilterSettings::valMin);
    f.Field("valMax", &VertexFilterSettings::valMax);
    f.Field("hueMul", &VertexFilterSettings::hueMul);
    f.Field("hueAdd", &VertexFilterSettings::hueAdd);
    f.Field("satMul", &VertexFilterSettings::satMul);
    f.Field("satAdd", &VertexFilterSettings::satAdd);
    f.Field("valMul", &VertexFilterSettings::valMul);
    f.Field("valAdd", &VertexFilterSettings::valAdd);
}

// Both ends of each range count as inside. Hue isn't wrapped here, so a box with hueMin above
// hueMax matches nothing. With the default box, hue 0.2, saturation 0.8 and value 0.5 match, while
// hue 0.25 is just past 0.249.
bool VertexFilterSettings::Matches(float hue, float sat, float val) const {
    return hueMin <= hue && hue <= hueMax && satMin <= sat && sat <= satMax && valMin <= val && val <= valMax;
}

void VertexFilterSettings::ApplyHSV(float& hue, float& sat, float& val) const {
    float h = hue * hueMul + hueAdd;
    // Hue is a circle, so only its fraction is kept: 1.2 becomes 0.2 and -0.1 becomes 0.9.
    // Saturation and value below are not limited.
    hue = std::clamp(h - std::floor(h), 0.0f, 1.0f);
    sat = sat * satMul + satAdd;
    val = val * valMul + valAdd;
}

// Works on its own copies of the three values and doesn't ask Matches first, so the caller decides
// whether the filter applies. Alpha comes out as 1.
glm::vec4 VertexFilterSettings::ApplyModifier(float hue, float sat, float val) const {
    ApplyHSV(hue, sat, val);
    engine::Color c = engine::Color::HSVToRGB(hue, sat, val, 1);
    return {c.r, c.g, c.b, 1};
}

std::string VertexFilterSettings::FilterName(const std::string& assetName) {
    constexpr std::string_view suffix = "Filter";
    if (engine::EndsWith(assetName, suffix)) return assetName.substr(0, assetName.size() - suffix.size());
    return assetName;
}

// ---- baked mesh records ----

uint16_t VertexFilteredMeshInfo::GetChannels() const {
    // The second set is tested first because its value already holds the first set's bit. A record
    // with both sets, normals and uvs gives 258 + 4 + 16 = 278.
    uint16_t c = !colors2.empty() ? VertexChannels::Colors2 : !colors.empty() ? VertexChannels::Colors : 0;
    if (!normals.empty()) c |= VertexChannels::Normals;
    if (!uvs.empty()) c |= VertexChannels::UVs;
    return c;
}

void VertexFilteredMeshInfo::Clear() { *this = VertexFilteredMeshInfo{}; }

// Overwrites a mesh that may already hold other data, so every array is replaced or cleared:
// leftovers could have a different vertex count. A record without a name leaves the mesh's name
// alone.
void VertexFilteredMeshInfo::Apply(Mesh& mesh, bool markNoLongerReadable) const {
    if (!name.empty()) mesh.name = name;
    mesh.vertices = positions;
    // The float colours are emptied so that the byte colours are the mesh's only first colour set.
    mesh.colors.clear();
    mesh.colors32 = colors;
    for (auto& channel : mesh.uv) channel.clear();
    mesh.colors2.resize(colors2.size());
    for (size_t i = 0; i < colors2.size(); ++i) mesh.colors2[i] = NightColour(colors2[i]);
    mesh.normals = normals;
    if (!uvs.empty()) mesh.uv[0] = uvs;
    mesh.subMeshes.clear();
    mesh.SetTriangles(std::vector<uint32_t>(indicies.begin(), indicies.end()), 0);
    // Needs the new positions in place, since the bounds are worked out from them.
    mesh.RecalculateBounds();
    mesh.MarkChanged();
    if (markNoLongerReadable) mesh.MarkNoLongerReadable();
}

// The mesh is new, so nothing has to be cleared as in Apply. Only the indices are still copied,
// because they change from signed to unsigned.
std::shared_ptr<Mesh> VertexFilteredMeshInfo::TakeMesh(bool markNoLongerReadable) {
    auto mesh = std::make_shared<Mesh>(name);
    mesh->vertices = std::move(positions);
    mesh->colors32 = std::move(colors);
    // The night alpha is dropped in place, before the move, which gives the same colours as Apply.
    for (Color32& c : colors2) c = NightColour(c);
    mesh->colors2 = std::move(colors2);
    mesh->normals = std::move(normals);
    mesh->uv[0] = std::move(uvs);
    mesh->SetTriangles(std::vector<uint32_t>(indicies.begin(), indicies.end()), 0);
    mesh->RecalculateBounds();
    mesh->MarkChanged();
    if (markNoLongerReadable) mesh->MarkNoLongerReadable();
    Clear();
    return mesh;
}

std::shared_ptr<Mesh> VertexFilteredMeshInfo::ToMesh(bool markNoLongerReadable) const {
    auto mesh = std::make_shared<Mesh>(name);
    Apply(*mesh, markNoLongerReadable);
    return mesh;
}

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// A record's arrays are laid out in memory first and handed to the stream in one write: the same
// little-endian bytes as writing value by value, without a stream call for every value.
class ByteBlock {
public:
    // The block never grows, so the size given here must cover everything written later; Write
    // adds it up beforehand.
    explicit ByteBlock(size_t size) : bytes(size) {}
    void U16(uint16_t v) {
        bytes[at++] = static_cast<uint8_t>(v);
        bytes[at++] = static_cast<uint8_t>(v >> 8);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(v >> (8 * i));
    }
    // 32-bit values (integers or floats) as they lie in memory, little-endian.
    template <class V>
    void Values(const std::vector<V>& values) {
        static_assert(sizeof(V) % 4 == 0 && std::is_trivially_copyable_v<V>);
        if constexpr (kLittleEndian) {
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!values.empty()) std::memcpy(bytes.data() + at, values.data(), values.size() * sizeof(V));
            at += values.size() * sizeof(V);
        } else {
            for (const V& v : values) {
                // On a big-endian machine each value is split into 32-bit words, and U32 puts
                // their bytes in file order.
                uint32_t words[sizeof(V) / 4];
                std::memcpy(words, &v, sizeof(V));
                for (uint32_t w : words) U32(w);
            }
        }
    }
    // A colour set of `count` entries (white past its end) with the given alpha.
    void Colours(const std::vector<Color32>& set, size_t count, uint8_t alpha) {
        for (size_t i = 0; i < count; ++i) {
            const Color32 c = i < set.size() ? set[i] : Color32{};
            bytes[at++] = c.r;
            bytes[at++] = c.g;
            bytes[at++] = c.b;
            bytes[at++] = alpha;
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

}  // namespace

// Must agree with the layout in Write, since Read uses it to check that the stream is long enough.
// Six indices and four vertices with colours and normals take 2 * 6 + (12 + 8 + 12) * 4 = 140
// bytes.
size_t VertexFilteredMeshInfo::ArrayBytes(size_t indices, size_t vertices, uint16_t channels) {
    size_t perVertex = 12;
    if (channels & VertexChannels::Colors) perVertex += 8;  // both colour sets
    if (channels & VertexChannels::Normals) perVertex += 12;
    if (channels & VertexChannels::UVs) perVertex += 8;
    return 2 * indices + perVertex * vertices;
}

bool VertexFilteredMeshInfo::ColourChannelsWhole(uint16_t channels) {
    // 0 and 258 pass; 256 alone fails, as it has a colour bit without the first set's bit.
    return !(channels & VertexChannels::kAnyColors) || (channels & VertexChannels::Colors);
}

void VertexFilteredMeshInfo::RefuseEarlierFormats(uint32_t magic) {
    // Any other unknown mark passes without an exception, and Read then reports it as plain
    // damage.
    if (magic == kOldMagic || magic == kOlderMagic)
        throw std::runtime_error("Old format mesh bake! Change your cache version!");
}

void VertexFilteredMeshInfo::Write(engine::BinaryWriter& w, const engine::render::Bounds* bounds) const {
    w.WriteU32(kMagic);
    w.WriteString(name);
    const uint16_t channels = GetChannels();
    const bool withNormals = channels & VertexChannels::Normals, withUvs = channels & VertexChannels::UVs;
    const size_t n = positions.size();
    // Counts from the index count up to the trailer, leaving out the mark and the name. Six
    // indices and four vertices with colours and normals give 34 + 12 + 48 + 32 + 48 = 174. Read
    // sizes normals and uvs by the vertex count, so those arrays need one entry per position.
    const size_t length = kCountsBytes + 2 * indicies.size() + 12 * n + (channels & VertexChannels::Colors ? 8 * n : 0) +
                          (withNormals ? 12 * normals.size() : 0) + (withUvs ? 8 * uvs.size() : 0);
    engine::render::Bounds own;
    if (!bounds) {
        // A throwaway mesh works out the bounds the same way Apply and TakeMesh do, from the
        // positions alone.
        Mesh mesh;
        mesh.vertices = positions;
        mesh.RecalculateBounds();
        own = mesh.GetBounds();
        bounds = &own;
    }
    // The 4 extra bytes hold the trailer, which isn't part of the length it stores.
    ByteBlock block(length + 4);
    block.U32(static_cast<uint32_t>(static_cast<int32_t>(indicies.size())));
    block.U32(static_cast<uint32_t>(static_cast<int32_t>(n)));
    block.U16(channels);
    block.Values(std::vector<glm::vec3>{bounds->center, bounds->extents});
    for (int32_t i : indicies) block.U16(static_cast<uint16_t>(i));  // every index fits: kMaxVertices
    block.Values(positions);
    if (channels & VertexChannels::Colors) {
        // As a baked mesh holds them: the day set opaque, the night set with no alpha.
        block.Colours(colors, n, 255);
        // A record with only the first set writes it twice, so a reader that sees the colour bit
        // can rely on finding two sets.
        block.Colours(colors2.empty() ? colors : colors2, n, 0);
    }
    if (withNormals) block.Values(normals);
    if (withUvs) block.Values(uvs);
    // For a length of 174 (0xAE) the trailer is 0x5A17C347. Read works out the same number from
    // the distance it has travelled.
    block.U32(static_cast<uint32_t>(length) ^ kTrailerMask);
    w.WriteBytes(block.Bytes().data(), block.Bytes().size());
}

// Checks run from cheap to costly: mark, counts, bytes left, then the arrays, the trailer and the
// index range. The record's contents are meant for use only after a true result.
bool VertexFilteredMeshInfo::Read(engine::BinaryReader& r) {
    Clear();
    engine::Stream& s = r.BaseStream();
    uint32_t magic = r.ReadU32();
    if (!r.ok()) return false;
    if (magic != kMagic) {
        RefuseEarlierFormats(magic);
        return false;
    }
    name = r.ReadString();
    // The start of the counts, from which both the remaining bytes and the trailer's length are
    // measured; Write's length starts at the same place.
    const int64_t b = s.Position();
    const int32_t c = r.ReadI32();
    const int32_t d = r.ReadI32();
    const uint16_t channels = r.ReadU16();
    // Here c is the index count and d the vertex count. Zero is refused as well as negative or
    // excessive counts, so an empty record can be written but not read back.
    if (!r.ok() || c <= 0 || d <= 0 || d > kMaxVertices || c > kMaxIndices || !ColourChannelsWhole(channels))
        return false;
    // 64-bit arithmetic: a damaged count must not wrap the check and allocate.
    if (s.Length() - b - int64_t(kCountsBytes) - 4 < int64_t(ArrayBytes(size_t(c), size_t(d), channels))) return false;
    // The mesh's bounds: a mesh made from the record works them out again.
    if (r.ReadBytes(24).size() != 24) return false;

    std::vector<uint8_t> bytes = r.ReadBytes(2 * size_t(c));
    indicies.assign(size_t(c), 0);
    // Two bytes, low one first: 0x2C, 0x01 gives 44 + 256 = 300. Indices missing after a short
    // read stay 0.
    for (size_t i = 0; 2 * i + 1 < bytes.size(); ++i) indicies[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    ReadFloats(r, positions, size_t(d));
    // Reads one set of four bytes a vertex, reusing the index buffer. Entries that didn't arrive
    // stay opaque black.
    auto readColours = [&](std::vector<Color32>& set) {
        bytes = r.ReadBytes(4 * size_t(d));
        set.assign(size_t(d), Color32{0, 0, 0, 255});
        for (size_t i = 0; 4 * i + 3 < bytes.size(); ++i)
            set[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
    };
    if (channels & VertexChannels::Colors) {
        readColours(colors);
        readColours(colors2);
    }
    if (channels & VertexChannels::Normals) ReadFloats(r, normals, size_t(d));
    if (channels & VertexChannels::UVs) ReadFloats(r, uvs, size_t(d));
    // Taken before the trailer is read, as the trailer's own 4 bytes don't count towards the
    // length.
    const int64_t length = s.Position() - b;
    uint32_t trailer = r.ReadU32();
    // An array that came up short moves the stream less far, so the length no longer fits the
    // trailer and the partly filled record is thrown away.
    if (!r.ok() || trailer != (static_cast<uint32_t>(length) ^ kTrailerMask)) {
        Clear();
        return false;
    }
    for (int32_t i : indicies)
        if (i < 0 || i >= d) {
            Clear();
            return false;  // an index past the vertices would read out of bounds when drawn
        }
    return true;
}

std::shared_ptr<Mesh> VertexFilteredMeshInfo::ReadMesh(engine::BinaryReader& r, bool markNoLongerReadable) {
    auto* span = dynamic_cast<engine::SpanStream*>(&r.BaseStream());
    // The direct path needs the whole record in memory and a little-endian machine; otherwise the
    // record is read value by value and its arrays are moved into the mesh.
    if (!span || std::endian::native != std::endian::little) {
        VertexFilteredMeshInfo record;
        return record.Read(r) ? record.TakeMesh(markNoLongerReadable) : nullptr;
    }
    // In memory: every array goes from the record's bytes to the mesh's once.
    const uint8_t* at = span->Take(0);
    if (!at) return nullptr;
    BakedMeshReader reader(at, size_t(span->Length() - span->Position()));
    auto mesh = reader.ReadMesh(markNoLongerReadable);
    // The reader counts from the span's current position, so its own position is the distance to
    // skip. After success the stream stands behind the record, ready for the next one; after
    // damage this step is left out.
    if (mesh) span->Seek(reader.Position(), engine::SeekOrigin::Current);
    return mesh;
}

// ---- filters ----

void VertexFilter::LoadFilters() {
    if (!rulesLoaded) {
        // Set before loading, so a failed load is logged once and not tried again until Reset.
        rulesLoaded = true;
        std::string error;
        rules = GenerationRules::FromResource(kRulesPath, "", &error);
        if (!rules) engine::LogError("colour filter rules \"" + std::string(kRulesPath) + "\": " + error);
    }
    if (!filtersLoaded) {
        filtersLoaded = true;
        for (auto& settings : engine::Resources::LoadAll<VertexFilterSettings>(kFolder)) {
            std::string name = VertexFilterSettings::FilterName(settings->Name());
            // The first filter with a name wins, since emplace doesn't replace an existing entry.
            if (!filters.emplace(name, settings).second)
                engine::LogError("colour filter \"" + name + "\" is defined twice in " + kFolder + " (" +
                                 settings->Path() + " is ignored)");
        }
    }
}

int32_t VertexFilter::GetFlags(const std::vector<std::string>& stateLabels) {
    LoadFilters();
    // Without rules the state is 0, for which BakeMesh runs no filters.
    return rules ? rules->GetLogicState(stateLabels) : 0;
}

void VertexFilter::ApplyColorFilters(const std::string& meshName, int32_t state, std::vector<glm::vec4>* colours,
                                     const std::vector<glm::vec3>* normals) {
    if (!colours) return;
    LoadFilters();
    if (!rules) return;
    // A mesh loaded from a file carries its file name ("Road_Strip.mesh.json"): its rule is
    // the part before the first dot.
    std::string axiom = meshName;
    // The full name is tried first, so a rule whose name contains a dot still wins over the
    // shortened one.
    if (!rules->TryGetRule(axiom)) axiom = axiom.substr(0, axiom.find('.'));
    // Meshes without a rule of their own share the "Default" rule; if that is missing too, the
    // colours stay untouched.
    if (axiom.empty() || !rules->TryGetRule(axiom)) axiom = "Default";
    if (!rules->TryGetRule(axiom)) return;

    std::vector<const VertexFilterSettings*> list;
    // Bit i belongs to list[i]. When it is set, a colour changed by that filter goes on to the
    // later ones instead of stopping there.
    uint32_t chain = 0;
    bool snow = false;
    SequenceProducer producer(rules, axiom, nullptr, state);
    // Stops after 256 symbols, so a rule that keeps producing can't hang the pass.
    for (int guard = 0; guard < 256; ++guard) {
        const std::string* symbol = producer.GetNextSymbol();
        if (!symbol) break;
        std::string_view name = *symbol;
        if (name == "Snow") {
            snow = true;
            continue;
        }
        if (!name.empty() && name[0] == '+') {
            // The mask has 32 bits and a shift past them is undefined, so later filters can't be
            // chained.
            if (list.size() < 32) chain |= 1u << list.size();
            name.remove_prefix(1);
        }
        auto found = filters.find(std::string(name));
        // A symbol that names no loaded filter is passed over.
        if (found != filters.end()) list.push_back(found->second.get());
    }
    // "Snow" alone changes nothing: the pass ends here unless at least one real filter was found.
    if (list.empty() || colours->empty()) return;
    // Snow needs one normal per colour. Without them the filters still run.
    if (!normals || normals->size() != colours->size()) snow = false;

    for (size_t v = 0; v < colours->size(); ++v) {
        glm::vec4& c = (*colours)[v];
        float h = 0, s = 0, val = 0;
        engine::Color::RGBToHSV(engine::Color(c.x, c.y, c.z, c.w), h, s, val);
        // With filters A, B and C where only A has a '+', a colour in A's box is changed by A,
        // then tested against B with its new values. If B matches, its clear bit ends the loop and
        // C is never tried. A filter that doesn't match never stops the search.
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i]->Matches(h, s, val)) continue;
            list[i]->ApplyHSV(h, s, val);
            if (i >= 32 || !(chain & (1u << i))) break;
        }
        engine::Color rgb = engine::Color::HSVToRGB(h, s, val, 1);
        // Written for every vertex, matched or not, so the incoming alpha is always replaced by 1.
        c = {rgb.r, rgb.g, rgb.b, 1};
        // For a unit normal, y above 0.5 means less than 60 degrees from straight up.
        if (snow && (*normals)[v].y > 0.5f) {
            // The brightness is averaged in linear space, then raised by half. Black turns into a
            // faint blue (0, 0, 0.2); white reaches 1.5, which stays above 1 until ToByte limits
            // it.
            float g = ToGamma((ToLinear(c.x) + ToLinear(c.y) + ToLinear(c.z)) / 3) * 1.5f;
            c = {g, g, 0.8f * g + 0.2f, 1};
        }
    }
}

void VertexFilter::RebakeMesh(engine::render::MeshFilter& filter, int32_t state) {
    LoadFilters();
    if (!filter.mesh) return;
    // The state is part of the key: a mesh recoloured for one theme is not reused for another.
    const std::string key = filter.mesh->name + "_rebake_" + std::to_string(state);
    // A copy already made is reused without looking at whether the source can be read. Meshes are
    // told apart by name, so two with the same name and state share one copy.
    if (auto found = rebakedMeshes.find(key); found != rebakedMeshes.end()) {
        filter.mesh = found->second;
        return;
    }
    const Mesh& source = *filter.mesh;
    if (!source.IsReadable()) {
        engine::LogWarning("mesh \"" + source.name + "\" is not readable: it keeps its colours");
        return;
    }
    std::vector<glm::vec4> colours(source.VertexCount());
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = ColourOf(source, i);
    // Unlike BakeMesh, this uses the mesh's own normals, so snow follows the mesh's up direction
    // and not that of its placement.
    ApplyColorFilters(source.name, state, &colours, source.normals.empty() ? nullptr : &source.normals);
    auto mesh = std::make_shared<Mesh>(key);
    mesh->vertices = source.vertices;
    mesh->normals = source.normals;
    mesh->uv = source.uv;
    mesh->colors2 = source.colors2;
    // Stored as floats, so values above 1 from the snow step are kept.
    mesh->colors.resize(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) mesh->colors[i] = {colours[i].x, colours[i].y, colours[i].z, colours[i].w};
    mesh->subMeshes = source.subMeshes;
    mesh->indexFormat = source.indexFormat;
    mesh->RecalculateBounds();
    mesh->MarkChanged();
    rebakedMeshes[key] = mesh;
    // Done last because source refers to the mesh held here, and replacing it may free that mesh.
    filter.mesh = mesh;
}

// Counts first, then fills arrays of the final size, one instance after another. Each colour goes
// through tint, then filters, then light, so the filter boxes are compared with unlit colours.
std::optional<VertexFilteredMeshInfo> VertexFilter::BakeMesh(const std::vector<BakeInstance>& instances,
                                                             const std::vector<BakeSource>& sources,
                                                             uint16_t channels, int32_t state1, int32_t state2,
                                                             const LightBakeParams* params1,
                                                             const LightBakeParams* params2) {
    LoadFilters();
    size_t vertexCount = 0, indexCount = 0;
    for (const BakeInstance& inst : instances) {
        // The filling loop below skips the same null meshes; if the two differed, the offsets
        // would no longer fit the arrays.
        if (!inst.mesh) continue;
        vertexCount += inst.mesh->VertexCount();
        for (const auto& sub : inst.mesh->subMeshes)
            if (sub.topology == engine::render::Topology::Triangles) indexCount += sub.indices.size();
    }
    // Keeps every index within the 16 bits that Write gives it: the highest possible is 64999.
    // Refused bakes aren't counted in bakeCount.
    if (vertexCount > kMaxVertices) return std::nullopt;
    ++bakeCount;

    const bool outNormals = channels & VertexChannels::Normals;
    const bool outColours = channels & VertexChannels::kAnyColors;
    const bool outUvs = channels & VertexChannels::UVs;

    std::vector<glm::vec3> positions(vertexCount);
    // An unwanted channel stays an empty array, which is how GetChannels knows it is absent.
    std::vector<glm::vec3> normals(outNormals ? vertexCount : 0);
    std::vector<glm::vec4> set1(outColours ? vertexCount : 0), set2(outColours ? vertexCount : 0);
    std::vector<glm::vec2> uvs(outUvs ? vertexCount : 0);
    std::vector<int32_t> indices;
    indices.reserve(indexCount);

    // Per-instance scratch, reused.
    std::vector<glm::vec3> instNormals;
    std::vector<glm::vec4> c1, c2;
    // The place of the current instance's first vertex in the combined arrays.
    size_t o = 0;
    for (const BakeInstance& inst : instances) {
        if (!inst.mesh) continue;
        const Mesh& mesh = *inst.mesh;
        const size_t n = mesh.VertexCount();
        const glm::mat4& m = inst.transform;
        // The 3x3 part leaves out the translation, which must not move a direction.
        const glm::mat3 m3(m);
        // An index outside the list gives no source: the instance is then neither tinted nor lit,
        // and its uvs stay as they are.
        const BakeSource* source =
            inst.source >= 0 && size_t(inst.source) < sources.size() ? &sources[size_t(inst.source)] : nullptr;
        const engine::render::Material* material = source ? source->material.get() : nullptr;

        for (size_t i = 0; i < n; ++i) positions[o + i] = glm::vec3(m * glm::vec4(mesh.vertices[i], 1));

        const bool hasNormals = mesh.normals.size() == n;
        instNormals.assign(hasNormals ? n : 0, glm::vec3(0));
        for (size_t i = 0; i < instNormals.size(); ++i) {
            glm::vec3 t = m3 * mesh.normals[i];
            float len = glm::length(t);
            // A normal that collapses to almost nothing becomes zero, which avoids dividing by a
            // length near zero.
            instNormals[i] = len > 0.00001f ? t / len : glm::vec3(0);
        }
        if (outNormals) {
            for (size_t i = 0; i < n; ++i) normals[o + i] = hasNormals ? instNormals[i] : glm::vec3(0, 1, 0);
        }
        // Light depends on params1; params2 given alone lights neither set.
        const bool lit = source && source->light && params1;
        if (!hasNormals && (outNormals || lit) && n > 0)
            engine::LogWarning("bake: mesh \"" + mesh.name + "\" has no normals; baked unlit");

        if (outUvs) {
            const bool hasUv = mesh.uv[0].size() == n;
            glm::vec2 offset{0}, scale{1};
            if (source && source->offsetUVs && material) {
                if (const auto* tex = material->GetTexture("_MainTex")) {
                    offset = tex->offset;
                    scale = tex->scale;
                }
            }
            for (size_t i = 0; i < n; ++i) {
                glm::vec2 uv = hasUv ? mesh.uv[0][i] : glm::vec2(0);
                // Moves the texture's tiling into the uvs: offset 0.5 and scale 0.25 turn 1 into
                // 0.75. Without a texture the defaults of 0 and 1 change nothing.
                if (source && source->offsetUVs) uv = offset + scale * uv;
                uvs[o + i] = uv;
            }
        }

        if (outColours) {
            // Colours count only with one entry per vertex; otherwise the mesh starts white.
            const bool hasColours = mesh.colors.size() == n || mesh.colors32.size() == n;
            c1.resize(n);
            for (size_t i = 0; i < n; ++i) c1[i] = hasColours ? ColourOf(mesh, i) : glm::vec4(1);
            if (source && source->tint) {
                glm::vec4 tint = MaterialColour(material);
                for (auto& c : c1) c *= tint;
            }
            // Copied after the tint and before the filters, so both sets start from the same
            // colours and differ only by state and light.
            c2 = c1;
            const std::vector<glm::vec3>* normalsArg = hasNormals ? &instNormals : nullptr;
            if (state1 > 0) ApplyColorFilters(mesh.name, state1, &c1, normalsArg);
            if (state2 > 0) ApplyColorFilters(mesh.name, state2, &c2, normalsArg);
            if (lit && hasNormals) {
                // The model of params1 decides for both sets. Without params2 the second set stays
                // tinted and filtered but unlit.
                if (params1->lightingModel == LightBakeParams::LightingModel::Gooch) {
                    for (size_t i = 0; i < n; ++i) {
                        c1[i] = params1->CalcGoochLighting(c1[i], instNormals[i]);
                        if (params2) c2[i] = params2->CalcGoochLighting(c2[i], instNormals[i]);
                    }
                } else {
                    for (size_t i = 0; i < n; ++i) {
                        c1[i] *= params1->CalcLighting(instNormals[i]);
                        if (params2) c2[i] *= params2->CalcLighting(instNormals[i]);
                    }
                }
            }
            std::copy(c1.begin(), c1.end(), set1.begin() + long(o));
            std::copy(c2.begin(), c2.end(), set2.begin() + long(o));
        }

        // A negative determinant means the placement mirrors the mesh, which turns its triangles
        // inside out. Swapping two corners, (0, 1, 2) to (0, 2, 1), makes them face outwards
        // again.
        const bool mirrored = glm::determinant(m) < 0;
        for (const auto& sub : mesh.subMeshes) {
            if (sub.topology != engine::render::Topology::Triangles) continue;
            const size_t start = indices.size();
            // Shifts the index to the instance's own vertices: after a first mesh of 24 vertices,
            // index 3 becomes 27. All triangle submeshes run together into one list.
            for (uint32_t index : sub.indices) indices.push_back(static_cast<int32_t>(index + o));
            if (mirrored)
                for (size_t t = start; t + 2 < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
        }
        o += n;
    }

    // The name is left empty, so it is up to the caller to set one.
    VertexFilteredMeshInfo record;
    record.positions = std::move(positions);
    record.normals = std::move(normals);
    record.indicies = std::move(indices);
    record.uvs = std::move(uvs);
    if (outColours) {
        record.colors.resize(vertexCount);
        record.colors2.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i) {
            record.colors[i] = ToColor32(set1[i]);
            record.colors2[i] = ToColor32(set2[i]);
        }
    }
    return record;
}

std::vector<std::optional<VertexFilteredMeshInfo>> VertexFilter::BakeMeshParts(
    const std::vector<BakeInstance>& instances, const std::vector<BakeSource>& sources, uint16_t channels,
    int32_t state1, int32_t state2, const LightBakeParams* params1, const LightBakeParams* params2,
    std::vector<size_t>* tooLarge) {
    std::vector<std::optional<VertexFilteredMeshInfo>> parts;
    if (instances.empty()) {
        // The single part holds no record, so callers must test it before use.
        parts.emplace_back();
        return parts;
    }
    // Split [begin, end) until each part fits.
    struct Range {
        // Positions in the instance list, with end not included.
        size_t begin, end;
    };
    std::vector<Range> todo{{0, instances.size()}};
    while (!todo.empty()) {
        Range r = todo.back();
        todo.pop_back();
        size_t vertices = 0;
        for (size_t i = r.begin; i < r.end; ++i) vertices += instances[i].mesh ? instances[i].mesh->VertexCount() : 0;
        // A range of one instance can't be halved, so it falls through to the check below.
        if (vertices > kMaxVertices && r.end - r.begin > 1) {
            // Four meshes of 30000 vertices make 120000, over 65000, so they split into two parts
            // of 60000. Splitting goes by instance count, not by vertices.
            size_t mid = r.begin + (r.end - r.begin) / 2;
            todo.push_back({mid, r.end});  // the first half comes out first
            todo.push_back({r.begin, mid});
            continue;
        }
        if (vertices > kMaxVertices) {
            engine::LogWarning("bake: mesh \"" + instances[r.begin].mesh->name + "\" has " + std::to_string(vertices) +
                               " vertices, over the limit of one baked mesh; it is shown unbaked");
            // The index refers to the caller's instance list, not to a part.
            if (tooLarge) tooLarge->push_back(r.begin);
            continue;
        }
        std::vector<BakeInstance> part(instances.begin() + long(r.begin), instances.begin() + long(r.end));
        // The range is already known to fit, so the limit in BakeMesh doesn't turn it away.
        parts.push_back(BakeMesh(part, sources, channels, state1, state2, params1, params2));
    }
    // If every instance was too large, the result still has one empty part, as for an empty list.
    if (parts.empty()) parts.emplace_back();
    return parts;
}

void VertexFilter::Reset() {
    rules.reset();
    // Must be emptied along with the flags: the next load would otherwise report each filter left
    // here as a duplicate and keep the old one.
    filters.clear();
    rebakedMeshes.clear();
    filtersLoaded = rulesLoaded = false;
    bakeCount = 0;
}

}  // namespace vg
