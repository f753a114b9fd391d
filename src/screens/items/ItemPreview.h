#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <memory>

#include "core/BitMask.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "engine/ui/EventHandlers.h"
#include "screens/items/ItemPreviewSystem.h"

namespace engine::ui {
class RawImage;
}
namespace engine::render {
class Camera;
class RenderTexture;
}  // namespace engine::render

namespace vg {

class TweenColor;
struct VehicleInfo;
struct CostumeItemInfo;

// One vehicle or costume turning live inside a raw image: every frame the item is turned and
// rendered with a camera preset into the preview's own render texture. Dragging spins it (one
// degree per pixel, coasting after release); otherwise it turns 30 degrees a second.
//
// The lent preview object is kept while the preview shows it and goes back to its pool when the
// preview is hidden, so a vehicle's display copy is built once per `Show`, not every frame.
class ItemPreview : public engine::Component,
                    public engine::ui::IBeginDragHandler,
                    public engine::ui::IDragHandler,
                    public engine::ui::IEndDragHandler {
public:
    static void Describe(engine::Fields<ItemPreview>& f);

    engine::Ref<engine::ui::RawImage> image;
    bool interactable = true;
    ItemPreviewSystem::ItemCamera cam;
    float rotation = 0;
    glm::vec2 dragBegin{0};
    bool dragging = false;
    float dragVel = 0;
    float dragVelVel = 0;

    void Show(const VehicleInfo& vehicle);
    void Show(const CostumeItemInfo& costume);
    // Lends `kind`/`index` from the scene's preview system while shown.
    void Show(ItemPreviewSystem::ItemType kind, int index, glm::vec3 offset);
    // Makes the render texture fit the image's on-screen size (width capped by device memory).
    void UpdateFrame();
    // Frees the render texture and gives the lent object back.
    void Release();
    const std::shared_ptr<engine::render::RenderTexture>& Target() const { return target; }
    ItemPreviewObject* Item() const { return item.Get(); }
    int FramesRendered() const { return framesRendered; }

    // The costume preset's camera height for a screen's aspect ratio.
    static float CostumeCameraHeight(float aspect);
    // The render texture's width cap for the device's memory.
    static int WidthCap();

    void OnBeginDrag(engine::ui::PointerEventData& e) override;
    void OnDrag(engine::ui::PointerEventData& e) override;
    void OnEndDrag(engine::ui::PointerEventData&) override { dragging = false; }

    // One frame's turn and render (run by Update).
    void Step(float frameTime);

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override { Release(); }
    void Update() override;

private:
    void GiveBack();
    std::function<ItemPreviewObject*()> GetItem;
    engine::Ref<ItemPreviewObject> item;
    engine::Ref<TweenColor> fadeInColor;
    std::shared_ptr<engine::render::RenderTexture> target;
    bool shown = false;
    int framesRendered = 0;
};

// A horizontal 3D carousel: its owner supplies the position as a float index and the item for an
// index; the rack spawns the items around the position at a fixed spacing, glides its camera rig
// there and scales each item by its distance from the centre.
class ItemPreviewRack : public engine::Component {
public:
    static void Describe(engine::Fields<ItemPreviewRack>& f);

    engine::Ref<engine::Transform> cameraRig;
    float itemSpacing = 0;
    float itemEdgeOffset = 0;
    float positionalElasticity = 0.15f;
    engine::AnimationCurve adjacentItemScaleCurve = engine::AnimationCurve::Linear(0, 1, 1, 0.6f);

    void Initialize(std::function<float()> onPositionRequest, std::function<engine::Transform*(int)> onItemRequest);
    void SetItemFocus(int index);
    bool IsInitialized() const { return initialized; }
    int LastIndex() const { return lastIndex; }
    // One update step (each frame, and after `Initialize` and `SetItemFocus`).
    void Step(float frameTime);

protected:
    void Update() override;

private:
    void Clear();
    std::function<float()> onPositionRequest;
    std::function<engine::Transform*(int)> onItemRequest;
    BitMask fillMask;
    float velocity = 0;
    bool initialized = false;
    engine::Ref<engine::render::Camera> cam;
    int lastIndex = -1;
};

}  // namespace vg
