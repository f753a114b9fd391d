/*
 * Computes the clip rectangles of both mask kinds through one helper, which shrinks the local
 * rectangle by the padding, transforms its corners and returns the upright box around them.
 * Nothing is cached, so each call reflects the current transform.
 */
#include "engine/ui/RectMask.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(RectMask, "RectMask");
ENGINE_REGISTER_COMPONENT(Mask, "Mask");

namespace {
Rect WorldBox(const Transform& t, glm::vec4 padding) {
    auto* rt = dynamic_cast<const RectTransform*>(&t);
    if (!rt) return {};
    Rect r = rt->GetRect();
    r.x += padding.x;
    r.y += padding.y;
    // Width 100 with left 10 and right 20 leaves 70; padding wider than the rectangle gives 0
    // instead of a negative size.
    r.width = std::max(0.0f, r.width - padding.x - padding.z);
    r.height = std::max(0.0f, r.height - padding.y - padding.w);
    glm::vec3 corners[4] = {t.TransformPoint({r.x, r.y, 0}), t.TransformPoint({r.x, r.y + r.height, 0}),
                            t.TransformPoint({r.x + r.width, r.y + r.height, 0}), t.TransformPoint({r.x + r.width, r.y, 0})};
    // Starting from a corner, not from zero, keeps the origin out of the box.
    glm::vec2 lo{corners[0]}, hi{corners[0]};
    for (const auto& c : corners) {
        lo = glm::min(lo, glm::vec2(c));
        hi = glm::max(hi, glm::vec2(c));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}
}  // namespace

void RectMask::Describe(Fields<RectMask>& f) { f.Field("padding", &RectMask::padding); }
Rect RectMask::WorldClip() const { return WorldBox(GetTransform(), padding); }

void Mask::Describe(Fields<Mask>& f) { f.Field("showMaskGraphic", &Mask::showMaskGraphic); }
Rect Mask::WorldClip() const { return WorldBox(GetTransform(), glm::vec4(0)); }

}  // namespace engine::ui
