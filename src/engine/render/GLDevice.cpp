// The OpenGL 3.3 core back end, in an SDL2 window or offscreen through EGL (Mesa surfaceless).
#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Device.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

#include "engine/render/GLShaders.inc"

namespace engine::render {

namespace {

// Objects of a context that is gone are never deleted (the context took them along) and are
// rebuilt for a new one.
uint64_t liveContext = 0;
uint64_t nextContext = 1;

// What the device's objects hold on the card, for Device::Held.
DeviceMemory held;

// One object's share of `held`: counted while it lives, with the bytes it last said it holds.
struct HeldShare {
    int DeviceMemory::*count;
    size_t DeviceMemory::*bytes;
    size_t mine = 0;
    HeldShare(int DeviceMemory::*c, size_t DeviceMemory::*b) : count(c), bytes(b) { ++(held.*count); }
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;
    ~HeldShare() {
        --(held.*count);
        held.*bytes -= mine;
    }
    void Set(size_t b) {
        held.*bytes += b;
        held.*bytes -= mine;
        mine = b;
    }
};

struct GLMesh : GpuObject {
    HeldShare share{&DeviceMemory::buffers, &DeviceMemory::bufferBytes};
    uint64_t context = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    struct Range {
        size_t offset = 0;  // bytes
        GLsizei count = 0;
        GLenum mode = GL_TRIANGLES;
    };
    std::vector<Range> ranges;
    GLenum indexType = GL_UNSIGNED_SHORT;
    size_t vboBytes = 0, iboBytes = 0;
    uint64_t usedAt = 0;  // the device's draw count at its last draw
    ~GLMesh() override {
        if (context != liveContext) return;
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteVertexArrays(1, &vao);
    }
};

struct GLTexture : GpuObject {
    HeldShare share{&DeviceMemory::textures, &DeviceMemory::textureBytes};
    uint64_t context = 0;
    GLuint id = 0;
    int width = 0, height = 0, levels = 0;  // as allocated
    bool alpha8 = false;                    // one red channel, swizzled to white with that alpha
    // A texture changed a few rows at a time (the glyph atlas) while a frame still being drawn
    // samples it gets a second copy: the rows go into the copy no such frame reads, which then
    // becomes `id`. Writing into a texture a frame in flight reads makes a software driver finish
    // that frame first. A texture whose frames are all drawn (read back, or their fences passed)
    // changes in place and gets no copy. `spareLacks` are the rows changed since the spare copy was
    // last brought up to date.
    GLuint spare = 0;
    uint64_t usedAt = 0, spareUsedAt = 0;  // the device's draw count at their last draws
    int spareLacksFirst = 0, spareLacksLast = -1;
    ~GLTexture() override {
        if (context != liveContext) return;
        glDeleteTextures(1, &id);
        if (spare) glDeleteTextures(1, &spare);
    }
};

struct GLTarget : GpuObject {
    HeldShare share{&DeviceMemory::targets, &DeviceMemory::targetBytes};
    uint64_t context = 0;
    int width = 0, height = 0, samples = 1;
    GLuint fbo = 0, color = 0, depth = 0;        // resolved (sampled, read)
    GLuint msFbo = 0, msColor = 0, msDepth = 0;  // drawn into when multisampled
    GLuint DrawFbo() const { return msFbo ? msFbo : fbo; }
    ~GLTarget() override {
        if (context != liveContext) return;
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteRenderbuffers(1, &depth);
        if (msFbo) {
            glDeleteFramebuffers(1, &msFbo);
            glDeleteRenderbuffers(1, &msColor);
            glDeleteRenderbuffers(1, &msDepth);
        }
    }
};

struct Uniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    int unit = -1;
    GLint hasLocation = -1;  // "uHas<name>" for samplers
    GLint stLocation = -1;   // "<name>_ST" for samplers
};

struct Program {
    GLuint id = 0;
    const ShaderInfo* info = nullptr;
    std::vector<Uniform> properties;  // material-driven
    GLint model = -1, view = -1, proj = -1, cameraPos = -1, fogColor = -1, fog = -1, ambientSky = -1,
          ambientEquator = -1, ambientGround = -1, lightDir = -1, lightColor = -1, invViewProj = -1,
          shadowMatrix = -1, shadowParams = -1;
};

// How a program looks up the main light's shadow map, fixed when it is built (SHADOW_TAPS in
// the sources): not at all, one filtered tap, or the soft filter's four.
enum ShadowVariant { kNoShadow = 0, kHardShadow = 1, kSoftShadow = 2, kShadowVariants = 3 };
constexpr int kShadowTaps[kShadowVariants] = {0, 1, 4};

// A source with the variant's defines after its #version line: the shadow taps, and whether the
// kerb stripes are drawn (STRIPES; programs of materials without stripes leave their maths out).
std::string WithVariant(const std::string& source, ShadowVariant variant, bool stripes) {
    const size_t line = source.find('\n') + 1;
    return source.substr(0, line) + "#define SHADOW_TAPS " + std::to_string(kShadowTaps[variant]) + "\n" +
           "#define STRIPES " + (stripes ? "1" : "0") + "\n" + source.substr(line);
}

// Texture unit of the shadow map in every program.
constexpr int kShadowUnit = 7;

GLuint Compile(GLenum kind, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

void SetTextureParameters(GLenum target, WrapMode wrap, FilterMode filter, bool mips) {
    GLint w = wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, w);
    if (target == GL_TEXTURE_CUBE_MAP) glTexParameteri(target, GL_TEXTURE_WRAP_R, w);
    GLint mag = filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint min = mag;
    if (mips) min = filter == FilterMode::Point ? GL_NEAREST_MIPMAP_NEAREST
                    : filter == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                     : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mips ? 1000 : 0);
}

// How the GL context is made current and shown: an SDL window or EGL without a surface.
class Context {
public:
    virtual ~Context() = default;
    virtual void Swap() {}
    virtual GLuint ScreenFbo() const { return 0; }
    virtual void Pump(class GLDevice&) {}
    virtual void SetVSync(bool) {}
    virtual void SetFullscreen(bool) {}
    virtual bool Fullscreen() const { return false; }
};

