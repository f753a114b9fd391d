/*
 * Keeps the list of enabled cameras and converts points between world, viewport and screen space.
 * The pixel rectangle comes from the target size and the normalised viewport; its aspect shapes
 * the projection, which joins the view matrix in every conversion. Screen conversions are the
 * viewport ones plus that rectangle, so results depend on which render texture is active at the
 * time of the call. Drawing itself is handed to the render system.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine::render {

namespace {
std::vector<Camera*>& List() {
    static std::vector<Camera*> list;
    return list;
}
}  // namespace

// These strings are the names the fields are exposed under. targetTexture has no entry here.
void Camera::Describe(Fields<Camera>& f) {
    f.Field("fieldOfView", &Camera::fieldOfView);
    f.Field("nearClip", &Camera::nearClip);
    f.Field("farClip", &Camera::farClip);
    f.Field("orthographic", &Camera::orthographic);
    f.Field("orthographicSize", &Camera::orthographicSize);
    f.Field("depth", &Camera::depth);
    f.Field("clearFlags", &Camera::clearFlags);
    f.Field("backgroundColor", &Camera::backgroundColor);
    f.Field("cullingMask", &Camera::cullingMask);
    f.Field("layerCullDistances", &Camera::layerCullDistances);
    f.Field("viewport", &Camera::viewport);
    f.Field("stack", &Camera::stack);
    f.Operation("Render", &Camera::Render);
}

// Also removed here, so the list cannot keep a pointer to a destroyed camera; erasing one already
// gone does nothing.
Camera::~Camera() { std::erase(List(), this); }
void Camera::OnEnable() {
    if (std::find(List().begin(), List().end(), this) == List().end()) List().push_back(this);
}
void Camera::OnDisable() { std::erase(List(), this); }
const std::vector<Camera*>& Camera::All() { return List(); }

Camera* Camera::Main() {
    // The list is in enabling order, so disabling and re-enabling a camera moves it to the back
    // and can change which one wins.
    for (Camera* c : List())
        if (c->Owner().CompareTag("MainCamera")) return c;
    return List().empty() ? nullptr : List().front();
}

glm::ivec2 Camera::TargetSize() const {
    // The camera's own texture wins over the active one, then the screen; the fixed size serves
    // when no render system exists.
    if (targetTexture) return {targetTexture->Width(), targetTexture->Height()};
    if (auto active = RenderTexture::Active()) return {active->Width(), active->Height()};
    if (auto* rs = RenderSystem::Instance()) return {rs->ScreenWidth(), rs->ScreenHeight()};
    return {1280, 720};
}

glm::vec4 Camera::PixelRect() const {
    glm::vec2 size = TargetSize();
    glm::vec4 v = glm::clamp(viewport, glm::vec4(0), glm::vec4(1));
    float x = v.x * size.x, y = v.y * size.y;
    // The part past the target's edge is cut off: on a 1280-pixel width, x 0.75 with width 0.5
    // starts at 960 and keeps 320 pixels.
    float w = std::min(v.z, 1 - v.x) * size.x, h = std::min(v.w, 1 - v.y) * size.y;
    return {x, y, std::max(w, 0.0f), std::max(h, 0.0f)};
}

float Camera::Aspect() const {
    glm::vec4 r = PixelRect();
    // An empty rectangle has no aspect; 1 avoids dividing by zero.
    return r.w > 0 ? r.z / r.w : 1.0f;
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& t = GetTransform();
    // The object's scale is left out, so scaling a camera's object does not stretch the view.
    glm::mat4 world = glm::translate(glm::mat4(1), t.Position()) * glm::mat4_cast(t.Rotation());
    // Our axes are left-handed (+z forward); the eye space of GL looks down -z.
    return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::ProjectionMatrix() const {
    // Near and far must differ, or the projection divides by zero: 0.3 for both makes far 0.301.
    float n = std::max(nearClip, 1e-4f), f = std::max(farClip, n + 1e-3f);
    if (orthographic) {
        // Size 5 on a 2:1 viewport shows 10 units of height and 20 of width.
        float h = orthographicSize, w = h * Aspect();
        return glm::ortho(-w, w, -h, h, n, f);
    }
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)), Aspect(), n, f);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    glm::vec4 eye = ViewMatrix() * glm::vec4(world, 1);
    glm::vec4 clip = ProjectionMatrix() * eye;
    // In perspective, w is zero for a point in the camera's own plane, so the divide is skipped.
    glm::vec3 ndc = clip.w != 0 ? glm::vec3(clip) / clip.w : glm::vec3(clip);
    // Maps -1..1 to 0..1. Eye space looks down -z, so the negated z is positive in front of the
    // camera.
    return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, -eye.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    glm::vec3 v = WorldToViewportPoint(world);
    glm::vec4 r = PixelRect();
    return {r.x + v.x * r.z, r.y + v.y * r.w, v.z};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& p) const {
    glm::mat4 proj = ProjectionMatrix();
    glm::mat4 inv = glm::inverse(proj * ViewMatrix());
    // The eye-space depth -p.z maps to an NDC depth through the projection.
    glm::vec4 clipAtDepth = proj * glm::vec4(0, 0, -p.z, 1);
    float ndcZ = clipAtDepth.w != 0 ? clipAtDepth.z / clipAtDepth.w : clipAtDepth.z;
    glm::vec4 w = inv * glm::vec4(p.x * 2 - 1, p.y * 2 - 1, ndcZ, 1);
    // The inverse projection leaves a homogeneous point; dividing by w brings it back to world
    // units.
    return glm::vec3(w) / w.w;
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& s) const {
    glm::vec4 r = PixelRect();
    // The floor of one pixel avoids dividing by zero when the viewport is empty.
    glm::vec3 v((s.x - r.x) / std::max(r.z, 1.0f), (s.y - r.y) / std::max(r.w, 1.0f), s.z);
    return ViewportToWorldPoint(v);
}

Ray Camera::ScreenPointToRay(const glm::vec2& s) const {
    // Joining the pixel's points at the near and far distances works for both projections. The ray
    // starts at the near distance, not at the camera.
    glm::vec3 a = ScreenToWorldPoint({s, nearClip});
    glm::vec3 b = ScreenToWorldPoint({s, farClip});
    return {a, glm::normalize(b - a)};
}

void Camera::Render() {
    if (auto* rs = RenderSystem::Instance()) rs->RenderCamera(*this);
}

ENGINE_REGISTER_COMPONENT(Camera, "Camera");

}  // namespace engine::render

