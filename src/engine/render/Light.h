#pragma once

#include <vector>

#include "engine/render/RenderTypes.h"
#include "engine/scene/Component.h"

namespace engine::render {

enum class LightKind { Directional, Point, Spot };

// A light. The first enabled directional light is the scene's main light: it shines along its
// object's +z on the renderers whose layer is in its culling mask. In data "kind": "directional",
// "point" or "spot".
class Light : public Component {
public:
    static void Describe(Fields<Light>& f);
    ~Light() override;

    LightKind kind = LightKind::Directional;
    Color color = Color::White();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    LayerMask cullingMask;
    float shadowStrength = 1;  // how dark the main light's shadows are (0: it casts none)

    glm::vec3 Direction() const;  // the way the light travels (world)

    static const std::vector<Light*>& All();  // enabled ones, in enable order
    static std::vector<Light*> Directional();
    static Light* Main();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine::render

namespace engine {
template <>
struct EnumNames<render::LightKind> {
    static constexpr std::array names{"directional", "point", "spot"};
};
}  // namespace engine
