// Layout elements, groups, fitters and the layout pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <unordered_map>

#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/LayoutFitters.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {

// Sizes and places UI rectangles in one shared pass. Groups and fitters register in a single
// LayoutState while enabled, and RunAll starts work when that state is marked dirty or when a hash
// of the watched fields and rectangles has changed. A pass gathers size wishes from the deepest
// objects upwards, then hands out sizes from the top down, first for widths and then for heights.
// The wishes are read through LayoutUtility, which asks the layout elements on an object and keeps
// the lists of them between passes. Within a group the horizontal calculation has to come first,
// because it collects the children that the later steps work on.
template <>
struct FieldCodec<ui::RectOffset> {
    // A missing key leaves its side as it was, so an object with only "left" changes only the left
    // side. The first side that fails to read ends the loop, and the sides read before it have
    // already been written to `out`.
    static bool Read(const Json& v, ui::RectOffset& out, FieldReader& r) {
        if (!v.is_object()) {
            r.Error("expected {\"left\", \"right\", \"top\", \"bottom\"}");
            return false;
        }
        for (auto [name, field] : {std::pair{"left", &out.left}, std::pair{"right", &out.right},
                                   std::pair{"top", &out.top}, std::pair{"bottom", &out.bottom}}) {
            if (!v.contains(name)) continue;
            if (!FieldCodec<int>::Read(v[name], *field, r)) return false;
        }
        return true;
    }
    static Json Write(const ui::RectOffset& v, FieldWriter&) {
        return Json{{"left", v.left}, {"right", v.right}, {"top", v.top}, {"bottom", v.bottom}};
    }
};

}  // namespace engine

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(LayoutElement, "LayoutElement");
ENGINE_REGISTER_COMPONENT(HorizontalLayoutGroup, "HorizontalLayoutGroup");
ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup, "VerticalLayoutGroup");
ENGINE_REGISTER_COMPONENT(GridLayoutGroup, "GridLayoutGroup");
ENGINE_REGISTER_COMPONENT(ContentSizeFitter, "ContentSizeFitter");
ENGINE_REGISTER_COMPONENT(AspectRatioFitter, "AspectRatioFitter");