class GLDevice : public Device {
public:
    GLDevice(std::unique_ptr<Context> ctx, std::string name, int w, int h, bool offscreen)
        : context(std::move(ctx)), name(std::move(name)), width(w), height(h), offscreen(offscreen) {}
    ~GLDevice() override {
        for (const FrameInFlight& f : inFlight) glDeleteSync(f.fence);
        inFlight.clear();
        programs.clear();
        whiteTexture.reset();
        whiteCube.reset();
        screen.reset();
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
        held.programs -= linkedPrograms;
        for (auto& p : programList) glDeleteProgram(p.id);
        if (shadowProgram.id) glDeleteProgram(shadowProgram.id);
        if (skyFirst.id) glDeleteProgram(skyFirst.id);
        if (skySecond.id) glDeleteProgram(skySecond.id);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTexture) glDeleteTextures(1, &shadowTexture);
        liveContext = 0;
        context.reset();
    }

    bool Start(std::string& error) {
        liveContext = contextId = nextContext++;
        // The programs link when first drawn with (or all at once in LinkShaders): linking every
        // one here held the first frame back by the compiler's time.
        for (const ShaderSource& s : kShaders) sources[s.name] = &s;
        for (const ShaderSource& s : kUiShapeShaders) sources[s.name] = &s;
        (void)error;
        // The shadow map: compared depth, filtered (2x2 in hardware), lit beyond its edges.
        glGenTextures(1, &shadowTexture);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        shadowSize = 1;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        const float white[4] = {1, 1, 1, 1};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glActiveTexture(GL_TEXTURE0 + kShadowUnit);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        glActiveTexture(GL_TEXTURE0);
        glGenVertexArrays(1, &emptyVao);
        whiteTexture = std::make_unique<Texture2D>(Image(1, 1, Color::White()));
        whiteCube = std::make_unique<CubeMap>(1, CubeFormat::RGB24);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CW);  // front faces wind clockwise on screen, as our meshes are built
        glCullFace(GL_BACK);
        if (offscreen) {
            screen = std::make_unique<RenderTexture>(width, height, 24, 1);
        }
        return true;
    }

    std::string Name() const override { return name; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void Resize(int w, int h) override {
        width = std::max(1, w);
        height = std::max(1, h);
        if (screen) screen->Reset(width, height, 1);
    }
    void Pump() override { context->Pump(*this); }
    void SetScreenSamples(int samples) override {
        samples = std::clamp(samples, 1, 16);
        if (screen && screen->Samples() != samples) screen->Reset(width, height, samples);
    }
    void SetVSync(bool on) override { context->SetVSync(on); }
    void SetFullscreen(bool on) override { context->SetFullscreen(on); }
    bool Fullscreen() const override { return context->Fullscreen(); }

    void BeginTarget(const RenderTexture* target) override {
        const RenderTexture* t = target ? target : screen.get();
        if (t) {
            GLTarget& g = TargetOf(*t);
            glBindFramebuffer(GL_FRAMEBUFFER, g.DrawFbo());
            SetViewport(0, 0, g.width, g.height);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, context->ScreenFbo());
            SetViewport(0, 0, width, height);
        }
    }

    // A multisampled render texture resolves as it ends, for the materials that sample it; the
    // offscreen screen only once a frame, when it is presented or read (every camera and the
    // canvases end it, and each resolve is a whole frame's copy).
    void EndTarget(const RenderTexture* target) override {
        const RenderTexture* t = target ? target : screen.get();
        if (!t) return;
        if (t == screen.get()) return;
        Resolve(TargetOf(*t));
    }

    void Finish() override {
        glFinish();
        drawn = draws;
    }

    bool LinkShaders(std::string& error) override { return LinkVariants({kHardShadow, kSoftShadow}, error); }

    bool LinkShadersFor(bool shadows, bool softShadows, std::string& error) override {
        if (!shadows) return LinkVariants({}, error);
        return LinkVariants({softShadows ? kSoftShadow : kHardShadow}, error);
    }

    size_t LinkedPrograms() const override { return programList.size(); }

    // Every program without shadow taps, and the given shadow variants of those that sample it
    // (each with and without stripes where the shader draws them).
    bool LinkVariants(std::initializer_list<ShadowVariant> shadowVariants, std::string& error) {
        bool ok = true;
        for (const auto& [shader, source] : sources) {
            for (bool stripes : {false, true}) {
                if (stripes && !DrawsStripes(*source)) continue;
                ok &= ProgramFor(shader, kNoShadow, stripes) != nullptr;
                if (SamplesShadows(*source))
                    for (ShadowVariant v : shadowVariants) ok &= ProgramFor(shader, v, stripes) != nullptr;
            }
        }
        ok &= ShadowProgram() && SkyProgram(skyFirst, skyFirstFailed, kSkyFirst) &&
              SkyProgram(skySecond, skySecondFailed, kSkySecond);
        if (!ok) error = linkErrors;
        return ok;
    }

    void SetViewport(int x, int y, int w, int h) override { glViewport(x, y, w, h); }

    void SetScissor(const std::optional<Rect>& r) override {
        if (!r) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(int(r->x), int(r->y), std::max(0, int(r->width)), std::max(0, int(r->height)));
    }

    void Clear(bool color, bool depth, const Color& c) override {
        GLbitfield bits = 0;
        if (color) {
            glClearColor(c.r, c.g, c.b, c.a);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if (depth) {
            glDepthMask(GL_TRUE);
            depthWrite = 1;
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (bits) glClear(bits);
    }

    void SetGlobals(const ViewGlobals& g) override {
        globals = g;
        ++globalsVersion;
    }

    void Draw(const DrawCall& call) override {
        if (!call.mesh || !call.material) return;
        // Surfaces the shadow does not reach draw with a program that skips the map.
        ShadowVariant variant = kNoShadow;
        if (call.receiveShadows && globals.shadows && globals.shadowStrength > 0)
            variant = globals.softShadows ? kSoftShadow : kHardShadow;
        static const std::string stripeLength = "_StripeLength";
        Program* p = ProgramFor(call.material->ShaderName(), variant, call.material->GetFloat(stripeLength) > 0);
        if (!p) return;
        GLMesh& m = MeshOf(*call.mesh);
        m.usedAt = ++draws;
        if (call.subMesh < 0 || size_t(call.subMesh) >= m.ranges.size()) return;
        const GLMesh::Range& range = m.ranges[call.subMesh];
        if (range.count == 0) return;
        Use(*p);
        ApplyState(*p->info);
        glUniformMatrix4fv(p->model, 1, GL_FALSE, glm::value_ptr(call.model));
        if (!call.lit) {
            glUniform4f(p->lightColor, 0, 0, 0, 1);
            programGlobals[p] = 0;  // the next lit draw sets the light again
        }
        BindProperties(*p, *call.material);
        glBindVertexArray(m.vao);
        glDrawElements(range.mode, range.count, m.indexType, reinterpret_cast<const void*>(range.offset));
    }

    bool BeginShadowMap(const ShadowView& view) override {
        if (!ShadowProgram()) return false;
        const int size = std::clamp(view.size, 16, 4096);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        if (size != shadowSize) {
            glActiveTexture(GL_TEXTURE0 + kShadowUnit);
            glBindTexture(GL_TEXTURE_2D, shadowTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
            glActiveTexture(GL_TEXTURE0);
            shadowSize = size;
        }
        glViewport(0, 0, size, size);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        depthTestOff = false;
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        // Both faces cast, pushed a little away from the light against self-shadowing.
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(shadowProgram.id);
        current = &shadowProgram;
        glUniformMatrix4fv(shadowProgram.view, 1, GL_FALSE, glm::value_ptr(view.view));
        glUniformMatrix4fv(shadowProgram.proj, 1, GL_FALSE, glm::value_ptr(view.projection));
        return true;
    }

    void DrawShadowCaster(const Mesh& mesh, int subMesh, const glm::mat4& model) override {
        GLMesh& m = MeshOf(mesh);
        m.usedAt = ++draws;
        if (subMesh < 0 || size_t(subMesh) >= m.ranges.size()) return;
        const GLMesh::Range& range = m.ranges[subMesh];
        if (range.count == 0 || range.mode != GL_TRIANGLES) return;
        glUniformMatrix4fv(shadowProgram.model, 1, GL_FALSE, glm::value_ptr(model));
        glBindVertexArray(m.vao);
        glDrawElements(range.mode, range.count, m.indexType, reinterpret_cast<const void*>(range.offset));
    }

    void EndShadowMap() override {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The state the cache believes in is gone: set everything again at the next draw.
        blend = -2;
        depthWrite = 1;
        cull = -1;
        current = nullptr;
        glActiveTexture(GL_TEXTURE0 + kShadowUnit);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        glActiveTexture(GL_TEXTURE0);
    }

    void DrawSky(const Material& sky) override {
        Program* p = ProgramFor("Sky", kNoShadow);
        if (!p) return;
        const float fader = sky.GetFloat("_Fader", 0.0f);
        if (fader <= 0.0f && SkyProgram(skyFirst, skyFirstFailed, kSkyFirst)) p = &skyFirst;
        if (fader >= 1.0f && SkyProgram(skySecond, skySecondFailed, kSkySecond)) p = &skySecond;
        Use(*p);
        glEnable(GL_DEPTH_TEST);  // at the far plane: only where nothing was drawn
        depthTestOff = false;
        glDepthMask(GL_FALSE);
        depthWrite = 0;
        glDisable(GL_CULL_FACE);
        cull = 0;
        glDisable(GL_BLEND);
        blend = -1;
        glm::mat4 view = globals.view;
        view[3] = glm::vec4(0, 0, 0, 1);
        glm::mat4 inv = glm::inverse(globals.projection * view);
        glUniformMatrix4fv(p->invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
        BindProperties(*p, sky);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    bool ReadPixels(const RenderTexture* target, Image& out) override {
        const RenderTexture* t = target ? target : screen.get();
        int w = width, h = height;
        if (t) {
            GLTarget& g = TargetOf(*t);
            Resolve(g);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
            w = g.width;
            h = g.height;
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, context->ScreenFbo());
            glReadBuffer(GL_BACK);
        }
        out = Image(w, h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.Pixels().data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The read waited for its frame; when nothing else is left to draw, every draw so far is done.
        if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
            if (Signalled(fence)) drawn = draws;
            glDeleteSync(fence);
        }
        out.FlipVertically();
        return glGetError() == GL_NO_ERROR;
    }

    void Present() override {
        if (screen) Resolve(TargetOf(*screen));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        context->Swap();
        HoldFramesInFlight();
    }

    // Frames handed to the driver and not yet drawn. The offscreen swap only flushes, and a
    // software driver keeps every queued frame's binned commands: a session that draws faster
    // than the rasteriser finishes held up to 64 queued frames (90 MiB at 480x270 behind the
    // game-over screens). A presented frame waits until the one before it is drawn: the next
    // frame's work overlaps this frame's drawing, and every frame waits about as long. With two
    // queued, the driver ran out of room for new commands at uneven points of a frame, and the
    // frames of a 720p run went two short, one three times as long.
    int FramesInFlight() const override { return static_cast<int>(inFlight.size()); }
    DeviceMemory Held() const override { return held; }

    void SizeChanged(int w, int h) {
        width = std::max(1, w);
        height = std::max(1, h);
    }

private:
    static constexpr size_t kMaxFramesInFlight = 1;
    int linkedPrograms = 0;  // this device's share of held.programs
    // Draws that bound a mesh or a texture, counted; every draw up to `drawn` is done.
    uint64_t draws = 0, drawn = 0;
    struct FrameInFlight {
        GLsync fence;
        uint64_t draws;  // the draw count when it was presented
    };
    std::deque<FrameInFlight> inFlight;

    void HoldFramesInFlight() {
        if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) inFlight.push_back({fence, draws});
        while (inFlight.size() > kMaxFramesInFlight) {
            const FrameInFlight oldest = inFlight.front();
            inFlight.pop_front();
            glClientWaitSync(oldest.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            glDeleteSync(oldest.fence);
            drawn = std::max(drawn, oldest.draws);
        }
    }

    static bool Signalled(GLsync fence) {
        GLint status = GL_UNSIGNALED;
        glGetSynciv(fence, GL_SYNC_STATUS, 1, nullptr, &status);
        return status == GL_SIGNALED;
    }

    // Whether a frame still being drawn (or the one being built) may read what draw `usedAt` bound.
    // Asks the presented frames' fences without waiting.
    bool StillDrawing(uint64_t usedAt) {
        if (usedAt <= drawn) return false;
        for (const FrameInFlight& f : inFlight) {
            if (f.draws < usedAt) continue;
            if (!Signalled(f.fence)) return true;
            drawn = std::max(drawn, f.draws);
            return false;
        }
        return true;  // drawn in the frame being built
    }

    // The multisampled frame into the sampled one.
    void Resolve(GLTarget& g) {
        if (!g.msFbo) return;
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.fbo);
        glBlitFramebuffer(0, 0, g.width, g.height, 0, 0, g.width, g.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }

    bool Link(const ShaderSource& s, Program& p, std::string& error, ShadowVariant variant = kNoShadow,
              bool stripes = false) {
        std::string vs =
            WithVariant(s.vertexMain ? std::string(kCommonVertex) + s.vertexMain : kSkyVertex, variant, stripes);
        std::string fs = WithVariant(std::string(kCommonFragment) + s.fragment, variant, stripes);
        GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
        if (!v) return false;
        GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
        if (!f) {
            glDeleteShader(v);
            return false;
        }
        p.id = glCreateProgram();
        glAttachShader(p.id, v);
        glAttachShader(p.id, f);
        glLinkProgram(p.id);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
            error = log;
            return false;
        }
        ++held.programs;
        ++linkedPrograms;
        p.info = FindShader(s.name);
        auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
        p.model = loc("uModel");
        p.view = loc("uView");
        p.proj = loc("uProj");
        p.cameraPos = loc("uCameraPos");
        p.fogColor = loc("uFogColor");
        p.fog = loc("uFog");
        p.ambientSky = loc("uAmbientSky");
        p.ambientEquator = loc("uAmbientEquator");
        p.ambientGround = loc("uAmbientGround");
        p.lightDir = loc("uLightDir");
        p.lightColor = loc("uLightColor");
        p.invViewProj = loc("uInvViewProj");
        p.shadowMatrix = loc("uShadowMatrix");
        p.shadowParams = loc("uShadowParams");
        GLint count = 0;
        glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
        glUseProgram(p.id);
        if (GLint shadowMap = loc("uShadowMap"); shadowMap >= 0) glUniform1i(shadowMap, kShadowUnit);
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            char buf[128];
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(p.id, GLuint(i), sizeof buf, &len, &size, &type, buf);
            std::string uname(buf, len);
            if (uname.empty() || uname[0] == 'u') continue;
            if (uname.size() > 3 && uname.compare(uname.size() - 3, 3, "_ST") == 0) continue;
            Uniform u{uname, loc(uname.c_str()), type};
            if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE) {
                u.unit = unit++;
                glUniform1i(u.location, u.unit);
                u.hasLocation = loc(("uHas" + uname).c_str());
                u.stLocation = loc((uname + "_ST").c_str());
            }
            p.properties.push_back(u);
        }
        current = nullptr;  // linking left this program in use
        return true;
    }

    static bool SamplesShadows(const ShaderSource& s) { return std::strstr(s.fragment, "ShadowLight(") != nullptr; }
    static bool DrawsStripes(const ShaderSource& s) { return std::strstr(s.fragment, "Stripes(") != nullptr; }

    // The shader's program for the shadow variant and the stripes (one program for shaders that
    // never look the shadow up or draw no stripes). Each is linked once; one that fails is logged
    // once and its draws are skipped.
    Program* ProgramFor(const std::string& shader, ShadowVariant variant, bool stripes = false) {
        auto it = programs.find(shader);
        if (it == programs.end()) {
            auto source = sources.find(shader);
            if (source == sources.end()) return nullptr;
            it = programs
                     .emplace(shader, Variants{source->second, SamplesShadows(*source->second),
                                               DrawsStripes(*source->second)})
                     .first;
        }
        Variants& v = it->second;
        if (!v.shadowed) variant = kNoShadow;
        const int striped = v.striped && stripes ? 1 : 0;
        if (v.tried[striped][variant]) return v.program[striped][variant];
        v.tried[striped][variant] = true;
        Program p;
        std::string error;
        if (Link(*v.source, p, error, variant, striped != 0)) {
            programList.push_back(p);
            v.program[striped][variant] = &programList.back();
        } else {
            Failed(shader, error);
        }
        return v.program[striped][variant];
    }

    // Links a program into its slot on first use; a failed link is said once and not tried again.
    bool LinkOnce(Program& slot, bool& failed, const ShaderSource& source, const char* name) {
        if (slot.id) return true;
        if (failed) return false;
        std::string error;
        if (Link(source, slot, error)) return true;
        failed = true;
        Failed(name, error);
        return false;
    }

    bool ShadowProgram() { return LinkOnce(shadowProgram, shadowFailed, kShadowCaster, "ShadowCaster"); }

    bool SkyProgram(Program& slot, bool& failed, const ShaderSource& source) { return LinkOnce(slot, failed, source, "Sky"); }

    void Failed(const std::string& shader, const std::string& error) {
        std::string message = "shader " + shader + ": " + error;
        LogError(message);
        linkErrors += (linkErrors.empty() ? "" : "; ") + message;
    }

    void Use(Program& p) {
        if (current != &p) {
            glUseProgram(p.id);
            current = &p;
        }
        if (programGlobals[&p] != globalsVersion) {
            programGlobals[&p] = globalsVersion;
            const ViewGlobals& g = globals;
            glUniformMatrix4fv(p.view, 1, GL_FALSE, glm::value_ptr(g.view));
            glUniformMatrix4fv(p.proj, 1, GL_FALSE, glm::value_ptr(g.projection));
            glUniform3fv(p.cameraPos, 1, glm::value_ptr(g.cameraPosition));
            glUniform4f(p.fogColor, g.fogColor.r, g.fogColor.g, g.fogColor.b, g.fogColor.a);
            glUniform3f(p.fog, g.fogStart, g.fogEnd, g.fog ? 1.0f : 0.0f);
            glUniform4f(p.ambientSky, g.ambientSky.r, g.ambientSky.g, g.ambientSky.b, 1);
            glUniform4f(p.ambientEquator, g.ambientEquator.r, g.ambientEquator.g, g.ambientEquator.b, 1);
            glUniform4f(p.ambientGround, g.ambientGround.r, g.ambientGround.g, g.ambientGround.b, 1);
            glm::vec3 d = glm::length(g.lightDirection) > 0 ? glm::normalize(g.lightDirection) : glm::vec3(0, -1, 0);
            glUniform3fv(p.lightDir, 1, glm::value_ptr(d));
            glUniform4f(p.lightColor, g.lightColor.r, g.lightColor.g, g.lightColor.b, 1);
            if (p.shadowParams >= 0) {
                glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, glm::value_ptr(g.shadowMatrix));
                glUniform4f(p.shadowParams, g.shadows ? g.shadowStrength : 0.0f, g.shadowTexel,
                            1.0f / float(std::max(shadowSize, 1)), std::max(g.shadowDistance, 1.0f));
            }
        }
    }

    void ApplyState(const ShaderInfo& s) {
        int b = int(s.blend);
        if (b != blend) {
            if (s.blend == BlendMode::Opaque) {
                glDisable(GL_BLEND);
            } else {
                glEnable(GL_BLEND);
                if (s.blend == BlendMode::Alpha)
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                else
                    glBlendFunc(GL_ONE, GL_ONE);
            }
            blend = b;
        }
        if (int(s.depthWrite) != depthWrite) {
            glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
            depthWrite = s.depthWrite;
        }
        if (int(s.cull) != cull) {
            if (s.cull)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            cull = s.cull;
        }
        if (s.name.rfind("UI", 0) == 0) {  // "UI" and the UI shape shaders
            glDisable(GL_DEPTH_TEST);
            depthTestOff = true;
        } else if (depthTestOff) {
            glEnable(GL_DEPTH_TEST);
            depthTestOff = false;
        }
    }

    static const float* DefaultOf(const std::string& n) {
        for (const auto& d : kDefaults)
            if (n == d.name) return d.value;
        return nullptr;
    }

    void BindProperties(Program& p, const Material& m) {
        for (const Uniform& u : p.properties) {
            switch (u.type) {
                case GL_FLOAT: {
                    const float* d = DefaultOf(u.name);
                    glUniform1f(u.location, m.GetFloat(u.name, d ? d[0] : 0.0f));
                    break;
                }
                case GL_FLOAT_VEC4: {
                    glm::vec4 v;
                    if (m.Colors().count(u.name) || Material::GlobalColor(u.name)) {
                        v = m.GetColor(u.name).ToVec4();
                    } else if (m.Vectors().count(u.name) || Material::GlobalVector(u.name)) {
                        v = m.GetVector(u.name);
                    } else if (const float* d = DefaultOf(u.name)) {
                        v = {d[0], d[1], d[2], d[3]};
                    } else {
                        v = glm::vec4(1);  // colours default to white
                    }
                    glUniform4fv(u.location, 1, glm::value_ptr(v));
                    break;
                }
                case GL_SAMPLER_2D: {
                    glActiveTexture(GL_TEXTURE0 + u.unit);
                    const TextureProperty* t = m.GetTexture(u.name);
                    bool has = t && (t->texture || t->renderTexture);
                    if (t && t->renderTexture) {
                        glBindTexture(GL_TEXTURE_2D, TargetOf(*t->renderTexture).color);
                    } else {
                        GLTexture& g = TextureOf(has ? *t->texture : *whiteTexture);
                        g.usedAt = ++draws;
                        glBindTexture(GL_TEXTURE_2D, g.id);
                    }
                    if (u.hasLocation >= 0) glUniform1f(u.hasLocation, has ? 1.0f : 0.0f);
                    if (u.stLocation >= 0) {
                        glm::vec4 st = t ? glm::vec4(t->scale, t->offset) : glm::vec4(1, 1, 0, 0);
                        glUniform4fv(u.stLocation, 1, glm::value_ptr(st));
                    }
                    break;
                }
                case GL_SAMPLER_CUBE: {
                    glActiveTexture(GL_TEXTURE0 + u.unit);
                    auto cube = m.GetCubeMap(u.name);
                    glBindTexture(GL_TEXTURE_CUBE_MAP, CubeOf(cube ? *cube : *whiteCube).id);
                    break;
                }
                default:
                    break;
            }
        }
    }

    template <class G, class R>
    G& Slot(const R& resource, bool& fresh) {
        auto* g = static_cast<G*>(resource.gpu.object.get());
        fresh = false;
        if (!g || g->context != contextId) {
            resource.gpu.object = std::make_unique<G>();
            g = static_cast<G*>(resource.gpu.object.get());
            g->context = contextId;
            g->version = 0;
            fresh = true;
        }
        return *g;
    }

    GLMesh& MeshOf(const Mesh& mesh) {
        bool fresh = false;
        GLMesh& g = Slot<GLMesh>(mesh, fresh);
        if (fresh) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            const GLsizei stride = 18 * sizeof(float);
            auto attr = [&](GLuint index, int n, size_t offset) {
                glEnableVertexAttribArray(index);
                glVertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
            };
            attr(0, 3, 0);
            attr(1, 3, 3 * sizeof(float));
            attr(2, 4, 6 * sizeof(float));
            for (int k = 0; k < 4; ++k) attr(3 + k, 2, (10 + 2 * k) * sizeof(float));
        }
        if (g.version == mesh.gpu.version) return g;
        g.version = mesh.gpu.version;
        // Interleave: position, normal, colour, uv0..uv3 (channels 1 and 2 from the packed
        // second colour set when the mesh has one).
        scratch.resize(mesh.VertexCount() * 18);
        float* out = scratch.data();
        for (size_t i = 0; i < mesh.VertexCount(); ++i, out += 18) {
            std::memcpy(out, glm::value_ptr(mesh.vertices[i]), 3 * sizeof(float));
            glm::vec3 n = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
            std::memcpy(out + 3, glm::value_ptr(n), 3 * sizeof(float));
            Color c = mesh.ColorAt(i);
            out[6] = c.r;
            out[7] = c.g;
            out[8] = c.b;
            out[9] = c.a;
            for (int k = 0; k < 4; ++k) {
                glm::vec2 uv = mesh.UvAt(k, i);
                out[10 + 2 * k] = uv.x;
                out[11 + 2 * k] = uv.y;
            }
        }
        const bool wide = mesh.indexFormat == IndexFormat::UInt32 || mesh.VertexCount() > 65536;
        g.indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        indexScratch.clear();
        g.ranges.clear();
        for (const SubMesh& s : mesh.subMeshes) {
            GLMesh::Range r;
            r.offset = indexScratch.size();
            r.mode = s.topology == Topology::Lines ? GL_LINES : GL_TRIANGLES;
            size_t valid = 0;
            for (uint32_t index : s.indices) {
                if (index >= mesh.VertexCount()) continue;  // never read outside the buffer
                if (wide) {
                    indexScratch.resize(indexScratch.size() + 4);
                    std::memcpy(indexScratch.data() + indexScratch.size() - 4, &index, 4);
                } else {
                    uint16_t v = uint16_t(index);
                    indexScratch.resize(indexScratch.size() + 2);
                    std::memcpy(indexScratch.data() + indexScratch.size() - 2, &v, 2);
                }
                ++valid;
            }
            r.count = GLsizei(valid);
            g.ranges.push_back(r);
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // A mesh uploaded for the first time gets storage of its size; one that changes keeps its
        // size of storage and grows it by half again when it outgrows it. A changed mesh that a
        // frame still being drawn reads has its old storage orphaned first (fresh storage of the
        // same size): writing into storage a queued frame reads makes a software driver finish
        // every queued frame first, a stall of a whole frame's drawing. One whose frames are drawn
        // is written in place.
        const bool queued = StillDrawing(g.usedAt);
        auto upload = [&](GLenum kind, size_t bytes, const void* data, size_t& capacity) {
            if (bytes > capacity || queued) {
                if (bytes > capacity) capacity = capacity == 0 ? bytes : std::max(bytes, capacity + capacity / 2);
                glBufferData(kind, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
            }
            if (bytes) glBufferSubData(kind, 0, GLsizeiptr(bytes), data);
        };
        upload(GL_ARRAY_BUFFER, scratch.size() * sizeof(float), scratch.data(), g.vboBytes);
        upload(GL_ELEMENT_ARRAY_BUFFER, indexScratch.size(), indexScratch.data(), g.iboBytes);
        g.share.Set(g.vboBytes + g.iboBytes);
        return g;
    }

    GLTexture& TextureOf(const Texture2D& t) {
        bool fresh = false;
        GLTexture& g = Slot<GLTexture>(t, fresh);
        if (fresh) glGenTextures(1, &g.id);
        if (g.version == t.gpu.version) return g;
        g.version = t.gpu.version;
        glBindTexture(GL_TEXTURE_2D, g.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const Texture2D::ChangedRows rows = t.changedRows;
        t.changedRows = {.whole = false, .first = 0, .last = -1};
        const bool alpha8 = t.Format() == TextureFormat::Alpha8;
        if (!rows.whole && g.width == t.Width() && g.height == t.Height() && g.levels == 1 && t.MipCount() == 1 &&
            g.alpha8 == alpha8) {
            // A few rows changed (new glyphs in the atlas): only those go up, bottom row first.
            const int w = t.Width(), h = t.Height();
            const size_t texel = alpha8 ? 1 : 4;
            const uint8_t* pixels = alpha8 ? t.AlphaPixels().data() : t.Level(0).Pixels().data();
            const auto uploadRows = [&](int first, int last) {
                for (int y = first; y <= last; ++y)
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h - 1 - y, w, 1, alpha8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                                    pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * texel);
            };
            const auto spareLacks = [&](int first, int last) {
                if (g.spareLacksFirst > g.spareLacksLast) {
                    g.spareLacksFirst = first;
                    g.spareLacksLast = last;
                } else {
                    g.spareLacksFirst = std::min(g.spareLacksFirst, first);
                    g.spareLacksLast = std::max(g.spareLacksLast, last);
                }
            };
            if (!StillDrawing(g.usedAt) || (g.spare && StillDrawing(g.spareUsedAt))) {
                // No queued frame reads it (or both copies are read): in place.
                uploadRows(rows.first, rows.last);
                if (g.spare) spareLacks(rows.first, rows.last);
                return g;
            }
            if (!g.spare) {
                // The spare copy starts as the whole texture, changed rows and all.
                glGenTextures(1, &g.spare);
                glBindTexture(GL_TEXTURE_2D, g.spare);
                g.share.Set(2 * UploadWhole(t));
            } else {
                spareLacks(rows.first, rows.last);
                glBindTexture(GL_TEXTURE_2D, g.spare);
                uploadRows(g.spareLacksFirst, g.spareLacksLast);
            }
            std::swap(g.id, g.spare);
            std::swap(g.usedAt, g.spareUsedAt);
            g.spareLacksFirst = rows.first;
            g.spareLacksLast = rows.last;
            return g;
        }
        g.width = t.Width();
        g.height = t.Height();
        g.levels = t.MipCount();
        g.alpha8 = alpha8;
        if (g.spare) {
            glDeleteTextures(1, &g.spare);
            g.spare = 0;
            g.spareUsedAt = 0;
            g.spareLacksFirst = 0;
            g.spareLacksLast = -1;
        }
        g.share.Set(UploadWhole(t));
        return g;
    }

    // Every level of `t` into the bound texture, with its sampling; returns the bytes it holds.
    size_t UploadWhole(const Texture2D& t) {
        const bool alpha8 = t.Format() == TextureFormat::Alpha8;
        // One red channel sampled as white with that alpha, so every shader reads it as RGBA.
        const GLint swizzle[4] = {alpha8 ? GL_ONE : GL_RED, alpha8 ? GL_ONE : GL_GREEN, alpha8 ? GL_ONE : GL_BLUE,
                                  alpha8 ? GL_RED : GL_ALPHA};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        if (alpha8) {
            const int w = t.Width(), h = t.Height();
            const std::vector<uint8_t>& src = t.AlphaPixels();
            std::vector<uint8_t> flipped(src.size());
            for (int y = 0; y < h; ++y)
                std::memcpy(flipped.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w),
                            src.data() + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(w));
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, flipped.data());
            SetTextureParameters(GL_TEXTURE_2D, t.wrap, t.filter, false);
            return static_cast<size_t>(w) * static_cast<size_t>(h);
        }
        size_t bytes = 0;
        for (int level = 0; level < t.MipCount(); ++level) {
            // Our pictures run from the top; GL's from the bottom.
            Image flipped = t.Level(level);
            flipped.FlipVertically();
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, flipped.Width(), flipped.Height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, flipped.Pixels().data());
            bytes += static_cast<size_t>(flipped.Width()) * static_cast<size_t>(flipped.Height()) * 4;
        }
        SetTextureParameters(GL_TEXTURE_2D, t.wrap, t.filter, t.HasMipmaps());
        return bytes;
    }

    GLTexture& CubeOf(const CubeMap& c) {
        bool fresh = false;
        GLTexture& g = Slot<GLTexture>(c, fresh);
        if (fresh) glGenTextures(1, &g.id);
        if (g.version == c.gpu.version) return g;
        g.version = c.gpu.version;
        glBindTexture(GL_TEXTURE_CUBE_MAP, g.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int f = 0; f < 6; ++f) {
            const auto& px = c.FacePixels(static_cast<CubeFace>(f));
            if (c.Format() == CubeFormat::RGB24)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB8, c.Edge(), c.Edge(), 0, GL_RGB,
                             GL_UNSIGNED_BYTE, px.data());
            else
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB565, c.Edge(), c.Edge(), 0, GL_RGB,
                             GL_UNSIGNED_SHORT_5_6_5, px.data());
        }
        SetTextureParameters(GL_TEXTURE_CUBE_MAP, WrapMode::Clamp, FilterMode::Bilinear, false);
        g.share.Set(6 * static_cast<size_t>(c.Edge()) * static_cast<size_t>(c.Edge()) * (c.Format() == CubeFormat::RGB24 ? 3 : 2));
        return g;
    }

    GLTarget& TargetOf(const RenderTexture& t) {
        bool fresh = false;
        GLTarget& g = Slot<GLTarget>(t, fresh);
        if (!fresh && g.version == t.gpu.version) return g;
        if (!fresh) {
            // Size or samples changed: start over.
            t.gpu.object = std::make_unique<GLTarget>();
            return TargetOf(t);
        }
        g.version = t.gpu.version;
        g.width = t.Width();
        g.height = t.Height();
        g.samples = std::max(1, t.Samples());
        GLenum depthFormat = t.DepthBits() >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
        glGenFramebuffers(1, &g.fbo);
        glGenTextures(1, &g.color);
        // Made on a unit of its own: the one active may hold the shadow map.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, g.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g.width, g.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        SetTextureParameters(GL_TEXTURE_2D, WrapMode::Clamp, FilterMode::Bilinear, false);
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.color, 0);
        if (t.DepthBits() > 0 && g.samples == 1) {
            glGenRenderbuffers(1, &g.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, g.width, g.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            LogError("render texture frame buffer is incomplete");
        if (g.samples > 1) {
            GLint maxSamples = 1;
            glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
            GLsizei s = std::min<GLint>(g.samples, maxSamples);
            glGenFramebuffers(1, &g.msFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, g.msFbo);
            glGenRenderbuffers(1, &g.msColor);
            glBindRenderbuffer(GL_RENDERBUFFER, g.msColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, g.width, g.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.msColor);
            if (t.DepthBits() > 0) {
                glGenRenderbuffers(1, &g.msDepth);
                glBindRenderbuffer(GL_RENDERBUFFER, g.msDepth);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, depthFormat, g.width, g.height);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.msDepth);
            }
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                LogError("multisampled render texture frame buffer is incomplete");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Colour and depth of four bytes a texel, once resolved and once a sample when multisampled.
        const size_t texels = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
        const size_t depthBytes = t.DepthBits() > 0 ? 4 : 0;
        g.share.Set(texels * (4 + (g.samples == 1 ? depthBytes : 0)) +
                    (g.samples > 1 ? texels * static_cast<size_t>(g.samples) * (4 + depthBytes) : 0));
        return g;
    }

    std::unique_ptr<Context> context;
    std::string name;
    int width, height;
    bool offscreen;
    uint64_t contextId = 0;
    std::unordered_map<std::string, const ShaderSource*> sources;
    std::deque<Program> programList;  // stays where it is as programs are added
    Program shadowProgram;
    Program skyFirst, skySecond;  // the sky at either end of its fade
    bool shadowFailed = false, skyFirstFailed = false, skySecondFailed = false;
    std::string linkErrors;
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;
    struct Variants {
        const ShaderSource* source = nullptr;
        bool shadowed = false;  // its fragments look the shadow up
        bool striped = false;   // its fragments can draw the kerb stripes
        Program* program[2][kShadowVariants] = {};  // without and with stripes
        bool tried[2][kShadowVariants] = {};
    };
    std::unordered_map<std::string, Variants> programs;
    std::unordered_map<const Program*, uint64_t> programGlobals;
    Program* current = nullptr;
    ViewGlobals globals;
    uint64_t globalsVersion = 1;
    int blend = -2, depthWrite = -1, cull = -1;
    bool depthTestOff = false;
    GLuint emptyVao = 0;
    std::unique_ptr<Texture2D> whiteTexture;
    std::unique_ptr<CubeMap> whiteCube;
    std::unique_ptr<RenderTexture> screen;  // offscreen: the frame everything lands in
    std::vector<float> scratch;
    std::vector<uint8_t> indexScratch;
};

