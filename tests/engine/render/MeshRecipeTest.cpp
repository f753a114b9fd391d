// Mesh recipes, mesh maths and combining: no drawing needed.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/render/MeshRecipe.h"

namespace engine::render {

namespace {
// Turns mesh recipes written as JSON text into Mesh objects and checks their counts, bounds,
// winding, colours and error texts, then exercises combining, validating and recalculating on the
// results. Good recipes mostly go through Build, which records a failure with the parser's message
// but still returns the null mesh, so a test that goes on to use the result needs its own ASSERT.
// ExpectFacesAlongNormals compares index order with stored normals and is reused after building,
// extruding and combining. Recipes meant to be refused call BuildMeshFromText directly, because
// there a null mesh and the error text are the expected result.
std::shared_ptr<Mesh> Build(const std::string& recipe) {
    std::string error;
    auto mesh = BuildMeshFromText(recipe, "Test.mesh.json", error);
    EXPECT_TRUE(mesh) << error;
    return mesh;
}

// Every triangle winds clockwise seen from the side its normals point to.
void ExpectFacesAlongNormals(const Mesh& m) {
    // Indices are read in threes within each submesh, and one or two left over at the end are
    // ignored.
    for (const SubMesh& s : m.subMeshes)
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            // With this order of edges the cross product points to the side from which the
            // triangle looks clockwise. For (0,0,0), (0,1,0), (1,0,0) it is cross((0,1,0),
            // (1,0,0)) = (0,0,-1), which is the normal RecalculateNormals gives the same triangle
            // in the last test.
            glm::vec3 facing = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
            // The sum stays unnormalised because just the sign of the dot product matters.
            glm::vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
            // Zero passes, so a triangle with no area, whose cross product is zero, does not fail
            // the check.
            EXPECT_GE(glm::dot(facing, n), 0) << m.name << " triangle " << i / 3;
        }
}
}  // namespace

