#pragma once

#include <glm/mat4x4.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/math/Color.h"
#include "engine/render/Image.h"
#include "engine/scene/RectTransform.h"

namespace engine::render {

class Mesh;
class Material;
class RenderTexture;

// Per-camera values every shader sees.
struct ViewGlobals {
    glm::mat4 view{1};  // world to the back end's eye space (z flipped: the eye looks down -z)
    glm::mat4 projection{1};
    glm::vec3 cameraPosition{0};
    bool fog = false;
    Color fogColor;
    float fogStart = 0, fogEnd = 300;
    Color ambientSky, ambientEquator, ambientGround;
    glm::vec3 lightDirection{0, -1, 0};  // the way the light travels
    Color lightColor = Color::Black();   // colour times intensity; black when there is no light
    float time = 0;
    // The main light's shadow map, when one was drawn for this view: world to map coordinates
    // (x, y in [0, 1], z the depth), how dark a full shadow is (0: no shadows), the size of a map
    // texel in world units, whether to filter softly, and the distance where shadows fade out.
    bool shadows = false;
    glm::mat4 shadowMatrix{1};
    float shadowStrength = 0;
    float shadowTexel = 0.1f;
    bool softShadows = false;
    float shadowDistance = 100;
};

// The light's view of the shadow casters: drawn into a square depth map of `size` texels.
struct ShadowView {
    int size = 1024;
    glm::mat4 view{1};
    glm::mat4 projection{1};
};

struct DrawCall {
    const Mesh* mesh = nullptr;
    int subMesh = 0;
    const Material* material = nullptr;
    glm::mat4 model{1};
    bool lit = true;  // false: the main light skips it (its layer is outside the light's culling mask)
    bool receiveShadows = true;  // false: no shadow falls on it (it receives none, or lies beyond the map)
};

// A drawing back end. The scene renderer culls and sorts; the device only draws.
struct DeviceMemory {
    int buffers = 0, textures = 0, targets = 0;
    int programs = 0;  // linked shader programs (the driver keeps its compiled variants with them)
    size_t bufferBytes = 0, textureBytes = 0, targetBytes = 0;
    size_t Bytes() const { return bufferBytes + textureBytes + targetBytes; }
};

class Device {
public:
    virtual ~Device() = default;
    virtual std::string Name() const = 0;
    // False for the null device: nothing is drawn, reads fail.
    virtual bool Draws() const { return true; }
    virtual int Width() const = 0;  // of the screen (window or offscreen frame)
    virtual int Height() const = 0;
    virtual void Resize(int width, int height) = 0;

    // Window and system events; the window device asks to quit on a close.
    virtual void Pump() {}
    // Multisampling of the screen; the offscreen frame rebuilds, a window keeps what it was made with.
    virtual void SetScreenSamples(int) {}
    virtual void SetVSync(bool) {}
    virtual void SetFullscreen(bool) {}
    virtual bool Fullscreen() const { return false; }

    // Null target: the screen.
    virtual void BeginTarget(const RenderTexture* target) = 0;
    virtual void EndTarget(const RenderTexture* target) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetScissor(const std::optional<Rect>& pixels) = 0;
    virtual void Clear(bool color, bool depth, const Color& c) = 0;
    virtual void SetGlobals(const ViewGlobals& globals) = 0;
    virtual void Draw(const DrawCall& call) = 0;
    // Fills the viewport with the sky material behind everything.
    virtual void DrawSky(const Material& sky) = 0;
    // The shadow pass: casters' depth into the shadow map, before the view that samples it.
    // False when the back end draws no shadows.
    virtual bool BeginShadowMap(const ShadowView&) { return false; }
    virtual void DrawShadowCaster(const Mesh&, int /*subMesh*/, const glm::mat4& /*model*/) {}
    virtual void EndShadowMap() {}
    virtual bool ReadPixels(const RenderTexture* target, Image& out) = 0;
    // Resolves a multisampled screen and shows the frame.
    virtual void Present() = 0;
    // Waits until everything handed over so far is drawn (pass timing).
    virtual void Finish() {}
    // Presented frames the driver may not have drawn yet (at most one: each present waits for
    // the frame before it).
    virtual int FramesInFlight() const { return 0; }
    // What the meshes, textures and render targets hold on the card now (the bytes as asked for).
    virtual DeviceMemory Held() const { return {}; }
    // Links every shader program now rather than at its first draw; false (with the reasons) when
    // one does not link.
    virtual bool LinkShaders(std::string& /*error*/) { return true; }
    // The same for the programs the quality draws with: without shadow taps, and with the taps of
    // the shadow filter in use (none when shadows are off). A program of another filter links when
    // first drawn with, after a quality change; every program a driver builds keeps its memory.
    virtual bool LinkShadersFor(bool /*shadows*/, bool /*softShadows*/, std::string& error) { return LinkShaders(error); }
    // How many shader programs are built so far.
    virtual size_t LinkedPrograms() const { return 0; }
};

struct WindowSettings {
    std::string title = "Vorny Gruvel";
    int width = 1280, height = 720;
    bool vsync = true;
    bool fullscreen = false;
    int samples = 4;  // multisampling of the window's frame buffer (1: none), fixed when it opens
};

// Each returns nothing (and a reason) when it cannot start.
std::unique_ptr<Device> CreateWindowDevice(const WindowSettings& settings, std::string& error);
std::unique_ptr<Device> CreateOffscreenDevice(int width, int height, std::string& error);
// Loads and starts the offscreen driver (EGL's surfaceless display, the software rasteriser and
// its compiler) on a thread of its own, so that it loads while the engine starts; the next
// CreateOffscreenDevice waits for the display and goes on from there, while the thread warms the
// shader compiler on a context of its own. A window's context made after it finds the same
// driver loaded. Once a process; harmless when unused.
void PrepareOffscreenDriver();
// Waits until an early start of the offscreen driver is done. A process that ends without
// drawing calls it before it exits: the driver's own exit handlers must not run while the
// start is still under way on its thread.
void AwaitOffscreenDriver();
std::unique_ptr<Device> CreateNullDevice(int width, int height);

}  // namespace engine::render
