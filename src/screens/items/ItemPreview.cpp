/*
 * Shows catalogue items as live 3D pictures, either one item turning in an image or a row of them
 * in front of a gliding camera. For the single picture, `Show` only records what to borrow and
 * `UpdateFrame` makes the texture; `Step` draws nothing until both have run. It then borrows the
 * object, which stays lent until the next `Show`, `Release` or a disable. The row asks two
 * callbacks for its position and its items, and remembers which indexes it has filled.
 */
#include "screens/items/ItemPreview.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "core/Global.h"
#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/input/Screen.h"
#include "engine/math/Maths.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "screens/items/ItemPreviewObject.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ItemPreview, "ItemPreview");
ENGINE_REGISTER_COMPONENT(ItemPreviewRack, "ItemPreviewRack");

namespace {
constexpr float kAutoTurn = 30;  // degrees per second of game time
const glm::vec3 kParking{0, -60, 0};
}

// ---- ItemPreview ----

void ItemPreview::Describe(engine::Fields<ItemPreview>& f) {
    f.Field("image", &ItemPreview::image);
    f.Field("interactable", &ItemPreview::interactable);
}

void ItemPreview::Awake() {
    if (auto* img = image.Get()) fadeInColor = img->Owner().GetComponent<TweenColor>();
    // A `Show` before the wake keeps its offsets.
    cam.frustum = 35;
    cam.lightsNum = 3;
}

// The camera sinks as the screen gets wider: 2.25 up to an aspect of 1.333, falling to 2.0 at
// 2.333 and beyond. An aspect of 1.833 gives 2.25 - 0.25 * 0.5 = 2.125.
float ItemPreview::CostumeCameraHeight(float aspect) {
    return 2.25f - 0.25f * std::max(0.0f, std::min(aspect, 2.333f) - 1.333f);
}

int ItemPreview::WidthCap() {
    int memory = Global::SystemMemorySize();
    if (memory <= 512) return 512;
    if (memory <= 1024) return 1024;
    return 2048;
}

void ItemPreview::Show(const VehicleInfo& vehicle) {
    Show(ItemPreviewSystem::ItemType::Vehicle, vehicle.index, {0, 3, -12});
}

void ItemPreview::Show(const CostumeItemInfo& costume) {
    float aspect = engine::Screen::Height() > 0 ? float(engine::Screen::Width()) / float(engine::Screen::Height()) : 1;
    Show(ItemPreviewSystem::CostumeType(costume.driver), costume.index, {0, CostumeCameraHeight(aspect), -6});
}

void ItemPreview::Show(ItemPreviewSystem::ItemType kind, int index, glm::vec3 offset) {
    Owner().SetActive(true);
    // `Step` keeps drawing whatever `item` holds, so the old object has to go back before the new
    // one can be borrowed.
    GiveBack();
    cam.offset = offset;
    cam.targetOffset = glm::vec3(0);
    // Borrowing waits until `Step` needs the object. The system is looked up at each call, so
    // while there is none this gives null and the next step tries again.
    GetItem = [kind, index]() -> ItemPreviewObject* {
        ItemPreviewSystem* system = ItemPreviewSystem::instance.Get();
        return system ? system->GetPreviewObject(kind, index) : nullptr;
    };
    shown = false;
}

void ItemPreview::UpdateFrame() {
    engine::ui::RawImage* img = image.Get();
    if (!img) return;
    auto* rect = dynamic_cast<engine::RectTransform*>(&img->GetTransform());
    glm::vec2 size{256, 256};
    if (rect) {
        auto corners = rect->GetWorldCorners();
        size = glm::vec2(corners[2] - corners[0]);
    }
    size = glm::abs(size);
    float cap = float(WidthCap());
    if (size.x > cap) {
        // Height is scaled first because the ratio needs the uncapped width: 1024 by 600 under a
        // cap of 512 becomes 512 by 300.
        size.y *= cap / size.x;
        size.x = cap;
    }
    int w = std::max(1, int(size.x)), h = std::max(1, int(size.y));
    cam.widthMod = w;
    cam.heightMod = h;
    // The previous texture goes when a new size is made.
    target = std::make_shared<engine::render::RenderTexture>(w, h, 16);
}

void ItemPreview::Release() {
    GiveBack();
    target.reset();
    if (auto* img = image.Get()) img->SetTexture({});
}

void ItemPreview::GiveBack() {
    if (ItemPreviewObject* lent = item.Get()) lent->Release();
    item = nullptr;
}

// `GetItem` and the texture survive, so a step after re-enabling borrows the same item again;
// `shown` stays too, so a fade already played is not repeated.
void ItemPreview::OnDisable() { GiveBack(); }

void ItemPreview::OnBeginDrag(engine::ui::PointerEventData& e) {
    if (!interactable) return;
    dragging = true;
    dragBegin = e.position;
}

void ItemPreview::OnDrag(engine::ui::PointerEventData& e) {
    if (!interactable) return;
    dragVel = dragBegin.x - e.position.x;
    rotation += dragVel;
    dragVelVel = 0;
    dragBegin = e.position;
}

void ItemPreview::Update() { Step(engine::Time::deltaTime); }

