#include "engine/ui/CanvasUpdate.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "engine/app/Engine.h"
#include "engine/core/KeptScratch.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RenderBridge.h"

namespace engine::ui {

void CheckAllUiBehaviours();  // UiBehaviour.cpp

namespace {

struct UpdateState {
    int64_t ranFrame = -1;
    int64_t layoutFrame = -1;
    int64_t listsFrame = -1;  // the frame the lists were last built for
    std::vector<UiDrawList> lists;
};
UpdateState& U() {
    static UpdateState s;
    return s;
}

void ClearWalkCache();
void ClearListCache();

class UiSystem : public EngineSystem {
public:
    void Render() override {
        ConnectRenderer();
        CanvasUpdate::Run();
    }
    void Shutdown() override {
        U() = UpdateState{};
        ClearListCache();
        ClearWalkCache();
        LayoutRebuilder::Reset();
        DisconnectRenderer();
    }
};

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// What the walk needs to know about an object's components, kept while its component list stays
// the same (looking the types up again for every object of every walk is the dear part).
struct ObjectKinds {
    uintptr_t key = 0;
    size_t count = 0;
    bool isRect = false;
    Canvas* canvas = nullptr;
    std::vector<CanvasGroup*> groups;
    std::vector<Component*> masks;  // RectMask or Mask
    std::vector<Graphic*> graphics;
    int64_t seen = 0;  // the last frame a walk asked for it
};

std::unordered_map<const SceneObject*, ObjectKinds>& KindsCache() {
    static std::unordered_map<const SceneObject*, ObjectKinds> cache;
    return cache;
}

// The cache's size at which entries no walk asked for lately go: the objects they describe were
// destroyed or hidden (every run's HUD rows, flying coins and screens leave theirs behind).
size_t& KindsSweepAt() {
    static size_t at = 1024;
    return at;
}

void ClearWalkCache() {
    KindsCache().clear();
    KindsSweepAt() = 1024;
}

// Drops what no walk asked for in the last two seconds or so; a hidden screen's objects are looked
// up again when it shows.
void SweepKinds() {
    auto& cache = KindsCache();
    const int64_t before = Time::frameCount - 120;
    std::erase_if(cache, [before](const auto& entry) { return entry.second.seen < before; });
    KindsSweepAt() = std::max<size_t>(1024, cache.size() * 2);
}

uintptr_t KindsKey(const SceneObject& o) {
    uintptr_t k = reinterpret_cast<uintptr_t>(&typeid(o.GetTransform()));
    for (const auto& c : o.Components())
        k = (k * 31 + reinterpret_cast<uintptr_t>(c.get())) * 31 + reinterpret_cast<uintptr_t>(&typeid(*c)) + (c->IsAlive() ? 1 : 0);
    return k;
}

const ObjectKinds& KindsOf(const SceneObject& o) {
    auto& cache = KindsCache();
    uintptr_t key = KindsKey(o);
    auto it = cache.find(&o);
    if (it != cache.end() && it->second.key == key && it->second.count == o.Components().size()) {
        it->second.seen = Time::frameCount;
        return it->second;
    }
    if (cache.size() >= KindsSweepAt()) SweepKinds();
    ObjectKinds k;
    k.key = key;
    k.seen = Time::frameCount;
    k.count = o.Components().size();
    k.isRect = dynamic_cast<RectTransform*>(&o.GetTransform()) != nullptr;
    for (const auto& comp : o.Components()) {
        Component* c = comp.get();
        if (!c->IsAlive()) continue;
        if (auto* cv = dynamic_cast<Canvas*>(c); cv && !k.canvas) k.canvas = cv;
        if (auto* g = dynamic_cast<CanvasGroup*>(c)) k.groups.push_back(g);
        if (dynamic_cast<RectMask*>(c) || dynamic_cast<Mask*>(c)) k.masks.push_back(c);
        if (auto* g = dynamic_cast<Graphic*>(c)) k.graphics.push_back(g);
    }
    return cache.insert_or_assign(&o, std::move(k)).first->second;
}

struct WalkState {
    CanvasGroup::Combined group;
    bool clipped = false;
    Rect clip;
    Canvas* drawCanvas = nullptr;
};

void WalkObject(SceneObject& o, WalkState state, bool isStart, const std::function<void(const CanvasUpdate::Item&)>& visit,
                const std::function<bool(Canvas&)>& stopAt) {
    if (!o.ActiveInHierarchy()) return;
    const ObjectKinds& kinds = KindsOf(o);
    if (!isStart) {
        if (Canvas* c = kinds.canvas; c && c->IsActiveAndEnabled()) {
            if (stopAt && stopAt(*c)) return;
            if (c->overrideSorting) state.drawCanvas = c;
        }
    }
    for (CanvasGroup* g : kinds.groups)
        if (g->IsActiveAndEnabled()) state.group = CanvasGroup::Apply(state.group, *g);
    bool hideOwnGraphic = false;
    Rect nextClip = state.clip;
    bool nextClipped = state.clipped;
    for (Component* c : kinds.masks) {
        if (!c->IsActiveAndEnabled()) continue;
        Rect r;
        if (auto* m = dynamic_cast<RectMask*>(c)) {
            r = m->WorldClip();
        } else {
            auto* mk = static_cast<Mask*>(c);
            r = mk->WorldClip();
            hideOwnGraphic = !mk->showMaskGraphic;
        }
        nextClip = nextClipped ? Intersect(nextClip, r) : r;
        nextClipped = true;
    }
    // Graphics on objects without a rectangle were reported when enabled; they draw nothing.
    if (kinds.isRect) {
        for (Graphic* g : kinds.graphics) {
            if (!g->IsActiveAndEnabled()) continue;
            CanvasUpdate::Item item;
            item.graphic = g;
            item.drawCanvas = state.drawCanvas;
            item.alpha = hideOwnGraphic ? 0.0f : state.group.alpha;
            item.interactable = state.group.interactable;
            item.blocksRaycasts = state.group.blocksRaycasts;
            item.clipped = state.clipped && g->maskable;
            item.clip = state.clip;
            visit(item);
        }
    }
    state.clip = nextClip;
    state.clipped = nextClipped;
    for (size_t i = 0; i < o.ChildCount(); ++i) WalkObject(*o.Child(i), state, false, visit, stopAt);
}

bool SameBatch(const UiDrawCommand& a, const Graphic& g, const UiTexture& tex, const GlyphAtlas* atlas, bool clipped,
               const Rect& clip) {
    return a.texture.handle == tex.handle && a.atlas == atlas && a.material == g.material && a.clip == clipped &&
           (!clipped || a.clipRect == clip);
}

// Everything a graphic's part of a draw list is made from. When every graphic of a root canvas
// has the same key as last frame, the canvas's lists are kept as they are.
struct ItemKey {
    const Graphic* graphic = nullptr;
    const Transform* transform = nullptr;
    uint32_t worldVersion = 0;
    uint64_t meshVersion = 0;
    const Canvas* drawCanvas = nullptr;
    int sortOrder = 0;
    Color tint;
    float alpha = 1;
    bool clipped = false;
    Rect clip;
    const void* texture = nullptr;
    const GlyphAtlas* atlas = nullptr;
    const UiMaterial* material = nullptr;
    bool operator==(const ItemKey&) const = default;
};

// One graphic met by this frame's walk, with what its key was made from.
struct Met {
    CanvasUpdate::Item item;
    const VertexHelper* mesh = nullptr;
    UiTexture texture;
};

// Where a graphic's triangles went in its canvas's lists (nowhere when it drew nothing).
struct Placed {
    bool drawn = false;
    uint32_t list = 0, command = 0;
    uint32_t firstVertex = 0, vertexCount = 0;
    uint32_t firstIndex = 0, indexCount = 0;
};

// A root canvas's lists as last built, and what they were built from.
struct RootLists {
    const Canvas* root = nullptr;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    const Component* camera = nullptr;
    std::vector<ItemKey> keys;
    std::vector<Placed> placed;  // one per key
    std::vector<UiDrawList> lists;
    bool seen = false;
};

struct ListCache {
    std::vector<RootLists> roots, spare;
    std::vector<Met> met;
    std::vector<ItemKey> keys;
    std::vector<size_t> changed;
    std::vector<UiDrawList> freeLists;  // storage of lists built again, for the next build
    // Where each entry of the frame's lists came from (root, list), to hand them back next frame.
    std::vector<std::pair<size_t, size_t>> lent;
    uint64_t nextVersion = 0;
};
ListCache& C() {
    static ListCache c;
    return c;
}

// Whether a graphic met by the walk puts any triangles in its list.
bool Draws(const Met& m) {
    const CanvasUpdate::Item& item = m.item;
    if (m.mesh->indices.empty() || item.alpha <= 0) return false;
    return !item.clipped || (item.clip.width > 0 && item.clip.height > 0);
}

// A graphic's vertices as its list holds them: in the list's space, tint and group alpha applied.
void WriteVertices(UiVertex* out, const Met& met) {
    const Graphic& g = *met.item.graphic;
    const glm::mat4& m = g.GetTransform().LocalToWorldMatrix();
    const Color& tint = g.CurrentTint();
    const float alpha = met.item.alpha;
    const bool plain = tint == Color::White() && alpha >= 1;
    for (const UiVertex& v : met.mesh->vertices) {
        *out = v;
        out->position = glm::vec3(m * glm::vec4(v.position, 1));
        if (!plain) {
            Color c{v.color.r / 255.0f * tint.r, v.color.g / 255.0f * tint.g, v.color.b / 255.0f * tint.b,
                    v.color.a / 255.0f * tint.a * alpha};
            out->color = Color32::From(c);
        }
        ++out;
    }
}

void WriteIndices(uint32_t* out, const VertexHelper& mesh, uint32_t base) {
    for (uint32_t i : mesh.indices) *out++ = base + i;
}

Placed AddItem(UiDrawList& list, uint32_t listIndex, const Met& met) {
    const CanvasUpdate::Item& item = met.item;
    Graphic& g = *item.graphic;
    const UiTexture& tex = met.texture;
    const GlyphAtlas* atlas = g.Atlas();
    if (list.commands.empty() || !SameBatch(list.commands.back(), g, tex, atlas, item.clipped, item.clip)) {
        UiDrawCommand cmd;
        cmd.texture = tex;
        cmd.atlas = atlas;
        cmd.material = g.material;
        cmd.clip = item.clipped;
        cmd.clipRect = item.clip;
        cmd.firstIndex = static_cast<uint32_t>(list.indices.size());
        cmd.version = ++C().nextVersion;
        list.commands.push_back(cmd);
    }
    const VertexHelper& mesh = *met.mesh;
    Placed p;
    p.drawn = true;
    p.list = listIndex;
    p.command = static_cast<uint32_t>(list.commands.size() - 1);
    p.firstVertex = static_cast<uint32_t>(list.vertices.size());
    p.vertexCount = static_cast<uint32_t>(mesh.vertices.size());
    p.firstIndex = static_cast<uint32_t>(list.indices.size());
    p.indexCount = static_cast<uint32_t>(mesh.indices.size());
    list.vertices.resize(list.vertices.size() + mesh.vertices.size());
    WriteVertices(list.vertices.data() + p.firstVertex, met);
    list.indices.resize(list.indices.size() + mesh.indices.size());
    WriteIndices(list.indices.data() + p.firstIndex, mesh, p.firstVertex);
    list.commands.back().indexCount += p.indexCount;
    return p;
}

// Whether two keys of one graphic batch alike (same list, texture, material and clip): a change
// that keeps these and the mesh's size can be written over the graphic's old triangles.
bool BatchesAlike(const ItemKey& a, const ItemKey& b) {
    return a.graphic == b.graphic && a.transform == b.transform && a.drawCanvas == b.drawCanvas &&
           a.sortOrder == b.sortOrder && a.clipped == b.clipped && a.clip == b.clip && a.texture == b.texture &&
           a.atlas == b.atlas && a.material == b.material;
}

// Writes this frame's changed graphics over their old triangles in place, when every change keeps
// the lists' shape (the same graphics in the same batches, each with as many vertices and indices
// as before). Only the batches touched get a new version. False (nothing written): build again.
bool Patch(RootLists& r, const std::vector<Met>& met, const std::vector<ItemKey>& keys) {
    ListCache& c = C();
    if (r.keys.size() != keys.size() || r.placed.size() != keys.size()) return false;
    c.changed.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == r.keys[i]) continue;
        if (!BatchesAlike(keys[i], r.keys[i])) return false;
        const Placed& p = r.placed[i];
        const bool draws = Draws(met[i]);
        if (draws != p.drawn) return false;
        if (draws && (met[i].mesh->vertices.size() != p.vertexCount || met[i].mesh->indices.size() != p.indexCount))
            return false;
        c.changed.push_back(i);
    }
    for (size_t i : c.changed) {
        const Placed& p = r.placed[i];
        if (!p.drawn || p.list >= r.lists.size()) continue;
        UiDrawList& list = r.lists[p.list];
        WriteVertices(list.vertices.data() + p.firstVertex, met[i]);
        WriteIndices(list.indices.data() + p.firstIndex, *met[i].mesh, p.firstVertex);
        list.commands[p.command].version = ++c.nextVersion;
    }
    // Every list of the canvas tells that its contents changed.
    for (UiDrawList& list : r.lists) list.version = ++c.nextVersion;
    return true;
}

