// The small still props of the packaged road's fields draw batched, one mesh per material.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "RoadFixture.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "world/ObjectPool.h"
#include "world/RandomPropField.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace {

using engine::render::MeshRenderer;

// Three indices make one triangle, so 36 indices count as 12. A renderer without a mesh counts as
// zero and can still be added to a total.
size_t Triangles(const MeshRenderer& r) {
    const engine::render::Mesh* mesh = r.DrawMesh();
    return mesh ? mesh->IndexCount() / 3 : 0;
}

// The renderers that draw below an object.
size_t Drawing(const engine::SceneObject& o) {
    size_t n = 0;
    // The bool adds 0 or 1. Renderers that a batch has switched off fail IsActiveAndEnabled, so
    // what is left is the batches' own renderers and the props that draw for themselves.
    for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>(false)) n += r->IsActiveAndEnabled() && r->DrawMesh();
    return n;
}

struct PackagedFields : worldtest::PackagedRoadTest {
    void Drive(int frames) {
        for (int i = 0; i < frames; ++i) Step(25);
    }

    // Checks every generated field of the active sections; returns the names of the props joined.
    std::multiset<std::string> CheckFields(size_t& drawsBefore, size_t& drawsAfter) {
        // A multiset holds one entry per joined prop, so count() on a name gives the number of
        // props, not just whether one was there.
        std::multiset<std::string> joined;
        for (const auto& ref : builder->activeSections) {
            vg::WorldSection* s = ref.Get();
            if (!s || !s->IsGenerated()) continue;
            for (vg::RandomPropField* field : s->Owner().GetComponentsInChildren<vg::RandomPropField>(false)) {
                const vg::PropBatch& batch = field->Batch();
                // These totals start again for each field, because each field has its own batch to
                // be compared with its own props.
                size_t propTriangles = 0, separate = 0, joinedRenderers = 0;
                std::map<const engine::render::Material*, size_t> perMaterial;
                for (const auto& placed : field->Props()) {
                    engine::SceneObject* prop = placed.Get();
                    if (!prop) continue;
                    const bool joins = batch.Joined(prop);
                    for (MeshRenderer* r : prop->GetComponentsInChildren<MeshRenderer>(false)) {
                        // Enabled() can't be part of this filter: joined renderers are switched
                        // off, and skipping them would leave nothing to compare the batch with.
                        if (!r->Owner().ActiveInHierarchy() || !r->DrawMesh()) continue;
                        if (joins) {
                            EXPECT_FALSE(r->Enabled()) << prop->Name() << " draws through the batch";
                            propTriangles += Triangles(*r);
                            // A material's first lookup starts at zero. Two joined renderers of 12
                            // and 30 triangles sharing a material therefore expect one batch mesh
                            // of 42.
                            perMaterial[r->SharedMaterial().get()] += Triangles(*r);
                            ++joinedRenderers;
                        } else if (r->Enabled()) {
                            ++separate;
                        }
                    }
                    if (joins) joined.insert(prop->Name());
                }
                size_t batchTriangles = 0;
                const auto renderers = batch.Renderers();
                for (MeshRenderer* r : renderers) {
                    batchTriangles += Triangles(*r);
                    // A batch whose material no joined prop uses looks up a fresh zero here, so it
                    // fails as soon as it has a triangle.
                    EXPECT_EQ(perMaterial[r->SharedMaterial().get()], Triangles(*r)) << "one batch per material";
                }
                EXPECT_EQ(renderers.size(), perMaterial.size());
                EXPECT_EQ(batch.JoinedRenderers(), joinedRenderers);
                EXPECT_EQ(batchTriangles, propTriangles) << field->Owner().Name();
                // Props and batch objects both sit below the field, so a joined prop that still
                // drew itself would raise this count above the sum.
                EXPECT_EQ(Drawing(field->Owner()), separate + renderers.size());
                // Both counters add to what the caller passed in, so callers start them at zero.
                // Ten joined renderers in two materials beside three separate ones add 13 before
                // and 5 after.
                drawsBefore += separate + joinedRenderers;
                drawsAfter += Drawing(field->Owner());
            }
        }
        return joined;
    }
};

}  // namespace

