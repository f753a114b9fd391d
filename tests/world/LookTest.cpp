// The world's look: colour filters, the vertex bake, the per-theme baked-mesh cache file and the
// section bake of the packaged road under its themes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "core/FileCache.h"
#include "data/ThemeInfo.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/device/Device.h"
#include "engine/io/MappedFile.h"
#include "engine/io/Stream.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "data/GruvelThemeInfo.h"
#include "engine/physics/Colliders.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"
#include "run/GameManager.h"
#include "core/Global.h"
#include "engine/core/Log.h"
#include "world/look/BakedMeshReader.h"
#include "world/look/SectionBake.h"
#include "world/look/MapDiorama.h"
#include "world/look/PropBakes.h"
#include "world/look/CubemapResource.h"
#include "world/look/SkyboxRenderer.h"
#include "world/look/ThemeObjects.h"
#include "world/look/VertexBakeConfig.h"
#include "world/look/VertexFilter.h"

namespace {

using engine::render::Color32;
using engine::render::Mesh;
using vg::BakeInstance;
using vg::BakeSource;
using vg::VertexBakeConfig;
using vg::VertexChannels;
using vg::VertexFilter;
using vg::VertexFilteredMeshInfo;

// A flat grid of quads facing up, `n` x `n` vertices, all of one colour.
std::shared_ptr<Mesh> Grid(const std::string& name, int n, engine::Color colour) {
    // Vertices go down row by row on the plane y = 0, one unit apart, so the vertex at (x, z) has
    // index z * n + x. Grid("A", 3, ...) gives 9 vertices and 4 cells of two triangles each, 24
    // indices; the bake tests count on these numbers.
    auto mesh = std::make_shared<Mesh>(name);
    std::vector<uint32_t> indices;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            mesh->vertices.push_back({float(x), 0, float(z)});
            mesh->normals.push_back({0, 1, 0});
            mesh->colors.push_back(colour);
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            // `a` is the cell's corner nearest the origin. With n = 3 the first cell gives 0, 3, 1
            // and 1, 3, 4: from corner 0 the edges run along +z and then +x, whose cross product
            // points up, in agreement with the normals set above.
            uint32_t a = uint32_t(z * n + x);
            indices.insert(indices.end(), {a, a + uint32_t(n), a + 1, a + 1, a + uint32_t(n), a + uint32_t(n) + 1});
        }
    mesh->SetTriangles(indices);
    mesh->indexFormat = engine::render::IndexFormat::UInt32;
    // Bounds are worked out from the vertices, so this has to follow the loops; whoever moves the
    // vertices afterwards, as the one-argument Box below does, must call it again.
    mesh->RecalculateBounds();
    return mesh;
}

// Positions and indices are there in every record made here; the flags choose the rest. The
// colours carry alphas such as 40 and 4, which the file format replaces with 255 and 0, so a test
// can tell a written value from a source value. The name has five letters, and tests that poke at
// byte offsets rely on that length.
VertexFilteredMeshInfo Triangle(bool colours, bool normals, bool uvs) {
    VertexFilteredMeshInfo r;
    r.name = "Tri_0";
    r.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    r.indicies = {0, 2, 1};
    if (colours) {
        r.colors = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
        r.colors2 = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    }
    if (normals) r.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    if (uvs) r.uvs = {{0, 0}, {1, 0}, {0, 1}};
    return r;
}

// Serialises through the record's own Write, so comparing two results compares what would reach
// the cache file, not the fields in memory. Differences that Write irons out, such as the alpha of
// a colour, do not show here.
std::vector<uint8_t> Bytes(const VertexFilteredMeshInfo& r) {
    engine::MemoryStream s;
    engine::BinaryWriter w(s);
    r.Write(w);
    return s.ToVector();
}

// Installs a rule text and a set of filters in place of the packaged ones.
void UseFilters(const std::string& rules, std::map<std::string, vg::VertexFilterSettings> filters) {
    // The packaged rules and filters are loaded first and replaced afterwards, so the test's own
    // set is what stands when this returns. The fixture's Reset clears it again, because these are
    // statics shared by all tests in the process.
    VertexFilter::LoadFilters();
    std::string error;
    VertexFilter::rules = vg::GenerationRules::Parse(rules, error);
    // A failed ASSERT returns from this helper only. With a rule text that does not parse, the
    // filters below are not replaced and the calling test runs on with the failure recorded.
    ASSERT_TRUE(VertexFilter::rules) << error;
    VertexFilter::filters.clear();
    for (auto& [name, f] : filters) VertexFilter::filters[name] = std::make_shared<vg::VertexFilterSettings>(f);
}

// The box covers the given hues with saturation and value both from 0.5 to 1. Pure red (hue 0,
// saturation 1, value 1) lies inside Box(0, 0.1f, ...), while a grey has saturation 0 and lies
// outside whatever the hue. `hueAdd` and `valMul` are what a match does to the colour.
vg::VertexFilterSettings Box(float hMin, float hMax, float hueAdd, float valMul = 1) {
    vg::VertexFilterSettings f;
    f.hueMin = hMin, f.hueMax = hMax, f.satMin = 0.5f, f.satMax = 1, f.valMin = 0.5f, f.valMax = 1;
    f.hueAdd = hueAdd;
    f.valMul = valMul;
    return f;
}

// Filters, the current theme and the world builder's state are statics, so each test starts and
// ends with them reset and may not rely on what another left behind. The engine world is made on
// the first call of World(), which is why many tests call it just for its effect.
class Look : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ResetWorldState();
        VertexFilter::Reset();
    }
    void TearDown() override {
        // The world goes first: objects may still write to shared state while they are destroyed,
        // and the resets that follow wipe that away. In the other order such a write would leak
        // into the next test.
        world.reset();
        VertexFilter::Reset();
        worldtest::ResetWorldState();
        vg::ThemeInfo::ResetCurrent();
    }
    engine::testing::World& World() {
        // Later calls return the same world, so objects made through separate calls live together
        // and are stepped together.
        if (!world) world = std::make_unique<engine::testing::World>();
        return *world;
    }
    std::unique_ptr<engine::testing::World> world;
};

}  // namespace

TEST_F(Look, FiltersMatchChainAndSnowAsWritten) {
    World();
    // Red into the box of the first filter: turned to hue 0.5 (cyan).
    UseFilters("Default\nA\n\nChainAB\n+A B\n\nPlainAB\nA B\n\nSnowOnly\nSnow\n\nSnowy\nGrey Snow\n",
               {{"A", Box(0, 0.1f, 0.5f)}, {"B", Box(0.4f, 0.6f, 0, 0.5f)}, {"Grey", Box(0.9f, 0.95f, 0)}});
    // The alpha of 0.3 is there to be lost: it lets the test see that a match sets alpha to 1 and
    // does not merely keep what it was given.
    std::vector<glm::vec4> c{{1, 0, 0, 0.3f}};
    // "AnyMesh" heads no block in the rule text, so the "Default" block applies. Its filter A
    // takes hues 0 to 0.1 and adds 0.5, which turns (1, 0, 0) into (0, 1, 1).
    VertexFilter::ApplyColorFilters("AnyMesh", 0, &c, nullptr);
    EXPECT_NEAR(c[0].x, 0, 1e-5f);
    EXPECT_NEAR(c[0].y, 1, 1e-5f);
    EXPECT_NEAR(c[0].z, 1, 1e-5f);
    EXPECT_EQ(c[0].w, 1) << "every filtered colour gets alpha 1";

    // "+A B": red matches A, turns cyan, and the chain lets B (which now matches) halve its value.
    c = {{1, 0, 0, 1}};
    VertexFilter::ApplyColorFilters("ChainAB", 0, &c, nullptr);
    // Cyan has value 1 and hue 0.5, inside B's range of 0.4 to 0.6; B multiplies the value by 0.5,
    // so green ends at 0.5. Red itself would not have matched B, so this result needs both steps
    // in this order.
    EXPECT_NEAR(c[0].y, 0.5f, 1e-5f);
    // "A B": A matches and stops the pass.
    c = {{1, 0, 0, 1}};
    VertexFilter::ApplyColorFilters("PlainAB", 0, &c, nullptr);
    // Had the pass gone on to B, green would be 0.5 as in the chained case. The leading "+" is the
    // sole difference between the two filter lines.
    EXPECT_NEAR(c[0].y, 1, 1e-5f);

    // Snow alone changes nothing; with a filter, upward faces turn to snow.
    std::vector<glm::vec3> up{{0, 0.6f, 0.8f}};
    c = {{0.5f, 0.5f, 0.5f, 0.5f}};
    VertexFilter::ApplyColorFilters("SnowOnly", 0, &c, &up);
    // The alpha is part of the check: it stays at 0.5, whereas a colour that any filter has
    // touched would come back with alpha 1.
    EXPECT_EQ(c[0], glm::vec4(0.5f, 0.5f, 0.5f, 0.5f));
    VertexFilter::ApplyColorFilters("Snowy", 0, &c, &up);
    float g = 0.5f * 1.5f;  // grey stays grey through the linear average
    EXPECT_NEAR(c[0].x, g, 1e-4f);
    EXPECT_NEAR(c[0].y, g, 1e-4f);
    // Grey 0.5 becomes 0.75 in red and green, but blue is drawn a fifth of the way to full: 0.8 *
    // 0.75 + 0.2 = 0.8. The snow is therefore slightly blue. The filter "Grey" cannot match this
    // colour, since its box asks for a saturation of at least 0.5.
    EXPECT_NEAR(c[0].z, 0.8f * g + 0.2f, 1e-4f);
    EXPECT_EQ(c[0].w, 1);
}

TEST_F(Look, LightingModelsFollowTheirFormulas) {
    vg::LightBakeParams p;
    p.ambientTop = {0.2f, 0.3f, 0.4f, 1};
    p.ambientBot = {0.5f, 0.25f, 0.1f, 1};
    // Standard, facing down without lights: the ground ambient in gamma space.
    glm::vec4 down = p.CalcLighting({0, -1, 0});
    // `ambientBot` is given in linear space while the lighting result is in gamma space, so the
    // expected colour is converted before the comparison. The top ambient has no share in a normal
    // that points straight down.
    engine::Color expect = engine::Color(0.5f, 0.25f, 0.1f).Gamma();
    EXPECT_NEAR(down.x, expect.r, 1e-5f);
    EXPECT_NEAR(down.y, expect.g, 1e-5f);
    EXPECT_NEAR(down.z, expect.b, 1e-5f);
    // Warm/cool, facing a white light straight above: c x warm x top + c x warm.
    p.Set({0, 1, 0}, {1, 1, 1, 1});
    p.goochWarm = {1, 0.9f, 0.8f, 1};
    glm::vec4 c{0.5f, 0.5f, 0.5f, 1};
    glm::vec4 lit = p.CalcGoochLighting(c, {0, 1, 0});
    // Worked through, red is 0.5 * 1 * 0.2 + 0.5 * 1 = 0.6, green 0.135 + 0.45 = 0.585 and blue
    // 0.16 + 0.4 = 0.56. Alpha is summed by the same formula and reaches 2, so the loop over all
    // four components also pins down that nothing is clamped here.
    glm::vec4 want = c * p.goochWarm * p.ambientTop + c * p.goochWarm;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(lit[i], want[i], 1e-5f);
}