// Builds a root canvas's lists again from this frame's walk (its own list first, then one per
// nested canvas that overrides sorting, in the order they are met).
void Rebuild(RootLists& r, Canvas* root, const std::vector<Met>& met) {
    ListCache& c = C();
    // The old lists' storage is filled again (a canvas that changes often allocates nothing).
    for (UiDrawList& l : r.lists) {
        l.commands.clear();  // lets go of their textures and materials
        if (c.freeLists.size() < 8) c.freeLists.push_back(std::move(l));
    }
    r.lists.clear();
    r.placed.assign(met.size(), Placed{});
    auto listFor = [&](const Canvas* drawCanvas) -> uint32_t {
        for (size_t i = 0; i < r.lists.size(); ++i)
            if (r.lists[i].canvas == drawCanvas) return static_cast<uint32_t>(i);
        UiDrawList l;
        if (!c.freeLists.empty()) {
            l = std::move(c.freeLists.back());
            c.freeLists.pop_back();
            l.vertices.clear();
            l.indices.clear();
        }
        l.canvas = drawCanvas;
        l.renderMode = root->renderMode;
        l.sortOrder = drawCanvas->sortingOrder;
        l.camera = root->worldCamera.Get();
        l.version = ++c.nextVersion;
        r.lists.push_back(std::move(l));
        return static_cast<uint32_t>(r.lists.size() - 1);
    };
    listFor(root);
    for (size_t i = 0; i < met.size(); ++i) {
        if (!Draws(met[i])) continue;
        const uint32_t list = listFor(met[i].item.drawCanvas);
        r.placed[i] = AddItem(r.lists[list], list, met[i]);
    }
}

