#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/event/Event.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/RectTransform.h"

namespace engine::render {

class Camera;
class Device;
class Light;
struct ViewGlobals;

enum class Backend {
    Auto,       // a window when a display exists, else offscreen, else the null renderer
    Window,     // SDL2 window
    Offscreen,  // EGL surfaceless, no display needed
    Null,       // draws nothing
};

// The picture format a screenshot's file name asks for: ".png", ".jpg" or ".jpeg", in any case.
enum class ScreenshotFormat { Unknown, Png, Jpeg };
ScreenshotFormat ScreenshotFormatOf(const std::string& file);

struct RenderOptions {
    Backend backend = Backend::Auto;
    int width = 1280, height = 720;
    std::string title = "Vorny Gruvel";
    bool vsync = true;
    bool fullscreen = false;
    bool fallBackToNull = true;  // when no GL back end starts
    int msaaSamples = 1;         // the window's multisampling, chosen when it opens
};

enum class ShadowMode { None, Hard, HardAndSoft };
enum class ShadowResolution { Low, Medium, High };
int ShadowMapSize(ShadowResolution resolution);
enum class AnisotropicFiltering { Disabled, Enabled, AsIs };

// Quality knobs the settings screens set. The main directional light casts shadows into one map
// that follows the camera over the nearest `shadowDistance` metres (Hard: one filtered sample,
// HardAndSoft: a wider soft filter; Low, Medium, High: 512, 1024, 2048 texels); the LOD bias
// scales LOD heights; MSAA applies to the offscreen frame at once and to a window when it opens.
// Bones and anisotropy are accepted and kept for later back ends. The packaged settings hold 60
// frames a second at 1280x720 on four cores of a software rasteriser: soft shadow edges, and no
// multisampling (each sample multiplies what the rasteriser's depth tests and resolve cost).
struct QualitySettings {
    float lodBias = 1;
    int msaaSamples = 1;
    int maxBonesPerVertex = 4;
    ShadowMode shadows = ShadowMode::HardAndSoft;
    ShadowResolution shadowResolution = ShadowResolution::Medium;
    float shadowDistance = 100;
    AnisotropicFiltering anisotropic = AnisotropicFiltering::AsIs;
};

// What canvases draw with: meshes in canvas pixels ((0, 0) bottom left of the screen, y up),
// each with a material ("UI" unless given) and an optional clip rectangle in canvas pixels.
class UiPainter {
public:
    virtual ~UiPainter() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Whether what is painted reaches a picture (false on the null renderer and on a frame that
    // draws no cameras): a canvas may then skip building what it would draw.
    virtual bool Submits() const { return true; }
    // `toCanvas` maps the mesh's positions into canvas pixels.
    virtual void DrawMesh(const Mesh& mesh, const Material& material, const glm::mat4& toCanvas,
                          const std::optional<Rect>& clip = std::nullopt) = 0;
    // A coloured, optionally textured rectangle; `uv` is x, y, width, height in the texture.
    void DrawQuad(const Rect& rect, const Color& color, std::shared_ptr<Texture2D> texture = nullptr,
                  glm::vec4 uv = {0, 0, 1, 1}, const std::optional<Rect>& clip = std::nullopt,
                  const Material* material = nullptr);

protected:
    Mesh quad{"UI quad"};
    Material quadMaterial{"UI"};
};

// A canvas (or anything else drawn over the cameras) taking part in the frame's UI pass, in
// `sortOrder` (lower first; equal orders keep their adding order). Removed when destroyed.
class CanvasLayer {
public:
    CanvasLayer() = default;
    CanvasLayer(CanvasLayer&&) noexcept;
    CanvasLayer& operator=(CanvasLayer&&) noexcept;
    ~CanvasLayer();
    void SetSortOrder(int order);
    int SortOrder() const;
    explicit operator bool() const { return id != 0; }

private:
    friend class RenderSystem;
    uint64_t id = 0;
};

// The parts of a frame, in the order they run (the shadow pass, the sky and the two queues once
// per camera, the canvases once, then the resolve of a multisampled frame and the present).
enum class RenderPass { Shadow, Opaque, Sky, Transparent, UI, Post };
inline constexpr int kRenderPassCount = 6;
const char* RenderPassName(RenderPass pass);

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int culled = 0;
    int canvasLayers = 0;
    int shadowCasters = 0;  // draws into the shadow map
    int shadowReceivers = 0;  // draws that look the shadow map up (the others lie beyond its reach)
    // Milliseconds of each pass this frame, summed over cameras: the time to cull, sort and hand
    // the pass to the back end, and with `RenderSystem::finishPasses` the back end's drawing too.
    float passMs[kRenderPassCount] = {};
    float PassMs(RenderPass pass) const { return passMs[static_cast<int>(pass)]; }
};

// The renderer's frame step: cameras by depth, then canvas layers, then present.
class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(std::unique_ptr<Device> device);
    ~RenderSystem() override;

    static RenderSystem* Instance();

    Device& GetDevice() { return *device; }
    std::string BackendName() const;
    bool Draws() const;  // false for the null renderer
    int ScreenWidth() const;
    int ScreenHeight() const;
    void SetScreenSize(int width, int height);
    void SetVSync(bool on);
    void SetFullscreen(bool on);
    bool Fullscreen() const;

    QualitySettings quality;
    // Off: the frame step draws nothing: the canvases lay out and paint their lists (their
    // callbacks run, as on the null renderer), and the cameras and canvases draw when a
    // screenshot asks; for headless sessions that take pictures of a few moments.
    bool drawsCamerasEachFrame = true;
    // On: every pass waits for the back end to finish drawing it, so that the stats' pass times
    // hold what each pass costs the rasteriser (a frame loses the overlap of its passes; for
    // benchmarks and profiling).
    bool finishPasses = false;

    void Pump() override;
    void Render() override;
    void Shutdown() override;

    // Draws the frame again without presenting it and reads the screen back (screenshots).
    bool CaptureScreen(Image& out);
    bool WriteScreenshot(const std::string& file, std::string& error);
    // One camera now, into its target (or the active render texture, or the screen).
    void RenderCamera(Camera& camera);
    bool ReadPixels(const class RenderTexture* target, Image& out);

    using CanvasDraw = std::function<void(UiPainter&)>;
    CanvasLayer AddCanvasLayer(int sortOrder, CanvasDraw draw);

    const RenderStats& Stats() const { return stats; }

    // Raw window events (an SDL_Event*), for the input back end.
    static Event<const void*>& NativeEvents();

private:
    friend class CanvasLayer;
    void DrawFrame(bool cameras = true);  // cameras and canvases, not presented
    void DrawShadowMap(const Camera& camera, const Light& light, ViewGlobals& globals);
    // Ends the timing of `pass` begun at `start` (finishing the back end's work when asked) and
    // returns the start of the next.
    int64_t EndPass(RenderPass pass, int64_t start);
    void NoteSlowPasses() const;
    struct Impl;
    std::unique_ptr<Device> device;
    std::unique_ptr<Impl> impl;
    RenderStats stats;
    bool shadersLinked = false;
    uint64_t framesPresented = 0;
};

// Makes the render system and adds it to the engine's frame. Returns it (never null unless
// `fallBackToNull` is false and no GL back end started; `error` says why).
RenderSystem* Install(const RenderOptions& options, std::string* error = nullptr);

}  // namespace engine::render