TEST_F(Look, BakeCombinesMirrorsAndRefusesOverTheLimit) {
    World();
    VertexFilter::LoadFilters();
    std::vector<BakeSource> sources(1);
    auto a = Grid("A", 3, engine::Color(0.5f, 0.5f, 0.5f));
    // A scale of -1 on one axis has a negative determinant: it turns each triangle's winding
    // round, so that without a correction the copy would face away from the viewer.
    glm::mat4 mirror = glm::scale(glm::mat4(1), glm::vec3(-1, 1, 1));
    auto record = VertexFilter::BakeMesh({{a.get(), glm::mat4(1), 0}, {a.get(), mirror, 0}}, sources,
                                         VertexChannels::Colors, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->positions.size(), 18u);
    EXPECT_EQ(record->colors.size(), 18u);
    EXPECT_EQ(record->colors2.size(), 18u) << "colours come in both sets";
    EXPECT_TRUE(record->normals.empty());
    // GetChannels answers from what the record holds, not from what was asked for: the request was
    // for Colors, but both sets are filled, and that is reported as Colors2.
    EXPECT_EQ(record->GetChannels(), VertexChannels::Colors2);
    // The mirrored copy has its triangles turned to keep facing out.
    size_t half = record->indicies.size() / 2;
    // Instances are appended in the order given, so the second half of the indices belongs to the
    // mirrored copy, shifted by the 9 vertices of the first. Its first triangle was 0, 3, 1 in the
    // grid; with the last two corners swapped and 9 added it reads 9, 10, 12.
    EXPECT_EQ(record->indicies[half], int32_t(a->subMeshes[0].indices[0] + 9));
    EXPECT_EQ(record->indicies[half + 1], int32_t(a->subMeshes[0].indices[2] + 9));
    EXPECT_EQ(record->indicies[half + 2], int32_t(a->subMeshes[0].indices[1] + 9));
    // Asking for no channels still yields a record; the colour sets are left empty, and no null is
    // returned.
    auto none = VertexFilter::BakeMesh({{a.get(), glm::mat4(1), 0}}, sources, VertexChannels::None, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->colors.empty() && none->colors2.empty());

    // Two meshes of 40,000 vertices: no single mesh, but split in two nothing is lost.
    auto big = Grid("Big", 200, engine::Color::White());
    // Together the two grids hold 80,000 vertices, more than the 16-bit indices of a record can
    // address. BakeMesh answers with null and not with a cut-down mesh, so a caller that may meet
    // such sizes has to use BakeMeshParts.
    std::vector<BakeInstance> two{{big.get(), glm::mat4(1), 0}, {big.get(), glm::mat4(1), 0}};
    EXPECT_FALSE(VertexFilter::BakeMesh(two, sources, VertexChannels::Colors, 0, 0, nullptr, nullptr));
    std::vector<size_t> tooLarge;
    auto parts = VertexFilter::BakeMeshParts(two, sources, VertexChannels::Colors, 0, 0, nullptr, nullptr, &tooLarge);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0] && parts[1]);
    // The split falls between instances, and the sum shows that no vertex was dropped or doubled:
    // 40,000 in each part.
    EXPECT_EQ(parts[0]->positions.size() + parts[1]->positions.size(), 80000u);
    EXPECT_TRUE(tooLarge.empty());
    // One instance over the limit on its own is left to its caller to show unbaked.
    auto huge = Grid("Huge", 256, engine::Color::White());
    parts = VertexFilter::BakeMeshParts({{a.get(), glm::mat4(1), 0}, {huge.get(), glm::mat4(1), 0}}, sources,
                                        VertexChannels::Colors, 0, 0, nullptr, nullptr, &tooLarge);
    // `tooLarge` receives positions in the instance list, not meshes: 1 is the 256 x 256 grid with
    // its 65,536 vertices. The small grid beside it is still baked, as a part of 9 vertices.
    ASSERT_EQ(tooLarge, std::vector<size_t>{1});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->positions.size(), 9u);
}

TEST_F(Look, OneMeshUnderTwoThemesGivesTwoColouringsAndRecolouredCopiesKeyedByState) {
    World();
    auto set = vg::ThemeInfoSet::instance();
    // The tests below pick themes by index into this set, so its size is checked before the
    // indexing; a theme added or removed in the data shows up here first.
    ASSERT_TRUE(set && set->Count() == 17);
    const int32_t forest = VertexFilter::GetFlags(set->data[0]->stateFlags);
    const int32_t snow = VertexFilter::GetFlags(set->data[2]->stateFlags);
    // The state flags serve as the key for recoloured copies. If both themes gave the same flags,
    // the comparisons below would say nothing, so the test stops here.
    ASSERT_NE(forest, snow);
    std::vector<BakeSource> sources(1);
    auto grass = Grid("Verge", 4, *engine::Color::FromHex("#588c32"));
    // The two flag arguments are the states of the two colour sets: `colors` is filtered for the
    // first (forest), `colors2` for the second (snow), out of one pass over the same geometry.
    auto day = VertexFilter::BakeMesh({{grass.get(), glm::mat4(1), 0}}, sources, VertexChannels::Colors2, forest, snow,
                                      nullptr, nullptr);
    ASSERT_TRUE(day);
    EXPECT_NE(day->colors[0], day->colors2[0]) << "the second set carries the other state's filters";
    // The source blue is 0x32, which is 50 of 255. A value above 200 can therefore come only from
    // the snow on these upward normals.
    EXPECT_GT(day->colors2[0].b, 200) << "snow whitens the upward grass";

    engine::render::MeshFilter* filter = &World().Create("Verge").AddComponent<engine::render::MeshFilter>();
    filter->mesh = grass;
    // RebakeMesh puts a recoloured mesh into the filter in place of its source. The source is set
    // back before each further call; otherwise the next recolouring would start from colours that
    // were already filtered.
    VertexFilter::RebakeMesh(*filter, forest);
    auto forestMesh = filter->mesh;
    filter->mesh = grass;
    VertexFilter::RebakeMesh(*filter, snow);
    EXPECT_NE(filter->mesh, forestMesh) << "a recoloured mesh is not reused under another theme";
    EXPECT_NE(filter->mesh->colors[0], forestMesh->colors[0]);
    filter->mesh = grass;
    VertexFilter::RebakeMesh(*filter, forest);
    // The comparison is of pointers: the same source under the same flags must give the very same
    // mesh object, not just an equal one.
    EXPECT_EQ(filter->mesh, forestMesh) << "the same state shares its copy";
}

// The record's bytes as the cache file lays them out, written value by value.
std::vector<uint8_t> BytesValueByValue(const VertexFilteredMeshInfo& r) {
    // This is a second, independent statement of the file layout, kept plain so that Write can be
    // checked against it. A change to the format has to be made in both places, or the layout test
    // fails.
    engine::MemoryStream s;
    engine::BinaryWriter w(s);
    w.WriteU32(VertexFilteredMeshInfo::kMagic);
    w.WriteString(r.name);
    // `b` is where the counted part starts, just after the name. The trailer holds the length from
    // here, so neither the mark nor the name is covered by it.
    const int64_t b = s.Position();
    const uint16_t channels = r.GetChannels();
    w.WriteI32(static_cast<int32_t>(r.indicies.size()));
    w.WriteI32(static_cast<int32_t>(r.positions.size()));
    w.WriteU16(channels);
    // The record itself has no bounds; they are computed from the positions when it is written. A
    // throwaway mesh does that here, so centre and extents follow the engine's own arithmetic and
    // can be compared bit for bit.
    Mesh made;
    made.vertices = r.positions;
    made.RecalculateBounds();
    for (const glm::vec3& v : {made.GetBounds().center, made.GetBounds().extents})
        w.WriteFloat(v.x), w.WriteFloat(v.y), w.WriteFloat(v.z);
    // Indices are held as 32-bit values in memory and stored as 16 bits, so 65535 is the largest
    // that survives. Read checks them against the vertex count; writing does not.
    for (int32_t i : r.indicies) w.WriteU16(static_cast<uint16_t>(i));
    for (const glm::vec3& p : r.positions) w.WriteFloat(p.x), w.WriteFloat(p.y), w.WriteFloat(p.z);
    // Both sets are written to the full length of the positions, with zero colours for vertices
    // the set does not reach. The alpha passed in replaces the colour's own: {10, 20, 30, 40} goes
    // out as 10, 20, 30, 255 in the first set.
    auto colours = [&](const std::vector<Color32>& set, uint8_t alpha) {
        for (size_t i = 0; i < r.positions.size(); ++i) {
            Color32 c = i < set.size() ? set[i] : Color32{};
            w.WriteU8(c.r), w.WriteU8(c.g), w.WriteU8(c.b), w.WriteU8(alpha);
        }
    };
    // The two sets go out together or not at all. A record without a second set repeats the first,
    // so a reader need not handle a file with just one of them.
    if (channels & vg::VertexChannels::Colors) {
        colours(r.colors, 255);
        colours(r.colors2.empty() ? r.colors : r.colors2, 0);
    }
    if (channels & vg::VertexChannels::Normals)
        for (const glm::vec3& n : r.normals) w.WriteFloat(n.x), w.WriteFloat(n.y), w.WriteFloat(n.z);
    if (channels & vg::VertexChannels::UVs)
        for (const glm::vec2& uv : r.uvs) w.WriteFloat(uv.x), w.WriteFloat(uv.y);
    // The position is taken before the trailer is written, so the trailer does not count itself.
    // The length is mixed with a mask; for the 136-byte body in the round-trip test the stored
    // word is 136 ^ kTrailerMask.
    w.WriteU32(static_cast<uint32_t>(s.Position() - b) ^ VertexFilteredMeshInfo::kTrailerMask);
    return s.ToVector();
}

// A record goes out as one block; its bytes are those of the file's layout written value by value,
// for every set of channels, colours shorter than the positions and indices up to 65535.
TEST(LookRecord, WritesTheFilesLayoutForEveryChannelSet) {
    // Naming the tuple type in the first entry is what lets the plain braced entries after it
    // compile: the element type of the list is deduced from that one.
    for (auto [colours, normals, uvs] : {std::tuple{true, true, true}, {false, false, false}, {true, false, false},
                                         {false, true, false}, {false, false, true}, {true, true, false}}) {
        VertexFilteredMeshInfo r = Triangle(colours, normals, uvs);
        r.name = "Section.Road_12";
        // Four positions stand against three colours, so the last vertex takes the padding path.
        // The values include -0.0f, whose sign is visible in the bytes although it compares equal
        // to 0.
        r.positions = {{-1.5f, 2.25f, -0.0f}, {1e-7f, -3e5f, 7.125f}, {0.1f, 0.2f, 0.3f}, {4, 5, 6}};
        // Index 65535 points far past the four vertices. That is allowed here because the record
        // is written and not read back: Read would refuse it.
        r.indicies = {0, 1, 2, 2, 1, 3, 65535, 3};
        // Normals and uvs are written at their own length without padding, unlike colours, so they
        // are brought up to four entries to match the positions.
        if (normals) r.normals.push_back({0, -1, 0});
        if (uvs) r.uvs.push_back({0.5f, -0.25f});
        SCOPED_TRACE(testing::Message() << "colours " << colours << ", normals " << normals << ", uvs " << uvs);
        EXPECT_EQ(Bytes(r), BytesValueByValue(r));
    }
    VertexFilteredMeshInfo onlyFirst = Triangle(true, false, false);
    onlyFirst.colors2.clear();  // the second set falls back to the first
    EXPECT_EQ(Bytes(onlyFirst), BytesValueByValue(onlyFirst));
}

