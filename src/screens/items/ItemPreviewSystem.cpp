/*
 * Produces square icons of catalogue items and lends out the 3D objects that are photographed for
 * them. An icon request tries the sprite map, then the PNG on disk; failing both, it borrows a
 * pooled object, poses it before the capture camera, renders into a render texture that is reused
 * between icons and copies the pixels into a texture of their own. The camera, its lights and that
 * render texture are shared, so one capture has to finish before the next begins. Posing and
 * rendering are a pair: posing turns the scene's main light off and the camera on, and rendering
 * puts both back. The pools, camera and lights exist only after SetupOnce has run, so the methods
 * that capture or lend call it first.
 */
#include "screens/items/ItemPreviewSystem.h"

#include <algorithm>
#include <cmath>

#include "core/Global.h"
#include "core/TavrelExtensions.h"
#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/io/Stream.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Sprite.h"
#include "run/GameManager.h"
#include "screens/items/ItemPreviewObject.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ItemPreviewSystem, "ItemPreviewSystem");

namespace {
constexpr size_t kReadChunk = 16 * 1024;

// A sprite over the whole texture.
std::shared_ptr<engine::ui::Sprite> WholeSprite(std::shared_ptr<engine::render::Texture2D> texture,
                                                glm::vec2 pivot) {
    int w = texture->Width(), h = texture->Height();
    return engine::ui::Sprite::Create(engine::ui::ToUiTexture(std::move(texture)),
                                      engine::Rect{0, 0, float(w), float(h)}, pivot);
}

// A request of exactly the standard size renders at the low-memory size on small devices.
int RenderPixels(int renderSize) {
    int memory = Global::SystemMemorySize();
    // With a memory size of 512, a request for 128 yields 64 pixels while a request for 256 stays
    // 256. A reported memory of 0 counts as unknown and leaves the size alone.
    if (renderSize == ItemPreviewSystem::ITEM_TEX_SIZE && memory > 0 && memory <= 512)
        return ItemPreviewSystem::ITEM_TEX_SIZE_LOW_MEM;
    return renderSize;
}
}  // namespace

void ItemPreviewSystem::Describe(engine::Fields<ItemPreviewSystem>& f) {
    f.Field("renderEdgeWidth", &ItemPreviewSystem::renderEdgeWidth);
    f.Field("cameraZ", &ItemPreviewSystem::cameraZ);
}

const char* ItemPreviewSystem::ItemTypeName(ItemType type) {
    switch (type) {
        case ItemType::MaleCostume: return "MaleCostume";
        case ItemType::FemaleCostume: return "FemaleCostume";
        case ItemType::Vehicle: return "Vehicle";
    }
    return "Unknown";
}

// The size in the name is the requested one, not the rendered one: on a small device
// "Vehicle_3_128.png" holds a 64-pixel picture. Whoever reads the file back must therefore compare
// it with RenderPixels(renderSize).
std::string ItemPreviewSystem::GenerateFilename(ItemType type, int index, int renderSize) {
    return std::string(ItemTypeName(type)) + "_" + std::to_string(index) + "_" + std::to_string(renderSize) + ".png";
}

int ItemPreviewSystem::MAX_CACHED_SPRITES() {
    // A negative value means not worked out yet. Each band includes its upper bound, so 1024 gives
    // 30 and 1025 gives 40; a reported memory of 0 lands in the lowest band and gives 20.
    if (maxCachedSprites < 0) {
        int memory = Global::SystemMemorySize();
        if (memory <= 512) maxCachedSprites = 20;
        else if (memory <= 1024) maxCachedSprites = 30;
        else if (memory <= 2048) maxCachedSprites = 40;
        else maxCachedSprites = 80;
    }
    return maxCachedSprites;
}

// ---- set-up ----

void ItemPreviewSystem::Awake() { SetupOnce(); }

void ItemPreviewSystem::Setup(ItemPreviewSystem& system) { system.SetupOnce(); }

