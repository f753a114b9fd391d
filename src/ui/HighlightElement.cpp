/*
 * Keeps a list of elements lifted into the "Items" layer, each with the parent, sibling index and
 * rectangle it gets back later. The static calls reach the live overlay through `instance`. While
 * nothing is lifted, AddElement goes through the Add routine, which waits for the dimmer first;
 * after that, new elements are lifted at once. RemoveElement and ClearElements undo a lift through
 * PutBack. The routines share three pieces of state: `fading` holds Add back, `adding` stops a
 * second request for a waiting target, and `relifting` holds what a resize has put back for a
 * frame.
 */
#include "ui/HighlightElement.h"

#include <algorithm>
#include <limits>

#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HighlightElement, "HighlightElement");

namespace {
constexpr float kDimAlpha = 0.8f;      // reached over 0.8 s
constexpr float kUndimStart = 0.4f;    // a fade-out starts here and falls over 0.4 s
const float kClear = std::numeric_limits<float>::min();  // the smallest positive float
}  // namespace

void HighlightElement::Awake() {
    itemsRoot = Owner().FindChild("Items");
    tapHint = Owner().FindChild("TapHint");
    if (auto* d = Owner().FindChild("Dimmer")) {
        dimmer = d->GetComponent<engine::ui::Image>();
        if (dimmer) dimmer->SetColor({0, 0, 0, 0});
    }
}

void HighlightElement::OnEnable() { instance = this; }

void HighlightElement::OnDisable() {
    // Another overlay may have taken `instance` in its own OnEnable, so only this one's own entry
    // is cleared.
    if (instance.Get() == this) instance = nullptr;
    // Left true, this flag would keep Add waiting forever once the overlay is enabled again.
    fading = false;  // its routines stopped with it
    adding.clear();
    relifting.clear();  // already back in their places
}

// An element whose item was destroyed reads null and would match a null target, so the callers in
// this file test for null first.
bool HighlightElement::IsHighlighted(const engine::SceneObject* target) const {
    return std::any_of(elements.begin(), elements.end(), [&](const Element& e) { return e.item.Get() == target; });
}

float HighlightElement::DimmerAlpha() const {
    auto* d = dimmer.Get();
    return d ? d->GetColor().a : 0;
}

engine::Routine HighlightElement::Fade(bool in, float delay) {
    fading = true;
    auto* d = dimmer.Get();
    if (d) d->Owner().SetActive(true);
    if (delay > 0) co_await engine::Seconds{delay};
    // Alpha moves by one per second, so the duration equals the alpha to cover: 0.3 s into a
    // fade-in it is 0.3, and 0.3 s into a fade-out it is 0.4 - 0.3 = 0.1.
    float duration = in ? kDimAlpha : kUndimStart;
    if (!in && d) d->SetColor({0, 0, 0, kUndimStart});
    for (float elapsed = 0;;) {
        if (elapsed >= duration) {
            if (auto* img = dimmer.Get()) img->SetColor({0, 0, 0, in ? kDimAlpha : kClear});
            break;
        }
        // Unscaled time keeps the fade running while the game's time scale is zero.
        elapsed += engine::Time::unscaledDeltaTime;
        if (auto* img = dimmer.Get())
            img->SetColor({0, 0, 0, in ? std::min(elapsed, kDimAlpha) : std::max(kUndimStart - elapsed, 0.0f)});
        co_await engine::NextFrame{};
    }
    fading = false;
}

void HighlightElement::ShowFader(float delay) {
    if (auto* h = instance.Get()) h->StartRoutine(h->Fade(true, delay));
}

void HighlightElement::HideFader(float delay) {
    if (auto* h = instance.Get()) h->StartRoutine(h->Fade(false, delay));
}

void HighlightElement::ShowTapHint(bool show) {
    if (auto* h = instance.Get(); h && h->tapHint) h->tapHint->SetActive(show);
}

void HighlightElement::AddElement(engine::SceneObject* target, float handdelay, float fadedelay) {
    HighlightElement* h = instance.Get();
    if (!h || !target || h->IsHighlighted(target)) return;
    if (std::any_of(h->adding.begin(), h->adding.end(), [&](const auto& r) { return r.Get() == target; })) return;
    if (!h->elements.empty()) {
        h->Lift(*target);  // already dimmed: no new fade, no new hint
        return;
    }
    h->StartRoutine(h->Add(target, handdelay, fadedelay));
}

engine::Routine HighlightElement::Add(engine::Ref<engine::SceneObject> target, float handdelay, float fadedelay) {
    adding.push_back(target);
    while (fading) co_await engine::NextFrame{};
    auto* d = dimmer.Get();
    // A finished fade-out leaves alpha at exactly kClear, so `<=` counts it as clear and fades in
    // again; a dimmer already showing skips the fade.
    if (d && (!d->Owner().ActiveSelf() || d->GetColor().a <= kClear)) co_await Fade(true, fadedelay);
    if (handdelay > 0) co_await engine::Seconds{handdelay};
    std::erase(adding, target);
    // The target may have been destroyed during the waits, so it is read only now.
    engine::SceneObject* t = target.Get();
    if (!t) co_return;
    PlaceTapHint(*t);
    if (auto* hint = tapHint.Get()) hint->SetActive(true);
    if (!IsHighlighted(t)) Lift(*t);
}

