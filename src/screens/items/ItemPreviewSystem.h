#pragma once

// Items shown as pictures: the capture rig that renders catalogue items into icons (cached in
// memory and as PNG files per app version), the pooled 3D preview objects it lends to live
// previews and carousels, the turntables that spin them, the live preview and the preview rack.
//
// - Costume dressing: `CostumePreviewObject::Skin` dresses a copy of the driver's rider with the
//   costume's meshes (`CostumeItemInfo::ApplyCostume`), not through the Costume component.
// - Purchase packs: `PackPreviewObject::Skin` takes the pack's product ids; the shop's pack tab
//   (PackShopUI) calls it.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/FileCache.h"
#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine::render {
class Camera;
class Material;
class RenderTexture;
class Texture2D;
}  // namespace engine::render
namespace engine::ui {
struct Sprite;
}

namespace vg {

class ItemPreviewObject;

class ItemPreviewSystem : public engine::Component {
public:
    static void Describe(engine::Fields<ItemPreviewSystem>& f);

    // A costume's kind is its driver index; the enumerator name is part of the icon file name.
    enum class ItemType : int { MaleCostume = 0, FemaleCostume = 1, Vehicle = 2 };
    static const char* ItemTypeName(ItemType type);
    // The icon kind of a costume worn by that driver.
    static ItemType CostumeType(int driver) { return driver != 0 ? ItemType::FemaleCostume : ItemType::MaleCostume; }

    // A fixed view instead of the fitted one (live previews).
    struct ItemCamera {
        glm::vec3 offset{0};
        glm::vec3 targetOffset{0};
        int heightMod = 1;  // recorded by the live preview; the rig does not read them
        int widthMod = 1;
        float frustum = 45;  // vertical field of view, degrees
        int lightsNum = 1;
    };

    // Preview objects of one kind: made on demand from the template, free while inactive.
    class ItemPool {
    public:
        std::vector<engine::Ref<ItemPreviewObject>> pool;
        engine::Ref<ItemPreviewObject> prefab;
        ItemType kind = ItemType::Vehicle;
        engine::Ref<ItemPreviewSystem> system;

        ItemPreviewObject* Get();
        void Release(ItemPreviewObject& obj);
    };

    static inline engine::Ref<ItemPreviewSystem> instance;
    static constexpr int ITEM_TEX_SIZE = 128;
    static constexpr int ITEM_TEX_SIZE_LOW_MEM = 64;
    // Memory-cache limit by device memory, fixed for the process once asked.
    static int MAX_CACHED_SPRITES();
    // Forgets the computed limit (tests that change the device's memory).
    static void ResetMaxCachedSprites() { maxCachedSprites = -1; }

    float renderEdgeWidth = 0.2f;  // world units around the item when the camera is fitted
    float cameraZ = 8;             // capture camera distance along its local z

    // The item's icon: memory cache, else disk cache, else rendered and stored.
    std::shared_ptr<engine::ui::Sprite> CreateItemSprite(ItemType type, int index, int renderSize,
                                                         std::shared_ptr<engine::render::Material> mat = nullptr);
    // Memory cache only.
    std::shared_ptr<engine::ui::Sprite> TryGetSprite(ItemType type, int index, int renderSize) const;
    // Lends a pooled object, active, dressed as `skinIndex` when it is 0 or more.
    ItemPreviewObject* GetPreviewObject(ItemType type, int skinIndex,
                                        std::shared_ptr<engine::render::Material> overrideMaterial = nullptr);

    // Renders any object with the fitted camera; an object carrying an ItemPreviewObject goes back
    // to its pool afterwards.
    std::shared_ptr<engine::ui::Sprite> CreateItemSprite(engine::SceneObject& obj, float xOffset, float yOffset,
                                                         int renderSize);
    std::shared_ptr<engine::ui::Sprite> CreateItemSprite(ItemPreviewObject& item, int renderSize);
    std::shared_ptr<engine::render::Texture2D> CreateItemTexture(engine::SceneObject& obj, float xOffset,
                                                                 float yOffset, int renderSize);
    // Sets the rig up for `obj` with the preset (or the fitted camera without one) and renders into
    // `rt`. With `release` false a lent preview object stays lent (live previews keep theirs).
    void RenderToRenderTexture(engine::SceneObject& obj, const ItemCamera* cam,
                               const std::shared_ptr<engine::render::RenderTexture>& rt, float xOffset, float yOffset,
                               bool release = true);
    // Renders a rig that is already set up.
    void RenderToRenderTexture(engine::SceneObject& obj, const std::shared_ptr<engine::render::RenderTexture>& rt,
                               bool release = true);
    void ConfigureCaptureRig(engine::SceneObject& obj, const ItemCamera* cam, float xOffset, float yOffset);
    void GetTemporaryRenderTexture(int size);
    void GetTemporaryRenderTexture(int width, int height);

    // "<kind>_<index>_<size>.png": the icon file's name and the memory-cache key.
    static std::string GenerateFilename(ItemType type, int index, int renderSize);
    // Empties the memory cache; the disk cache stays.
    void OnLowMemory();

    // Inspection for tests, tools and benchmarks.
    int RenderCount() const { return renderCount; }
    size_t CachedSpriteCount() const { return images.size(); }
    const FileCache* DiskCache() const { return imagecache ? &*imagecache : nullptr; }
    engine::render::Camera* CaptureCamera() const { return camera.Get(); }
    const std::shared_ptr<engine::render::RenderTexture>& IconTexture() const { return rTexture; }
    ItemPool* Pool(ItemType type);

    static void Setup(ItemPreviewSystem& system);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void SetupOnce();
    std::shared_ptr<engine::ui::Sprite> LoadFromDisk(const std::string& key, int pixels);
    void StoreOnDisk(const std::string& key, const engine::render::Texture2D& texture);
    void SwitchMainLight(bool on);

    static inline int maxCachedSprites = -1;

    std::map<ItemType, ItemPool> itemPreviewPool;
    engine::Ref<engine::Transform> spawnPoint;
    engine::Ref<engine::render::Camera> camera;
    engine::Ref<engine::SceneObject> lightingRig;
    std::vector<engine::Ref<engine::SceneObject>> lightingRigLights;
    bool setup = false;
    std::shared_ptr<engine::render::RenderTexture> rTexture;
    int lastRTwidth = 0, lastRThieght = 0;
    std::optional<FileCache> imagecache;
    std::map<std::string, std::shared_ptr<engine::ui::Sprite>> images;
    std::vector<std::string> imagesOrder;
    engine::Subscription lowMemory;
    int renderCount = 0;
};

}  // namespace vg
