/*
 * Sends bursts of sprites from one screen point to another and draws them as quads in UI meshes.
 * The static calls build an overlay canvas on first registration, find a renderer by id, turn
 * pixels into viewport fractions and hand the burst to that renderer, either at once or through a
 * routine that emits a batch per frame. LateUpdate moves the items and marks the mesh dirty;
 * OnPopulateMesh then turns their positions into rect units. A type must be registered before it
 * can be launched. Finished bursts are told by a queue of counters that arriving items run down.
 */
#include "ui/UIBlinger.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/input/Screen.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/VertexHelper.h"
#include "ui/TavrelCanvasScaler.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(UIBlinger, "UIBlinger");
ENGINE_REGISTER_COMPONENT(UIBlingRenderer, "UIBlingRenderer");

namespace {
// The square root is about 0.032, so an item counts as arrived within roughly 3% of the screen's
// width or height from its target.
constexpr float kArrived = 0.001f;  // squared viewport distance
}

void UIBlinger::Initialise() {
    // The first live instance wins, so this can be called before each registration without
    // building a second canvas.
    if (instance.Get()) return;
    auto* root = engine::SceneObject::Create("UIBlingerCanvas", nullptr, true);
    auto& canvas = root->AddComponent<engine::ui::Canvas>();
    canvas.renderMode = engine::ui::RenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = 1;
    root->AddComponent<TavrelCanvasScaler>().referenceResolution = {640, 360};
    instance = &root->AddComponent<UIBlinger>();
    engine::SceneObject::KeepAcrossLoads(root);
}

void UIBlinger::AddBlingType(const std::string& id, std::shared_ptr<engine::ui::Sprite> sprite, int maxCount,
                             const BlingParams& params) {
    Initialise();
    UIBlinger* b = instance.Get();
    // A known id keeps its first sprite and parameters; later registrations under it are ignored.
    if (!b || b->blingTypes.contains(id)) return;
    auto* o = engine::SceneObject::Create(id, &b->Owner(), true);
    auto& rect = dynamic_cast<engine::RectTransform&>(o->GetTransform());
    // Stretched over the whole canvas, so a viewport fraction times this rect's size is a canvas
    // position in OnPopulateMesh.
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({0, 0});
    rect.SetAnchoredPosition({0, 0});
    rect.SetLocalScale({1, 1, 1});
    auto& r = o->AddComponent<UIBlingRenderer>();
    r.sprite = std::move(sprite);
    r.maxCount = maxCount;
    r.blingParams = params;
    r.raycastTarget = false;
    b->blingTypes[id] = &r;
}

void UIBlinger::AddBlingType(const std::string& id, std::shared_ptr<engine::ui::Sprite> sprite, int maxCount, float size,
                             float speed, float impulseScale, float convergence, float emissionDuration,
                             engine::AnimationCurve scaleOverLifetime) {
    // The braces fill BlingParams by position, so this order must follow its field order.
    AddBlingType(id, std::move(sprite), maxCount,
                 BlingParams{size, speed, impulseScale, convergence, emissionDuration, std::move(scaleOverLifetime)});
}

UIBlingRenderer* UIBlinger::Type(const std::string& id) {
    UIBlinger* b = instance.Get();
    if (!b) return nullptr;
    auto it = b->blingTypes.find(id);
    // Uses find, not operator[], so asking for an unknown id adds no empty entry to the table.
    return it == b->blingTypes.end() ? nullptr : it->second.Get();
}

engine::RoutineHandle UIBlinger::Bling(int amount, const std::string& id, glm::vec2 screenPos, glm::vec2 screenTargetPos,
                                       std::function<void()> onComplete, const BlingParams* customBlingParams) {
    UIBlingRenderer* r = Type(id);
    if (!r) return {};  // never registered
    glm::vec2 screen{float(engine::Screen::Width()), float(engine::Screen::Height())};
    float aspect = screen.x / screen.y;
    // On a 1280 x 640 screen, pixel (320, 320) becomes (0.25, 0.5) and the aspect is 2.
    glm::vec2 from = screenPos / screen, to = screenTargetPos / screen;
    const BlingParams& params = customBlingParams ? *customBlingParams : r->blingParams;
    if (params.maxEmissionDuration > 0)
        return r->StartRoutine(r->Stream(amount, from, to, aspect, std::move(onComplete), params));
    // Here all items exist when the call returns, so there is no routine to wait for and the
    // handle is empty.
    r->Bling(amount, from, to, aspect, std::move(onComplete), params);
    return {};
}

// ---- renderer ----

float UIBlingRenderer::Item::SqrDistance() const {
    glm::vec2 d = target - _pos;
    return glm::dot(d, d);
}

float UIBlingRenderer::Item::Size() const {
    // Progress comes from squared distances, so it runs ahead of the path: halfway there a quarter
    // of the square is left and t is 0.75. A kick away from the target can make t negative. A
    // burst that starts on its target gets t = 1 instead of a division by zero.
    float t = startSqrMagnitude > 0 ? 1 - SqrDistance() / startSqrMagnitude : 1;
    return (_scaleOverLifetime ? _scaleOverLifetime->Evaluate(t) : 1) * _size;
}

engine::ui::UiTexture UIBlingRenderer::MainTexture() const { return sprite ? sprite->texture : engine::ui::UiTexture{}; }

void UIBlingRenderer::Bling(int amount, glm::vec2 viewportPos, glm::vec2 viewportTarget, float aspect,
                            std::function<void()> onComplete) {
    Bling(amount, viewportPos, viewportTarget, aspect, std::move(onComplete), blingParams);
}