TEST(LookRecord, RoundTripsByteForByteAndHasItsDocumentedSize) {
    VertexFilteredMeshInfo r = Triangle(true, true, false);
    std::vector<uint8_t> bytes = Bytes(r);
    // magic, name, then from b: 4 + 4 + 2 + 24 + 6 + 36 + 12 + 12 + 36 = 136 bytes and the trailer.
    const size_t b = 4 + 1 + r.name.size();
    // In order, the body is index count, vertex count, channels, centre and extents, three 2-byte
    // indices, three positions, two colour sets of three 4-byte colours, and three normals. With
    // 10 bytes before `b` and the 4-byte trailer, the whole record takes 150 bytes.
    ASSERT_EQ(bytes.size(), b + 136 + 4);
    // The word is stored low byte first. The top byte is cast to unsigned before its shift, since
    // 24 places could otherwise push a bit into the sign of an int.
    uint32_t trailer = bytes[b + 136] | bytes[b + 137] << 8 | bytes[b + 138] << 16 | uint32_t(bytes[b + 139]) << 24;
    EXPECT_EQ(trailer, 136u ^ VertexFilteredMeshInfo::kTrailerMask);
    // The channel word follows the two 4-byte counts, hence offset 8 from `b`.
    EXPECT_EQ(bytes[b + 8] | bytes[b + 9] << 8, 0x106);

    for (auto [colours, normals, uvs] : {std::tuple{true, true, false}, {false, false, false}, {true, false, true},
                                         {false, true, true}}) {
        VertexFilteredMeshInfo src = Triangle(colours, normals, uvs);
        std::vector<uint8_t> first = Bytes(src);
        engine::MemoryStream in(first);
        engine::BinaryReader reader(in);
        VertexFilteredMeshInfo back;
        ASSERT_TRUE(back.Read(reader));
        // What is compared is the rewritten record, not the fields of `src`: the alphas change on
        // the first write (40 becomes 255), and from then on the bytes must stay the same.
        EXPECT_EQ(Bytes(back), first);
        EXPECT_EQ(back.GetChannels(), src.GetChannels());
        for (const Color32& c : back.colors) EXPECT_EQ(c.a, 255) << "the day set is kept opaque";
        for (const Color32& c : back.colors2) EXPECT_EQ(c.a, 0) << "the night set has no alpha";
    }

    // Every truncation is refused, and so are the earlier formats.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // `cut` runs from 0 to one byte short of the whole, so an empty stream and a record
        // lacking only its trailer's last byte are both covered.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        engine::MemoryStream in(part);
        engine::BinaryReader reader(in);
        VertexFilteredMeshInfo back;
        EXPECT_FALSE(back.Read(reader)) << "cut at " << cut;
    }
    for (uint32_t mark : {VertexFilteredMeshInfo::kOldMagic, VertexFilteredMeshInfo::kOlderMagic}) {
        std::vector<uint8_t> old = bytes;
        for (int i = 0; i < 4; ++i) old[size_t(i)] = uint8_t(mark >> (8 * i));
        engine::MemoryStream in(old);
        engine::BinaryReader reader(in);
        VertexFilteredMeshInfo back;
        // An earlier format throws, whereas damage makes Read return false. Callers thus have two
        // outcomes to deal with, and must be ready to catch the first.
        EXPECT_THROW(back.Read(reader), std::runtime_error) << std::hex << mark;
    }
}

TEST(LookRecord, DamagedCountsAreRefusedBeforeAnyAllocation) {
    std::vector<uint8_t> bytes = Bytes(Triangle(true, true, true));
    // Four bytes of mark, one length byte and the five letters of "Tri_0". At this offset lies the
    // index count, and four bytes further the vertex count.
    const size_t b = 4 + 1 + 5;
    // `put` writes low byte first into `bytes` itself, not into the copy made in the loop below;
    // the swaps there exist because of this.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // The counts tried are a huge positive one, one that wraps to 0 in 32 bits when multiplied by
    // 4 (0x40000000), one that reads as -1 when signed (0xFFFFFFFF), none at all, and 65001, which
    // is moderate yet far beyond the three vertices present.
    for (auto [at, value] : {std::pair<size_t, uint32_t>{b, 0x7FFFFFFFu}, {b + 4, 0x7FFFFFFFu}, {b + 4, 0x40000000u},
                             {b, 0u}, {b + 4, 0xFFFFFFFFu}, {b + 4, 65001u}}) {
        std::vector<uint8_t> damaged = bytes;
        // Both vectors are equal at this point, so `damaged` simply keeps the good bytes while
        // put() spoils `bytes`. The swap at the end of the round brings the good ones back for the
        // next pair.
        std::swap(damaged, bytes);
        put(at, value);
        engine::MemoryStream in(bytes);
        engine::BinaryReader reader(in);
        VertexFilteredMeshInfo back;
        EXPECT_FALSE(back.Read(reader)) << "count " << value << " at " << at;
        // An untouched record after the refusal shows that the count was checked before the arrays
        // were sized by it; with 0x7FFFFFFF vertices an allocation first would ask for over 25 GB
        // of positions.
        EXPECT_TRUE(back.positions.empty());
        std::swap(damaged, bytes);
    }
    // An index past the vertices is damage too.
    std::vector<uint8_t> badIndex = bytes;
    // The first index starts after the counts, channels and bounds: 4 + 4 + 2 + 24 = 34 bytes.
    // Setting its low byte to 9 points past the three vertices, while every length in the record
    // still agrees.
    badIndex[b + 34] = 9;
    engine::MemoryStream in(badIndex);
    engine::BinaryReader reader(in);
    VertexFilteredMeshInfo back;
    EXPECT_FALSE(back.Read(reader));
}

// A mapped cache file is read straight into meshes: each must be the mesh the record reader
// makes, and every damage the record reader refuses is refused there too.
TEST(LookRecord, RecordsReadInPlaceMakeTheSameMeshesAndRefuseTheSameDamage) {
    // The longer route: bytes to record, then record to mesh. A refused record gives null, the
    // same answer ReadMesh gives, so the two helpers can be compared directly.
    auto viaRecord = [](const std::vector<uint8_t>& bytes) -> std::shared_ptr<Mesh> {
        engine::MemoryStream in(bytes, false);
        engine::BinaryReader reader(in);
        VertexFilteredMeshInfo record;
        return record.Read(reader) ? record.TakeMesh(true) : nullptr;
    };
    // `end` is optional and receives the stream's position after the read. Entries lie back to
    // back in a cache file, so a reader that stopped a byte early or late would misread all that
    // follows.
    auto inPlace = [](const std::vector<uint8_t>& bytes, int64_t* end = nullptr) {
        engine::SpanStream in(bytes.data(), bytes.size());
        engine::BinaryReader reader(in);
        auto mesh = VertexFilteredMeshInfo::ReadMesh(reader, true);
        if (end) *end = in.Position();
        return mesh;
    };
    for (auto [colours, normals, uvs] : {std::tuple{true, true, false}, {false, false, false}, {true, false, true},
                                         {false, true, true}, {true, true, true}}) {
        VertexFilteredMeshInfo src = Triangle(colours, normals, uvs);
        std::vector<uint8_t> bytes = Bytes(src);
        bytes.push_back(0x5A);  // the next entry's first byte
        auto expected = viaRecord(bytes);
        int64_t end = 0;
        auto got = inPlace(bytes, &end);
        ASSERT_TRUE(expected && got);
        EXPECT_EQ(end, int64_t(bytes.size()) - 1) << "the stream stands just after the record";
        EXPECT_EQ(got->name, expected->name);
        EXPECT_EQ(got->vertices, expected->vertices);
        EXPECT_EQ(got->normals, expected->normals);
        EXPECT_EQ(got->colors32, expected->colors32);
        EXPECT_EQ(got->colors2, expected->colors2);
        for (size_t i = 0; i < got->uv.size(); ++i) EXPECT_EQ(got->uv[i], expected->uv[i]) << "uv " << i;
        ASSERT_EQ(got->SubMeshCount(), 1u);
        EXPECT_EQ(got->subMeshes[0].indices, expected->subMeshes[0].indices);
        EXPECT_EQ(got->GetBounds().center, expected->GetBounds().center);
        EXPECT_EQ(got->GetBounds().extents, expected->GetBounds().extents);
        EXPECT_FALSE(got->IsReadable());
        // The second colour set reaches the shaders as uv 1 (r, g) and uv 2 (b, 0), each byte over 255.
        ASSERT_EQ(got->colors2.size(), colours ? src.positions.size() : 0u);
        // For the first vertex of the triangle the second colour is {1, 2, 3, 4}: uv 1 must read
        // (1/255, 2/255) and uv 2 (3/255, 0). Both uv arrays stay empty, so UvAt derives these
        // values from `colors2` on request and nothing is stored twice.
        for (size_t v = 0; v < got->colors2.size(); ++v) {
            const Color32 c = src.colors2[v];
            EXPECT_EQ(got->UvAt(1, v), glm::vec2(c.r / 255.0f, c.g / 255.0f)) << v;
            EXPECT_EQ(got->UvAt(2, v), glm::vec2(c.b / 255.0f, 0)) << v;
            EXPECT_TRUE(got->uv[1].empty() && got->uv[2].empty());
        }
    }

    std::vector<uint8_t> bytes = Bytes(Triangle(true, true, true));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_FALSE(viaRecord(part)) << "cut at " << cut;
        // Both routes meet the same cut, so a check missing from one of them shows as a difference
        // between two readers of a single format.
        EXPECT_FALSE(inPlace(part)) << "cut at " << cut;
    }
    const size_t b = 4 + 1 + 5;
    std::vector<uint8_t> badIndex = bytes, badTrailer = bytes, badCount = bytes;
    // The vertices are 0, 1 and 2, so 3 is the smallest index that must be refused; an off-by-one
    // in the bounds check would let it through.
    badIndex[b + 34] = 3;  // one past the last vertex
    badTrailer.back() ^= 1;
    badCount[b + 4] = 4;  // one vertex more than the arrays hold
    for (const auto* damaged : {&badIndex, &badTrailer, &badCount}) {
        EXPECT_FALSE(viaRecord(*damaged));
        EXPECT_FALSE(inPlace(*damaged));
    }
    for (uint32_t mark : {VertexFilteredMeshInfo::kOldMagic, VertexFilteredMeshInfo::kOlderMagic}) {
        std::vector<uint8_t> old = bytes;
        for (int i = 0; i < 4; ++i) old[size_t(i)] = uint8_t(mark >> (8 * i));
        EXPECT_THROW(inPlace(old), std::runtime_error) << std::hex << mark;
    }
}

// A record of `seed`'s making: 1 to 3000 vertices, a name of 0 to 66 letters (so the arrays lie
// at every alignment in a file) and its own set of channels.
VertexFilteredMeshInfo Varied(int seed) {
    VertexFilteredMeshInfo r;
    r.name = std::string(size_t(seed % 67), char('a' + seed % 26));
    // Seed 0 gives 1 vertex and seed 7 gives 1 + 2779 = 2780. The remainder keeps the count within
    // 1 to 3000, so each index fits the record's 16 bits.
    const size_t n = 1 + size_t(seed * 397) % 3000;
    for (size_t v = 0; v < n; ++v) {
        const float f = float(v) * 0.25f + float(seed);
        r.positions.push_back({f, -f * 0.5f, std::sin(f)});
        // The channels follow from the seed: odd seeds have colours, those not divisible by 3 have
        // normals, and those divisible by 5 have uvs. Seed 7 has colours and normals, seed 15
        // colours and uvs, seed 6 only positions and indices.
        if (seed % 2) {
            // The casts to 8 bits wrap, so the pattern restarts every 256 vertices. The alphas are
            // already 255 and 0, the values a reader gives back; a mesh taken straight from the
            // record can therefore equal one read from the file.
            r.colors.push_back({uint8_t(v), uint8_t(v * 3), uint8_t(seed), 255});
            r.colors2.push_back({uint8_t(v * 5), uint8_t(seed * 7), uint8_t(v / 7), 0});
        }
        if (seed % 3) r.normals.push_back({0, std::cos(f), 1});
        if (seed % 5 == 0) r.uvs.push_back({f, 1 - f});
    }
    // Three indices per vertex, each brought below `n` by the remainder, since a reader refuses an
    // index past the vertices. Many of the triangles are degenerate, which does not matter to a
    // test that only compares data.
    for (size_t i = 0; i < 3 * n; ++i) r.indicies.push_back(int32_t((i * 7 + size_t(seed)) % n));
    return r;
}

// Every comparison is exact, floats included: both meshes are meant to come from the same bytes,
// so no rounding may creep in between them.
void ExpectSameMesh(const Mesh& a, const Mesh& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.colors32, b.colors32);
    EXPECT_EQ(a.colors2, b.colors2);
    for (size_t k = 0; k < a.uv.size(); ++k) EXPECT_EQ(a.uv[k], b.uv[k]) << "uv " << k;
    // The count is asserted, not merely expected, because the loop below indexes the sub-meshes of
    // `b` by the count of `a`.
    ASSERT_EQ(a.SubMeshCount(), b.SubMeshCount());
    for (size_t k = 0; k < a.SubMeshCount(); ++k) EXPECT_EQ(a.subMeshes[k].indices, b.subMeshes[k].indices);
    EXPECT_EQ(a.GetBounds().center, b.GetBounds().center);
    EXPECT_EQ(a.GetBounds().extents, b.GetBounds().extents);
    EXPECT_EQ(a.IsReadable(), b.IsReadable());
}