TEST_F(PackagedFields, GrassAndFlowersDrawAsOneMeshPerMaterialAndLodPropsStayApart) {
    Drive(60);
    size_t before = 0, after = 0;
    auto joined = CheckFields(before, after);
    // With nothing joined, the name loop below would pass without checking a single prop.
    ASSERT_FALSE(joined.empty());
    for (const std::string& name : joined)
        EXPECT_TRUE(name.starts_with("Grass_") || name.starts_with("Flower_")) << name << " joined a batch";
    EXPECT_GT(joined.count("Grass_Tuft"), 0u);
    // The draws must fall to less than half: 5 against 13 passes, 5 against 10 does not.
    EXPECT_LT(after * 2, before) << "the fields' draws drop from " << before << " to " << after;
    // A prop with levels of detail, a collider or a trigger never joins.
    for (const char* name : {"Rock_Small", "Tree_Pine", "Crate", "Bush_Round"}) {
        engine::SceneObject* prop = vg::WorldBuilder::GetProp(name);
        ASSERT_TRUE(prop) << name;
        prop->SetActive(true);
        // Joins is static and takes just the prop, so the rule is tested here without a field or a
        // batch.
        EXPECT_FALSE(vg::PropBatch::Joins(*prop)) << name;
        vg::WorldBuilder::DespawnProp(prop);
    }
}

TEST_F(PackagedFields, BatchesShowThePropsWhereTheyStandAndPooledSectionsRebuildThem) {
    // 3 km: every section template comes back from the pool several times.
    for (int leg = 0; leg < 6; ++leg) {
        Drive(1200);
        // Fresh counters each leg, so that a leg without any batching can't hide behind the
        // savings of earlier ones.
        size_t before = 0, after = 0;
        CheckFields(before, after);
        ASSERT_GT(before, after) << "leg " << leg;
        // Each batch holds its props' vertices where they stand, in the order they were placed.
        for (const auto& ref : builder->activeSections) {
            vg::WorldSection* s = ref.Get();
            if (!s || !s->IsGenerated()) continue;
            for (vg::RandomPropField* field : s->Owner().GetComponentsInChildren<vg::RandomPropField>(false)) {
                // Filled in the order of props, then their renderers, then vertices. The
                // comparison below goes index by index, so the same points in another order would
                // fail.
                std::map<const engine::render::Material*, std::vector<glm::vec3>> expected;
                for (const auto& placed : field->Props()) {
                    engine::SceneObject* prop = placed.Get();
                    if (!prop || !field->Batch().Joined(prop)) continue;
                    for (MeshRenderer* r : prop->GetComponentsInChildren<MeshRenderer>(false)) {
                        if (!r->Owner().ActiveInHierarchy() || !r->DrawMesh()) continue;
                        auto& out = expected[r->SharedMaterial().get()];
                        // The fourth component of 1 makes the matrix apply its translation too.
                        // Batch vertices get the same treatment below, so both sides are compared
                        // in world space wherever the batch object stands.
                        for (const glm::vec3& v : r->DrawMesh()->vertices) out.push_back(glm::vec3(r->DrawMatrix() * glm::vec4(v, 1)));
                    }
                }
                for (MeshRenderer* r : field->Batch().Renderers()) {
                    const auto& want = expected[r->SharedMaterial().get()];
                    const auto& got = r->DrawMesh()->vertices;
                    // This has to stop the test on a mismatch, since the loop below indexes want
                    // by the size of got.
                    ASSERT_EQ(got.size(), want.size()) << field->Owner().Name();
                    for (size_t i = 0; i < got.size(); ++i) {
                        glm::vec3 w = glm::vec3(r->DrawMatrix() * glm::vec4(got[i], 1));
                        // The points reach world space through different matrices, so rounding
                        // differs and exact equality would be too strict.
                        ASSERT_LT(glm::distance(w, want[i]), 1e-3f) << field->Owner().Name() << " vertex " << i;
                    }
                }
            }
        }
    }
    // Props back in the pool draw again wherever they are placed next.
    for (const char* name : {"Grass_Tuft", "Flower_Red"}) {
        engine::SceneObject* prop = vg::WorldBuilder::GetProp(name);
        ASSERT_TRUE(prop) << name;
        // Joining switched these renderers off. If one stayed off after its prop went back, the
        // prop would be invisible when next placed outside a batch. Passing true also covers
        // inactive children.
        for (MeshRenderer* r : prop->GetComponentsInChildren<MeshRenderer>(true)) EXPECT_TRUE(r->Enabled()) << name;
        vg::WorldBuilder::DespawnProp(prop);
    }
}

