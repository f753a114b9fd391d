/*
 * Tests a pointer position against the graphics of a canvas tree and reports the ones hit. While
 * enabled, raycasters stand in one shared list, which All() hands out for others to run. A cast
 * turns the screen point into a world point, walks the whole tree from the root canvas, and drops
 * graphics by flag, clip, facing, shape and owning raycaster in turn. Hits are appended in walk
 * order and carry the sort order and depth needed to rank them.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(GraphicRaycaster, "GraphicRaycaster");

namespace {
// The list lives inside the function, so it exists by the first call however early that comes.
// All() exposes this same list, so enabling or disabling a raycaster while looping over it
// invalidates the loop.
std::vector<BaseRaycaster*>& Registry() {
    static std::vector<BaseRaycaster*> all;
    return all;
}

bool HasRaycaster(const SceneObject& o) {
    auto* r = o.GetComponent<GraphicRaycaster>();
    return r && r->IsActiveAndEnabled();
}

// The canvas whose raycaster answers for a graphic: the nearest with an enabled raycaster.
const SceneObject* RaycasterOwner(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->Parent()) {
        auto* c = p->GetComponent<Canvas>();
        if (c && c->IsActiveAndEnabled() && HasRaycaster(*p)) return p;
    }
    return nullptr;
}
}  // namespace

const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Registry(); }
void BaseRaycaster::OnEnable() { Registry().push_back(this); }
void BaseRaycaster::OnDisable() { std::erase(Registry(), this); }

void GraphicRaycaster::Describe(Fields<GraphicRaycaster>& f) {
    f.Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
    auto* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsActiveAndEnabled()) return;
    Canvas* root = canvas->RootCanvas();
    glm::vec3 world;
    if (!canvas->ScreenToWorldPoint(data.position, world)) return;
    int depth = 0;
    CanvasUpdate::Walk(*root, [&](const CanvasUpdate::Item& item) {
        // Counted before any test, so skipped graphics use up numbers too and the depth stays the
        // position in the walk.
        int d = depth++;
        Graphic& g = *item.graphic;
        if (!g.raycastTarget || !item.blocksRaycasts) return;
        if (item.clipped && !item.clip.Contains({world.x, world.y})) return;
        const Transform& t = g.GetTransform();
        if (ignoreReversedGraphics && t.TransformDirection({0, 0, 1}).z < 0) return;
        glm::vec3 local = t.InverseTransformPoint(world);
        if (!g.Raycast({local.x, local.y})) return;
        // Nested canvases walk from the same root, so without this test a graphic could be
        // reported once by each raycaster.
        if (RaycasterOwner(g.Owner()) != &Owner()) return;
        RaycastResult r;
        r.gameObject = Ref<SceneObject>(&g.Owner());
        r.module = this;
        r.graphic = &g;
        r.sortingOrder = item.drawCanvas ? item.drawCanvas->sortingOrder : 0;
        r.depth = d;
        r.screenPosition = data.position;
        r.worldPosition = world;
        results.push_back(r);
    });
}

}  // namespace engine::ui