void ExpectSameTables(const VertexBakeConfig& a, const VertexBakeConfig& b) {
    // Equal sizes, together with every key of `a` being found in `b`, prove the two key sets the
    // same, so one pass over `a` is enough.
    ASSERT_TRUE(a.CurrentTable() && b.CurrentTable());
    ASSERT_EQ(a.CurrentTable()->size(), b.CurrentTable()->size());
    for (const auto& [key, meshes] : *a.CurrentTable()) {
        auto found = b.CurrentTable()->find(key);
        ASSERT_NE(found, b.CurrentTable()->end()) << key;
        ASSERT_EQ(meshes.size(), found->second.size()) << key;
        for (size_t k = 0; k < meshes.size(); ++k) {
            // A null slot is a valid value and has to be null on both sides; the meshes are
            // compared only where both exist.
            ASSERT_EQ(bool(meshes[k]), bool(found->second[k])) << key << " slot " << k;
            if (meshes[k]) ExpectSameMesh(*meshes[k], *found->second[k]);
        }
    }
}

// The cache file read at offsets, as the game reads it, gives the meshes its bytes give in memory
// (which are those of the records), for records larger than the reader's window, names longer
// than it and arrays at every alignment; wherever the file is cut or damaged, both readings keep
// the same entries before the damage and nothing after it.
TEST_F(Look, ACacheFileReadAtOffsetsGivesTheMeshesItsBytesGiveInMemory) {
    World();
    engine::MemoryStream out;
    engine::BinaryWriter w(out);
    // Offsets are noted while writing, so that the later cuts and damage can be aimed at exact
    // places: the start and end of each record and the end of each entry.
    std::vector<int64_t> recordAt, recordEnd, entryEnd;
    std::vector<std::pair<std::string, VertexBakeConfig::MeshArray>> expected;
    for (int e = 0; e < 30; ++e) {
        // Each key is the entry's number followed by that many letters k, except for entry 5,
        // whose 5000 letters make the name that outgrows the reader's window. The number keeps the
        // keys apart.
        const std::string key = "Entry" + std::to_string(e) + std::string(e == 5 ? 5000 : size_t(e), 'k');
        w.WriteString(key);
        // Entries have 0 to 3 slots in turn. Entry 0 has none, so its key and a zero count are all
        // there is of it.
        const int slots = e % 4;
        w.WriteU8(uint8_t(slots));
        VertexBakeConfig::MeshArray meshes(static_cast<size_t>(slots));
        for (int k = 0; k < slots; ++k) {
            // A gap falls in the second slot of entries 3, 6, 15, 18 and 27: a multiple of 3 alone
            // does not do, as the entry also needs at least two slots. A filled slot is the bare
            // record with no flag before it, and an empty one is a single zero byte.
            if (k == 1 && e % 3 == 0) {
                w.WriteU8(0);  // an empty slot
                continue;
            }
            // A slot number is below 3, so e * 7 + k gives no two records the same seed and a mesh
            // put into the wrong slot or entry would be noticed.
            VertexFilteredMeshInfo r = Varied(e * 7 + k);
            recordAt.push_back(out.Position());
            r.Write(w);
            recordEnd.push_back(out.Position());
            VertexFilteredMeshInfo copy = r;
            meshes[size_t(k)] = copy.TakeMesh(true);
        }
        expected.emplace_back(key, meshes);
        entryEnd.push_back(out.Position());
    }
    const std::vector<uint8_t> bytes = out.ToVector();
    const std::string path = engine::Device::TemporaryCachePath() + "/offsets.vfm";
    // The stream is a temporary, destroyed at the end of the statement, so the data is flushed and
    // the file closed before anything opens it to read. Truncation matters too: a shorter version
    // must not keep the tail of a longer one.
    auto write = [&](const std::vector<uint8_t>& data) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    };
    // The file has to outlive the reader built on it, and both end with the lambda. The config
    // therefore holds complete meshes of its own by then, and the comparisons below use them after
    // the file is closed.
    auto fromFile = [&](VertexBakeConfig& config) {
        engine::ReadOnlyFile file;
        EXPECT_TRUE(file.Open(path));
        vg::BakedMeshReader reader(file);
        return config.LoadAllMeshes(reader);
    };
    auto inMemory = [&](VertexBakeConfig& config, const std::vector<uint8_t>& data) {
        engine::SpanStream span(data.data(), data.size());
        return config.LoadAllMeshes(span);
    };

    write(bytes);
    {
        VertexBakeConfig file, memory;
        EXPECT_TRUE(fromFile(file));
        EXPECT_TRUE(inMemory(memory, bytes));
        EXPECT_EQ(file.EndOfCache(), int64_t(bytes.size()));
        ExpectSameTables(file, memory);
        // And those are the records' own meshes, as a bake makes them.
        ASSERT_EQ(file.CurrentTable()->size(), expected.size());
        // Two readers could agree and both be wrong, so the file's table is also held against
        // meshes made from the records without any file in between.
        for (const auto& [key, meshes] : expected) {
            const auto& got = file.CurrentTable()->at(key);
            ASSERT_EQ(got.size(), meshes.size());
            for (size_t k = 0; k < meshes.size(); ++k) {
                ASSERT_EQ(bool(got[k]), bool(meshes[k]));
                if (meshes[k]) ExpectSameMesh(*got[k], *meshes[k]);
            }
        }
    }

    // Cut at and around every entry's end and through the records: only the whole entries before
    // the cut are kept.
    std::vector<size_t> cuts;
    // Every entry's end is tried one byte short, exact and one byte over. The clamp matters for
    // the last entry, where one byte over would lie past the end of the data.
    for (int64_t end : entryEnd)
        for (int64_t d : {-1, 0, 1}) cuts.push_back(size_t(std::clamp<int64_t>(end + d, 0, int64_t(bytes.size()))));
    for (size_t cut = 0; cut < bytes.size(); cut += 4099) cuts.push_back(cut);
    for (size_t cut : cuts) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        write(part);
        VertexBakeConfig file, memory;
        EXPECT_EQ(fromFile(file), inMemory(memory, part)) << "cut at " << cut;
        // Counts the entries that end at or before the cut. upper_bound includes an end equal to
        // the cut, so a file cut exactly after its first entry counts 1, and one cut a byte
        // earlier counts 0.
        const size_t whole = size_t(std::upper_bound(entryEnd.begin(), entryEnd.end(), int64_t(cut)) - entryEnd.begin());
        EXPECT_EQ(file.CurrentTable()->size(), whole) << "cut at " << cut;
        EXPECT_EQ(file.EndOfCache(), memory.EndOfCache()) << "cut at " << cut;
        ExpectSameTables(file, memory);
    }

    // Damage inside a record in the middle: a broken trailer, an index past the vertices, a
    // vertex count the record does not hold, the mark of an earlier format (refused with a message).
    const size_t victim = recordAt.size() / 2;
    const size_t at = size_t(recordAt[victim]), end = size_t(recordEnd[victim]);
    // The name's length can be read from a single byte because the names made by Varied have at
    // most 66 letters. The sum skips the mark, the length byte and the letters, and lands on the
    // index count.
    const size_t counts = at + 4 + 1 + bytes[at + 4];  // after the mark and the (short) name
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<uint8_t> damaged = bytes;
        if (kind == 3)
            for (int i = 0; i < 4; ++i) damaged[at + size_t(i)] = uint8_t(VertexFilteredMeshInfo::kOldMagic >> (8 * i));
        if (kind == 0) damaged[end - 1] ^= 0x40;  // the trailer's last byte
        // One byte past the counts is the high byte of the first index. With 0xFF there the index
        // is at least 65280, beyond the 3000 vertices a record here can have, whatever its low
        // byte holds.
        if (kind == 1) damaged[counts + VertexFilteredMeshInfo::kCountsBytes + 1] = 0xFF;  // the first index
        // Flipping the lowest bit changes the vertex count by one either way, so the arrays no
        // longer add up to the length that the trailer records.
        if (kind == 2) damaged[counts + 4] ^= 0x01;
        write(damaged);
        VertexBakeConfig file, memory;
        EXPECT_FALSE(fromFile(file)) << "damage " << kind;
        EXPECT_FALSE(inMemory(memory, damaged)) << "damage " << kind;
        EXPECT_EQ(file.EndOfCache(), memory.EndOfCache()) << "damage " << kind;
        // The end of the good part is the end of the last whole entry. The damaged record lies
        // inside an entry whose key comes first, so the end cannot be later than the record's
        // start, and it may be much earlier.
        EXPECT_LE(file.EndOfCache(), int64_t(at)) << "damage " << kind;
        ExpectSameTables(file, memory);
    }
    std::filesystem::remove(path);
}

TEST_F(Look, CacheFileKeepsTheGoodPrefixStashesThemesAndTruncatesADamagedTail) {
    World();
    auto config = engine::Resources::Load<VertexBakeConfig>("Gruvel/VertexBakeConfig");
    ASSERT_TRUE(config && config->Cache());
    // The config is a shared resource and may still hold tables from another test. Passing null
    // keeps no theme at all, while a pointer to a name, used further down, keeps that one.
    config->Unload(nullptr);
    const std::string file = config->Cache()->GetPath() + "/Test.vfm";
    std::filesystem::remove(file);

    std::vector<std::optional<VertexFilteredMeshInfo>> one{Triangle(true, true, false)};
    // The lists of records and of meshes run slot for slot, so the missing first mesh is left out
    // in both. It tests that a gap keeps its place: the second mesh must not slide into slot 0.
    std::vector<std::optional<VertexFilteredMeshInfo>> gap{std::nullopt, Triangle(true, false, true)};
    VertexBakeConfig::MeshArray meshes{one[0]->ToMesh(true)};
    VertexBakeConfig::MeshArray gapMeshes{nullptr, gap[1]->ToMesh(true)};
    VertexBakeConfig::MeshArray found;
    EXPECT_FALSE(config->TryGetMeshes("Test", "First", found));
    config->AddMeshes("Test", "First", &one, &meshes);
    config->AddMeshes("Test", "Second", &gap, &gapMeshes);
    config->AddMeshes("Test", "Empty", nullptr, nullptr);
    config->AddMeshes("Test", "First", &gap, &gapMeshes);  // a later entry of a key is ignored on load
    config->Save();
    // Measured after Save, so that all four additions are in the file, the repeated "First" among
    // them.
    const int64_t goodLength = std::filesystem::file_size(file);

    // A fresh load reads the file back.
    config->Unload(nullptr);
    ASSERT_TRUE(config->TryGetMeshes("Test", "Second", found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(found[0]);
    ASSERT_TRUE(found[1]);
    // The source colour was {10, 20, 30, 40}; the alpha of 255 shows that this mesh has been
    // through the file and is not the one handed to AddMeshes.
    EXPECT_EQ(found[1]->colors32[0], (Color32{10, 20, 30, 255}));
    EXPECT_FALSE(found[1]->IsReadable());
    ASSERT_TRUE(config->TryGetMeshes("Test", "First", found));
    EXPECT_EQ(found.size(), 1u) << "the first entry of a key wins";
    // A key stored without meshes is found, with an empty list. "Known to have nothing" thus
    // differs from "not in the cache", and a caller need not bake again to learn it.
    ASSERT_TRUE(config->TryGetMeshes("Test", "Empty", found));
    EXPECT_TRUE(found.empty());
    // The repeated "First" was passed over but is sound data, so the good part reaches to the end
    // of the file and a later write would not cut it off.
    EXPECT_EQ(config->EndOfCache(), goodLength);

    // Another theme stashes this one; coming back costs no read.
    EXPECT_FALSE(config->TryGetMeshes("Other", "First", found));
    EXPECT_EQ(config->StashCount(), 1u);
    // With the file gone, a hit on the next line can be explained only by the tables kept in
    // memory.
    std::filesystem::remove(file);
    EXPECT_TRUE(config->TryGetMeshes("Test", "First", found)) << "from the stash, not the file";
    std::string keep = "Test";
    // The kept theme stays current with its table, and the stash with the other theme's table is
    // dropped.
    config->Unload(&keep);
    EXPECT_EQ(config->StashCount(), 0u);
    EXPECT_EQ(*config->GetCurrentTheme(), "Test");

    // Damage the second entry's trailer: only the first survives, and the next write cuts there.
    config->Unload(nullptr);
    std::filesystem::remove(file);
    config->AddMeshes("Test", "First", &one, &meshes);
    const int64_t firstEnd = config->EndOfCache();
    config->AddMeshes("Test", "Second", &gap, &gapMeshes);
    const int64_t secondEnd = config->EndOfCache();
    config->AddMeshes("Test", "Third", &one, &meshes);
    config->Save();
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // The last byte of the second entry is the last byte of its record's trailer. Opening with
        // both `in` and `out` leaves the rest of the file as it is, and the enclosing block closes
        // the stream before the config reads again.
        f.seekp(secondEnd - 1);
        f.put('\x77');
    }
    config->Unload(nullptr);
    EXPECT_TRUE(config->TryGetMeshes("Test", "First", found));
    EXPECT_FALSE(config->TryGetMeshes("Test", "Second", found));
    EXPECT_FALSE(config->TryGetMeshes("Test", "Third", found));
    // The third entry is intact, yet it is lost along with the second: entries have no index, and
    // reading stops at the first damage. The good part ends where the first entry did.
    EXPECT_EQ(config->EndOfCache(), firstEnd);
    config->AddMeshes("Test", "Fourth", &one, &meshes);
    config->Save();
    config->Unload(nullptr);
    EXPECT_TRUE(config->TryGetMeshes("Test", "Fourth", found)) << "appended after the good part";
    EXPECT_TRUE(config->TryGetMeshes("Test", "First", found));

    // Every truncation of a good file loads the complete entries before the cut and nothing else.
    std::ifstream whole(file, std::ios::binary);
    // The file now holds "First" and "Fourth". The extra parentheses round the first iterator keep
    // the line from being parsed as a function declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    for (size_t cut = 0; cut < data.size(); cut += 7) {
        config->Unload(nullptr);
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data.data()), long(cut));
        // The result is left unchecked because it depends on whether the cut lies past the first
        // entry; the call is made to have the file loaded.
        config->TryGetMeshes("Test", "First", found);
        EXPECT_LE(config->EndOfCache(), int64_t(cut));
        // `cut` stays below the full length, so "Fourth", which comes last, is incomplete in every
        // round and must be absent.
        EXPECT_EQ(config->CurrentTable()->count("Fourth") == 1, cut == data.size());
    }
    config->Unload(nullptr);
    std::filesystem::remove(file);
}