TEST(MeshRecipe, PrimitivesHaveTheirVertexCountsBoundsAndFacing) {
    struct Case {
        const char* recipe;
        size_t vertices;
        size_t indices;
        glm::vec3 min, max;
    };
    // The counts assume that faces share no vertices. A box has 6 faces of 4 vertices and 6
    // indices, giving 24 and 36; a wedge has 3 quads and 2 triangles, giving 3*4 + 2*3 = 18 and
    // 3*6 + 2*3 = 24. On the sphere and capsule the segments touching the two poles need one
    // triangle instead of two, hence the subtracted 2*8*3 indices, although their 4 vertices are
    // still counted.
    const Case cases[] = {
        {R"({"type": "box", "size": [2, 4, 6]})", 24, 36, {-1, -2, -3}, {1, 2, 3}},
        {R"({"type": "wedge", "size": [2, 2, 2]})", 18, 24, {-1, -1, -1}, {1, 1, 1}},
        {R"({"type": "plane", "size": [10, 4], "subdivisions": 2})", 16, 24, {-5, 0, -2}, {5, 0, 2}},
        {R"({"type": "cylinder", "radius": 1, "height": 2, "segments": 8})", 8 * 4 + 2 * 8 * 3, 8 * 6 + 2 * 8 * 3,
         {-1, -1, -1}, {1, 1, 1}},
        {R"({"type": "cone", "radius": 1, "height": 3, "segments": 6})", 6 * 3 + 6 * 3, 6 * 3 + 6 * 3,
         {-1, -1.5f, -1}, {1, 1.5f, 1}},
        {R"({"type": "sphere", "radius": 2, "segments": 8, "rings": 4})", 8 * 4 * 4, 8 * 4 * 6 - 2 * 8 * 3,
         {-2, -2, -2}, {2, 2, 2}},
        {R"({"type": "capsule", "radius": 0.5, "height": 3, "segments": 8, "rings": 4})", 8 * 4 * 4 + 8 * 4,
         8 * 4 * 6 - 2 * 8 * 3 + 8 * 6, {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        auto m = Build(std::string(R"({"parts": [)") + c.recipe + "]}");
        // The lines below dereference the mesh, so a failed build has to end the test here.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->VertexCount(), c.vertices);
        EXPECT_EQ(m->IndexCount(), c.indices);
        // The tight tolerance applies to y, where the height is exact. Across x and z a polygon
        // can fall short of its radius: a hexagon of radius 1 with corners on one axis reaches
        // just sin 60° = 0.87 on the other, 0.13 short, which 0.3 allows.
        const float tol = 1e-4f;
        for (int k = 0; k < 3; ++k) {
            // Round shapes reach their radius on the axes they have vertices on.
            EXPECT_NEAR(m->GetBounds().Max()[k], c.max[k], k == 1 ? tol : 0.3f) << k;
            EXPECT_NEAR(m->GetBounds().Min()[k], c.min[k], k == 1 ? tol : 0.3f) << k;
        }
        EXPECT_EQ(m->normals.size(), m->VertexCount());
        ExpectFacesAlongNormals(*m);
        std::string why;
        EXPECT_TRUE(m->Validate(why)) << why;
    }
}

// Winding and normals that were both turned inwards would still agree with each other, so this
// test compares the normals with positions instead. The box is centred on the origin, so a
// vertex's position has a positive part along the outward normal of its face.
TEST(MeshRecipe, BoxFacesPointOutwards) {
    auto m = Build(R"({"parts": [{"type": "box"}]})");
    for (size_t i = 0; i < m->VertexCount(); ++i) EXPECT_GT(glm::dot(m->normals[i], m->vertices[i]), 0);
}

TEST(MeshRecipe, AnInsidePartFacesItsCentreWithTheSameUvs) {
    // The closing brace is left off so that the same text can end as it is or take the extra
    // "inside" key.
    const char* ring = R"({"type": "cylinder", "radius": 5, "height": 2, "segments": 12)";
    auto out = Build(std::string(R"({"parts": [)") + ring + "}]}");
    auto in = Build(std::string(R"({"parts": [)") + ring + R"(, "inside": true}]})");
    ASSERT_TRUE(out && in);
    ASSERT_EQ(in->VertexCount(), out->VertexCount());
    ExpectFacesAlongNormals(*in);
    for (size_t i = 0; i < in->VertexCount(); ++i) {
        // Points horizontally from the vertex to the y axis, which is the cylinder's centre line.
        glm::vec3 toAxis = -glm::vec3(in->vertices[i].x, 0, in->vertices[i].z);
        // Picks out the wall. The length test drops the cap centres, which lie on the axis, and
        // the normal test drops the cap rims, which share the wall's radius of 5 but point up or
        // down.
        if (glm::length(toAxis) > 4.9f && std::abs(in->normals[i].y) < 0.5f) {
            EXPECT_GT(glm::dot(in->normals[i], toAxis), 0) << "the wall faces the axis, vertex " << i;
        }
        // Comparing by index means that turning a part inside out must keep the order of its
        // vertices as well as their UVs.
        EXPECT_EQ(in->uv[0][i], out->uv[0][i]);
    }
    std::string error;
    // The number 1 is not taken as true: "inside" has to be a JSON boolean, and the error must
    // name the key.
    EXPECT_FALSE(BuildMeshFromText(R"({"parts": [{"type": "box", "inside": 1}]})", "Bad.mesh.json", error));
    EXPECT_NE(error.find("inside"), std::string::npos) << error;
}

TEST(MeshRecipe, PartsTakeTransformsColoursNightColoursAndSubMeshes) {
    auto m = Build(R"({"parts": [
        {"type": "box", "position": [10, 0, 0], "scale": [2, 1, 1], "color": "#ff0000", "night": "#102030"},
        {"type": "box", "rotation": [0, 90, 0], "size": [4, 1, 1], "subMesh": 1,
         "faceColors": ["#00ff00", "#0000ff"]}
    ]})");
    // The recipe gives no "subMeshes" count, so the second slot comes from the part that asks for
    // subMesh 1.
    ASSERT_EQ(m->SubMeshCount(), 2u);
    EXPECT_EQ(m->subMeshes[0].indices.size(), 36u);
    EXPECT_EQ(m->subMeshes[1].indices.size(), 36u);
    // The default box is 1 wide; scaled by 2 it reaches 1 from its centre, and the centre is at
    // 10, so the edge is at 11.
    EXPECT_NEAR(m->GetBounds().Max().x, 11, 1e-4);
    EXPECT_NEAR(m->GetBounds().Max().z, 2, 1e-4);  // turned: the long side along z
    EXPECT_EQ(m->colors[0], Color(1, 0, 0));
    EXPECT_NEAR(m->uv[1][0].x, 0x10 / 255.0f, 1e-6);  // night red, green in uv1; blue in uv2
    EXPECT_NEAR(m->uv[1][0].y, 0x20 / 255.0f, 1e-6);
    EXPECT_NEAR(m->uv[2][0].x, 0x30 / 255.0f, 1e-6);
    // Per-face colours alternate over the six faces of the second box.
    EXPECT_EQ(m->colors[24], Color(0, 1, 0));
    // The second box's vertices start at 24, after the first box's, with 4 to a face. Its first
    // three faces therefore start at 24, 28 and 32, and with two colours the third face is back to
    // the first colour.
    EXPECT_EQ(m->colors[28], Color(0, 0, 1));
    EXPECT_EQ(m->colors[32], Color(0, 1, 0));
}