namespace {

// What ElementsOf found on one object. The lists say nothing about whether a component is enabled,
// so readers have to check that on each use.
struct ElementCache {
    // Both views of the same component: the interface answers the size questions, the Component
    // pointer tells whether it is active, without another cast.
    std::vector<std::pair<ILayoutElement*, Component*>> elements;
    std::vector<LayoutElement*> layoutElements;
    uintptr_t key = 0;  // the object's component list when this was made
    size_t count = 0;
    // The number of the pass that last compared the key. While it equals the running pass, the
    // entry is returned without hashing the components again.
    uint64_t checkedPass = 0;
    int64_t seen = 0;  // the frame of the last pass that asked for it
};

// Hashes address, type and liveness of each component, in order. Adding, removing, reordering or
// killing a component therefore gives a new key, and ElementsOf rebuilds its lists. Switching a
// component on or off does not change it.
uintptr_t ComponentsKey(const SceneObject& o) {
    uintptr_t k = 0;
    // Addresses come back after objects die: the types count too.
    for (const auto& c : o.Components())
        k = (k * 31 + reinterpret_cast<uintptr_t>(c.get())) * 31 + reinterpret_cast<uintptr_t>(&typeid(*c)) + (c->IsAlive() ? 1 : 0);
    return k;
}

// The state shared by the groups, fitters and layout elements here. `controllers` and `elements`
// hold plain pointers that the components add in OnEnable and take out in OnDisable, so that
// pairing must stay intact.
struct LayoutState {
    std::vector<Component*> controllers;
    std::vector<LayoutElement*> elements;  // enabled ones
    uint64_t passesRun = 0;
    // Starts true so that the first pass runs without a signature to compare with.
    bool dirty = true;
    bool running = false;
    // The hash taken at the end of the last pass; RunAll compares it with a fresh one when nothing
    // is marked dirty.
    uint64_t signature = 0;
    uint64_t pass = 0;
    // During a pass: the layout elements of each object met, so that the many size questions of
    // one pass do not search the components again.
    std::unordered_map<const SceneObject*, ElementCache> cache;
    size_t sweepAt = kSweepFloor;  // the cache's size at which entries no pass asked for lately go
    static constexpr size_t kSweepFloor = 1024;
    static constexpr int64_t kKeptFrames = 120;
};
// A function-local static is built on first use, so components may register without depending on
// the order in which source files are initialised.
LayoutState& L() {
    static LayoutState s;
    return s;
}

RectTransform* RectOf(const SceneObject& o) { return dynamic_cast<RectTransform*>(&o.GetTransform()); }

// Counts the ancestors: 0 for an object without a parent, 2 for a grandchild of such an object.
// RunAll sorts by it to get parents before their children.
int Depth(const SceneObject& o) {
    int d = 0;
    for (const SceneObject* p = o.Parent(); p; p = p->Parent()) ++d;
    return d;
}

// Drops the entries no pass asked for in the last two seconds or so: the objects they describe
// were destroyed or hidden (every run's HUD rows and screens leave theirs behind), and a hidden one
// is looked up again when it shows. Entries the running pass uses were asked for in it, so they stay.
void SweepElementLists(LayoutState& s) {
    const int64_t before = Time::frameCount - LayoutState::kKeptFrames;
    std::erase_if(s.cache, [before](const auto& entry) { return entry.second.seen < before; });
    // The next sweep waits until the cache has doubled, but never comes below the floor: 1500
    // entries left give 3000, 200 left give 1024. Without this, a cache full of live entries would
    // be scanned again on each new insert.
    s.sweepAt = std::max(LayoutState::kSweepFloor, s.cache.size() * 2);
}

// Reads one property from the layout elements of an object: the highest priority with an
// opinion wins; ties take the largest value.
// The layout elements of an object, kept across passes while its component list stays the same
// (the casts to find them are the dear part of a pass).
const ElementCache& ElementsOf(const SceneObject& o, ElementCache& scratch) {
    // The result refers either to the cache or to `scratch`, so the caller's scratch must outlive
    // it. A size getter may ask about other objects while a list is being read: unordered_map
    // keeps references valid across inserts, and the sweep spares entries seen in this frame.
    LayoutState& s = L();
    if (s.running) {
        auto it = s.cache.find(&o);
        if (it != s.cache.end() && it->second.checkedPass == s.pass) return it->second;
    }
    // First question about this object in the pass, or a question from outside one: the component
    // list has to be hashed to learn whether a kept entry still fits.
    uintptr_t key = ComponentsKey(o);
    if (s.running) {
        auto it = s.cache.find(&o);
        if (it != s.cache.end() && it->second.key == key && it->second.count == o.Components().size()) {
            it->second.checkedPass = s.pass;
            it->second.seen = Time::frameCount;
            return it->second;
        }
        // Only a miss can make the cache grow, so the size is checked here, before the insert.
        if (s.cache.size() >= s.sweepAt) SweepElementLists(s);
    }
    ElementCache c;
    c.key = key;
    c.count = o.Components().size();
    c.checkedPass = s.pass;
    c.seen = Time::frameCount;
    for (const auto& comp : o.Components()) {
        if (!comp->IsAlive()) continue;
        if (auto* e = dynamic_cast<ILayoutElement*>(comp.get())) c.elements.emplace_back(e, comp.get());
        if (auto* le = dynamic_cast<LayoutElement*>(comp.get())) c.layoutElements.push_back(le);
    }
    // Only a running pass stores its result. Questions from outside build the lists anew each time
    // and leave the cache alone.
    if (s.running) return s.cache.insert_or_assign(&o, std::move(c)).first->second;
    scratch = std::move(c);
    return scratch;
}

// The fallback comes back only if no active element has an opinion. With priority 1 saying 50 and
// priority 0 saying 80 the result is 50; if both have priority 1 it is 80.
float Property(const RectTransform& rect, float (ILayoutElement::*get)() const, float fallback) {
    float best = fallback;
    // Starts at the lowest int so that the first valid value replaces the fallback, whatever its
    // priority and even when it is smaller.
    int bestPriority = std::numeric_limits<int>::min();
    ElementCache scratch;
    for (auto [e, component] : ElementsOf(rect.Owner(), scratch).elements) {
        if (!component->IsActiveAndEnabled()) continue;
        float v = (e->*get)();
        // A negative value means no opinion, so the element does not take part even if its
        // priority is the highest. Zero does count as an opinion.
        if (v < 0) continue;
        int p = e->LayoutPriority();
        if (p > bestPriority) {
            bestPriority = p;
            best = v;
        } else if (p == bestPriority && v > best) {
            best = v;
        }
    }
    return best;
}

// Tolerance for float noise, so that a recomputed size or position that differs only by rounding
// is not written again.
bool Near(float a, float b) { return std::abs(a - b) < 1e-4f; }

}  // namespace

// ---- LayoutElement and LayoutUtility ----