void BuildLists() {
    ListCache& c = C();
    auto& lists = U().lists;
    // Last frame's lists go back to their canvases.
    for (size_t i = 0; i < c.lent.size() && i < lists.size(); ++i) {
        auto [root, list] = c.lent[i];
        if (root < c.roots.size() && list < c.roots[root].lists.size()) c.roots[root].lists[list] = std::move(lists[i]);
    }
    lists.clear();
    c.lent.clear();
    for (RootLists& r : c.roots) r.seen = false;

    std::vector<Canvas*> roots = CanvasUpdate::RootCanvasesInOrder();
    std::vector<size_t> frameOrder;
    for (Canvas* root : roots) {
        c.met.clear();
        c.keys.clear();
        int depth = 0;
        CanvasUpdate::Walk(*root, [&](const CanvasUpdate::Item& item) {
            Graphic& g = *item.graphic;
            g.SetDepth(depth++);
            g.AdvanceTween();
            Met m;
            m.item = item;
            m.mesh = &g.Mesh();
            m.texture = g.MainTexture();
            if (!m.texture.Valid()) m.texture = {};
            ItemKey k;
            k.graphic = &g;
            k.transform = &g.GetTransform();
            k.transform->LocalToWorldMatrix();  // the version read next is the matrix's
            k.worldVersion = k.transform->WorldVersion();
            k.meshVersion = g.MeshVersion();
            k.drawCanvas = item.drawCanvas;
            k.sortOrder = item.drawCanvas ? item.drawCanvas->sortingOrder : 0;
            k.tint = g.CurrentTint();
            k.alpha = item.alpha;
            k.clipped = item.clipped;
            if (item.clipped) k.clip = item.clip;
            k.texture = m.texture.handle.get();
            k.atlas = g.Atlas();
            k.material = g.material.get();
            c.met.push_back(std::move(m));
            c.keys.push_back(k);
        });
        size_t at = c.roots.size();
        for (size_t i = 0; i < c.roots.size(); ++i)
            if (c.roots[i].root == root && !c.roots[i].seen) at = i;
        if (at == c.roots.size()) c.roots.emplace_back();
        frameOrder.push_back(at);
        RootLists& r = c.roots[at];
        r.seen = true;
        const Component* camera = root->worldCamera.Get();
        bool same = r.root == root && r.renderMode == root->renderMode && r.camera == camera && r.keys == c.keys &&
                    !r.lists.empty() && r.lists.front().sortOrder == root->sortingOrder;
        const bool sameCanvas = r.root == root && r.renderMode == root->renderMode && r.camera == camera &&
                                !r.lists.empty() && r.lists.front().sortOrder == root->sortingOrder;
        if (!same && sameCanvas && Patch(r, c.met, c.keys)) {
            std::swap(r.keys, c.keys);
        } else if (!same) {
            r.root = root;
            r.renderMode = root->renderMode;
            r.camera = camera;
            std::swap(r.keys, c.keys);
            Rebuild(r, root, c.met);
        }
    }
    c.met.clear();
    // In this frame's order; canvases gone or hidden give their lists up.
    c.spare.clear();
    for (size_t i : frameOrder) c.spare.push_back(std::move(c.roots[i]));
    std::swap(c.roots, c.spare);

    // The frame's lists, lowest sort order first (the order of roots, then of lists, for equal ones).
    for (size_t ri = 0; ri < c.roots.size(); ++ri)
        for (size_t li = 0; li < c.roots[ri].lists.size(); ++li) c.lent.emplace_back(ri, li);
    std::stable_sort(c.lent.begin(), c.lent.end(), [&](const auto& a, const auto& b) {
        return c.roots[a.first].lists[a.second].sortOrder < c.roots[b.first].lists[b.second].sortOrder;
    });
    lists.reserve(c.lent.size());
    for (auto [ri, li] : c.lent) lists.push_back(std::move(c.roots[ri].lists[li]));
}