TEST_F(Look, TheRoadBakesOncePerThemeAndAWarmCacheBuildsItWithoutBaking) {
    World();
    // The seed fixes which sections the builder places. It is set again before the second load,
    // since ResetStatics comes in between and the two roads have to match piece by piece.
    vg::WorldBuilder::rngSeed = 5;
    engine::SceneManager::SetBuildTable({{"RoadPreview", "Scenes/RoadPreview"}});
    auto config = engine::Resources::Load<VertexBakeConfig>("Gruvel/VertexBakeConfig");
    ASSERT_TRUE(config);
    config->Unload(nullptr);
    // The whole cache folder goes, so the first load has no file to read and must bake; otherwise
    // the count of fresh bakes could be 0.
    std::filesystem::remove_all(config->Cache()->GetPath());
    vg::ThemeInfo::SetTheme(2);

    auto loadRoad = [&] {
        engine::SceneManager::LoadScene("RoadPreview");
        world->Step(3);
        ASSERT_TRUE(vg::WorldBuilder::instance);
    };
    // Every baked child of every active section, as it stands: what the road shows.
    struct Shown {
        // Geometry is copied by value because the tables and the scene that own the meshes are
        // dropped before the comparison. The material is kept as a pointer, to check that the very
        // same material comes back.
        std::string child, mesh;
        int layer = 0;
        bool shadows = false, readable = true;
        const engine::render::Material* material = nullptr;
        std::vector<glm::vec3> vertices, normals;
        std::vector<Color32> colours, night;
        std::vector<glm::vec2> uvs;
        std::vector<uint32_t> indices;
        glm::vec3 center{0}, extents{0};
    };
    auto shown = [&] {
        std::vector<Shown> all;
        vg::WorldBuilder::instance->ForEachActiveSection([&](vg::WorldSection& s) {
            // The baked children are numbered from 0 without gaps, so the first missing number
            // ends the search.
            for (int i = 0;; ++i) {
                engine::SceneObject* baked = s.Owner().FindChild("Bake_" + std::to_string(i));
                if (!baked) break;
                auto* f = baked->GetComponent<engine::render::MeshFilter>();
                auto* r = baked->GetComponent<engine::render::MeshRenderer>();
                if (!f || !f->mesh || !r) {
                    ADD_FAILURE() << "baked child " << baked->Name() << " has no mesh or renderer";
                    continue;
                }
                const Mesh& m = *f->mesh;
                // An ASSERT returns from the innermost lambda, so a failure here leaves out the
                // rest of this section while the other sections are still visited.
                ASSERT_EQ(m.SubMeshCount(), 1u);
                all.push_back({s.Owner().Name() + "/" + baked->Name(), m.name, baked->Layer(), r->castShadows,
                               m.IsReadable(), r->SharedMaterial().get(), m.vertices, m.normals, m.colors32,
                               m.colors2, m.uv[0], m.subMeshes[0].indices, m.GetBounds().center,
                               m.GetBounds().extents});
                for (size_t k = 1; k < m.uv.size(); ++k) EXPECT_TRUE(m.uv[k].empty());
            }
        });
        return all;
    };
    loadRoad();
    // bakeCount is a running total. The second load is judged by its not having moved from this
    // value.
    const uint64_t fresh = VertexFilter::bakeCount;
    EXPECT_GT(fresh, 0u);
    const std::vector<Shown> baked = shown();
    ASSERT_FALSE(baked.empty());
    int disabledSources = 0;
    vg::WorldBuilder::instance->ForEachActiveSection([&](vg::WorldSection& s) {
        EXPECT_TRUE(s.lightingBaked);
        for (auto* r : s.Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true))
            if (!r->Enabled()) ++disabledSources;
    });
    EXPECT_GT(disabledSources, 0) << "the source renderers are off";

    // As after a restart: the tables are gone, the file is read back and nothing is baked. The
    // road shows the same children with the same meshes.
    engine::SceneManager::LoadScene("RoadPreview");
    world->Step(1);
    config->Unload(nullptr);
    vg::WorldBuilder::ResetStatics();
    vg::WorldBuilder::rngSeed = 5;
    loadRoad();
    // The check means something because the tables were unloaded just before: the meshes must have
    // come from the cache file the first load left.
    EXPECT_EQ(VertexFilter::bakeCount, fresh) << "a warm cache bakes nothing";
    const std::vector<Shown> cached = shown();
    // Asserted first, since the loop reads both lists by one index.
    ASSERT_EQ(cached.size(), baked.size());
    for (size_t i = 0; i < cached.size(); ++i) {
        const Shown &a = cached[i], &b = baked[i];
        SCOPED_TRACE(b.child);
        EXPECT_EQ(a.child, b.child);
        EXPECT_EQ(a.mesh, b.mesh);
        EXPECT_EQ(a.layer, b.layer);
        EXPECT_EQ(a.shadows, b.shadows);
        EXPECT_EQ(a.readable, b.readable);
        EXPECT_EQ(a.material, b.material);
        EXPECT_EQ(a.vertices, b.vertices);
        EXPECT_EQ(a.normals, b.normals);
        EXPECT_EQ(a.colours, b.colours);
        EXPECT_EQ(a.night, b.night);
        EXPECT_EQ(a.uvs, b.uvs);
        EXPECT_EQ(a.indices, b.indices);
        EXPECT_EQ(a.center, b.center);
        EXPECT_EQ(a.extents, b.extents);
    }
    config->Unload(nullptr);
}

TEST_F(Look, ThemeSlotsFollowTheThemeIndexAndTheSwitcherFollowsTheNight) {
    World();
    vg::ThemeSelectString select;
    select.vornyFields = "v";
    select.chinaTheme = "c";
    select.frostySteeps = "f";
    // Only three slots are filled, and each theme index must reach its own: 7 the China slot, 2
    // the Frosty Steeps slot, 0 the Vorny Fields slot.
    vg::ThemeInfo::SetTheme(7);
    EXPECT_EQ(select.result(), "c");
    vg::ThemeInfo::SetTheme(2);
    EXPECT_EQ(select.result(), "f");
    vg::ThemeInfo::SetTheme(0);
    EXPECT_EQ(select.result(), "v");

    engine::SceneObject& root = World().Create("Lamps");
    engine::SceneObject& day = World().Create("Day", &root);
    engine::SceneObject& night = World().Create("Night", &root);
    // A static that stands in for a run at night, as this world has no game manager. It is set
    // back on the test's last line, since the fixture does not reset it.
    vg::DayNightSwitcher::nightWithoutRun = true;
    auto& switcher = root.AddComponent<vg::DayNightSwitcher>();
    // The second reference is empty on purpose: a slot left unfilled in the data must be passed
    // over and must not stop the others from switching.
    switcher.dayObjects = {engine::Ref<engine::SceneObject>(&day), engine::Ref<engine::SceneObject>()};
    switcher.nightObjects = {engine::Ref<engine::SceneObject>(&night)};
    switcher.EnableDisable(true, true);
    EXPECT_FALSE(day.ActiveSelf());
    EXPECT_TRUE(night.ActiveSelf());
    vg::GameManager::DayNightChanged.Raise(false);
    EXPECT_FALSE(day.ActiveSelf()) << "a switch waits its random moment";
    // 2.2 seconds are enough to outlast the random wait, whatever it came to.
    World().RunFor(2.2);
    EXPECT_TRUE(day.ActiveSelf());
    EXPECT_FALSE(night.ActiveSelf());
    // A switch whose object goes inactive before its moment does nothing.
    vg::GameManager::DayNightChanged.Raise(true);
    root.SetActive(false);
    World().RunFor(2.2);
    // Were the pending switch still alive, night would have hidden the day object by now. Going
    // inactive cancels the wait and does not just delay it.
    EXPECT_TRUE(day.ActiveSelf());
    root.SetActive(true);
    vg::DayNightSwitcher::nightWithoutRun = false;
}

