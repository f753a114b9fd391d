#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {
class SceneObject;
}

namespace vg::journey {

// What the screens' checks of a journey look up through the driver: an object by its path, and a
// value the script noted earlier.
struct Lookups {
    std::function<engine::SceneObject*(const std::string&)> find;
    std::function<std::optional<std::string>(const std::string&)> noted;
    std::function<std::vector<engine::SceneObject*>()> shownTexts;  // the objects of the texts on show
};

// The values of the run's world and the screens, at w[k]: `theme` (the world's theme number),
// `seed` (the world's seed), `powerup
// armor/headstart/hourglass/shield` (held), `rank-level` (the rank card's level), `rank-stars`
// (the stars landed inside that level), `rank-flying` (stars earned and not yet sent flying to the
// card), `rotation PATH` (an object's yaw in degrees, 0 to 360) and `rotation PATH from NAME` (how
// far it has turned from the yaw noted as NAME, -180 to 180). On a value, `k` is left on its last
// word and true is returned; false when w[k] names none of them. A value that cannot be read now
// (no such object) is written in `out` in brackets.
bool ScreenValue(const std::vector<std::string>& w, size_t& k, const Lookups& lookups, std::string& out);

// The conditions of the run and the screens, at w[i]: `shield` (the player's vehicle is under a
// shield), `sheet` (the store's purchase sheet is open, waiting for an answer), `calendar` (the
// daily calendar is open), `banner` (the ad network shows a banner) and `on-screen "T"` (a shown text containing T is laid out on the
// screen). Nothing when w[i] names none of them.
std::optional<bool> ScreenCondition(const std::vector<std::string>& w, size_t i, const Lookups& lookups, std::string& seen);

// Runs the developer menu's command of that label, as its button in a window's F10 menu does (a
// headless player has no menu to tap). False when the menu has no such command.
bool RunDeveloperCommand(const std::string& label);

// Where an object shows on the screen: a UI element's middle, or a world object's position as
// the main camera sees it. False (and why) when it is neither, or behind the camera.
bool ScreenPoint(engine::SceneObject& object, glm::vec2& at, std::string& why);

}  // namespace vg::journey