void ClearListCache() { C() = ListCache{}; }

}  // namespace

void CanvasUpdate::EnsureSystem() {
    if (!Engine::GetSystem<UiSystem>()) Engine::AddSystem(std::make_shared<UiSystem>());
    ConnectRenderer();
}

std::vector<Canvas*> CanvasUpdate::RootCanvasesInOrder() {
    std::vector<Canvas*> roots;
    RootCanvasesInOrder(roots);
    return roots;
}

void CanvasUpdate::RootCanvasesInOrder(std::vector<Canvas*>& roots) {
    roots.clear();
    // A handful of roots: each goes in after those that draw at its order or before, which
    // keeps the canvases' own order among equals as a stable sort would, with no buffer.
    for (Canvas* c : Canvas::All()) {
        if (!c->IsActiveAndEnabled() || !c->IsRootCanvas()) continue;
        auto at = std::upper_bound(roots.begin(), roots.end(), c,
                                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        roots.insert(at, c);
    }
}

size_t CanvasUpdate::KeptObjectKinds() { return KindsCache().size(); }

void CanvasUpdate::Walk(Canvas& canvas, const std::function<void(const Item&)>& visit,
                        const std::function<bool(Canvas&)>& stopAt) {
    WalkState state;
    state.group = CanvasGroup::For(canvas.Owner().Parent() ? *canvas.Owner().Parent() : canvas.Owner());
    if (!canvas.Owner().Parent()) state.group = {};
    state.drawCanvas = canvas.DrawCanvas();
    WalkObject(canvas.Owner(), state, true, visit, stopAt);
}

void CanvasUpdate::RunLayout() {
    // The roots' list is kept from call to call; a layout run from inside one (a canvas placed
    // that lays out at once) takes a list of its own.
    static KeptScratch<std::vector<Canvas*>> lists;
    const KeptScratch<std::vector<Canvas*>>::Use use(lists);
    std::vector<Canvas*>& roots = *use;
    RootCanvasesInOrder(roots);
    for (Canvas* root : roots) {
        if (auto* scaler = root->GetComponent<CanvasScaler>(); scaler && scaler->IsActiveAndEnabled()) scaler->Handle();
        root->PlaceRoot();
    }
    LayoutRebuilder::RunAll();
    CheckAllUiBehaviours();
    U().layoutFrame = Time::frameCount;
}

void CanvasUpdate::Run() {
    if (U().ranFrame == Time::frameCount) return;
    U().ranFrame = Time::frameCount;
    RunLayout();
    Graphic::AdvanceTweens();
}

void CanvasUpdate::Force() {
    U().ranFrame = Time::frameCount;
    LayoutRebuilder::MarkAllDirty();
    RunLayout();
    Graphic::AdvanceTweens();
    U().listsFrame = Time::frameCount;
    BuildLists();
}

const std::vector<UiDrawList>& CanvasUpdate::DrawLists() {
    Run();
    if (U().listsFrame != Time::frameCount) {
        U().listsFrame = Time::frameCount;
        BuildLists();
    }
    return U().lists;
}

}  // namespace engine::ui