TEST_F(Look, SkyLoadsBothCubeMapsHalvesOnLowMemoryAndFailsQuietlyOnABrokenFace) {
    World();
    vg::SkyboxRenderer::Reset();
    // Without an app root the load runs at once.
    vg::SkyboxRenderer::LoadFromResources(2, false);
    EXPECT_FALSE(vg::SkyboxRenderer::asyncLoadInProgress);
    EXPECT_EQ(vg::SkyboxRenderer::currentTheme, 2);
    ASSERT_TRUE(vg::SkyboxRenderer::currentTex1 && vg::SkyboxRenderer::currentTex2);
    const int edge = vg::SkyboxRenderer::currentTex1->Edge();
    EXPECT_GE(edge, 16);
    auto material = vg::SkyboxRenderer::skyMaterial;
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetCubeMap("_Tex1"), vg::SkyboxRenderer::currentTex1);
    EXPECT_EQ(material->GetColor("FadeColor2"), engine::Color::White());
    // Values outside 0 to 1 are clamped: 1.7 is held as 1 in the static, and -0.2 further down
    // reaches the material as 0.
    vg::SkyboxRenderer::SetFader(1.7f);
    EXPECT_EQ(vg::SkyboxRenderer::fader, 1);
    vg::SkyboxRenderer::SetFader(-0.2f);
    EXPECT_EQ(material->GetFloat("_Fader"), 0);

    auto keep = vg::SkyboxRenderer::currentTex1;
    // The argument is the theme to keep, not the one to drop: 2 is loaded, so nothing happens,
    // while 0 clears the maps and sets the current theme back to -1, the mark for none.
    vg::SkyboxRenderer::Unload(2);
    EXPECT_EQ(vg::SkyboxRenderer::currentTex1, keep) << "the kept theme's sky stays";
    vg::SkyboxRenderer::Unload(0);
    EXPECT_FALSE(vg::SkyboxRenderer::currentTex1);
    EXPECT_EQ(vg::SkyboxRenderer::currentTheme, -1);

    // The memory check is a replaceable function, which lets the small-device path run on any
    // machine. The real one is put back below, or later loads in this process would be halved as
    // well.
    vg::SkyboxRenderer::lowMemoryDevice = [] { return true; };
    vg::SkyboxRenderer::LoadFromResources(2, false);
    ASSERT_TRUE(vg::SkyboxRenderer::currentTex1);
    EXPECT_EQ(vg::SkyboxRenderer::currentTex1->Edge(), edge / 2);
    EXPECT_EQ(vg::SkyboxRenderer::currentTex1->Format(), engine::render::CubeFormat::RGB565);
    vg::SkyboxRenderer::lowMemoryDevice = &vg::Global::LowMemoryDevice;

    // A face that does not decode ends the load quietly, with the first cube map kept.
    const std::string dir = engine::testing::MakeTempDir("vg-sky");
    // The second cube map belongs to the alternate theme, so spoiling one of that theme's faces
    // leaves the first map loadable and shows what becomes of a half-finished load.
    const std::string alternate = vg::ThemeInfoSet::instance()->data[0]->alternateTheme->Name();
    std::filesystem::create_directories(dir + "/Gruvel/SkyBox/" + alternate);
    std::ofstream(dir + "/Gruvel/SkyBox/" + alternate + "/3.txt") << "not a picture";
    auto roots = engine::Resources::Roots();
    auto withBroken = roots;
    // The test counts on the root added last being searched ahead of the packaged ones, so that
    // its 3.txt stands in for the real fourth face.
    withBroken.push_back(dir);
    engine::Resources::SetRoots(withBroken);
    std::vector<std::string> errors;
    // "Quietly" is tested by catching the log: no message at error level may appear. An empty sink
    // afterwards puts the normal logging back.
    engine::SetLogSink([&](engine::LogLevel level, std::string_view m) {
        if (level == engine::LogLevel::Error) errors.emplace_back(m);
    });
    vg::SkyboxRenderer::LoadFromResources(0, false);
    engine::SetLogSink({});
    engine::Resources::SetRoots(roots);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front());
    EXPECT_FALSE(vg::SkyboxRenderer::asyncLoadInProgress);
    EXPECT_TRUE(vg::SkyboxRenderer::currentTex1);
    EXPECT_FALSE(vg::SkyboxRenderer::currentTex2);
    // The theme counts as loaded although its second map is missing.
    EXPECT_EQ(vg::SkyboxRenderer::currentTheme, 0);
    std::filesystem::remove_all(dir);
    vg::SkyboxRenderer::Reset();
}

TEST_F(Look, ASecondSkyLoadSupersedesTheRunningOne) {
    // The Global component is the app root on which a load can run over several frames; without
    // one, as in the test above, a load finishes inside the call.
    World().Create("Global").AddComponent<vg::Global>();
    vg::SkyboxRenderer::Reset();
    vg::SkyboxRenderer::LoadFromResources(0, true);
    World().Step(3);
    EXPECT_TRUE(vg::SkyboxRenderer::asyncLoadInProgress);
    vg::SkyboxRenderer::LoadFromResources(4, true);
    // The limit of 200 steps turns a load that does not finish into a failed check below and not
    // into a hanging test.
    for (int i = 0; i < 200 && vg::SkyboxRenderer::asyncLoadInProgress; ++i) World().Step();
    EXPECT_FALSE(vg::SkyboxRenderer::asyncLoadInProgress);
    // The load for theme 0 was still running when the second began. It must not finish later and
    // put its own theme or maps over those of theme 4.
    EXPECT_EQ(vg::SkyboxRenderer::currentTheme, 4);
    ASSERT_TRUE(vg::SkyboxRenderer::currentTex1 && vg::SkyboxRenderer::currentTex2);
    EXPECT_EQ(vg::SkyboxRenderer::skyMaterial->GetCubeMap("_Tex2"), vg::SkyboxRenderer::currentTex2);
    // The loaded theme again: nothing happens.
    vg::SkyboxRenderer::LoadFromResources(4, true);
    EXPECT_FALSE(vg::SkyboxRenderer::asyncLoadInProgress);
    vg::SkyboxRenderer::Reset();
}

