/*
 * Builds a theme's sky into static state shared by the whole app: one material, up to two cube
 * maps, the loaded theme's index and the fader. A load goes through BeginLoad, which empties the
 * material, then decodes six faces per slot and hands each complete cube to Finish. With an app
 * root this runs as LoadRoutine over many frames; without one LoadFromResources does the same work
 * before it returns. Each accepted request raises `generation`, and a routine holding an older
 * number stops at its next check. While `asyncLoadInProgress` is set, SetFader only stores its
 * value and the load itself brings the material up to it.
 */
#include "world/look/SkyboxRenderer.h"

#include <algorithm>
#include <optional>

#include "core/Global.h"
#include "data/ThemeInfo.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "world/look/CubemapResource.h"

namespace vg {

namespace {

using engine::render::CubeFace;
using engine::render::CubeFormat;
using engine::render::CubeMap;
using engine::render::Image;

// The hook can be replaced, and calling an empty std::function throws, so an empty one counts as a
// device with enough memory.
bool LowMemory() { return SkyboxRenderer::lowMemoryDevice ? SkyboxRenderer::lowMemoryDevice() : false; }

std::shared_ptr<ThemeInfo> ThemeAt(int index) {
    auto set = ThemeInfoSet::instance();
    if (!set || index < 0 || index >= set->Count()) return nullptr;
    return set->data[size_t(index)];
}

// Loaded on first use and then shared. A failed load leaves the pointer null, so the next call
// tries and logs again; callers have to test the result.
std::shared_ptr<engine::render::Material> Material() {
    if (!SkyboxRenderer::skyMaterial) {
        SkyboxRenderer::skyMaterial = engine::Resources::Load<engine::render::Material>(SkyboxRenderer::kMaterialPath);
        if (!SkyboxRenderer::skyMaterial) engine::LogError(std::string("sky material missing: ") + SkyboxRenderer::kMaterialPath);
    }
    return SkyboxRenderer::skyMaterial;
}

// A decoded face at the size the cube map takes (half on low-memory devices); empty on failure.
Image DecodeFace(const engine::TextAsset* bytes, bool low, const std::string& path) {
    std::string error;
    Image image = CubemapResource::DecodeFace(bytes, low, error);
    if (image.Empty()) engine::LogWarning("sky face " + path + ": " + error);
    return image;
}

void Clear(engine::render::Material& m) {
    m.SetCubeMap("_Tex1", nullptr);
    m.SetCubeMap("_Tex2", nullptr);
}

// The start of a load: the material dressed for the two themes, the old maps gone.
void BeginLoad(const ThemeInfo& t1, const ThemeInfo* t2) {
    // The fader starts at 0 so that the sky shows slot 1 alone until the load ends. Setting
    // `currentTheme` to -1 keeps a load that fails early from passing for a loaded theme.
    SkyboxRenderer::asyncLoadInProgress = true;
    if (auto m = Material()) {
        m->SetFloat("_Fader", 0);
        Clear(*m);
        m->SetColor("FadeColor1", engine::Color::White());
        m->SetColor("FadeColor2", t2 ? engine::Color::White() : engine::Color::Black());
    }
    SkyboxRenderer::currentTex1.reset();
    SkyboxRenderer::currentTex2.reset();
    SkyboxRenderer::currentTheme = -1;
    (void)t1;
}

// The theme counts as current from slot 1 on. If the alternate's faces then fail, the first map
// stays in use and later requests for this theme return early.
void Finish(int slot, int themeIndex, std::shared_ptr<CubeMap> cube) {
    cube->Apply();
    (slot == 1 ? SkyboxRenderer::currentTex1 : SkyboxRenderer::currentTex2) = cube;
    SkyboxRenderer::currentTheme = themeIndex;
    if (auto m = Material()) m->SetCubeMap(slot == 1 ? "_Tex1" : "_Tex2", cube);
}

}  // namespace

// With no resource root set, theme "indy" and face 3 give "Gruvel/SkyBox/indy/3". The face number
// is the CubeFace value it is stored under.
std::string SkyboxRenderer::FacePath(const std::string& themeName, int face) {
    return Global::ResourceRoot().value_or("Gruvel") + "/SkyBox/" + themeName + "/" + std::to_string(face);
}

void SkyboxRenderer::LoadFromResources(int themeIndex, bool async, std::function<void()> callback) {
    if (themeIndex < 0) {
        ThemeInfo::EnsureInit();
        themeIndex = ThemeInfo::currentIndex();
    }
    // `currentTheme` is already set once slot 1 is done, so the flag is needed to tell a
    // half-loaded sky from a finished one. A repeated request during a load therefore starts over.
    // The early returns here do not call the callback.
    if (themeIndex == currentTheme && !asyncLoadInProgress) return;
    // Checked before the generation is raised, so an index outside the catalogue leaves a running
    // load undisturbed.
    if (!ThemeAt(themeIndex)) return;
    const int mine = ++generation;  // a running load stops at its next step
    if (Global::instance) {
        Global::instance->StartRoutine(LoadRoutine(themeIndex, async, std::move(callback), mine));
        return;
    }
    // No app root (tools): everything at once.
    auto t1 = ThemeAt(themeIndex);
    const ThemeInfo* t2 = t1->alternateTheme.get();
    BeginLoad(*t1, t2);
    const bool low = LowMemory();
    const ThemeInfo* slots[2] = {t1.get(), t2};
    // A theme without an alternate has a null second slot, which ends the loop after one cube.
    for (int slot = 1; slot <= 2 && slots[slot - 1]; ++slot) {
        std::shared_ptr<CubeMap> cube;
        for (int f = 0; f < 6; ++f) {
            const std::string path = FacePath(slots[slot - 1]->Name(), f);
            Image face = DecodeFace(engine::Resources::Load<engine::TextAsset>(path).get(), low, path);
            if (face.Empty()) {
                asyncLoadInProgress = false;
                return;
            }
            // The first face fixes the cube's edge length; the other five go into that same cube,
            // and one that SetFace refuses ends the load.
            if (!cube) cube = std::make_shared<CubeMap>(face.Width(), low ? CubeFormat::RGB565 : CubeFormat::RGB24);
            std::string error;
            if (!cube->SetFace(static_cast<CubeFace>(f), face, error)) {
                engine::LogWarning("sky face " + path + ": " + error);
                asyncLoadInProgress = false;
                return;
            }
        }
        Finish(slot, themeIndex, cube);
    }
    if (auto m = Material()) m->SetFloat("_Fader", fader);
    asyncLoadInProgress = false;
    if (callback) callback();
}

engine::Routine SkyboxRenderer::LoadRoutine(int themeIndex, bool async, std::function<void()> callback, int mine) {
    auto t1 = ThemeAt(themeIndex);
    if (!t1) co_return;
    // Held as shared pointers in the routine's frame, because the raw pointers in `slots` are used
    // across many waits.
    std::shared_ptr<ThemeInfo> t2 = t1->alternateTheme;
    BeginLoad(*t1, t2.get());
    co_await engine::NextFrame{};
    const bool low = LowMemory();
    const ThemeInfo* slots[2] = {t1.get(), t2.get()};
    for (int slot = 1; slot <= 2 && slots[slot - 1]; ++slot) {
        std::shared_ptr<CubeMap> cube;
        for (int f = 0; f < 6; ++f) {
            // Every wait can let a newer load begin, so the number is compared again after
            // waiting. A superseded routine must leave `asyncLoadInProgress` alone, while one that
            // fails on its own clears it.
            if (mine != generation) co_return;  // superseded: the newer load owns the flag
            const std::string path = FacePath(slots[slot - 1]->Name(), f);
            std::shared_ptr<engine::TextAsset> bytes;
            if (async) {
                auto request = engine::Resources::LoadAsync<engine::TextAsset>(path);
                co_await request;
                bytes = request->Asset();
            } else {
                bytes = engine::Resources::Load<engine::TextAsset>(path);
            }
            if (mine != generation) co_return;
            Image face = DecodeFace(bytes.get(), low, path);
            // Lets go of the packaged bytes before the waits below, as only the decoded picture is
            // still needed.
            bytes.reset();
            if (face.Empty()) {
                asyncLoadInProgress = false;
                co_return;
            }
            co_await engine::NextFrame{};
            if (!cube) {
                cube = std::make_shared<CubeMap>(face.Width(), low ? CubeFormat::RGB565 : CubeFormat::RGB24);
                co_await engine::NextFrame{};
            }
            std::string error;
            if (mine != generation) co_return;
            if (!cube->SetFace(static_cast<CubeFace>(f), face, error)) {
                engine::LogWarning("sky face " + path + ": " + error);
                asyncLoadInProgress = false;
                co_return;
            }
            co_await engine::NextFrame{};
        }
        // Without this check an outdated load could put its cube on the material over the newer
        // theme's.
        if (mine != generation) co_return;
        Finish(slot, themeIndex, cube);
        co_await engine::NextFrame{};
    }
    co_await engine::NextFrame{};
    if (mine != generation) co_return;
    // Runs once the maps are in place but before the fade, with `asyncLoadInProgress` still set.
    // Without an app root the callback comes last, after the flag is cleared.
    if (callback) callback();
    co_await engine::NextFrame{};
    // Fade in over about a quarter of a second, ending at the latest fader value.
    for (float t = 0; t < 1; t += engine::Time::deltaTime * 4) {
        if (mine != generation) co_return;
        // `fader` is read anew each frame, so SetFader calls made during the fade take effect. At
        // 60 frames per second t grows by about 0.067 a frame and reaches 1 after some 15 frames.
        if (auto m = Material()) m->SetFloat("_Fader", fader * t);
        co_await engine::NextFrame{};
    }
    if (mine != generation) co_return;
    if (auto m = Material()) m->SetFloat("_Fader", fader);
    asyncLoadInProgress = false;
}

void SkyboxRenderer::ApplySkybox(int themeIndex) {
    // Another theme's sky that is already loaded is left as it is; changing themes takes a
    // LoadFromResources call.
    if (currentTheme < 0 && !asyncLoadInProgress) LoadFromResources(themeIndex, true);
    auto m = Material();
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (m && scene) scene->render.skyMaterial = kMaterialPath;
}

void SkyboxRenderer::Unload(int keepTheme) {
    if (keepTheme < 0) keepTheme = ThemeInfo::currentIndex();
    if (keepTheme == currentTheme) return;
    if (skyMaterial) Clear(*skyMaterial);
    currentTex1.reset();
    currentTex2.reset();
    currentTheme = -1;
}

void SkyboxRenderer::SetFader(float t) {
    fader = std::clamp(t, 0.0f, 1.0f);
    // Uses the pointer directly, so that setting the fader never loads the material.
    if (!asyncLoadInProgress && skyMaterial) skyMaterial->SetFloat("_Fader", fader);
}

void SkyboxRenderer::Reset() {
    // Makes a routine that is still waiting stop at its next check. Since such a routine does not
    // touch the flag, it is cleared here.
    ++generation;
    asyncLoadInProgress = false;
    currentTex1.reset();
    currentTex2.reset();
    if (skyMaterial) Clear(*skyMaterial);
    skyMaterial.reset();
    currentTheme = -1;
    fader = 0;
    lowMemoryDevice = &Global::LowMemoryDevice;
}

}  // namespace vg