void ItemPreviewSystem::SetupOnce() {
    // Awake and the public calls both come through here, so the system also works when it is used
    // before its own Awake; the flag makes the later calls free.
    if (setup) return;
    imagecache.emplace("itemPreviews", engine::Device::AppVersion());
    images.clear();
    imagesOrder.clear();

    camera = Owner().GetComponentInChildren<engine::render::Camera>(true);
    // The camera stays disabled between captures and draws only through the explicit Render call.
    if (auto* c = camera.Get()) c->SetEnabled(false);
    if (auto* p = Owner().Find("RenderPosition")) spawnPoint = &p->GetTransform();

    std::vector<ItemPreviewObject*> templates = Owner().GetComponentsInChildren<ItemPreviewObject>(true);
    engine::SceneObject* poolRoot = Owner().Find("Pool");
    size_t kinds = poolRoot ? poolRoot->ChildCount() : 0;
    // Templates are matched to kinds by position alone: the first one found serves MaleCostume,
    // the second FemaleCostume, the third Vehicle. Reordering them in the scene swaps the kinds.
    // The smallest count wins, so two children under "Pool" with three templates set up just the
    // two costume kinds.
    for (size_t i = 0; i < kinds && i < templates.size() && i < 3; ++i) {
        // Lent objects keep a raw pointer to their ItemPool. Map nodes do not move when others are
        // added, so the pointer holds; a container that relocates its elements would break it.
        ItemPool& pool = itemPreviewPool[static_cast<ItemType>(i)];
        pool.prefab = templates[i];
        pool.kind = static_cast<ItemType>(i);
        pool.system = this;
        templates[i]->Owner().SetActive(false);
    }

    if (auto* rig = Owner().Find("LightingRig")) {
        lightingRig = rig;
        lightingRigLights.clear();
        // Child order matters here, because ConfigureCaptureRig picks the lights to switch on from
        // the end of this list.
        for (size_t i = 0; i < rig->ChildCount(); ++i) lightingRigLights.emplace_back(rig->Child(i));
        rig->SetActive(false);
    }
    lowMemory = engine::Engine::onLowMemory.Subscribe([this] { OnLowMemory(); });
    instance = this;
    setup = true;
}

void ItemPreviewSystem::OnDestroy() {
    // The subscribed callback captures this, so the subscription is given up before the component
    // goes away.
    lowMemory = {};
    // Another system may have registered itself since, and its registration has to survive this
    // one's end.
    if (instance.Get() == this) instance = nullptr;
}

ItemPreviewSystem::ItemPool* ItemPreviewSystem::Pool(ItemType type) {
    auto it = itemPreviewPool.find(type);
    // A kind whose template has been destroyed is reported just like one that was never set up, so
    // callers need a single null check.
    return it == itemPreviewPool.end() || !it->second.prefab ? nullptr : &it->second;
}

// ---- pools ----

ItemPreviewObject* ItemPreviewSystem::ItemPool::Get() {
    ItemPreviewObject* tmpl = prefab.Get();
    if (!tmpl) return nullptr;
    ItemPreviewObject* found = nullptr;
    // References to destroyed objects read as null. They are dropped first because the search
    // below dereferences each entry without a check.
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const auto& r) { return !r.Get(); }), pool.end());
    // There is no separate free list: an inactive object is a free one. Deactivating a lent object
    // from elsewhere therefore offers it to the next caller, even while somebody still holds it.
    for (auto& r : pool)
        if (!r->Owner().ActiveSelf()) {
            found = r.Get();
            break;
        }
    if (!found) {
        // The copy is placed beside its template, the same parent that Release returns it to.
        engine::SceneObject* copy = engine::Instantiate(tmpl->Owner(), tmpl->Owner().Parent());
        if (!copy) return nullptr;
        found = copy->GetComponent<ItemPreviewObject>();
        if (!found) {
            // A copy that lacks the component could never be lent or found again, so it is removed
            // at once instead of staying in the scene.
            engine::SceneObject::DestroyImmediate(copy);
            return nullptr;
        }
        // The back pointer is set before Initialize, so the object already knows its pool when
        // that runs.
        found->pool = this;
        found->Initialize();
        pool.emplace_back(found);
    }
    // Activation is what marks the object as taken; until then another Get would hand out the same
    // one.
    found->Owner().SetActive(true);
    return found;
}

void ItemPreviewSystem::ItemPool::Release(ItemPreviewObject& obj) {
    ItemPreviewObject* tmpl = prefab.Get();
    // A capture moves the object under the spawn point, so it has to be brought home here. If the
    // template is gone there is no home to find, and the object is only deactivated.
    if (tmpl && obj.Owner().Parent() != tmpl->Owner().Parent()) obj.Owner().SetParent(tmpl->Owner().Parent(), false);
    obj.Owner().SetActive(false);
}

