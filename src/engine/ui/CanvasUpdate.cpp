#include "engine/ui/CanvasUpdate.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "engine/app/Engine.h"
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
    std::vector<UiDrawList> lists;
};
UpdateState& U() {
    static UpdateState s;
    return s;
}

void ClearWalkCache();

class UiSystem : public EngineSystem {
public:
    void Render() override {
        ConnectRenderer();
        CanvasUpdate::Run();
    }
    void Shutdown() override {
        U() = UpdateState{};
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
};

std::unordered_map<const SceneObject*, ObjectKinds>& KindsCache() {
    static std::unordered_map<const SceneObject*, ObjectKinds> cache;
    return cache;
}

void ClearWalkCache() { KindsCache().clear(); }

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
    if (it != cache.end() && it->second.key == key && it->second.count == o.Components().size()) return it->second;
    if (cache.size() > 50000) cache.clear();
    ObjectKinds k;
    k.key = key;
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

void BuildLists() {
    auto& lists = U().lists;
    lists.clear();
    std::vector<Canvas*> roots = CanvasUpdate::RootCanvasesInOrder();
    for (Canvas* root : roots) {
        size_t firstList = lists.size();
        auto listFor = [&](Canvas* drawCanvas) -> UiDrawList& {
            for (size_t i = firstList; i < lists.size(); ++i)
                if (lists[i].canvas == drawCanvas) return lists[i];
            UiDrawList l;
            l.canvas = drawCanvas;
            l.renderMode = root->renderMode;
            l.sortOrder = drawCanvas->sortingOrder;
            l.camera = root->worldCamera.Get();
            lists.push_back(std::move(l));
            return lists.back();
        };
        listFor(root);
        int depth = 0;
        CanvasUpdate::Walk(*root, [&](const CanvasUpdate::Item& item) {
            Graphic& g = *item.graphic;
            g.SetDepth(depth++);
            g.AdvanceTween();
            const VertexHelper& mesh = g.Mesh();
            if (mesh.indices.empty() || item.alpha <= 0) return;
            if (item.clipped && (item.clip.width <= 0 || item.clip.height <= 0)) return;
            UiDrawList& list = listFor(item.drawCanvas);
            UiTexture tex = g.MainTexture();
            if (!tex.Valid()) tex = {};
            const GlyphAtlas* atlas = g.Atlas();
            if (list.commands.empty() || !SameBatch(list.commands.back(), g, tex, atlas, item.clipped, item.clip)) {
                UiDrawCommand cmd;
                cmd.texture = tex;
                cmd.atlas = atlas;
                cmd.material = g.material;
                cmd.clip = item.clipped;
                cmd.clipRect = item.clip;
                cmd.firstIndex = static_cast<uint32_t>(list.indices.size());
                list.commands.push_back(cmd);
            }
            const glm::mat4& m = g.GetTransform().LocalToWorldMatrix();
            const Color& tint = g.CurrentTint();
            auto base = static_cast<uint32_t>(list.vertices.size());
            bool plain = tint == Color::White() && item.alpha >= 1;
            for (const UiVertex& v : mesh.vertices) {
                UiVertex out = v;
                out.position = glm::vec3(m * glm::vec4(v.position, 1));
                if (!plain) {
                    Color c{v.color.r / 255.0f * tint.r, v.color.g / 255.0f * tint.g, v.color.b / 255.0f * tint.b,
                            v.color.a / 255.0f * tint.a * item.alpha};
                    out.color = Color32::From(c);
                }
                list.vertices.push_back(out);
            }
            for (uint32_t i : mesh.indices) list.indices.push_back(base + i);
            list.commands.back().indexCount += static_cast<uint32_t>(mesh.indices.size());
        });
    }
    std::stable_sort(lists.begin(), lists.end(),
                     [](const UiDrawList& a, const UiDrawList& b) { return a.sortOrder < b.sortOrder; });
}

}  // namespace

void CanvasUpdate::EnsureSystem() {
    if (!Engine::GetSystem<UiSystem>()) Engine::AddSystem(std::make_shared<UiSystem>());
    ConnectRenderer();
}

std::vector<Canvas*> CanvasUpdate::RootCanvasesInOrder() {
    std::vector<Canvas*> roots;
    for (Canvas* c : Canvas::All())
        if (c->IsActiveAndEnabled() && c->IsRootCanvas()) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

void CanvasUpdate::Walk(Canvas& canvas, const std::function<void(const Item&)>& visit,
                        const std::function<bool(Canvas&)>& stopAt) {
    WalkState state;
    state.group = CanvasGroup::For(canvas.Owner().Parent() ? *canvas.Owner().Parent() : canvas.Owner());
    if (!canvas.Owner().Parent()) state.group = {};
    state.drawCanvas = canvas.DrawCanvas();
    WalkObject(canvas.Owner(), state, true, visit, stopAt);
}

void CanvasUpdate::RunLayout() {
    for (Canvas* root : RootCanvasesInOrder()) {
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
    BuildLists();
}

void CanvasUpdate::Force() {
    U().ranFrame = Time::frameCount;
    LayoutRebuilder::MarkAllDirty();
    RunLayout();
    BuildLists();
}

const std::vector<UiDrawList>& CanvasUpdate::DrawLists() { return U().lists; }

}  // namespace engine::ui
