#pragma once

#include <array>
#include <glm/mat4x4.hpp>
#include <memory>
#include <vector>

#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/Component.h"
#include "engine/scene/RefFields.h"

namespace engine::render {

// What a camera fills its viewport with before drawing. In data: "sky", "color", "depth", "nothing".
enum class ClearFlags { Sky, Color, Depth, Nothing };

struct Ray {
    glm::vec3 origin{0};
    glm::vec3 direction{0, 0, 1};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Looks along its object's +z. Cameras render by depth (lower first); a camera's `stack` of
// overlay cameras renders right after it, in list order, into the same target.
class Camera : public Component {
public:
    static void Describe(Fields<Camera>& f);
    ~Camera() override;

    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in world units
    float depth = 0;
    ClearFlags clearFlags = ClearFlags::Sky;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    LayerMask cullingMask;
    std::array<float, 32> layerCullDistances{};  // 0: the far plane
    glm::vec4 viewport{0, 0, 1, 1};              // normalised x, y, width, height
    std::shared_ptr<RenderTexture> targetTexture;
    std::vector<Ref<Camera>> stack;

    // Pixel size of what the camera renders into (its target or the screen) and of its viewport.
    glm::ivec2 TargetSize() const;
    glm::vec4 PixelRect() const;  // x, y, width, height
    float Aspect() const;

    glm::mat4 ViewMatrix() const;  // world to eye (eye looks down -z)
    glm::mat4 ProjectionMatrix() const;

    // Screen points are pixels from the bottom left of the target; z is the distance in front.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewportPoint) const;
    Ray ScreenPointToRay(const glm::vec2& screen) const;

    // Renders now, into the target texture or the active render texture or the screen.
    void Render();

    // The first enabled camera tagged "MainCamera", else the first enabled camera.
    static Camera* Main();
    static const std::vector<Camera*>& All();  // enabled ones

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine::render

namespace engine {
template <>
struct EnumNames<render::ClearFlags> {
    static constexpr std::array names{"sky", "color", "depth", "nothing"};
};
}  // namespace engine
