#pragma once

#include <array>
#include <glm/vec2.hpp>

#include "engine/scene/Transform.h"

namespace engine {

// An axis-aligned rectangle: position and size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    glm::vec2 Min() const { return {x, y}; }
    glm::vec2 Max() const { return {x + width, y + height}; }
    glm::vec2 Size() const { return {width, height}; }
    glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(const glm::vec2& p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The transform of a UI element: a rectangle placed by anchors in its parent's rectangle.
// Its local x and y follow from the anchors, pivot and anchored position.
class RectTransform : public Transform {
public:
    static void Describe(Fields<RectTransform>& f);
    RectTransform() { isRect = true; }

    enum class Axis { Horizontal = 0, Vertical = 1 };

    const glm::vec2& AnchorMin() const { return anchorMin; }
    const glm::vec2& AnchorMax() const { return anchorMax; }
    const glm::vec2& Pivot() const { return pivot; }
    const glm::vec2& AnchoredPosition() const { return anchoredPosition; }
    const glm::vec2& SizeDelta() const { return sizeDelta; }
    void SetAnchorMin(const glm::vec2& v);
    void SetAnchorMax(const glm::vec2& v);
    void SetAnchors(const glm::vec2& min, const glm::vec2& max);
    void SetPivot(const glm::vec2& v);
    void SetAnchoredPosition(const glm::vec2& v);
    void SetSizeDelta(const glm::vec2& v);
    glm::vec2 OffsetMin() const;  // lower-left corner relative to the lower-left anchor
    glm::vec2 OffsetMax() const;  // upper-right corner relative to the upper-right anchor
    void SetOffsetMin(const glm::vec2& v);
    void SetOffsetMax(const glm::vec2& v);
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in local space, relative to the pivot.
    Rect GetRect() const;
    // The rectangle of the parent in the parent's local space (a root uses its own root size).
    Rect ParentRect() const;
    // Corners in world space: lower-left, upper-left, upper-right, lower-right.
    std::array<glm::vec3, 4> GetWorldCorners() const;
    std::array<glm::vec3, 4> GetLocalCorners() const;

    // Size of a root rectangle that has no rect parent (canvases set it to the screen).
    void SetRootSize(const glm::vec2& size);

    // Recomputes the local position from the anchors, here and below (after a parent resized).
    void Relayout();

    // Counts layout-relevant changes, so canvases know when to rebuild.
    uint64_t Version() const { return version; }

private:
    void Changed();
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0, 0};
    glm::vec2 sizeDelta{100, 100};
    glm::vec2 rootSize{0, 0};
    uint64_t version = 0;
};

}  // namespace engine