void LayoutElement::Describe(Fields<LayoutElement>& f) {
    f.Field("ignoreLayout", &LayoutElement::ignoreLayout);
    f.Field("minWidth", &LayoutElement::minWidth);
    f.Field("minHeight", &LayoutElement::minHeight);
    f.Field("preferredWidth", &LayoutElement::preferredWidth);
    f.Field("preferredHeight", &LayoutElement::preferredHeight);
    f.Field("flexibleWidth", &LayoutElement::flexibleWidth);
    f.Field("flexibleHeight", &LayoutElement::flexibleHeight);
    f.Field("layoutPriority", &LayoutElement::layoutPriority);
}
// Enabling or disabling a layout element may change what a parent group collects or how large a
// child wants to be, so both mark the layout dirty.
void LayoutElement::OnEnable() {
    L().dirty = true;
    L().elements.push_back(this);
}
void LayoutElement::OnDisable() {
    L().dirty = true;
    std::erase(L().elements, this);
}

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
    return axis == 0 ? Property(rect, &ILayoutElement::MinWidth, 0) : Property(rect, &ILayoutElement::MinHeight, 0);
}
float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
    float pref = axis == 0 ? Property(rect, &ILayoutElement::PreferredWidth, 0)
                           : Property(rect, &ILayoutElement::PreferredHeight, 0);
    // Preferred is never less than minimum: a minimum of 60 with a preferred size of 40 gives 60.
    // The groups rely on this when they blend from one to the other.
    return std::max(GetMinSize(rect, axis), pref);
}
float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
    return axis == 0 ? Property(rect, &ILayoutElement::FlexibleWidth, 0)
                     : Property(rect, &ILayoutElement::FlexibleHeight, 0);
}
// One enabled LayoutElement with the flag set is enough; priorities play no part here.
bool LayoutUtility::IgnoresLayout(const SceneObject& o) {
    ElementCache scratch;
    for (LayoutElement* e : ElementsOf(o, scratch).layoutElements)
        if (e->Enabled() && e->ignoreLayout) return true;
    return false;
}

// ---- the pass ----

namespace {
// Looks at living components whether enabled or not, so a disabled group still causes a mark. That
// costs at most a pass.
bool HasController(const SceneObject& o) {
    for (const auto& c : o.Components())
        if (c->IsAlive() && dynamic_cast<const ILayoutController*>(c.get())) return true;
    return false;
}
}  // namespace

// Only a controller reads an element's sizes: a fitter on its own object or a group on its parent.
// A change elsewhere (a label on its own, the run's distance) leaves the layout as it is.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform& rect) {
    const SceneObject& o = rect.Owner();
    if (HasController(o) || (o.Parent() && HasController(*o.Parent()))) L().dirty = true;
}
uint64_t LayoutRebuilder::PassesRun() { return L().passesRun; }
void LayoutRebuilder::MarkAllDirty() { L().dirty = true; }
size_t LayoutRebuilder::KeptElementLists() { return L().cache.size(); }
// Clearing the cache ends the references ElementsOf has handed out, so this belongs between
// passes, not inside one.
void LayoutRebuilder::Reset() {
    L().cache.clear();
    L().sweepAt = LayoutState::kSweepFloor;
    L().dirty = true;
}
// Rebuilds everything registered, not just the given rectangle. Called from within a pass it does
// not start a second one, since RunAll returns while one is running.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform&) {
    L().dirty = true;
    RunAll();
}
void LayoutRebuilder::Register(engine::Component* c) {
    L().controllers.push_back(c);
    L().dirty = true;
}
// Takes the pointer out before the component can go away; Signature and RunAll dereference the
// whole list.
void LayoutRebuilder::Unregister(engine::Component* c) {
    std::erase(L().controllers, c);
    L().dirty = true;
}

