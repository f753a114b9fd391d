#pragma once

#include <optional>
#include <string>
#include <vector>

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

}  // namespace vg::journey_app
