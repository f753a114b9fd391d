/*
 * Derives a UI element's local x and y from its anchors, pivot, anchored position and size delta.
 * Setters store a value and call Changed, which runs Relayout to update the position, raise the
 * version and descend into rect children. The size is not stored: GetRect computes it on demand,
 * asking up the parent chain until ParentRect falls back to rootSize.
 */
#include "engine/scene/RectTransform.h"

#include "engine/scene/SceneObject.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RectTransform, "RectTransform");

void RectTransform::Describe(Fields<RectTransform>& f) {
    f.Inherit<Transform>();
    // Reading these fields stores into the members directly without Changed, so the position
    // follows only at the next Relayout.
    f.Field("anchorMin", &RectTransform::anchorMin);
    f.Field("anchorMax", &RectTransform::anchorMax);
    f.Field("pivot", &RectTransform::pivot);
    f.Field("anchoredPosition", &RectTransform::anchoredPosition);
    f.Field("sizeDelta", &RectTransform::sizeDelta);
}

Rect RectTransform::ParentRect() const {
    const Transform* p = Parent();
    if (p && p->IsRect()) return static_cast<const RectTransform*>(p)->GetRect();
    // Centred on the origin: a root size of 800 by 600 starts at (-400, -300).
    return {-rootSize.x * 0.5f, -rootSize.y * 0.5f, rootSize.x, rootSize.y};
}

Rect RectTransform::GetRect() const {
    Rect parent = ParentRect();
    // With anchors 0 and 1 in a parent 200 wide, a sizeDelta of -20 gives a width of 180; equal
    // anchors leave sizeDelta alone.
    glm::vec2 size = (anchorMax - anchorMin) * parent.Size() + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::Relayout() {
    Rect parent = ParentRect();
    // The point at the pivot's fraction between the anchors. For a parent from -100 to 100,
    // anchors 0 and 1 and pivot 0.5, it is -100 + 0.5 * 200 = 0.
    glm::vec2 reference = parent.Min() + (anchorMin + (anchorMax - anchorMin) * pivot) * parent.Size();
    glm::vec3 p = LocalPosition();
    p.x = reference.x + anchoredPosition.x;
    p.y = reference.y + anchoredPosition.y;
    SetLocalPosition(p);
    ++version;
    SceneObject& o = Owner();
    // Children are placed from this rectangle, so they must follow even when only the size
    // changed.
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        Transform& child = o.Child(i)->GetTransform();
        if (child.IsRect()) static_cast<RectTransform&>(child).Relayout();
    }
}

void RectTransform::Changed() { Relayout(); }

void RectTransform::SetAnchorMin(const glm::vec2& v) {
    anchorMin = v;
    Changed();
}
void RectTransform::SetAnchorMax(const glm::vec2& v) {
    anchorMax = v;
    Changed();
}
void RectTransform::SetAnchors(const glm::vec2& min, const glm::vec2& max) {
    anchorMin = min;
    anchorMax = max;
    Changed();
}
void RectTransform::SetPivot(const glm::vec2& v) {
    pivot = v;
    Changed();
}
void RectTransform::SetAnchoredPosition(const glm::vec2& v) {
    anchoredPosition = v;
    Changed();
}
void RectTransform::SetSizeDelta(const glm::vec2& v) {
    sizeDelta = v;
    Changed();
}
void RectTransform::SetRootSize(const glm::vec2& size) {
    rootSize = size;
    Changed();
}

glm::vec2 RectTransform::OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
glm::vec2 RectTransform::OffsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1) - pivot); }

// Moves the lower-left corner and leaves OffsetMax fixed. With size 100, pivot 0.5 and position 0,
// setting -30 gives offset 20, size 80 and position 10, so the upper corner stays at 50.
void RectTransform::SetOffsetMin(const glm::vec2& v) {
    glm::vec2 offset = v - OffsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset * (glm::vec2(1) - pivot);
    Changed();
}

void RectTransform::SetOffsetMax(const glm::vec2& v) {
    glm::vec2 offset = v - OffsetMax();
    sizeDelta += offset;
    anchoredPosition += offset * pivot;
    Changed();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    Rect parent = ParentRect();
    float parentSize = i == 0 ? parent.width : parent.height;
    // Solves the size formula of GetRect for sizeDelta: 50 wide in a parent of 200 with anchors 0
    // and 0.5 gives 50 - 100 = -50.
    sizeDelta[i] = size - parentSize * (anchorMax[i] - anchorMin[i]);
    Changed();
}

std::array<glm::vec3, 4> RectTransform::GetLocalCorners() const {
    Rect r = GetRect();
    return {glm::vec3(r.x, r.y, 0), glm::vec3(r.x, r.y + r.height, 0), glm::vec3(r.x + r.width, r.y + r.height, 0),
            glm::vec3(r.x + r.width, r.y, 0)};
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    for (auto& c : corners) c = TransformPoint(c);
    return corners;
}

}  // namespace engine