namespace {
// Changes layout cannot see through its own calls: rectangles moved or resized from outside,
// children switched on or off, the fields of groups, fitters and layout elements set directly.
uint64_t Signature() {
    uint64_t h = 1469598103934665603ull;
    // Each step depends on the hash so far, so the order counts: two children that swap places
    // give a different result.
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto mixFloat = [&](float v) {
        uint32_t bits = 0;
        // Hashes the bit pattern, so any change of a float counts, however small.
        std::memcpy(&bits, &v, sizeof bits);
        mix(bits);
    };
    auto mixVec = [&](glm::vec2 v) {
        mixFloat(v.x);
        mixFloat(v.y);
    };
    for (LayoutElement* e : L().elements) {
        // The address stands for the element itself, so that a different set of enabled elements
        // changes the hash even when the field values are alike.
        mix(reinterpret_cast<uintptr_t>(e));
        mix(e->ignoreLayout);
        for (float v : {e->minWidth, e->minHeight, e->preferredWidth, e->preferredHeight, e->flexibleWidth,
                        e->flexibleHeight})
            mixFloat(v);
        mix(static_cast<uint64_t>(e->layoutPriority));
    }
    for (Component* c : L().controllers) {
        mix(reinterpret_cast<uintptr_t>(c));
        mix(c->IsActiveAndEnabled());
        if (auto* g = dynamic_cast<LayoutGroup*>(c)) {
            for (int v : {g->padding.left, g->padding.right, g->padding.top, g->padding.bottom})
                mix(static_cast<uint64_t>(v));
            mix(static_cast<uint64_t>(g->childAlignment));
            if (auto* hv = dynamic_cast<HorizontalOrVerticalLayoutGroup*>(g)) {
                mixFloat(hv->spacing);
                // Five flags packed into one value, one bit each, so that swapping two of them
                // cannot cancel out.
                mix(hv->childForceExpandWidth | hv->childForceExpandHeight << 1 | hv->childControlWidth << 2 |
                    hv->childControlHeight << 3 | hv->reverseArrangement << 4);
            } else if (auto* grid = dynamic_cast<GridLayoutGroup*>(g)) {
                // The shifts leave four bits for each of the lower two enums; a value above 15
                // would run into its neighbour.
                mix(static_cast<uint64_t>(grid->startCorner) | static_cast<uint64_t>(grid->startAxis) << 4 |
                    static_cast<uint64_t>(grid->constraint) << 8);
                mix(static_cast<uint64_t>(grid->constraintCount));
                mixVec(grid->cellSize);
                mixVec(grid->spacing);
            }
        } else if (auto* fit = dynamic_cast<ContentSizeFitter*>(c)) {
            mix(static_cast<uint64_t>(fit->horizontalFit) | static_cast<uint64_t>(fit->verticalFit) << 4);
        } else if (auto* aspect = dynamic_cast<AspectRatioFitter*>(c)) {
            mix(static_cast<uint64_t>(aspect->aspectMode));
            mixFloat(aspect->aspectRatio);
        }
        // The version stands for moves and resizes of the rectangle, which saves hashing its
        // anchors, size and position one by one.
        if (auto* rt = dynamic_cast<RectTransform*>(&c->GetTransform())) mix(rt->Version());
        SceneObject& o = c->Owner();
        // Direct children are enough for a group, since it places no others. Their address shows
        // additions, removals and reordering, and ActiveSelf shows when one is switched.
        for (size_t i = 0; i < o.ChildCount(); ++i) {
            SceneObject* child = o.Child(i);
            mix(reinterpret_cast<uintptr_t>(child));
            mix(child->ActiveSelf());
            if (auto* rt = dynamic_cast<RectTransform*>(&child->GetTransform())) mix(rt->Version());
        }
    }
    return h;
}
}  // namespace

// Safe to call often: without a dirty mark or a changed signature it ends after one hash. With no
// controllers it returns before that, and the dirty mark stays until one registers.
void LayoutRebuilder::RunAll() {
    LayoutState& s = L();
    if (s.running || s.controllers.empty()) return;
    // Only when something asked for it, moved, or had a field set directly.
    if (!s.dirty && Signature() == s.signature) return;
    s.running = true;
    ++s.pass;
    ++s.passesRun;
    struct Entry {
        Component* c;
        int depth;
        // A fitter changes the size of its own rectangle, and a group on that object divides this
        // size among its children, so the fitter has to go first.
        int kind;  // fitters (0) before groups (1) on the same object
    };
    std::vector<Entry> entries;
    entries.reserve(s.controllers.size());
    for (Component* c : s.controllers) {
        if (!c->IsActiveAndEnabled()) continue;
        entries.push_back({c, Depth(c->Owner()), dynamic_cast<LayoutGroup*>(c) ? 1 : 0});
    }
    // Parents come before children, since a child's own layout needs the size its parent gave it.
    // The sort is stable, so equal entries keep the order in which they registered.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.kind < b.kind;
    });
    // Tells groups about a size change that happened since the last pass. A negative lastSize.x
    // means there is no earlier size, so the size is recorded without the callback.
    for (const Entry& e : entries) {
        if (auto* g = dynamic_cast<LayoutGroup*>(e.c)) {
            glm::vec2 size = g->GetRectTransform().GetRect().Size();
            if (g->lastSize != size) {
                if (g->lastSize.x >= 0) g->OnRectTransformDimensionsChange();
                g->lastSize = size;
            }
        }
    }
    auto calc = [&](bool vertical) {
        // Runs backwards, deepest first: a parent group adds up the sizes of its children, and a
        // nested group must have its totals ready by then.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            // Layout elements below the groups (texts) compute on demand; groups here.
            if (auto* e = dynamic_cast<ILayoutElement*>(it->c)) {
                vertical ? e->CalculateLayoutInputVertical() : e->CalculateLayoutInputHorizontal();
            }
        }
    };
    // Runs forwards, parents first, so each group divides a size that is already final for this
    // axis. The cast is used unchecked, so whatever registers must implement ILayoutController.
    auto set = [&](bool vertical) {
        for (const Entry& e : entries) {
            auto* c = dynamic_cast<ILayoutController*>(e.c);
            vertical ? c->SetLayoutVertical() : c->SetLayoutHorizontal();
        }
    };
    // Widths are finished before heights are calculated, because a height may depend on the width:
    // a flexible grid counts its rows from its current width.
    calc(false);
    set(false);
    calc(true);
    set(true);
    // Marks raised by the pass's own writes are dropped here; keeping them would start another
    // pass at the next call.
    s.dirty = false;
    s.running = false;
    // Taken after the writes, so that the rectangles the pass itself moved do not look like a
    // change from outside.
    s.signature = Signature();
}