namespace {

// An object below `parent` drawing `mesh` with `material`.
engine::render::MeshRenderer& Drawn(engine::testing::World& w, const std::string& name, engine::SceneObject* parent,
                                    std::shared_ptr<Mesh> mesh, std::shared_ptr<engine::render::Material> material) {
    engine::SceneObject& o = w.Create(name, parent);
    // Mesh and material are taken by value and moved in, so a caller can pass a temporary or keep
    // its own shared pointer. The renderer is returned, and its object can be reached through
    // Owner().
    o.AddComponent<engine::render::MeshFilter>().mesh = std::move(mesh);
    auto& r = o.AddComponent<engine::render::MeshRenderer>();
    r.materials = {std::move(material)};
    return r;
}

// A box of that diagonal as a mesh.
std::shared_ptr<Mesh> Box(float diagonal) {
    auto mesh = Grid("Box", 2, engine::Color::White());
    // A cube with edge e has the diagonal e * sqrt(3), so 20 gives an edge of about 11.55.
    float e = diagonal / std::sqrt(3.0f);
    // The flat grid is tilted: its old z goes into both y and z, and the four corners become (0,
    // 0, 0), (e, 0, 0), (0, e, e) and (e, e, e). The bounds of these points are the full cube,
    // which is all that the level filter's sizing needs.
    for (auto& v : mesh->vertices) v = {v.x * e, v.z * e, v.z * e};
    mesh->vertices[0].y = 0;
    mesh->vertices[3] = {e, e, e};
    mesh->vertices[0] = {0, 0, 0};
    // The bounds made by Grid were those of a flat unit square and have to be replaced.
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace

TEST_F(Look, LodFilterSortsLevelsByNameAndSizesThemFromTheBiggest) {
    auto unlit = std::make_shared<engine::render::Material>("Unlit/VertexColor");
    // The second pair shows the height capped at 1: 50 times the diagonal would give 6 if it
    // simply grew in proportion to 0.12.
    for (auto [diagonal, level0] : {std::pair{20.0f, 0.12f}, {1000.0f, 1.0f}}) {
        engine::SceneObject& tree = World().Create("Trees");
        auto& group = tree.AddComponent<engine::render::LODGroup>();
        auto& lod = tree.AddComponent<vg::LodFilter>();
        auto& a = Drawn(World(), "Tree", &tree, Box(diagonal), unlit);
        auto& b = Drawn(World(), "Tree_LOD1", &tree, Box(1), unlit);
        auto& c = Drawn(World(), "Tree_LOD2", &tree, Box(1), unlit);
        lod.Apply();
        ASSERT_EQ(group.levels.size(), 3u);
        EXPECT_NEAR(group.levels[0].screenRelativeHeight, level0, 1e-4f);
        // Each middle level takes a fifth of the first one's height: 0.024 for the small tree and
        // 0.2 for the large.
        EXPECT_NEAR(group.levels[1].screenRelativeHeight, level0 * 0.2f, 1e-4f);
        EXPECT_EQ(group.levels[2].screenRelativeHeight, 0);
        ASSERT_EQ(group.levels[1].renderers.size(), 1u);
        EXPECT_EQ(group.levels[0].renderers[0].Get(), &a);
        EXPECT_EQ(group.levels[1].renderers[0].Get(), &b);
        EXPECT_EQ(group.levels[2].renderers[0].Get(), &c);
        // Destroyed at once, so the first tree and its group are gone before the next round builds
        // another of the same names.
        engine::SceneObject::DestroyImmediate(&tree);
    }
    // A level name needs something before its suffix. An index past 2 does not count either:
    // "Rock_LOD3" is treated as level 0.
    EXPECT_FALSE(vg::LodFilter::IsLodMesh("_LOD2"));
    EXPECT_TRUE(vg::LodFilter::IsLodMesh("x_LOD2"));
    EXPECT_EQ(vg::LodFilter::GetLodIndex("Rock_LOD1"), 1);
    EXPECT_EQ(vg::LodFilter::GetLodIndex("Rock_LOD3"), 0);
}

// The baked ground lies under the road, the kerbs and the props, and covers most of a run's picture:
// it draws after them among the opaque world, so the pixels they cover fail the depth test instead of
// being shaded twice. It stays opaque (before the sky and everything transparent).
TEST_F(Look, TheBakedGroundDrawsAfterWhatStandsOnItAndBeforeTheSky) {
    World();
    using engine::render::Material;
    auto ground = engine::Resources::Load<Material>("Gruvel/Materials/BakedGround");
    ASSERT_TRUE(ground);
    for (const char* other : {"Gruvel/Materials/BakedRoad", "Gruvel/Materials/BakedKerb", "Gruvel/Materials/BakedProps",
                              "Gruvel/Materials/Props", "Gruvel/Materials/Vehicle"}) {
        auto m = engine::Resources::Load<Material>(other);
        ASSERT_TRUE(m) << other;
        // Lower queues are drawn first, so each of these materials has filled the depth buffer by
        // the time the ground is drawn.
        EXPECT_LT(m->RenderQueue(), ground->RenderQueue()) << other;
    }
    EXPECT_LT(ground->RenderQueue(), 2500) << "still drawn with the opaque world";
    EXPECT_EQ(ground->Shader().blend, engine::render::BlendMode::Opaque);
}

TEST_F(Look, APropBakesPerGroupAndLevelOnceAndItsCopiesComeFromTheCache) {
    World();
    vg::ThemeInfo::SetTheme(3);
    auto config = engine::Resources::Load<VertexBakeConfig>("Gruvel/VertexBakeConfig");
    // The slot arithmetic further down assumes three bake groups, so a change to the packaged
    // config stops the test here.
    ASSERT_TRUE(config && config->bakeGroups.size() == 3);
    config->Unload(nullptr);
    auto road = engine::Resources::Load<engine::render::Material>("Gruvel/Materials/Road");
    auto terrain = engine::Resources::Load<engine::render::Material>("Gruvel/Materials/Terrain");
    auto makeProp = [&](bool withCollider) {
        engine::SceneObject& prop = World().Create("Stall(Clone)");
        auto& group = prop.AddComponent<engine::render::LODGroup>();
        group.levels.resize(3);
        for (int i = 0; i < 3; ++i) {
            engine::SceneObject& holder = World().Create("Level" + std::to_string(i), &prop);
            // The renderer sits two objects deep, so after baking removes it, both its parent and
            // the then empty holder above have to be cleared away.
            engine::SceneObject& inner = World().Create("Inner", &holder);  // empty parents go too
            auto& r1 = Drawn(World(), "Top", &inner, Grid("Top", 3, engine::Color(0.4f, 0.4f, 0.4f)), road);
            auto& r2 = Drawn(World(), "Grass", &prop, Grid("Grass", 3, *engine::Color::FromHex("#588c32")), terrain);
            // The collider decides what becomes of a source object: with one it stays and loses
            // just its renderer, without one it is removed whole. The two calls of makeProp cover
            // both cases.
            if (withCollider) r2.Owner().AddComponent<engine::MeshCollider>();
            group.levels[size_t(i)].renderers = {engine::Ref<engine::render::Renderer>(&r1),
                                                 engine::Ref<engine::render::Renderer>(&r2)};
        }
        auto& baked = prop.AddComponent<vg::BakedPropMesh>();
        baked.bakeConfig = config;
        baked.BakeMesh();
        return &prop;
    };
    const uint64_t before = VertexFilter::bakeCount;
    engine::SceneObject* prop = makeProp(true);
    EXPECT_EQ(VertexFilter::bakeCount - before, 6u) << "two groups in three levels";
    VertexBakeConfig::MeshArray meshes;
    // The cache key is the name without "(Clone)", so all copies of one template share an entry.
    ASSERT_TRUE(config->TryGetMeshes(vg::ThemeInfo::current()->Name(), "Stall", meshes));
    // Three groups times three levels, laid out level by level: slot = group + level * 3. The
    // ground (group 2) at level 2 is slot 8, the one used for the copy further down. Groups
    // without content keep an empty slot, so the positions do not shift.
    ASSERT_EQ(meshes.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(meshes[size_t(0 + i * 3)]) << i;
        EXPECT_FALSE(meshes[size_t(1 + i * 3)]) << "no kerb in this prop";
        EXPECT_TRUE(meshes[size_t(2 + i * 3)]) << i;
        EXPECT_EQ(meshes[size_t(2 + i * 3)]->name, "Stall_BakedGround_LOD" + std::to_string(i));
        EXPECT_FALSE(prop->FindChild("Level" + std::to_string(i))) << "the emptied holders are gone";
        EXPECT_TRUE(prop->FindChild("BakedRoad_LOD" + std::to_string(i)));
    }
    auto* group = prop->GetComponent<engine::render::LODGroup>();
    ASSERT_EQ(group->levels.size(), 3u);
    EXPECT_EQ(group->levels[1].renderers.size(), 2u);
    // The grass objects keep their colliders and mesh filters, not their renderers.
    engine::SceneObject* grass = prop->FindChild("Grass");
    ASSERT_TRUE(grass);
    EXPECT_FALSE(grass->GetComponent<engine::render::MeshRenderer>());
    EXPECT_TRUE(grass->GetComponent<engine::render::MeshFilter>());

    const uint64_t afterFirst = VertexFilter::bakeCount;
    engine::SceneObject* copy = makeProp(false);
    EXPECT_EQ(VertexFilter::bakeCount, afterFirst) << "a second copy bakes nothing";
    auto* shown = copy->FindChild("BakedGround_LOD2");
    ASSERT_TRUE(shown);
    // The copy uses the cached mesh object itself, so more copies cost no more mesh memory.
    EXPECT_EQ(shown->GetComponent<engine::render::MeshFilter>()->mesh, meshes[8]);
    EXPECT_FALSE(copy->FindChild("Grass")) << "a bare source object is removed whole";
    config->Unload(nullptr);
}

namespace {
// A diorama under the road builder's bake settings: road and grass pieces under "Road" and
// "Meshes", a sign whose material no group bakes, and an untouched child "Decor".
engine::SceneObject& Diorama(engine::testing::World& w, const std::string& name, bool withBake0 = false) {
    auto road = engine::Resources::Load<engine::render::Material>("Gruvel/Materials/Road");
    auto terrain = engine::Resources::Load<engine::render::Material>("Gruvel/Materials/Terrain");
    // This material is made on the spot and belongs to none of the config's groups, so the sign
    // has to be left alone by the bake.
    auto unlit = std::make_shared<engine::render::Material>("Sign");
    engine::SceneObject& d = w.Create(name);
    engine::SceneObject& roadPart = w.Create("Road", &d);
    engine::SceneObject& meshes = w.Create("Meshes_Trees", &d);
    engine::SceneObject& decor = w.Create("Decor", &d);
    Drawn(w, "Asphalt", &roadPart, Grid("Asphalt", 3, engine::Color(0.4f, 0.4f, 0.4f)), road);
    Drawn(w, "Grass", &meshes, Grid("Grass", 3, *engine::Color::FromHex("#588c32")), terrain);
    Drawn(w, "Sign", &meshes, Grid("Sign", 2, engine::Color::White()), unlit);
    Drawn(w, "Cloud", &decor, Grid("Cloud", 2, engine::Color::White()), terrain);
    // An empty child of that name is enough to make the diorama look already baked.
    if (withBake0) w.Create("Bake_0", &d);
    return d;
}
}  // namespace

TEST_F(Look, ADioramaBakesOncePerNameUnderTheMapThemeAndCopiesOnlySwapTheirRenderers) {
    World();
    // The current theme is deliberately not the diorama's own (index 4), and the bakes are looked
    // up under "Map": they do not depend on the theme the player has chosen.
    vg::ThemeInfo::SetTheme(1);
    auto config = engine::Resources::Load<VertexBakeConfig>("Gruvel/VertexBakeConfig");
    ASSERT_TRUE(config && config->bakeGroups.size() == 3);
    config->Unload(nullptr);
    // The diorama has no config of its own in this test; it takes the settings from the road
    // builder's bake component, so that has to exist before the first diorama wakes.
    auto& settings = World().Create("RoadBuilder").AddComponent<vg::SectionBake>();
    settings.bakeConfig = config;
    auto theme = vg::ThemeInfoSet::instance()->data[4];

    // As a template builds it: the theme is in place when the diorama wakes.
    auto make = [&](const std::string& name, bool withBake0 = false) {
        engine::SceneObject& d = Diorama(World(), name, withBake0);
        d.SetActive(false);
        d.AddComponent<vg::MapDiorama>().themeInfo = theme;
        d.SetActive(true);
        return &d;
    };
    const uint64_t before = VertexFilter::bakeCount;
    engine::SceneObject& first = *make("Valley");
    EXPECT_EQ(VertexFilter::bakeCount - before, 2u) << "road and grass groups; the kerb group is empty";
    VertexBakeConfig::MeshArray meshes;
    for (const vg::BakeGroup& g : config->bakeGroups) {
        SCOPED_TRACE(g.target.MaterialName());
        // The lookup succeeds for all three groups although only two were baked: the empty kerb
        // group is recorded too, so that it is not tried again.
        ASSERT_TRUE(config->TryGetMeshes(std::string("Map"), vg::SectionBake::BakeName("Valley", g.target), meshes));
    }
    ASSERT_TRUE(config->TryGetMeshes(std::string("Map"), vg::SectionBake::BakeName("Valley", config->bakeGroups[0].target), meshes));
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->name, "Valley." + config->bakeGroups[0].target.MaterialName() + "_0");
    EXPECT_TRUE(first.FindChild("Bake_0"));
    EXPECT_TRUE(first.FindChild("Bake_1"));
    EXPECT_FALSE(first.FindChild("Bake_2")) << "one mesh per group with content";
    auto* shown = first.FindChild("Bake_0")->GetComponent<engine::render::MeshRenderer>();
    EXPECT_FALSE(shown->castShadows);
    EXPECT_FALSE(shown->lightProbes);
    EXPECT_FALSE(first.Find("Road/Asphalt")->GetComponent<engine::render::MeshRenderer>()->Enabled());
    EXPECT_TRUE(first.Find("Meshes_Trees/Sign")->GetComponent<engine::render::MeshRenderer>()->Enabled())
        << "a material no group bakes stays as it is";
    EXPECT_TRUE(first.Find("Decor/Cloud")->GetComponent<engine::render::MeshRenderer>()->Enabled())
        << "only the bakeable children are merged";

    // A copy of the template shares the bakes; one that already holds "Bake_0" gets no new ones.
    const uint64_t afterFirst = VertexFilter::bakeCount;
    engine::SceneObject* copy = make("Valley(Clone)");
    EXPECT_EQ(VertexFilter::bakeCount, afterFirst);
    EXPECT_EQ(copy->FindChild("Bake_0")->GetComponent<engine::render::MeshFilter>()->mesh, meshes[0]);
    engine::SceneObject* prebaked = make("Valley", true);
    EXPECT_EQ(VertexFilter::bakeCount, afterFirst);
    // The sources are switched off even though no mesh was added, since the child already there is
    // taken to show the merged geometry.
    EXPECT_FALSE(prebaked->Find("Road/Asphalt")->GetComponent<engine::render::MeshRenderer>()->Enabled());
    EXPECT_FALSE(prebaked->FindChild("Bake_1"));

    // A diorama with nothing to bake records every group empty: the next one counts as cached.
    engine::SceneObject& bare = World().Create("Bare");
    // This object is active, so the diorama wakes as soon as the component is added, before a
    // theme could be set; it has none here and still records its groups under "Map".
    bare.AddComponent<vg::MapDiorama>();
    const uint64_t afterBare = VertexFilter::bakeCount;
    for (const vg::BakeGroup& g : config->bakeGroups) {
        ASSERT_TRUE(config->TryGetMeshes(std::string("Map"), vg::SectionBake::BakeName("Bare", g.target), meshes));
        EXPECT_TRUE(meshes.empty());
    }
    World().Create("Bare").AddComponent<vg::MapDiorama>();
    EXPECT_EQ(VertexFilter::bakeCount, afterBare);
    config->Unload(nullptr);
}

TEST(MapDecals, LoadFromTheResourceFoldersMapImages) {
    vg::MapDecalsLoader loader;
    EXPECT_EQ(loader.GetResourceFormat(), vg::Global::ResourceRoot().value_or("") + "/Map/Images/{0}.png");
}

// The packaged ground props bake for the theme they are made in: a boulder and a grass tuft made
// under the forest and under the desert show other colours, come from the prop bake's own cache
// the second time, and keep no renderer of their own.
TEST_F(Look, PackagedPropsTakeTheThemesColours) {
    World();
    VertexFilter::LoadFilters();
    auto config = engine::Resources::Load<VertexBakeConfig>("Gruvel/PropBakeConfig");
    ASSERT_TRUE(config);
    config->Unload(nullptr);
    // Meshes hold colours either as bytes or as floats from 0 to 1. The floats are scaled by 255
    // so that both count alike, and a mesh without any colours gives zero and no division by zero.
    auto average = [](const engine::render::Mesh& m) {
        glm::vec3 sum(0);
        for (const auto& c : m.colors32) sum += glm::vec3(c.r, c.g, c.b);
        for (const auto& c : m.colors) sum += glm::vec3(c.r, c.g, c.b) * 255.0f;
        size_t n = m.colors32.size() + m.colors.size();
        return n ? sum / float(n) : sum;
    };
    for (const char* name : {"Common/Props/Boulder", "Common/Props/Grass_Tuft", "Common/Props/Bush_Round"}) {
        SCOPED_TRACE(name);
        glm::vec3 colour[2];
        int themes[2] = {0, 4};
        for (int k = 0; k < 2; ++k) {
            vg::ThemeInfo::SetTheme(themes[k]);
            auto t = engine::Resources::Load<engine::Template>(name);
            ASSERT_TRUE(t);
            // The count is taken anew for each theme, so the bake that follows must be due to this
            // theme and not to the one before.
            const uint64_t before = VertexFilter::bakeCount;
            engine::SceneObject* prop = engine::Instantiate(*t);
            ASSERT_TRUE(prop);
            EXPECT_GT(VertexFilter::bakeCount, before) << "baked the first time in this theme";
            EXPECT_FALSE(prop->GetComponent<engine::render::MeshRenderer>()) << "the source renderer is gone";
            engine::SceneObject* shown = prop->FindChild("BakedProps_LOD0");
            ASSERT_TRUE(shown);
            auto* filter = shown->GetComponent<engine::render::MeshFilter>();
            ASSERT_TRUE(filter && filter->mesh);
            colour[k] = average(*filter->mesh);
            const uint64_t afterFirst = VertexFilter::bakeCount;
            engine::SceneObject* again = engine::Instantiate(*t);
            EXPECT_EQ(VertexFilter::bakeCount, afterFirst) << "a second copy comes from the cache";
            ASSERT_TRUE(again && again->FindChild("BakedProps_LOD0"));
            // The same mesh object, not just equal colours, shows that the second copy shares the
            // first one's bake.
            EXPECT_EQ(again->FindChild("BakedProps_LOD0")->GetComponent<engine::render::MeshFilter>()->mesh, filter->mesh);
        }
        // Distances are in steps of 0 to 255, so 4 is a small but real difference, well above
        // rounding. Without it, a prop that ignored the theme would pass all the checks inside the
        // loop.
        EXPECT_GT(glm::distance(colour[0], colour[1]), 4.0f) << "the forest and the desert colour it apart";
    }
    config->Unload(nullptr);
}

// The verge props the road places most carry three levels of detail: each level a lighter mesh
// than the one before, sorted by their names into the prop's group when it starts, the group as
// big as the full mesh. The baked ones bake every level for the theme, and a second copy takes
// all three from the cache.
TEST_F(Look, VergePropsCarryThreeLevelsOfDetailAndTheBakedOnesCacheEveryLevel) {
    World();
    VertexFilter::LoadFilters();
    auto config = engine::Resources::Load<VertexBakeConfig>("Gruvel/PropBakeConfig");
    ASSERT_TRUE(config);
    config->Unload(nullptr);
    vg::ThemeInfo::SetTheme(0);
    struct Case { const char* path; bool baked; };
    const Case cases[] = {{"Gruvel/Props/Tree_Pine", false},     {"Gruvel/Props/Tree_SnowPine", false},
                          {"Gruvel/Props/Tree_Birch", false},    {"Gruvel/Props/Tree_BirchAutumn", false},
                          {"Gruvel/Props/Tree_Oak", false},      {"Gruvel/Props/Tree_OakAutumn", false},
                          {"Gruvel/Props/Tree_Dead", false},     {"Gruvel/Props/Cactus", false},
                          {"Common/Props/Bush_Round", true},     {"Common/Props/Rock_Small", true},
                          {"Common/Props/Rock_Large", true},     {"Common/Props/Boulder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto t = engine::Resources::Load<engine::Template>(c.path);
        ASSERT_TRUE(t);
        const uint64_t before = VertexFilter::bakeCount;
        engine::SceneObject* prop = engine::Instantiate(*t);
        ASSERT_TRUE(prop);
        World().Step();  // the filter sorts the levels when the prop starts
        auto* group = prop->GetComponent<engine::render::LODGroup>();
        ASSERT_TRUE(group && prop->GetComponent<vg::LodFilter>());
        ASSERT_EQ(group->levels.size(), 3u);
        EXPECT_GT(group->levels[0].screenRelativeHeight, group->levels[1].screenRelativeHeight);
        EXPECT_GT(group->levels[1].screenRelativeHeight, 0.0f);
        EXPECT_EQ(group->levels[2].screenRelativeHeight, 0.0f) << "the last level draws however far";
        std::vector<const engine::render::Mesh*> meshes;
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(group->levels[i].renderers.size(), 1u) << "level " << i;
            // A level refers to renderers of any kind. The cast gives null for one that is not a
            // mesh renderer, and the next line then stops the test before it is used.
            auto* r = dynamic_cast<engine::render::MeshRenderer*>(group->levels[i].renderers[0].Get());
            ASSERT_TRUE(r) << "level " << i;
            auto* filter = r->Owner().GetComponent<engine::render::MeshFilter>();
            ASSERT_TRUE(filter && filter->mesh) << "level " << i;
            meshes.push_back(filter->mesh.get());
            if (c.baked) {
                EXPECT_EQ(r->Owner().Name(), "BakedProps_LOD" + std::to_string(i));
            }
        }
        EXPECT_LT(meshes[1]->vertices.size(), meshes[0]->vertices.size());
        EXPECT_LT(meshes[2]->vertices.size(), meshes[1]->vertices.size());
        const glm::vec3 size = meshes[0]->GetBounds().Size();
        // The group's size is compared with the longest side of the full mesh's box, with 15
        // percent of play.
        EXPECT_NEAR(group->size, std::max({size.x, size.y, size.z}), 0.15f * group->size) << "the group is the prop's size";
        if (!c.baked) continue;
        EXPECT_GT(VertexFilter::bakeCount, before) << "baked the first time in this theme";
        EXPECT_FALSE(prop->FindChild(t->Name() + "_LOD1")) << "the source levels are gone";
        const uint64_t afterFirst = VertexFilter::bakeCount;
        engine::SceneObject* again = engine::Instantiate(*t);
        ASSERT_TRUE(again);
        EXPECT_EQ(VertexFilter::bakeCount, afterFirst) << "a second copy comes from the cache";
        auto* cached = again->GetComponent<engine::render::LODGroup>();
        ASSERT_TRUE(cached && cached->levels.size() == 3u);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(cached->levels[i].renderers.size(), 1u);
            auto* r = cached->levels[i].renderers[0].Get();
            ASSERT_TRUE(r);
            // The plain pointers kept in `meshes` stay valid because the first prop is still
            // standing in the world and its filters hold the meshes.
            EXPECT_EQ(r->Owner().GetComponent<engine::render::MeshFilter>()->mesh.get(), meshes[i]) << "level " << i;
        }
    }
    config->Unload(nullptr);
}

