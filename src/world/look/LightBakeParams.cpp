/*
 * Works out the light colour at a normal from a three-band ambient gradient and up to two
 * directional lights. The setters fill the fields, and CalcLighting or CalcGoochLighting then
 * reads them without changing them. Light directions are held pointing towards the light, so a
 * positive dot product with the normal means a lit face.
 */
#include "world/LightBakeParams.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/render/Light.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace vg {

namespace {

glm::vec4 ToVec(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }
engine::Color ToColor(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace

void LightBakeParams::UseCurrentAmbient() {
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (!scene) return;
    // Kept linear, because CalcLighting blends the three bands first and converts the result with
    // Gamma afterwards.
    ambientTop = ToVec(scene->render.ambientSky.Linear());
    ambientMid = ToVec(scene->render.ambientEquator.Linear());
    ambientBot = ToVec(scene->render.ambientGround.Linear());
}

void LightBakeParams::Set(const engine::render::Light& light) {
    lightDir = -light.Direction();
    glm::vec4 c = ToVec(light.color);
    lightColor = c * light.intensity;
}

void LightBakeParams::Set(const glm::vec3& direction, const glm::vec4& color) {
    lightDir = direction;
    lightColor = color;
}

void LightBakeParams::Set(const std::vector<const engine::render::Light*>& lights) {
    // Without a first light the fields keep the values they had.
    if (lights.empty() || !lights[0]) return;
    Set(*lights[0]);
    if (lights.size() > 1 && lights[1]) {
        lightDir1 = -lights[1]->Direction();
        lightColor1 = ToVec(lights[1]->color) * lights[1]->intensity;
    }
}

glm::vec4 LightBakeParams::CalcLighting(const glm::vec3& n) const {
    float y = n.y;
    // The two weights add up to 1: y = -0.25 gives 0.75 of the middle colour and 0.25 of the
    // bottom one.
    glm::vec4 a = y > 0 ? ambientMid * (1 - y) + ambientTop * y : ambientMid * (y + 1) - ambientBot * y;
    a = ToVec(ToColor(a).Gamma());
    float d0 = std::max(0.0f, glm::dot(n, lightDir));
    float d1 = std::max(0.0f, glm::dot(n, lightDir1));
    return a + lightColor * d0 + lightColor1 * d1;
}

// Runs from c at 0 through a at 0.5 to b at 1, so v = 0.25 gives the midpoint of c and a.
glm::vec4 LightBakeParams::CalculateGooch(float v, const glm::vec4& a, const glm::vec4& b, const glm::vec4& c) {
    if (v < 0) return c;
    if (v < 0.5f) return c + (a - c) * (2 * v);
    return a + (b - a) * (2 * v - 1);
}

glm::vec4 LightBakeParams::CalcGoochLighting(const glm::vec4& c, const glm::vec3& n) const {
    // Maps n.y from -1..1 to 0..1, so a level normal lands on 0.5 and gets c * ambientMid.
    glm::vec4 ambient = CalculateGooch((n.y + 1) * 0.5f, c * ambientMid, c * goochWarm * ambientTop,
                                       c * goochCool * ambientBot);
    // A face turned away clamps to 0 and takes the cool tint of the light instead of none.
    glm::vec4 g0 = CalculateGooch(std::max(0.0f, glm::dot(n, lightDir)), c, c * goochWarm, c * goochCool);
    glm::vec4 g1 = CalculateGooch(std::max(0.0f, glm::dot(n, lightDir1)), c, c * goochWarm, c * goochCool);
    return ambient + lightColor * g0 + lightColor1 * g1;
}

}  // namespace vg