ItemPreviewObject* ItemPreviewSystem::GetPreviewObject(ItemType type, int skinIndex,
                                                       std::shared_ptr<engine::render::Material> overrideMaterial) {
    SetupOnce();
    ItemPool* pool = Pool(type);
    if (!pool) {
        engine::LogError(std::string("item previews: no preview template for ") + ItemTypeName(type));
        return nullptr;
    }
    ItemPreviewObject* obj = pool->Get();
    if (!obj) return nullptr;
    obj->Owner().SetActive(true);
    // A negative index skips the dressing, and the object comes as the pool hands it out.
    if (skinIndex >= 0) obj->Skin(skinIndex);
    // Done after Skin, so that the renderers found are those of the dressed object.
    if (overrideMaterial)
        for (auto* r : obj->Owner().GetComponentsInChildren<engine::render::MeshRenderer>(false))
            r->SetSharedMaterial(overrideMaterial);
    return obj;
}

// ---- icons ----

std::shared_ptr<engine::ui::Sprite> ItemPreviewSystem::TryGetSprite(ItemType type, int index, int renderSize) const {
    // The size is part of the key, so an icon made at 128 is not found by a request for 64.
    auto it = images.find(GenerateFilename(type, index, renderSize));
    return it == images.end() ? nullptr : it->second;
}

std::shared_ptr<engine::ui::Sprite> ItemPreviewSystem::CreateItemSprite(ItemType type, int index, int renderSize,
                                                                        std::shared_ptr<engine::render::Material> mat) {
    SetupOnce();
    std::string key = GenerateFilename(type, index, renderSize);
    if (auto it = images.find(key); it != images.end()) return it->second;

    // The key carries the requested size, but the check needs the real pixel size: for a request
    // of 128 on a small device the file must measure 64.
    std::shared_ptr<engine::ui::Sprite> sprite = LoadFromDisk(key, RenderPixels(renderSize));
    if (!sprite) {
        ItemPreviewObject* obj = GetPreviewObject(type, index, std::move(mat));
        // A failure here or below stores nothing, so the next request for the same icon tries
        // again.
        if (!obj) return nullptr;
        // The capture releases the object to its pool once it has drawn, so obj must not be used
        // after this call.
        auto texture = CreateItemTexture(obj->Owner(), obj->offset.x, obj->offset.y, renderSize);
        if (!texture) return nullptr;
        sprite = WholeSprite(texture, {0.5f, 0.5f});
        StoreOnDisk(key, *texture);
    }
    // The oldest entry goes first; a cache hit does not renew an icon's place. With a limit of 20
    // and 20 icons held, one is dropped and the new one makes 20 again. Only the cache's share is
    // given up, so a screen that holds the sprite keeps it.
    while (!imagesOrder.empty() && static_cast<int>(images.size()) >= MAX_CACHED_SPRITES()) {
        images.erase(imagesOrder.front());
        imagesOrder.erase(imagesOrder.begin());
    }
    images[key] = sprite;
    // The map and the order list must name the same keys, once each. That holds because a key
    // already in the map returned early above.
    imagesOrder.push_back(key);
    return sprite;
}

