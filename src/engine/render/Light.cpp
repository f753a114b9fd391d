/*
 * Keeps the enabled lights in one list, which they join and leave as they are switched on and off,
 * and answers scene-wide queries by scanning it.
 */
#include "engine/render/Light.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine::render {

namespace {
std::vector<Light*>& List() {
    static std::vector<Light*> list;
    return list;
}
}  // namespace

void Light::Describe(Fields<Light>& f) {
    f.Field("kind", &Light::kind);
    f.Field("color", &Light::color);
    f.Field("intensity", &Light::intensity);
    f.Field("range", &Light::range);
    f.Field("spotAngle", &Light::spotAngle);
    f.Field("cullingMask", &Light::cullingMask);
    f.Field("shadowStrength", &Light::shadowStrength);
}

Light::~Light() { std::erase(List(), this); }
void Light::OnEnable() {
    // The check keeps a light that is enabled twice from appearing twice in All and Directional.
    if (std::find(List().begin(), List().end(), this) == List().end()) List().push_back(this);
}
void Light::OnDisable() { std::erase(List(), this); }
const std::vector<Light*>& Light::All() { return List(); }

std::vector<Light*> Light::Directional() {
    std::vector<Light*> out;
    for (Light* l : List())
        if (l->kind == LightKind::Directional) out.push_back(l);
    return out;
}

// Depends on list order: disabling the main light and enabling it again puts it last, so another
// enabled directional light takes over.
Light* Light::Main() {
    for (Light* l : List())
        if (l->kind == LightKind::Directional) return l;
    return nullptr;
}

glm::vec3 Light::Direction() const { return GetTransform().Forward(); }

ENGINE_REGISTER_COMPONENT(Light, "Light");

}  // namespace engine::render