// ---- EGL without a surface ----

// The surfaceless display, initialised early on a thread of its own (PrepareOffscreenDriver),
// which then warms the shader compiler while the device's own context is made.
struct DriverPreparation {
    std::mutex mutex;  // guards thread and started
    std::thread thread;
    bool started = false;
    std::mutex readyMutex;
    std::condition_variable ready;
    bool displayReady = false;
    ~DriverPreparation() {
        if (thread.joinable()) thread.join();  // the last resort: RunPlayer waits before it returns
    }
};
DriverPreparation& Preparation() {
    static DriverPreparation p;
    return p;
}
EGLDisplay SurfacelessDisplay() {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
// Waits for the early start and its warm-up, if one was made.
void AwaitDriverPreparation() {
    DriverPreparation& p = Preparation();
    std::lock_guard lock(p.mutex);
    if (p.thread.joinable()) p.thread.join();
}
// Waits until the early start has the display initialised (its warm-up may still run).
void AwaitPreparedDisplay() {
    DriverPreparation& p = Preparation();
    {
        std::lock_guard lock(p.mutex);
        if (!p.started) return;
    }
    std::unique_lock lock(p.readyMutex);
    p.ready.wait(lock, [&] { return p.displayReady; });
}

// The driver's first shader costs several times any later one: the compiler builds its library of
// built-in functions and the code generator starts, once a process. A throwaway context on the
// early start's thread pays for that with one small program drawn once, while the device's own
// context is made, so the splash's first frame does not.
void WarmShaderCompiler(EGLDisplay display) {
    if (!eglBindAPI(EGL_OPENGL_API)) return;
    EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (ctx == EGL_NO_CONTEXT) return;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        const char* vertex = "#version 330 core\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fragment = "#version 330 core\nuniform vec4 tint;\nuniform sampler2D image;\nout vec4 color;\n"
                               "void main() { color = tint * texture(image, gl_FragCoord.xy); }\n";
        GLuint program = glCreateProgram();
        for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLuint fbo = 0, colour = 0, vao = 0, vbo = 0, texture = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        const float triangle[6] = {-1, -1, 3, -1, -1, 3};
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glViewport(0, 0, 4, 4);
        glUseProgram(program);
        glUniform4f(glGetUniformLocation(program, "tint"), 1, 1, 1, 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        glDeleteProgram(program);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, ctx);
}

class EglContext : public Context {
public:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext ctx = EGL_NO_CONTEXT;
    ~EglContext() override {
        AwaitDriverPreparation();  // its warm-up's context is on this display
        if (display != EGL_NO_DISPLAY) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (ctx != EGL_NO_CONTEXT) eglDestroyContext(display, ctx);
            eglTerminate(display);
        }
    }
    bool Create(std::string& error) {
        AwaitPreparedDisplay();
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
            return false;
        }
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            error = "no EGL surfaceless display";
            return false;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            error = "EGL did not initialise";
            display = EGL_NO_DISPLAY;
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "EGL has no desktop OpenGL";
            return false;
        }
        EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        ctx = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (ctx == EGL_NO_CONTEXT) {
            error = "no OpenGL 3.3 core context through EGL";
            return false;
        }
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
            error = "the EGL context could not be made current";
            return false;
        }
        return true;
    }
    void Swap() override { glFlush(); }
};