std::shared_ptr<engine::ui::Sprite> ItemPreviewSystem::LoadFromDisk(const std::string& key, int pixels) {
    if (!imagecache) return nullptr;
    std::vector<uint8_t> bytes;
    // The callback answers false on a read error and true at the end of the stream, so a file that
    // breaks off with an error is not decoded from its first part.
    bool read = imagecache->Load(key, [&](engine::Stream& in) {
        uint8_t chunk[kReadChunk];
        for (;;) {
            int64_t n = in.Read(chunk, static_cast<int64_t>(sizeof chunk));
            if (n < 0) return false;
            if (n == 0) return true;
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    });
    if (!read) return nullptr;
    engine::render::Image picture;
    std::string error;
    // Decoding is not enough: a picture of another size is refused too, as it would not match what
    // a fresh render on this device gives. An empty file skips Decode, so error stays empty and
    // the warning carries no reason.
    bool good = !bytes.empty() && picture.Decode(bytes.data(), bytes.size(), error) && picture.Width() == pixels &&
                picture.Height() == pixels;
    if (!good) {
        // A cut-short or damaged icon would show for the rest of this version: render it again.
        engine::LogWarning("item previews: damaged icon " + key + (error.empty() ? "" : ": " + error) +
                           ", rendering it again");
        engine::Files::Delete(imagecache->GetPath() + "/" + key);
        return nullptr;
    }
    auto texture = std::make_shared<engine::render::Texture2D>(std::move(picture), false);
    texture->name = key;
    return WholeSprite(texture, {0.5f, 0.5f});
}

void ItemPreviewSystem::StoreOnDisk(const std::string& key, const engine::render::Texture2D& texture) {
    // A failure to store is silent, since the caller already has its sprite; the cost is another
    // render once the icon has left memory.
    if (!imagecache || texture.Width() == 0) return;
    std::vector<uint8_t> png = texture.Level(0).EncodePng();
    if (png.empty()) return;
    // Written under a temporary name and renamed, so an interrupted write never leaves a
    // half icon under the real name.
    std::string temp = key + ".part";
    // Stays false if the callback is not run at all, so a file that could not be opened counts as
    // a failed write.
    bool written = false;
    imagecache->Store(temp, [&](engine::Stream& out) { written = out.Write(png.data(), int64_t(png.size())); });
    std::string folder = imagecache->GetPath() + "/";
    // The move is attempted only after a full write, and either failure removes the temporary
    // file.
    if (!written || !engine::Files::Move(folder + temp, folder + key)) engine::Files::Delete(folder + temp);
}

// Each call renders anew: an arbitrary object has no key, so neither cache takes part.
std::shared_ptr<engine::ui::Sprite> ItemPreviewSystem::CreateItemSprite(engine::SceneObject& obj, float xOffset,
                                                                        float yOffset, int renderSize) {
    auto texture = CreateItemTexture(obj, xOffset, yOffset, renderSize);
    return texture ? WholeSprite(texture, {0.5f, 0.5f}) : nullptr;
}

std::shared_ptr<engine::ui::Sprite> ItemPreviewSystem::CreateItemSprite(ItemPreviewObject& item, int renderSize) {
    return CreateItemSprite(item.Owner(), item.offset.x, item.offset.y, renderSize);
}

std::shared_ptr<engine::render::Texture2D> ItemPreviewSystem::CreateItemTexture(engine::SceneObject& obj,
                                                                                float xOffset, float yOffset,
                                                                                int renderSize) {
    SetupOnce();
    // Checked before the rig is touched, so a refused request leaves the lights and the object's
    // parent as they were.
    if (renderSize <= 0 || !camera) return nullptr;
    // No preset is passed, which selects the camera fitted to the object's bounds.
    ConfigureCaptureRig(obj, nullptr, xOffset, yOffset);
    GetTemporaryRenderTexture(RenderPixels(renderSize));
    RenderToRenderTexture(obj, rTexture);
    engine::render::Image picture;
    if (!rTexture->ReadPixels(picture) || picture.Width() != rTexture->Width()) {
        // Nothing draws (the null renderer): a clear picture of the right size.
        picture = engine::render::Image(rTexture->Width(), rTexture->Height(), engine::Color::Clear());
    }
    // The camera lets go of the shared target, so that a later change of size can free it.
    if (auto* c = camera.Get()) c->targetTexture = nullptr;
    auto texture = std::make_shared<engine::render::Texture2D>(std::move(picture), false);
    texture->Apply();
    return texture;
}

void ItemPreviewSystem::GetTemporaryRenderTexture(int size) { GetTemporaryRenderTexture(size, size); }

void ItemPreviewSystem::GetTemporaryRenderTexture(int width, int height) {
    // One target is kept, and a run of icons of equal size reuses it. Another size replaces it,
    // though a holder of the old pointer keeps the old one alive.
    if (rTexture && lastRTwidth == width && lastRThieght == height) return;
    rTexture = std::make_shared<engine::render::RenderTexture>(width, height, 16);
    lastRTwidth = width;
    lastRThieght = height;
}

void ItemPreviewSystem::SwitchMainLight(bool on) {
    GameManager* manager = GameManager::instance.Get();
    if (!manager) return;
    if (engine::SceneObject* light = manager->mainLight.Get()) light->SetActive(on);
}

void ItemPreviewSystem::ConfigureCaptureRig(engine::SceneObject& obj, const ItemCamera* cam, float xOffset,
                                            float yOffset) {
    SetupOnce();
    engine::render::Camera* c = camera.Get();
    engine::Transform* spawn = spawnPoint.Get();
    if (!c) return;
    // Keeps the scene's own light out of the picture. It comes back at the end of
    // RenderToRenderTexture, so a caller that sets up the rig itself must follow with a render.
    SwitchMainLight(false);
    if (spawn) obj.GetTransform().SetParent(spawn, true);
    obj.GetTransform().SetLocalPosition(spawn ? glm::vec3(0) : obj.GetTransform().LocalPosition());
    engine::Transform& camXf = c->GetTransform();
    // Starts each capture from the same place; otherwise a preset's offset, which is added to the
    // current position, would pile up from one frame to the next.
    camXf.SetLocalPosition(glm::vec3(0));

    // Measured after the move to the spawn point, because the aim and the camera height below rest
    // on where the object now stands.
    engine::render::Bounds bounds = TavrelExtensions::GetRendererBounds(obj);
    glm::vec3 centre = bounds.center, ex = bounds.extents;
    if (cam) {
        c->fieldOfView = cam->frustum;
        camXf.SetPosition(camXf.Position() + cam->offset);
        // Only the height comes from the bounds; sideways and in depth the aim is the object's
        // origin. With the origin at height 1 and the centre at 1.8, the camera looks at 1 + 0.8 =
        // 1.8, plus the preset's offset.
        camXf.LookAt(obj.GetTransform().Position() + glm::vec3(0, centre.y - obj.GetTransform().Position().y, 0) +
                     cam->targetOffset);
    } else {
        // Half the larger of width and height plus the margin has to fit at the distance cameraZ.
        // Extents of 1 and 0.6 with the default margin 0.2 give 1.2, and 2 * atan(1.2 / 8) is
        // about 17 degrees. Depth is not considered, so a very deep item comes nearer to the
        // edges.
        float half = std::max(2 * ex.x, 2 * ex.y) * 0.5f + renderEdgeWidth;
        c->fieldOfView = 2 * std::atan(half / cameraZ) * 57.29578f;
        // The centre's height in the camera parent's space (the rig may stand anywhere).
        engine::Transform* parent = camXf.Parent();
        float localCentreY = parent ? parent->InverseTransformPoint(centre).y : centre.y;
        camXf.SetLocalPosition({xOffset, localCentreY + yOffset, cameraZ});
        // Aims a little off the centre: for extents of 1 and 0.6 the point lies 0.2 along x and
        // 0.06 below the middle.
        camXf.LookAt({centre.x + 0.2f * ex.x, centre.y - 0.1f * ex.y, centre.z});
    }
    // Walked from the last light: a fitted render lights the last alone, a preset its last few.
    int lit = cam ? cam->lightsNum : 1;
    // With three lights and lit = 1, index 2 goes on and 1 and 0 go off. The count j advances over
    // destroyed lights as well, so a missing one uses up a place.
    for (int j = 0, i = int(lightingRigLights.size()) - 1; i >= 0; --i, ++j)
        if (engine::SceneObject* light = lightingRigLights[size_t(i)].Get()) light->SetActive(j < lit);
    c->SetEnabled(true);
}

void ItemPreviewSystem::RenderToRenderTexture(engine::SceneObject& obj, const ItemCamera* cam,
                                              const std::shared_ptr<engine::render::RenderTexture>& rt,
                                              float xOffset, float yOffset, bool release) {
    ConfigureCaptureRig(obj, cam, xOffset, yOffset);
    RenderToRenderTexture(obj, rt, release);
}

void ItemPreviewSystem::RenderToRenderTexture(engine::SceneObject& obj,
                                              const std::shared_ptr<engine::render::RenderTexture>& rt, bool release) {
    engine::render::Camera* c = camera.Get();
    if (!c || !rt) return;
    c->targetTexture = rt;
    // The previous target comes back afterwards: the UI keeps drawing to the screen.
    auto previous = engine::render::RenderTexture::SetActive(rt);
    // The lights chosen during set-up only shine while their parent is active, which is just for
    // this one draw.
    if (auto* rig = lightingRig.Get()) rig->SetActive(true);
    c->Render();
    ++renderCount;
    c->SetEnabled(false);
    if (auto* rig = lightingRig.Get()) rig->SetActive(false);
    engine::render::RenderTexture::SetActive(previous);
    // The object is returned after the draw, since releasing deactivates it and it would be
    // missing from the picture. Objects without the component stay under the spawn point.
    if (release)
        if (auto* item = obj.GetComponent<ItemPreviewObject>()) item->Release();
    SwitchMainLight(true);
}

void ItemPreviewSystem::OnLowMemory() {
    // Sprites still shown elsewhere survive through their own shared pointers. The cache is
    // emptied before the unload call, so that its references no longer keep assets in use.
    images.clear();
    imagesOrder.clear();
    engine::Resources::UnloadUnusedAssets();
}

}  // namespace vg
