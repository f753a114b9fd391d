/*
 * Collects helpers for child objects, UI content, scrolling, bounds and particles. The UI part
 * rests on one static table that maps an element's exact type to a function which puts a value
 * into it: RegisterFill writes the table, Set looks up and runs the entry, and SetActiveContent
 * also shows or hides the object. Button and toggle fills subscribe listeners, which Keep stores
 * on the element's own object. The table has no lock.
 */
#include "core/TavrelExtensions.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/SdfImage.h"
#include "engine/render/Renderer.h"

namespace vg {

namespace {

// Keeps the listeners that fills add to an element for as long as the element lives.
class FillListeners : public engine::Component {
public:
    // Fills only append here, so filling a button again adds a listener beside the earlier one.
    std::vector<engine::Subscription> subscriptions;
};

// The first fill adds the holder component, and later fills on the same object reuse it.
void Keep(engine::Component& element, engine::Subscription subscription) {
    auto* holder = element.Owner().GetComponent<FillListeners>();
    if (!holder) holder = &element.Owner().AddComponent<FillListeners>();
    holder->subscriptions.push_back(std::move(subscription));
}

// Gives null unless the stored type is exactly T: a bare lambda is not a std::function, and a
// string literal is not a std::string, so callers must wrap them first.
template <class T>
const T* As(const std::any& content) {
    return std::any_cast<T>(&content);
}

std::unordered_map<std::type_index, TavrelExtensions::FillAction> BuiltInFills() {
    std::unordered_map<std::type_index, TavrelExtensions::FillAction> table;
    table[typeid(engine::ui::Button)] = [](engine::Component& e, const std::any& content) {
        const auto* action = As<std::function<void()>>(content);
        if (!action) throw std::invalid_argument("a button is filled with an action");
        Keep(e, static_cast<engine::ui::Button&>(e).onClick.Subscribe(*action));
    };
    table[typeid(engine::ui::Toggle)] = [](engine::Component& e, const std::any& content) {
        const auto* action = As<std::function<void(bool)>>(content);
        if (!action) throw std::invalid_argument("a toggle is filled with an action taking a bool");
        Keep(e, static_cast<engine::ui::Toggle&>(e).onValueChanged.Subscribe(*action));
    };
    auto image = [](engine::Component& e, const std::any& content) {
        const auto* sprite = As<std::shared_ptr<engine::ui::Sprite>>(content);
        // Content of another type sets a null sprite, where button and toggle fills throw.
        static_cast<engine::ui::Image&>(e).SetSprite(sprite ? *sprite : nullptr);
    };
    table[typeid(engine::ui::Image)] = image;
    // Needs its own entry because the lookup uses the exact type and would not find the one for
    // Image.
    table[typeid(SdfImage)] = image;
    table[typeid(engine::ui::Text)] = [](engine::Component& e, const std::any& content) {
        // Anything but a std::string, a number for instance, empties the text.
        const auto* text = As<std::string>(content);
        static_cast<engine::ui::Text&>(e).SetText(text ? *text : std::string());
    };
    return table;
}

// Built on first use with the built-in fills already in place, so a registration made during
// static initialisation replaces a built-in and is not overwritten later.
std::unordered_map<std::type_index, TavrelExtensions::FillAction>& FillTable() {
    static std::unordered_map<std::type_index, TavrelExtensions::FillAction> table = BuiltInFills();
    return table;
}

}  // namespace

std::vector<engine::SceneObject*> TavrelExtensions::GetChildren(engine::SceneObject& object, bool includeInactive) {
    std::vector<engine::SceneObject*> out;
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        engine::SceneObject* child = object.Child(i);
        // Tests the child's own flag, so children switched on under an inactive parent are still
        // listed.
        if (includeInactive || child->ActiveSelf()) out.push_back(child);
    }
    return out;
}

std::vector<engine::Transform*> TavrelExtensions::GetChildren(engine::Transform& transform, bool includeInactive) {
    std::vector<engine::Transform*> out;
    for (engine::SceneObject* child : GetChildren(transform.Owner(), includeInactive)) {
        out.push_back(&child->GetTransform());
    }
    return out;
}

// An index outside the range, such as -1, switches all the objects off. Null entries are skipped.
void TavrelExtensions::EnableOnly(std::span<engine::SceneObject* const> objects, int index) {
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]) objects[i]->SetActive(static_cast<int>(i) == index);
    }
}