// ---- SDL2 window ----

class SdlContext : public Context {
public:
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool fullscreen = false;
    ~SdlContext() override {
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Create(const WindowSettings& s, std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            error = std::string("no display (SDL video driver ") + (driver ? driver : "none") + ")";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        const int samples = std::clamp(s.samples, 1, 16);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width, s.height,
                                  flags);
        if (!window && samples > 1) {
            // No multisampled visual here: a plain one rather than no window.
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
            window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width,
                                      s.height, flags);
        }
        if (!window) {
            error = std::string("SDL window: ") + SDL_GetError();
            return false;
        }
        gl = SDL_GL_CreateContext(window);
        if (!gl) {
            error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        fullscreen = s.fullscreen;
        SetVSync(s.vsync);
        return true;
    }
    void Swap() override { SDL_GL_SwapWindow(window); }
    void SetVSync(bool on) override { SDL_GL_SetSwapInterval(on ? 1 : 0); }
    void SetFullscreen(bool on) override {
        SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        fullscreen = on;
    }
    bool Fullscreen() const override { return fullscreen; }
    void Pump(GLDevice& device) override;
};

void SdlContext::Pump(GLDevice& device) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) Engine::RequestQuit();
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            device.SizeChanged(w, h);  // before the listeners hear of it
        }
        if (e.type == SDL_KEYDOWN && !e.key.repeat &&
            (e.key.keysym.sym == SDLK_F11 ||
             (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))))
            SetFullscreen(!fullscreen);
        RenderSystem::NativeEvents().Raise(&e);
    }
    // The frame follows the drawable size, read every frame: window managers do not always send a
    // size event (a window shrunk as it opens, the way back from fullscreen), and a missed one
    // left a corner of a larger frame on screen.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w > 0 && h > 0 && (w != device.Width() || h != device.Height())) device.SizeChanged(w, h);
}

}  // namespace

