/*
 * Writes one slow call as an info line, with the frame number at the time of logging and three
 * decimals of milliseconds.
 */
#include "engine/core/SlowCalls.h"

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace engine {

void SlowCalls::Note(std::string_view what, std::string_view who, double ms) {
    char line[64];
    std::snprintf(line, sizeof line, " %.3f ms", ms);
    LogInfo("slow: frame " + std::to_string(Time::frameCount) + " " + std::string(what) + " " + std::string(who) + line);
}

}  // namespace engine