TEST(MeshRecipe, ExtrusionSweepsTheProfileAlongThePath) {
    // A road surface 8 wide (left to right, so it faces up) along a bent path of 3 points.
    auto m = Build(R"({"parts": [{"type": "extrude", "profile": [[-4, 0], [4, 0]],
                                  "path": [[0, 0, 0], [0, 0, 10], [5, 0, 20]]}]})");
    // Each of the two path segments gets its own strip of 4 vertices and 6 indices; the middle
    // path point is not shared between them.
    EXPECT_EQ(m->VertexCount(), 2u * 4);
    EXPECT_EQ(m->IndexCount(), 2u * 6);
    for (const auto& n : m->normals) EXPECT_GT(n.y, 0.99f);
    ExpectFacesAlongNormals(*m);
    // A closed square tube with caps: four sides outward, two caps.
    auto tube = Build(R"({"parts": [{"type": "extrude", "closed": true, "caps": true,
        "profile": [[-1, 1], [1, 1], [1, -1], [-1, -1]], "path": [[0, 0, 0], [0, 0, 5]]}]})");
    // Four sides of 6 indices make 24, and two square caps of 2 triangles make 12, so 36 together.
    EXPECT_EQ(tube->IndexCount(), 4u * 6 + 2 * 2 * 3);
    // The sides come before the caps, so the first 4 * 4 vertices are the walls. The caps are left
    // out because their normals run along z, at right angles to the outward direction used here.
    for (size_t i = 0; i < 16; ++i) {
        glm::vec3 out = tube->vertices[i] - glm::vec3(0, 0, tube->vertices[i].z);
        EXPECT_GT(glm::dot(tube->normals[i], out), 0) << i;
    }
    // A vertical loop keeps its surface facing the inside of the loop all the way round.
    auto loop = Build(R"({"parts": [{"type": "extrude", "profile": [[-2, 0], [2, 0]],
        "path": [[0, 0, 0], [0, 0, 10], [0, 10, 20], [0, 20, 10], [0, 10, 0.5]]}]})");
    ExpectFacesAlongNormals(*loop);
    // The last segment runs down and back from (0, 20, 10) to (0, 10, 0.5). Of its two
    // perpendiculars, the one tilted upwards has y of about 0.69, so a surface that had levelled
    // itself to world up would exceed 0.5; the one facing into the loop has a negative y.
    EXPECT_LT(loop->normals[loop->VertexCount() - 1].y, 0.5f);
    // Up vectors given per point bank the surface as asked: level, then on its side.
    auto banked = Build(R"({"parts": [{"type": "extrude", "profile": [[-2, 0], [2, 0]],
        "path": [[0, 0, 0], [0, 0, 10], [0, 0, 20]], "ups": [[0, 1, 0], [1, 0, 0], [1, 0, 0]]}]})");
    ExpectFacesAlongNormals(*banked);
    // The up vector turns from +y to +x along the first segment. A normal averaged over that turn
    // would have y near 0.71, so 0.95 shows that the vertex follows the up vector of its own path
    // point.
    EXPECT_GT(banked->normals[0].y, 0.95f);
    EXPECT_GT(banked->normals[banked->VertexCount() - 1].x, 0.95f);
}

