#pragma once

#include <glm/vec3.hpp>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

// What the coin present and the gift screen share: the grow-in of their coin icon and the small
// look-ups of their layouts.
namespace present {

// Spherical interpolation of two scale vectors: the length goes straight from one to the other,
// the direction turns along the arc (a zero vector takes the other one's direction).
glm::vec3 SlerpScale(const glm::vec3& from, const glm::vec3& to, float t);

// Grows `icon` from nothing to `target` over `seconds` of game time, one step per frame, ending
// exactly at `target`.
engine::Routine GrowIn(engine::Ref<engine::Transform> icon, glm::vec3 target, float seconds);

// The child at `path`, under "Margins" when the screen has one.
engine::SceneObject* Part(engine::SceneObject& screen, const std::string& path);
void SetActive(engine::SceneObject* o, bool on);
void SetText(engine::SceneObject* o, const std::string& text);

}  // namespace present
}  // namespace vg