// The centre is the mean of the four world corners, which holds wherever the pivot is: corner x
// values 100, 100, 300 and 300 give 200.
void HighlightElement::PlaceTapHint(engine::SceneObject& target) {
    auto* rect = dynamic_cast<engine::RectTransform*>(&target.GetTransform());
    engine::SceneObject* hint = tapHint.Get();
    if (!rect || !hint) return;
    glm::vec3 centre{0};
    for (const glm::vec3& c : rect->GetWorldCorners()) centre += c * 0.25f;
    hint->GetTransform().SetPosition(centre);
}

void HighlightElement::LateUpdate() {
    auto* layer = itemsRoot.Get() ? dynamic_cast<engine::RectTransform*>(&itemsRoot.Get()->GetTransform()) : nullptr;
    if (!layer) return;
    glm::vec2 size = layer->GetRect().Size();
    // The size starts at -1, so the first frame only records it and lifts nothing again.
    bool changed = layerSize.x >= 0 && size != layerSize;
    layerSize = size;
    if (changed && !elements.empty() && relifting.empty()) StartRoutine(Relift());
}

engine::Routine HighlightElement::Relift() {
    relifting = std::move(elements);
    elements.clear();
    // Last lifted goes back first, because each sibling index was taken with the earlier ones
    // already gone. From A, B, C, lifting A then B records 0 and 0; returning B then A restores A,
    // B, C, while the other way gives B, A, C.
    for (auto it = relifting.rbegin(); it != relifting.rend(); ++it) PutBack(*it);
    co_await engine::NextFrame{};  // the layouts take the new screen
    std::vector<Element> lifted = std::move(relifting);  // less those removed meanwhile
    relifting.clear();
    for (size_t i = 0; i < lifted.size(); ++i) {
        engine::SceneObject* item = lifted[i].item.Get();
        if (!item || IsHighlighted(item)) continue;
        if (i == 0) PlaceTapHint(*item);
        Lift(*item);
    }
}

// The place is recorded before anything moves, since the new parent and the size correction below
// both change the rectangle.
void HighlightElement::Lift(engine::SceneObject& target) {
    engine::SceneObject* parent = target.Parent();
    Element e{&target, parent, target.SiblingIndex()};
    auto* rect = dynamic_cast<engine::RectTransform*>(&target.GetTransform());
    if (rect) e.anchoredPosition = rect->AnchoredPosition(), e.sizeDelta = rect->SizeDelta();
    elements.push_back(e);
    ToggleLayoutComponents(parent, false);  // the rest of the layout stays where it is
    engine::SceneObject* items = itemsRoot.Get();
    if (!items) return;
    // Measured under the old parent. With a size delta of 0, stretched over a 300-wide parent and
    // moved to a 1280-wide layer, the correction gives 0 + 300 - 1280 = -980, so the width stays
    // 300.
    glm::vec2 size = rect ? rect->GetRect().Size() : glm::vec2(0);
    target.SetParent(items, true);
    // A rectangle stretched over its old parent keeps the size it had there, not its old
    // parent's share of the full-screen layer.
    if (rect) rect->SetSizeDelta(rect->SizeDelta() + size - rect->GetRect().Size());
}

// Undoes Lift: parent and sibling index first, then the saved rectangle, because the values are
// relative to that parent. If the parent is gone, the item stays in the layer.
void HighlightElement::PutBack(const Element& e) {
    engine::SceneObject* item = e.item.Get();
    engine::SceneObject* parent = e.parent.Get();
    if (!item) return;
    if (parent) {
        item->SetParent(parent, true);
        item->SetSiblingIndex(e.siblingIdx);
        if (auto* rect = dynamic_cast<engine::RectTransform*>(&item->GetTransform())) {
            rect->SetSizeDelta(e.sizeDelta);
            rect->SetAnchoredPosition(e.anchoredPosition);
        }
    }
    ToggleLayoutComponents(parent, true);
}

void HighlightElement::RemoveElement(engine::SceneObject* target, bool cleanup) {
    HighlightElement* h = instance.Get();
    if (!h) return;
    auto it = std::find_if(h->elements.begin(), h->elements.end(), [&](const Element& e) { return e.item.Get() == target; });
    if (it != h->elements.end()) {
        // Copied because erasing invalidates the iterator, and PutBack still needs the record.
        Element e = *it;
        h->elements.erase(it);
        h->PutBack(e);
    }
    std::erase_if(h->relifting, [&](const Element& e) { return e.item.Get() == target; });  // already back
    // Elements waiting to be lifted again still count, so the hint and dimmer stay up during a
    // resize.
    if (h->elements.empty() && h->relifting.empty()) {
        ShowTapHint(false);
        if (cleanup) {
            if (auto* d = h->dimmer.Get()) d->Owner().SetActive(false);
        }
    }
}

void HighlightElement::ClearElements() {
    HighlightElement* h = instance.Get();
    if (!h) return;
    auto all = std::move(h->elements);
    h->elements.clear();
    for (const Element& e : all) h->PutBack(e);
    h->relifting.clear();  // already back
    if (auto* d = h->dimmer.Get()) d->Owner().SetActive(false);
    ShowTapHint(false);
}

// Goes up through all ancestors, because a layout group higher up could also move the remaining
// children.
void HighlightElement::ToggleLayoutComponents(engine::SceneObject* target, bool value) {
    for (engine::SceneObject* o = target; o; o = o->Parent()) {
        for (auto* g : o->GetComponents<engine::ui::HorizontalOrVerticalLayoutGroup>()) g->SetEnabled(value);
    }
}

}  // namespace vg