// ---- LayoutGroup ----

void LayoutGroup::Describe(Fields<LayoutGroup>& f) {
    f.Field("padding", &LayoutGroup::padding);
    f.Field("childAlignment", &LayoutGroup::childAlignment);
}

// Throws std::logic_error if the owner has a plain transform, naming the object. Callers can use
// the result without a check.
RectTransform& LayoutGroup::GetRectTransform() const {
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt) throw std::logic_error("a layout group needs a RectTransform: " + Owner().Name());
    return *rt;
}

void LayoutGroup::OnEnable() { LayoutRebuilder::Register(this); }
void LayoutGroup::OnDisable() { LayoutRebuilder::Unregister(this); }
void LayoutGroup::SetDirty() { L().dirty = true; }

// Fills rectChildren for the rest of the pass, in child order. Overrides must call this first; the
// vertical calculation and both set steps reuse the list. Inactive children, ignored ones and
// those without a RectTransform are left out and keep their place.
void LayoutGroup::CalculateLayoutInputHorizontal() {
    rectChildren.clear();
    SceneObject& o = Owner();
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        SceneObject* child = o.Child(i);
        if (!child->ActiveSelf() || LayoutUtility::IgnoresLayout(*child)) continue;
        if (auto* rt = RectOf(*child)) rectChildren.push_back(rt);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    totalMin[axis] = min;
    totalPreferred[axis] = preferred;
    totalFlexible[axis] = flexible;
}

// Reads the enum as a 3 by 3 table stored row by row and returns 0, 0.5 or 1. Value 5 gives 5 % 3
// = 2, so 1.0 across, and 5 / 3 = 1, so 0.5 down. Reordering the enum would break this.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    int a = static_cast<int>(childAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Where the content begins, measured from the left or top edge. With a width of 200, padding of 10
// on both sides and content of 100, the surplus is 80; centred, the start is 10 + 40 = 50. Content
// that is too large gives a negative surplus, so centred content sticks out on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.Horizontal() : padding.Vertical());
    float available = GetRectTransform().GetRect().Size()[axis];
    float surplus = available - required;
    return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

// `pos` counts from the parent's left or top edge. A negative size keeps the child's current one.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    // Both anchors go to the parent's top left corner. With the anchors together, sizeDelta is the
    // size itself and the position is measured from that corner.
    if (child.AnchorMin() != glm::vec2(0, 1) || child.AnchorMax() != glm::vec2(0, 1)) child.SetAnchors({0, 1}, {0, 1});
    glm::vec2 sd = child.SizeDelta();
    if (size < 0) size = sd[axis];
    if (!Near(sd[axis], size)) {
        sd[axis] = size;
        child.SetSizeDelta(sd);
    }
    glm::vec2 ap = child.AnchoredPosition();
    // The anchored position refers to the pivot and y points up, so the vertical case is negated.
    // With pos 10, size 40 and pivot 0.5 the result is 30 across and -30 down.
    float target = axis == 0 ? pos + size * child.Pivot()[axis] : -pos - size * (1 - child.Pivot()[axis]);
    if (!Near(ap[axis], target)) {
        ap[axis] = target;
        child.SetAnchoredPosition(ap);
    }
}

// ---- horizontal and vertical ----

void HorizontalOrVerticalLayoutGroup::Describe(Fields<HorizontalOrVerticalLayoutGroup>& f) {
    f.Inherit<LayoutGroup>();
    f.Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing);
    f.Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth);
    f.Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);
    f.Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth);
    f.Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
    f.Field("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement);
}

