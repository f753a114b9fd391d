/*
 * Keeps the list of enabled canvases, fits root canvases to the screen and converts points between
 * screen, world and canvas space. Conversions go through the topmost active canvas, whose render
 * mode decides whether the camera hooks are used. Sorting instead climbs only to the nearest
 * canvas that sorts for itself.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/input/Screen.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/CanvasUpdate.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Canvas, "Canvas");

namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> all;
    return all;
}
}  // namespace

void Canvas::Describe(Fields<Canvas>& f) {
    f.Field("renderMode", &Canvas::renderMode);
    f.Field("sortingOrder", &Canvas::sortingOrder);
    f.Field("overrideSorting", &Canvas::overrideSorting);
    f.Field("planeDistance", &Canvas::planeDistance);
    f.Field("worldCamera", &Canvas::worldCamera);
    f.Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit);
    f.Field("scaleFactor", &Canvas::scaleFactor);
}

// This is the live list, in the order of enabling. Enabling or disabling a canvas while iterating
// over it can invalidate the iterators.
const std::vector<Canvas*>& Canvas::All() { return Registry(); }

void Canvas::OnEnable() {
    Registry().push_back(this);
    CanvasUpdate::EnsureSystem();
    if (IsRootCanvas()) PlaceRoot();
}

void Canvas::OnDisable() { std::erase(Registry(), this); }

void Canvas::SetScaleFactor(float value) {
    // PlaceRoot divides by the factor, so zero and negative values are ignored. The new factor
    // reaches the transform at the next PlaceRoot.
    if (value <= 0) return;
    scaleFactor = value;
}

bool Canvas::IsRootCanvas() const {
    SceneObject* p = Owner().Parent();
    return !p || !p->GetComponentInParent<Canvas>();
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (SceneObject* p = Owner().Parent(); p; p = p->Parent()) {
        // The climb goes on to the top of the tree, so the last match wins; disabled canvases are
        // passed over.
        if (auto* c = p->GetComponent<Canvas>(); c && c->IsActiveAndEnabled()) root = c;
    }
    return root;
}

Canvas* Canvas::DrawCanvas() {
    // A nested canvas with order 5 and no overrideSorting, under a root with order 2, sorts as 2.
    if (IsRootCanvas() || overrideSorting) return this;
    SceneObject* p = Owner().Parent();
    Canvas* parent = p ? p->GetComponentInParent<Canvas>() : nullptr;
    return parent ? parent->DrawCanvas() : this;
}

int Canvas::SortOrder() const { return const_cast<Canvas*>(this)->DrawCanvas()->sortingOrder; }

RectTransform& Canvas::GetRectTransform() const {
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt) throw std::logic_error("a canvas needs a RectTransform: " + Owner().Name());
    return *rt;
}

Rect Canvas::PixelRect() const { return {0, 0, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())}; }

void Canvas::PlaceRoot() {
    if (renderMode == RenderMode::WorldSpace) return;
    RectTransform& rt = GetRectTransform();
    glm::vec2 screen{static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    // On a 1920x1080 screen with factor 2 the rect is 960x540, scaled by 2 and centred at (960,
    // 540), so it covers the screen exactly.
    glm::vec2 size = screen / scaleFactor;
    // Only write what changed: each write lays the whole tree out again.
    if (rt.AnchorMin() != glm::vec2(0) || rt.AnchorMax() != glm::vec2(1)) rt.SetAnchors({0, 0}, {1, 1});
    if (rt.Pivot() != glm::vec2(0.5f)) rt.SetPivot({0.5f, 0.5f});
    if (rt.SizeDelta() != glm::vec2(0)) rt.SetSizeDelta({0, 0});
    if (rt.GetRect().Size() != size) rt.SetRootSize(size);
    if (rt.AnchoredPosition() != screen * 0.5f) rt.SetAnchoredPosition(screen * 0.5f);
    if (rt.LocalScale() != glm::vec3(scaleFactor)) rt.SetLocalScale(glm::vec3(scaleFactor));
    if (rt.LocalRotation() != glm::quat(1, 0, 0, 0)) rt.SetLocalRotation(glm::quat(1, 0, 0, 0));
}

glm::vec2 Canvas::ScreenToCanvasPoint(glm::vec2 screen) const {
    Canvas* root = const_cast<Canvas*>(this)->RootCanvas();
    glm::vec3 world;
    // {0, 0} is also a valid point, the root's pivot; call ScreenToWorldPoint directly where
    // failure must be told apart.
    if (!ScreenToWorldPoint(screen, world)) return {0, 0};
    glm::vec3 local = root->GetTransform().InverseTransformPoint(world);
    return {local.x, local.y};
}

glm::vec2 Canvas::CanvasToScreenPoint(glm::vec2 canvasPoint) const {
    Canvas* root = const_cast<Canvas*>(this)->RootCanvas();
    return WorldToScreenPoint(root->GetTransform().TransformPoint({canvasPoint.x, canvasPoint.y, 0}));
}

glm::vec2 Canvas::WorldToScreenPoint(const glm::vec3& world) const {
    const Canvas* root = const_cast<Canvas*>(this)->RootCanvas();
    // Without a camera hook, world x and y are taken as screen pixels, which matches how PlaceRoot
    // lays out a root.
    if (root->renderMode != RenderMode::ScreenSpaceOverlay && cameraWorldToScreen)
        return cameraWorldToScreen(*root, world);
    return {world.x, world.y};
}

bool Canvas::ScreenToWorldPoint(glm::vec2 screen, glm::vec3& world) const {
    const Canvas* root = const_cast<Canvas*>(this)->RootCanvas();
    if (root->renderMode != RenderMode::ScreenSpaceOverlay && cameraScreenToWorld)
        return cameraScreenToWorld(*root, screen, world);
    world = {screen.x, screen.y, 0};
    return true;
}

}  // namespace engine::ui