// A field back in its pool keeps its batch objects, but their meshes hold no vertices, no
// reserved arrays and no drawn copy until the field is placed again; the placed fields' batches
// are whole. Without it every field the pool ever made kept its largest fill.
TEST_F(PackagedFields, PooledFieldsBatchesHoldNoMemoryUntilThePoolPlacesThemAgain) {
    size_t released = 0, shown = 0;
    for (int leg = 0; leg < 4; ++leg) {
        Drive(1200);
        // The sections waiting in the pool.
        vg::ObjectPool* pool = vg::WorldBuilder::sectionsPool.Get();
        ASSERT_TRUE(pool);
        // Sections waiting in the pool are inactive, so the search has to include inactive
        // objects.
        for (vg::RandomPropField* field : pool->Owner().GetComponentsInChildren<vg::RandomPropField>(true)) {
            for (size_t i = 0; i < field->Owner().ChildCount(); ++i) {
                engine::SceneObject* child = field->Owner().Child(i);
                if (!child->Name().starts_with("PropBatch_")) continue;
                auto* filter = child->GetComponent<engine::render::MeshFilter>();
                ASSERT_TRUE(filter && filter->mesh) << child->Name();
                const engine::render::Mesh& mesh = *filter->mesh;
                // ActiveSelf reads the child's own switch. ActiveInHierarchy would be false for
                // everything below an inactive section and tell nothing about the batch object.
                if (!child->ActiveSelf()) {
                    ++released;
                    // Capacity is checked rather than size, because clearing a vector leaves it
                    // empty but keeps its storage.
                    EXPECT_EQ(mesh.vertices.capacity(), 0u) << field->Owner().Name();
                    // Capacities are unsigned and can't cancel out, so the sum is zero only when
                    // none of the four arrays holds storage.
                    EXPECT_EQ(mesh.colors.capacity() + mesh.colors32.capacity() + mesh.colors2.capacity() +
                                  mesh.normals.capacity(),
                              0u);
                    for (const auto& uv : mesh.uv) EXPECT_EQ(uv.capacity(), 0u);
                    EXPECT_EQ(mesh.subMeshes.capacity(), 0u);
                    EXPECT_FALSE(mesh.gpu.object) << "the drawn copy of " << field->Owner().Name() << " is kept";
                }
            }
        }
        for (const auto& ref : builder->activeSections) {
            vg::WorldSection* s = ref.Get();
            if (!s || !s->IsGenerated()) continue;
            for (vg::RandomPropField* field : s->Owner().GetComponentsInChildren<vg::RandomPropField>(false))
                for (MeshRenderer* r : field->Batch().Renderers()) {
                    ++shown;
                    EXPECT_GT(r->DrawMesh()->VertexCount(), 0u) << field->Owner().Name();
                }
        }
    }
    // The checks above sit inside loops and conditions that may never be reached. These two counts
    // prove that both released and placed batches were really seen.
    EXPECT_GT(released, 0u) << "no field went back to its pool";
    EXPECT_GT(shown, 0u);
}
