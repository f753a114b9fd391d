#include "run/Trails.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"

namespace Trails {

namespace {
// The strip grows two vertices a segment: a mesh array copied from it would be given storage of
// just its size each time. Room for twice as many keeps the copies in the mesh's storage.
template <class T>
void CopyInto(std::vector<T>& to, const std::vector<T>& from) {
    // For a capacity of 100 and 102 elements this reserves 200, so the following assignments fit
    // without allocating until the strip passes 200.
    if (to.capacity() < from.size()) to.reserve(std::max(from.size(), 2 * to.capacity()));
    to = from;
}

// The strip's triangles into the mesh's, whose storage is used again.
void CopyTriangles(engine::render::Mesh& mesh, const std::vector<uint32_t>& tris) {
    if (mesh.subMeshes.empty()) mesh.subMeshes.resize(1);
    CopyInto(mesh.subMeshes[0].indices, tris);
    mesh.subMeshes[0].topology = engine::render::Topology::Triangles;
    mesh.MarkChanged();
}
}  // namespace

ENGINE_REGISTER_COMPONENT(TrailEmitter, "TrailEmitter");

Trail::Trail(engine::Transform* parent, engine::Transform* source, std::shared_ptr<engine::render::Material> material,
             float decay, int roughness, bool softSource, float width)
    : width(width), decay(decay), maxRough(roughness), softSource(softSource), par(source) {
    engine::SceneObject* o = engine::SceneObject::Create("Trail", parent ? &parent->Object() : nullptr);
    mesh = std::make_shared<engine::render::Mesh>("Trail");
    o->AddComponent<engine::render::MeshFilter>().mesh = mesh;
    auto& r = o->AddComponent<engine::render::MeshRenderer>();
    if (material) r.materials = {material};
    trail = o;
    // A trail grows two vertices a segment for as long as it lays: room for a few seconds of it
    // up front, instead of a new allocation of each array at every doubling.
    constexpr size_t kVertices = 128;
    verts.reserve(kVertices);
    cols.reserve(kVertices);
    uvs.reserve(kVertices);
    tris.reserve(kVertices / 2 * 6);
}

Trail::~Trail() {
    if (engine::SceneObject* o = trail.Get()) engine::SceneObject::Destroy(o);
}

// Appends one pair of vertices across the source's up axis and, from the second pair on, a quad
// joining it to the pair before. Colours are not copied here: Update does that after fading them.
void Trail::AddSegment() {
    engine::Transform* source = par.Get();
    if (!source) return;
    size_t n = verts.size();
    // The order within a pair flips each time: upper, lower, then lower, upper. Four vertices in a
    // row thus go round the quad's outline, which the index pattern below relies on.
    float s = n % 4 == 0 ? 1.0f : -1.0f;
    glm::vec3 p = source->Position(), up = source->Up();
    verts.push_back(p + up * (s * width * 0.5f));
    verts.push_back(p + up * (-s * width * 0.5f));
    const engine::Color opaque{1, 1, 1, 1}, clear{0, 0, 0, 0};
    if (softSource) {
        // The newest pair stays clear until another follows, so the end at the source is soft. The
        // size test leaves the very first pair clear as well.
        if (cols.size() >= 4) cols[cols.size() - 1] = cols[cols.size() - 2] = opaque;
        cols.push_back(clear);
        cols.push_back(clear);
    } else {
        bool edge = cols.size() < 2;
        cols.push_back(edge ? clear : opaque);
        cols.push_back(edge ? clear : opaque);
    }
    // The first texture coordinate follows the side of the strip, the second alternates between 0
    // and 1, so the texture is mirrored from one quad to the next.
    if (n % 4 == 0) {
        uvs.push_back({1, 0});
        uvs.push_back({0, 0});
    } else {
        uvs.push_back({0, 1});
        uvs.push_back({1, 1});
    }
    uint32_t count = static_cast<uint32_t>(verts.size());
    if (count < 4) return;
    // With four vertices this adds 0, 1, 2 and 0, 2, 3; with six, 2, 3, 4 and 2, 4, 5.
    tris.insert(tris.end(), {count - 4, count - 3, count - 2, count - 4, count - 2, count - 1});
    CopyInto(mesh->vertices, verts);
    CopyInto(mesh->uv[0], uvs);
    CopyTriangles(*mesh, tris);
    mesh->RecalculateBounds();
    mesh->MarkChanged();
}

void Trail::Update(float dt) {
    if (dead) return;
    if (!finished) {
        // Spacing is counted in updates, not in time or distance: a maxRough of 2 lays segments on
        // updates 1, 4, 7.
        if (rough > 0) {
            --rough;
        } else {
            rough = maxRough;
            AddSegment();
        }
    }
    if (cols.empty()) return;
    bool anyVisible = false;
    float fade = decay > 0 ? dt / decay : 1.0f;
    for (engine::Color& c : cols) {
        if (c.a > 0) {
            anyVisible = true;
            // Subtracting at most what is left lands on exactly 0, which DropFadedTail tests for.
            c.a -= std::min(fade, c.a);
        }
    }
    // An open trail may be wholly transparent, for instance after its first pair, and must survive
    // that.
    if (!anyVisible && finished) {
        dead = true;
        if (engine::SceneObject* o = trail.Get()) {
            o->SetActive(false);
            engine::SceneObject::Destroy(o);
        }
        return;
    }
    if (DropFadedTail()) return;
    // A lone first pair has colours but has not been copied to the mesh, and the mesh must not get
    // a colour array of another length than its vertices.
    if (mesh->vertices.size() == cols.size()) {
        CopyInto(mesh->colors, cols);
        mesh->MarkChanged();
    }
}

// Segments fade oldest first: the strip's faded tail is dropped, so a trail held for a whole run
// costs what its visible length costs. Four vertices go at a time (the strip's pattern of sides
// and texture rows repeats every four), and only while the quad after them is faded too.
bool Trail::DropFadedTail() {
    auto faded = [&](size_t i) { return cols[i].a <= 0; };
    size_t drop = 0;
    // Six faded vertices are needed to drop four, so at least one pair remains for the next
    // segment to join. With ten vertices and the first six faded, drop is 4: two quads or 12
    // indices go, and indices 4 to 9 become 0 to 5.
    while (drop + 6 <= cols.size() && verts.size() == cols.size() && faded(drop) && faded(drop + 1) && faded(drop + 2) &&
           faded(drop + 3) && faded(drop + 4) && faded(drop + 5))
        drop += 4;
    if (drop == 0) return false;
    const auto n = static_cast<std::ptrdiff_t>(drop);
    verts.erase(verts.begin(), verts.begin() + n);
    uvs.erase(uvs.begin(), uvs.begin() + std::min(n, static_cast<std::ptrdiff_t>(uvs.size())));
    cols.erase(cols.begin(), cols.begin() + n);
    // A quad joins a pair to the one before: the first drop / 2 quads touch the dropped pairs.
    tris.erase(tris.begin(), tris.begin() + std::min(static_cast<std::ptrdiff_t>(drop / 2 * 6), static_cast<std::ptrdiff_t>(tris.size())));
    for (uint32_t& i : tris) i -= static_cast<uint32_t>(drop);
    CopyInto(mesh->vertices, verts);
    CopyInto(mesh->uv[0], uvs);
    CopyInto(mesh->colors, cols);
    CopyTriangles(*mesh, tris);
    mesh->RecalculateBounds();
    mesh->MarkChanged();
    return true;
}

void TrailEmitter::Describe(engine::Fields<TrailEmitter>& f) {
    f.Field("width", &TrailEmitter::width);
    f.Field("decayTime", &TrailEmitter::decayTime);
    f.Field("material", &TrailEmitter::material);
    f.Field("roughness", &TrailEmitter::roughness);
    f.Field("softSourceEnd", &TrailEmitter::softSourceEnd);
}

void TrailEmitter::Awake() {
    engine::SceneObject* parent = nullptr;
    // Emitters share one root object found by name; the first to find none creates it for the
    // others.
    if (engine::Scene* scene = engine::SceneManager::GetActiveScene())
        for (engine::SceneObject* root : scene->RootObjects())
            if (root->Name() == "TrailsParent") parent = root;
    if (!parent) parent = engine::SceneObject::Create("TrailsParent");
    trailsParent = parent;
}

void TrailEmitter::NewTrail() {
    // Closing the previous trail first keeps the rule that just the last one in the list can be
    // open.
    EndTrail();
    engine::SceneObject* parent = trailsParent.Get();
    trails.push_back(std::make_unique<Trail>(parent ? &parent->GetTransform() : nullptr, &GetTransform(), material,
                                             decayTime, roughness, softSourceEnd, width));
}

void TrailEmitter::EndTrail() {
    if (Active()) trails.back()->Finish();
}

void TrailEmitter::Update() {
    if (trails.empty()) return;
    // Segments are counted in updates, so without this return a paused game would keep piling up
    // pairs on one spot.
    if (vg::GameManager* manager = vg::GameManager::instance.Get(); manager && manager->paused) return;
    float dt = engine::Time::deltaTime;
    for (auto& t : trails) t->Update(dt);
    std::erase_if(trails, [](const std::unique_ptr<Trail>& t) { return t->Dead(); });
}

}  // namespace Trails