std::unique_ptr<Device> CreateOffscreenDevice(int width, int height, std::string& error) {
    if (liveContext) {
        error = "a drawing back end is already running";
        return nullptr;
    }
    auto ctx = std::make_unique<EglContext>();
    if (!ctx->Create(error)) return nullptr;
    auto device = std::make_unique<GLDevice>(std::move(ctx), "OpenGL offscreen (EGL)", std::max(1, width),
                                             std::max(1, height), true);
    if (!device->Start(error)) return nullptr;
    return device;
}

void AwaitOffscreenDriver() { AwaitDriverPreparation(); }

void PrepareOffscreenDriver() {
    DriverPreparation& p = Preparation();
    std::lock_guard lock(p.mutex);
    if (p.started) return;
    p.started = true;
    // Initialising a display twice is harmless, so the device's own start repeats it and reports
    // any failure as before.
    p.thread = std::thread([] {
        EGLDisplay display = SurfacelessDisplay();
        EGLint major = 0, minor = 0;
        const bool initialised = display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
        DriverPreparation& prepared = Preparation();
        {
            std::lock_guard lock(prepared.readyMutex);
            prepared.displayReady = true;
        }
        prepared.ready.notify_all();
        if (initialised) WarmShaderCompiler(display);
    });
}

std::unique_ptr<Device> CreateWindowDevice(const WindowSettings& settings, std::string& error) {
    if (liveContext) {
        error = "a drawing back end is already running";
        return nullptr;
    }
    auto ctx = std::make_unique<SdlContext>();
    if (!ctx->Create(settings, error)) return nullptr;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(ctx->window, &w, &h);
    auto device = std::make_unique<GLDevice>(std::move(ctx), "OpenGL window (SDL2)", std::max(1, w), std::max(1, h),
                                             false);
    if (!device->Start(error)) return nullptr;
    return device;
}

}  // namespace engine::render
