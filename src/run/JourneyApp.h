#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace engine::render {
class Camera;
class Image;
}  // namespace engine::render

// The journey commands and conditions about the app around the game: the window minimised and
// restored, a second player launched with a link, the game analytics record, and the road as the
// cameras draw it now (README: Journeys). Journey.cpp hands them the words of a step.
namespace vg::journey_app {

// Keeps the player's log lines from now on (still written to standard error as before), for
// the `log "TEXT"` condition.
void KeepTheLog();

// Nothing when the command is none of these; else "" when its words are good, or why not.
std::optional<std::string> Parse(const std::vector<std::string>& words);

enum class Outcome { Done, Wait, Fail };
// Runs one of these commands; `frame` counts the frames the step has taken so far. `seen` says
// what went wrong on Fail.
Outcome Execute(const std::vector<std::string>& words, int frame, std::string& seen);

// A condition of these, from words[i]: nothing when it is none of them; else whether it holds,
// with what was seen.
std::optional<bool> Check(const std::vector<std::string>& words, size_t i, std::string& seen);

// A value to compare, from words[k] (moved past its words): nothing when it is none of these.
std::optional<std::string> Value(const std::vector<std::string>& words, size_t& k);

// The road under a drawn picture: of the points of the road ahead of `at` (the vehicle) that the
// camera saw, how many look unlike the ground beside the road at the same depths.
struct RoadSamples {
    int ground = 0;    // points beside the road in the picture (fewer than 8 tell nothing)
    int onScreen = 0;  // points of the road ahead in the picture
    int road = 0;      // those unlike the ground
    // Most of them (a ghost, a shadow or a rock may hide a few); a car on bare ground shows none.
    bool Shown() const { return ground >= 8 && onScreen >= 8 && road * 4 >= onScreen * 3; }
};
RoadSamples SampleRoad(const engine::render::Image& shot, engine::render::Camera& camera, glm::vec3 at);

}  // namespace vg::journey_app