// The resolution counts cells, so [2, 1] needs 3 * 2 = 6 heights, listed row by row along x: the
// near row is at 0 and the far row at 2. A colour applies from its height upwards.
TEST(MeshRecipe, HeightfieldFollowsItsHeightsAndColoursByHeight) {
    auto m = Build(R"({"parts": [{"type": "heightfield", "size": [4, 8], "resolution": [2, 1],
        "heights": [0, 0, 0, 2, 2, 2], "colorByHeight": [[0, "#00ff00"], [0.5, "#ffffff"]]}]})");
    EXPECT_EQ(m->IndexCount(), 2u * 2 * 3);
    // The field is centred on x, from -2 to 2, but along z it ends at its full length of 8, not at
    // half of it.
    EXPECT_NEAR(m->GetBounds().Min().x, -2, 1e-5);
    EXPECT_NEAR(m->GetBounds().Max().z, 8, 1e-5);
    EXPECT_NEAR(m->GetBounds().Max().y, 2, 1e-5);
    EXPECT_EQ(m->colors[0], Color(1, 1, 1));  // average height 1 >= 0.5
    ExpectFacesAlongNormals(*m);
}

TEST(MeshRecipe, BadRecipesNameTheFileTheJsonPlaceAndTheProblem) {
    struct Case {
        const char* recipe;
        const char* expected;
    };
    // Each expected text is searched for within the error, so some cases leave off the file name.
    // The limits come from the recipe itself: a resolution of [2, 2] needs 3 * 3 = 9 heights, and
    // 2 submeshes allow the indices 0 and 1.
    const Case cases[] = {
        {R"({ "parts": [ { "type": "box" }, { "type": "teapot" } ] })", "Test.mesh.json: /parts/1/type: unknown part type"},
        {R"({ "parts": [ { "type": "box", "size": [1, 2] } ] })", "Test.mesh.json: /parts/0/size: expected an array of 3"},
        {R"({ "parts": [ { "type": "box", "color": "red" } ] })", "Test.mesh.json: /parts/0/color: expected a colour"},
        {R"({ "parts": [ { "type": "cylinder", "segments": 2 } ] })", "/parts/0/segments: must be between 3 and 256"},
        {R"({ "parts": [ { "type": "heightfield", "resolution": [2, 2], "heights": [1, 2] } ] })",
         "/parts/0/heights: expected 9 heights"},
        {R"({ "parts": [ { "type": "extrude", "profile": [[0, 0]], "path": [[0,0,0],[0,0,1]] } ] })",
         "/parts/0/profile: expected at least 2"},
        {R"({ "parts": [ { "type": "extrude", "profile": [[0, 0], [1, 0]], "path": [[0,0,0],[0,0,1]], "ups": [[0,1,0]] } ] })",
         "/parts/0/ups: expected one up vector per path point"},
        {R"({ "parts": [ { "type": "box", "subMesh": 9 } ], "subMeshes": 2 })", "/parts/0/subMesh: must be between 0 and 1"},
        {R"({ "nothing": 1 })", "Test.mesh.json: /: a mesh recipe needs \"parts\""},
        {R"({ "parts": [ )", "Test.mesh.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(BuildMeshFromText(c.recipe, "Test.mesh.json", error)) << c.recipe;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

TEST(Mesh, CombineMovesPartsKeepsSlotsAndFlipsMirroredTriangles) {
    auto box = Build(R"({"parts": [{"type": "box"}, {"type": "box", "position": [0, 2, 0], "subMesh": 1}]})");
    Mesh out("Combined");
    glm::mat4 moved(1);
    // GLM matrices are stored by column, so column 3 holds the translation.
    moved[3] = glm::vec4(10, 0, 0, 1);
    glm::mat4 mirrored(1);
    // Negating x makes the determinant negative, which reverses the winding. Combine has to swap
    // the triangle order to keep the faces along their normals.
    mirrored[0][0] = -1;
    // In each entry the second value picks the source submesh, -1 meaning all of them, and the
    // last picks the target slot, -1 meaning the same slot as in the source. The first entry fills
    // slots 0 and 1, and the second puts submesh 0 into slot 2.
    out.Combine({{box.get(), -1, moved, -1}, {box.get(), 0, mirrored, 2}});
    ASSERT_EQ(out.SubMeshCount(), 3u);
    EXPECT_EQ(out.subMeshes[0].indices.size(), 36u);
    EXPECT_EQ(out.subMeshes[1].indices.size(), 36u);
    EXPECT_EQ(out.subMeshes[2].indices.size(), 36u);
    // The second entry uses one of the two submeshes, yet the whole vertex array is copied: 48 * 2
    // = 96.
    EXPECT_EQ(out.VertexCount(), box->VertexCount() * 2);
    EXPECT_NEAR(out.GetBounds().Max().x, 10.5f, 1e-5);
    ExpectFacesAlongNormals(out);
    Mesh merged;
    // The final true puts every submesh into a single slot, so 36 + 36 indices end up together.
    merged.Combine({{box.get(), -1, glm::mat4(1), -1}}, true);
    EXPECT_EQ(merged.SubMeshCount(), 1u);
    EXPECT_EQ(merged.IndexCount(), 72u);
}

TEST(Mesh, ValidateCatchesMismatchedChannelsAndIndices) {
    Mesh m("Broken");
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.SetTriangles({0, 1, 2});
    std::string why;
    EXPECT_TRUE(m.Validate(why)) << why;
    // A filled channel must have one entry per vertex, while an empty one is allowed. Each bad
    // channel is put right before the next is tried, so that each failure has a single cause.
    m.colors32 = {Color32{}, Color32{}};
    EXPECT_FALSE(m.Validate(why));
    EXPECT_NE(why.find("colors32"), std::string::npos);
    m.colors32.clear();
    m.colors2 = {Color32{}, Color32{}};
    EXPECT_FALSE(m.Validate(why));
    EXPECT_NE(why.find("colors2"), std::string::npos);
    m.colors2.resize(3);
    EXPECT_TRUE(m.Validate(why)) << why;
    // colors2 and uv[2] are two ways of storing the same channel, so a mesh may hold just one of
    // them even when both have the right length.
    m.uv[2].resize(3);
    EXPECT_FALSE(m.Validate(why)) << "channel 2 held twice";
    m.uv[2].clear();
    m.colors2.clear();
    // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
    m.SetTriangles({0, 1, 3});
    EXPECT_FALSE(m.Validate(why));
    EXPECT_NE(why.find("vertex 3"), std::string::npos);
}

// Night colours held as bytes stay bytes when combined with meshes that have none, and become the
// float channels they stand for beside a mesh whose channels 1 and 2 are floats.
TEST(Mesh, CombineKeepsPackedNightColoursOrUnpacksThemBesideFloatChannels) {
    // Recipes give every vertex float night channels: these two are cleared of them.
    auto packed = Build(R"({"parts": [{"type": "box"}]})");
    packed->uv[1].clear();
    packed->uv[2].clear();
    packed->colors2.resize(packed->VertexCount());
    // The box has 24 vertices, so the values stay within a byte (at most 69, 250 and 30) and
    // differ from vertex to vertex, which exposes a copy from the wrong place.
    for (size_t i = 0; i < packed->colors2.size(); ++i)
        packed->colors2[i] = {uint8_t(3 * i), uint8_t(250 - i), uint8_t(7 + i), 0};
    auto plain = Build(R"({"parts": [{"type": "box"}]})");
    plain->uv[1].clear();
    plain->uv[2].clear();
    auto floats = Build(R"({"parts": [{"type": "box", "color": "#ffffff", "night": "#336699"}]})");
    ASSERT_FALSE(floats->uv[1].empty());
    for (auto [other, staysPacked] : {std::pair{plain.get(), true}, std::pair{floats.get(), false}}) {
        for (bool packedFirst : {true, false}) {
            Mesh out;
            // Combine adds to what the mesh already holds, so the packed bytes may have to be
            // unpacked by a later call. The other branch meets both kinds within one call.
            if (packedFirst) {
                out.Combine({{packed.get(), -1, glm::mat4(1), -1}});
                out.Combine({{other, -1, glm::mat4(1), -1}});
            } else {
                out.Combine({{other, -1, glm::mat4(1), -1}, {packed.get(), -1, glm::mat4(1), -1}});
            }
            std::string why;
            EXPECT_TRUE(out.Validate(why)) << why;
            EXPECT_EQ(out.colors2.empty(), !staysPacked);
            EXPECT_EQ(out.uv[1].empty(), staysPacked);
            const size_t n = packed->VertexCount();
            for (size_t i = 0; i < 2 * n; ++i) {
                // True for the half that came from the packed mesh. With packedFirst false and n =
                // 24, vertex 30 lies in the second half, so it is compared with packed vertex 30 %
                // 24 = 6.
                const bool fromPacked = packedFirst == (i < n);
                const Mesh& src = fromPacked ? *packed : *other;
                // UvAt reads a channel the same way from bytes, floats or nothing, so the
                // comparison holds whichever storage Combine chose.
                for (int k = 1; k <= 2; ++k) EXPECT_EQ(out.UvAt(k, i), src.UvAt(k, i % n)) << i << " uv " << k;
            }
        }
    }
    // Vertex 5 was given the bytes 3 * 5 = 15, 250 - 5 = 245 and 7 + 5 = 12. The first two make
    // channel 1 and the third is the x of channel 2.
    EXPECT_EQ(packed->UvAt(1, 5), glm::vec2(15, 245) / 255.0f);
    EXPECT_EQ(packed->UvAt(2, 5), glm::vec2(12 / 255.0f, 0));
    // A channel that is not stored reads as zero.
    EXPECT_EQ(plain->UvAt(1, 0), glm::vec2(0));
}

TEST(Mesh, BoundsAndNormalsRecalculate) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    m.SetTriangles({0, 1, 2});
    m.RecalculateBounds();
    EXPECT_EQ(m.GetBounds().center, glm::vec3(0.5f, 0.5f, 0));
    // Every count of vertices against the plain extremes (four vertices go a step, the rest one
    // by one), with each axis's extremes on different vertices.
    for (size_t n = 1; n <= 13; ++n) {
        // Sizes 1 to 13 cover fewer than four vertices and every remainder after whole groups of
        // four, for example 13 = 3 * 4 + 1.
        Mesh b;
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (size_t i = 0; i < n; ++i) {
            const float t = float(i);
            glm::vec3 p(std::sin(t * 1.7f) * (t + 1), std::cos(t * 0.9f) * 3 - t, t * t * (i % 2 ? -1.0f : 0.5f));
            b.vertices.push_back(p);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        b.RecalculateBounds();
        // The expected box also goes through Bounds::FromMinMax, so any rounding in Min and Max is
        // the same on both sides and exact equality can be asked for.
        EXPECT_EQ(b.GetBounds().Min(), Bounds::FromMinMax(lo, hi).Min()) << n;
        EXPECT_EQ(b.GetBounds().Max(), Bounds::FromMinMax(lo, hi).Max()) << n;
    }
    m.RecalculateNormals();
    EXPECT_NEAR(m.normals[0].z, -1, 1e-6);  // clockwise seen from -z
    m.colors32 = {Color32{255, 0, 0, 255}, Color32{}, Color32{}};
    EXPECT_EQ(m.ColorAt(0), Color(1, 0, 0, 1));
    // A default Color32 reads back as opaque white.
    EXPECT_EQ(m.ColorAt(1), Color::White());
}

}  // namespace engine::render
