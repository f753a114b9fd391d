/*
 * Draws the frame: cameras in depth order with their overlays, then the canvases, then the
 * present. Render runs once a frame and calls DrawFrame, which CaptureScreen also uses, without
 * presenting, to read a picture back. RenderCamera picks detail levels, draws the shadow map,
 * culls the renderers and draws opaque items, sky and transparent items in that order. The draw
 * and camera lists live in Impl and are reused from frame to frame. Install picks the device, and
 * canvas handles find their layers through the current instance, which is null after Shutdown.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/render/Camera.h"
#include "engine/render/Device.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine::render {

namespace {
// The system made last. Canvas handles reach their layers through it, and find null once that
// system is gone, so they may outlive it.
RenderSystem* instance = nullptr;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct DrawItem {
    const Mesh* mesh;
    const Material* material;
    glm::mat4 model;
    float distance;
    int queue;
    int subMesh;
    bool lit;
    bool receiveShadows;
    uint32_t order;  // submission order, the last tie-break (sorting must not allocate)
};

struct Layer {
    uint64_t id;
    int order;
    uint64_t seq;
    std::shared_ptr<RenderSystem::CanvasDraw> draw;  // shared so a frame can hold it while layers change
};

// Starts at 1 because 0 marks a handle that holds no layer.
uint64_t nextLayerId = 1;

// Frustum planes (a, b, c, d with inside >= 0) from a clip matrix.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        // GLM stores columns, so the transpose gives rows. Clip space keeps -w <= x <= w, and y
        // and z alike, hence the last row plus or minus each other row. The planes are not
        // normalised, as only the sign of the result is tested.
        glm::mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
    }
    // A box is out only when it lies wholly behind one plane. For the plane x >= -1, a box at x =
    // -3 with half-width 1 gives -3 + 1 + 1 = -1 and is out; with half-width 2.5 it gives 0.5 and
    // stays. A box near a corner of the frustum may pass though it is outside, which costs a draw
    // but loses nothing.
    bool Intersects(const Bounds& b) const {
        for (const glm::vec4& p : planes) {
            glm::vec3 n(p);
            float r = glm::dot(glm::abs(n), b.extents);
            if (glm::dot(n, b.center) + p.w + r < 0) return false;
        }
        return true;
    }
};
}  // namespace

// DrawFrame fills in the fields before any canvas callback runs; DrawMesh relies on the device and
// the counter being set.
class PainterImpl : public UiPainter {
public:
    Device* device = nullptr;
    int width = 0, height = 0;
    int* drawCalls = nullptr;
    bool submits = true;  // off: the canvases lay out, and build and draw nothing
    int Width() const override { return width; }
    int Height() const override { return height; }
    // False on a device that draws nothing, so a canvas can skip building its meshes. DrawMesh
    // looks only at `submits`, so a mesh handed to it there is still counted.
    bool Submits() const override { return submits && device && device->Draws(); }
    void DrawMesh(const Mesh& mesh, const Material& material, const glm::mat4& toCanvas,
                  const std::optional<Rect>& clip) override {
        if (!submits) return;
        device->SetScissor(clip);
        for (size_t s = 0; s < mesh.SubMeshCount(); ++s) {
            device->Draw({&mesh, int(s), &material, toCanvas});
            ++*drawCalls;
        }
        device->SetScissor(std::nullopt);
    }
    friend class UiPainter;
};

void UiPainter::DrawQuad(const Rect& rect, const Color& color, std::shared_ptr<Texture2D> texture, glm::vec4 uv,
                         const std::optional<Rect>& clip, const Material* material) {
    // One mesh is rewritten for each quad. `uv` is a corner and a size, so 0, 0, 1, 1 covers the
    // whole texture; the texture is used only when no material is given.
    quad.vertices = {{rect.x, rect.y, 0}, {rect.x, rect.y + rect.height, 0},
                     {rect.x + rect.width, rect.y + rect.height, 0}, {rect.x + rect.width, rect.y, 0}};
    quad.colors.assign(4, color);
    quad.uv[0] = {{uv.x, uv.y}, {uv.x, uv.y + uv.w}, {uv.x + uv.z, uv.y + uv.w}, {uv.x + uv.z, uv.y}};
    if (quad.subMeshes.empty()) quad.SetTriangles({0, 1, 2, 0, 2, 3});
    quad.MarkChanged();
    if (!material) {
        quadMaterial.SetTexture("_MainTex", std::move(texture));
        material = &quadMaterial;
    }
    DrawMesh(quad, *material, glm::mat4(1), clip);
}

struct RenderSystem::Impl {
    std::vector<DrawItem> opaque, transparent;
    // Where this camera's shadow map falls: the light's box and the camera depth where shadows
    // have faded out. A surface outside either gets no shadow.
    std::optional<Frustum> shadowBox;
    float shadowReach = 0, shadowMargin = 0;
    std::vector<Camera*> cameras;
    std::vector<Layer> layers;
    uint64_t layerSeq = 0;
    // Numbers each RenderCamera call; a renderer stamped with the current number is hidden by its
    // detail level.
    uint64_t pass = 0;
    int64_t preparedFrame = -1;
    std::string skyPath;
    std::shared_ptr<Material> sky;
    Material meshDefault{"Lit/VertexColor"};
    Material particleDefault{"Particles/Alpha"};
    Material lineDefault{"Line"};
    PainterImpl painter;
    std::vector<Camera*> stacked;
};

RenderSystem::RenderSystem(std::unique_ptr<Device> d) : device(std::move(d)), impl(std::make_unique<Impl>()) {
    instance = this;
}

RenderSystem::~RenderSystem() {
    if (instance == this) instance = nullptr;
}

RenderSystem* RenderSystem::Instance() { return instance; }

const char* RenderPassName(RenderPass pass) {
    switch (pass) {
        case RenderPass::Shadow: return "shadow";
        case RenderPass::Opaque: return "opaque";
        case RenderPass::Sky: return "sky";
        case RenderPass::Transparent: return "transparent";
        case RenderPass::UI: return "ui";
        case RenderPass::Post: return "post";
    }
    return "?";
}

// Adds to the pass rather than setting it, since several cameras share a frame, and returns the
// time so the next pass starts where this one ended. 2500000 ns become 2.5 ms.
int64_t RenderSystem::EndPass(RenderPass pass, int64_t start) {
    if (finishPasses && device) device->Finish();
    const int64_t now = NowNs();
    stats.passMs[static_cast<int>(pass)] += static_cast<float>(static_cast<double>(now - start) * 1e-6);
    return now;
}

Event<const void*>& RenderSystem::NativeEvents() {
    static Event<const void*> events;
    return events;
}

// After Shutdown there is no device: these answer "none", false or 0, and the setters do nothing.
std::string RenderSystem::BackendName() const { return device ? device->Name() : "none"; }
bool RenderSystem::Draws() const { return device && device->Draws(); }
int RenderSystem::ScreenWidth() const { return device ? device->Width() : 0; }
int RenderSystem::ScreenHeight() const { return device ? device->Height() : 0; }
void RenderSystem::SetScreenSize(int w, int h) {
    if (device) device->Resize(w, h);
}
void RenderSystem::SetVSync(bool on) {
    if (device) device->SetVSync(on);
}
void RenderSystem::SetFullscreen(bool on) {
    if (device) device->SetFullscreen(on);
}
bool RenderSystem::Fullscreen() const { return device && device->Fullscreen(); }

void RenderSystem::Pump() {
    if (device) device->Pump();
}

void RenderSystem::Shutdown() {
    // The sky and the callbacks go first, so that what they alone own is destroyed while the
    // device still exists.
    impl->sky.reset();
    impl->layers.clear();
    device.reset();
    if (instance == this) instance = nullptr;
}

bool RenderSystem::ReadPixels(const RenderTexture* target, Image& out) {
    return device && device->ReadPixels(target, out);
}

namespace {
// Once for each frame number, whichever camera comes first; further cameras and a capture in the
// same frame use the meshes already built.
void PrepareRenderers(int64_t& preparedFrame) {
    if (preparedFrame == Time::frameCount) return;
    preparedFrame = Time::frameCount;
    for (Renderer* r : Renderer::All())
        if (r->IsActiveAndEnabled()) r->PrepareFrame();
}

const Material& DefaultFor(const Renderer* r, const Material& mesh, const Material& particles, const Material& line) {
    if (dynamic_cast<const ParticleSystem*>(r)) return particles;
    if (dynamic_cast<const LineRenderer*>(r) || dynamic_cast<const TrailRenderer*>(r)) return line;
    return mesh;
}
}  // namespace

int ShadowMapSize(ShadowResolution resolution) {
    switch (resolution) {
        case ShadowResolution::Low: return 512;
        case ShadowResolution::High: return 2048;
        default: return 1024;
    }
}

namespace {
// The main light's view of the nearest `distance` metres in front of the camera: a square box
// around them, looking along the light, moved in whole texels so that shadow edges stay still
// while the camera moves.
ShadowView ShadowViewFor(const Camera& camera, const glm::vec3& lightDirection, float distance, int size) {
    const Transform& t = camera.GetTransform();
    // Half the distance, set as far ahead, so the box reaches from the camera to the full
    // distance: 100 metres give a radius of 50 and a centre 50 ahead.
    const float radius = std::max(1.0f, distance * 0.5f);
    const glm::vec3 centre = t.Position() + t.Forward() * radius;
    glm::vec3 dir = glm::normalize(lightDirection);
    // lookAt needs an up vector that is not parallel to the direction, so a light from nearly
    // overhead takes z.
    glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // Casters up to this far above the box (trees, the vehicle in the air) still reach it.
    const float above = radius + 60.0f;
    // The view turns about the world's origin and not the camera, so the texel grid below stays
    // fixed in the world.
    glm::mat4 view = glm::lookAt(glm::vec3(0), dir, up);
    const float texel = 2 * radius / float(size);
    glm::vec4 c = view * glm::vec4(centre, 1);
    // At 1024 texels and a radius of 50 a texel is about 0.098 metres, so 1.0 becomes 10 texels,
    // about 0.977.
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    ShadowView v;
    v.size = size;
    // Eye space of the light: x, y across the map, -z along the light (the eye looks down -z).
    v.view = glm::translate(glm::mat4(1), glm::vec3(-c.x, -c.y, -c.z - above)) * view;
    // The centre lies `above` in front of the eye: with a radius of 50 that is 110, and the depth
    // runs on to 160, as far as the box goes beyond the centre.
    v.projection = glm::ortho(-radius, radius, -radius, radius, 0.0f, above + radius);
    return v;
}
}  // namespace

// Draws the shadow casters near the camera into the shadow map; the view's globals then carry
// the map for the receivers.
void RenderSystem::DrawShadowMap(const Camera& camera, const Light& light, ViewGlobals& g) {
    // Either early return leaves the shadow box empty and `g.shadows` untouched, so no renderer is
    // marked as receiving shadows.
    if (quality.shadows == ShadowMode::None || light.shadowStrength <= 0 || quality.shadowDistance <= 0) return;
    const int size = ShadowMapSize(quality.shadowResolution);
    const ShadowView view = ShadowViewFor(camera, g.lightDirection, quality.shadowDistance, size);
    if (!device->BeginShadowMap(view)) return;
    const glm::mat4 viewProj = view.projection * view.view;
    const Frustum box(viewProj);
    impl->shadowBox = box;
    impl->shadowReach = quality.shadowDistance;
    // Casters smaller than a texel or two of the map would cast nothing to see: grass and flowers.
    const float texel = 2 * std::max(1.0f, quality.shadowDistance * 0.5f) / float(size);
    // The texel must match the one in ShadowViewFor. At 100 metres and 1024 texels it is about
    // 0.098, so casters with a half-diagonal under about 0.15 are left out.
    const float smallest = 1.5f * texel;
    // Receivers look the map up a few texels off their surface.
    impl->shadowMargin = 3 * texel;
    for (Renderer* r : Renderer::All()) {
        if (!r->castShadows || !r->IsActiveAndEnabled() || r->lodHiddenPass == impl->pass) continue;
        const int layer = r->Owner().Layer();
        if (!light.cullingMask.Contains(layer) || !camera.cullingMask.Contains(layer)) continue;
        const Mesh* mesh = r->DrawMesh();
        if (!mesh || mesh->SubMeshCount() == 0 || mesh->VertexCount() == 0) continue;
        const glm::mat4 model = r->DrawMatrix();
        const Bounds bounds = mesh->GetBounds().Transformed(model);
        if (glm::length(bounds.extents) < smallest || !box.Intersects(bounds)) continue;
        for (size_t s = 0; s < mesh->SubMeshCount(); ++s) {
            // A missing material counts as opaque here, so a renderer that must not cast has to
            // clear castShadows, as ParticleSystem's constructor does.
            const Material* mat = r->materials.empty() ? nullptr : r->materials[std::min(s, r->materials.size() - 1)].get();
            // Only what draws opaque casts: glass and particles let the light through.
            if (mat && (mat->Shader().blend != BlendMode::Opaque || mat->RenderQueue() >= 2500)) continue;
            device->DrawShadowCaster(*mesh, int(s), model);
            ++stats.shadowCasters;
        }
    }
    device->EndShadowMap();
    // Map coordinates from clip space: [-1, 1] to [0, 1].
    const glm::mat4 bias = glm::translate(glm::mat4(1), glm::vec3(0.5f)) * glm::scale(glm::mat4(1), glm::vec3(0.5f));
    g.shadows = true;
    g.shadowMatrix = bias * viewProj;
    g.shadowStrength = std::clamp(light.shadowStrength, 0.0f, 1.0f);
    g.shadowTexel = texel;
    g.softShadows = quality.shadows == ShadowMode::HardAndSoft;
    g.shadowDistance = quality.shadowDistance;
}

void RenderSystem::RenderCamera(Camera& camera) {
    if (!device) return;
    PrepareRenderers(impl->preparedFrame);
    Impl& m = *impl;
    // The camera's own target wins over the active one; null means the screen.
    const RenderTexture* target = camera.targetTexture ? camera.targetTexture.get() : RenderTexture::Active().get();
    glm::vec4 rect = camera.PixelRect();
    Rect pixels{std::floor(rect.x), std::floor(rect.y), std::ceil(rect.z), std::ceil(rect.w)};
    ++stats.cameras;

    Scene* scene = SceneManager::GetActiveScene();
    static const RenderSettings none;
    const RenderSettings& settings = scene ? scene->render : none;

    ViewGlobals g;
    g.view = camera.ViewMatrix();
    g.projection = camera.ProjectionMatrix();
    g.cameraPosition = camera.GetTransform().Position();
    g.fog = settings.fog;
    g.fogColor = settings.fogColor;
    g.fogStart = settings.fogStart;
    g.fogEnd = settings.fogEnd;
    g.ambientSky = settings.ambientSky;
    g.ambientEquator = settings.ambientEquator;
    g.ambientGround = settings.ambientGround;
    g.time = float(Time::time);
    Light* light = Light::Main();
    if (light) {
        g.lightDirection = light->Direction();
        g.lightColor = {light->color.r * light->intensity, light->color.g * light->intensity,
                        light->color.b * light->intensity, 1};
    }
    // Levels of detail for this camera, before the shadows so that only the shown level casts.
    const uint64_t pass = ++m.pass;
    const float halfTan = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    // Stamps the renderers of the levels not shown with this pass. The next camera has a new
    // number, so its choice starts afresh without any stamps being cleared.
    for (LODGroup* group : LODGroup::All()) {
        if (!group->IsActiveAndEnabled() || group->levels.empty()) continue;
        const Transform& t = group->GetTransform();
        glm::vec3 s = glm::abs(t.LossyScale());
        float worldSize = group->size * std::max({s.x, s.y, s.z});
        float height;
        if (camera.orthographic) {
            // An orthographic view is equally tall at every distance. The lower limits here and
            // below avoid a division by zero.
            height = worldSize / std::max(2 * camera.orthographicSize, 1e-6f);
        } else {
            float dist = glm::distance(t.Position(), g.cameraPosition);
            // The share of the view's height the group fills: size 2 at distance 10 with a 60
            // degree view is 2 / 11.55, about 0.17.
            height = worldSize / std::max(2 * dist * halfTan, 1e-6f);
        }
        int level = group->LevelFor(height);
        for (size_t i = 0; i < group->levels.size(); ++i)
            if (int(i) != level)
                for (auto& ref : group->levels[i].renderers)
                    if (Renderer* r = ref.Get()) r->lodHiddenPass = pass;
        // Comes second because a renderer may stand in several levels, and the shown level must
        // win. 0 matches no pass, as the count starts at 1. A negative level shows none of the
        // group.
        if (level >= 0)
            for (auto& ref : group->levels[size_t(level)].renderers)
                if (Renderer* r = ref.Get()) r->lodHiddenPass = 0;
    }

    int64_t passStart = NowNs();
    // The last camera's box must not serve this one when DrawShadowMap returns early.
    m.shadowBox.reset();
    // Before the camera's target begins, as the map has a begin and end of its own, and before
    // SetGlobals, which hands the map on.
    if (light && device->Draws()) DrawShadowMap(camera, *light, g);
    passStart = EndPass(RenderPass::Shadow, passStart);
    device->BeginTarget(target);
    device->SetViewport(int(pixels.x), int(pixels.y), int(pixels.width), int(pixels.height));
    // OpenGL bounds a clear by the scissor and not by the viewport; without this a camera with
    // part of the screen would clear all of it.
    device->SetScissor(pixels);
    device->SetGlobals(g);

    switch (camera.clearFlags) {
        case ClearFlags::Sky: {
            if (settings.skyMaterial != m.skyPath) {
                // Stored before loading, so a path is tried once and not in every frame, whatever
                // the load gives.
                m.skyPath = settings.skyMaterial;
                std::string path = m.skyPath.rfind("res:", 0) == 0 ? m.skyPath.substr(4) : m.skyPath;
                m.sky = path.empty() ? nullptr : Resources::Load<Material>(path);
            }
            device->Clear(true, true, camera.backgroundColor);
            break;
        }
        case ClearFlags::Color:
            device->Clear(true, true, camera.backgroundColor);
            break;
        case ClearFlags::Depth:
            device->Clear(false, true, camera.backgroundColor);
            break;
        case ClearFlags::Nothing:
            break;
    }

    const Frustum frustum(g.projection * g.view);
    const glm::vec3 forward = camera.GetTransform().Forward();
    // Whether the shadow map reaches any of the bounds: inside the light's box, and nearer the
    // camera than the depth where shadows have faded out.
    auto shadowReaches = [&](const Bounds& b) {
        if (!m.shadowBox) return false;
        // Depth of the nearest part of the bounds along the view: a centre 110 ahead with
        // half-depth 5 gives 105, beyond a reach of 100.
        const float nearest = glm::dot(b.center - g.cameraPosition, forward) - glm::dot(glm::abs(forward), b.extents);
        if (nearest >= m.shadowReach) return false;
        Bounds grown = b;
        // Receivers sample a little off their surface, so one just outside the box can still be
        // shadowed.
        grown.extents += glm::vec3(m.shadowMargin);
        return m.shadowBox->Intersects(grown);
    };
    m.opaque.clear();
    m.transparent.clear();
    uint32_t order = 0;
    for (Renderer* r : Renderer::All()) {
        if (!r->IsActiveAndEnabled()) continue;
        const int layer = r->Owner().Layer();
        if (!camera.cullingMask.Contains(layer) || r->lodHiddenPass == pass) continue;
        const Mesh* mesh = r->DrawMesh();
        if (!mesh || mesh->SubMeshCount() == 0 || mesh->VertexCount() == 0) continue;
        const glm::mat4 model = r->DrawMatrix();
        const Bounds b = mesh->GetBounds().Transformed(model);
        if (!frustum.Intersects(b)) {
            ++stats.culled;
            continue;
        }
        const float distance = glm::distance(b.center, g.cameraPosition);
        const bool lit = !light || light->cullingMask.Contains(layer);
        // 0 means no limit, as does a layer outside 0 to 31.
        const float limit = layer >= 0 && layer < 32 ? camera.layerCullDistances[size_t(layer)] : 0;
        // Measured to the near side of a sphere round the bounds: with a limit of 50, a centre at
        // 55 and a half-diagonal of 10 give 45, and it is drawn.
        if (limit > 0 && distance - glm::length(b.extents) > limit) {
            ++stats.culled;
            continue;
        }
        const bool shadowed = r->receiveShadows && shadowReaches(b);
        for (size_t s = 0; s < mesh->SubMeshCount(); ++s) {
            const Material* mat = nullptr;
            // The last material serves the sub-meshes left over: three sub-meshes with two
            // materials use 0, 1, 1.
            if (!r->materials.empty()) mat = r->materials[std::min(s, r->materials.size() - 1)].get();
            if (!mat) mat = &DefaultFor(r, m.meshDefault, m.particleDefault, m.lineDefault);
            // An opaque material with a queue of 2500 or more goes with the transparent ones, and
            // so is drawn after the sky and back to front.
            DrawItem item{mesh, mat, model, distance, mat->RenderQueue(), int(s), lit, shadowed, order++};
            (mat->Shader().blend == BlendMode::Opaque && item.queue < 2500 ? m.opaque : m.transparent).push_back(item);
        }
    }
    // std::sort is not stable; the submission order settles ties, so equal items do not swap
    // places between frames.
    std::sort(m.opaque.begin(), m.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        // Front to back, so hidden pixels fail the depth test before they are shaded.
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.order < b.order;
    });
    std::sort(m.transparent.begin(), m.transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    auto drawAll = [&](const std::vector<DrawItem>& list) {
        for (const DrawItem& item : list) {
            device->Draw({item.mesh, item.subMesh, item.material, item.model, item.lit, item.receiveShadows});
            ++stats.drawCalls;
            if (item.receiveShadows) ++stats.shadowReceivers;
        }
    };
    drawAll(m.opaque);
    passStart = EndPass(RenderPass::Opaque, passStart);
    // The sky fills only what the opaque objects left empty (it sits at the far plane).
    if (camera.clearFlags == ClearFlags::Sky && m.sky) device->DrawSky(*m.sky);
    passStart = EndPass(RenderPass::Sky, passStart);
    drawAll(m.transparent);
    device->SetScissor(std::nullopt);
    device->EndTarget(target);
    EndPass(RenderPass::Transparent, passStart);
}

namespace {
void RenderCameras(RenderSystem& rs, std::vector<Camera*>& cameras, std::vector<Camera*>& stacked) {
    cameras.assign(Camera::All().begin(), Camera::All().end());
    // A camera listed in another's stack is drawn only through that one. No check for enabled is
    // made here, so an inactive base still claims its overlays.
    stacked.clear();
    for (Camera* c : cameras)
        for (auto& ref : c->stack)
            if (Camera* s = ref.Get(); s && s != c) stacked.push_back(s);
    // By depth, keeping the enable order among equals (insertion sort: few cameras, no allocation).
    for (size_t i = 1; i < cameras.size(); ++i)
        for (size_t j = i; j > 0 && cameras[j]->depth < cameras[j - 1]->depth; --j) std::swap(cameras[j], cameras[j - 1]);
    for (Camera* c : cameras) {
        if (!c->IsActiveAndEnabled() || std::find(stacked.begin(), stacked.end(), c) != stacked.end()) continue;
        rs.RenderCamera(*c);
        // Overlays follow the order of the stack, not their depth, and an overlay's own stack is
        // not followed.
        for (auto& ref : c->stack) {
            Camera* s = ref.Get();
            if (!s || s == c || !s->IsActiveAndEnabled()) continue;
            // Overlays draw into their base camera's target.
            auto saved = s->targetTexture;
            s->targetTexture = c->targetTexture;
            rs.RenderCamera(*s);
            s->targetTexture = saved;
        }
    }
}
}  // namespace

void RenderSystem::Render() {
    if (!device) return;
    // The first frame is out (the splash shows): the programs it did not need link at the start
    // of the second, before the scenes behind it draw with them. Linking them right after the
    // first present held the first frame's end back by the compiler's time.
    if (framesPresented == 1 && !shadersLinked) {
        // Set before the attempt, so a failure is logged once and not tried again.
        shadersLinked = true;
        std::string error;
        if (!device->LinkShadersFor(quality.shadows != ShadowMode::None, quality.shadows == ShadowMode::HardAndSoft, error))
            LogError("renderer: " + error);
    }
    DrawFrame(drawsCamerasEachFrame);
    const int64_t start = NowNs();
    device->Present();
    EndPass(RenderPass::Post, start);
    ++framesPresented;
    if (SlowCalls::On()) NoteSlowPasses();
}

// A slow "Render RenderSystem" line names the pass that took the time: without `finishPasses` a
// pass's time is its submission (the driver's vertex work and binning), and the present's ("post")
// includes waiting for the rasteriser to finish the frame before last.
void RenderSystem::NoteSlowPasses() const {
    for (int i = 0; i < kRenderPassCount; ++i)
        if (stats.passMs[i] >= SlowCalls::thresholdMs) SlowCalls::Note("render pass", RenderPassName(static_cast<RenderPass>(i)), stats.passMs[i]);
}

void RenderSystem::DrawFrame(bool cameras) {
    // Starts the counts anew; after a capture they describe the captured draw.
    stats = {};
    device->SetScreenSamples(quality.msaaSamples);
    if (device->Draws() && cameras) {
        RenderCameras(*this, impl->cameras, impl->stacked);
        // With no camera nothing else here would clear the screen, and canvases would paint over
        // old pixels.
        if (Camera::All().empty()) {
            device->BeginTarget(nullptr);
            device->Clear(true, true, Color::Black());
            device->EndTarget(nullptr);
        }
    }
    // Canvases paint even on the null renderer so their layout callbacks run; a frame that draws
    // no cameras (a headless session between its pictures) draws no canvas either: nobody sees
    // it, and a picture draws the whole frame again.
    const int64_t uiStart = NowNs();
    Impl& m = *impl;
    device->BeginTarget(RenderTexture::Active().get());
    PainterImpl& p = m.painter;
    p.submits = cameras;
    p.device = device.get();
    p.drawCalls = &stats.drawCalls;
    auto active = RenderTexture::Active();
    p.width = active ? active->Width() : device->Width();
    p.height = active ? active->Height() : device->Height();
    if (!m.layers.empty()) {
        ViewGlobals g;
        // One unit is one pixel and the origin is the lower left, so on 1280 by 720 the point 640,
        // 360 is the middle.
        g.projection = glm::ortho(0.0f, float(p.width), 0.0f, float(p.height), -1000.0f, 1000.0f);
        device->SetGlobals(g);
        std::sort(m.layers.begin(), m.layers.end(), [](const Layer& a, const Layer& b) {
            return a.order != b.order ? a.order < b.order : a.seq < b.seq;
        });
        // By index, with the size read again each time, as iterators would not survive a callback
        // that changes the list.
        for (size_t i = 0; i < m.layers.size(); ++i) {
            ++stats.canvasLayers;
            std::shared_ptr<CanvasDraw> draw = m.layers[i].draw;  // the callback may add or remove layers
            Guarded("canvas draw", [&] { (*draw)(p); });
        }
    }
    device->EndTarget(RenderTexture::Active().get());
    EndPass(RenderPass::UI, uiStart);
}

bool RenderSystem::CaptureScreen(Image& out) {
    if (!device || !device->Draws()) return false;
    // Drawn again without presenting, so a window's back buffer still holds it when read.
    DrawFrame();
    return device->ReadPixels(nullptr, out);
}

bool RenderSystem::WriteScreenshot(const std::string& file, std::string& error) {
    Image img;
    if (!CaptureScreen(img)) {
        error = "the " + BackendName() + " renderer cannot read the screen back";
        return false;
    }
    switch (ScreenshotFormatOf(file)) {
        case ScreenshotFormat::Jpeg: return img.WriteJpeg(file, 92, error);
        case ScreenshotFormat::Png: return img.WritePng(file, error);
        default: error = file + ": a screenshot is a .png, .jpg or .jpeg file"; return false;
    }
}

ScreenshotFormat ScreenshotFormatOf(const std::string& file) {
    // A dot counts only after the last slash: "shots.v2/frame" finds the slash and has no format,
    // while "a.JPG" is a JPEG.
    auto dot = file.find_last_of("./");
    if (dot == std::string::npos || file[dot] != '.') return ScreenshotFormat::Unknown;
    std::string ext = file.substr(dot);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") return ScreenshotFormat::Png;
    if (ext == ".jpg" || ext == ".jpeg") return ScreenshotFormat::Jpeg;
    return ScreenshotFormat::Unknown;
}

// The layer lives as long as the returned handle, so a caller that drops the handle loses the
// canvas at once.
CanvasLayer RenderSystem::AddCanvasLayer(int sortOrder, CanvasDraw draw) {
    CanvasLayer handle;
    handle.id = nextLayerId++;
    impl->layers.push_back(
        {handle.id, sortOrder, impl->layerSeq++, std::make_shared<CanvasDraw>(std::move(draw))});
    return handle;
}

// The source gives up its id, or both handles would remove the layer.
CanvasLayer::CanvasLayer(CanvasLayer&& o) noexcept : id(o.id) { o.id = 0; }
CanvasLayer& CanvasLayer::operator=(CanvasLayer&& o) noexcept {
    if (this != &o) {
        this->~CanvasLayer();
        id = o.id;
        o.id = 0;
    }
    return *this;
}
CanvasLayer::~CanvasLayer() {
    if (!id || !instance) return;
    // DrawFrame holds the running callback by its own pointer, so a callback may drop its own
    // handle.
    std::erase_if(instance->impl->layers, [&](const Layer& l) { return l.id == id; });
    id = 0;
}
void CanvasLayer::SetSortOrder(int order) {
    if (!instance) return;
    for (Layer& l : instance->impl->layers)
        if (l.id == id) l.order = order;
}
int CanvasLayer::SortOrder() const {
    if (instance)
        for (const Layer& l : instance->impl->layers)
            if (l.id == id) return l.order;
    // Also the answer for an empty handle or without a system; it cannot be told from a real order
    // of 0.
    return 0;
}

// Tries a window, then an offscreen device, then the null one, starting at the backend asked for.
// `errorOut` gets the reasons of failed tries even when a later one works, so success is judged by
// the returned pointer. The system is handed to the engine, and the caller gets a bare pointer to
// it.
RenderSystem* Install(const RenderOptions& options, std::string* errorOut) {
    std::string error, reasons;
    std::unique_ptr<Device> device;
    Backend want = options.backend;
    // On Linux these variables name an X11 or Wayland display; with neither set, Auto goes
    // offscreen.
    if (want == Backend::Auto)
        want = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) ? Backend::Window : Backend::Offscreen;
    if (want == Backend::Window) {
        WindowSettings w{options.title, options.width, options.height, options.vsync, options.fullscreen,
                         std::clamp(options.msaaSamples, 1, 16)};
        device = CreateWindowDevice(w, error);
        if (!device) reasons += "window: " + error + "; ";
    }
    if (!device && want != Backend::Null) {
        error.clear();
        device = CreateOffscreenDevice(options.width, options.height, error);
        if (!device) reasons += "offscreen: " + error + "; ";
    }
    // A failed device ends in the null one only with fallBackToNull; without it Install returns
    // nullptr.
    if (!device && (want == Backend::Null || options.fallBackToNull)) {
        if (want != Backend::Null) LogWarning("no OpenGL renderer (" + reasons + "), drawing nothing");
        device = CreateNullDevice(options.width, options.height);
    }
    if (errorOut) *errorOut = reasons;
    if (!device) return nullptr;
    auto system = std::make_shared<RenderSystem>(std::move(device));
    LogInfo("renderer: " + system->BackendName());
    RenderSystem* raw = system.get();
    Engine::AddSystem(system);
    return raw;
}

}  // namespace engine::render
