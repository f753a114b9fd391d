/*
 * Moves a horizontal strip so that its focused item sits at the centre, and scrolls a parent view
 * from raw touches. In ScrollItemFocus, AddItem lays items out, SetIndex or SetFocus picks one,
 * and Step, run each LateUpdate, glides the strip and then works out which item is nearest.
 * ScrollElement is independent of it: touch down, drag and release share lastY, which must be set
 * by the first before the others use it.
 */
#include "ui/ScrollItemFocus.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/math/Maths.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/ScrollRect.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ScrollItemFocus, "ScrollItemFocus");
ENGINE_REGISTER_COMPONENT(ScrollElement, "ScrollElement");

void ScrollItemFocus::Describe(engine::Fields<ScrollItemFocus>& f) {
    f.Field("velocityDampTime", &ScrollItemFocus::velocityDampTime);
    f.Field("incrementSettleTime", &ScrollItemFocus::incrementSettleTime);
    f.Field("spacing", &ScrollItemFocus::spacing);
}

void ScrollItemFocus::ResetItems() { items.clear(); }

namespace {
float WidthOf(engine::Transform& t) {
    auto* rt = dynamic_cast<engine::RectTransform*>(&t);
    return rt ? rt->GetRect().width : 0.0f;
}
}  // namespace

// Half the width goes in before placing and half after, so items sit by their middles: widths 100
// and 60 with spacing 10 land at 50 and 140. An untracked item takes up room but gets no index.
void ScrollItemFocus::AddItem(engine::Transform& item, bool trackItem) {
    if (trackItem) items.emplace_back(&item);
    float w = WidthOf(item);
    increment += w * 0.5f;
    item.Owner().SetParent(&Owner(), false);
    item.SetLocalPosition({increment, 0, 0});
    increment += w * 0.5f + spacing;
}

// Measured in the strip's own space, so it does not change as the strip moves; its negative is the
// strip x that centres the item. An invalid index or a lost item gives 0.
float ScrollItemFocus::ItemPosition(int i) const {
    if (i < 0 || i >= static_cast<int>(items.size()) || !items[static_cast<size_t>(i)].Get()) return 0;
    return GetTransform().InverseTransformPoint(items[static_cast<size_t>(i)].Get()->Position()).x;
}

float ScrollItemFocus::posX() const { return GetTransform().LocalPosition().x; }
void ScrollItemFocus::setPosX(float x) { GetTransform().SetLocalPosition({x, 0, 0}); }

void ScrollItemFocus::SetIndex(int i, bool immediate) {
    if (immediate) setPosX(-ItemPosition(i));
    index = seekingIndex = i;
    if (onIndexUpdate) onIndexUpdate(i);
}

// An item that is not tracked gives -1, which listeners also receive; the next Step then settles
// on the nearest active item.
void ScrollItemFocus::SetFocus(engine::Transform& item) {
    int found = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Get() == &item) found = static_cast<int>(i);
    index = seekingIndex = found;
    if (onIndexUpdate) onIndexUpdate(found);
}

void ScrollItemFocus::LateUpdate() { Step(static_cast<float>(engine::Time::deltaTime)); }

void ScrollItemFocus::Step(float dt) {
    if (!dragging && !items.empty()) {
        velocity = engine::Maths::SmoothDamp(velocity, 0, refVelocity, velocityDampTime, dt);
        setPosX(engine::Maths::SmoothDamp(posX() + velocity, -ItemPosition(index), refSettle, incrementSettleTime, dt));
    }
    // Stays -1 when no item is active, and listeners can be told -1. On equal distances the lower
    // index wins.
    int nearest = -1;
    float best = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        engine::Transform* t = items[i].Get();
        if (!t || !t->Owner().ActiveSelf()) continue;
        float d = std::abs(posX() + ItemPosition(static_cast<int>(i)));
        if (nearest < 0 || d < best) {
            nearest = static_cast<int>(i);
            best = d;
        }
    }
    // While gliding to a chosen item, those passed on the way must not take the focus.
    if (seekingIndex >= 0 && nearest != seekingIndex) return;
    if (nearest != index) {
        index = nearest;
        if (onIndexUpdate) onIndexUpdate(index);
    }
    seekingIndex = -1;
}

void ScrollItemFocus::OnDisable() {
    // Clears the carried speeds, so re-enabling does not resume an old glide.
    refVelocity = refSettle = velocity = 0;
}

// ---- ScrollElement ----

void ScrollElement::Describe(engine::Fields<ScrollElement>& f) { f.Field("velocityScale", &ScrollElement::velocityScale); }

void ScrollElement::Awake() { scrollRect = Owner().GetComponentInParent<engine::ui::ScrollRect>(true); }

void ScrollElement::OnTouchDown(glm::vec2 position) {
    startPos = {position, 0};
    lastY = position.y;
}

void ScrollElement::Drag(glm::vec2 position) {
    if (!scrollRect || engine::Screen::Height() <= 0) return;
    // A drag over the full screen height covers the whole scroll range: 270 up on a height of 1080
    // lowers the position by 0.25.
    scrollRect->SetVerticalNormalizedPosition(scrollRect->VerticalNormalizedPosition() -
                                              (position.y - lastY) / static_cast<float>(engine::Screen::Height()));
    lastY = position.y;
}

void ScrollElement::OnTouchUp(glm::vec2 position) {
    // Only the movement since the last Drag counts, so a finger held still before lifting leaves
    // no speed.
    if (scrollRect) scrollRect->SetVelocity({0, (position.y - lastY) * velocityScale});
}

void ScrollElement::Update() {
    if (engine::Input::TouchCount() == 0) return;
    const engine::Touch& t = engine::Input::GetTouch(0);
    switch (t.phase) {
        case engine::TouchPhase::Began: OnTouchDown(t.position); break;
        case engine::TouchPhase::Moved:
        case engine::TouchPhase::Stationary: Drag(t.position); break;
        case engine::TouchPhase::Ended: OnTouchUp(t.position); break;
        case engine::TouchPhase::Cancelled: break;
    }
}

}  // namespace vg