// Without control the child's current size serves as both minimum and preferred, so it is neither
// squeezed nor stretched. Forced expansion raises flex to at least 1, which in that case enlarges
// the child's cell, not the child.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform& child, int axis, bool control, bool expand,
                                                    float& min, float& pref, float& flex) const {
    if (!control) {
        min = child.SizeDelta()[axis];
        pref = min;
        flex = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        pref = LayoutUtility::GetPreferredSize(child, axis);
        flex = LayoutUtility::GetFlexibleSize(child, axis);
    }
    if (expand) flex = std::max(flex, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float combinedPadding = static_cast<float>(axis == 0 ? padding.Horizontal() : padding.Vertical());
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMinV = combinedPadding, totalPrefV = combinedPadding, totalFlexV = 0;
    // True when the axis runs across the group's direction: the width of a vertical group or the
    // height of a horizontal one. Across, the largest child counts; along, the children add up.
    bool alongOther = isVertical ^ (axis == 1);
    for (RectTransform* child : rectChildren) {
        float min, pref, flex;
        GetChildSizes(*child, axis, control, expand, min, pref, flex);
        if (alongOther) {
            totalMinV = std::max(min + combinedPadding, totalMinV);
            totalPrefV = std::max(pref + combinedPadding, totalPrefV);
            totalFlexV = std::max(flex, totalFlexV);
        } else {
            totalMinV += min + spacing;
            totalPrefV += pref + spacing;
            totalFlexV += flex;
        }
    }
    // The loop added a gap after each child, one too many. Preferred widths of 50 and 70 with
    // spacing 5 and padding 20 give 20 + 55 + 75 - 5 = 145.
    if (!alongOther && !rectChildren.empty()) {
        totalMinV -= spacing;
        totalPrefV -= spacing;
    }
    totalPrefV = std::max(totalMinV, totalPrefV);
    SetLayoutInputForAxis(totalMinV, totalPrefV, totalFlexV, axis);
}

// Uses the totals CalcAlongAxis stored for this axis and the children collected before it, so the
// calculation must have run first.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    float size = GetRectTransform().GetRect().Size()[axis];
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float alignment = GetAlignmentOnAxis(axis);
    bool alongOther = isVertical ^ (axis == 1);
    float combinedPadding = static_cast<float>(axis == 0 ? padding.Horizontal() : padding.Vertical());
    // Reverses a copy, since rectChildren serves the other axis too and must keep its order.
    std::vector<RectTransform*> order = rectChildren;
    if (reverseArrangement) std::reverse(order.begin(), order.end());
    if (alongOther) {
        float inner = size - combinedPadding;
        for (RectTransform* child : order) {
            float min, pref, flex;
            GetChildSizes(*child, axis, control, expand, min, pref, flex);
            // Fills the inner space only if the child is flexible, otherwise stops at preferred.
            // With size 100, padding 20 and preferred 50 that is 80 or 50. The minimum wins even
            // if it overflows. The inner max calls keep the upper bound at or above the lower one,
            // as std::clamp demands.
            float required = std::clamp(inner, min, flex > 0 ? std::max(min, size) : std::max(min, pref));
            float start = GetStartOffset(axis, required);
            if (control) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                // The child keeps its size and is aligned inside its cell: a child of 50 in a cell
                // of 80, centred, moves by 15.
                float offsetInCell = (required - child->SizeDelta()[axis]) * alignment;
                SetChildAlongAxis(*child, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
    float itemFlexMultiplier = 0;
    // Room beyond the preferred sizes. With flexible children it is shared by weight: 60 left over
    // a total weight of 2 adds 30 per unit. With none, the whole row moves by the alignment. The
    // padding is subtracted because GetStartOffset adds it again.
    float surplus = size - totalPreferred[axis];
    if (surplus > 0) {
        if (totalFlexible[axis] == 0) pos = GetStartOffset(axis, totalPreferred[axis] - combinedPadding);
        else itemFlexMultiplier = surplus / totalFlexible[axis];
    }
    float minMaxLerp = 0;
    // Between minimum and preferred the children grow in step: size 150 with totals of 100 and 200
    // gives 0.5, so each gets half of its own range. Equal totals would divide by zero and are
    // skipped; the minimum is then the preferred size anyway.
    if (totalMin[axis] != totalPreferred[axis])
        minMaxLerp = std::clamp((size - totalMin[axis]) / (totalPreferred[axis] - totalMin[axis]), 0.0f, 1.0f);
    for (RectTransform* child : order) {
        float min, pref, flex;
        GetChildSizes(*child, axis, control, expand, min, pref, flex);
        float childSize = min + (pref - min) * minMaxLerp + flex * itemFlexMultiplier;
        if (control) {
            SetChildAlongAxis(*child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - child->SizeDelta()[axis]) * alignment;
            SetChildAlongAxis(*child, axis, pos + offsetInCell);
        }
        // Advances by the cell, not by the child's own size, so uncontrolled children in enlarged
        // cells do not move together.
        pos += childSize + spacing;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- grid ----

void GridLayoutGroup::Describe(Fields<GridLayoutGroup>& f) {
    f.Inherit<LayoutGroup>();
    f.Field("startCorner", &GridLayoutGroup::startCorner);
    f.Field("startAxis", &GridLayoutGroup::startAxis);
    f.Field("cellSize", &GridLayoutGroup::cellSize);
    f.Field("spacing", &GridLayoutGroup::spacing);
    f.Field("constraint", &GridLayoutGroup::constraint);
    f.Field("constraintCount", &GridLayoutGroup::constraintCount);
}

namespace {
// Division rounded up: 10 items in rows of 3 need (10 + 2) / 3 = 4 rows. A divisor of zero or less
// returns the count itself.
int CeilDiv(int a, int b) { return b <= 0 ? a : (a + b - 1) / b; }
}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    int count = static_cast<int>(rectChildren.size());
    // Guards against a count of zero or less set in the fields; at least one column or row
    // remains.
    int cc = std::max(1, constraintCount);
    int minColumns, prefColumns;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = prefColumns = cc;
    } else if (constraint == Constraint::FixedRowCount) {
        minColumns = prefColumns = CeilDiv(count, cc);
    } else {
        minColumns = 1;
        // Without a constraint the grid prefers to be about square: 10 children ask for 4 columns,
        // while a single column is the minimum.
        prefColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    float pad = static_cast<float>(padding.Horizontal());
    // Each column brings a gap and the last one is taken off again: 3 columns of 100 with spacing
    // 10 and padding 20 give 20 + 330 - 10 = 340. The flexible size of -1 is negative, which
    // Property treats as no opinion.
    SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * static_cast<float>(minColumns) - spacing.x,
                          pad + (cellSize.x + spacing.x) * static_cast<float>(prefColumns) - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = static_cast<int>(rectChildren.size());
    int cc = std::max(1, constraintCount);
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = CeilDiv(count, cc);
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = cc;
    } else {
        // Relies on the width set earlier in the same pass. A width of 340 with padding 20, cells
        // of 100 and spacing 10 gives 330 / 110 = 3 columns; the small addend keeps rounding from
        // losing the third.
        float width = GetRectTransform().GetRect().width;
        int cellCountX = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.Horizontal()) +
                                                                   spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        minRows = CeilDiv(count, cellCountX);
    }
    float pad = static_cast<float>(padding.Vertical());
    float h = pad + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
    SetLayoutInputForAxis(h, h, -1, 1);
}

// Sets widths only. Positions wait for SetLayoutVertical, because they depend on the rows as well
// as the columns.
void GridLayoutGroup::SetLayoutHorizontal() {
    for (RectTransform* child : rectChildren) {
        // Sizes first so that children laying themselves out see their final width.
        glm::vec2 sd = child->SizeDelta();
        if (child->AnchorMin() != glm::vec2(0, 1) || child->AnchorMax() != glm::vec2(0, 1)) child->SetAnchors({0, 1}, {0, 1});
        if (!Near(sd.x, cellSize.x)) child->SetSizeDelta({cellSize.x, sd.y});
    }
}

// Places both axes at once, since a child's column and row both come from its index.
void GridLayoutGroup::SetLayoutVertical() {
    int count = static_cast<int>(rectChildren.size());
    // The clamps below use the count as an upper bound with 1 as the lower one, so it must be at
    // least 1.
    if (count == 0) return;
    Rect r = GetRectTransform().GetRect();
    int cc = std::max(1, constraintCount);
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = cc;
        if (count > cellCountX) cellCountY = CeilDiv(count, cellCountX);
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = cc;
        if (count > cellCountY) cellCountX = CeilDiv(count, cellCountY);
    } else {
        auto fit = [](float avail, float cell, float space) {
            if (cell + space <= 0) return std::numeric_limits<int>::max();
            return std::max(1, static_cast<int>(std::floor((avail + space + 0.001f) / (cell + space))));
        };
        cellCountX = fit(r.width - static_cast<float>(padding.Horizontal()), cellSize.x, spacing.x);
        cellCountY = fit(r.height - static_cast<float>(padding.Vertical()), cellSize.y, spacing.y);
    }
    // Splits the corner into two bits: an odd value starts at the right, a value of 2 or more at
    // the bottom.
    int cornerX = static_cast<int>(startCorner) % 2;
    int cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        // Counts only the cells in use, so that the alignment moves the filled block and not empty
        // columns. With 3 columns and 5 children filled by rows, the block is 3 by 2.
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, CeilDiv(count, cellsPerMainAxis));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, CeilDiv(count, cellsPerMainAxis));
    }
    glm::vec2 required{static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                       static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
    glm::vec2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        int px, py;
        if (startAxis == Axis::Horizontal) {
            px = i % cellsPerMainAxis;
            py = i / cellsPerMainAxis;
        } else {
            px = i / cellsPerMainAxis;
            py = i % cellsPerMainAxis;
        }
        // Mirrors the cell within the used block. In a block 3 wide, index 3 falls in column 0 of
        // the second row and moves to column 2 when starting from the right.
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        RectTransform& child = *rectChildren[static_cast<size_t>(i)];
        SetChildAlongAxis(child, 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(px), cellSize.x);
        SetChildAlongAxis(child, 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(py), cellSize.y);
    }
}