void UIBlingRenderer::Bling(int amount, glm::vec2 viewportPos, glm::vec2 viewportTarget, float aspect,
                            std::function<void()> onComplete, const UIBlinger::BlingParams& params) {
    // Items hold a bare pointer to their curve, so each burst stores its own copy. The unique_ptr
    // keeps that address fixed while the vector grows.
    curves.push_back(std::make_unique<engine::AnimationCurve>(params.scaleOverLifetime));
    const engine::AnimationCurve* curve = curves.back().get();
    glm::vec2 d = viewportTarget - viewportPos;
    for (int i = 0; i < amount; ++i) {
        Item item;
        item.speed = params.speed;
        item._size = params.size;
        item.impulseScale = params.impulseScale;
        item.convergence = params.convergence;
        item._pos = viewportPos;
        item.target = viewportTarget;
        item.startSqrMagnitude = glm::dot(d, d);
        glm::vec2 kick = engine::Random::InsideUnitCircle() * params.impulseScale;
        // With aspect 2 on 1280 x 640, a kick of 0.1 across is 128 pixels, and 0.1 x 2 = 0.2
        // upward is 128 pixels as well.
        kick.y *= aspect;  // round in pixels
        item.impulse = kick;
        item._scaleOverLifetime = curve;
        activeItems.push_back(item);
    }
    if (onComplete) activeCounters.push_back({amount, std::move(onComplete)});
    SetVerticesDirty();
}

// The parameters are taken by value because the routine outlives the call, and with it perhaps the
// caller's custom parameters.
engine::Routine UIBlingRenderer::Stream(int amount, glm::vec2 viewportPos, glm::vec2 viewportTarget, float aspect,
                                        std::function<void()> onComplete, UIBlinger::BlingParams params) {
    // The floor keeps the division below finite when the frame time is zero, as in a paused game.
    float dt = std::max(engine::Time::deltaTime, 1e-4f);
    // 60 items over 0.5 s at 1/60 s per frame spread over 30 frames, 2 in each. The rate is fixed
    // from the first frame's length. At least one goes out per frame, so a small amount finishes
    // before the duration is up.
    int perFrame = std::max(1, static_cast<int>(std::nearbyint(amount / (params.maxEmissionDuration / dt))));
    for (int left = amount; left > 0;) {
        int n = std::min(perFrame, left);
        Bling(n, viewportPos, viewportTarget, aspect, onComplete, params);  // each batch counts on its own
        left -= n;
        co_await engine::NextFrame{};
    }
}

void UIBlingRenderer::LateUpdate() {
    if (activeItems.empty()) return;
    float dt = engine::Time::deltaTime;
    // Walks backward so that erasing an item does not shift one still to be visited.
    for (size_t k = activeItems.size(); k-- > 0;) {
        Item& item = activeItems[k];
        glm::vec2 p = item._pos + item.impulse * dt;
        item.progression += item.speed * dt;
        // The step is a growing share of the remaining gap: at speed 1 and 0.1 s frames it covers
        // 10%, then 20%, then 30%. Once progression reaches 1 the item lands exactly on the
        // target, so with a positive speed each item arrives.
        p += (item.target - p) * std::clamp(item.progression, 0.0f, 1.0f);
        item._pos = p;
        item.impulse *= 1 - std::clamp(item.progression * item.convergence, 0.0f, 1.0f);
        if (item.SqrDistance() < kArrived) {
            activeItems.erase(activeItems.begin() + static_cast<std::ptrdiff_t>(k));
            if (!activeCounters.empty()) {
                // Arrivals count down the oldest counter, whatever batch they came from.
                if (--activeCounters.front().count <= 0) {
                    // The counter leaves the queue before its callback runs, so a callback that
                    // starts a new burst finds the queue already in order. Items it adds go to the
                    // end of the list and first move next frame.
                    auto cb = std::move(activeCounters.front().callback);
                    activeCounters.erase(activeCounters.begin());
                    if (cb) cb();
                }
            }
        }
    }
    // Bursts can overlap, so the curves are freed only when no item is left to point at one.
    if (activeItems.empty()) curves.clear();
    SetVerticesDirty();
}

void UIBlingRenderer::OnPopulateMesh(engine::ui::VertexHelper& vh) {
    vh.Clear();
    engine::Rect r = GetRectTransform().GetRect();
    engine::ui::Color32 c = engine::ui::Color32::From(GetColor());
    for (const Item& item : activeItems) {
        // Viewport 0.5 is the rect's centre, taken as the origin: in a rect 640 wide, x = 0.75
        // gives 160.
        glm::vec2 centre{(item._pos.x - 0.5f) * r.width, (item._pos.y - 0.5f) * r.height};
        float h = item.Size() * 0.5f;
        int base = vh.CurrentVertCount();
        vh.AddVert({centre.x - h, centre.y + h, 0}, c, {0, 1});  // top left
        vh.AddVert({centre.x + h, centre.y + h, 0}, c, {1, 1});  // top right
        vh.AddVert({centre.x + h, centre.y - h, 0}, c, {1, 0});  // bottom right
        vh.AddVert({centre.x - h, centre.y - h, 0}, c, {0, 0});  // bottom left
        // Both triangles share the top left to bottom right diagonal and wind the same way.
        vh.AddTriangle(base, base + 2, base + 1);
        vh.AddTriangle(base, base + 3, base + 2);
    }
}

}  // namespace vg