// The filter preview is a data holder: its configuration, light and meshes read from data.
TEST_F(Look, FilterPreviewReadsItsSetUp) {
    World();
    const std::string dir = engine::testing::MakeTempDir("vg-preview");
    // "res:" names a packaged resource and "@Sun:Light" a component on a child of the same
    // template, so both kinds of reference are resolved here. The stream closes at the end of the
    // statement, before the template is loaded.
    std::ofstream(dir + "/Preview.json") << R"({ "name": "Preview",
      "children": [ { "name": "Sun", "components": [ { "type": "Light" } ] } ],
      "components": [
        { "type": "FilterPreview", "bakeConfig": "res:Gruvel/VertexBakeConfig", "bakeLight": "@Sun:Light",
          "uberMeshs": [ "res:Common/Meshes/Props/Boulder", "res:Common/Meshes/Props/Bush_Round" ] } ] })";
    auto roots = engine::Resources::Roots();
    auto with = roots;
    with.push_back(dir);
    engine::Resources::SetRoots(with);
    auto t = engine::Resources::Load<engine::Template>("Preview");
    ASSERT_TRUE(t);
    engine::SceneObject* o = engine::Instantiate(*t);
    // Roots and folder are put back as soon as the object exists and before the checks, so a check
    // that fails from here on leaves nothing behind for other tests.
    engine::Resources::SetRoots(roots);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(o);
    auto* preview = o->GetComponent<vg::FilterPreview>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->bakeConfig);
    EXPECT_TRUE(preview->bakeLight);
    ASSERT_EQ(preview->uberMeshs.size(), 2u);
    EXPECT_TRUE(preview->uberMeshs[0] && preview->uberMeshs[1]);
}

// The general cube-map loader: the packaged faces at once, halved and in 16-bit colour when
// shrinking, into a given map, over frames on the app root, and a clear failure (no map, an
// error) for a missing face or a size that does not fit.
TEST_F(Look, CubeMapsLoadFromSixFacesAndFailClearly) {
    World();
    const std::string prefix = vg::SkyboxRenderer::FacePath("Forest", 0);
    // The face path ends in the face's number, 0 here; dropping that one character leaves the
    // folder prefix, to which the loader adds the numbers itself.
    const std::string folder = prefix.substr(0, prefix.size() - 1);
    std::string error;
    auto first = vg::CubemapResource::DecodeFace(engine::Resources::Load<engine::TextAsset>(prefix).get(), false, error);
    ASSERT_FALSE(first.Empty()) << error;
    // The edge is learned from a real face and not written down, so new sky pictures of another
    // size do not break the test.
    const int edge = first.Width();

    std::shared_ptr<engine::render::CubeMap> got;
    int calls = 0;
    // The callback counts its calls as well as keeping the map, because a load has to report
    // exactly once, in success and in failure.
    auto keep = [&](std::shared_ptr<engine::render::CubeMap> c) {
        got = std::move(c);
        ++calls;
    };
    vg::CubemapResource::LoadFromResources(folder, edge, false, nullptr, false, keep);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Edge(), edge);
    EXPECT_EQ(got->Format(), engine::render::CubeFormat::RGB24);
    // Three bytes per pixel in this format, for each of the six faces.
    for (int f = 0; f < 6; ++f) EXPECT_EQ(got->FacePixels(static_cast<engine::render::CubeFace>(f)).size(), size_t(edge * edge * 3));

    vg::CubemapResource::LoadFromResources(folder, edge, true, nullptr, false, keep);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Edge(), edge / 2);
    EXPECT_EQ(got->Format(), engine::render::CubeFormat::RGB565);

    auto existing = std::make_shared<engine::render::CubeMap>(edge, engine::render::CubeFormat::RGB24);
    vg::CubemapResource::LoadFromResources(folder, edge, false, existing, false, keep);
    EXPECT_EQ(got, existing) << "the faces go into the given map";

    std::vector<std::string> errors;
    engine::SetLogSink([&](engine::LogLevel level, std::string_view m) {
        if (level == engine::LogLevel::Error) errors.emplace_back(m);
    });
    calls = 0;
    // `got` still holds the map from the load before, so finding it empty afterwards proves that
    // the callback ran and delivered null.
    vg::CubemapResource::LoadFromResources("Gruvel/SkyBox/NoSuchTheme/", edge, false, nullptr, false, keep);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got) << "a missing face gives no map";
    vg::CubemapResource::LoadFromResources(folder, edge * 2, false, nullptr, false, keep);
    EXPECT_FALSE(got) << "faces that do not fit the edge give no map";
    engine::SetLogSink({});
    // One error per failed load: the missing folder does not report once for each of its six
    // faces.
    EXPECT_EQ(errors.size(), 2u);

    // Over frames on the app root: nothing at once, the map a few frames later.
    World().Create("Global").AddComponent<vg::Global>();
    calls = 0;
    vg::CubemapResource::LoadFromResources(folder, edge, false, nullptr, true, keep);
    EXPECT_EQ(calls, 0);
    // Stepping stops at the first call, and after 100 frames at the latest, so a load that does
    // not report fails the next check and does not hang.
    for (int i = 0; i < 100 && calls == 0; ++i) World().Step();
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(got && got->Edge() == edge);
}

// The menu's sky component dresses its scene for its theme: the front camera taken and put away,
// the theme's menu sky, the menu's shadow distance (given back when the scene goes) and the
// "Meshes" recoloured for the player's current theme.
TEST_F(Look, TheMenuSkyDressesItsScene) {
    World();
    vg::ThemeInfo::SetTheme(2);  // snow: its filters change colours
    auto* render = engine::render::RenderSystem::Instance();
    // The value is kept to check that it is restored at the end. A test process may have no render
    // system, and then the shadow checks are skipped.
    const float shadows = render ? render->quality.shadowDistance : 0;
    // "Meshes" stands on its own in the scene, not under "Environment": the sky component has to
    // find it by name, and it outlives the component's removal below.
    engine::SceneObject& meshes = World().Create("Meshes");
    engine::SceneObject& bush = World().Create("Bush", &meshes);
    auto source = engine::Resources::Load<Mesh>("Common/Meshes/Props/Bush_Round");
    ASSERT_TRUE(source);
    bush.AddComponent<engine::render::MeshFilter>().mesh = source;

    auto theme = std::dynamic_pointer_cast<vg::GruvelThemeInfo>(vg::ThemeInfoSet::instance()->data[3]);
    ASSERT_TRUE(theme && theme->envSky);
    engine::SceneObject& env = World().Create("Environment");
    // Held inactive while the theme is assigned, since the component acts when it wakes and would
    // otherwise do so without `forceTheme`.
    env.SetActive(false);
    engine::SceneObject& front = World().Create("Front", &env);
    auto& frontCamera = front.AddComponent<engine::render::Camera>();
    auto& sky = env.AddComponent<vg::SkyboxRenderer>();
    sky.forceTheme = theme;
    env.SetActive(true);

    EXPECT_EQ(sky.camera.Get(), &frontCamera);
    EXPECT_FALSE(front.ActiveSelf());
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    ASSERT_TRUE(scene);
    ASSERT_FALSE(scene->render.skyMaterial.empty());
    // The scene refers to its sky by resource path. Loading that path must give the same material
    // object that the theme holds.
    EXPECT_EQ(engine::Resources::Load<engine::render::Material>(scene->render.skyMaterial), theme->envSky);
    if (render) { EXPECT_EQ(render->quality.shadowDistance, vg::SkyboxRenderer::kMenuShadowDistance); }
    auto* filter = bush.GetComponent<engine::render::MeshFilter>();
    EXPECT_NE(filter->mesh, source) << "recoloured for the snow";
    // Immediate destruction runs the component's clean-up here and now, so the shadow distance can
    // be checked on the next line without a step of the world.
    engine::SceneObject::DestroyImmediate(&env);
    if (render) { EXPECT_EQ(render->quality.shadowDistance, shadows); }
}