// ---- fitters ----

void ContentSizeFitter::Describe(Fields<ContentSizeFitter>& f) {
    f.Field("horizontalFit", &ContentSizeFitter::horizontalFit);
    f.Field("verticalFit", &ContentSizeFitter::verticalFit);
}
void ContentSizeFitter::OnEnable() { LayoutRebuilder::Register(this); }
void ContentSizeFitter::OnDisable() { LayoutRebuilder::Unregister(this); }

namespace {
// Takes the size from the elements on the fitter's own object, for example a group there, whose
// totals were calculated just before. Unconstrained leaves the axis untouched, as does an object
// without a RectTransform.
void Fit(Component& c, ContentSizeFitter::FitMode mode, int axis) {
    if (mode == ContentSizeFitter::FitMode::Unconstrained) return;
    auto* rt = dynamic_cast<RectTransform*>(&c.GetTransform());
    if (!rt) return;
    float size = mode == ContentSizeFitter::FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                                             : LayoutUtility::GetPreferredSize(*rt, axis);
    if (!Near(rt->GetRect().Size()[axis], size))
        rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}
}  // namespace

void ContentSizeFitter::SetLayoutHorizontal() { Fit(*this, horizontalFit, 0); }
void ContentSizeFitter::SetLayoutVertical() { Fit(*this, verticalFit, 1); }

