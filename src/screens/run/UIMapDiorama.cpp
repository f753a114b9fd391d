/*
 * Keeps one view per scene that shows a location's model through its own camera. The static entry
 * points find the current location, create the view when needed, place it beside the panel and
 * then call Show, which loads the model and starts the delayed reveal. Placement is separate from
 * the model: it is recomputed whenever the screen size differs from the one last placed for. Hide
 * keeps the view object, so the next Show reuses it.
 */
#include "screens/run/UIMapDiorama.h"

#include <algorithm>

#include <glm/common.hpp>

#include "core/Global.h"
#include "core/ReadAhead.h"
#include "data/GruvelBundleManager.h"
#include "data/ThemeMapDatabase.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/run/GameOverScreen.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(UIMapDiorama, "UIMapDiorama");

namespace {
// The common folder's template, else the game folder's own.
std::shared_ptr<engine::Template> LoadEither(const std::string& common, const std::string& own) {
    if (auto t = GruvelBundleManager::LoadTemplate(common)) return t;
    return GruvelBundleManager::LoadTemplate(Global::ResourceRoot().value_or("Gruvel") + "/" + own);
}
}  // namespace

void UIMapDiorama::Describe(engine::Fields<UIMapDiorama>& f) {
    f.Field("dioramaRoot", &UIMapDiorama::dioramaRoot);
    f.Field("myCamera", &UIMapDiorama::myCamera);
    f.Field("scaler", &UIMapDiorama::scaler);
}

// The camera is registered while switched off, so an empty view is not drawn; Reveal is what
// switches it on.
void UIMapDiorama::OnEnable() {
    auto* cam = myCamera.Get();
    if (!cam) return;
    cam->SetEnabled(false);
    if (GameManager* m = GameManager::instance.Get()) m->AddUiCamera(cam);
}

void UIMapDiorama::OnDisable() {
    if (GameManager* m = GameManager::instance.Get()) m->RemoveUiCamera(myCamera.Get());
}

void UIMapDiorama::Show(const MapLocation* location) {
    if (!location) return;
    // The new template is loaded before the old model is destroyed, so a failed load leaves the
    // current display untouched.
    auto model = LoadEither("Common/Map Dioramas/" + location->dioramaPrefabName, "Map Dioramas/" + location->dioramaPrefabName);
    if (!model) return;
    if (auto* old = diorama.Get()) engine::SceneObject::Destroy(old);
    diorama = nullptr;
    engine::Transform* parent = dioramaRoot.Get();
    // Without a dioramaRoot the model hangs under this object itself.
    engine::SceneObject* copy = engine::Instantiate(*model, parent ? &parent->Owner() : &Owner());
    if (!copy) return;
    diorama = copy;
    engine::Transform& xf = copy->GetTransform();
    xf.SetLocalPosition(glm::vec3(0));
    xf.SetLocalScale(glm::vec3(1));
    xf.SetLocalRotation(glm::quat(1, 0, 0, 0));
    // A second Show inside the reveal delay must cancel the first one's routine, or the sound and
    // tween would run twice.
    StopAllRoutines();
    StartRoutine(Reveal());
}

engine::Routine UIMapDiorama::Reveal() {
    co_await engine::RealSeconds{kRevealSeconds};
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_WooshIn);
    if (auto* cam = myCamera.Get()) cam->SetEnabled(true);
    if (auto* tween = scaler.Get()) {
        tween->SetEnabled(true);
        tween->Play();
    }
}

void UIMapDiorama::Hide() {
    // Stopping the routine first keeps a pending Reveal from switching the camera back on after
    // the view was hidden.
    StopAllRoutines();
    if (auto* cam = myCamera.Get()) cam->SetEnabled(false);
    if (auto* tween = scaler.Get()) tween->SetEnabled(false);
    if (auto* old = diorama.Get()) engine::SceneObject::Destroy(old);
    diorama = nullptr;
}