void TavrelExtensions::EnableOnly(std::span<engine::SceneObject* const> objects, std::string_view name) {
    for (engine::SceneObject* o : objects) {
        // Objects that share the name are all switched on.
        if (o) o->SetActive(o->Name() == name);
    }
}

void TavrelExtensions::EnableOnlyChild(engine::SceneObject& parent, std::string_view name) {
    // Inactive children must be included, or a hidden child could never be switched on.
    auto children = GetChildren(parent, true);
    EnableOnly(children, name);
}

void TavrelExtensions::RegisterFill(std::type_index type, FillAction action) {
    FillTable()[type] = std::move(action);
}

bool TavrelExtensions::HasFill(std::type_index type) { return FillTable().contains(type); }

// typeid on the reference gives the element's runtime type, and base classes are not tried. False
// means no entry exists; a button or toggle given the wrong content throws std::invalid_argument
// instead.
bool TavrelExtensions::Set(engine::Component& element, const std::any& content) {
    auto it = FillTable().find(typeid(element));
    if (it == FillTable().end()) return false;
    it->second(element, content);
    return true;
}

void TavrelExtensions::SetActiveContent(engine::Component& element, const std::any& content) {
    // Empty content only hides the object and leaves its old content in place. Otherwise the
    // object is activated before it is filled.
    element.Owner().SetActive(content.has_value());
    if (content.has_value()) Set(element, content);
}

glm::vec2 TavrelExtensions::GetContentScrollPositionTarget(const engine::RectTransform& viewport,
                                                           const engine::RectTransform& content, bool horizontal,
                                                           bool vertical, const glm::vec3& worldPosition) {
    engine::Rect v = viewport.GetRect();
    engine::Rect c = content.GetRect();
    glm::vec3 p = content.InverseTransformPoint(worldPosition);
    glm::vec3 current = content.LocalPosition();
    // An axis that is not asked for keeps its current position.
    glm::vec2 target{current.x, current.y};
    if (horizontal) {
        // Half the overhang is the furthest the content may shift either way. Content 1000 wide in
        // a viewport of 400 gives 300, so a point at 450 is clamped from -450 to -300. Content
        // that fits gives 0 and does not follow the point.
        float a = std::max((c.width - v.width) / 2, 0.0f);
        target.x = std::clamp(-p.x, -a, a) + v.x / 2;
    }
    if (vertical) {
        float b = std::max((c.height - v.height) / 2, 0.0f);
        target.y = std::clamp(-p.y, -b, b) + v.y / 2;
    }
    return target;
}

void TavrelExtensions::CenterOn(const engine::RectTransform& viewport, engine::RectTransform& content, bool horizontal,
                                bool vertical, const glm::vec3& worldPosition) {
    glm::vec2 target = GetContentScrollPositionTarget(viewport, content, horizontal, vertical, worldPosition);
    // Sets z to 0, whatever it was before.
    content.SetLocalPosition({target.x, target.y, 0});
}

engine::render::Bounds TavrelExtensions::GetRendererBounds(engine::SceneObject& object) {
    // Starts empty so that the first renderer's box begins the union; a default box would be
    // merged into the result. That default is returned only when no renderer counts.
    std::optional<engine::render::Bounds> box;
    for (engine::render::Renderer* r : object.GetComponentsInChildren<engine::render::Renderer>(false)) {
        if (r->Owner().GetComponent<engine::render::ParticleSystem>()) continue;
        if (box) {
            box->Encapsulate(r->WorldBounds());
        } else {
            box = r->WorldBounds();
        }
    }
    return box.value_or(engine::render::Bounds{});
}

void TavrelExtensions::SetVelocity(engine::render::ParticleSystem& particles, const glm::vec3& velocity) {
    // Makes the velocity a world direction, independent of how the emitter is turned.
    particles.velocityOverLifetimeSpace = engine::render::SimulationSpace::World;
    particles.velocityOverLifetime = velocity;
    particles.velocityOverLifetimeEnabled = true;
}

// Returns -1 for an empty collection, so check before indexing. A single item is returned without
// drawing a random number, and larger counts rely on Range leaving out its upper bound.
int TavrelExtensions::RandomIndex(size_t count) {
    if (count == 0) return -1;
    if (count == 1) return 0;
    return engine::Random::Range(0, static_cast<int>(count));
}

}  // namespace vg
