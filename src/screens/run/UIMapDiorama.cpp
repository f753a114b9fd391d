#include "screens/run/UIMapDiorama.h"

#include "core/Global.h"
#include "data/GruvelBundleManager.h"
#include "data/ThemeMapDatabase.h"
#include "engine/render/Camera.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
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
    auto model = LoadEither("Common/Map Dioramas/" + location->dioramaPrefabName, "Map Dioramas/" + location->dioramaPrefabName);
    if (!model) return;
    if (auto* old = diorama.Get()) engine::SceneObject::Destroy(old);
    diorama = nullptr;
    engine::Transform* parent = dioramaRoot.Get();
    engine::SceneObject* copy = engine::Instantiate(*model, parent ? &parent->Owner() : &Owner());
    if (!copy) return;
    diorama = copy;
    engine::Transform& xf = copy->GetTransform();
    xf.SetLocalPosition(glm::vec3(0));
    xf.SetLocalScale(glm::vec3(1));
    xf.SetLocalRotation(glm::quat(1, 0, 0, 0));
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
    StopAllRoutines();
    if (auto* cam = myCamera.Get()) cam->SetEnabled(false);
    if (auto* tween = scaler.Get()) tween->SetEnabled(false);
    if (auto* old = diorama.Get()) engine::SceneObject::Destroy(old);
    diorama = nullptr;
}

bool UIMapDiorama::ShowForCurrentLocation(GameOverScreen&) {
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
    sceneDiorama.Get()->Show(location);
    return true;
}

void UIMapDiorama::HideCurrent() {
    if (UIMapDiorama* d = sceneDiorama.Get()) d->Hide();
}

}  // namespace vg
