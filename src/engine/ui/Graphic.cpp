/*
 * Builds a UI element's mesh on demand and fades its tint over time. Mesh() refills the vertices
 * through OnPopulateMesh when they are marked dirty, the rectangle differs or the atlas generation
 * moved, then lets the enabled mesh effects alter them. Fades run apart from that: CrossFadeColor
 * enters the graphic in a shared list and AdvanceTweens steps those listed. They change only tint,
 * while color is written into the vertices, so a fade needs no mesh rebuild.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/MeshEffect.h"

namespace engine::ui {

void Graphic::Describe(Fields<Graphic>& f) {
    f.Field("color", &Graphic::color);
    f.Field("raycastTarget", &Graphic::raycastTarget);
    f.Field("maskable", &Graphic::maskable);
}

void Graphic::SetColor(const Color& value) {
    if (value == color) return;
    color = value;
    SetVerticesDirty();
}

RectTransform& Graphic::GetRectTransform() const {
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt) throw std::logic_error("a UI graphic needs a RectTransform: " + Owner().Name());
    return *rt;
}

Canvas* Graphic::GetCanvas() const { return Owner().GetComponentInParent<Canvas>(); }

void Graphic::SetLayoutDirty() {
    if (auto* rt = dynamic_cast<RectTransform*>(&GetTransform())) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

void Graphic::OnEnable() {
    // Only logged here, but GetRectTransform throws for such an object, and so do Raycast and
    // Mesh, which call it.
    if (!dynamic_cast<RectTransform*>(&GetTransform()))
        LogError("a UI graphic needs a UI object (with a RectTransform): " + Owner().Name());
    SetAllDirty();
    CanvasUpdate::EnsureSystem();
}

void Graphic::OnDisable() {
    depth = -1;
    SetLayoutDirty();
}

bool Graphic::Raycast(glm::vec2 localPoint) const { return GetRectTransform().GetRect().Contains(localPoint); }

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    Rect r = GetRectTransform().GetRect();
    vh.AddRect(r.Min(), r.Max(), Color32::From(color), {0, 0}, {1, 1});
}

namespace {
// Shared by all graphics, so two meshes built by different graphics never carry the same version.
uint64_t nextMeshVersion = 0;

// Graphics with a colour fade under way; each leaves when its fade ends or it goes.
std::vector<Graphic*>& Fading() {
    static std::vector<Graphic*> fading;
    return fading;
}
}  // namespace

Graphic::~Graphic() {
    // The list holds raw pointers, so a graphic destroyed in mid-fade must leave it here.
    if (tweenListed) std::erase(Fading(), this);
}

void Graphic::AdvanceTweens() {
    auto& fading = Fading();
    // A fade may start another while this runs (a callback of the frame): walk by index.
    for (size_t i = 0; i < fading.size(); ++i)
        if (fading[i]->tweenActive && fading[i]->IsActiveAndEnabled()) fading[i]->AdvanceTween();
    // Removal waits until the walk is over, so indices stay valid. A disabled graphic with an
    // active fade stays listed and resumes where it stopped once enabled.
    std::erase_if(fading, [](Graphic* g) {
        if (g->tweenActive) return false;
        g->tweenListed = false;
        return true;
    });
}

const VertexHelper& Graphic::Mesh() {
    const RectTransform& rt = GetRectTransform();
    // A rectangle changes only when it is laid out again, which its count shows; reading it
    // walks up every parent rectangle, so an unchanged count skips that.
    bool rectChanged = false;
    if (cachedRectOf != &rt || cachedRectVersion != rt.Version()) {
        const Rect r = rt.GetRect();
        // A new layout count alone doesn't rebuild the mesh; the rectangle must really differ or
        // belong to another transform.
        rectChanged = !(r == cachedRect) || cachedRectOf != &rt;
        cachedRect = r;
        cachedRectOf = &rt;
        cachedRectVersion = rt.Version();
    }
    const GlyphAtlas* atlas = Atlas();
    uint64_t generation = atlas ? atlas->Generation() : 0;
    if (verticesDirty || rectChanged || generation != atlasGeneration) {
        // Reset before filling, so that a dirty mark set during the fill is kept for the next
        // call.
        verticesDirty = false;
        mesh.Clear();
        OnPopulateMesh(mesh);
        // Effects on the same object (shadows, outlines) change the mesh after it is filled.
        for (const auto& c : Owner().Components()) {
            if (auto* effect = dynamic_cast<MeshEffect*>(c.get()); effect && effect->IsActiveAndEnabled())
                effect->ModifyMesh(mesh);
        }
        atlasGeneration = atlas ? atlas->Generation() : 0;
        meshVersion = ++nextMeshVersion;
    }
    return mesh;
}

void Graphic::CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB) {
    // Starts from the current tint, so channels not selected stay as they are now. A new fade
    // replaces a running one, and an alpha fade begun during a colour fade stops the colour where
    // it stands.
    Color to = tint;
    if (useRGB) {
        to.r = target.r;
        to.g = target.g;
        to.b = target.b;
    }
    if (useAlpha) to.a = target.a;
    // Jumps straight to the target, which also keeps a zero duration out of the division in
    // AdvanceTween. A graphic still listed is dropped by the next AdvanceTweens.
    if (duration <= 0 || !IsActiveAndEnabled()) {
        tint = tintTo = to;
        tweenActive = false;
        return;
    }
    tintFrom = tint;
    tintTo = to;
    tweenTime = 0;
    tweenDuration = duration;
    tweenUnscaled = ignoreTimeScale;
    tweenActive = true;
    tweenFrame = Time::frameCount;
    if (!tweenListed) {
        Fading().push_back(this);
        tweenListed = true;
    }
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    CrossFadeColor(Color(1, 1, 1, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::AdvanceTween() {
    // Steps at most once a frame, and not in the frame the fade began, since CrossFadeColor stores
    // that frame's count.
    if (!tweenActive || tweenFrame == Time::frameCount) return;
    tweenFrame = Time::frameCount;
    tweenTime += tweenUnscaled ? Time::unscaledDeltaTime : Time::deltaTime;
    // Capped at 1 so a long frame ends on the target. With a duration of 0.5 and 0.125 elapsed, t
    // is 0.25, and alpha going from 1 to 0 stands at 0.75.
    float t = std::min(1.0f, tweenTime / tweenDuration);
    // Colours above 1 must survive the blend, so no clamping Lerp here.
    tint = {tintFrom.r + (tintTo.r - tintFrom.r) * t, tintFrom.g + (tintTo.g - tintFrom.g) * t,
            tintFrom.b + (tintTo.b - tintFrom.b) * t, tintFrom.a + (tintTo.a - tintFrom.a) * t};
    if (t >= 1) tweenActive = false;
}

}  // namespace engine::ui