void AspectRatioFitter::Describe(Fields<AspectRatioFitter>& f) {
    f.Field("aspectMode", &AspectRatioFitter::aspectMode);
    f.Field("aspectRatio", &AspectRatioFitter::aspectRatio);
}
void AspectRatioFitter::OnEnable() { LayoutRebuilder::Register(this); }
void AspectRatioFitter::OnDisable() { LayoutRebuilder::Unregister(this); }

// Works in the vertical phase, when the widths from the horizontal one are in place. A ratio of
// zero or less is ignored, which also keeps the divisions below valid.
void AspectRatioFitter::SetLayoutVertical() {
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt || aspectRatio <= 0) return;
    Rect r = rt->GetRect();
    auto setSize = [&](RectTransform::Axis axis, float size) {
        // The enum value doubles as the vector index, so Horizontal must stay 0 and Vertical 1.
        if (!Near(rt->GetRect().Size()[static_cast<int>(axis)], size)) rt->SetSizeWithCurrentAnchors(axis, size);
    };
    switch (aspectMode) {
        case AspectMode::None:
            return;
        case AspectMode::WidthControlsHeight:
            setSize(RectTransform::Axis::Vertical, r.width / aspectRatio);
            return;
        case AspectMode::HeightControlsWidth:
            setSize(RectTransform::Axis::Horizontal, r.height * aspectRatio);
            return;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            Rect parent = rt->ParentRect();
            glm::vec2 size{parent.width, parent.height};
            // The xor turns the choice around between the two modes. For a parent of 400 by 300
            // and ratio 2, FitInParent keeps the width and gives 400 by 200, which lies inside;
            // EnvelopeParent keeps the height and gives 600 by 300, which covers it.
            bool fitWidth = (parent.height * aspectRatio < parent.width) ^ (aspectMode == AspectMode::FitInParent);
            if (fitWidth) size.y = parent.width / aspectRatio;
            else size.x = parent.height * aspectRatio;
            if (rt->AnchorMin() != glm::vec2(0) || rt->AnchorMax() != glm::vec2(1)) rt->SetAnchors({0, 0}, {1, 1});
            if (rt->AnchoredPosition() != glm::vec2(0)) rt->SetAnchoredPosition({0, 0});
            // With the anchors stretched over the parent, sizeDelta is the difference to the
            // parent's size: 400 by 200 in 400 by 300 becomes (0, -100).
            glm::vec2 sd = size - parent.Size();
            if (!Near(rt->SizeDelta().x, sd.x) || !Near(rt->SizeDelta().y, sd.y)) rt->SetSizeDelta(sd);
            return;
        }
    }
}

}  // namespace engine::ui