glm::vec4 UIMapDiorama::PortraitViewport(const engine::Rect& panel, glm::vec2 screen, const engine::Rect& safeArea) {
    // An empty safe area counts as the whole screen.
    engine::Rect safe = safeArea.width > 0 && safeArea.height > 0 ? safeArea : engine::Rect{0, 0, screen.x, screen.y};
    // Example: on a 1000 x 2000 screen, all of it safe, with the panel at y 800, the margin is 30
    // and the band runs from 30 to 770. Height is capped at 600, width is min(940, 900) = 900, and
    // centring gives x 50 and y 100, so the result is {0.05, 0.05, 0.9, 0.3}.
    const float margin = 0.015f * screen.y;
    float bottom = safe.y + margin, top = panel.y - margin;
    if (top - bottom < 0.12f * screen.y) {
        // Too little room under the panel: over it, under the safe area's top.
        bottom = panel.y + panel.height + margin;
        top = safe.y + safe.height - margin;
    }
    // The lower bound of 0 covers a band above the panel that is also too small, where top can
    // fall below bottom.
    float height = std::clamp(top - bottom, 0.0f, 0.3f * screen.y);
    float width = std::min(safe.width - 2 * margin, 1.5f * height);
    float x = safe.x + (safe.width - width) / 2;
    float y = bottom + (top - bottom - height) / 2;
    return {x / screen.x, y / screen.y, width / screen.x, height / screen.y};
}

void UIMapDiorama::PlaceBeside(engine::RectTransform* panel) {
    panel_ = panel;
    // Place returns before recording a size when there is no camera, so the zero left here makes
    // LateUpdate try again each frame.
    placedFor_ = {0, 0};
    Place();
}

void UIMapDiorama::Place() {
    engine::render::Camera* cam = myCamera.Get();
    if (!cam) return;
    // Saved once, before the first write to the viewport, because a portrait placement overwrites
    // the template's value.
    if (!landscapeViewport_) landscapeViewport_ = cam->viewport;
    glm::ivec2 screen{engine::Screen::Width(), engine::Screen::Height()};
    placedFor_ = screen;
    engine::RectTransform* panel = panel_.Get();
    // A square screen counts as landscape, and so does a missing panel or a screen without a size,
    // which would otherwise be divided by.
    if (screen.x >= screen.y || !panel || screen.x <= 0 || screen.y <= 0) {
        cam->viewport = *landscapeViewport_;
        return;
    }
    // The panel's corners in screen pixels, through its canvas.
    auto* canvas = panel->Owner().GetComponentInParent<engine::ui::Canvas>(true);
    // The bounds start inverted so that the first corner sets both of them.
    glm::vec2 lo{1e9f}, hi{-1e9f};
    for (const glm::vec3& corner : panel->GetWorldCorners()) {
        glm::vec2 p = canvas ? canvas->WorldToScreenPoint(corner) : glm::vec2(corner);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    engine::Rect rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    cam->viewport = PortraitViewport(rect, glm::vec2(screen), engine::Screen::SafeArea());
}

void UIMapDiorama::LateUpdate() {
    if (placedFor_ != glm::ivec2{engine::Screen::Width(), engine::Screen::Height()}) Place();
}

// True means a location and a view were found; a model that fails to load inside Show does not
// change the result.
bool UIMapDiorama::ShowForCurrentLocation(GameOverScreen& screen) {
    auto db = ThemeMapDatabase::instance();
    const MapLocation* location = db ? db->GetCurrentLocation() : nullptr;
    if (!location) return false;
    if (!sceneDiorama.Get()) {
        auto tmpl = LoadEither("Common/UIMapDiorama", "UIMapDiorama");
        if (!tmpl) return false;
        engine::SceneObject* made = engine::Instantiate(*tmpl, glm::vec3(0), glm::quat(1, 0, 0, 0));
        sceneDiorama = made ? made->GetComponent<UIMapDiorama>() : nullptr;
        if (!sceneDiorama.Get()) return false;
    }
    UIMapDiorama* view = sceneDiorama.Get();
    engine::SceneObject* panel = screen.progressPanel.Get();
    view->PlaceBeside(panel ? dynamic_cast<engine::RectTransform*>(&panel->GetTransform()) : nullptr);
    view->Show(location);
    return true;
}

// Builds the same two paths, in the same order of preference, as LoadEither, so what is read ahead
// is what the later load asks for.
void UIMapDiorama::ReadAheadForCurrentLocation() {
    auto db = ThemeMapDatabase::instance();
    const MapLocation* location = db ? db->GetCurrentLocation() : nullptr;
    if (!location) return;
    auto either = [](const std::string& common, const std::string& own) {
        ReadAhead::Template(engine::Resources::Exists(common) ? common : Global::ResourceRoot().value_or("Gruvel") + "/" + own);
    };
    if (!sceneDiorama.Get()) either("Common/UIMapDiorama", "UIMapDiorama");
    either("Common/Map Dioramas/" + location->dioramaPrefabName, "Map Dioramas/" + location->dioramaPrefabName);
}

void UIMapDiorama::HideCurrent() {
    if (UIMapDiorama* d = sceneDiorama.Get()) d->Hide();
}

}  // namespace vg
