#pragma once

#include <string>

#include <cstdint>

namespace vg {

// The seasons' calendar. For now only what the season presents read; the calendar, its start and
// end actions and the theme rotation come with the seasons work.
class SeasonsBase {
public:
    // The identifier of the first active season with presents; 0 when none.
    static int64_t getPresentsSeasonIdentifier() { return presentsSeasonIdentifier; }

    static inline int64_t presentsSeasonIdentifier = 0;
    // A running season hands out presents.
    static inline bool usingPresents = false;

    // Refreshes which seasons are active; a season the calendar does not know is not active.
    // Open seam: no calendar yet, so no season is active.
    static void Update() {}
    static bool IsActive(const std::string& /*name*/) { return false; }
};

// The game's seasons on the calendar. Open seam: starts nothing yet.
class Seasons {
public:
    static void Init() {}
};

}  // namespace vg