void ItemPreview::Step(float frameTime) {
    if (!target || !GetItem) return;
    if (!item.Get()) item = GetItem();
    ItemPreviewObject* obj = item.Get();
    if (!obj) return;
    engine::ui::RawImage* img = image.Get();
    if (!shown) {
        if (TweenColor* fade = fadeInColor.Get()) fade->Play();
        shown = true;
    }
    if (!dragging) {
        if (dragVel != 0) {
            rotation += dragVel;
            dragVel = engine::Maths::SmoothDamp(dragVel, 0, dragVelVel, 0.5f, frameTime);
            // Damping only creeps towards zero, so a small remainder is cut off to end the coast.
            if (std::abs(dragVel) < 0.1f) dragVel = 0;
        }
        rotation += kAutoTurn * frameTime;
    }
    if (rotation > 360) rotation -= 360;
    if (rotation < 0) rotation += 360;

    ItemPreviewSystem* system = ItemPreviewSystem::instance.Get();
    if (!system) return;
    engine::Transform& xf = obj->GetTransform();
    // The turn is applied for the render only; the object gets its own rotation back, so this
    // preview's angle does not pass to the next borrower.
    glm::quat kept = xf.Rotation();
    xf.SetRotation(glm::angleAxis(glm::radians(rotation), glm::vec3(0, 1, 0)));
    system->RenderToRenderTexture(obj->Owner(), &cam, target, 0, 0, false);
    xf.SetRotation(kept);
    // Kept lent between frames, parked out of the capture camera's view so icon renders of
    // other items never show it.
    xf.SetLocalPosition(kParking);
    ++framesRendered;
    // Swapped in after the render, so the image keeps its old texture until the new one has been
    // drawn to.
    if (img && img->Texture().handle != target) img->SetTexture(engine::ui::ToUiTexture(target));
}

// ---- ItemPreviewRack ----

void ItemPreviewRack::Describe(engine::Fields<ItemPreviewRack>& f) {
    f.Field("cameraRig", &ItemPreviewRack::cameraRig);
    f.Field("itemEdgeOffset", &ItemPreviewRack::itemEdgeOffset);
    f.Field("positionalElasticity", &ItemPreviewRack::positionalElasticity);
    f.Field("adjacentItemScaleCurve", &ItemPreviewRack::adjacentItemScaleCurve);
}

void ItemPreviewRack::Clear() {
    engine::SceneObject& self = Owner();
    // Counting down keeps the indexes still to visit valid if a release moves the child out of the
    // rack.
    for (size_t i = self.ChildCount(); i-- > 0;)
        if (auto* item = self.Child(i)->GetComponent<ItemPreviewObject>()) item->Release();
    fillMask = BitMask{};
    lastIndex = -1;
}

void ItemPreviewRack::Initialize(std::function<float()> position, std::function<engine::Transform*(int)> itemFor) {
    if (initialized) Clear();
    onPositionRequest = std::move(position);
    onItemRequest = std::move(itemFor);
    engine::Transform* rig = cameraRig.Get();
    cam = rig ? rig->Object().GetComponentInChildren<engine::render::Camera>(true) : nullptr;
    initialized = true;
    itemSpacing = 0;
    if (engine::render::Camera* c = cam.Get(); c && rig) {
        // Measures the visible width at world z 0, taking the camera to stand at the rig's z: a
        // rig at -8 looks 8 ahead. With a width of 10 and an edge offset of 2, the spacing is (2 +
        // 10) * 0.5 = 6.
        float depth = -rig->Position().z;
        glm::vec3 left = c->ViewportToWorldPoint({0, 0.5f, depth});
        glm::vec3 right = c->ViewportToWorldPoint({1, 0.5f, depth});
        itemSpacing = (itemEdgeOffset + (right.x - left.x)) * 0.5f;
    }
    Step(0);
}

// Jumps without gliding. The next timed step heads for the position callback's answer again, so
// that should already match `index` or the rig moves off.
void ItemPreviewRack::SetItemFocus(int index) {
    if (engine::Transform* rig = cameraRig.Get()) {
        glm::vec3 p = rig->Position();
        p.x = GetTransform().Position().x + itemSpacing * float(index);
        rig->SetPosition(p);
    }
    velocity = 0;
    Step(0);
}

void ItemPreviewRack::Update() { Step(engine::Time::deltaTime); }

void ItemPreviewRack::Step(float frameTime) {
    if (!initialized || !onPositionRequest) return;
    float p = onPositionRequest();
    engine::Transform* rig = cameraRig.Get();
    if (rig) {
        glm::vec3 pos = rig->Position();
        if (frameTime > 0)
            pos.x = engine::Maths::SmoothDamp(pos.x, p * itemSpacing, velocity, positionalElasticity, frameTime);
        rig->SetPosition(pos);
    }
    int index = engine::Maths::RoundToInt(p);
    // Items are asked for only when the rounded position changes: 3.4 rounds to 3 and asks for 2,
    // 3 and 4. There is no upper limit here, so the callback has to answer null past its last
    // item. Such an index stays unmarked and can be asked for again.
    if (index != lastIndex && onItemRequest) {
        for (int i = std::max(index - 1, 0); i <= index + 1; ++i) {
            if (fillMask.Has(i)) continue;
            engine::Transform* item = onItemRequest(i);
            if (!item) continue;
            item->SetParent(&GetTransform(), false);
            item->SetLocalPosition({itemSpacing * float(i), 0, 0});
            fillMask.Set(i, true);
        }
        lastIndex = index;
    }
    // Without a camera the spacing is 0, and the distance below would be divided by it.
    if (itemSpacing <= 0) return;
    float rigX = rig ? rig->Position().x : 0;
    engine::SceneObject& self = Owner();
    for (size_t i = 0; i < self.ChildCount(); ++i) {
        engine::Transform& child = self.Child(i)->GetTransform();
        // Distance is counted in spacings, so with the default curve an item half a spacing from
        // the rig gets scale 0.8.
        float s = adjacentItemScaleCurve.Evaluate(std::abs(rigX - child.Position().x) / itemSpacing);
        child.SetLocalScale(glm::vec3(s));
    }
}

}  // namespace vg
